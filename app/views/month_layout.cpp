// The month view's layout pass: every chore, calendar-event and assignment
// item of the 42 days, ordered by its owner's place in the side panel and
// its date, takes the first free rows of its day cells; the controller's
// masks record the taken rows and its counts the items below the shown
// rows; an open day pop-up is sized to its day and its copies made anew.
//  L1. An assignment or chore item dated outside the 42 days takes no row,
//      is not counted, and is left with no width and row -1, so it is
//      neither drawn nor hit.
//  L2. The day pop-up of a day with no taken row is one row height and its
//      margins high.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/views/month_geometry.h"
#include "app/views/views_shared.h"

namespace {

using namespace tavrin::views;
using namespace assets::object;

VXRValue Zeros(int n) {
    VXRValue a = kvl::Array{};
    for (int i = 0; i < n; ++i) a(i) = 0.0;
    return a;
}

std::vector<uint64_t> Masks(const VXRValue& fill) {
    std::vector<uint64_t> masks(42, 0);
    for (int i = 0; i < 42; ++i) {
        const double m = Num(Elem(fill, i), 0);
        masks[size_t(i)] = m > 0 && m < 18446744073709551616.0 ? uint64_t(m) : 0;
    }
    return masks;
}

std::vector<double> Counts(const VXRValue& counts) {
    std::vector<double> out(42, 0);
    for (int i = 0; i < 42; ++i) out[size_t(i)] = Num(Elem(counts, i), 0);
    return out;
}

// The controller's numbers a placement needs.
struct Grid {
    VXRValue month;
    double start = 0, w = 0, h = 0, header = 0, shown = 0;
    double small = 0, row = 0;
    int itemsMax = 24;
};

Grid ReadGrid(CInstance* self, CInstance* other) {
    Grid g;
    g.month = One(self, other, double(ob_month));
    g.start = VIEWS_NUM(g.month, view_start_date, 0);
    g.w = VIEWS_NUM(g.month, w, 0);
    g.h = VIEWS_NUM(g.month, h, 0);
    g.header = VIEWS_NUM(g.month, header_h, 0);
    g.shown = VIEWS_NUM(g.month, items_max_shown, 0);
    g.small = VIEWS_GLOBAL_NUM(event_height_min);
    g.row = VIEWS_GLOBAL_NUM(event_height_max);
    g.itemsMax = int(VIEWS_GLOBAL_NUM(items_max));
    return g;
}

double SlotY(const Grid& g, int weekRow, int slot) {
    return std::floor(g.header + weekRow * (g.h / 6) + slot * (g.small + 2) + g.row);
}
double ColumnX(const Grid& g, int column) { return std::ceil(column * (g.w / 7)) + 1; }

// An owner record's rows: two unless it is minimised.
bool TwoRows(CInstance* self, CInstance* other, const VXRValue& owner, const Grid& g) {
    return VIEWS_NUM(owner, event_height, g.small) != g.small;
}
bool Minimised(CInstance* self, CInstance* other, const VXRValue& owner) {
    return Live(self, other, owner) && Flag(TAVRIN_FIELD_OR(owner, bars_only, false));
}

// Writes the masks and counts back into the controller.
void Store([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const Grid& g, const std::vector<uint64_t>& masks,
           const std::vector<double>& counts) {
    VXRValue fill = kvl::Array{}, hidden = kvl::Array{};
    for (int i = 0; i < 42; ++i) {
        fill(i) = double(masks[size_t(i)]);
        hidden(i) = counts[size_t(i)];
    }
    KVL_FIELD(g.month, calendar_fill) = fill;
    KVL_FIELD(g.month, calendar_overflow_count) = hidden;
}

// The grid, masks and counts of a running layout pass: kept here while it
// places its items and written into the controller once, at its end. Outside
// a pass a placement script reads and writes the controller's arrays itself.
struct Pass {
    Grid g;
    std::vector<uint64_t> masks;
    std::vector<double> counts;
};
Pass* g_pass = nullptr;

// The grid and the cells' state a placement works on.
struct Cells {
    Grid g;
    std::vector<uint64_t> own;
    std::vector<double> ownCounts;
    std::vector<uint64_t>* masks = nullptr;
    std::vector<double>* counts = nullptr;
};
void OpenCells(CInstance* self, CInstance* other, Cells& c) {
    if (g_pass != nullptr) {
        c.g = g_pass->g;
        c.masks = &g_pass->masks;
        c.counts = &g_pass->counts;
        return;
    }
    c.g = ReadGrid(self, other);
    if (!Live(self, other, c.g.month)) return;
    c.own = Masks(KVL_FIELD(c.g.month, calendar_fill).Get());
    c.ownCounts = Counts(KVL_FIELD(c.g.month, calendar_overflow_count).Get());
    c.masks = &c.own;
    c.counts = &c.ownCounts;
}
void CloseCells(CInstance* self, CInstance* other, const Cells& c) {
    if (g_pass == nullptr) Store(self, other, c.g, *c.masks, *c.counts);
}

// One assignment or chore item in its day cell (self is the item).
void PlaceOnDay(CInstance* self, CInstance* other, const VXRValue& owner) {
    Cells cells;
    OpenCells(self, other, cells);
    const Grid& g = cells.g;
    if (!Live(self, other, g.month)) return;
    const double index = std::trunc(Num(TAVRIN_SELF_OR(start_date, -1.0), -1) - g.start);
    KVL_SELF(obstacles) = 0.0;
    if (!(index >= 0 && index < 42)) {
        KVL_SELF(offset_y) = 0.0;
        KVL_SELF(w) = 0.0;
        KVL_SELF(draw_order) = -1.0;
        return;
    }
    const int i = int(index);
    std::vector<uint64_t>& masks = *cells.masks;
    const bool two = TwoRows(self, other, owner, g);
    const int slot = FreeSlot(masks, i, 1, two, g.itemsMax);
    TakeSlot(masks, i, 1, two, slot);
    if (slot + (Minimised(self, other, owner) ? 0 : 1) >= g.shown) (*cells.counts)[size_t(i)] += 1;
    CloseCells(self, other, cells);
    KVL_SELF(offset_y) = double(slot);
    KVL_SELF(draw_x) = ColumnX(g, i % 7);
    KVL_SELF(draw_y) = SlotY(g, i / 7, slot);
    KVL_SELF(w) = std::floor(g.w / 7) - 3;
    KVL_SELF(draw_order) = double(slot);
}

std::vector<double> Instances(CInstance* self, CInstance* other, double object) {
    std::vector<double> ids;
    const int n = int(Num(KVL_CALL(instance_number, object), 0));
    for (int i = 0; i < n; ++i) ids.push_back(Num(KVL_CALL(instance_find, object, i), -4));
    return ids;
}

struct Entry {
    double id;
    double object;
    LayoutKey key;
    std::string text;  // an event's key as the list holds it
};

}  // namespace

KVL_SCRIPT(sc_ob_month_course_process_drawing) {
    KVL_ENTER_SCRIPT();
    PlaceOnDay(self, other, TAVRIN_SELF_OR(course, kNoone));
    return result;
}

KVL_SCRIPT(sc_ob_month_chore_process_drawing) {
    KVL_ENTER_SCRIPT();
    PlaceOnDay(self, other, One(self, other, double(ob_chores)));
    return result;
}

KVL_SCRIPT(sc_ob_month_event_process) {
    KVL_ENTER_SCRIPT();
    Cells cells;
    OpenCells(self, other, cells);
    const Grid& g = cells.g;
    KVL_SELF(draw_array) = kvl::Array{kvl::Array{-1.0}};
    KVL_SELF(offset_y) = 0.0;
    KVL_SELF(new_row) = -1.0;
    if (!Live(self, other, g.month)) return result;
    const std::vector<WeekSegment> segments =
        WeekSegments(g.start, Num(TAVRIN_SELF_OR(start_date, 0.0), 0), Num(TAVRIN_SELF_OR(end_date, -1.0), -1));
    if (segments.empty()) return result;
    const VXRValue calendar = TAVRIN_SELF_OR(calendar, kNoone);
    const bool two = TwoRows(self, other, calendar, g), minimised = Minimised(self, other, calendar);
    std::vector<uint64_t>& masks = *cells.masks;
    std::vector<double>& counts = *cells.counts;
    VXRValue parts = kvl::Array{};
    int k = 0, slot = 0;
    for (const WeekSegment& s : segments) {
        const int days = s.last - s.first + 1;
        slot = FreeSlot(masks, s.first, days, two, g.itemsMax);
        TakeSlot(masks, s.first, days, two, slot);
        if (slot + (minimised ? 0 : 1) >= g.shown)
            for (int i = s.first; i <= s.last; ++i) counts[size_t(i)] += 1;
        parts(k++) = kvl::Array{ColumnX(g, s.first % 7), SlotY(g, s.first / 7, slot), std::floor(g.w / 7 * days) - 2,
                                s.fromBefore, s.goesOn, double(slot), double(s.first), double(s.last)};
        KVL_SELF(row_length) = double(days);
    }
    CloseCells(self, other, cells);
    KVL_SELF(draw_array) = parts;
    KVL_SELF(offset_y) = double(slot);
    KVL_SELF(new_row) = double(segments.back().first / 7);
    KVL_SELF(obstacles) = 0.0;
    return result;
}

KVL_SCRIPT(sc_ob_month_process_drawing) {
    KVL_ENTER_SCRIPT();
    const VXRValue month = One(self, other, double(ob_month));
    if (!Live(self, other, month)) return result;
    KVL_FIELD(month, calendar_fill) = Zeros(42);
    KVL_FIELD(month, calendar_overflow_count) = Zeros(42);
    const VXRValue list = KVL_FIELD(month, event_list).Get();
    const bool haveList = tavrin::IsIndexValue(list) && bool(KVL_CALL(ds_exists, list, ds_type_grid));
    if (haveList) KVL_CALL(ds_grid_clear, list, 0);
    KVL_FIELD(month, event_counter) = 0.0;

    // The items with their keys, in the order of their objects.
    std::vector<Entry> items;
    const VXRValue chores = One(self, other, double(ob_chores));
    const double choresOrder = VIEWS_NUM(chores, order, 0);
    for (double id : Instances(self, other, double(ob_month_chore_event))) {
        const double first = Num(Elem(TAVRIN_FIELD_OR(id, chore_items, kNoone), 0), 0);
        items.push_back({id, double(ob_month_chore_event),
                         {VIEWS_NUM(id, start_date, 0) + choresOrder * 100 + first / 100, false, ""}, ""});
    }
    for (double id : Instances(self, other, double(ob_month_calendar_event))) {
        if (Num(KVL_FIELD(id, object_index).Get(), -1) != double(ob_month_calendar_event)) continue;
        const VXRValue calendar = TAVRIN_FIELD_OR(id, calendar, kNoone);
        const double start = VIEWS_NUM(id, start_date, 0), end = VIEWS_NUM(id, end_date, 0);
        const double k = start + 0.9 / (end - start + 1) + VIEWS_NUM(calendar, order, 0) * 100 +
                         VIEWS_NUM(id, start_time, 0) / 100;
        const std::string title = Text(TAVRIN_FIELD_OR(id, title, ""));
        const std::string text = Text(KVL_CALL(string, k)) + title;
        items.push_back({id, double(ob_month_calendar_event),
                         {EventLead(start, end, VIEWS_NUM(calendar, order, 0), VIEWS_NUM(id, start_time, 0)), true, title},
                         text});
    }
    for (double id : Instances(self, other, double(ob_month_course_event))) {
        items.push_back({id, double(ob_month_course_event),
                         {VIEWS_NUM(id, start_date, 0) + VIEWS_NUM(TAVRIN_FIELD_OR(id, course, kNoone), order, 0) * 100 +
                              VIEWS_NUM(id, course_item, 0) / 100,
                          false, ""},
                         ""});
    }
    std::stable_sort(items.begin(), items.end(),
                     [](const Entry& a, const Entry& b) { return LayoutBefore(a.key, b.key); });

    // The list in the sorted order, the rows left from a larger pass first.
    if (haveList) {
        const int n = int(items.size());
        if (Num(KVL_CALL(ds_grid_height, list), 0) < n) KVL_CALL(ds_grid_resize, list, 2, n);
        const int spare = int(Num(KVL_CALL(ds_grid_height, list), 0)) - n;
        for (int i = 0; i < n; ++i) {
            const Entry& e = items[size_t(i)];
            KVL_CALL(ds_grid_set, list, 0, spare + i, e.id);
            if (e.key.event)
                KVL_CALL(ds_grid_set, list, 1, spare + i, e.text.c_str());
            else
                KVL_CALL(ds_grid_set, list, 1, spare + i, e.key.lead);
        }
    }
    KVL_FIELD(month, event_counter) = double(items.size());

    {
        Pass pass{ReadGrid(self, other), std::vector<uint64_t>(42, 0), std::vector<double>(42, 0)};
        // The pass's state is dropped however the placements end.
        struct Scope {
            explicit Scope(Pass* p) { g_pass = p; }
            ~Scope() { g_pass = nullptr; }
        } scope(&pass);
        for (const Entry& e : items) {
            if (!Live(self, other, e.id)) continue;
            KVL_WITH(e.id) {
                if (e.object == double(ob_month_chore_event))
                    KVL_CALL_SCRIPT(sc_ob_month_chore_process_drawing);
                else if (e.object == double(ob_month_calendar_event))
                    KVL_CALL_SCRIPT(sc_ob_month_event_process);
                else
                    KVL_CALL_SCRIPT(sc_ob_month_course_process_drawing);
            }
        }
        Store(self, other, pass.g, pass.masks, pass.counts);
    }

    const VXRValue popup = One(self, other, double(ob_month_day_window));
    if (Live(self, other, popup) && Flag(KVL_FIELD(popup, visible).Get())) {
        const double shown = VIEWS_NUM(month, show_more, -1);
        const double mask = shown >= 0 && shown < 42 ? Num(Elem(KVL_FIELD(month, calendar_fill).Get(), int(shown)), 0) : 0;
        KVL_FIELD(popup, h) = PopupHeight(mask > 0 ? uint64_t(mask) : 0, VIEWS_GLOBAL_NUM(event_height_min),
                                          VIEWS_GLOBAL_NUM(event_height_max));
        KVL_CALL(instance_destroy, double(ob_month_calendar_event_day_window));
        for (double object : {double(ob_month_chore_event), double(ob_month_calendar_event), double(ob_month_course_event)})
            KVL_WITH(object) KVL_CALL(event_user, 0);
    }
    KVL_FIELD(month, update) = true;
    return result;
}
