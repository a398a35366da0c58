// Taking a calendar out of the open account: its rows out of the event table
// (the rest renumbered, their items with them), and its entry out of the
// side panel's list file with the server asked to drop its file.
#include <string>
#include <vector>

#include "app/calendar/event_table.h"
#include "app/calendar/panel_shared.h"
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/start/safe_path.h"
#include "app/windows/window_shared.h"

namespace {

using tavrin::windows::Text;

constexpr const char* kCcsFile = "ccs.info";

// Entry `position` out of the map's list under `key`, when it holds one.
void DeleteListEntry(CInstance* self, CInstance* other, const VXRValue& map, const char* key, int position) {
    if (!KVL_CALL(ds_map_exists, map, key)) return;
    const VXRValue list = KVL_CALL(ds_map_find_value, map, key);
    if (!tavrin::IsIndexValue(list) || !KVL_CALL(ds_exists, list, ds_type_list)) return;
    if (position < tavrin::windows::Num(KVL_CALL(ds_list_size, list))) KVL_CALL(ds_list_delete, list, position);
}

// The position of the first entry of "order" that is `id` (which it loses),
// or -1.
int TakeFromOrder(CInstance* self, CInstance* other, const VXRValue& map, const std::string& id) {
    if (!KVL_CALL(ds_map_exists, map, "order")) return -1;
    const VXRValue order = KVL_CALL(ds_map_find_value, map, "order");
    if (!tavrin::IsIndexValue(order) || !KVL_CALL(ds_exists, order, ds_type_list)) return -1;
    const int n = int(tavrin::windows::Num(KVL_CALL(ds_list_size, order)));
    for (int i = 0; i < n; ++i) {
        const VXRValue entry = KVL_CALL(ds_list_find_value, order, i);
        if (tavrin::IsTextValue(entry) && tavrin::TextOf(entry) == id) {
            KVL_CALL(ds_list_delete, order, i);
            return i;
        }
    }
    return -1;
}

}  // namespace

// Takes every row of calendar record argument 0 out of the event table:
// the items of those rows are destroyed, the items of the rows that stay get
// their rows' new numbers. No file is written and nothing is replanned.
KVL_SCRIPT(sc_delete_calendar_events) {
    KVL_ENTER_SCRIPT();
    const VXRValue calendar = KVL_ARG(0);
    const VXRValue holder = tavrin::calendar::EventsHolder(self, other);
    if (!tavrin::IsLiveInstance(self, other, holder)) return result;
    KVL_WITH(holder) {
        const std::vector<int> remap =
            tavrin::calendar::RemapWithout(self, other, KVL_SELF(calendar_event).Get(), calendar);
        // One pass over the items of each view: an item is renumbered once.
        for (const int object : {assets::object::ob_month_calendar_event, assets::object::ob_day_calendar_event}) {
            KVL_WITH(double(object)) {
                const int row = tavrin::calendar::RowOfItem(self, other);
                if (row < 0 || size_t(row) >= remap.size()) continue;
                if (remap[size_t(row)] < 0)
                    KVL_CALL(instance_destroy);
                else
                    KVL_SELF(calendar_event_index) = double(remap[size_t(row)]);
            }
        }
        // Read again: the destroy events may have moved the table. The kept
        // rows keep their own arrays (nothing else holds a row), in a table
        // made at its final length.
        const VXRValue rows = KVL_SELF(calendar_event);
        int keptCount = 0;
        for (const int k : remap) keptCount += k >= 0;
        VXRValue kept = KVL_CALL(array_create, keptCount);
        for (size_t i = 0; i < remap.size(); ++i)
            if (remap[i] >= 0) kept(remap[i]) = rows[int(i)];
        KVL_SELF(calendar_event) = kept;
    }
    return result;
}

// Takes calendar record argument 0 out of the open account's ccs.info and
// asks the server to remove its file. The record, the event table and the
// side panel stay as they are.
KVL_SCRIPT(sc_delete_calendar) {
    KVL_ENTER_SCRIPT();
    const VXRValue calendar = KVL_ARG(0);
    const std::optional<std::string> path = tavrin::AccountFile(self, other, kCcsFile);
    if (!path || !KVL_CALL_SCRIPT(sc_file_exists, path->c_str())) return result;
    if (!tavrin::IsLiveInstance(self, other, calendar)) return result;
    const std::optional<std::string> id =
        tavrin::IdentityText(self, other, TAVRIN_FIELD_OR(calendar, unique_id, VXRValue()));
    if (!id) return result;
    if (tavrin::IsSafePathPart(*id)) {
        tavrin::calendar::AskServerToRemove(self, other, *id);
    } else {
        tavrin::LogLine(self, other, "Passed over the calendar \"" + *id + "\": not a plain name");
    }
    // A damaged list is kept aside (and told) rather than rewritten.
    const std::optional<std::string> text = tavrin::ReadSoundFile(self, other, *path, tavrin::PanelFileDecodes);
    if (!text) return result;
    const VXRValue map = KVL_CALL(json_decode, text->c_str());
    if (!tavrin::IsIndexValue(map) || map.AsReal() < 0 || !KVL_CALL(ds_exists, map, ds_type_map)) return result;
    const int position = TakeFromOrder(self, other, map, *id);
    if (position >= 0) {
        for (const char* key : {"colors", "bars", "visible"}) DeleteListEntry(self, other, map, key, position);
        const std::string encoded = Text(KVL_CALL(json_encode, map));
        tavrin::WriteWholeFile(self, other, *path, encoded);
    }
    KVL_CALL(ds_map_destroy, map);
    return result;
}
