// Ticking a task: the checklist's click (user event 11) acts on every check
// box whose change flag the box's own click just set. It may celebrate,
// rebuilds the ticked flags, writes them into the course row (column 5) or
// the chores record's completion records, refreshes the items that show
// the same assignment, and follows up by room: the month pop-up replans
// and joins the new item of its assignment (or closes); a day/week block
// replans; the "Let's catch up!" list takes a finished entry off; a chore
// block saves the chores record.
//
//  K1. A checklist without an owner (a details pop-up's) acts only in the
//      month room, where its pop-up lives, and only while a pop-up shows an
//      item.
//  K2. A chore tick outside the month room saves the chores record at
//      once, so that quitting cannot lose it; it does not replan.
//  K3. A chore's completion records hold one record per user, and a date
//      at most once in it after any tick.
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/courses/task_checklist.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using tavrin::courses::ShownBy;
using namespace assets::object;

#define LIST_NUM(name, fallback) Num(TAVRIN_SELF_OR(name, fallback), fallback)

bool IsObject(CInstance* self, CInstance* other, const VXRValue& inst, double object) {
    return Live(self, other, inst) && Num(TAVRIN_FIELD_OR(inst, object_index, -1.0), -1) == object;
}

// Column 5 of the item's row: the checklist's flags.
void WriteProgress(CInstance* self, CInstance* other, const VXRValue& item, const VXRValue& progress) {
    if (!Live(self, other, item)) return;
    const VXRValue course = TAVRIN_FIELD_OR(item, course, kNoone);
    const int row = int(Num(TAVRIN_FIELD_OR(item, course_item, -1.0), -1));
    if (!Live(self, other, course) || row < 0) return;
    if (Length(Elem(TAVRIN_FIELD_OR(course, course_content, kNoone), row)) <= 5) return;
    KVL_FIELD(course, course_content)[row][5] = progress;
}

// K3: the open account's record of each chore of the occurrence `item`
// holds its date exactly when the chore's flag is ticked.
void WriteChores(CInstance* self, CInstance* other, const VXRValue& item, const VXRValue& flags) {
    const VXRValue chores = One(self, other, double(ob_chores));
    if (!Live(self, other, item) || !Live(self, other, chores)) return;
    const VXRValue user = Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 3);
    const VXRValue rows = TAVRIN_FIELD_OR(item, chore_items, kNoone);
    const double date = Num(TAVRIN_FIELD_OR(item, start_date, -1.0), -1);
    for (int t = 0, n = Length(flags); t < n; ++t) {
        const int r = int(Num(Elem(rows, t), -1));
        const VXRValue chore = Elem(TAVRIN_FIELD_OR(chores, chore_content, kNoone), r);
        if (Length(chore) <= 11) continue;
        VXRValue records = chore[11];
        if (records.Kind() != VALUE_ARRAY) records = kvl::Array{};
        int k = 0;
        const int m = Length(records);
        while (k < m &&
               !(tavrin::IsTextValue(Elem(Elem(records, k), 0)) && Text(Elem(Elem(records, k), 0)) == Text(user)))
            ++k;
        VXRValue kept = kvl::Array{};
        kept(0) = user;
        const VXRValue old = Elem(records, k);
        for (int j = 1, q = Length(old); j < q; ++j)
            if (!(tavrin::IsNumberValue(old[j]) && old[j].AsReal() == date)) kept(Length(kept)) = old[j];
        if (Flag(flags[t])) kept(Length(kept)) = date;
        records(k) = kept;
        KVL_FIELD(chores, chore_content)[r][11] = records;
    }
}

