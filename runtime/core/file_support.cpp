/*
 * Keeps one locked record of the process's folders, works each out on first request and hands out
 * pointers into it, which hold only until the matching setter clears the value. The temporary
 * folder lives in separate globals together with the id of the process that made it. The path
 * functions work on text alone, and File_JoinInside uses File_NormalisePath to decide whether a
 * name stays under a base. File_ExecuteProgram draws on all of these: it resolves the new data
 * file, spawns the program with a pipe and then either ends this process or returns.
 */
#include "runtime/core/file_support.h"

#include <fcntl.h>
#include <ftw.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"

extern char** environ;

// ---- state -----------------------------------------------------------------

namespace {

constexpr size_t kPathMax = 2048;

// An empty folder text means "not worked out yet", so clearing one makes its getter compute it
// again. The lock is not recursive: a function that holds it must not call another that takes it.
struct Folders {
    std::mutex lock;
    std::string identifier = "kelvane";
    std::string gameFile;
    // Tells a null path from an empty one. Both leave gameFile empty, but only null falls back to
    // the executable's folder.
    bool haveGameFile = false;
    std::string gameFolder;  // "" until computed
    std::string saveFolder;
    std::string cacheFolder;
    std::string exeName;
    // A flag of its own, because an empty exeName is also what a failed read leaves, and that read
    // is not repeated.
    bool exeRead = false;
};
Folders& TheFolders() {
    static Folders f;
    return f;
}

char g_TempDir[1024];
bool g_TempDirCreated = false;
pid_t g_TempDirOwner = 0;  // the process that made it (a forked child leaves it be)

void NoWindowState(ExecWindowState*) {}

}  // namespace

void (*g_pGetExecWindowState)(ExecWindowState* state) = NoWindowState;
KV_SEAM_POINTER(g_pGetExecWindowState);

// ---- internal helpers ------------------------------------------------------

namespace {

char* NewString(std::string_view s) {
    auto* out = static_cast<char*>(MemoryManager::Alloc(s.size() + 1, __FILE__, __LINE__, false));
    std::memcpy(out, s.data(), s.size());
    // The NUL is written separately because s may be a slice of a longer text.
    out[s.size()] = 0;
    return out;
}

bool IsDelimiter(char c) { return c == '/' || c == '\\'; }

// Index of the last delimiter, or -1. Byte search is exact for UTF-8 text:
// no byte of a multi-byte sequence is an ASCII delimiter.
long LastDelimiter(const char* path) {
    long last = -1;
    for (long i = 0; path[i]; ++i)
        if (IsDelimiter(path[i])) last = i;
    return last;
}

// An empty HOME counts as unset; the user database is asked next.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are ignored, as the XDG rules say), else the fallback under home.
std::string XdgHome(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    if (v && v[0] == '/') return v;
    return HomeFolder() + "/" + fallback;
}

std::string CurrentFolder() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf)) return buf;
    return "/";
}

// A non-zero result stops the nftw walk, so the first entry that cannot be removed ends it.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path) == 0 ? 0 : -1; }

}  // namespace

// ---- folders of this process -----------------------------------------------

void sysSetIdentifier(const char* identifier) {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> g(f.lock);
    f.identifier = identifier && *identifier ? identifier : "kelvane";
    // Emptied so that the next request builds them from the new name; folders already on disk stay
    // where they are.
    f.saveFolder.clear();
    f.cacheFolder.clear();
}

void sysSetGameFileName(const char* path) {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> g(f.lock);
    f.haveGameFile = path != nullptr;
    f.gameFile = path ? path : "";
    f.gameFolder.clear();
}

const char* GetExeName() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> g(f.lock);
    if (!f.exeRead) {
        f.exeName = File_ReadLink("/proc/self/exe");
        f.exeRead = true;
    }
    return f.exeName.c_str();
}

const char* sysGetFilePrePend() {
    // Copied before the lock is taken, because GetExeName locks the same mutex.
    std::string exe = GetExeName();
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> g(f.lock);
    if (f.gameFolder.empty()) {
        if (!f.haveGameFile) {
            size_t slash = exe.rfind('/');
            f.gameFolder = slash == std::string::npos ? WithSlash(CurrentFolder()) : exe.substr(0, slash + 1);
        } else {
            size_t slash = f.gameFile.rfind('/');
            if (slash == std::string::npos) slash = f.gameFile.rfind('\\');
            if (slash == std::string::npos) {
                f.gameFolder = WithSlash(CurrentFolder());
            } else {
                std::string folder = f.gameFile.substr(0, slash + 1);
                // A relative path is tied to the working folder of this moment, and the stored
                // result does not follow a later change: "data/game.ios" in /home/u gives
                // "/home/u/data/".
                if (folder[0] != '/' && folder[0] != '\\') folder = WithSlash(CurrentFolder()) + folder;
                f.gameFolder = folder;
            }
        }
    }
    return f.gameFolder.c_str();
}

