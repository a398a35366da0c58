#pragma once
// The file layer: the runtime's only gateway to files.
//
// Every file name a script or a runtime module gives is resolved against two
// places: the read-only bundle (the game data file's folder) and the writable
// save area ($KELVANE_SAVE_DIR, else $XDG_DATA_HOME/<identifier>). A *name* is
// a script-level file name (relative or absolute, UTF-8); a *path* is a full
// path the mappings below produced.
//
// Sandbox rules (every mapping obeys them):
//  F1. Names are made absolute against the working directory (or the bundle
//      folder when none is set) and normalised by components: "/" and "\"
//      both separate, "." and empty components go, ".." removes the component
//      before it (never climbing above "/").
//  F2. "Inside a folder" compares whole components, never text prefixes:
//      /data/save2/x is not inside /data/save.
//  F3. Symbolic links never lead out: the longest existing part of a mapped
//      path is resolved with realpath and must still lie inside the real
//      folder it was mapped into; a dangling link in the path is refused.
//      Every later access inside the save area starts again from a descriptor
//      of its folder and follows no link (save_access.h), so a folder swapped
//      for a link after the check cannot lead out.
//  F4. A name outside both places maps only when it matches a whitelist entry
//      or the sandbox is switched off (option_disablesandbox).
//  F5. A refused name, or a path that does not fit the destination, maps to
//      the empty path; every later operation on it fails quietly.
//  F6. Files are replaced whole: a write goes to a temporary file in the same
//      folder (".kvtmp.<pid>.<hex>.<n>"), which is renamed over the target
//      once it is complete, so a failure never leaves a half-written or
//      truncated file; those a killed process left go at start-up (SetUp).
//      A single write syncs its file before the rename; files written
//      together (StagedSaveFiles, an extraction) are renamed unsynced: a
//      killed process still leaves each old or new, but a power loss may
//      leave one of them empty, as other unzip tools may.
//  F7. Only plain files are read: a folder, a FIFO or a device at a name
//      reads as a missing file, and opening it never waits.
//
// Main thread, apart from the whitelists (only ever appended to).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr int VX_PATH_BYTES = 2048;

// ---- Settings fixed at start-up ---------------------------------------------

// The working directory: the game data file's folder with a trailing "/", or
// null (then the bundle folder stands for it). Owned text.
extern char* g_pWorkingDirectory;
// Sets g_pWorkingDirectory to a copy of folder (null clears it); a missing
// trailing "/" is added.
void SetWorkingDirectory(const char* folder);
// Game option: any absolute path passes unchanged (forced off in wallpaper mode).
extern bool option_disablesandbox;

// ---- Whitelists ---------------------------------------------------------------

struct VXWhitelistFilename {
    VXWhitelistFilename* next;
    char* path;  // owned, normalised (F1); folders without a trailing "/"
    bool folder;
};
// Paths the bundle mapping (load) or the save mapping may pass unchanged.
extern VXWhitelistFilename* g_pLoadWhitelist;
extern VXWhitelistFilename* g_pSaveWhitelist;

// Pushes an entry at the front (entries are never removed). A relative path is
// ignored: entries are always absolute.
void AddToWhiteList(VXWhitelistFilename** list, const char* path, bool folder);
// A folder entry matches a path inside it (F2, F3); a file entry matches the
// whole normalised path ignoring case (UTF-8 simple lower case).
bool IsFilenameInWhiteList(const VXWhitelistFilename* list, const char* path);
// Folder entries only.
bool IsDirectoryInWhitelist(const VXWhitelistFilename* list, const char* path);

// Creates every folder of path up to its last "/" or "\".
void EnsureDirectoryIsCreated(const char* path);

// ---- The gateway ----------------------------------------------------------------

struct _VXFILE;

class LoadSave {
public:
    // Save mapping: relative names, and absolute names inside the working
    // directory, land in the save area; absolute names inside the save area
    // stay; anything else only per F4. 0, or -1 (empty result) for a null name.
    static int _GetSaveFileName(char* dest, int size, const char* name);
    // Bundle mapping: names inside the working directory land in the bundle;
    // when the file does not exist under its own name, the part after the
    // bundle folder is rewritten as packaged files are stored (lower case,
    // spaces as "_"). Anything else only per F4.
    static int _GetBundleFileName(char* dest, int size, const char* name);

