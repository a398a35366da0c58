/*
 * Opens, renames, deletes, creates and walks files, treating paths inside the save folder
 * differently from all others. Locate makes that split: an inside path becomes a descriptor of the
 * save folder plus a relative rest, while any other path goes to the ordinary system calls.
 * Inside, opens refuse symbolic links; when one is met, the path is resolved with realpath and, if
 * it still ends inside, opened once more under the same refusal. Rename, delete and stat open the
 * parent folder first and then act on the last name within it. Failures are reported as false or
 * -1.
 */
#include "runtime/io/save_access.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/io/file_layer.h"

// ---- state -----------------------------------------------------------------

namespace {

// When set, opens skip openat2 and take WalkOpen even on a kernel that has the call.
bool g_componentWalk = false;

// ---- internal helpers ------------------------------------------------------

// A mapped path split at the save area: inside, `root` is the save folder's
// descriptor and `rel` the rest ("" for the folder itself).
struct Place {
    bool inside = false;
    std::string saveFolder;
    // Opened with O_PATH: a starting point for the *at calls, not readable itself.
    SaveFd root;
    std::string rel;
    std::string path;  // the path as given
};

bool Locate(const char* path, Place& place) {
    if (!path || !*path) {
        errno = ENOENT;
        return false;
    }
    place.path = path;
    place.saveFolder = File_NormalisePath(GetSavePrePend());
    // A relative path always counts as outside and is used as given.
    if (path[0] != '/' || !File_PathIsInside(path, place.saveFolder.c_str())) return true;
    std::string full = File_NormalisePath(path);
    // Set before the folder is opened: SaveMakeFolders tells a missing save folder by a false
    // result with inside set and ENOENT.
    place.inside = true;
    // With save folder "/data/save", "/data/save/a/b.ini" leaves "a/b.ini". The root folder "/" is
    // itself the separator, so only one character is dropped for it.
    place.rel = full.size() == place.saveFolder.size()
                    ? std::string()
                    : full.substr(place.saveFolder == "/" ? 1 : place.saveFolder.size() + 1);
    place.root = SaveFd(open(place.saveFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return bool(place.root);
}

std::vector<std::string> Components(const std::string& rel) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos) end = rel.size();
        // Empty parts are skipped, so "a//b/" gives "a" and "b".
        if (end > start) parts.push_back(rel.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// One O_NOFOLLOW step at a time from root; "." and ".." never pass.
int WalkOpen(int root, const std::string& rel, int flags, mode_t mode) {
    std::vector<std::string> parts = Components(rel);
    for (const std::string& part : parts)
        if (part == "." || part == "..") {
            // The same error openat2 gives for leaving the start folder, so MetALink sends both
            // kinds of open to the same second try.
            errno = EXDEV;
            return -1;
        }
    if (parts.empty()) return openat(root, ".", flags | O_CLOEXEC, mode);
    SaveFd folder;
    int at = root;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        // The open through the previous descriptor finishes before the assignment closes it, so at
        // is valid for each step.
        folder = SaveFd(openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) return -1;
        at = folder.Get();
    }
    return openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

int OpenBeneath(int root, const std::string& rel, int flags, mode_t mode) {
    if (!g_componentWalk) {
        open_how how{};
        how.flags = uint64_t(flags | O_CLOEXEC);
        // openat2 fails with EINVAL on a mode without O_CREAT, where openat ignores it.
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        long fd = syscall(SYS_openat2, root, rel.empty() ? "." : rel.c_str(), &how, sizeof how);
        // Only a kernel without the call falls through to the walk; any other error goes back with
        // errno intact for OpenInside to judge.
        if (fd >= 0 || errno != ENOSYS) return int(fd);
    }
    return WalkOpen(root, rel, flags, mode);
}

// Errors of a walk that met a link (or a link swapped in).
bool MetALink(int error) { return error == ELOOP || error == EXDEV || error == ENOTDIR; }

// rel with links resolved, when they stay inside the save area (F3).
bool Canonical(const Place& place, const std::string& rel, std::string& out) {
    std::string path = rel.empty() ? place.saveFolder : place.saveFolder + "/" + rel;
    return File_ResolveInside(path, place.saveFolder, &out);
}

// Opens rel beneath the save area; a path through a link that stays inside is
// resolved and walked once more.
int OpenInside(const Place& place, const std::string& rel, int flags, mode_t mode) {
    int fd = OpenBeneath(place.root.Get(), rel, flags, mode);
    if (fd >= 0 || !MetALink(errno)) return fd;
    // Kept because resolving the path can overwrite errno, and the caller should see the error of
    // the open.
    int error = errno;
    std::string resolved;
    // An unchanged path means no link was to blame, for example a plain file used as a folder
    // (ENOTDIR), so a second try would fail alike.
    if (!Canonical(place, rel, resolved) || resolved == rel) {
        errno = error;
        return -1;
    }
    // Still refuses links, so one put in place after the resolving makes this fail instead of
    // being followed.
    return OpenBeneath(place.root.Get(), resolved, flags, mode);
}

// Splits at the last "/": the folder part and the last component.
void SplitLast(const std::string& text, std::string& folder, std::string& leaf) {
    // "a/b.ini" gives "a" and "b.ini"; "b.ini" gives an empty folder; "a/" gives an empty leaf,
    // which SaveOpenParent rejects.
    size_t slash = text.rfind('/');
    folder = slash == std::string::npos ? std::string() : text.substr(0, slash);
    leaf = slash == std::string::npos ? text : text.substr(slash + 1);
}

// Visits every entry below the open folder fd (owned), never following a
// link; folders are visited after their contents (then `at` is the folder
// holding them).
bool WalkBelow(int fd, const std::function<bool(int at, const char* name, const struct stat& st)>& visit) {
    struct Level {
        DIR* dir;
        std::string name;  // in the folder one level up
    };
    DIR* top = fdopendir(fd);
    if (!top) {
        // fdopendir takes over the descriptor only on success, so on failure it must be closed
        // here.
        close(fd);
        return false;
    }
    std::vector<Level> stack{{top, ""}};
    bool ok = true;
    while (!stack.empty()) {
        // This reference dies with the pop or push on the stack, so the name is moved out before
        // the pop and the push comes last in the loop.
        Level& level = stack.back();
        int at = dirfd(level.dir);
        dirent* e = readdir(level.dir);
        if (!e) {
            std::string name = std::move(level.name);
            closedir(level.dir);
            stack.pop_back();
            struct stat st;
            // The starting folder has no level above it and is not visited; SaveRemoveTree deletes
            // it itself.
            if (!stack.empty()) {
                int parent = dirfd(stack.back().dir);
                // ok stands last so that an earlier failure does not stop later entries from being
                // visited.
                ok = fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && visit(parent, name.c_str(), st) &&
                     ok;
            }
            continue;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(at, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (!S_ISDIR(st.st_mode)) {
            ok = visit(at, e->d_name, st) && ok;
            continue;
        }
        // O_NOFOLLOW covers an entry that was a folder at the fstatat and has since been replaced
        // by a link.
        int child = openat(at, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* dir = child >= 0 ? fdopendir(child) : nullptr;
        if (!dir) {
            if (child >= 0) close(child);
            ok = false;
            continue;
        }
        stack.push_back({dir, e->d_name});
    }
    return ok;
}

bool RemoveEntry(int at, const char* name, const struct stat& st) {
    // A folder can be removed only when empty, which holds because WalkBelow visits it after its
    // contents.
    return unlinkat(at, name, S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0;
}

}  // namespace

// ---- descriptors ---------------------------------------------------------------

SaveFd& SaveFd::operator=(SaveFd&& other) noexcept {
    // Without this test a self-assignment would close the descriptor and then keep its number.
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

SaveFd::~SaveFd() {
    if (m_fd >= 0) close(m_fd);
}

// Leaves -1, the empty state, so the destructor does nothing and closing passes to the caller.
int SaveFd::Release() { return std::exchange(m_fd, -1); }

// ---- operations -------------------------------------------------------------------

bool File_ResolveInside(const std::string& path, const std::string& root, std::string* rest) {
    char rootReal[PATH_MAX];
    struct stat st;
    if (!realpath(root.c_str(), rootReal)) {
        // A root that does not exist holds nothing that could lead out.
        if (rest) rest->clear();
        // True only when nothing stands at root; a root that exists but cannot be resolved, such
        // as a dangling link, is refused.
        return lstat(root.c_str(), &st) != 0;
    }
    std::string p = path;
    std::string missing;  // components below the existing part
    char real[PATH_MAX];
    // Climbs until an existing part is found. With only "/s/a" present, "/s/a/b/c" passes through
    // missing "c" and "b/c" and stops at "/s/a"; for root "/s" the rest is then "a/b/c".
    while (!realpath(p.c_str(), real)) {
        // Only absence allows climbing; a link loop or a lack of permission ends in false.
        if (errno != ENOENT && errno != ENOTDIR) return false;
        if (lstat(p.c_str(), &st) == 0) return false;  // a dangling or looping link
        size_t slash = p.rfind('/');
        if (slash == std::string::npos || p == "/") return false;
        missing = p.substr(slash + 1) + (missing.empty() ? "" : "/" + missing);
        p = slash == 0 ? std::string("/") : p.substr(0, slash);
    }
    std::string realText = real, rootText = rootReal;
    if (!File_PathIsInside(real, rootReal)) return false;
    if (rest) {
        std::string below = realText.size() == rootText.size()
                                ? std::string()
                                : realText.substr(rootText == "/" ? 1 : rootText.size() + 1);
        *rest = below.empty() ? missing : missing.empty() ? below : below + "/" + missing;
    }
    return true;
}

int SaveOpen(const char* path, int flags, mode_t mode) {
    Place place;
    if (!Locate(path, place)) return -1;
    if (!place.inside) return open(path, flags | O_CLOEXEC, mode);
    return OpenInside(place, place.rel, flags, mode);
}

bool SaveOpenParent(const char* path, SaveFd& folder, std::string& leaf) {
    Place place;
    if (!Locate(path, place)) return false;
    std::string parent;
    if (!place.inside) {
        SplitLast(place.path, parent, leaf);
        // For "/x" the split leaves an empty folder, which would otherwise be opened as the
        // current directory.
        if (place.path[0] == '/' && parent.empty()) parent.push_back('/');
        folder = SaveFd(open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    } else {
        SplitLast(place.rel, parent, leaf);
        folder = SaveFd(OpenInside(place, parent, O_PATH | O_DIRECTORY, 0));
    }
    // The save folder itself has an empty rel and so an empty leaf: it cannot be renamed, deleted
    // or queried through this function.
    if (leaf.empty() || leaf == "." || leaf == "..") {
        folder = SaveFd();
        errno = EINVAL;
        return false;
    }
    return bool(folder);
}

bool SaveStat(const char* path, struct stat* st) {
    SaveFd folder;
    std::string leaf;
    // A link as the last component is described itself, not its target.
    return SaveOpenParent(path, folder, leaf) && fstatat(folder.Get(), leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool SaveRename(const char* from, const char* to) {
    SaveFd a, b;
    std::string leafA, leafB;
    // Both parents are held open before the rename. An existing target file is replaced, as
    // renameat does.
    return SaveOpenParent(from, a, leafA) && SaveOpenParent(to, b, leafB) &&
           renameat(a.Get(), leafA.c_str(), b.Get(), leafB.c_str()) == 0;
}

bool SaveUnlink(const char* path) {
    SaveFd folder;
    std::string leaf;
    return SaveOpenParent(path, folder, leaf) && unlinkat(folder.Get(), leaf.c_str(), 0) == 0;
}

bool SaveMakeFolders(const char* path) {
    Place place;
    // The save folder does not exist yet: it is made first, then the path is located again to get
    // a descriptor.
    if (path && *path && !Locate(path, place) && errno == ENOENT && place.inside) {
        if (!ForceDirectories(place.saveFolder.c_str())) return false;
        place = Place();
        Locate(path, place);
    }
    if (!place.inside) return ForceDirectories(path);
    if (!place.root) return false;
    std::string resolved;
    if (!Canonical(place, place.rel, resolved)) {
        // The message always names ELOOP, as a failed resolve does not leave one definite errno.
        dbg_csol->Output("Error creating directory %s: %s\n", path, std::strerror(ELOOP));
        return false;
    }
    SaveFd folder;
    int at = place.root.Get();
    for (const std::string& part : Components(resolved)) {
        // The user's alone, as the save area itself (ForceDirectories).
        if (mkdirat(at, part.c_str(), 0700) != 0 && errno != EEXIST) {
            dbg_csol->Output("Error creating directory %s: %s\n", path, std::strerror(errno));
            return false;
        }
        // Also catches an EEXIST from mkdirat that was no folder: O_DIRECTORY fails on a plain
        // file, and O_NOFOLLOW keeps a link from being entered.
        folder = SaveFd(openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder) return false;
        at = folder.Get();
    }
    return true;
}

bool SaveRemoveTree(const char* path) {
    SaveFd folder;
    std::string leaf;
    struct stat st;
    if (!SaveOpenParent(path, folder, leaf) || fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // A link to a folder is not a folder to this stat, so the link alone goes and its target
    // stays.
    if (!S_ISDIR(st.st_mode)) return unlinkat(folder.Get(), leaf.c_str(), 0) == 0;
    int fd = openat(folder.Get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    WalkBelow(fd, RemoveEntry);
    // Gives the verdict for the whole tree: if the walk left anything behind, the folder is not
    // empty and this fails.
    return unlinkat(folder.Get(), leaf.c_str(), AT_REMOVEDIR) == 0;
}

bool SaveVisitFiles(const char* path, const std::function<void(int folder, const char* name)>& visit) {
    int fd = SaveOpen(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    // The folder descriptor and the name belong to the walk and hold only during the call; a
    // visitor that needs them longer must copy the name and duplicate the descriptor.
    return WalkBelow(fd, [&](int at, const char* name, const struct stat& st) {
        // Links, folders and special files are passed over without failing the walk.
        if (S_ISREG(st.st_mode)) visit(at, name);
        return true;
    });
}

void SaveAccess_UseComponentWalk(bool on) { g_componentWalk = on; }
