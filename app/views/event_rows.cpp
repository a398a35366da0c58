// The layout pass of the day/week room: every calendar-event block in one
// order (start date, length, side-panel place, title) laid out into its
// draw_array, in the week view by day columns over one row mask a day, in
// the day view along the time axis against the blocks laid out before it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/event_rows.h"
#include "app/views/views_shared.h"
#include "runtime/game/instance.h"

namespace tavrin::views {

namespace {

using namespace assets::object;

VXRValue PartsValue(const std::vector<EventPart>& parts) {
    VXRValue list = kvl::Array{};
    if (parts.empty()) list(0) = kvl::Array{-1.0, 0.0, 0.0, false, false, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < parts.size(); ++i) {
        const EventPart& p = parts[i];
        list(int(i)) = kvl::Array{p.x, p.y, p.w, p.left, p.right, p.row, p.first, p.last};
    }
    return list;
}

// Whether the block's draw_array already holds `parts` (a pass that moves
// nothing then makes no new arrays).
bool Holds(const VXRValue& list, const std::vector<EventPart>& parts) {
    const size_t n = parts.empty() ? 1 : parts.size();
    if (Length(list) != int(n)) return false;
    for (size_t i = 0; i < n; ++i) {
        const VXRValue p = Elem(list, int(i));
        if (Length(p) != 8) return false;
        if (parts.empty()) return Num(Elem(p, 0), 0) == -1;
        const EventPart& e = parts[i];
        const double want[8] = {e.x, e.y, e.w, double(e.left), double(e.right), e.row, e.first, e.last};
        for (int k = 0; k < 8; ++k)
            if (Num(Elem(p, k), std::nan("")) != want[k]) return false;
    }
    return true;
}

// The working variables the layout leaves on the block.
void WriteBlock(CInstance* self, [[maybe_unused]] CInstance* other, const std::vector<EventPart>& parts, int days) {
    if (!Holds(TAVRIN_SELF_OR(draw_array, kNoone), parts)) KVL_SELF(draw_array) = PartsValue(parts);
    KVL_SELF(offset_y) = parts.empty() ? 0.0 : parts.back().row;
    KVL_SELF(new_row) = parts.empty() || days == 1 ? -1.0 : std::floor(parts.back().first / days);
    KVL_SELF(row_length) = parts.empty() ? 0.0 : parts.back().last - parts.back().first + 1;
    KVL_SELF(obstacles) = 0.0;
}

}  // namespace

RowGeometry ViewGeometry(CInstance* self, CInstance* other) {
    RowGeometry g;
    const VXRValue controller = One(self, other, double(ob_days));
    const VXRValue strip = One(self, other, double(ob_days_top));
    g.days = ShownDays(VIEWS_NUM(controller, days, 7));
    g.viewStart = VIEWS_NUM(controller, view_start_date, 0);
    g.width = VIEWS_NUM(strip, w, 950);
    g.minuteW = VIEWS_NUM(strip, minute_w, g.width / 1440);
    g.heightMin = VIEWS_GLOBAL_NUM(event_height_min);
    g.heightMax = VIEWS_GLOBAL_NUM(event_height_max);
    g.itemsMax = int(VIEWS_GLOBAL_NUM(items_max));
    g.wholeDay = WholeDay(self, other);
    g.schoolStart = VIEWS_GLOBAL_NUM(school_start_time_default);
    g.schoolEnd = VIEWS_GLOBAL_NUM(school_end_time_default);
    return g;
}

const CalendarFacts& CalendarOf(CInstance* self, CInstance* other, const VXRValue& calendar, CalendarCache& calendars) {
    const double key = Num(calendar, kNoone);
    auto found = calendars.find(key);
    if (found == calendars.end()) {
        CalendarFacts f;
        if (Live(self, other, calendar)) {
            f.order = Num(TAVRIN_FIELD_OR(calendar, order, 0.0));
            f.barsOnly = Flag(TAVRIN_FIELD_OR(calendar, bars_only, false));
            f.thin = Num(TAVRIN_FIELD_OR(calendar, event_height, 0.0)) == VIEWS_GLOBAL_NUM(event_height_min);
        }
        found = calendars.emplace(key, f).first;
    }
    return found->second;
}

DayEvent EventOf(CInstance* self, CInstance* other, CalendarCache& calendars, CalendarFacts* facts) {
    DayEvent e;
    e.startDate = Num(TAVRIN_SELF_OR(start_date, 0.0));
    e.endDate = Num(TAVRIN_SELF_OR(end_date, 0.0));
    e.startTime = Num(TAVRIN_SELF_OR(start_time, 0.0));
    e.endTime = Num(TAVRIN_SELF_OR(end_time, 1439.0));
    const CalendarFacts& f = CalendarOf(self, other, TAVRIN_SELF_OR(calendar, kNoone), calendars);
    e.barsOnly = f.barsOnly;
    if (facts != nullptr) *facts = f;
    return e;
}

}  // namespace tavrin::views

using namespace tavrin::views;