// The "Let's catch up!" entry `entry` is done when its column 11 date lies
// after today or none of its tasks is open; then it leaves the list with a
// notice and the entries below it move up.
void TakeOffWhenDone(CInstance* self, CInstance* other, const VXRValue& entry) {
    KVL_FIELD(entry, update) = true;
    const VXRValue course = TAVRIN_FIELD_OR(entry, course, kNoone);
    const int row = int(Num(TAVRIN_FIELD_OR(entry, course_item, -1.0), -1));
    const VXRValue cells =
        Live(self, other, course) ? Elem(TAVRIN_FIELD_OR(course, course_content, kNoone), row) : VXRValue();
    bool done = true;
    if (Num(Elem(cells, 11), -1) <= Num(KVL_GLOBAL(today).Get())) {
        const VXRValue flags = tavrin::courses::ListOf(self, other, Elem(cells, 5));
        for (int i = 0, n = Length(flags); i < n; ++i) done = done && Flag(flags[i]);
    }
    if (!done) return;
    const VXRValue persistent = One(self, other, double(ob_persistent));
    const VXRValue ids = TAVRIN_FIELD_OR(persistent, list_of_tasks_to_get_back_on_track_ids, kNoone);
    for (int i = 0, n = Length(ids); i < n; ++i) {
        KVL_CALL(instance_activate_object, ids[i]);
        const VXRValue tasks = TAVRIN_FIELD_OR(ids[i], tasks_id, kNoone);
        if (!tavrin::IsIndexValue(tasks) || tasks.AsReal() < 0) continue;
        KVL_CALL(instance_activate_object, tasks);
        const VXRValue more = TAVRIN_FIELD_OR(tasks, ds_list_ids, kNoone);
        for (int j = 0, m = Length(more); j < m; ++j) KVL_CALL(instance_activate_object, more[j]);
    }
    const double d = Num(TAVRIN_FIELD_OR(entry, draw_order, -1.0), -1);
    KVL_WITH(persistent) {
        KVL_CALL(array_delete, KVL_SELF(list_of_tasks_to_get_back_on_track), d, 1);
        KVL_CALL(array_delete, KVL_SELF(list_of_tasks_to_get_back_on_track_ids), d, 1);
    }
    KVL_WITH(double(ob_get_back_on_track_course_event)) {
        const double order = Num(TAVRIN_SELF_OR(draw_order, -1.0), -1);
        if (order == d) {
            const VXRValue mine = TAVRIN_SELF_OR(course, kNoone);
            const VXRValue name = Elem(
                Elem(TAVRIN_FIELD_OR(mine, course_content, kNoone), int(Num(TAVRIN_SELF_OR(course_item, -1.0)))), 0);
            const std::string notice = "You have completed " + Text(name) + "!";
            KVL_CALL_SCRIPT(sc_notification_text, notice.c_str());
            KVL_CALL(instance_destroy);
        } else if (order > d) {
            KVL_SELF(draw_order) = order - 1;
            KVL_SELF(update) = true;
        }
    }
    KVL_WITH(double(ob_surface_scrollable)) KVL_SELF(update) = true;
}

}  // namespace

