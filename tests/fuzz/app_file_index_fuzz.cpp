// The file index's text ("list_of_files.txt"): any bytes give an index of
// plain paths (no empty, hidden or climbing part, no CR or LF),
// which the writer's text gives back unchanged; listings and folder tests
// over it name only what it holds, and a folder removal over it ends,
// taking out one path for each delete that succeeds.
#include <string>
#include <string_view>
#include <vector>

#include "app/start/file_index.h"
#include "app/start/safe_path.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tavrin::FileIndex index = tavrin::ParseIndexText(text);
    for (const std::string& path : index) {
        KV_FUZZ_CHECK(!path.empty());
        KV_FUZZ_CHECK(path.find_first_of("\r\n") == std::string::npos);
        // (A trailing blank can stay inside a cut UTF-8 sequence, as the
        // scripts' trimming leaves it.)
        KV_FUZZ_CHECK(path.front() != ' ' && path.front() != '\t');
        KV_FUZZ_CHECK(tavrin::IsSafePath(path));
        KV_FUZZ_CHECK(path.front() != '.' && path.find("/.") == std::string::npos);
    }
    KV_FUZZ_CHECK(tavrin::ParseIndexText(tavrin::IndexFileText(index)) == index);

    // The first path's first part as a folder; the rest of the input's
    // first line as a listing prefix.
    std::string folder;
    if (!index.empty()) folder = index.front().substr(0, index.front().find('/'));
    const std::string prefix(text.substr(0, text.find('\n')).substr(0, 16));
    for (const double kind : {tavrin::kListFiles, tavrin::kListFilesAndFolders}) {
        for (const std::string& name : tavrin::ListingOf(index, prefix, kind, "/")) {
            KV_FUZZ_CHECK(!name.empty());
            bool found = false;
            for (const std::string& path : index) found = found || path.find(name) != std::string::npos;
            KV_FUZZ_CHECK(found);
        }
    }
    if (!index.empty() && index.front() != folder) KV_FUZZ_CHECK(tavrin::DirectoryExists(index, folder, "/"));

    // Every other delete fails: those paths stay, the others go.
    tavrin::FileIndex left = index;
    size_t calls = 0, kept = 0;
    tavrin::RemoveFolderFiles(
        folder, "/", [&] { return left.size(); }, [&](size_t p) { return left.at(p); },
        [&](const std::string& path) {
            if (calls++ % 2 == 0) tavrin::RemoveFromIndex(left, path);
            else ++kept;
        });
    size_t inFolder = 0;
    for (const std::string& path : index) inFolder += tavrin::InFolder(path, folder, "/") ? 1 : 0;
    // A duplicate can be passed over once an earlier copy went.
    KV_FUZZ_CHECK(calls <= inFolder);
    KV_FUZZ_CHECK(left.size() == index.size() - (calls - kept));
    return 0;
}