// Every calendar-event block of the room in one order, then each laid out
// by the row layout of the shown days (called through the script table),
// which sees the blocks laid out before it in this pass.
KVL_SCRIPT(sc_ob_day_process_drawing) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    const VXRValue controller = One(self, other, double(ob_days));
    if (!Live(self, other, controller)) return result;
    const int days = ShownDays(VIEWS_NUM(controller, days, 7));
    VXRValue masks = kvl::Array{};
    for (int d = 0; d < days; ++d) masks(d) = 0.0;
    KVL_FIELD(controller, calendar_fill) = masks;

    const double n = Num(KVL_CALL(instance_number, kEventBlock));
    VXRValue grid = TAVRIN_FIELD_OR(controller, event_list, -1.0);
    if (!tavrin::IsIndexValue(grid) || !bool(KVL_CALL(ds_exists, grid, ds_type_grid))) {
        grid = KVL_CALL(ds_grid_create, 2, n);
        KVL_FIELD(controller, event_list) = grid;
    }
    KVL_CALL(ds_grid_resize, grid, 2, n);
    KVL_CALL(ds_grid_clear, grid, 0);
    KVL_FIELD(controller, event_counter) = 0.0;
    CalendarCache calendars;
    double counter = 0;
    KVL_WITH(kEventBlock) {
        CalendarFacts f;
        const DayEvent e = EventOf(self, other, calendars, &f);
        const std::string key = EventSortKey(e.startDate, e.endDate, f.order, Text(TAVRIN_SELF_OR(title, "")));
        KVL_CALL(ds_grid_set, grid, 0, counter, KVL_BUILTIN(id).Get());
        KVL_CALL(ds_grid_set, grid, 1, counter, key.c_str());
        counter += 1;
        KVL_FIELD(controller, event_counter) = counter;
    }
    KVL_CALL(ds_grid_sort, grid, 1, true);

    VXRValue placed = kvl::Array{};
    for (int i = 0; i < int(counter); ++i) {
        const VXRValue block = KVL_CALL(ds_grid_get, grid, 0, i);
        placed(i) = block;
        KVL_WITH(block) {
            if (days == 1)
                KVL_CALL_SCRIPT_INDEX(sc_ob_day_event_process_single, placed);
            else
                KVL_CALL_SCRIPT_INDEX(sc_ob_day_event_process, placed);
        }
    }

    KVL_FIELD(controller, update) = true;
    KVL_WITH(double(ob_days_top)) KVL_SELF(update) = true;
    KVL_WITH(double(ob_days_bottom)) KVL_SELF(update) = true;
    return result;
}

// The week layout of the calling block over the controller's row masks.
KVL_SCRIPT(sc_ob_day_event_process) {
    KVL_ENTER_SCRIPT();
    const VXRValue controller = One(self, other, double(assets::object::ob_days));
    if (!Live(self, other, controller)) return result;
    const RowGeometry g = ViewGeometry(self, other);
    const VXRValue masks = TAVRIN_FIELD_OR(controller, calendar_fill, 0.0);
    std::vector<uint64_t> fill(size_t(ShownDays(g.days)), 0);
    for (size_t d = 0; d < fill.size(); ++d) fill[d] = uint64_t(std::max(0.0, Num(Elem(masks, int(d)))));
    CalendarCache calendars;
    CalendarFacts f;
    const DayEvent e = EventOf(self, other, calendars, &f);
    WriteBlock(self, other, LayoutWeek(e.startDate, e.endDate, f.thin, g, fill), g.days);
    VXRValue out = kvl::Array{};
    for (size_t d = 0; d < fill.size(); ++d) out(int(d)) = double(fill[d]);
    KVL_FIELD(controller, calendar_fill) = out;
    return result;
}

// The single-day layout of the calling block against the blocks of
// argument 0 before it: those whose minutes on the shown day meet its own
// give their rows, read from their draw_array.
KVL_SCRIPT(sc_ob_day_event_process_single) {
    KVL_ENTER_SCRIPT();
    const RowGeometry g = ViewGeometry(self, other);
    const VXRValue placed = argc > 0 ? VXRValue(KVL_ARG(0)) : VXRValue(kvl::Array{});
    CalendarCache calendars;
    const DayEvent block = EventOf(self, other, calendars);
    const double V = g.viewStart;
    std::vector<DayEvent> events;
    // Only a block on the shown day has a row to find.
    if (std::floor(block.startDate) <= V && V <= std::floor(block.endDate)) {
        double t0, t1;
        MinutesOn(block, V, &t0, &t1);
        const int n = Length(placed);
        events.reserve(size_t(std::max(n, 1)));
        for (int k = 0; k + 1 < n; ++k) {
            // The earlier blocks' variables read straight from them, once
            // each: the scan runs over every earlier block.
            const double id = Num(Elem(placed, k), kNoone);
            CInstance* const inst = id >= 0 ? CInstance::Find(int(id)) : nullptr;
            if (inst == nullptr || inst->IsGone()) continue;
            VXObjectBase* const b = AsObject(inst);
            DayEvent e;
            e.startDate = Num(::kvl::Get(b, kvlv_start_date), 0.0);
            e.endDate = Num(::kvl::Get(b, kvlv_end_date), 0.0);
            if (!(e.startDate <= V && V <= e.endDate)) continue;
            e.startTime = Num(::kvl::Get(b, kvlv_start_time), 0.0);
            e.endTime = Num(::kvl::Get(b, kvlv_end_time), 1439.0);
            double u0, u1;
            MinutesOn(e, V, &u0, &u1);
            if (!(t0 <= u1 && t1 >= u0)) continue;
            e.barsOnly = CalendarOf(self, other, ::kvl::Get(b, kvlv_calendar), calendars).barsOnly;
            const VXRValue part = Elem(::kvl::Get(b, kvlv_draw_array), int(V - std::max(e.startDate, V)));
            e.placed = Num(Elem(part, 0), -1) != -1;
            e.row = Num(Elem(part, 5));
            events.push_back(e);
        }
    }
    std::vector<const DayEvent*> earlier;
    for (const DayEvent& e : events) earlier.push_back(&e);
    WriteBlock(self, other, LayoutSingle(block, earlier, g), 1);
    return result;
}
