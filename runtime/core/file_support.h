#pragma once
#include <sys/types.h>
// File, path and process support: the folders of this process (game folder,
// save area, cache, temporary folder, executable), path splitting, folder
// creation and removal, environment variables, restarting the runtime on
// another game. Whole files, CSV and the runtime folders' place in the
// sandbox are the file layer's (runtime/io/file_layer.h, runtime/io/csv.h).
//
// Texts returned as char* are new allocations of the memory manager that the
// caller frees with KV_FREE. Returned const char* texts are owned here.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// ---- Folders of this process ----------------------------------------------

// Name of the per-user folders under the XDG data and cache homes.
// Default "kelvane"; set once at start-up before the folders are first used.
void sysSetIdentifier(const char* identifier);
// Path of the game data file, as the start-up found it (-game or beside the
// executable); the game folder is recomputed on the next use. Null forgets it.
void sysSetGameFileName(const char* path);

// Path of the running executable (/proc/self/exe), whole whatever its
// length; "" when it cannot be read.
const char* GetExeName();
// The whole target of a symbolic link; "" when path is none or the target
// cannot be read.
std::string File_ReadLink(const char* path);
// Game folder, ending in "/": the data file's folder; without a data file the
// executable's folder; for a name without any separator the working folder.
const char* sysGetFilePrePend();
// Save area, ending in "/" and created on first use: $KELVANE_SAVE_DIR when
// set, else $XDG_DATA_HOME/<identifier>, else ~/.local/share/<identifier>.
const char* sysGetSavePrePend();
// Cache folder, ending in "/" and created on first use: $XDG_CACHE_HOME/<identifier>
// or ~/.cache/<identifier>.
const char* sysGetCacheDir();
inline const char* GetFilePrePend() { return sysGetFilePrePend(); }
inline const char* GetSavePrePend() { return sysGetSavePrePend(); }

// True when a file-system object exists at path and is a folder (links followed).
bool DirectoryExists(const char* path);
// Removes a folder and everything below it; symbolic links are removed, never
// followed. True when the folder is gone.
bool iDeleteDirectory(const char* path);

// ---- Temporary and cache folders of the runtime ----------------------------

// Creates the temporary folder <root>/<project>.XXXXXX ("Kelvane" when
// projectName is null or empty; root is $TMPDIR when that is an absolute
// path to a folder, else /tmp), in place of the one this process made
// before. The file layer's INITIALIZE_Support_File also opens it to the
// sandbox; DestroyTempDir removes it with its contents, and so does the end
// of the process that made it (exit, or a return from main).
bool MakeTempDir(const char* projectName);
void DestroyTempDir();
// The temporary folder with a trailing "/", or null when none was created.
const char* File_TempDir();

void DestroyDir(const char* path);
// Creates path and every missing parent (mode 0700 less the umask). False
// for a null or empty path or when a folder cannot be made (reported).
bool ForceDirectories(const char* path);

// The process's file-mode creation mask, read without changing it (022 when
// the kernel does not say).
mode_t File_ProcessUmask();

// ---- Paths ------------------------------------------------------------------
// A delimiter is "/" or "\".

// Text before the last delimiter (with it when keepDelimiter); "" when there
// is none or the result would be empty.
char* ExtractFilePath(const char* path, bool keepDelimiter);
// Text after the last delimiter, or the whole path.
char* ExtractFileName(const char* path);
// Text from the last "." to the end (the dot may lie in a folder name), or "".
char* ExtractFileExt(const char* path);
// A copy of the whole path: no drives here.
char* ExtractFileDrive(const char* path);
// True when 1 <= index < length and text[index] is a delimiter.
bool IsPathDelimiter(const char* text, int index);
// Removes a final delimiter in place when text has at least 2 characters.
char* ExcludeTrailingPathDelimiter(char* text);

// The normalised form of an absolute path: "\" counts as "/", "." and empty
// components go, ".." removes the component before it (never climbing above
// the root). "/a/b" form: "/" for the root, never a trailing "/".
std::string File_NormalisePath(std::string_view path);

// Joins an outside name to base (an absolute folder) and writes the
// normalised absolute path to out: "\" counts as "/", "." and empty
// components go, ".." removes the component before it. An absolute name is
// taken as it is. False (out = "") when the result would not lie inside base
// or does not fit in size bytes. The result keeps a trailing "/" when the
// name had one.
bool File_JoinInside(const char* base, const char* name, char* out, size_t size);

// ---- Process ---------------------------------------------------------------

// A new copy of the variable's value, or null when it is not set.
char* EnvironmentGetVariable(const char* name);
// No shell execution on this platform: does nothing and returns false.
bool File_ShellExecute(const char* file, const char* parameters, const char* folder);

// Window placement handed to a restarted runtime.
struct ExecWindowState {
    bool fullscreen = false;
    bool borderless = false;
    int x = 0, y = 0, width = 0, height = 0;
};
// Fills the current window's state; the platform installs its window's. The
// default, for a process without a window layer, leaves the state as given.
extern void (*g_pGetExecWindowState)(ExecWindowState* state);

// game_change: starts this executable on <game folder>/<folder>/game.ios with
// the window state and parameters in KELVANE_INITIAL_* variables and a pipe in
// KELVANE_EXEC_NOTIFY_PIPE; once the new runtime writes a byte to the pipe
// this process removes its temporary folder and exits with status 0. Returns
// (the game goes on) when the folder leaves the game folder or the new
// process cannot start or ends without writing.
void File_Execute(const char* ignored, const char* parameters, const char* folder);
// The same with another program in place of this executable (tests).
void File_ExecuteProgram(const char* program, const char* parameters, const char* folder);