    // For other modules (buffers, zip, images ...): the path a script file name
    // is read from: the save-area file when it exists, else the bundle file
    // when it exists. False (dest = "") when neither exists or the name is refused.
    static bool ResolveForRead(const char* name, char* dest, int size);
    // The save-area path a script file name is written to (it may not exist
    // yet). False (dest = "") when the name is refused.
    static bool ResolveForWrite(const char* name, char* dest, int size);

    // The whole file in a new block (KV_FREE it) with one 0 byte after the
    // data, its byte count in *size (size may be null); null when unreadable.
    static char* ReadSaveFile(const char* name, size_t* size, void* user = nullptr);
    // Reads through the bundle mapping only.
    static char* ReadBundleFile(const char* name, size_t* size);
    static char* _ReadFile(const char* path, size_t* size);

    // Writes all bytes as the file named (save mapping), creating missing
    // folders; replaces an existing file whole (F6). True on success.
    static bool WriteFile(const char* name, const void* data, size_t size, void* context = nullptr,
                          void* user = nullptr);
    static bool _WriteFile(const char* path, const void* data, size_t size);

    // Whether the mapped path exists (file or folder).
    static bool SaveFileExists(const char* name, void* user = nullptr);
    static bool BundleFileExists(const char* name, void* user = nullptr);
    // True when the save-area file was removed (folders are not removed here).
    static bool RemoveSaveFile(const char* name, void* user = nullptr);

    // Reads the bundle file at once and calls back with its bytes (null and 0
    // when missing) before returning true; false for a null name or callback.
    static bool ReadBundleFileAsync(const char* name, void (*callback)(char* data, size_t size, void* user),
                                    void* user);
    // Extracts the zip archive at zipPath into the folder `destination`
    // (Command_Unzip, defined with the zip layer): the first `count` target
    // paths go into `names` (slots of `width` bytes). Its entry count, 0 when
    // the archive cannot be opened.
    static int _ExpandCompressedFile(const char* destination, const char* zipPath, char* names, int width, int count);
    // Start of the file layer: removes the temporary files (F6) that saves of
    // processes no longer running left in the save area.
    static void SetUp(void* optionsIni);

    // ---- In-memory files: read whole at open, written back whole at close.
    // Mode letters anywhere in mode: t text, r read, w write, a append,
    // + update; a write mode holds any of w, a, +. `path` is a mapped path.
    // r/a read the file (a text file's UTF-8 byte-order mark is skipped); w
    // starts empty; a starts at the end. Null when nothing was read and the
    // mode has no write letter.
    static _VXFILE* fopen(const char* path, const char* mode);
    // A read-only file holding a copy of length bytes (no write-back).
    static _VXFILE* fopenMemory(const void* data, size_t length);
    // Frees the file; for a write mode first writes the bytes back with
    // WriteFile. True when that write succeeded; false for read-only files.
    static bool fclose(_VXFILE* file);
    // Frees the file without writing anything.
    static void fdiscard(_VXFILE* file);
    static int64_t ftell(_VXFILE* file);
    // origin 0 start, 1 current, 2 end (others ignored); the position stays
    // within 0..length. Returns the new position.
    static int64_t fseek(_VXFILE* file, int64_t offset, int origin);
    static int64_t flength(_VXFILE* file);
    // End of data / end of data or the next byte is CR or LF (not consumed).
    static bool vxfeof(_VXFILE* file);
    static bool vxfeoln(_VXFILE* file);
    // The next byte sign-extended (0xFF reads as -1); -1 at the end, where the
    // position still moves one further.
    static int fgetc(_VXFILE* file);
    // Skips C-locale white space, converts with strtod; returns the count of
    // characters consumed (0 and *value = 0 when there is no number).
    static int freadreal(_VXFILE* file, double* value);
    // Whole elements read or written (writes extend the file).
    static size_t fread(void* data, size_t elementSize, size_t count, _VXFILE* file);
    static size_t fwrite(const void* data, size_t elementSize, size_t count, _VXFILE* file);
    // Writes text with every LF not preceded by CR (within this call) as CR LF;
    // returns the bytes written.
    static size_t fputs(_VXFILE* file, const char* text);
};

