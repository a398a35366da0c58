// The file index (file_index.h I1-I8).
#include "app/start/file_index.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_set>

#include "app/script_numbers.h"
#include "app/start/safe_path.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/save_access.h"
#include "runtime/stdlib/string_ops.h"

namespace tavrin {

namespace {

// Non-overlapping occurrences, as string_count counts them.
size_t CountOf(std::string_view text, std::string_view part) {
    // An empty part would be found at the same place again with a step of 0, and the loop would
    // never end.
    if (part.empty()) return 0;
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

void KeepFirstOccurrences(std::vector<std::string>& items) {
    // The set holds views into the strings of `items`, so the loop copies each kept string instead
    // of moving it, and `items` is replaced only once the loop is done.
    std::unordered_set<std::string_view> seen;
    seen.reserve(items.size());
    std::vector<std::string> kept;
    kept.reserve(items.size());
    for (const std::string& item : items)
        if (seen.insert(item).second) kept.push_back(item);
    items = std::move(kept);
}

}  // namespace

void AddToIndex(FileIndex& index, std::string_view path) {
    index.emplace_back(path);
    KeepFirstOccurrences(index);
}

void AddAllToIndex(FileIndex& index, const std::vector<std::string>& paths) {
    // Going on would still drop duplicates that an index file brought in. `paths` must not be
    // `index` itself, since a vector cannot insert a range of its own elements.
    if (paths.empty()) return;  // as no addition at all
    index.insert(index.end(), paths.begin(), paths.end());
    KeepFirstOccurrences(index);
}

// A duplicate further on stays, so the path remains indexed until a later removal or until an
// addition has dropped the copy.
bool RemoveFromIndex(FileIndex& index, std::string_view path) {
    const auto it = std::find(index.begin(), index.end(), path);
    if (it == index.end()) return false;
    index.erase(it);
    return true;
}

std::string IndexFileText(const FileIndex& index) {
    std::string text;
    for (const std::string& path : index) {
        text += path;
        text += "\r\n";
    }
    return text;
}

FileIndex ParseIndexText(std::string_view bytes, std::string_view slash) {
    FileIndex index;
    std::string_view text(bytes);
    std::string copy;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        // The trimming decodes UTF-8 up to a terminator: each line is
        // trimmed as a copy with one, so a sequence cut at its end reads
        // nothing beyond it.
        copy.assign(text.substr(0, end));
        // `line` points into `copy`, which the next round overwrites; the index stores its own
        // string. A CR LF pair yields an empty line between its two bytes, dropped here.
        const std::string_view line = StringTrimSpaceEnd(StringTrimSpaceStart(copy));
        if (!line.empty() && IsSafePath(line, slash)) index.emplace_back(line);
        // A last line without a terminator has been taken by now. Without this break, npos + 1
        // would wrap to 0, nothing would be cut off and the loop would repeat forever.
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return index;
}

// The separator must follow the name directly: "alice/x" lies in "alice", "alicex/y" does not. The
// size test also lets "alice/" itself count.
bool InFolder(std::string_view path, std::string_view folder, std::string_view slash) {
    return path.size() >= folder.size() + slash.size() && path.starts_with(folder) &&
           path.substr(folder.size()).starts_with(slash);
}

bool DirectoryExists(const FileIndex& index, std::string_view folder, std::string_view slash) {
    return std::any_of(index.begin(), index.end(),
                       [&](const std::string& path) { return InFolder(path, folder, slash); });
}

std::optional<std::string_view> ListingName(std::string_view path, std::string_view prefix, double kind,
                                            std::string_view slash) {
    if (!path.starts_with(prefix)) return std::nullopt;
    if (NumberEquals(kind, kListFiles)) {
        // For the prefix "alice/", "alice/a.txt" has one separator as well and gives "a.txt",
        // while "alice/img/b.png" has two and is left out. The result is a view into `path`, which
        // must outlive it.
        if (CountOf(path, slash) != CountOf(prefix, slash)) return std::nullopt;
        const size_t last = slash.empty() ? std::string_view::npos : path.rfind(slash);
        return last == std::string_view::npos ? path : path.substr(last + slash.size());
    }
    if (NumberEquals(kind, kListFilesAndFolders)) {
        std::string_view rest = path.substr(prefix.size());
        // "alice/img/b.png" under "alice/" leaves "img/b.png" and so "img". Under "alice" the rest
        // begins with the separator, is cut to nothing and gives no name.
        if (!slash.empty()) rest = rest.substr(0, rest.find(slash));
        if (rest.empty()) return std::nullopt;
        return rest;
    }
    return std::nullopt;
}

std::vector<std::string> ListingOf(const FileIndex& index, std::string_view prefix, double kind,
                                   std::string_view slash) {
    std::vector<std::string> names;
    for (const std::string& path : index)
        if (const std::optional<std::string_view> name = ListingName(path, prefix, kind, slash))
            names.emplace_back(*name);
    KeepFirstOccurrences(names);
    return names;
}

// Example: seen {a, b}, ours {a, c}, theirs {a, b, d}. Path b was seen and is gone from ours, so
// it stays only if there(b) holds; d and c are new and kept. With no file at b the result is a, d,
// c.
FileIndex MergeIndex(const FileIndex& seen, const FileIndex& ours, const FileIndex& theirs,
                     const std::function<bool(const std::string&)>& there) {
    const std::unordered_set<std::string_view> before(seen.begin(), seen.end()), mine(ours.begin(), ours.end()),
        disk(theirs.begin(), theirs.end());
    FileIndex merged;
    merged.reserve(theirs.size() + ours.size());
    const auto keep = [&](const std::string& path) {
        const bool takenOut = before.count(path) && !(mine.count(path) && disk.count(path));
        // The disk is asked only about paths that one side took out, so an ordinary merge costs
        // few lookups.
        if (!takenOut || there(path)) merged.push_back(path);
    };
    for (const std::string& path : theirs) keep(path);
    for (const std::string& path : ours)
        if (!disk.count(path)) keep(path);
    KeepFirstOccurrences(merged);
    return merged;
}

namespace {

// I9: the index file as this program last read or wrote it, by the file's
// real path (tests run one save area after another in one process).
struct SeenIndex {
    std::string real;
    // False until a stat of the file has succeeded; `st` means nothing before that, and no merge
    // is tried.
    bool known = false;
    struct stat st {};
    FileIndex index;
};

SeenIndex& Seen() {
    static SeenIndex seen;
    return seen;
}

// The inode catches a replacement by rename even when the new text has the same length. The access
// time is left out, so merely reading the file does not count as a change.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::optional<std::string> RealSavePath(const std::string& name) {
    char real[4096];
    if (!LoadSave::ResolveForWrite(name.c_str(), real, int(sizeof(real)))) return std::nullopt;
    return std::string(real);
}

// What was read or written at `real` noted for the next rewrite.
void NoteSeen(const std::string& real, const FileIndex& index) {
    SeenIndex& seen = Seen();
    seen.real = real;
    seen.known = SaveStat(real.c_str(), &seen.st);
    seen.index = index;
}

// The flock of I9 while it lives; none when the lock file cannot be made
// (the rewrite goes on: a lone program needs none).
class IndexLock {
public:
    // An flock belongs to one opening of the file, so a second IndexLock in the same process would
    // wait for the first as for another program. Do not nest them.
    IndexLock() {
        const std::optional<std::string> real = RealSavePath(std::string(kIndexLockFile));
        if (!real) return;
        m_fd = SaveFd(SaveOpen(real->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600));
        // Another program holds it for a rewrite of a moment: waited for,
        // but never for long, in case that program hangs.
        for (int i = 0; m_fd && i < 200; ++i) {
            if (flock(m_fd.Get(), LOCK_EX | LOCK_NB) == 0) return;
            if (errno != EWOULDBLOCK) break;
            // 200 tries of 10 ms each make about two seconds at most; after that the caller goes
            // on without the lock.
            usleep(10000);
        }
        m_fd = SaveFd();
    }

private:
    SaveFd m_fd;  // closing it lets the lock go
};

// The index file's text read by `read` (which gives its length), parsed
// per I4 and freed.
template <class Read>
std::optional<FileIndex> ReadIndexData(Read&& read, std::string_view slash) {
    size_t length = 0;
    char* data = read(&length);
    // No data means nullopt, whereas an empty file gives an empty index. The parsed paths are
    // copies, so the buffer can be freed before returning.
    if (data == nullptr) return std::nullopt;
    std::string_view text(data, length);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // as the text reader skips it
    FileIndex index = ParseIndexText(text, slash);
    KV_FREE(data);
    return index;
}

}  // namespace

bool WriteIndexFile(FileIndex& index, std::string_view slash) {
    const std::string name(kIndexFile);
    // Taken before the stat and held until the function returns, so the comparison, the merge and
    // the write all concern one state of the file.
    const IndexLock lock;
    const std::optional<std::string> real = RealSavePath(name);
    SeenIndex& seen = Seen();
    struct stat now {};
    if (real && seen.known && seen.real == *real && SaveStat(real->c_str(), &now) && !SameFile(now, seen.st)) {
        if (const std::optional<FileIndex> theirs =
                ReadIndexData([&](size_t* length) { return File_ReadSaveFile(name.c_str(), length); }, slash)) {
            // The base is the index last seen, not the current one; that is how a path taken out
            // here is told from one added elsewhere.
            index = MergeIndex(seen.index, index, *theirs, [](const std::string& path) {
                const std::optional<std::string> at = RealSavePath(path);
                struct stat st {};
                return at && SaveStat(at->c_str(), &st);
            });
        }
    }
    const std::string text = IndexFileText(index);
    if (!File_WriteSaveFile(name.c_str(), text.data(), text.size())) return false;
    // The write changed the file's identity and time, so they are noted anew; otherwise the next
    // rewrite would take this one for another program's. After a failed write the old note stays
    // as the base.
    if (real) NoteSeen(*real, index);
    return true;
}

std::optional<FileIndex> ReadIndexFile(std::string_view slash) {
    const std::string name(kIndexFile);
    if (File_SaveFileExists(name.c_str())) {
        // Text and stat must describe the same file. A rewrite between the two would pair old
        // paths with the new stat, and the next write would skip the merge and lose the other
        // program's additions.
        const IndexLock lock;
        std::optional<FileIndex> index =
            ReadIndexData([&](size_t* length) { return File_ReadSaveFile(name.c_str(), length); }, slash);
        const std::optional<std::string> real = RealSavePath(name);
        if (index && real) NoteSeen(*real, *index);
        return index;
    }
    // A bundle index is not noted as seen, since rewrites compare and replace the file in the save
    // area.
    if (File_BundleFileExists(name.c_str()))
        return ReadIndexData([&](size_t* length) { return File_ReadBundleFile(name.c_str(), length); }, slash);
    return std::nullopt;
}

}  // namespace tavrin
