// Zip archives extracted from a file (Command_Unzip, behind zip_unzip): the
// input is written as a file of the save area and extracted into a folder
// there. Extraction never leaves its folder: every path it reports (the
// names it wrote, and those it could not write) lies inside it or is its own
// name, nothing else in the scratch area changes, and no symbolic link is
// made.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/zip/zip_extract.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int kNames = 64;
constexpr int kNameStride = 512;

bool Inside(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size() + 1, folder + "/") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    g_UnzipMaxTotalBytes = int64_t(1) << 24;  // the fuzzer's limit, not the reader's
    namespace fs = std::filesystem;
    const std::string save = kvfuzz::SaveArea();
    const std::string archive = save + "in.zip", destination = save + "out";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    std::vector<char> names(size_t(kNames) * kNameStride, '\0');
    std::vector<std::string> unwritten;
    const int count =
        Command_Unzip(archive.c_str(), destination.c_str(), kNames, kNameStride, names.data(), &unwritten);
    KV_FUZZ_CHECK(count > 0 || unwritten.empty());
    for (const std::string& path : unwritten) {
        // An entry named "." maps to the folder's own name.
        KV_FUZZ_CHECK(path == destination || Inside(path, destination));
        KV_FUZZ_CHECK(path.find("/../") == std::string::npos);
    }
    for (int i = 0; i < std::min(count, kNames); ++i) {
        const std::string name(&names[size_t(i) * kNameStride]);
        if (name.empty()) continue;
        KV_FUZZ_CHECK(Inside(name, destination));
        KV_FUZZ_CHECK(name.find("/../") == std::string::npos);
    }
    // Everything under the scratch root: the archive, the destination and
    // what lies in it, nothing else.
    const fs::path root = fs::path(save).parent_path().parent_path();
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const std::string path = it->path().string();
        KV_FUZZ_CHECK(!it->is_symlink());
        if (path == archive || path == destination || Inside(path, destination)) continue;
        if (path + "/" == save || path == root / "game") continue;
        std::fprintf(stderr, "extraction wrote outside its folder: %s\n", path.c_str());
        KV_FUZZ_CHECK(false);
    }
    fs::remove_all(destination, error);
    return 0;
}
