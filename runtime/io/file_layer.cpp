#include "runtime/io/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/utf8.h"
#include "runtime/io/save_access.h"

// ---- state -----------------------------------------------------------------

char* g_pWorkingDirectory = nullptr;
bool option_disablesandbox = false;
VXWhitelistFilename* g_pLoadWhitelist = nullptr;
VXWhitelistFilename* g_pSaveWhitelist = nullptr;

// ---- internal helpers ------------------------------------------------------

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

char* CopyText(std::string_view s) {
    auto* out = static_cast<char*>(KV_ALLOC_NOCLEAR(s.size() + 1));
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = 0;
    return out;
}

std::string WorkingFolder() {
    return File_NormalisePath(g_pWorkingDirectory && *g_pWorkingDirectory ? g_pWorkingDirectory : GetFilePrePend());
}
std::string SaveFolder() { return File_NormalisePath(GetSavePrePend()); }
std::string BundleFolder() { return File_NormalisePath(GetFilePrePend()); }

// F1: the absolute normalised path of a script name.
std::string FullPath(const char* name) {
    if (IsSeparator(name[0])) return File_NormalisePath(name);
    std::string joined = WorkingFolder();
    joined += '/';
    joined += name;
    return File_NormalisePath(joined);
}

// F2 on normalised paths.
bool Inside(std::string_view path, std::string_view folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// The part of path after folder ("" for the folder itself); path must be Inside.
std::string_view Rest(std::string_view path, std::string_view folder) {
    if (path.size() == folder.size()) return {};
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

std::string Join(const std::string& folder, std::string_view rest) {
    if (rest.empty()) return folder;
    std::string out = folder;
    if (out != "/") out += '/';
    out += rest;
    return out;
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool StaysInside(const std::string& path, const std::string& root) { return File_ResolveInside(path, root); }

// The name of an interrupted save's temporary file: ".kvtmp.<pid>.<stamp>.<attempt>".
std::string TempFileName(int attempt) {
    char name[64];
    std::snprintf(name, sizeof name, ".kvtmp.%d.%lx.%d", static_cast<int>(getpid()),
                  static_cast<unsigned long>(std::clock() ^ std::time(nullptr)), attempt);
    return name;
}

// Whether name is exactly a temporary file name of a process that no longer runs.
bool IsStaleTempFile(const char* name) {
    constexpr std::string_view prefix = ".kvtmp.";
    std::string_view text = name;
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    // <pid>.<hex stamp>.<attempt>
    auto field = [&text](const char* digits) {
        size_t n = text.find_first_not_of(digits);
        std::string_view f = text.substr(0, n);
        text.remove_prefix(f.size());
        return f;
    };
    std::string_view pid = field("0123456789");
    if (pid.empty() || pid.size() > 9 || text.substr(0, 1) != ".") return false;
    text.remove_prefix(1);
    if (field("0123456789abcdef").empty() || text.substr(0, 1) != ".") return false;
    text.remove_prefix(1);
    if (field("0123456789").empty() || !text.empty()) return false;
    pid_t owner = static_cast<pid_t>(std::stol(std::string(pid)));
    if (owner <= 0 || owner == getpid()) return false;
    return kill(owner, 0) != 0 && errno == ESRCH;
}

// Packaged files are stored under lower-case names with spaces as "_".
// Malformed UTF-8 bytes are kept as they are.
std::string RewriteForBundle(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t code;
        utf8proc_ssize_t n = utf8proc_iterate(p, left, &code);
        if (n <= 0) {
            out += static_cast<char>(*p);
            ++p;
            --left;
            continue;
        }
        if (code == ' ')
            code = '_';
        else
            code = utf8proc_tolower(code);
        utf8proc_uint8_t buf[4];
        utf8proc_ssize_t m = utf8proc_encode_char(code, buf);
        out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(m));
        p += n;
        left -= n;
    }
    return out;
}

// F4 for a name outside both places.
bool PassOutside(const std::string& full, const VXWhitelistFilename* list, std::string& out) {
    if (option_disablesandbox || IsFilenameInWhiteList(list, full.c_str())) {
        out = full;
        return true;
    }
    return false;
}

// The save-area path a name lands on by its text alone (F1, F2; no link
// resolved yet): false for a name outside the save area and the working
// directory, then `out` is its full path.
bool InSaveByText(const char* name, std::string& out) {
    std::string full = FullPath(name);
    std::string save = SaveFolder();
    std::string work = WorkingFolder();
    bool inWork = Inside(full, work);
    bool inSave = Inside(full, save);
    // When one folder holds the other, the deeper one decides.
    if (inWork && !(inSave && save.size() > work.size())) {
        out = Join(save, Rest(full, work));
        return true;
    }
    out = std::move(full);
    return inSave;
}

bool MapSave(const char* name, std::string& out) {
    std::string path;
    if (InSaveByText(name, path)) {
        out = std::move(path);
        return StaysInside(out, SaveFolder());
    }
    return PassOutside(path, g_pSaveWhitelist, out);
}

// A file missing under its own name is looked for under its packaged
// (rewritten) name.
bool MapBundle(const char* name, std::string& out) {
    std::string full = FullPath(name);
    std::string work = WorkingFolder();
    if (Inside(full, work)) {
        std::string bundle = BundleFolder();
        std::string_view rest = Rest(full, work);
        out = Join(bundle, rest);
        if (!rest.empty() && !Exists(out)) out = Join(bundle, RewriteForBundle(rest));
        return StaysInside(out, bundle);
    }
    return PassOutside(full, g_pLoadWhitelist, out);
}

// F5: copies a mapped path into the caller's destination, refusing one that
// does not fit rather than cutting it (a cut path names another file).
bool Deliver(bool ok, const std::string& path, char* dest, int size) {
    if (size <= 0) return false;
    if (!ok || path.size() + 1 > static_cast<size_t>(size)) {
        dest[0] = 0;
        return false;
    }
    std::memcpy(dest, path.c_str(), path.size() + 1);
    return true;
}

bool FitsPathBuffer(const std::string& path) { return path.size() < static_cast<size_t>(VX_PATH_BYTES); }

bool MapSaveChecked(const char* name, std::string& out) { return name && MapSave(name, out) && FitsPathBuffer(out); }
bool MapBundleChecked(const char* name, std::string& out) {
    return name && MapBundle(name, out) && FitsPathBuffer(out);
}

}  // namespace

