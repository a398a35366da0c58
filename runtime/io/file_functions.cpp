// Text and binary file built-ins, and the registration of the file area.
#include "runtime/io/file_functions.h"

#include <string>

#include "runtime/core/console.h"
#include "runtime/io/file_handles.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// ---- internal helpers ------------------------------------------------------

namespace {

// Gives the text the script sees for an engine error. A new FileError value needs its own case
// here; without one it falls out of the switch and the script error carries an empty message.
const char* ErrorText(FileError e) {
    switch (e) {
    case FileError::NotOpenForReading:
        return "File is not opened for reading.";
    case FileError::NotOpenForWriting:
        return "File not opened for writing.";
    // Only a text handle outside 1..31 leads here. Closing text handle 5 while it is free is
    // accepted silently, whereas the binary close reports CloseNotOpen for the same number.
    case FileError::CloseOutOfRange:
        return "Trying to close text file that has not been opened.";
    case FileError::NotOpen:
        return "File is not opened.";
    case FileError::RewriteNotOpen:
        return "Trying to rewrite unopened file.";
    case FileError::CloseNotOpen:
        return "Trying to close unopened file.";
    case FileError::ReadByteFailed:
        return "Error reading byte.";
    case FileError::None:
        break;
    }
    // Stands for None, which Check filters out before it asks for a text.
    return "";
}

// Raises the script error of e; true when the built-in may go on.
bool Check(FileError e) {
    if (e == FileError::None) return true;
    // The text goes through "%s" so that it is never read as a format itself. A caller that
    // ignores the false result goes on to store its preset value.
    VXError("%s", ErrorText(e));
    return false;
}

// An open result: a handle, -1, or the full table.
void OpenResult(RValue& result, int handle) {
    // The engine tells a full table (-2) apart from a file that could not be opened (-1). Only the
    // full table raises a script error here; both reach the script as -1, so a script has one
    // value to test for failure.
    if (handle == VX_FILE_NO_FREE_HANDLE) {
        VXError("Cannot open another file (maximum exceeded).");
        handle = -1;
    }
    VXSetReal(&result, handle);
}

}  // namespace

// ---- binary files -----------------------------------------------------------------

void F_FileBinOpen(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* name = VXGetString(args, 0);
    int32_t mode = VXGetInt32(args, 1);
    // The mode is passed on unchecked: a value such as 7 can still yield a handle, but one that
    // neither reads nor writes bytes.
    OpenResult(result, FileBin_Open(name, mode));
}

void F_FileBinRewrite(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Check(FileBin_Rewrite(VXGetInt32(args, 0)));
}

void F_FileBinClose(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Stays false when the handle is not open, so the script gets 0 after the error.
    bool written = false;
    Check(FileBin_Close(VXGetInt32(args, 0), &written));
    VXSetReal(&result, written ? 1 : 0);
}

void F_FileBinPosition(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // FileBin_Position leaves its output alone when the handle is not open, so this 0 is then the
    // result.
    int64_t position = 0;
    Check(FileBin_Position(VXGetInt32(args, 0), &position));
    // A double holds whole numbers exactly up to 2^53, so positions up to that many bytes arrive
    // unchanged.
    VXSetReal(&result, static_cast<double>(position));
}

void F_FileBinSize(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int64_t size = 0;
    Check(FileBin_Size(VXGetInt32(args, 0), &size));
    VXSetReal(&result, static_cast<double>(size));
}

void F_FileBinSeek(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Both arguments go into locals first because C++ leaves the evaluation order of call
    // arguments open. This way args[0] is converted before args[1], and a complaint about the
    // handle comes before one about the position.
    int32_t handle = VXGetInt32(args, 0);
    // Read as 64 bits so that an offset past 2^31 - 1 is not cut short.
    int64_t position = VXGetInt64(args, 1);
    Check(FileBin_Seek(handle, position));
}

