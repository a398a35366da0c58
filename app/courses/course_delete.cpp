// The deletion of the course open in the course editor (sc_delete_course):
// the server is asked to remove its two files, the course leaves the side
// panel's list file ccs.info (its entry in "order" and at the same place in
// "colors", "bars" and "visible"; every other key as it was), its local
// files are deleted, its record destroyed, and the editor gives way to the
// calendar view last shown. Only in the course editor room.
//
// Paths are built from the user name and the course id through the checked
// path builder: a name it refuses names no file, so nothing is read, sent
// or deleted for it. ccs.info is written whole (the old file is replaced
// only by a complete new one).
#include <string>

#include "app/code.h"
// After app/code.h:
#include "app/calendar/panel_shared.h"
#include "app/records/account_files.h"
#include "app/records/record_io.h"
#include "app/start/safe_path.h"
#include "app/windows/window_shared.h"

namespace {

using namespace assets::object;
using tavrin::windows::kNoone;
using tavrin::windows::Live;
using tavrin::windows::Text;

constexpr const char* kPanelFile = "ccs.info";

bool Exists(CInstance* self, CInstance* other, const std::string& path) {
    return bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str()));
}

// Takes the course's first entry out of "order" and the entries at its
// place out of "colors", "bars" and "visible"; ccs.info is written and
// queued for upload only when the course was listed.
void TakeOutOfPanelList(CInstance* self, CInstance* other, const std::string& path, const std::string& id) {
    // A damaged list is kept aside (and told) rather than rewritten.
    const std::optional<std::string> text = tavrin::ReadSoundFile(self, other, path, tavrin::PanelFileDecodes);
    if (!text) return;
    const VXRValue map = KVL_CALL(json_decode, text->c_str());
    if (map.AsReal() == -1) return;
    const VXRValue order = KVL_CALL(ds_map_find_value, map, "order");
    int position = -1;
    if (bool(KVL_CALL(ds_map_exists, map, "order")) && tavrin::IsIndexValue(order) &&
        bool(KVL_CALL(ds_exists, order, ds_type_list))) {
        for (int i = 0, n = KVL_CALL(ds_list_size, order).AsInt32(); i < n; ++i) {
            const VXRValue entry = KVL_CALL(ds_list_find_value, order, i);
            if (entry.Kind() == VALUE_STRING && Text(entry) == id) {
                position = i;
                KVL_CALL(ds_list_delete, order, i);
                break;
            }
        }
    }
    if (position != -1) {
        for (const char* key : {"colors", "bars", "visible"}) {
            if (!bool(KVL_CALL(ds_map_exists, map, key))) continue;
            const VXRValue list = KVL_CALL(ds_map_find_value, map, key);
            if (tavrin::IsIndexValue(list) && bool(KVL_CALL(ds_exists, list, ds_type_list)))
                KVL_CALL(ds_list_delete, list, position);
        }
        if (tavrin::WriteWholeFile(self, other, path, Text(KVL_CALL(json_encode, map))))
            tavrin::QueueUpload(self, other, kPanelFile);
    }
    KVL_CALL(ds_map_destroy, map);
}

}  // namespace

KVL_SCRIPT(sc_delete_course) {
    KVL_ENTER_SCRIPT();
    if (KVL_BUILTIN(room).AsReal() != double(assets::room::rm_course_editor)) return result;
    const double persistent = ob_persistent;
    const VXRValue course = TAVRIN_FIELD_OR(persistent, course_id, kNoone);
    const std::string id =
        Live(self, other, course) ? Text(KVL_CALL(string, TAVRIN_FIELD_OR(course, unique_id, ""))) : std::string();
    const bool plainId = tavrin::IsSafePathPart(id);
    if (const std::optional<std::string> panel = tavrin::AccountFile(self, other, kPanelFile);
        panel && Exists(self, other, *panel)) {
        if (plainId) {
            tavrin::calendar::AskServerToRemove(self, other, id + ".course");
            tavrin::calendar::AskServerToRemove(self, other, id + ".ag");
        }
        TakeOutOfPanelList(self, other, *panel, id);
    }
    if (plainId) {
        for (const char* end : {".course", ".ag"}) {
            const std::optional<std::string> path = tavrin::AccountFile(self, other, id + end);
            if (path && Exists(self, other, *path)) KVL_CALL_SCRIPT(sc_file_delete, path->c_str());
        }
    }
    if (Live(self, other, course)) KVL_CALL(instance_destroy, course);
    KVL_CALL(room_goto, TAVRIN_FIELD_OR(persistent, view_room, double(assets::room::rm_month)));
    return result;
}