// ---- settings and whitelists -------------------------------------------------

void SetWorkingDirectory(const char* folder) {
    KV_FREE(g_pWorkingDirectory);
    g_pWorkingDirectory = nullptr;
    if (!folder) return;
    std::string f = folder;
    if (f.empty() || !IsSeparator(f.back())) f += '/';
    g_pWorkingDirectory = CopyText(f);
}

void AddToWhiteList(VXWhitelistFilename** list, const char* path, bool folder) {
    if (!list || !path || !IsSeparator(path[0])) return;
    auto* entry = new VXWhitelistFilename{*list, CopyText(File_NormalisePath(path)), folder};
    *list = entry;
}

bool IsFilenameInWhiteList(const VXWhitelistFilename* list, const char* path) {
    if (!path || !IsSeparator(path[0])) return false;
    std::string full = File_NormalisePath(path);
    for (const VXWhitelistFilename* e = list; e; e = e->next) {
        if (e->folder) {
            if (Inside(full, e->path) && StaysInside(full, e->path)) return true;
        } else if (utf8_stricmp(full.c_str(), e->path) == 0) {
            return true;
        }
    }
    return false;
}

bool IsDirectoryInWhitelist(const VXWhitelistFilename* list, const char* path) {
    if (!path || !IsSeparator(path[0])) return false;
    std::string full = File_NormalisePath(path);
    for (const VXWhitelistFilename* e = list; e; e = e->next)
        if (e->folder && Inside(full, e->path) && StaysInside(full, e->path)) return true;
    return false;
}

void EnsureDirectoryIsCreated(const char* path) {
    if (!path) return;
    char* folder = ExtractFilePath(path, false);
    if (*folder) SaveMakeFolders(folder);
    KV_FREE(folder);
}

bool File_PathIsInside(const char* path, const char* folder) {
    if (!path || !folder || !IsSeparator(path[0]) || !IsSeparator(folder[0])) return false;
    return Inside(File_NormalisePath(path), File_NormalisePath(folder));
}

bool File_SamePath(const char* a, const char* b) {
    if (!a || !b || !IsSeparator(a[0]) || !IsSeparator(b[0])) return false;
    return File_NormalisePath(a) == File_NormalisePath(b);
}

// ---- mappings ------------------------------------------------------------------

int LoadSave::_GetSaveFileName(char* dest, int size, const char* name) {
    if (size > 0) dest[0] = 0;
    if (!name) return -1;
    std::string path;
    Deliver(MapSaveChecked(name, path), path, dest, size);
    return 0;
}

int LoadSave::_GetBundleFileName(char* dest, int size, const char* name) {
    if (size > 0) dest[0] = 0;
    if (!name) return -1;
    std::string path;
    Deliver(MapBundleChecked(name, path), path, dest, size);
    return 0;
}

