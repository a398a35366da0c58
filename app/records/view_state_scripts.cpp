// The view file (the calendar view last used, per account, mirrored on the
// server) and the state file (window, version, sync id and dark mode of the
// installation, at the root of the save area, never uploaded). A changed
// version packs every indexed file into the next backup zip and shows the
// update notice.
#include <algorithm>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/backup_zip.h"
#include "app/records/record_files.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"
#include "app/script_numbers.h"
#include "app/start/safe_path.h"

namespace {

using tavrin::FileValueOf;

constexpr const char* kViewFile = "view.info";
constexpr const char* kStateFile = "state.info";

// The calendar view rooms: the only rooms the view file names.
constexpr int kViewRooms[] = {assets::room::rm_day_week, assets::room::rm_month, assets::room::rm_year,
                              assets::room::rm_dashboard};

// The persistent controller (noone when there is none).
VXRValue Controller(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_find, double(assets::object::ob_persistent), 0);
}

bool Exists(CInstance* self, CInstance* other, const VXRValue& instance) {
    return tavrin::IsLiveInstance(self, other, instance);
}

}  // namespace

// Writes view.info from the view state and queues it.
KVL_SCRIPT(sc_save_view) {
    KVL_ENTER_SCRIPT();
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    file.Add("timestamp", {tavrin::TextOf(KVL_CALL(string, KVL_CALL(date_current_datetime))) +
                           tavrin::TextOf(KVL_CALL(string, KVL_CALL(random, 1000000)))});
    VXRValue roomName = KVL_CALL(room_get_name, KVL_GLOBAL(view_room_first));
    VXRValue days, viewDate;
    const VXRValue controller = Controller(self, other);
    if (Exists(self, other, controller)) {
        if (KVL_BUILTIN(room).AsReal() != double(assets::room::rm_dashboard) &&
            KVL_FIELD(controller, view_room).Kind() != VALUE_UNSET) {
            roomName = KVL_CALL(room_get_name, KVL_FIELD(controller, view_room));
            KVL_GLOBAL(view_room_first) = KVL_BUILTIN(room).AsReal();
        }
        if (KVL_FIELD(controller, days).Kind() != VALUE_UNSET) days = KVL_FIELD(controller, days);
        if (KVL_FIELD(controller, view_date).Kind() != VALUE_UNSET) viewDate = KVL_FIELD(controller, view_date);
    }
    file.Add("view", {FileValueOf(roomName), FileValueOf(days), FileValueOf(viewDate), FileValueOf(viewDate)});
    file.Add("day", {FileValueOf(KVL_GLOBAL(day_display_type))});
    file.Add("year", {FileValueOf(KVL_GLOBAL(year_display_type)), FileValueOf(KVL_GLOBAL(show_year_courses))});
    const std::optional<std::string> path = tavrin::AccountFile(self, other, kViewFile);
    if (!path) return result;
    tavrin::WriteWholeFile(self, other, *path, file.Text());
    tavrin::QueueUpload(self, other, kViewFile);
    return result;
}

// Reads view.info into the view state and requests the start room by the
// account's kind and whether the file names one of the view rooms.
KVL_SCRIPT(sc_load_view) {
    KVL_ENTER_SCRIPT();
    const VXRValue controller = Controller(self, other);
    const bool hasController = Exists(self, other, controller);
    bool named = false;
    if (const std::optional<std::string> text = tavrin::LoadAccountFileText(
            self, other, kViewFile, [](std::string_view t) { return !tavrin::ReadView(t).damaged; })) {
        const tavrin::ViewRead v = tavrin::ReadView(*text);
        if (v.failed) tavrin::ReportCorrupt(self, other, "failed settings load event");
        if (v.viewDate && hasController) KVL_FIELD(controller, view_date) = *v.viewDate;
        if (v.roomName) {
            for (const int r : kViewRooms) {
                if (tavrin::TextOf(KVL_CALL(room_get_name, double(r))) != *v.roomName) continue;
                named = true;
                KVL_GLOBAL(view_room_first) = double(r);
                if (hasController) {
                    KVL_FIELD(controller, view_room) = double(r);
                    if (r == assets::room::rm_day_week && v.days) KVL_FIELD(controller, days) = *v.days;
                }
            }
        }
        if (v.dayDisplayType) KVL_GLOBAL(day_display_type) = v.dayDisplayType->c_str();
        if (v.yearDisplayType) KVL_GLOBAL(year_display_type) = v.yearDisplayType->c_str();
        if (v.showYearCourses) KVL_GLOBAL(show_year_courses) = *v.showYearCourses;
    }

    // The start room.
    bool student = false;
    {
        const VXRValue accounts = KVL_GLOBAL(accounts);
        if (accounts.ArrayLength() > 0 && accounts[0].ArrayLength() > 2) {
            const VXRValue kind = accounts[0][2];
            student = tavrin::IsNumberValue(kind) && tavrin::NumberEquals(kind.AsReal(), 1);
        }
    }
    const double current = KVL_BUILTIN(room).AsReal();
    const double dashboard = double(assets::room::rm_dashboard);
    VXRValue viewRoom;
    if (hasController && KVL_FIELD(controller, view_room).Kind() != VALUE_UNSET)
        viewRoom = KVL_FIELD(controller, view_room);
    const bool viewRoomIsRoom =
        tavrin::IsIndexValue(viewRoom) &&
        std::find(std::begin(kViewRooms), std::end(kViewRooms), viewRoom.AsInt32()) != std::end(kViewRooms);
    if (named) {
        if (student) {
            // The named room, which view_room_first and view_room now hold.
            if (KVL_GLOBAL(view_room_first).AsReal() != current) KVL_CALL(room_goto, KVL_GLOBAL(view_room_first));
        } else if (current != dashboard) {
            KVL_CALL(room_goto, dashboard);
        }
    } else if (!student) {
        if (viewRoomIsRoom) KVL_CALL(room_goto, viewRoom);
    } else {
        KVL_CALL(room_goto, current == dashboard ? double(assets::room::rm_month) : dashboard);
    }
    return result;
}