const char* sysGetSavePrePend() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> g(f.lock);
    if (f.saveFolder.empty()) {
        // The override is the save folder itself, with no identifier added: "saves" in /home/u
        // gives "/home/u/saves/".
        const char* over = std::getenv("KELVANE_SAVE_DIR");
        if (over && *over)
            f.saveFolder = WithSlash(over[0] == '/' ? std::string(over) : WithSlash(CurrentFolder()) + over);
        else
            f.saveFolder = WithSlash(XdgHome("XDG_DATA_HOME", ".local/share") + "/" + f.identifier);
        ForceDirectories(f.saveFolder.c_str());  // a failure shows when files are opened
    }
    return f.saveFolder.c_str();
}

const char* sysGetCacheDir() {
    Folders& f = TheFolders();
    std::lock_guard<std::mutex> g(f.lock);
    if (f.cacheFolder.empty()) {
        f.cacheFolder = WithSlash(XdgHome("XDG_CACHE_HOME", ".cache") + "/" + f.identifier);
        ForceDirectories(f.cacheFolder.c_str());
    }
    return f.cacheFolder.c_str();
}

std::string File_ReadLink(const char* path) {
    // A target that fills the buffer may have been cut: read again with more room.
    if (!path) return "";
    std::string target(256, '\0');
    for (;;) {
        // readlink writes no NUL and returns only a count, so a full buffer cannot be told from a
        // cut target. A 300-byte target fills the first 256 bytes and is read whole at 512.
        const ssize_t n = readlink(path, target.data(), target.size());
        if (n <= 0) return "";
        if (size_t(n) < target.size()) {
            target.resize(size_t(n));
            return target;
        }
        // Doubling ends at 1 MiB; a target that fills even that counts as unreadable.
        if (target.size() >= (size_t(1) << 20)) return "";
        target.resize(target.size() * 2);
    }
}

bool DirectoryExists(const char* path) {
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool iDeleteDirectory(const char* path) {
    if (!path || !*path) return false;
    // FTW_DEPTH hands over a folder after its contents, which remove needs since it fails on a
    // folder that is not empty. The walk's result is ignored: what is left at the path decides.
    nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    struct stat st;
    // lstat also sees a dangling link, which stat would report as missing. A path that never
    // existed counts as gone.
    return lstat(path, &st) != 0;
}

// ---- temporary and cache folders -------------------------------------------

namespace {

// The folder temporary folders go in: $TMPDIR when it names one by an
// absolute path, else /tmp.
std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    std::string root = tmp && tmp[0] == '/' && DirectoryExists(tmp) ? tmp : "/tmp";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// At the process's end, by exit or a return from main (the error exit
// too): the temporary folder goes with the process that made it.
void DestroyTempDirAtExit() {
    // A forked child inherits both this handler and the globals; comparing process ids keeps its
    // exit from removing a folder the parent still uses.
    if (g_TempDirOwner == getpid()) DestroyTempDir();
}

}  // namespace

bool MakeTempDir(const char* projectName) {
    // One temporary folder a process: a new one replaces the last.
    if (g_TempDirCreated && g_TempDirOwner == getpid()) DestroyTempDir();
    // Each atexit call adds another entry, so the handler is registered once however many folders
    // are made.
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(DestroyTempDirAtExit); });
    // A project name is a single file-name component: separators become "_".
    std::string name = projectName && *projectName ? projectName : "Kelvane";
    for (char& c : name)
        if (IsDelimiter(c)) c = '_';
    // At 900 bytes of name, the /tmp pattern below takes 5 + 900 + 7 = 912 characters and fits the
    // buffer.
    if (name.size() > 900) name.resize(900);
    std::string pattern = TempRoot() + "/" + name + ".XXXXXX";
    // The 2 covers the slash appended later and the NUL, so 1022 characters just fit. A longer
    // pattern, from a long TMPDIR, moves to /tmp.
    if (pattern.size() + 2 > sizeof g_TempDir) pattern = "/tmp/" + name + ".XXXXXX";
    std::snprintf(g_TempDir, sizeof g_TempDir, "%s", pattern.c_str());
    // mkdtemp fills in the X characters in place, so the pattern must already be in the global
    // buffer.
    if (!mkdtemp(g_TempDir)) {
        dbg_csol->Output("Unable to create temporary directory - %s\n", std::strerror(errno));
        g_TempDir[0] = 0;
        g_TempDirCreated = false;
        return false;
    }
    std::strcat(g_TempDir, "/");
    g_TempDirCreated = true;
    g_TempDirOwner = getpid();
    return true;
}