bool LoadSave::ResolveForRead(const char* name, char* dest, int size) {
    std::string path;
    if (MapSaveChecked(name, path) && Exists(path)) return Deliver(true, path, dest, size);
    if (MapBundleChecked(name, path) && Exists(path)) return Deliver(true, path, dest, size);
    return Deliver(false, path, dest, size);
}

bool LoadSave::ResolveForWrite(const char* name, char* dest, int size) {
    std::string path;
    bool ok = MapSaveChecked(name, path);
    return Deliver(ok, path, dest, size);
}

bool _TryGetBundleFilePath(const char* name, char* dest, int size) {
    std::string path;
    bool ok = MapBundleChecked(name, path) && Exists(path);
    return Deliver(ok, path, dest, size);
}

bool _TryGetSaveFilePath(const char* name, char* dest, int size) {
    std::string path;
    bool ok = MapSaveChecked(name, path) && Exists(path);
    return Deliver(ok, path, dest, size);
}

// ---- whole files -------------------------------------------------------------

int File_OpenPlainForReading(const char* path) {
    // A FIFO's open would wait for a writer: opened without waiting, then
    // read only when it is a plain file. A plain file under another
    // process's lease refuses such an open; it is opened again, waiting for
    // the lease as any reader does.
    int fd = SaveOpen(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0 && errno == EWOULDBLOCK) fd = SaveOpen(path, O_RDONLY);
    if (fd >= 0) (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

char* LoadSave::_ReadFile(const char* path, size_t* size) {
    if (size) *size = 0;
    if (!path || !*path) return nullptr;
    int fd = File_OpenPlainForReading(path);
    if (fd < 0) {
        dbg_csol->Output("_ReadFile : %s %s\n", path, std::strerror(errno));
        dbg_csol->Output("filename is %s\n", path);
        return nullptr;
    }
    struct stat st;
    bool statOk = fstat(fd, &st) == 0;
    if (!statOk || !S_ISREG(st.st_mode)) {
        int error = !statOk ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        dbg_csol->Output("_ReadFile : %s %s\n", path, std::strerror(error));
        close(fd);
        return nullptr;
    }
    size_t length = static_cast<size_t>(st.st_size);
    auto* data = static_cast<char*>(KV_ALLOC_NOCLEAR(length + 1));
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, data + got, length - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (static_cast<size_t>(n) < length - got) dbg_csol->Output("read underflow detected\n");
        got += static_cast<size_t>(n);
    }
    close(fd);
    data[got] = 0;
    if (size) *size = got;
    return data;
}

namespace {

// F6's first half: opens `path`'s folder (into `folder`, once: a folder
// already open there is used as it is) and writes the bytes to a new hidden
// temporary file in it, named in `temp`, which has the permission bits
// `mode` (when not 0) or else takes the mode of the plain file it replaces,
// before its first byte. The still open descriptor of the temporary file, or
// -1 (reported; nothing left behind).
int WriteTempBeside(const char* path, const void* data, size_t size, unsigned mode, SaveFd& folder, std::string& leaf,
                    std::string& temp) {
    if (!path || !*path || IsSeparator(path[std::strlen(path) - 1])) return -1;
    // Every step works in the target's folder as first opened, so a folder
    // swapped for a link meanwhile cannot redirect it.
    if (!folder) {
        if (!SaveOpenParent(path, folder, leaf)) {
            dbg_csol->Output("_WriteFile : %s %s\n", path, std::strerror(errno));
            return -1;
        }
    } else {
        const char* slash = std::strrchr(path, '/');
        leaf = slash ? slash + 1 : path;
    }
    struct stat old;
    // A link is replaced by the file, so only a plain file passes on its mode.
    bool replacing = fstatat(folder.Get(), leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(old.st_mode);
    if (replacing && S_ISDIR(old.st_mode)) {
        dbg_csol->Output("_WriteFile : %s %s\n", path, std::strerror(EISDIR));
        return -1;
    }

    // F6: a hidden temporary file beside the target, renamed over it when complete.
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = TempFileName(attempt);
        // The user's alone (0600 less the umask); a replaced file keeps its mode.
        fd = openat(folder.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        dbg_csol->Output("_WriteFile : %s %s\n", path, std::strerror(errno));
        return -1;
    }
    if (mode != 0)
        fchmod(fd, mode & 07777);
    else if (replacing)
        fchmod(fd, old.st_mode & 07777);

    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            close(fd);
            unlinkat(folder.Get(), temp.c_str(), 0);
            dbg_csol->Output("_WriteFile : %s %s\n", path, std::strerror(error));
            return -1;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return fd;
}

// F6 for one file at a mapped path; mode as WriteTempBeside takes it.
bool WriteWhole(const char* path, const void* data, size_t size, unsigned mode) {
    SaveFd folder;
    std::string leaf, temp;
    const int fd = WriteTempBeside(path, data, size, mode, folder, leaf, temp);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && renameat(folder.Get(), temp.c_str(), folder.Get(), leaf.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlinkat(folder.Get(), temp.c_str(), 0);
        dbg_csol->Output("_WriteFile : %s %s\n", path, std::strerror(error));
    }
    return ok;
}

}  // namespace

bool LoadSave::_WriteFile(const char* path, const void* data, size_t size) { return WriteWhole(path, data, size, 0); }

// ---- many files written together -------------------------------------------------

struct StagedSaveFiles::Folder {
    std::string path;       // mapped, with its last "/"
    std::string raw;        // as first named, up to its last separator
    bool rawKnown = false;  // `raw` is a text that maps here
    SaveFd fd;
};

StagedSaveFiles::StagedSaveFiles() = default;
StagedSaveFiles::~StagedSaveFiles() {
    for (const Item& item : m_items) unlinkat(m_folders[item.folder]->fd.Get(), item.temp.c_str(), 0);
}

bool StagedSaveFiles::Stage(const char* name, const void* data, size_t size, unsigned mode) {
    if (name == nullptr) return false;
    // A file named in a folder this object has open (the same text before
    // the name's last separator) is in the folder mapped then: the leaf,
    // a plain name, is then written through that folder's descriptor alone.
    const std::string_view raw(name);
    const size_t rawCut = raw.find_last_of("/\\");
    const std::string_view rawFolder =
        rawCut == std::string_view::npos ? std::string_view() : raw.substr(0, rawCut + 1);
    const std::string_view rawLeaf = raw.substr(rawCut == std::string_view::npos ? 0 : rawCut + 1);
    size_t folder = m_folders.size();
    if (!rawLeaf.empty() && rawLeaf != "." && rawLeaf != "..")
        for (size_t i = m_folders.size(); i-- > 0;)
            if (m_folders[i]->rawKnown && m_folders[i]->raw == rawFolder && m_folders[i]->fd) {
                folder = i;
                break;
            }
    std::string path;
    if (folder < m_folders.size()) {
        path = m_folders[folder]->path + std::string(rawLeaf);
    } else {
        if (!MapSaveChecked(name, path)) return false;
        const size_t cut = path.find_last_of('/');
        const std::string folderPath = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
        for (size_t i = m_folders.size(); i-- > 0;)
            if (m_folders[i]->path == folderPath) {
                folder = i;
                break;
            }
        if (folder == m_folders.size()) {
            // Each folder stays open until the commit: a commit first when
            // too many are.
            if (m_folders.size() >= kMaxOpenFolders) Commit();
            EnsureDirectoryIsCreated(path.c_str());
            folder = m_folders.size();
            m_folders.push_back(std::make_unique<Folder>());
            m_folders.back()->path = folderPath;
        }
        // The named folder text stands for this folder only when the name
        // mapped to it with its own leaf: a name with no leaf ("dir/") maps
        // to the folder itself, whose parent is then no mapping of "dir/".
        const bool leafKept = !rawLeaf.empty() && rawLeaf != "." && rawLeaf != ".." && path.size() > rawLeaf.size() &&
                              path.compare(path.size() - rawLeaf.size(), rawLeaf.size(), rawLeaf) == 0 &&
                              path[path.size() - rawLeaf.size() - 1] == '/';
        if (leafKept && !m_folders[folder]->rawKnown) {
            m_folders[folder]->raw = std::string(rawFolder);
            m_folders[folder]->rawKnown = true;
        }
    }
    Item item;
    item.folder = folder;
    item.path = path;
    const int fd = WriteTempBeside(path.c_str(), data, size, mode, m_folders[folder]->fd, item.leaf, item.temp);
    if (fd < 0) {
        m_failed.push_back(path);
        return false;
    }
    const bool closed = close(fd) == 0;
    if (!closed) {
        unlinkat(m_folders[folder]->fd.Get(), item.temp.c_str(), 0);
        dbg_csol->Output("_WriteFile : %s %s\n", path.c_str(), std::strerror(errno));
        m_failed.push_back(path);
        return false;
    }
    m_items.push_back(std::move(item));
    return true;
}

size_t StagedSaveFiles::Commit() {
    if (m_items.empty()) {
        m_folders.clear();
        return 0;
    }
    size_t renamed = 0;
    for (const Item& item : m_items) {
        const int folder = m_folders[item.folder]->fd.Get();
        if (renameat(folder, item.temp.c_str(), folder, item.leaf.c_str()) == 0) {
            ++renamed;
            continue;
        }
        dbg_csol->Output("_WriteFile : %s %s\n", item.path.c_str(), std::strerror(errno));
        unlinkat(folder, item.temp.c_str(), 0);
        m_failed.push_back(item.path);
    }
    m_items.clear();
    m_folders.clear();
    return renamed;
}

char* LoadSave::ReadSaveFile(const char* name, size_t* size, void*) {
    if (size) *size = 0;
    std::string path;
    return MapSaveChecked(name, path) ? _ReadFile(path.c_str(), size) : nullptr;
}

char* LoadSave::ReadBundleFile(const char* name, size_t* size) {
    if (size) *size = 0;
    std::string path;
    return MapBundleChecked(name, path) ? _ReadFile(path.c_str(), size) : nullptr;
}

bool LoadSave::WriteFile(const char* name, const void* data, size_t size, void*, void*) {
    return File_WriteSaveFile(name, data, size);
}

bool LoadSave::SaveFileExists(const char* name, void*) {
    std::string path;
    return MapSaveChecked(name, path) && Exists(path);
}

bool LoadSave::BundleFileExists(const char* name, void*) {
    std::string path;
    return MapBundleChecked(name, path) && Exists(path);
}

bool LoadSave::RemoveSaveFile(const char* name, void*) {
    std::string path;
    if (!MapSaveChecked(name, path)) return false;
    struct stat st;
    if (!SaveStat(path.c_str(), &st) || S_ISDIR(st.st_mode)) return false;
    return SaveUnlink(path.c_str());
}

bool LoadSave::ReadBundleFileAsync(const char* name, void (*callback)(char*, size_t, void*), void* user) {
    if (!name || !callback) return false;
    size_t size = 0;
    char* data = BundleFileExists(name) ? ReadBundleFile(name, &size) : nullptr;
    callback(data, data ? size : 0, user);
    KV_FREE(data);
    return true;
}

void LoadSave::SetUp(void*) {
    // Temporary files left by saves of processes that were killed.
    SaveVisitFiles(SaveFolder().c_str(), [](int folder, const char* name) {
        if (IsStaleTempFile(name)) unlinkat(folder, name, 0);
    });
}

// ---- whole files by short name ---------------------------------------------------

bool FileExists(const char* name) { return LoadSave::SaveFileExists(name) || LoadSave::BundleFileExists(name); }
bool File_SaveFileExists(const char* name) { return LoadSave::SaveFileExists(name); }
bool File_BundleFileExists(const char* name) { return LoadSave::BundleFileExists(name); }
char* File_ReadSaveFile(const char* name, size_t* length) { return LoadSave::ReadSaveFile(name, length); }
char* File_ReadBundleFile(const char* name, size_t* length) { return LoadSave::ReadBundleFile(name, length); }

bool File_WriteSaveFile(const char* name, const void* data, size_t length, unsigned mode) {
    std::string path;
    if (!MapSaveChecked(name, path)) return false;
    EnsureDirectoryIsCreated(path.c_str());
    return WriteWhole(path.c_str(), data, length, mode);
}

bool File_SaveNameLeadsOut(const char* name) {
    std::string path;
    if (name == nullptr || !InSaveByText(name, path)) return false;
    const std::string save = SaveFolder();
    if (StaysInside(path, save)) return false;
    // A link on the way, the last component included.
    std::string at = save;
    for (std::string_view rest = Rest(path, save); !rest.empty();) {
        const size_t cut = rest.find('/');
        at = Join(at, rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        struct stat st;
        if (lstat(at.c_str(), &st) != 0) return false;
        if (S_ISLNK(st.st_mode)) return true;
    }
    return false;
}

// ---- the runtime's own folders ----------------------------------------------------

namespace {

// The runtime's own folders may be read and written by absolute name.
void WhitelistFolder(const char* folder) {
    AddToWhiteList(&g_pLoadWhitelist, folder, true);
    AddToWhiteList(&g_pSaveWhitelist, folder, true);
}

bool g_CacheDirWhitelisted = false;

}  // namespace

bool File_MakeTempDir(const char* projectName) {
    if (!MakeTempDir(projectName)) return false;
    WhitelistFolder(File_TempDir());
    return true;
}

void INITIALIZE_Support_File(const char* projectName) { File_MakeTempDir(projectName); }
void FINALIZE_Support_File() { DestroyTempDir(); }

const char* File_CacheDir() {
    const char* dir = sysGetCacheDir();
    if (!g_CacheDirWhitelisted) {
        g_CacheDirWhitelisted = true;
        WhitelistFolder(dir);
    }
    return dir;
}
