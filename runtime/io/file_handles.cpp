/*
 * Keeps the files scripts have open and carries out script operations on them through the LoadSave
 * file layer. An open call picks the lowest free number, maps the name to a path, opens the file
 * and records it under that number. Later calls turn the number back into a file and return a
 * FileError when it does not fit. Text and binary files have separate tables, each with a status
 * array that decides whether an entry counts. These are plain globals without a lock.
 * FileHandles_Reset comes before any open, FINALIZE_Function_File after the last use.
 */
#include "runtime/io/file_handles.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

// ---- state -----------------------------------------------------------------

namespace {

// Text entry status.
enum : int32_t { kClosed = 0, kReading = 1, kWriting = 2 };

// The direction is not kept here but in filestatus at the same index; the two must change
// together.
struct TextEntry {
    char* path = nullptr;  // owned; "FileFromString" for a file made from text
    _VXFILE* file = nullptr;
};
struct BinEntry {
    // Also needed while the file is open: FileBin_Rewrite opens this path again.
    char* path = nullptr;  // owned
    int32_t mode = 0;
    _VXFILE* file = nullptr;
};

TextEntry textfiles[VX_FILE_HANDLES];
// Static storage starts at zero, which is kClosed, so every entry is free from the beginning.
// Entry 0 is never handed out.
int32_t filestatus[VX_FILE_HANDLES];
BinEntry binfiles[VX_FILE_HANDLES];
uint8_t bfilestatus[VX_FILE_HANDLES];

}  // namespace

// ---- internal helpers ------------------------------------------------------

namespace {

// Copies n + 1 bytes to take the terminator along, as the block comes uncleared. The caller owns
// the copy and releases it with KV_FREE.
char* CopyText(const char* s) {
    size_t n = std::strlen(s);
    auto* out = static_cast<char*>(KV_ALLOC_NOCLEAR(n + 1));
    std::memcpy(out, s, n + 1);
    return out;
}

// Handles come straight from scripts, so this test must precede any use of one as an index: 0 and
// 32 fail, 1 and 31 pass.
bool InRange(int handle) { return handle >= 1 && handle < VX_FILE_HANDLES; }

// Numbers are reused at once: with 1, 2 and 3 open, closing 2 makes 2 the next handle. A script
// that keeps an old number may thus reach a newer file.
int FreeTextHandle() {
    for (int i = 1; i < VX_FILE_HANDLES; ++i)
        if (filestatus[i] == kClosed) return i;
    return VX_FILE_NO_FREE_HANDLE;
}

int FreeBinHandle() {
    for (int i = 1; i < VX_FILE_HANDLES; ++i)
        if (bfilestatus[i] == 0) return i;
    return VX_FILE_NO_FREE_HANDLE;
}

// Puts an opened file into a text entry; the entry's old path is freed.
int TakeText(int handle, const char* path, _VXFILE* file, int32_t status) {
    // The old path goes before the new one is copied, so path must not point at this entry's own
    // text.
    KV_FREE(textfiles[handle].path);
    textfiles[handle].path = CopyText(path);
    textfiles[handle].file = file;
    filestatus[handle] = status;
    return handle;
}

int FailText(const char* path) {
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return -1;
}

// The save-area path of name with its folders created; false when refused.
bool SavePathWithFolders(const char* name, char* path) {
    // The destination must hold VX_PATH_BYTES, since its size is not passed in.
    if (!LoadSave::ResolveForWrite(name, path, VX_PATH_BYTES)) return false;
    EnsureDirectoryIsCreated(path);
    return true;
}

_VXFILE* TextFor(int handle, int32_t status) {
    // The range test comes first to guard the index. The status must match exactly, so a file open
    // for writing is not found for reading.
    return InRange(handle) && filestatus[handle] == status ? textfiles[handle].file : nullptr;
}

_VXFILE* BinFor(int handle) { return InRange(handle) && bfilestatus[handle] ? binfiles[handle].file : nullptr; }

void CloseBin(int handle, bool* written) {
    // The entry must be open. The result is kept until the end because written may be null, as at
    // shutdown.
    bool ok = LoadSave::fclose(binfiles[handle].file);
    if (written) *written = ok;
    binfiles[handle].file = nullptr;
    KV_FREE(binfiles[handle].path);
    binfiles[handle].path = nullptr;
    bfilestatus[handle] = 0;
}

}  // namespace

// ---- tables ------------------------------------------------------------------

void FileHandles_Reset() {
    for (int i = 0; i < VX_FILE_HANDLES; ++i) {
        textfiles[i] = TextEntry{};
        filestatus[i] = kClosed;
        binfiles[i] = BinEntry{};
        bfilestatus[i] = 0;
    }
}

