#pragma once
// Script file handles: small numbers naming open in-memory files (file
// layer), one table for text files and one for binary files. Each table has
// 32 entries of which 1..31 are handed out (the lowest free one first); the
// two tables are independent, so one number may name a text and a binary
// file at once. Data reaches the disk only when a file is closed or
// rewritten, or at shutdown for binary files.
//
// The engine reports misuse through FileError; the built-in layer turns it
// into the script error. Main thread only.
#include <cstdint>
#include <string>

inline constexpr int VX_FILE_HANDLES = 32;
// Open result when all 31 handles of a table are in use.
inline constexpr int VX_FILE_NO_FREE_HANDLE = -2;

enum class FileError {
    None,
    NotOpenForReading,  // text handle out of range or not open for reading
    NotOpenForWriting,  // text handle out of range or not open for writing
    CloseOutOfRange,    // text close with a handle outside 1..31
    NotOpen,            // binary handle not open
    RewriteNotOpen,
    CloseNotOpen,    // binary close of a handle that is not open
    ReadByteFailed,  // at the end, or the mode does not allow reading
};

// Binary modes as scripts pass them; any other value is stored as passed
// and allows neither reading nor writing.
enum : int32_t { VX_FILE_BIN_READ = 0, VX_FILE_BIN_WRITE = 1, VX_FILE_BIN_READWRITE = 2 };

// Closes nothing: forgets every entry (start-up registration).
void FileHandles_Reset();
// Shutdown: open binary files are closed and written back, open text files
// are dropped unwritten.
void FINALIZE_Function_File();

// ---- text files: open results are a handle, -1, or VX_FILE_NO_FREE_HANDLE ----

// A read-only file holding a copy of text (no byte-order mark is skipped).
int FileText_OpenFromString(const char* text);
// The save-area file, else the bundle file, in text mode (a UTF-8 byte-order
// mark is skipped). -1 when it exists in neither place.
int FileText_OpenRead(const char* name);
// The save-area file, empty; its folders are created.
int FileText_OpenWrite(const char* name);
// The save-area file with its content, writing at the end; a file only in the
// bundle is first copied into the save area.
int FileText_OpenAppend(const char* name);
// *written: the file was open for writing and written back now.
FileError FileText_Close(int handle, bool* written);
// Bytes up to a CR, LF or the end; the line end stays unread; 0xFF bytes are dropped.
FileError FileText_ReadString(int handle, std::string* out);
// Bytes up to and including the next LF, or to the end ("" at the end).
FileError FileText_Readln(int handle, std::string* out);
// White space skipped, then the longest number strtod accepts (0 when none).
FileError FileText_ReadReal(int handle, double* out);
FileError FileText_Eof(int handle, bool* out);
FileError FileText_Eoln(int handle, bool* out);
// Texts go through the file layer's line-end conversion (LF becomes CR LF).
FileError FileText_WriteString(int handle, const char* text);
// printf "%g " (a space after every number).
FileError FileText_WriteReal(int handle, double value);
FileError FileText_Writeln(int handle);

// ---- binary files ------------------------------------------------------------

// Mode 0 reads, 1 starts empty, anything else reads and writes back; the file
// is looked for in the save area, then the bundle; writes always go to the
// save area. -1 when it cannot be opened.
int FileBin_Open(const char* name, int32_t mode);
// Writes the file back, then restarts it empty in mode 1.
FileError FileBin_Rewrite(int handle);
FileError FileBin_Close(int handle, bool* written);
FileError FileBin_Position(int handle, int64_t* out);
FileError FileBin_Size(int handle, int64_t* out);
// Clamped to 0..size.
FileError FileBin_Seek(int handle, int64_t position);
// 0..255; modes 0 and 2 only.
FileError FileBin_ReadByte(int handle, int* out);
// The low 8 bits at the position; modes 1 and 2 only (others do nothing).
FileError FileBin_WriteByte(int handle, int64_t value);