void F_FileBinReadByte(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int byte = 0;
    Check(FileBin_ReadByte(VXGetInt32(args, 0), &byte));
    // A result of 0 means a zero byte or a failed read; only the script error raised by Check
    // tells the two apart.
    VXSetReal(&result, byte);
}

void F_FileBinWriteByte(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int32_t handle = VXGetInt32(args, 0);
    // Taken at full width and narrowed by the engine to its low 8 bits: 300 writes 44 and -1
    // writes 255.
    int64_t value = VXGetInt64(args, 1);
    Check(FileBin_WriteByte(handle, value));
}

// ---- text files -------------------------------------------------------------------

void F_FileTextOpenFromString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The kind is tested before the text is taken, so a number such as 5 is not turned into "5":
    // it gives -1 and a console line, with no script error.
    if (KindOf(&args[0]) != VALUE_STRING) {
        dbg_csol->Output("ERROR!!! :: wrong type for filename\n");
        VXSetReal(&result, -1);
        return;
    }
    OpenResult(result, FileText_OpenFromString(RValueText(&args[0])));
}

void F_FileTextOpenRead(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // A missing file raises no script error; the engine prints a console line and the script gets
    // -1.
    OpenResult(result, FileText_OpenRead(VXGetString(args, 0)));
}

void F_FileTextOpenWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    OpenResult(result, FileText_OpenWrite(VXGetString(args, 0)));
}

// The resulting handle counts as open for writing only, so the reading built-ins refuse it.
void F_FileTextOpenAppend(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    OpenResult(result, FileText_OpenAppend(VXGetString(args, 0)));
}

void F_FileTextClose(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The script gets 1 only when the close reports a write-back; closing a handle that is already
    // free gives 0 without an error.
    bool written = false;
    Check(FileText_Close(VXGetInt32(args, 0), &written));
    VXSetReal(&result, written ? 1 : 0);
}

void F_FileTextReadString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    std::string text;
    // The result is stored only on success, unlike in the built-ins that return numbers; after an
    // error it keeps what the caller put there. The text is passed as a C string, so it ends at
    // the first NUL byte.
    if (Check(FileText_ReadString(VXGetInt32(args, 0), &text))) VXCreateString(&result, text.c_str());
}

void F_FileTextReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The script sees 0 when no number follows in the file as well as when the handle is not open
    // for reading.
    double value = 0;
    Check(FileText_ReadReal(VXGetInt32(args, 0), &value));
    VXSetReal(&result, value);
}

void F_FileTextReadln(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    std::string text;
    // The line end belongs to the string: a line "ab" followed by LF gives three characters.
    if (Check(FileText_Readln(VXGetInt32(args, 0), &text))) VXCreateString(&result, text.c_str());
}

void F_FileTextEof(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // A handle not open for reading yields false plus the error, so 0 alone does not show that
    // more text follows.
    bool eof = false;
    Check(FileText_Eof(VXGetInt32(args, 0), &eof));
    VXSetReal(&result, eof ? 1 : 0);
}

void F_FileTextEoln(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    bool eoln = false;
    Check(FileText_Eoln(VXGetInt32(args, 0), &eoln));
    VXSetReal(&result, eoln ? 1 : 0);
}

void F_FileTextWriteString(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int32_t handle = VXGetInt32(args, 0);
    const char* text = VXGetString(args, 1);
    Check(FileText_WriteString(handle, text));
}

void F_FileTextWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args) {
    int32_t handle = VXGetInt32(args, 0);
    double value = VXGetReal(args, 1);
    Check(FileText_WriteReal(handle, value));
}

void F_FileTextWriteln(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Check(FileText_Writeln(VXGetInt32(args, 0)));
}

// ---- registration -----------------------------------------------------------------

