#pragma once
// Built-ins of the file area: text and binary files, whole files and
// folders, the file search, file names, the command line, INI files and CSV
// (each F_ reads its arguments, calls one engine function and writes the
// result), and InitFileAndIniFunctions, which registers its file and INI
// rows. The HTTP, JSON and zip built-ins of the area live with their own
// engines; InitFileFunctions (runtime/run) registers the whole area in its
// fixed order.
#include "runtime/script/value/value.h"

#define VX_FILE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---- text and binary files (file_functions.cpp) ----
VX_FILE_BUILTIN(F_FileBinOpen);
VX_FILE_BUILTIN(F_FileBinRewrite);
VX_FILE_BUILTIN(F_FileBinClose);
VX_FILE_BUILTIN(F_FileBinPosition);
VX_FILE_BUILTIN(F_FileBinSize);
VX_FILE_BUILTIN(F_FileBinSeek);
VX_FILE_BUILTIN(F_FileBinReadByte);
VX_FILE_BUILTIN(F_FileBinWriteByte);
VX_FILE_BUILTIN(F_FileTextOpenFromString);
VX_FILE_BUILTIN(F_FileTextOpenRead);
VX_FILE_BUILTIN(F_FileTextOpenWrite);
VX_FILE_BUILTIN(F_FileTextOpenAppend);
VX_FILE_BUILTIN(F_FileTextClose);
VX_FILE_BUILTIN(F_FileTextReadString);
VX_FILE_BUILTIN(F_FileTextReadReal);
VX_FILE_BUILTIN(F_FileTextReadln);
VX_FILE_BUILTIN(F_FileTextEof);
VX_FILE_BUILTIN(F_FileTextEoln);
VX_FILE_BUILTIN(F_FileTextWriteString);
VX_FILE_BUILTIN(F_FileTextWriteReal);
VX_FILE_BUILTIN(F_FileTextWriteln);

// ---- files, folders, search, names, command line, CSV (filesystem_functions.cpp) ----
VX_FILE_BUILTIN(F_FileExists);
VX_FILE_BUILTIN(F_FileDelete);
VX_FILE_BUILTIN(F_FileRename);
VX_FILE_BUILTIN(F_FileCopy);
VX_FILE_BUILTIN(F_DirectoryExists);
VX_FILE_BUILTIN(F_DirectoryCreate);
VX_FILE_BUILTIN(F_DirectoryDestroy);
VX_FILE_BUILTIN(F_FileFindFirst);
VX_FILE_BUILTIN(F_FileFindNext);
VX_FILE_BUILTIN(F_FileFindClose);
VX_FILE_BUILTIN(F_FileAttributes);
VX_FILE_BUILTIN(F_FilenameName);
VX_FILE_BUILTIN(F_FilenamePath);
VX_FILE_BUILTIN(F_FilenameDir);
VX_FILE_BUILTIN(F_FilenameDrive);
VX_FILE_BUILTIN(F_FilenameExt);
VX_FILE_BUILTIN(F_FilenameChangeExt);
VX_FILE_BUILTIN(F_ParameterCount);
VX_FILE_BUILTIN(F_ParameterString);
VX_FILE_BUILTIN(F_EnvironmentGetVariable);
VX_FILE_BUILTIN(F_LoadCsv);

// ---- INI files (ini_functions.cpp) ----
VX_FILE_BUILTIN(F_IniOpenFromString);
VX_FILE_BUILTIN(F_IniOpen);
VX_FILE_BUILTIN(F_IniClose);
VX_FILE_BUILTIN(F_IniReadString);
VX_FILE_BUILTIN(F_IniReadReal);
VX_FILE_BUILTIN(F_IniWriteString);
VX_FILE_BUILTIN(F_IniWriteReal);
VX_FILE_BUILTIN(F_IniKeyExists);
VX_FILE_BUILTIN(F_IniSectionExists);
VX_FILE_BUILTIN(F_IniKeyDelete);
VX_FILE_BUILTIN(F_IniSectionDelete);

#undef VX_FILE_BUILTIN

// Direct calls of compiled code; they behave as the built-ins.
void VXKVL_ini_open(const char* name);
void VXKVL_ini_open_from_string(const char* text);
// The text (KV_FREE it), or null when no file was open.
char* VXKVL_ini_close();
double VXKVL_ini_read_real(const char* section, const char* key, double defaultValue);
void VXKVL_ini_write_real(const char* section, const char* key, double value);

// Clears the text and binary handle tables and registers the area's first
// run of the File family, file_bin_open .. ini_section_delete (the family's
// order, with the HTTP, JSON and zip runs and then load_csv, is in
// runtime/run/builtin_registry_init.cpp).
void InitFileAndIniFunctions();
