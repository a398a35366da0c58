#pragma once
// What the account files' scripts share: script values of read cells, the
// list texts of the data structures (ds_list_write / ds_list_read) for the
// sub-lists a record keeps as arrays, identities as file-name stems, and the
// reports of damaged files.
#include <optional>
#include <string>
#include <string_view>

#include "app/records/account_files.h"
#include "runtime/kvl/kvl.h"

// Variable `name` of the instance `v` (of self), or `fallback` while it has
// never been set: the records whose objects' own events set them are read
// before those events exist.
#define TAVRIN_FIELD_OR(v, name, fallback) \
    (KVL_FIELD(v, name).Kind() == VALUE_UNSET ? VXRValue(fallback) : VXRValue(KVL_FIELD(v, name).Get()))
#define TAVRIN_SELF_OR(name, fallback) \
    (KVL_SELF(name).Kind() == VALUE_UNSET ? VXRValue(fallback) : VXRValue(KVL_SELF(name).Get()))

namespace tavrin {

// A1: a number, a text, or undefined.
VXRValue ValueOfCell(const Cell& c);
// The list text of a list holding the elements of array (none for anything
// that is no array).
std::string ListTextOf(CInstance* self, CInstance* other, const VXRValue& array);
// The elements of the list a list text holds, as a new array; an empty array
// for a text the list reader refuses.
VXRValue ArrayOfListText(CInstance* self, CInstance* other, const std::string& text);
// An identity (a text, or a number as the runtime writes it) as the stem of
// a file name; nullopt for any other value.
std::optional<std::string> IdentityText(CInstance* self, CInstance* other, const VXRValue& id);
// The texts of a record's text fields: the text, or "" for another kind.
std::string TextOrEmpty(const Cell& c);
// Writes `text` as the open account's file `name` and queues its upload;
// false when the account has no plain folder or the file was not written.
bool SaveAccountFile(CInstance* self, CInstance* other, std::string_view name, std::string_view text);
// The open account's side-panel list ("ccs.info") made to name `course`
// (a course record), at the end of its rows, written and queued; nothing
// when it names the course already or is there unread. Keeps a course made
// outside the side panel's room listed from the moment it is saved.
void ListCourseInPanelFile(CInstance* self, CInstance* other, const VXRValue& course);
// The course file of the course record `course` (every row with 14
// columns) with its progress left out: each task open, no completion date
// or time, no grade. "" when there is no such record.
std::string CourseFileWithoutProgress(CInstance* self, CInstance* other, const VXRValue& course);
// sc_corrupt with the report text.
void ReportCorrupt(CInstance* self, CInstance* other, const std::string& report);

// The picture of an account row (picture flag, name, student flag, user
// name, ...): a new 100 x 100 sprite of the raw pixels of profile.png in the
// row's folder when the row says it has one and the file is there, else the
// default profile picture. The caller deletes a sprite that is not the
// default.
VXRValue ProfilePictureOf(CInstance* self, CInstance* other, const VXRValue& row);
// Writes `sprite` stretched to 100 x 100 as the open account's profile.png
// in the form ProfilePictureOf reads (the raw pixels of the surface) and
// indexes it; false when the account has no plain folder or the sprite does
// not exist.
bool SaveProfilePicture(CInstance* self, CInstance* other, const VXRValue& sprite);

// The first row of `accounts` whose user name (value 3) is `user`, or -1.
int AccountRowOf(const VXRValue& accounts, std::string_view user);
// `accounts` with values 0 to 5 of rows 0 and `k` traded, each row's later
// values left where they were.
VXRValue WithAccountRowFirst(const VXRValue& accounts, int k);
// The teacher's way back from a student's account: the local accounts read
// again with the row of `teacher` made row 0, and the teacher's view of a
// student ended. The teacher's row, or -1 when the accounts have none.
int ReloadAccountsForTeacher(CInstance* self, CInstance* other, const std::string& teacher);

}  // namespace tavrin