void FINALIZE_Function_File() {
    for (int i = 1; i < VX_FILE_HANDLES; ++i) {
        if (bfilestatus[i]) CloseBin(i, nullptr);
        KV_FREE(binfiles[i].path);
        binfiles[i].path = nullptr;
        // Open text files are dropped unwritten.
        if (filestatus[i] != kClosed) LoadSave::fdiscard(textfiles[i].file);
        textfiles[i].file = nullptr;
        KV_FREE(textfiles[i].path);
        textfiles[i].path = nullptr;
        filestatus[i] = kClosed;
    }
}

// ---- text files ----------------------------------------------------------------

int FileText_OpenFromString(const char* text) {
    int handle = FreeTextHandle();
    if (handle < 0) return handle;
    // The label only fills the path field; no file of that name is opened.
    return TakeText(handle, "FileFromString", LoadSave::fopenMemory(text, std::strlen(text)), kReading);
}

// Opens a text file at a path chosen by `choose` (false: the name is refused
// or missing) in mode `how` with entry status `status`.
static int OpenText(const char* name, bool (*choose)(const char* name, char* path), const char* how, int32_t status) {
    // The handle is looked for before the name is touched, so a full table creates no folders,
    // copies nothing and empties no existing file.
    int handle = FreeTextHandle();
    if (handle < 0) return handle;
    char path[VX_PATH_BYTES];
    if (!choose(name, path)) return FailText(name);
    _VXFILE* f = LoadSave::fopen(path, how);
    if (!f) return FailText(path);
    return TakeText(handle, path, f, status);
}

int FileText_OpenRead(const char* name) {
    // The lambda must stay without captures to convert to the plain function pointer OpenText
    // takes.
    auto found = [](const char* n, char* path) { return LoadSave::ResolveForRead(n, path, VX_PATH_BYTES); };
    return OpenText(name, found, "rt", kReading);
}

int FileText_OpenWrite(const char* name) { return OpenText(name, SavePathWithFolders, "w", kWriting); }

int FileText_OpenAppend(const char* name) {
    // A packaged file is first copied into the save area, so appending leaves the bundle alone.
    auto copied = [](const char* n, char* path) {
        if (!SavePathWithFolders(n, path)) return false;
        // The copy is made only when the save area has no such file; otherwise it would overwrite
        // what earlier appends wrote.
        if (!LoadSave::SaveFileExists(n) && LoadSave::BundleFileExists(n)) {
            size_t size = 0;
            char* data = LoadSave::ReadBundleFile(n, &size);
            if (data) LoadSave::_WriteFile(path, data, size);
            KV_FREE(data);
        }
        return true;
    };
    // The entry is kWriting although the mode has a "+", so TextFor refuses reads on it.
    return OpenText(name, copied, "a+", kWriting);
}

FileError FileText_Close(int handle, bool* written) {
    *written = false;
    if (!InRange(handle)) return FileError::CloseOutOfRange;
    // A free handle in range skips this block, so closing twice is harmless and reports written as
    // false.
    if (filestatus[handle] != kClosed) {
        KV_FREE(textfiles[handle].path);
        textfiles[handle].path = nullptr;
        *written = LoadSave::fclose(textfiles[handle].file);
        textfiles[handle].file = nullptr;
    }
    filestatus[handle] = kClosed;
    return FileError::None;
}

FileError FileText_ReadString(int handle, std::string* out) {
    out->clear();
    _VXFILE* f = TextFor(handle, kReading);
    if (!f) return FileError::NotOpenForReading;
    while (!LoadSave::vxfeof(f)) {
        int c = LoadSave::fgetc(f);
        if (c == '\r' || c == '\n') {
            // Steps back one byte so the line end stays for Readln. With "ab", LF, "cd", repeated
            // calls give "ab" and then "" until a Readln takes the LF; the next call gives "cd".
            LoadSave::fseek(f, -1, 1);
            break;
        }
        // fgetc gives -1 at the end, and this keeps that value out of the text.
        if (c != -1) *out += static_cast<char>(c);
    }
    return FileError::None;
}

FileError FileText_Readln(int handle, std::string* out) {
    out->clear();
    _VXFILE* f = TextFor(handle, kReading);
    if (!f) return FileError::NotOpenForReading;
    char c;
    while (LoadSave::fread(&c, 1, 1, f) == 1) {
        *out += c;
        if (c == '\n') break;
    }
    return FileError::None;
}

FileError FileText_ReadReal(int handle, double* out) {
    *out = 0;
    _VXFILE* f = TextFor(handle, kReading);
    if (!f) return FileError::NotOpenForReading;
    LoadSave::freadreal(f, out);
    return FileError::None;
}

FileError FileText_Eof(int handle, bool* out) {
    _VXFILE* f = TextFor(handle, kReading);
    if (!f) return FileError::NotOpenForReading;
    *out = LoadSave::vxfeof(f);
    return FileError::None;
}

FileError FileText_Eoln(int handle, bool* out) {
    _VXFILE* f = TextFor(handle, kReading);
    if (!f) return FileError::NotOpenForReading;
    *out = LoadSave::vxfeoln(f);
    return FileError::None;
}

