#pragma once
// Race-free access to mapped paths.
//
// The mappings check a path when they produce it, but another process that can
// write the save area may swap one of its folders for a symbolic link before
// the path is used. So every operation on a path inside the save area starts
// from a descriptor of the save area's folder and walks the rest without
// following any link (openat2 RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS, or one
// O_NOFOLLOW component at a time where the kernel lacks openat2). A path
// through a link that stays inside (allowed by F3) is resolved once and the
// resolved path walked the same way. Paths outside the save area (bundle,
// whitelisted folders, sandbox off) are used as they are.
//
// Failures set errno and return -1 / false.
#include <sys/stat.h>
#include <sys/types.h>
#include <functional>
#include <string>

// An owned descriptor, closed on destruction.
class SaveFd {
public:
    SaveFd() = default;
    explicit SaveFd(int fd) : m_fd(fd) {}
    SaveFd(SaveFd&& other) noexcept : m_fd(other.Release()) {}
    SaveFd& operator=(SaveFd&& other) noexcept;
    SaveFd(const SaveFd&) = delete;
    SaveFd& operator=(const SaveFd&) = delete;
    ~SaveFd();
    int Get() const { return m_fd; }
    int Release();
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// F3: whether path (absolute, normalised), its links resolved as far as it
// exists, lies inside the real root; then *rest (when given) is the resolved
// part below the root. A root that does not exist holds nothing (true, "").
bool File_ResolveInside(const std::string& path, const std::string& root, std::string* rest = nullptr);

// open(2) of path (O_NOFOLLOW on its last component inside the save area);
// mode only with O_CREAT. A new descriptor or -1.
int SaveOpen(const char* path, int flags, mode_t mode = 0);
// The folder holding path's last component (an O_PATH descriptor) and that
// component. False for a path without a last component.
bool SaveOpenParent(const char* path, SaveFd& folder, std::string& leaf);
// lstat of path.
bool SaveStat(const char* path, struct stat* st);
// rename(2) within or between folders; the last components are not followed.
bool SaveRename(const char* from, const char* to);
// Removes a file or a link (never a folder).
bool SaveUnlink(const char* path);
// Creates every missing folder of path, path included.
bool SaveMakeFolders(const char* path);
// Removes path with everything below it; a link is removed, never followed.
bool SaveRemoveTree(const char* path);

// Calls visit with every plain file below the folder path (the descriptor of
// the folder holding it, and its name), never following a link.
bool SaveVisitFiles(const char* path, const std::function<void(int folder, const char* name)>& visit);

// Testing: walk one component at a time even where openat2 exists.
void SaveAccess_UseComponentWalk(bool on);
