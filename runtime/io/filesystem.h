#pragma once
// Whole-file and folder operations, the wildcard file search, file-name
// helpers and the command line, as the file built-ins use them. Names are
// script file names: reading looks in the save area and the bundle,
// changing touches the save area only (file layer). Main thread only.
#include <cstdint>
#include <string>

// ---- files and folders --------------------------------------------------------

// Whether a name exists (file or folder) is FileExists of runtime/core/file_support.h.

// Removes a save-area file; false when it is not there.
bool File_Delete(const char* name);
// Moves a save-area file to the new name (the new folder must exist); an
// existing target is replaced. False when the old name is not in the save area.
bool File_Rename(const char* oldName, const char* newName);
// Copies the save-area (else bundle) file to the save-area target, creating
// its folders and replacing an existing target whole. 0, or -1 on failure.
int File_Copy(const char* source, const char* target);

// The save-area or the bundle path names a folder.
bool Directory_Exists(const char* name);
// Creates the save-area folder and its missing parents; true when it exists afterwards.
bool Directory_Create(const char* name);
// Removes a save-area folder with everything in it. Refuses (false) an empty
// name, the save area itself and anything outside it.
bool Directory_Destroy(const char* name);

// ---- file search ----------------------------------------------------------------

// One search at a time: names (the part after the last "/") of the save-area
// matches, then the bundle matches, each in glob order, without "." "..", and
// exact duplicates.
struct vxFindData {
    int32_t position = 0;
    int32_t count = 0;
    char** names = nullptr;  // owned copies
    int32_t capacity = 0;

    void AddFile(const char* name);
    void Clear();
};
extern vxFindData g_vxFindData;

// Fills search with the matches of both mapped patterns (empty ones skipped).
void CreateFindData(vxFindData* search, const char* savePattern, const char* bundlePattern, int attributes);
// This platform's attribute hooks: every entry passes, attributes are 0.
bool CheckAttrib(int attributes);
int VXGetFileAttributes(const char* path);

// The first match of pattern (attributes ignored), or "" (no search stays open).
const char* File_FindFirst(const char* pattern, int attributes);
// The next match, or "" past the last one or when no search is open.
const char* File_FindNext();
void File_FindClose();

// ---- file names (texts; "/" and "\" both separate) --------------------------------

// Up to and including the last separator; without one, the folder of the file
// as found in the save area, else the bundle ("" when in neither). Ends in "/".
std::string Filename_Path(const char* name);
// Before the last separator (one trailing separator removed); when that is
// empty, the folder of the file as found in the save area or the bundle.
std::string Filename_Dir(const char* name);
std::string Filename_Name(const char* name);
// From the last "." on (the dot may stand in a folder name), else "".
std::string Filename_Ext(const char* name);
// Everything before the last "." followed by ext; without a dot, the name
// plus ext, with a "." put between unless ext is empty or starts with one.
std::string Filename_ChangeExt(const char* name, const char* ext);

// ---- command line -----------------------------------------------------------------

// Records the command line (argument 0 is the program). Start-up calls it
// once; a later call replaces the copy.
void SetCommandLineArguments(int argc, const char* const* argv);
int ParamCount();
// A new copy (KV_FREE it) of argument index, or null outside 0..count-1.
void ParamStr(char** out, int index);

// ---- CSV ------------------------------------------------------------------------

// The grid table of the data structures, as load_csv needs it. Seam
// until the ds_grid table exists: null hooks make load_csv fail (-1).
struct SFileGridServices {
    int (*create)(int width, int height) = nullptr;  // new grid index, or -1
    void (*setString)(int grid, int x, int y, const char* text) = nullptr;
    void (*destroy)(int grid) = nullptr;
};
extern SFileGridServices g_FileGridServices;

// Reads the CSV file (save area, else bundle) into a new grid of strings;
// its index, or -1 when the file is missing, holds no line or no grid could
// be made.
int LoadCSV(const char* name);
