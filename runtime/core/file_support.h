#pragma once
#include <sys/types.h>
// File, path and process support: the folders of this process (game folder,
// save area, cache, temporary folder, executable), path splitting, folder
// creation and removal, environment variables, restarting the runtime on
// another game, CSV splitting and a few bit helpers.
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

// Path of the running executable (/proc/self/exe); "" when it cannot be read.
const char* GetExeName();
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

// Start-up: creates the temporary folder /tmp/<project>.XXXXXX ("Kelvane"
// when projectName is null or empty) and adds it to the file layer's load and
// save whitelists. Shut-down removes it with its contents.
void INITIALIZE_Support_File(const char* projectName = nullptr);
void FINALIZE_Support_File();
bool MakeTempDir(const char* projectName);
void DestroyTempDir();
// The temporary folder with a trailing "/", or null when none was created.
const char* File_TempDir();
// The cache folder (sysGetCacheDir), added to both whitelists on first use.
const char* File_CacheDir();

void DestroyDir(const char* path);
// Creates path and every missing parent (mode 0777 less the umask). False
// for a null or empty path or when a folder cannot be made (reported).
bool ForceDirectories(const char* path);

// The process's file-mode creation mask, read without changing it (022 when
// the kernel does not say).
mode_t File_ProcessUmask();
// True when the save area or else the game folder has the name (a folder
// counts), as the file layer maps it.
bool FileExists(const char* name);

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

// ---- Whole files through the file layer ---------------------------------------
// For core modules that keep clear of the file layer's own header: these
// forward to its save and bundle mappings (sandbox, link checks) and its safe
// write, so every file of the runtime passes the same checks.

// Whether the mapped path exists (a folder counts).
bool File_SaveFileExists(const char* name);
bool File_BundleFileExists(const char* name);
// The whole file in a new block (caller frees with KV_FREE) with one NUL
// after the data; its byte count in *length. Null when it cannot be read.
char* File_ReadSaveFile(const char* name, size_t* length);
char* File_ReadBundleFile(const char* name, size_t* length);
// Writes the bytes as the whole file in the save area, creating missing
// folders; the old file is replaced only once the new one is complete.
bool File_WriteSaveFile(const char* name, const void* data, size_t length);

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
// Stand-in until the window layer lands: fills the current window's state.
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

// ---- CSV --------------------------------------------------------------------

// Receives a CSV table: Begin once with the width (fields of the first row)
// and height (non-empty rows), then Cell for every field within the width.
class CSVSink {
public:
    virtual ~CSVSink() = default;
    virtual bool Begin(int width, int height) = 0; // false stops reading
    virtual void Cell(int column, int row, const char* text) = 0;
};
// Splits text (cut in place; length bytes, no NUL needed) into rows and
// fields: line ends are LF, CR or CR LF; empty lines make no row; double
// quotes group text (line ends and commas included), "" inside them is one
// quote. A leading UTF-8 byte-order mark is skipped. False when there is no
// row or Begin refused.
bool ParseCSV(char* text, size_t length, CSVSink& sink);
// Reads the file from the save area, else the game folder, and parses it.
bool ReadCSVFile(const char* name, CSVSink& sink);

// ---- Numbers ----------------------------------------------------------------

// Smallest power of two >= n for 1 <= n <= 2^31; 0 otherwise.
uint32_t NextPowerOfTwo(uint32_t n);
// floor(log2 n) for n >= 1; 0 for 0.
int FastLog2(uint32_t n);
inline bool IsBigEndian() { return false; }