FileError FileText_WriteString(int handle, const char* text) {
    _VXFILE* f = TextFor(handle, kWriting);
    if (!f) return FileError::NotOpenForWriting;
    LoadSave::fputs(f, text);
    return FileError::None;
}

FileError FileText_WriteReal(int handle, double value) {
    _VXFILE* f = TextFor(handle, kWriting);
    if (!f) return FileError::NotOpenForWriting;
    char text[64];
    // "%g" keeps six significant digits: 3.14159265 is written as "3.14159 " and 1234567 as
    // "1.23457e+06 ". The space separates it from a number written next.
    std::snprintf(text, sizeof text, "%g ", value);
    LoadSave::fputs(f, text);
    return FileError::None;
}

FileError FileText_Writeln(int handle) {
    _VXFILE* f = TextFor(handle, kWriting);
    if (!f) return FileError::NotOpenForWriting;
    LoadSave::fputs(f, "\n");
    return FileError::None;
}

// ---- binary files ----------------------------------------------------------------

int FileBin_Open(const char* name, int32_t mode) {
    int handle = FreeBinHandle();
    if (handle < 0) return handle;
    char path[VX_PATH_BYTES];
    bool found = LoadSave::ResolveForRead(name, path, sizeof path);
    // Reading creates no folders; any other mode prepares the save path even when the file already
    // exists.
    if (mode != VX_FILE_BIN_READ) {
        char savePath[VX_PATH_BYTES];
        bool writable = SavePathWithFolders(name, savePath);
        // The save path is used only when no existing file was found, which is how a new file gets
        // its place.
        if (!found && writable) std::memcpy(path, savePath, sizeof path);
        found = found || writable;
    }
    _VXFILE* f = nullptr;
    if (found) {
        const char* how = mode == VX_FILE_BIN_READ ? "rb" : mode == VX_FILE_BIN_WRITE ? "wb" : "rw";
        f = LoadSave::fopen(path, how);
    }
    if (!f) {
        dbg_csol->Output("Error opening binary file %s\n", name);
        return -1;
    }
    KV_FREE(binfiles[handle].path);
    binfiles[handle].path = CopyText(path);
    binfiles[handle].mode = mode;
    binfiles[handle].file = f;
    bfilestatus[handle] = 1;
    return handle;
}

FileError FileBin_Rewrite(int handle) {
    _VXFILE* f = BinFor(handle);
    if (!f) return FileError::RewriteNotOpen;
    // Closing comes first so that the old content is written back before the same path is opened
    // empty.
    LoadSave::fclose(f);
    binfiles[handle].file = LoadSave::fopen(binfiles[handle].path, "wb+");
    // Reading through this handle fails from here on, even if it was opened with mode 0 or 2.
    binfiles[handle].mode = VX_FILE_BIN_WRITE;
    return FileError::None;
}

FileError FileBin_Close(int handle, bool* written) {
    *written = false;
    if (!BinFor(handle)) return FileError::CloseNotOpen;
    CloseBin(handle, written);
    return FileError::None;
}

FileError FileBin_Position(int handle, int64_t* out) {
    _VXFILE* f = BinFor(handle);
    if (!f) return FileError::NotOpen;
    *out = LoadSave::ftell(f);
    return FileError::None;
}

FileError FileBin_Size(int handle, int64_t* out) {
    _VXFILE* f = BinFor(handle);
    if (!f) return FileError::NotOpen;
    *out = LoadSave::flength(f);
    return FileError::None;
}

FileError FileBin_Seek(int handle, int64_t position) {
    _VXFILE* f = BinFor(handle);
    if (!f) return FileError::NotOpen;
    LoadSave::fseek(f, position, 0);
    return FileError::None;
}

FileError FileBin_ReadByte(int handle, int* out) {
    *out = 0;
    _VXFILE* f = BinFor(handle);
    if (!f) return FileError::NotOpen;
    int32_t mode = binfiles[handle].mode;
    unsigned char byte;
    // The mode is tested before fread, so a refused read does not move the position.
    if ((mode != VX_FILE_BIN_READ && mode != VX_FILE_BIN_READWRITE) || LoadSave::fread(&byte, 1, 1, f) != 1)
        return FileError::ReadByteFailed;
    *out = byte;
    return FileError::None;
}

FileError FileBin_WriteByte(int handle, int64_t value) {
    _VXFILE* f = BinFor(handle);
    if (!f) return FileError::NotOpen;
    int32_t mode = binfiles[handle].mode;
    if (mode == VX_FILE_BIN_WRITE || mode == VX_FILE_BIN_READWRITE) {
        // Masking makes the stored byte independent of sign and size: 256 becomes 0 and -1 becomes
        // 255.
        unsigned char byte = static_cast<unsigned char>(value & 0xFF);
        LoadSave::fwrite(&byte, 1, 1, f);
    }
    return FileError::None;
}
