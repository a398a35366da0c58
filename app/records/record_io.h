#pragma once
// What the records area's scripts share: reading a file's first line and
// writing a file whole through the file scripts (so it is indexed), the
// open account's folder and upload path, and the kinds of script values.
//
//  R1. A file written here is readable by its owner only (0600) and its
//      account folder by its owner only (0700). The cipher protects nothing,
//      so nothing secret relies on it.
//  R2. Folder and file names taken from accounts or files go through the
//      checked path builder (app/start/safe_path.h); a refused one gives no
//      path, and the caller passes the file over with one log line.
#include <optional>
#include <string>
#include <string_view>

#include "app/records/data_file.h"
#include "runtime/kvl/kvl.h"

namespace tavrin {

// A value's text ("" for anything but a string).
std::string TextOf(const VXRValue& v);
bool IsNumberValue(const VXRValue& v);
bool IsTextValue(const VXRValue& v);
// Whether v is a number or a reference (an asset or instance index).
bool IsIndexValue(const VXRValue& v);
// Whether v names an instance that exists (an id or a reference).
bool IsLiveInstance(CInstance* self, CInstance* other, const VXRValue& v);
// A script value as a file element (data_file.h F1): numbers, booleans and
// texts as they are, anything else null.
FileValue FileValueOf(const VXRValue& v);

// The first line of the save-area file at path ("" when it cannot be
// opened), read as the file scripts' callers read it.
std::string ReadFirstLine(CInstance* self, CInstance* other, const std::string& path);
// Writes text as the whole file at path through sc_file_text_open_write and
// closes it; false when the file could not be opened. R1.
bool WriteWholeFile(CInstance* self, CInstance* other, const std::string& path, std::string_view text);

// R1 for a file written by other means (a saved buffer).
void ProtectSavedFile(CInstance* self, CInstance* other, const std::string& path);
// Writes bytes as the whole save-area file `path` (File_WriteSaveFile)
// readable by its owner only (R1) from its first byte: a new file is made
// empty with that mode before the writer, which keeps a replaced file's
// mode, puts the bytes in. False when the bytes were not written (a file
// made empty for them is removed again).
bool WriteOwnerOnlySaveFile(const std::string& path, std::string_view bytes);

// R2: the user name of row `row` of `accounts` when it is a plain name.
std::optional<std::string> AccountFolder(CInstance* self, CInstance* other, int row = 0);
// R2: the path of file `name` in the open account's folder.
std::optional<std::string> AccountFile(CInstance* self, CInstance* other, std::string_view name);
// The first line of the open account's file `name`, when the file exists.
std::optional<std::string> ReadAccountFile(CInstance* self, CInstance* other, std::string_view name);
// The upload path of file `name` of the open account: user name, "(",
// password, ")", slash, name.
std::optional<std::string> UploadPath(CInstance* self, CInstance* other, std::string_view name);
// Queues the open account's file `name` for upload (sc_upload).
void QueueUpload(CInstance* self, CInstance* other, std::string_view name);

// One log line on the console.
void LogLine(CInstance* self, CInstance* other, const std::string& line);

}  // namespace tavrin