// Forgets the folder even if part of it could not be removed. The owner is not looked at here:
// MakeTempDir and the exit handler compare process ids before they call.
void DestroyTempDir() {
    if (!g_TempDirCreated) return;
    iDeleteDirectory(g_TempDir);
    g_TempDirCreated = false;
    g_TempDir[0] = 0;
}

const char* File_TempDir() { return g_TempDirCreated ? g_TempDir : nullptr; }

void DestroyDir(const char* path) { iDeleteDirectory(path); }

bool ForceDirectories(const char* path) {
    if (!path || !*path) return false;
    if (DirectoryExists(path)) return true;
    // Recursion makes the folders from the top down: "/a/b" first asks for "/a", whose parent text
    // is empty and ends the descent. With "/a/b/" the parent is "/a/b" itself, so the outer mkdir
    // then meets EEXIST, which counts as success. So does a folder that another process makes in
    // between.
    char* parent = ExtractFilePath(path, false);
    bool parentOk = !*parent || ForceDirectories(parent);
    KV_FREE(parent);
    if (!parentOk) return false;
    // The folders of this process (the save area and what lies in it, the
    // cache) are the user's own.
    if (mkdir(path, 0700) == 0 || errno == EEXIST) return true;
    dbg_csol->Output("Error creating directory %s: %s\n", path, std::strerror(errno));
    return false;
}

// The umask call can read the mask only by setting it, which would change it for the other threads
// for a moment, so the kernel's status text is read instead.
mode_t File_ProcessUmask() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            if (std::strncmp(line, "Umask:", 6) == 0) {
                // The number is octal: "0022" is 18 in decimal.
                mask = mode_t(std::strtol(line + 6, nullptr, 8));
                break;
            }
        }
        std::fclose(f);
    }
    return mask & 0777;
}

// ---- paths -----------------------------------------------------------------

char* ExtractFilePath(const char* path, bool keepDelimiter) {
    long last = LastDelimiter(path);
    if (last < 0) return NewString("");
    // In "a/b/c.txt" the last delimiter is at 3, so the result is the 4 bytes "a/b/" with it or
    // the 3 bytes "a/b" without.
    return NewString(std::string_view(path, static_cast<size_t>(last + (keepDelimiter ? 1 : 0))));
}

// Without a delimiter the index is -1, and adding 1 lands on the start of the path.
char* ExtractFileName(const char* path) { return NewString(path + (LastDelimiter(path) + 1)); }

char* ExtractFileExt(const char* path) {
    const char* dot = std::strrchr(path, '.');
    return NewString(dot ? dot : "");
}

char* ExtractFileDrive(const char* path) { return NewString(path); }

bool IsPathDelimiter(const char* text, int index) {
    return index >= 1 && static_cast<size_t>(index) < std::strlen(text) && IsDelimiter(text[index]);
}

char* ExcludeTrailingPathDelimiter(char* text) {
    size_t n = std::strlen(text);
    // The length test keeps a lone "/" intact.
    if (n >= 2 && IsDelimiter(text[n - 1])) text[n - 1] = 0;
    return text;
}

