// The account files' shared script helpers (account_io.h).
#include "app/records/account_io.h"

#include <algorithm>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/records/sync_stamp.h"
#include "app/start/safe_path.h"

namespace tavrin {

namespace {

// Carries data between script values, the runtime's list texts and files in the open account's
// folder. Account files take their path from AccountFile and stop when it gives none. Text files
// go out through SaveAccountFile, which also queues the upload; the side-panel list is read,
// edited and handed to it. The picture functions move raw pixels through a temporary surface and
// buffer, which they release themselves. The account-row functions work on the global `accounts`
// array, whose row 0 ReloadAccountsForTeacher gives to the teacher.
constexpr const char* kPanelListFile = "ccs.info";

}  // namespace

VXRValue ProfilePictureOf(CInstance* self, CInstance* other, const VXRValue& row) {
    const double fallback = double(assets::sprite::sp_profile_default);
    // A row that is no array or is too short yields undefined, so the checks below fall through to
    // the default picture.
    const auto element = [&](int i) { return row.Kind() == VALUE_ARRAY && i < row.ArrayLength() ? row[i] : VXRValue(); };
    const VXRValue flag = element(0);
    // The flag may be text or a number: "1" and 1 both count as set, while "0", text that doesn't
    // start with a number and undefined count as unset.
    const bool has = IsTextValue(flag) ? std::atof(TextOf(flag).c_str()) != 0 : IsNumberValue(flag) && flag.AsReal() != 0;
    const std::string user = TextOf(element(3));
    // The user name becomes a folder name in the path, so one that is no plain path part ends
    // here, before any file is looked up.
    if (!has || !IsSafePathPart(user)) return fallback;
    const std::string path = user + TextOf(KVL_GLOBAL(slash).Get()) + "profile.png";
    if (!bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str()))) return fallback;
    const VXRValue surface = KVL_CALL(surface_create, 100, 100);
    const VXRValue buffer = KVL_CALL(buffer_load, path.c_str());
    if (bool(KVL_CALL(buffer_exists, buffer))) {
        KVL_CALL(buffer_set_surface, buffer, surface, 0);
        KVL_CALL(buffer_delete, buffer);
    }
    const VXRValue sprite = KVL_CALL(sprite_create_from_surface, surface, 0, 0, 100, 100, false, false, 0, 0);
    // The sprite holds its own copy of the pixels, so the surface can go; surfaces and buffers are
    // not freed by the runtime when their ids fall out of scope.
    KVL_CALL(surface_free, surface);
    return sprite;
}

bool SaveProfilePicture(CInstance* self, CInstance* other, const VXRValue& sprite) {
    const std::optional<std::string> file = AccountFile(self, other, "profile.png");
    if (!file || !IsIndexValue(sprite) || !bool(KVL_CALL(sprite_exists, sprite))) return false;
    const VXRValue surface = KVL_CALL(surface_create, 100, 100);
    KVL_CALL(surface_set_target, surface);
    // A new surface has undefined contents. Without the clear, leftover pixels would show through
    // the transparent parts of the sprite.
    KVL_CALL(draw_clear_alpha, 0, 0);
    KVL_CALL(draw_sprite_stretched, sprite, 0, 0, 0, 100, 100);
    // Drawing goes to this surface until the target is reset, which has to happen before it is
    // freed.
    KVL_CALL(surface_reset_target);
    // Four bytes per pixel: 100 * 100 * 4 = 40000 bytes, the layout buffer_set_surface copies back
    // when the picture is loaded.
    const VXRValue buffer = KVL_CALL(buffer_create, 100 * 100 * 4, 1, 1);
    KVL_CALL(buffer_get_surface, buffer, surface, 0);
    KVL_CALL(buffer_save, buffer, file->c_str());
    KVL_CALL(buffer_delete, buffer);
    KVL_CALL(surface_free, surface);
    ProtectSavedFile(self, other, *file);
    KVL_CALL_SCRIPT(sc_add_to_list_of_files, file->c_str());
    return true;
}

VXRValue ValueOfCell(const Cell& c) {
    if (const double* d = std::get_if<double>(&c)) return VXRValue(*d);
    if (const std::string* s = std::get_if<std::string>(&c)) return VXRValue(s->c_str());
    return VXRValue();
}

std::string ListTextOf(CInstance* self, CInstance* other, const VXRValue& array) {
    const VXRValue list = KVL_CALL(ds_list_create);
    if (array.Kind() == VALUE_ARRAY)
        for (int i = 0, n = array.ArrayLength(); i < n; ++i) KVL_CALL(ds_list_add, list, array[i]);
    const std::string text = TextOf(KVL_CALL(ds_list_write, list));
    // Data structures live until destroyed, so the temporary list is released once its text is
    // taken.
    KVL_CALL(ds_list_destroy, list);
    return text;
}