void InitFileAndIniFunctions() {
    // The tables are cleared without closing anything, so this belongs at start-up: run with files
    // open, it would lose their handles and unwritten data.
    FileHandles_Reset();
    // The number in each row is the argument count: F_FileBinOpen reads args[0] and args[1], hence
    // 2. The functions above never look at argc, so row and function must be changed together.
    // Keep the rows in this order, which is part of the fixed order of the family.
    Function_Add("file_bin_open", F_FileBinOpen, 2, false);
    Function_Add("file_bin_rewrite", F_FileBinRewrite, 1, false);
    Function_Add("file_bin_close", F_FileBinClose, 1, false);
    Function_Add("file_bin_position", F_FileBinPosition, 1, false);
    Function_Add("file_bin_size", F_FileBinSize, 1, false);
    Function_Add("file_bin_seek", F_FileBinSeek, 2, false);
    Function_Add("file_bin_read_byte", F_FileBinReadByte, 1, false);
    Function_Add("file_bin_write_byte", F_FileBinWriteByte, 2, false);
    Function_Add("file_text_open_from_string", F_FileTextOpenFromString, 1, false);
    Function_Add("file_text_open_read", F_FileTextOpenRead, 1, false);
    Function_Add("file_text_open_write", F_FileTextOpenWrite, 1, false);
    Function_Add("file_text_open_append", F_FileTextOpenAppend, 1, false);
    Function_Add("file_text_close", F_FileTextClose, 1, false);
    Function_Add("file_text_read_string", F_FileTextReadString, 1, false);
    Function_Add("file_text_read_real", F_FileTextReadReal, 1, false);
    Function_Add("file_text_readln", F_FileTextReadln, 1, false);
    Function_Add("file_text_eof", F_FileTextEof, 1, false);
    Function_Add("file_text_eoln", F_FileTextEoln, 1, false);
    Function_Add("file_text_write_string", F_FileTextWriteString, 2, false);
    Function_Add("file_text_write_real", F_FileTextWriteReal, 2, false);
    Function_Add("file_text_writeln", F_FileTextWriteln, 1, false);
    Function_Add("file_exists", F_FileExists, 1, false);
    Function_Add("file_delete", F_FileDelete, 1, false);
    Function_Add("file_rename", F_FileRename, 2, false);
    Function_Add("file_copy", F_FileCopy, 2, false);
    Function_Add("directory_exists", F_DirectoryExists, 1, false);
    Function_Add("directory_create", F_DirectoryCreate, 1, false);
    Function_Add("directory_destroy", F_DirectoryDestroy, 1, false);
    Function_Add("file_find_first", F_FileFindFirst, 2, false);
    Function_Add("file_find_next", F_FileFindNext, 0, false);
    Function_Add("file_find_close", F_FileFindClose, 0, false);
    Function_Add("file_attributes", F_FileAttributes, 2, false);
    Function_Add("filename_name", F_FilenameName, 1, false);
    Function_Add("filename_path", F_FilenamePath, 1, false);
    Function_Add("filename_dir", F_FilenameDir, 1, false);
    Function_Add("filename_drive", F_FilenameDrive, 1, false);
    Function_Add("filename_ext", F_FilenameExt, 1, false);
    Function_Add("filename_change_ext", F_FilenameChangeExt, 2, false);
    Function_Add("parameter_count", F_ParameterCount, 0, false);
    Function_Add("parameter_string", F_ParameterString, 1, false);
    Function_Add("environment_get_variable", F_EnvironmentGetVariable, 1, false);
    Function_Add("ini_open_from_string", F_IniOpenFromString, 1, false);
    Function_Add("ini_open", F_IniOpen, 1, false);
    Function_Add("ini_close", F_IniClose, 0, false);
    Function_Add("ini_read_string", F_IniReadString, 3, false);
    Function_Add("ini_read_real", F_IniReadReal, 3, false);
    Function_Add("ini_write_string", F_IniWriteString, 3, false);
    Function_Add("ini_write_real", F_IniWriteReal, 3, false);
    Function_Add("ini_key_exists", F_IniKeyExists, 2, false);
    Function_Add("ini_section_exists", F_IniSectionExists, 1, false);
    Function_Add("ini_key_delete", F_IniKeyDelete, 2, false);
    Function_Add("ini_section_delete", F_IniSectionDelete, 1, false);
}