// Writes state.info at the root of the save area (indexed, not uploaded).
KVL_SCRIPT(sc_save_state) {
    KVL_ENTER_SCRIPT();
    tavrin::FileWriter file;
    file.Add("window", {FileValueOf(KVL_CALL(window_get_x)), FileValueOf(KVL_CALL(window_get_y)),
                        FileValueOf(KVL_CALL(window_get_width)), FileValueOf(KVL_CALL(window_get_height))});
    file.Add("version", {FileValueOf(KVL_GLOBAL(version))});
    file.Add("sync_id", {FileValueOf(KVL_GLOBAL(sync_id))});
    file.Add("color", {FileValueOf(KVL_GLOBAL(dark_mode))});
    tavrin::WriteWholeFile(self, other, kStateFile, file.Text());
    return result;
}

// Reads state.info at game start: the window (kept on screen, top edge at
// 20 or more), the sync id and dark mode; a version other than the running
// one makes the next backup zip and shows the update notice.
KVL_SCRIPT(sc_load_state) {
    KVL_ENTER_SCRIPT();
    if (!KVL_CALL_SCRIPT(sc_file_exists, kStateFile)) return result;
    const tavrin::StateRead s = tavrin::ReadState(tavrin::ReadFirstLine(self, other, kStateFile));
    if (s.window) {
        const auto& w = *s.window;
        KVL_CALL(window_set_rectangle, w[0], w[1], w[2], w[3]);
        KVL_CALL(window_set_position, std::max(KVL_CALL(window_get_x).AsReal(), 0.0),
                 std::max(KVL_CALL(window_get_y).AsReal(), 20.0));
    }
    if (s.version && !tavrin::NumberEquals(*s.version, KVL_GLOBAL(version).AsReal())) {
        if (KVL_GLOBAL(not_a_browser)) {
            const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
            std::vector<std::string> index;
            const VXRValue files = KVL_GLOBAL(list_of_files);
            for (int i = 0; i < files.ArrayLength(); ++i) index.push_back(tavrin::TextOf(files[i]));
            std::vector<std::string> entries;
            for (const std::string& path : tavrin::BackupPaths(index, slash))
                if (tavrin::IsSafePath(path, slash) && KVL_CALL_SCRIPT(sc_file_exists, path.c_str()))
                    entries.push_back(path);
            if (!entries.empty()) {
                int n = 0;
                while (KVL_CALL(file_exists, ("backup_of_everything_" + std::to_string(n) + ".zip").c_str())) ++n;
                const std::string name = "backup_of_everything_" + std::to_string(n) + ".zip";
                if (tavrin::WriteBackupZip(entries, name)) {
                    tavrin::ProtectSavedFile(self, other, name);
                    KVL_CALL_SCRIPT(sc_add_to_list_of_files, name.c_str());
                } else {
                    tavrin::LogLine(self, other, "Could not write the backup " + name);
                }
            }
        }
        // The update notice; the dialog object carries its title and text.
        const VXRValue notice =
            KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        KVL_FIELD(notice, title) = "Tavrin has updated!";
        KVL_FIELD(notice, text) =
            tavrin::SafeForServerReverse(tavrin::TextOf(KVL_CALL(string, KVL_GLOBAL(version_changes)))).c_str();
    }
    if (s.syncId) {
        if (const double* n = std::get_if<double>(&*s.syncId))
            KVL_GLOBAL(sync_id) = *n;
        else
            KVL_GLOBAL(sync_id) = std::get<std::string>(*s.syncId).c_str();
    }
    if (s.darkMode) {
        const double before = KVL_GLOBAL(dark_mode).AsReal();
        KVL_GLOBAL(dark_mode) = *s.darkMode;
        KVL_CALL_SCRIPT(sc_dark_mode);
        if (!tavrin::NumberEquals(before, *s.darkMode)) KVL_CALL(room_restart);
    }
    return result;
}