std::string File_NormalisePath(std::string_view path) {
    // Either empty, standing for the root, or of the form "/a/b". The path "/a/./b/..//c" takes it
    // through "/a", "/a/b" and "/a" to "/a/c".
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = i;
        while (j < path.size() && !IsDelimiter(path[j])) ++j;
        std::string_view c = path.substr(i, j - i);
        if (c.empty() || c == ".") {
        } else if (c == "..") {
            // With one component left the slash is at 0 and the cut leaves the root; a further
            // ".." finds no slash and changes nothing.
            size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else {
            out += '/';
            out += c;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

bool File_JoinInside(const char* base, const char* name, char* out, size_t size) {
    // Emptied first, so that the refusals below need no clean-up of their own.
    if (size) out[0] = 0;
    if (!base || !name || !IsDelimiter(base[0])) return false;
    std::string root = File_NormalisePath(base);
    std::string path = File_NormalisePath(IsDelimiter(name[0]) ? std::string(name) : std::string(base) + "/" + name);
    // The character after the prefix must end a component: with root "/game", "/game/x" passes and
    // "/game2/x" does not. The root "/" needs its own case, because its one slash is already part
    // of the prefix.
    bool inside = root == "/" ||
                  (path.compare(0, root.size(), root) == 0 && (path.size() == root.size() || path[root.size()] == '/'));
    if (!inside) return false;
    // Normalising drops a final delimiter, so it is put back here, before the size check. An empty
    // name stands for base itself and gets one too.
    size_t n = std::strlen(name);
    if (path != "/" && (n == 0 || IsDelimiter(name[n - 1]))) path += '/';
    if (path.size() + 1 > size) return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}

// ---- process ---------------------------------------------------------------

char* EnvironmentGetVariable(const char* name) {
    const char* v = name ? std::getenv(name) : nullptr;
    return v ? NewString(v) : nullptr;
}

bool File_ShellExecute(const char*, const char*, const char*) { return false; }

void File_Execute(const char* ignored, const char* parameters, const char* folder) {
    (void)ignored;
    File_ExecuteProgram(GetExeName(), parameters, folder);
}

void File_ExecuteProgram(const char* program, const char* parameters, const char* folder) {
    // The new data file: <game folder>/<folder>/game.ios, kept inside the game folder.
    std::string prefix = sysGetFilePrePend();
    // The prefix is absolute, so File_JoinInside takes the joined text as it is. With prefix
    // "/g/", the folder "../other" becomes "/other/game.ios" and is refused.
    std::string joined = prefix + (folder ? folder : "") + "/game.ios";
    char gamePath[kPathMax];
    if (!File_JoinInside(prefix.c_str(), joined.c_str(), gamePath, sizeof gamePath)) {
        dbg_csol->Output("game_change: %s is not inside the game folder\n", folder ? folder : "");
        return;
    }

    ExecWindowState window;
    g_pGetExecWindowState(&window);

    int fds[2];
    if (pipe(fds) != 0) {
        dbg_csol->Output("pipe: %s\n", std::strerror(errno));
        return;
    }
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);  // only the write end goes to the child

    // The child's environment: ours with the KELVANE_INITIAL_* and pipe
    // variables replaced.
    std::vector<std::string> vars = {
        std::string("KELVANE_INITIAL_WINDOW_FS=") + (window.fullscreen ? "1" : "0"),
        std::string("KELVANE_INITIAL_WINDOW_FS_BORDERLESS=") + (window.borderless ? "1" : "0"),
        "KELVANE_INITIAL_WINDOW_X=" + std::to_string(window.x),
        "KELVANE_INITIAL_WINDOW_Y=" + std::to_string(window.y),
        "KELVANE_INITIAL_WINDOW_WIDTH=" + std::to_string(window.width),
        "KELVANE_INITIAL_WINDOW_HEIGHT=" + std::to_string(window.height),
        std::string("KELVANE_INITIAL_LAUNCH_PARAMETERS=") + (parameters ? parameters : ""),
        "KELVANE_EXEC_NOTIFY_PIPE=" + std::to_string(fds[1]),
    };
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        bool replaced = false;
        for (const std::string& v : vars) {
            size_t eq = v.find('=');
            // The compared length includes the "=", so the entry for KELVANE_INITIAL_WINDOW_FS
            // does not also match KELVANE_INITIAL_WINDOW_FS_BORDERLESS.
            if (std::strncmp(*e, v.c_str(), eq + 1) == 0) {
                replaced = true;
                break;
            }
        }
        if (!replaced) envp.push_back(*e);
    }
    // envp holds bare pointers into these strings, so vars must stay unchanged until posix_spawn
    // has returned.
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::string exe = program ? program : "";
    char gameFlag[] = "-game";
    char* argv[] = {exe.data(), gameFlag, gamePath, nullptr};
    pid_t child = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc) below.
    int rc = posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, envp.data());
    // Must come before the read: while this process holds a write end, the pipe never reports its
    // end, and a child that dies silently would leave the read waiting forever.
    close(fds[1]);
    if (rc != 0) {
        dbg_csol->Output("Unable to re-exec: %s\n", std::strerror(rc));
        close(fds[0]);
        return;
    }

    // Only the arrival of data counts; what the bytes hold is not looked at.
    char buf[16];
    ssize_t n;
    do n = read(fds[0], buf, sizeof buf);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
        // The new runtime has its window: this one ends at once.
        DestroyTempDir();
        // _exit runs no exit handlers and flushes no streams, so the folder is removed and the
        // output flushed by hand.
        std::fflush(nullptr);
        _exit(0);
    }
    close(fds[0]);
    // Collects the ended child so that it does not stay behind as a zombie.
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
}
