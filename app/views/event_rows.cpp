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

// The calling block as the layout reads it.
BlockFacts FactsOf(CInstance* self, CInstance* other, CalendarCache& calendars) {
    BlockFacts b;
    b.id = KVL_BUILTIN(id).Get();
    b.event.startDate = Num(TAVRIN_SELF_OR(start_date, 0.0));
    b.event.endDate = Num(TAVRIN_SELF_OR(end_date, 0.0));
    b.event.startTime = Num(TAVRIN_SELF_OR(start_time, 0.0));
    b.event.endTime = Num(TAVRIN_SELF_OR(end_time, 1439.0));
    const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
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
    b.order = found->second.order;
    b.event.barsOnly = found->second.barsOnly;
    b.thin = found->second.thin;
    b.key = EventSortKey(b.event.startDate, b.event.endDate, b.order, Text(TAVRIN_SELF_OR(title, "")));
    return b;
}

void OrderBlocks(std::vector<BlockFacts>& blocks) {
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const BlockFacts& a, const BlockFacts& b) { return a.key < b.key; });
}

void LayoutAll(std::vector<BlockFacts>& blocks, const RowGeometry& g, std::vector<uint64_t>& fill,
               std::vector<std::vector<EventPart>>& parts) {
    fill.assign(size_t(ShownDays(g.days)), 0);
    parts.assign(blocks.size(), {});
    std::vector<const DayEvent*> earlier;
    earlier.reserve(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        DayEvent& e = blocks[i].event;
        if (ShownDays(g.days) == 1) {
            parts[i] = LayoutSingle(e, earlier, g);
            e.placed = !parts[i].empty();
            if (e.placed) e.row = parts[i][0].row;
            earlier.push_back(&e);
        } else {
            parts[i] = LayoutWeek(e.startDate, e.endDate, blocks[i].thin, g, fill);
        }
    }
}

}  // namespace tavrin::views

using namespace tavrin::views;

KVL_SCRIPT(sc_ob_day_process_drawing) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    const VXRValue controller = One(self, other, double(ob_days));
    if (!Live(self, other, controller)) return result;
    const RowGeometry g = ViewGeometry(self, other);
    std::vector<BlockFacts> blocks;
    CalendarCache calendars;
    KVL_WITH(kEventBlock) blocks.push_back(FactsOf(self, other, calendars));
    OrderBlocks(blocks);

    const VXRValue grid = TAVRIN_FIELD_OR(controller, event_list, -1.0);
    const int n = int(blocks.size());
    if (tavrin::IsIndexValue(grid) && bool(KVL_CALL(ds_exists, grid, ds_type_grid))) {
        KVL_CALL(ds_grid_resize, grid, 2, n);
        for (int i = 0; i < n; ++i) {
            KVL_CALL(ds_grid_set, grid, 0, i, blocks[size_t(i)].id);
            KVL_CALL(ds_grid_set, grid, 1, i, blocks[size_t(i)].key.c_str());
        }
    }
    KVL_FIELD(controller, event_counter) = double(n);

    std::vector<uint64_t> fill;
    std::vector<std::vector<EventPart>> parts;
    LayoutAll(blocks, g, fill, parts);
    for (size_t i = 0; i < blocks.size(); ++i) KVL_WITH(blocks[i].id) WriteBlock(self, other, parts[i], g.days);
    VXRValue masks = kvl::Array{};
    for (size_t d = 0; d < fill.size(); ++d) masks(int(d)) = double(fill[d]);
    KVL_FIELD(controller, calendar_fill) = masks;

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
    const BlockFacts b = FactsOf(self, other, calendars);
    WriteBlock(self, other, LayoutWeek(b.event.startDate, b.event.endDate, b.thin, g, fill), g.days);
    VXRValue out = kvl::Array{};
    for (size_t d = 0; d < fill.size(); ++d) out(int(d)) = double(fill[d]);
    KVL_FIELD(controller, calendar_fill) = out;
    return result;
}

// The single-day layout of the calling block against the blocks of
// argument 0 before it (their rows read from their draw_array).
KVL_SCRIPT(sc_ob_day_event_process_single) {
    KVL_ENTER_SCRIPT();
    const RowGeometry g = ViewGeometry(self, other);
    const VXRValue placed = argc > 0 ? VXRValue(KVL_ARG(0)) : VXRValue(kvl::Array{});
    std::vector<DayEvent> events;
    CalendarCache calendars;
    const int n = Length(placed);
    events.reserve(size_t(std::max(n, 1)));
    for (int k = 0; k + 1 < n; ++k) {
        const VXRValue id = Elem(placed, k);
        if (!Live(self, other, id)) continue;
        DayEvent e;
        KVL_WITH(id) e = FactsOf(self, other, calendars).event;
        const VXRValue parts = TAVRIN_FIELD_OR(id, draw_array, kNoone);
        const VXRValue part = Elem(parts, int(g.viewStart - std::max(e.startDate, g.viewStart)));
        e.placed = Num(Elem(part, 0), -1) != -1;
        e.row = Num(Elem(part, 5));
        events.push_back(e);
    }
    std::vector<const DayEvent*> earlier;
    for (const DayEvent& e : events) earlier.push_back(&e);
    WriteBlock(self, other, LayoutSingle(FactsOf(self, other, calendars).event, earlier, g), 1);
    return result;
}