KVL_EVENT(ob_course_event_details_list_of_tasks, Other, 21) {
    KVL_ENTER_EVENT();
    const double room = KVL_BUILTIN(room).AsReal();
    const bool monthRoom = room == double(assets::room::rm_month);
    const bool catchUp = room == double(assets::room::rm_catch_up);
    if (room == double(assets::room::rm_day_week) &&
        Live(self, other, ShownBy(self, other, double(ob_calendar_event_details))))
        return;
    const VXRValue owner = TAVRIN_SELF_OR(day_course_event_id, kNoone);
    if (!monthRoom && !Live(self, other, owner)) return;  // K1
    if (monthRoom && !Live(self, other, ShownBy(self, other, double(ob_chore_event_details))) &&
        !Live(self, other, ShownBy(self, other, double(ob_course_event_details))))
        return;  // K1: no pop-up shows an item
    const bool choreOwner = !monthRoom && IsObject(self, other, owner, double(ob_day_chore_event));

    for (int i = 0; i < Length(TAVRIN_SELF_OR(checkbox_list, kNoone)); ++i) {
        const VXRValue box = Elem(KVL_SELF(checkbox_list).Get(), i);
        if (!Live(self, other, box)) return;
        if (!Flag(TAVRIN_FIELD_OR(box, change, false))) continue;
        const bool ticked = Flag(TAVRIN_FIELD_OR(box, value, false));
        if (catchUp) {
            bool inside = false;
            KVL_WITH(double(ob_surface_scrollable)) {
                const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
                const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
                inside = mx >= px && mx <= px + Num(TAVRIN_SELF_OR(w, 0.0)) && my >= py &&
                         my <= py + Num(TAVRIN_SELF_OR(h, 0.0));
                break;
            }
            if (!inside) {
                KVL_FIELD(box, change) = false;
                KVL_FIELD(box, value) = !ticked;
                KVL_FIELD(box, update) = true;
                return;
            }
        }
        if (ticked && Flag(KVL_GLOBAL(gamify).Get())) {
            static constexpr double kCelebrations[] = {ob_gamify_type_1, ob_gamify_type_2, ob_gamify_type_3,
                                                       ob_gamify_type_4, ob_gamify_type_5};
            const int n = int(std::floor(Num(KVL_CALL(random_range, 1, 5.99))));
            KVL_CALL(instance_create_layer, 0, 0, "la_12", kCelebrations[std::min(std::max(n, 1), 5) - 1]);
        }
        KVL_FIELD(box, change) = false;

        // The flags in task order, from the boxes in row order.
        const VXRValue boxes = KVL_SELF(checkbox_list).Get();
        const VXRValue open = TAVRIN_SELF_OR(tasks_uncompleted, kNoone), done = TAVRIN_SELF_OR(tasks_completed, kNoone);
        VXRValue flags = kvl::Array{};
        for (int p = 0, n = Length(boxes); p < n; ++p) flags(p) = 0.0;
        for (int p = 0, n = Length(boxes); p < n; ++p) {
            const int task = int(Num(p < Length(open) ? Elem(open, p) : Elem(done, p - Length(open)), -1));
            if (task >= 0 && task < n) flags(task) = Flag(TAVRIN_FIELD_OR(boxes[p], value, false)) ? 1.0 : 0.0;
        }
        const std::string text = tavrin::ListTextOf(self, other, flags);
        const VXRValue progress = text.c_str();
        KVL_SELF(ds_progress_string) = progress;

        const VXRValue chorePopupItem =
            monthRoom ? ShownBy(self, other, double(ob_chore_event_details)) : VXRValue(kNoone);
        const bool choreTick = monthRoom ? Live(self, other, chorePopupItem) : choreOwner;
        if (monthRoom && choreTick)
            WriteChores(self, other, chorePopupItem, flags);
        else if (monthRoom)
            WriteProgress(self, other, ShownBy(self, other, double(ob_course_event_details)), progress);
        else if (choreTick)
            WriteChores(self, other, owner, flags);
        else
            WriteProgress(self, other, owner, progress);

        KVL_CALL(event_user, 1);
        KVL_CALL(event_user, 0);
        KVL_SELF(update) = true;

        if (monthRoom) {
            const VXRValue item = choreTick ? chorePopupItem : ShownBy(self, other, double(ob_course_event_details));
            KVL_WITH(item) KVL_SELF(update) = true;
            if (choreTick) continue;
            const VXRValue popup = One(self, other, double(ob_course_event_details));
            const double course = Num(TAVRIN_FIELD_OR(item, course, kNoone), -4);
            const double row = Num(TAVRIN_FIELD_OR(item, course_item, -1.0), -1);
            KVL_CALL_SCRIPT(sc_ai_change, false, true);
            VXRValue found = kNoone;
            KVL_WITH(double(ob_month_course_event)) {
                if (Num(TAVRIN_SELF_OR(course, kNoone), -4) == course &&
                    Num(TAVRIN_SELF_OR(course_item, -1.0), -1) == row) {
                    found = KVL_BUILTIN(id).Get();
                    break;
                }
            }
            if (Live(self, other, found)) {
                KVL_FIELD(popup, active_event) = found;
                KVL_FIELD(found, update) = true;
                KVL_WITH(popup) KVL_CALL(event_user, 1);
                continue;
            }
            KVL_FIELD(popup, active_event) = kNoone;
            KVL_WITH(popup) KVL_CALL(event_user, 0);
            return;
        }
        if (choreTick) {
            KVL_CALL_SCRIPT(sc_save_chores);  // K2
            return;
        }
        const double course = Num(TAVRIN_FIELD_OR(owner, course, kNoone), -4);
        const double row = Num(TAVRIN_FIELD_OR(owner, course_item, -1.0), -1);
        KVL_WITH(double(ob_day_course_event_partial)) {
            if (Num(TAVRIN_SELF_OR(course, kNoone), -4) == course &&
                Num(TAVRIN_SELF_OR(course_item, -1.0), -1) == row) {
                KVL_SELF(ds_progress_string) = progress;
                KVL_SELF(update) = true;
            }
        }
        if (catchUp) {
            TakeOffWhenDone(self, other, owner);
            KVL_CALL_SCRIPT(sc_save_courses);
        } else {
            KVL_CALL_SCRIPT(sc_ai_change, false, true);
        }
        return;
    }
    if (Flag(TAVRIN_SELF_OR(update, false)))
        for (int i = 0, n = Length(TAVRIN_SELF_OR(checkbox_list, kNoone)); i < n; ++i)
            KVL_WITH(Elem(KVL_SELF(checkbox_list).Get(), i)) KVL_SELF(update) = true;
}
