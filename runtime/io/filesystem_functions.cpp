// File-system, file-name, command-line and CSV built-ins.
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/filesystem.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// ---- internal helpers ------------------------------------------------------

namespace {

// A null text argument (null or unset value); every other kind converts.
bool IsNullText(const RValue* args, int i) {
    // Looks at the kind without converting, so callers can settle the null case before they ask
    // VXGetString for a text.
    uint32_t kind = KindOf(&args[i]);
    return kind == VALUE_NULL || kind == VALUE_UNSET;
}

constexpr uint32_t kGridRefTag = 0x2000004;  // ds_grid reference type

}  // namespace

// ---- files and folders --------------------------------------------------------

void F_FileExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result is a real 1 or 0, while the delete, rename and folder-create built-ins set a
    // bool.
    VXSetReal(&result, FileExists(VXGetString(args, 0)) ? 1 : 0);
}

void F_FileDelete(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, File_Delete(VXGetString(args, 0)));
}

void F_FileRename(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* from = VXGetString(args, 0);
    const char* to = VXGetString(args, 1);
    VXSetBool(&result, File_Rename(from, to));
}

void F_FileCopy(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* from = VXGetString(args, 0);
    const char* to = VXGetString(args, 1);
    // File_Copy's code is passed through, so 0 means success here, the reverse of the bool from
    // F_FileRename.
    VXSetReal(&result, File_Copy(from, to));
}

void F_DirectoryExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, Directory_Exists(VXGetString(args, 0)) ? 1 : 0);
}

void F_DirectoryCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetBool(&result, Directory_Create(VXGetString(args, 0)));
}

// The outcome of Directory_Destroy is dropped and the result is not written, so a refusal is not
// reported to the script.
void F_DirectoryDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Directory_Destroy(VXGetString(args, 0)); }

// ---- file search ----------------------------------------------------------------

void F_FileFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* pattern = VXGetString(args, 0);
    int32_t attributes = VXGetInt32(args, 1);
    VXCreateString(&result, File_FindFirst(pattern, attributes));
}

// The place in the list lives in g_vxFindData and not in the script's values, so a nested search
// started by a script replaces the outer one.
void F_FileFindNext(RValue& result, CInstance*, CInstance*, int, RValue*) { VXCreateString(&result, File_FindNext()); }

void F_FileFindClose(RValue&, CInstance*, CInstance*, int, RValue*) { File_FindClose(); }

void F_FileAttributes(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The result is 0 whatever the path, because VXGetFileAttributes does not look at it.
    VXSetReal(&result, VXGetFileAttributes(VXGetString(args, 0)));
}

// ---- file names -------------------------------------------------------------------

void F_FilenameName(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The temporary std::string lives until the end of the full expression, so the c_str() pointer
    // stays valid throughout the VXCreateString call. Splitting this line would need a named
    // string.
    VXCreateString(&result, IsNullText(args, 0) ? "" : Filename_Name(VXGetString(args, 0)).c_str());
}

void F_FilenamePath(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // A null text raises an error here, whereas F_FilenameName and F_FilenameExt answer "" for it.
    // The result is not written on this path.
    if (IsNullText(args, 0)) {
        VXError("null string passed to filename_path");
        return;
    }
    VXCreateString(&result, Filename_Path(VXGetString(args, 0)).c_str());
}

void F_FilenameDir(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (IsNullText(args, 0)) {
        VXError("null string passed to filename_dir");
        return;
    }
    VXCreateString(&result, Filename_Dir(VXGetString(args, 0)).c_str());
}

void F_FilenameDrive(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXCreateString(&result, IsNullText(args, 0) ? "" : VXGetString(args, 0));
}

void F_FilenameExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXCreateString(&result, IsNullText(args, 0) ? "" : Filename_Ext(VXGetString(args, 0)).c_str());
}

void F_FilenameChangeExt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    if (IsNullText(args, 0)) {
        VXCreateString(&result, "");
        return;
    }
    const char* name = VXGetString(args, 0);
    // A null extension counts as empty, which strips the old one: "a.txt" becomes "a".
    const char* ext = IsNullText(args, 1) ? "" : VXGetString(args, 1);
    VXCreateString(&result, Filename_ChangeExt(name, ext).c_str());
}

// ---- command line and environment ---------------------------------------------------

void F_ParameterCount(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, ParamCount()); }

void F_ParameterString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* text = nullptr;
    // An index outside the range leaves text null, which the script sees as "". A stored empty
    // argument looks the same to it.
    ParamStr(&text, VXGetInt32(args, 0));
    VXCreateString(&result, text ? text : "");
    KV_FREE(text);
}

void F_EnvironmentGetVariable(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    char* value = EnvironmentGetVariable(VXGetString(args, 0));
    VXCreateString(&result, value ? value : "");
    // The value is owned by this function and may be released only after the result string has
    // been made from it.
    KV_FREE(value);
}

// ---- CSV ------------------------------------------------------------------------

void F_LoadCsv(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    int grid = -1;
    // The kind is tested instead of converting, so a number is refused rather than turned into a
    // file name.
    if (KindOf(&args[0]) != VALUE_STRING)
        VXError("load_csv - parameter should be a filename");
    else
        grid = LoadCSV(RValueText(&args[0]));
    // Reached after an error or a failed load too, if VXError returns; the reference then carries
    // index -1, so the result has the same kind in both cases.
    VXSetRef(&result, kGridRefTag, grid);
}