// The mapped path when it exists (used by native-module loading): bundle names
// are tried unchanged, then rewritten.
bool _TryGetBundleFilePath(const char* name, char* dest, int size);
bool _TryGetSaveFilePath(const char* name, char* dest, int size);

// ---- Path helpers shared by the file built-ins -------------------------------

// True when path (normalised, absolute) lies inside folder or is folder itself,
// comparing whole components (F2).
bool File_PathIsInside(const char* path, const char* folder);
// True when both name the same folder by components ("/a/b/" equals "/a//b").
bool File_SamePath(const char* a, const char* b);

// ---- Whole files ------------------------------------------------------------------
// Short forms of the save and bundle mappings for whole files.

// Many files written together (an archive's extraction), each replaced whole
// (F6) at a fraction of one write's cost each: Stage writes a file's bytes
// to a temporary file beside it (its folders made as WriteFile makes them),
// mode (when not 0) its permission bits; Commit renames every staged file
// over its target (no sync, F6). What is staged and
// not committed when the object goes is removed. At most kMaxOpenFolders
// folders are held open: a file in one more commits those staged so far.
class StagedSaveFiles {
public:
    static constexpr size_t kMaxOpenFolders = 64;
    StagedSaveFiles();
    ~StagedSaveFiles();
    StagedSaveFiles(const StagedSaveFiles&) = delete;
    StagedSaveFiles& operator=(const StagedSaveFiles&) = delete;
    // `name` through the save mapping; false (reported) when it could not be
    // written.
    bool Stage(const char* name, const void* data, size_t size, unsigned mode = 0);
    // The files that took their places.
    size_t Commit();
    // Mapped paths of the files that could not be written or renamed.
    const std::vector<std::string>& Failed() const { return m_failed; }

private:
    struct Folder;
    struct Item {
        size_t folder = 0;
        std::string path, leaf, temp;
    };
    std::vector<std::unique_ptr<Folder>> m_folders;
    std::vector<Item> m_items;
    std::vector<std::string> m_failed;
};

// True when the save area or else the game folder has the name (a folder
// counts), as the mappings see it.
bool FileExists(const char* name);
// Whether the mapped path exists (a folder counts).
bool File_SaveFileExists(const char* name);
bool File_BundleFileExists(const char* name);
// The whole file in a new block (caller frees with KV_FREE) with one NUL
// after the data; its byte count in *length. Null when it cannot be read.
char* File_ReadSaveFile(const char* name, size_t* length);
char* File_ReadBundleFile(const char* name, size_t* length);
// Writes the bytes as the whole file in the save area, creating missing
// folders; the old file is replaced only once the new one is complete. The
// new file has the permission bits `mode` from its first byte when mode is
// not 0, else the mode of the plain file it replaces.
bool File_WriteSaveFile(const char* name, const void* data, size_t length, unsigned mode = 0);
// F7: a read-only descriptor of the mapped path, opened without waiting on
// a FIFO or device (which the caller then refuses, as it is no plain file),
// blocking-mode once open; -1 (errno set) when it cannot be opened.
int File_OpenPlainForReading(const char* path);
// Whether a name lies in the save area by its text but is refused (F3)
// because a link on its way, the file itself included, leads out of the
// save area (or nowhere): what to tell when a write to it fails.
bool File_SaveNameLeadsOut(const char* name);

// ---- The runtime's own folders ------------------------------------------------------

// Start-up: creates the temporary folder (MakeTempDir) and adds it to the load
// and save whitelists. Shut-down removes it with its contents.
void INITIALIZE_Support_File(const char* projectName = nullptr);
void FINALIZE_Support_File();
// MakeTempDir, the new folder added to both whitelists.
bool File_MakeTempDir(const char* projectName);
// The cache folder (sysGetCacheDir), added to both whitelists on first use.
const char* File_CacheDir();