VXRValue ArrayOfListText(CInstance* self, CInstance* other, const std::string& text) {
    const VXRValue list = KVL_CALL(ds_list_create);
    KVL_CALL(ds_list_read, list, text.c_str());
    VXRValue array = kvl::Array{};
    for (int i = 0, n = KVL_CALL(ds_list_size, list).AsInt32(); i < n; ++i)
        array(i) = KVL_CALL(ds_list_find_value, list, i);
    KVL_CALL(ds_list_destroy, list);
    return array;
}

std::optional<std::string> IdentityText(CInstance* self, CInstance* other, const VXRValue& id) {
    if (IsTextValue(id)) return TextOf(id);
    if (IsNumberValue(id)) return TextOf(KVL_CALL(string, id));
    return std::nullopt;
}

std::string TextOrEmpty(const Cell& c) {
    const std::string* s = std::get_if<std::string>(&c);
    return s != nullptr ? *s : std::string();
}

bool SaveAccountFile(CInstance* self, CInstance* other, std::string_view name, std::string_view text) {
    const std::optional<std::string> path = AccountFile(self, other, name);
    if (!path) {
        LogLine(self, other, "Passed over the file \"" + std::string(name) + "\": not a plain file name");
        return false;
    }
    const bool written = WriteWholeFile(self, other, *path, text);
    QueueUpload(self, other, name);
    return written;
}

void ListCourseInPanelFile(CInstance* self, CInstance* other, const VXRValue& course) {
    if (!IsLiveInstance(self, other, course)) return;
    const std::optional<std::string> id = IdentityText(self, other, TAVRIN_FIELD_OR(course, unique_id, VXRValue()));
    const std::optional<std::string> path = AccountFile(self, other, kPanelListFile);
    // An empty identity names no course file, so it never becomes a row.
    if (!id || id->empty() || !path) return;
    // Without a current text to extend, the function stops rather than write a list that has lost
    // its other rows.
    const std::optional<std::string> current = ReadForRewrite(self, other, *path, PanelFileDecodes);
    if (!current) return;
    const std::optional<std::string> updated =
        PanelListWithCourse(*current, *id, FileValueOf(TAVRIN_FIELD_OR(course, color, VXRValue())), SyncStampNow());
    // No updated text means nothing to change, so the file is neither rewritten nor queued.
    if (updated) SaveAccountFile(self, other, kPanelListFile, *updated);
}

void ReportCorrupt(CInstance* self, CInstance* other, const std::string& report) {
    KVL_CALL_SCRIPT(sc_corrupt, report.c_str());
}

namespace {

constexpr int kAccountColumns = 6;  // the values a row of `accounts` trades

int LengthOf(const VXRValue& v) { return v.Kind() == VALUE_ARRAY ? v.ArrayLength() : 0; }
// Indexes out of range and values that are no array give undefined, so calls can be nested without
// checking the row first.
VXRValue ElemOf(const VXRValue& v, int i) { return i >= 0 && i < LengthOf(v) ? VXRValue(v[i]) : VXRValue(); }

}  // namespace

int AccountRowOf(const VXRValue& accounts, std::string_view user) {
    for (int i = 0, n = LengthOf(accounts); i < n; ++i)
        if (TextOf(ElemOf(ElemOf(accounts, i), 3)) == user) return i;
    return -1;
}

// Copies the outer array, then rebuilds rows 0 and `k` from their old values. With 8 values in row
// 0 and 6 in row `k`, the new row 0 has row `k`'s values 0 to 5 and its own 6 and 7. A row shorter
// than 6 is padded with undefined. `k` must be a valid row index.
VXRValue WithAccountRowFirst(const VXRValue& accounts, int k) {
    VXRValue out = kvl::Array{};
    for (int i = 0, n = LengthOf(accounts); i < n; ++i) out(i) = ElemOf(accounts, i);
    const VXRValue a = ElemOf(accounts, 0), b = ElemOf(accounts, k);
    VXRValue a2 = kvl::Array{}, b2 = kvl::Array{};
    for (int j = 0, m = std::max(LengthOf(a), kAccountColumns); j < m; ++j)
        a2(j) = j < kAccountColumns ? ElemOf(b, j) : ElemOf(a, j);
    for (int j = 0, m = std::max(LengthOf(b), kAccountColumns); j < m; ++j)
        b2(j) = j < kAccountColumns ? ElemOf(a, j) : ElemOf(b, j);
    out(0) = a2;
    out(k) = b2;
    return out;
}

int ReloadAccountsForTeacher(CInstance* self, CInstance* other, const std::string& teacher) {
    KVL_GLOBAL(accounts) = kvl::Array{};
    KVL_CALL_SCRIPT(sc_load_accounts_from_file);
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    const int k = AccountRowOf(accounts, teacher);
    // Row 0 is already in place and -1 means no such row, so neither needs a trade.
    if (k > 0) KVL_GLOBAL(accounts) = WithAccountRowFirst(accounts, k);
    KVL_GLOBAL(loaded_student_from_teacher) = false;
    KVL_GLOBAL(loaded_teacher_username) = "";
    // This is the row's place before the trade: 2 means it was found at row 2 and now stands at
    // row 0.
    return k;
}

}  // namespace tavrin
