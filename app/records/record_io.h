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
//  R3. An account file that does not decode for its reader (data_file.h F6)
//      is moved aside before anything can write over it: renamed in its
//      folder to its name + ".damaged-" + the local date and time of the
//      finding (YYYYMMDD-HHMMSS, "-2", "-3" ... after it when that name is
//      taken, or refused by the file layer), indexed, readable by its owner
//      only, and told in the window. Its reader still takes what it can use
//      of it. A file that decodes, or that cannot be opened, is never moved.
//  R4. A save that does not reach the disk (disk full, no permission) leaves
//      the file as it was (the file layer writes a temporary file and renames
//      it over the old one) and is told in the window, with its cause when
//      that is a link on the file's way that leads out of the save area.
//  R5. What R3, R4, R6 and R8 tell waits in `file_notices` (rows of the kind
//      "damaged", "unread", "unsaved", "leads_out" or "changed", the path,
//      and the copy kept aside or why the file is unread) until a step with no
//      room change pending and no message dialog open; then one message
//      dialog for each kind tells every file of it.
//  R6. A file that is there but was not read (it cannot be opened, it is a
//      folder or no plain file, or it is damaged and could not be moved
//      aside) is held for the rest of the run, in `held_files` (rows of its
//      path and why): no writer of WriteWholeFile writes over it and no
//      upload sends it while something is at its path, and it is told once
//      in the window. A later read that finds it sound lets it go.
//  R7. Modes are set on folders and plain files only, and after a write
//      only when the write happened. A file of more than one (hard) link
//      keeps its mode, as the change would reach its other names, outside
//      the save area maybe; a log line tells it.
//  R8. A file of an account folder read by a loader (or read to be
//      rewritten) or written by WriteWholeFile is noted as it then is on the
//      disk (its identity, size and time). A write that finds it changed since (another program wrote
//      it) first keeps that copy aside as R3 does, renamed to its name +
//      ".changed-" + the local date and time, and tells it in the window;
//      then writes its own. When the copy cannot be kept aside, nothing is
//      written and the file is held (R6).
#include <functional>
#include <optional>
#include <span>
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
// The same, nullopt when the file cannot be opened.
std::optional<std::string> TryReadFirstLine(CInstance* self, CInstance* other, const std::string& path);
// Writes text as the whole file at path through sc_file_text_open_write and
// closes it; false when the file could not be opened, or is held (R6). R1.
bool WriteWholeFile(CInstance* self, CInstance* other, const std::string& path, std::string_view text);

// R1 for a file written by other means (a saved buffer), R7.
void ProtectSavedFile(CInstance* self, CInstance* other, const std::string& path);
// R4, R5: the save of the file at path did not reach the disk.
void NoteUnsaved(CInstance* self, CInstance* other, const std::string& path);
// R4: why a write to the file at path failed, as the messages tell it, in
// brackets: "(the disk may be full, or the folder not writable)", or a link
// that leads out.
std::string UnsavedCause(const std::string& path);
// R1 at an account's opening, for a save area made before its modes were
// set: the save area's folder and the open account's folder 0700, the list
// of files and every file in the account's folder 0600 (R7).
void ProtectAccountArea(CInstance* self, CInstance* other);
// Writes bytes as the whole save-area file `path` (File_WriteSaveFile)
// readable by its owner only (R1) from its first byte. False when the bytes
// were not written (then a file that was there is as it was, mode and all).
bool WriteOwnerOnlySaveFile(const std::string& path, std::string_view bytes);

// R2: the user name of row `row` of `accounts` when it is a plain name.
std::optional<std::string> AccountFolder(CInstance* self, CInstance* other, int row = 0);
// R2: the path of file `name` in the open account's folder.
std::optional<std::string> AccountFile(CInstance* self, CInstance* other, std::string_view name);
// R3: the first line of the save-area file at path when the file exists and
// the line decodes for its reader (`decodes`, or data_file.h F6 with the
// reader's table keys); nullopt for a missing file, one there unread (R6),
// or a damaged one (which is kept aside). For the actions that read a file
// to write it again.
using FileCheck = std::function<bool(std::string_view text)>;
std::optional<std::string> ReadSoundFile(CInstance* self, CInstance* other, const std::string& path,
                                         const FileCheck& decodes);
std::optional<std::string> ReadSoundFile(CInstance* self, CInstance* other, const std::string& path,
                                         std::span<const std::string_view> tables = {});
// R3 for a loader: the first line of the file at path, sound or damaged (a
// damaged one is kept aside first, or held, R6), from which the reader takes
// what it can use; nullopt for a missing file or one there unread (R6).
std::optional<std::string> LoadFileText(CInstance* self, CInstance* other, const std::string& path,
                                        const FileCheck& decodes);
// LoadFileText for the open account's file `name`.
std::optional<std::string> LoadAccountFileText(CInstance* self, CInstance* other, std::string_view name,
                                               const FileCheck& decodes);
// R3 for a file read to be changed and written again: the text to start
// from, "" for a missing file or a damaged one now kept aside; nullopt while
// the file is there unread (R6), when nothing may be written to it.
std::optional<std::string> ReadForRewrite(CInstance* self, CInstance* other, const std::string& path,
                                          const FileCheck& decodes);
std::optional<std::string> ReadForRewrite(CInstance* self, CInstance* other, const std::string& path,
                                          std::span<const std::string_view> tables = {});
// R3: moves the damaged file at path aside and queues its notice; the
// damaged copy's path, or nullopt when it could not be moved (the file is
// then held, R6).
std::optional<std::string> KeepDamagedAside(CInstance* self, CInstance* other, const std::string& path);
// R6: whether the file at path is held.
bool IsHeldFile(CInstance* self, CInstance* other, const std::string& path);
// R6: holds the file at path (a file something is at), telling why once.
void HoldFile(CInstance* self, CInstance* other, const std::string& path, const std::string& why);
// R6: whether anything (a file, a folder, a link) is at the save-area path.
bool IsSomethingAt(const std::string& path);
// R6: why the file at path, which is there, could not be read.
std::string WhyUnread(const std::string& path);
// R5: the message dialogs of the waiting notices, when a step may show them.
void ShowFileNotices(CInstance* self, CInstance* other);
// R2, R4: whether the folder `name` can be made at the root of the save area
// (a name of more than 255 bytes never can); a folder that is there already
// can. A folder made to find out is removed again.
bool CanMakeSaveFolder(const std::string& name);

// The upload path of file `name` of the open account: user name, "(",
// password, ")", slash, name.
std::optional<std::string> UploadPath(CInstance* self, CInstance* other, std::string_view name);
// Queues the open account's file `name` for upload (sc_upload).
void QueueUpload(CInstance* self, CInstance* other, std::string_view name);

// One log line on the console.
void LogLine(CInstance* self, CInstance* other, const std::string& line);

// The zone offsets imported calendars are read with: a name's minutes east
// of UTC through sc_timezone_text_to_value.
std::function<double(const std::string&)> ScriptZoneMinutes(CInstance* self, CInstance* other);

}  // namespace tavrin
