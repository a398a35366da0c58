/*
 * Turns script file names into real paths through LoadSave and then acts on those paths: reads try
 * the save area and then the bundle, while delete, rename, copy targets and folder changes stay in
 * the save area. A wildcard search runs glob over one mapped pattern per area, collects the base
 * names in g_vxFindData and hands them out one at a time, so File_FindFirst has to come before
 * File_FindNext. CSV loading feeds the parsed cells into a grid through the g_FileGridServices
 * hooks, which have to be set beforehand.
 */
#include "runtime/io/filesystem.h"

#include <glob.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/io/csv.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/save_access.h"

// ---- state -----------------------------------------------------------------

vxFindData g_vxFindData;
SFileGridServices g_FileGridServices;
KV_SEAM(g_FileGridServices, create, setString, destroy);

namespace {

// True only after a search that found at least one name, so a search without matches needs no
// close and File_FindNext answers "" after it.
bool g_findOpen = false;
std::vector<std::string> g_arguments;

// ---- internal helpers ------------------------------------------------------

char* CopyText(const char* s) {
    size_t n = std::strlen(s);
    // The extra byte lets the memcpy below carry the terminating zero along; the copy overwrites
    // the whole block, so it need not be cleared.
    auto* out = static_cast<char*>(KV_ALLOC_NOCLEAR(n + 1));
    std::memcpy(out, s, n + 1);
    return out;
}

// Takes over a text from the KV allocator: copies it into a std::string and frees the original.
// Null becomes the empty string.
std::string Take(char* s) {
    std::string out = s ? s : "";
    KV_FREE(s);
    return out;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsFolder(const char* path) {
    struct stat st;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder (with "/") holding the file as found in the save area, else the bundle; "" when in neither.
std::string FoundFolder(const char* name) {
    char path[VX_PATH_BYTES];
    if (!LoadSave::ResolveForRead(name, path, sizeof path)) return "";
    return Take(ExtractFilePath(path, true));
}

// Whether a match of a glob still lies where the mapping allows (a wildcard
// may pick up a link that leads out of the save area or the bundle).
bool MatchAllowed(const char* match, bool save) {
    char path[VX_PATH_BYTES];
    // The match is mapped once more just for the verdict: it passes when the mapping returns 0 and
    // leaves a non-empty path, and the mapped path is then dropped.
    return save ? LoadSave::_GetSaveFileName(path, sizeof path, match) == 0 && *path
                : LoadSave::_GetBundleFileName(path, sizeof path, match) == 0 && *path;
}

void AddMatches(vxFindData* search, const char* pattern, bool save) {
    if (!pattern || !*pattern) return;
    glob_t g{};
    // With flags 0, glob sorts its matches and returns non-zero when nothing matched, so that case
    // skips the loop. globfree still runs then, which the zero-initialised g allows.
    if (glob(pattern, 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            const char* match = g.gl_pathv[i];
            if (!MatchAllowed(match, save)) continue;
            const char* slash = std::strrchr(match, '/');
            // Cutting the folder off makes a save-area file and a bundle file of the same name
            // equal texts, which AddFile then merges into one entry.
            search->AddFile(slash ? slash + 1 : match);
        }
    }
    globfree(&g);
}

class GridSink : public CSVSink {
public:
    // Stays -1 until Begin asks for a grid; LoadCSV uses this to tell whether there is one to
    // destroy.
    int grid = -1;
    bool Begin(int width, int height) override {
        // Both hooks are tested here because Cell calls setString without a check of its own. The
        // destroy hook may be null and is tested where it is used.
        if (!g_FileGridServices.create || !g_FileGridServices.setString) return false;
        grid = g_FileGridServices.create(width, height);
        return grid >= 0;
    }
    void Cell(int column, int row, const char* text) override { g_FileGridServices.setString(grid, column, row, text); }
};

}  // namespace

// ---- files and folders --------------------------------------------------------

bool File_Delete(const char* name) { return LoadSave::SaveFileExists(name) && LoadSave::RemoveSaveFile(name); }

bool File_Rename(const char* oldName, const char* newName) {
    if (!LoadSave::SaveFileExists(oldName)) return false;
    char from[VX_PATH_BYTES], to[VX_PATH_BYTES];
    if (!LoadSave::ResolveForWrite(oldName, from, sizeof from)) return false;
    if (!LoadSave::ResolveForWrite(newName, to, sizeof to)) return false;
    return SaveRename(from, to);
}

int File_Copy(const char* source, const char* target) {
    char from[VX_PATH_BYTES], to[VX_PATH_BYTES];
    if (!LoadSave::ResolveForRead(source, from, sizeof from)) {
        dbg_csol->Output("Unable to open source file %s\n", source);
        return -1;
    }
    if (!LoadSave::ResolveForWrite(target, to, sizeof to)) {
        dbg_csol->Output("Unable to open destination file %s\n", target);
        return -1;
    }
    size_t size = 0;
    // The whole source is in memory before the target is touched, so an unreadable source leaves
    // an existing target as it was.
    char* data = LoadSave::_ReadFile(from, &size);
    if (!data) {
        dbg_csol->Output("Unable to open source file %s\n", source);
        return -1;
    }
    EnsureDirectoryIsCreated(to);
    bool ok = LoadSave::_WriteFile(to, data, size);
    KV_FREE(data);
    if (!ok) dbg_csol->Output("Unable to open destination file %s\n", target);
    return ok ? 0 : -1;
}

bool Directory_Exists(const char* name) {
    char path[VX_PATH_BYTES];
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    if (IsFolder(path)) return true;
    LoadSave::_GetBundleFileName(path, sizeof path, name);
    return IsFolder(path);
}

bool Directory_Create(const char* name) {
    char path[VX_PATH_BYTES];
    if (!LoadSave::ResolveForWrite(name, path, sizeof path)) return false;
    return SaveMakeFolders(path);
}

bool Directory_Destroy(const char* name) {
    if (!name || !*name) return false;
    char path[VX_PATH_BYTES];
    if (!LoadSave::ResolveForWrite(name, path, sizeof path)) return false;
    const char* save = GetSavePrePend();
    // The test uses the resolved path, not the script's name. Both halves are needed because
    // SaveRemoveTree removes the folder it is given with its contents.
    if (!File_PathIsInside(path, save) || File_SamePath(path, save)) return false;
    return SaveRemoveTree(path);
}

// ---- file search ----------------------------------------------------------------

void vxFindData::AddFile(const char* name) {
    if (!name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return;
    // The comparison is exact, so "A.txt" and "a.txt" are both kept. The scan is linear, which
    // makes a search with many matches quadratic.
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0) return;
    // Capacity goes 0, 16, 32, 64 and so on; names is still null at the first growth.
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 16;
        names = static_cast<char**>(KV_REALLOC(names, sizeof(char*) * static_cast<size_t>(capacity)));
    }
    names[count++] = CopyText(name);
}

void vxFindData::Clear() {
    // The texts have to go before the array that points to them. The reset afterwards lets a
    // second Clear find nothing to free and the struct be filled again.
    for (int32_t i = 0; i < count; ++i) KV_FREE(names[i]);
    KV_FREE(names);
    names = nullptr;
    count = capacity = position = 0;
}

bool CheckAttrib(int) { return true; }
int VXGetFileAttributes(const char*) { return 0; }

void CreateFindData(vxFindData* search, const char* savePattern, const char* bundlePattern, int) {
    // Save-area names go in first, so a name present in both areas keeps its save-area place. The
    // search is added to, not cleared; the caller does that.
    AddMatches(search, savePattern, true);
    AddMatches(search, bundlePattern, false);
}

const char* File_FindFirst(const char* pattern, int attributes) {
    // Ends an earlier search even when the new pattern is null. Name pointers handed out by that
    // search are invalid from here on.
    File_FindClose();
    if (!pattern) return "";
    char save[VX_PATH_BYTES], bundle[VX_PATH_BYTES];
    LoadSave::_GetSaveFileName(save, sizeof save, pattern);
    // A wildcard pattern does not exist as a file, so the bundle mapping
    // gives its packaged (lower-case) form.
    LoadSave::_GetBundleFileName(bundle, sizeof bundle, pattern);
    CreateFindData(&g_vxFindData, save, bundle, attributes);
    if (g_vxFindData.count == 0) return "";
    g_findOpen = true;
    // Clear left position at 0, so the first File_FindNext moves on to index 1. The pointer
    // belongs to g_vxFindData and must not be freed by the caller.
    return g_vxFindData.names[0];
}

const char* File_FindNext() {
    if (!g_findOpen) return "";
    // With three names, position runs 0, 1, 2; the next call sees 2 + 1 >= 3, parks it at 3 and
    // returns "", as do later calls.
    if (g_vxFindData.position + 1 >= g_vxFindData.count) {
        g_vxFindData.position = g_vxFindData.count;
        return "";
    }
    return g_vxFindData.names[++g_vxFindData.position];
}

void File_FindClose() {
    g_vxFindData.Clear();
    g_findOpen = false;
}

// ---- file names -------------------------------------------------------------------

std::string Filename_Path(const char* name) {
    if (!name || !*name) return "";
    std::string out = Take(ExtractFilePath(name, true));
    if (out.empty()) out = FoundFolder(name);
    if (!out.empty() && !IsSeparator(out.back())) out += '/';
    return out;
}

std::string Filename_Dir(const char* name) {
    if (!name || !*name) return "";
    std::string out = Take(ExtractFilePath(name, false));
    if (out.empty()) out = FoundFolder(name);
    // The size test keeps a lone "/" whole, while "a/" becomes "a". It also strips the separator
    // that FoundFolder leaves on its result.
    if (out.size() >= 2 && IsSeparator(out.back())) out.pop_back();
    return out;
}

std::string Filename_Name(const char* name) { return name ? Take(ExtractFileName(name)) : ""; }

std::string Filename_Ext(const char* name) { return name ? Take(ExtractFileExt(name)) : ""; }

std::string Filename_ChangeExt(const char* name, const char* ext) {
    if (!name) return "";
    if (!ext) ext = "";
    std::string path = name;
    size_t dot = path.rfind('.');
    // The old dot is cut off and none is put back here: "a.txt" with ".png" gives "a.png", but
    // with "png" it gives "apng".
    if (dot != std::string::npos) return path.substr(0, dot) + ext;
    if (*ext == 0 || *ext == '.') return path + ext;
    return path + "." + ext;
}

// ---- command line -----------------------------------------------------------------

void SetCommandLineArguments(int argc, const char* const* argv) {
    g_arguments.clear();
    // A null entry is stored as "" rather than skipped, so later arguments keep their index.
    for (int i = 0; i < argc; ++i) g_arguments.emplace_back(argv && argv[i] ? argv[i] : "");
}

int ParamCount() { return static_cast<int>(g_arguments.size()); }

void ParamStr(char** out, int index) {
    *out = index >= 0 && index < ParamCount() ? CopyText(g_arguments[static_cast<size_t>(index)].c_str()) : nullptr;
}

// ---- CSV ------------------------------------------------------------------------

int LoadCSV(const char* name) {
    GridSink sink;
    bool ok = ReadCSVFile(name, sink);
    // Reading can fail after Begin has made the grid; without this the partly filled grid would
    // stay behind with nobody knowing its index.
    if (!ok && sink.grid >= 0 && g_FileGridServices.destroy) g_FileGridServices.destroy(sink.grid);
    return ok ? sink.grid : -1;
}
