// The day/week view's shared helpers (views_shared.h).
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/code.h"
#include "app/start/day.h"
#include "app/views/views_shared.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/timing.h"
#include "runtime/run/frame_loop.h"

namespace tavrin::views {

double DayOf(double moment) { return tavrin::DayOfMoment(moment); }

double FirstShown(CInstance* self, CInstance* other, double viewDate, int days) {
    const double day = DayOf(viewDate);
    const int weekday = int(Num(KVL_CALL(date_get_weekday, day)));
    return FirstShownDay(day, weekday, days);
}

int ControllerDays(CInstance* self, CInstance* other) {
    const VXRValue days = One(self, other, double(assets::object::ob_days));
    return ShownDays(VIEWS_NUM(days, days, 7));
}

bool WholeDay([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    const bool zoom24 = Text(KVL_GLOBAL(day_display_type).Get()) == "24";
    return WholeDayAxis(zoom24, VIEWS_GLOBAL_NUM(school_start_time_default), VIEWS_GLOBAL_NUM(school_end_time_default));
}

double MinuteWidth([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, double w, int days) {
    // A strip 1440 wide showing one day gives 1 pixel per minute; seven days share the same width.
    if (WholeDay(self, other)) return w / (ShownDays(days) * 24.0 * 60.0);
    // School times are minutes of the day: 480 to 960 on a strip 960 wide gives 2 pixels per
    // minute.
    return w / (VIEWS_GLOBAL_NUM(school_end_time_default) - VIEWS_GLOBAL_NUM(school_start_time_default));
}

bool StudentOnOwn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    const bool student = Flag(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2));
    return student && !Flag(KVL_GLOBAL(loaded_student_from_teacher).Get());
}

bool Permission([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, int i) {
    return Flag(Elem(KVL_GLOBAL(permissions).Get(), i));
}

// An active_event left pointing at a destroyed item counts as none, so callers get either a live
// instance or kNoone and need no further test of their own.
VXRValue DetailsItem(CInstance* self, CInstance* other, double object) {
    const VXRValue details = One(self, other, object);
    if (!Live(self, other, details)) return kNoone;
    const VXRValue item = TAVRIN_FIELD_OR(details, active_event, kNoone);
    return Live(self, other, item) ? item : VXRValue(kNoone);
}

bool AnyDetailsOpen(CInstance* self, CInstance* other) {
    using namespace assets::object;
    for (double object : {double(ob_calendar_event_details), double(ob_course_event_details),
                          double(ob_chore_event_details)})
        if (Live(self, other, DetailsItem(self, other, object))) return true;
    return false;
}

VXRValue NewEventCalendar(CInstance* self, CInstance* other) {
    const VXRValue persistent = One(self, other, double(assets::object::ob_persistent));
    if (Flag(VIEWS_NUM(persistent, ban_create_new_event, 0))) return kNoone;
    const bool own = StudentOnOwn(self, other);
    if (own && !Permission(self, other, 5) && !Permission(self, other, 6)) return kNoone;
    // Permission 6 is for the notes and 5 for the No School events. A student holding both gets
    // the notes calendar, one holding only 5 gets the other, and anybody not on a student's own
    // account gets the notes.
    const bool notes = !(own && !Permission(self, other, 6));
    return notes ? KVL_GLOBAL(neutral_id).Get() : KVL_GLOBAL(impactful_id).Get();
}

// Must run before FillEventItem, which builds on the readonly value it finds: the false set here
// is the only place in these helpers where the lock is lowered.
void StartEventItem(CInstance* self, [[maybe_unused]] CInstance* other, double indent) {
    KVL_SELF(calendar_event_index) = -1.0;
    KVL_SELF(start_date) = -1.0;
    KVL_SELF(end_date) = -1.0;
    KVL_SELF(start_time) = 0.0;
    KVL_SELF(end_time) = 0.0;
    KVL_SELF(title) = "";
    KVL_SELF(description) = "";
    KVL_SELF(calendar) = -1.0;
    KVL_SELF(save) = true;
    KVL_SELF(readonly) = false;
    const VXRValue unplaced = kvl::Array{-1.0};
    KVL_SELF(draw_array) = kvl::Array{unplaced};
    KVL_SELF(mouse_hover) = false;
    KVL_SELF(update) = true;
    KVL_SELF(indent) = indent;
    KVL_SELF(change_start) = false;
    KVL_SELF(change_middle) = false;
    KVL_SELF(change_end) = false;
    KVL_SELF(link_id) = kNoone;
}

void FillEventItem(CInstance* self, CInstance* other, const VXRValue& row, int index, bool ownStudent) {
    KVL_SELF(start_date) = Elem(row, 0);
    KVL_SELF(end_date) = Elem(row, 1);
    KVL_SELF(start_time) = Elem(row, 2);
    KVL_SELF(end_time) = Elem(row, 3);
    KVL_SELF(title) = Elem(row, 4);
    KVL_SELF(description) = Elem(row, 5);
    const VXRValue calendar = Elem(row, 6);
    KVL_SELF(calendar) = calendar;
    KVL_SELF(recover) = Elem(row, 7);
    KVL_SELF(save) = Elem(row, 8);
    KVL_SELF(calendar_event_index) = double(index);
    // Starts from the item's present readonly, so filling an item again from an editable row does
    // not unlock it. A row whose element 8 is 0 locks the item whoever has the account open.
    bool readonly = Flag(TAVRIN_SELF_OR(readonly, false)) || !Flag(Elem(row, 8));
    const std::string unique = Text(TAVRIN_FIELD_OR(calendar, unique_id, ""));
    if (unique == "impactful")
        readonly = readonly || (ownStudent && !Permission(self, other, 5));
    else if (unique == "neutral")
        readonly = readonly || (ownStudent && !Permission(self, other, 6));
    // No School events are left out of this lock, so one whose calendar has the google flag still
    // depends only on its save field and permission 5.
    if (unique != "impactful" && Flag(TAVRIN_FIELD_OR(calendar, google, false))) readonly = true;
    KVL_SELF(readonly) = readonly;
}

// The scheduler is called through the script table, as any script calls
// another by its asset.
void ReplanAfterRebuild(CInstance* self, CInstance* other, const VXRValue& holder) {
    // A holder that is gone takes the light replan too. The flag is lowered before the script
    // runs, so the whole plan is asked for once and later rebuilds are light.
    if (Live(self, other, holder) && Flag(TAVRIN_FIELD_OR(holder, uninitiated, false))) {
        KVL_FIELD(holder, uninitiated) = false;
        KVL_CALL_SCRIPT_INDEX(sc_ai_change, true, true);
    } else {
        KVL_CALL_SCRIPT_INDEX(sc_ai_change, false, false);
    }
}

VXRValue MakeScrollbar(CInstance* self, CInstance* other) {
    const VXRValue bar = KVL_CALL(instance_create_layer, KVL_BUILTIN(x), Num(KVL_BUILTIN(y).Get()) + 10, "la_10",
                                  double(assets::object::ob_scrollbar));
    // Read before KVL_WITH, inside which id would be the bar's own.
    const VXRValue part = KVL_BUILTIN(id).Get();
    KVL_WITH(bar) {
        KVL_SELF(h) = 10.0;
        KVL_SELF(parent_id) = part;
        // Runs as the bar, after h and parent_id are set, so that its event finds both.
        KVL_CALL(event_user, 0);
    }
    return bar;
}

// The field keeps its old number afterwards, so whoever reads it later has to ask surface_exists
// first, as KeepSurface does.
void FreeSurface(CInstance* self, CInstance* other) {
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (tavrin::IsIndexValue(surface) && bool(KVL_CALL(surface_exists, surface))) KVL_CALL(surface_free, surface);
}

namespace {

// The kept surfaces by their size, and the area they were kept under.
constexpr size_t kMostKeptSurfaces = 160;
// Where a part was last stamped into the area.
struct Stamped {
    // Raised by StampDue after a repaint and lowered by StampWanted when it records the stamp.
    bool due = false;
    double x = 0, y = 0, surface = -1, into = -1;
};
// A stamp waiting for the area's end of drawing.
struct Waiting {
    // Only the handle is held, not the pixels: what is drawn is the surface's content at the time
    // of FlushStamps, while place and size are those of the request.
    VXRValue surface;
    double x = 0, y = 0, w = 0, h = 0;
    bool copy = false;
};
// The pool, the stamp records and the waiting stamps all belong to the one area in `area` and are
// dropped together when it changes. Keeping any of them longer would compare or draw against an
// area that is gone.
struct KeptSurfaces {
    double area = kNoone;
    // A multimap, since several surfaces of equal size may be kept at once. The key is the
    // surface's real size in whole pixels.
    std::multimap<std::pair<int, int>, VXRValue> bySize;
    std::unordered_map<double, Stamped> stamps;  // by the part's id
    std::vector<Waiting> waiting;
};
KeptSurfaces g_kept;

// The kept surfaces are those of the area running now: others are freed.
bool KeepUnderArea(CInstance* self, CInstance* other) {
    const bool dayRoom = Num(KVL_BUILTIN(room).Get()) == double(assets::room::rm_day_week);
    const VXRValue area = dayRoom ? One(self, other, double(assets::object::ob_days_bottom)) : VXRValue(kNoone);
    const double id = Live(self, other, area) ? Num(area) : kNoone;
    // Leaving the room changes the id to kNoone and so frees the pool as well. The new id is
    // stored after the freeing, because FreeKeptSurfaces sets area back to kNoone.
    if (id != g_kept.area) {
        FreeKeptSurfaces(self, other);
        g_kept.area = id;
    }
    return id != kNoone;
}

}  // namespace

std::pair<double, double> SurfaceSize(CInstance* self, CInstance* other, double w, double h) {
    constexpr double kBand = 32;
    if (!KeepUnderArea(self, other)) return {w, h};
    // A height of 70.6 is floored to 70 and becomes 96, three bands; 64 stays 64. The width is
    // never rounded up.
    return {w, std::ceil(std::floor(h) / kBand) * kBand};
}

bool FitSurface(CInstance* self, CInstance* other, const VXRValue& surface, double w, double h) {
    const auto [sw, sh] = SurfaceSize(self, other, w, h);
    // Surfaces have whole pixel sizes while w may have a fraction: without the floor a width of
    // 100.5 would never match and the surface would be resized on every call.
    if (Num(KVL_CALL(surface_get_width, surface)) == std::floor(sw) &&
        Num(KVL_CALL(surface_get_height, surface)) == std::floor(sh))
        return true;
    KVL_CALL(surface_resize, surface, sw, sh);
    return false;
}

VXRValue TakeSurface(CInstance* self, CInstance* other, double w, double h) {
    const auto [sw, sh] = SurfaceSize(self, other, w, h);
    if (KeepUnderArea(self, other)) {
        // Cut to whole pixels to match the keys GiveBackSurface stores: 100.5 by 96 looks for 100
        // by 96.
        const std::pair<int, int> size{int(sw), int(sh)};
        auto found = g_kept.bySize.find(size);
        while (found != g_kept.bySize.end() && found->first == size) {
            const VXRValue surface = found->second;
            // Taken out of the pool before the test, so a surface handed out has one owner and one
            // lost while kept is dropped. Equal keys lie side by side, so the walk ends at the
            // first other size.
            found = g_kept.bySize.erase(found);
            if (bool(KVL_CALL(surface_exists, surface))) return surface;
        }
    }
    return KVL_CALL(surface_create, sw, sh);
}

void GiveBackSurface(CInstance* self, CInstance* other) {
    // Without its record the id counts as never stamped, so a later stamp under it is wanted
    // again.
    g_kept.stamps.erase(Num(KVL_BUILTIN(id).Get()));
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    // Cleared before anything else can return, so the part no longer points to a surface that
    // another may take, and a second call finds nothing to give.
    KVL_SELF(surface) = -1.0;
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) return;
    // KeepUnderArea may empty the pool first when the area has changed, so the count is read after
    // it. With 160 surfaces kept, the next one is freed.
    if (!KeepUnderArea(self, other) || g_kept.bySize.size() >= kMostKeptSurfaces) {
        KVL_CALL(surface_free, surface);
        return;
    }
    // Measured from the surface and not from the part's w and h, since the height may have been
    // rounded up to a band.
    const int w = int(Num(KVL_CALL(surface_get_width, surface))), h = int(Num(KVL_CALL(surface_get_height, surface)));
    g_kept.bySize.emplace(std::pair<int, int>{w, h}, surface);
}

// Frees only surfaces lying in the pool; those still held by parts stay theirs. Waiting stamps are
// dropped undrawn.
void FreeKeptSurfaces(CInstance* self, CInstance* other) {
    for (const auto& [size, surface] : g_kept.bySize)
        if (bool(KVL_CALL(surface_exists, surface))) KVL_CALL(surface_free, surface);
    g_kept.bySize.clear();
    g_kept.stamps.clear();
    g_kept.waiting.clear();
    g_kept.area = kNoone;
}

void StampDue(CInstance* self, CInstance* other, const VXRValue& part) {
    // The index makes a record for a part never stamped before. StampWanted then no longer sees it
    // as fresh, but due alone is enough to want the stamp.
    if (Live(self, other, part) && KeepUnderArea(self, other)) g_kept.stamps[Num(part)].due = true;
}

bool StampWanted(CInstance* self, CInstance* other, const VXRValue& area, double x, double y) {
    // Stamps outside the kept area are not recorded, so the answer there is always true.
    if (!KeepUnderArea(self, other) || !Live(self, other, area) || Num(area) != g_kept.area) return true;
    const double surface = Num(TAVRIN_SELF_OR(surface, -1.0), -1), into = VIEWS_NUM(area, surface, -1);
    const auto [found, fresh] = g_kept.stamps.try_emplace(Num(KVL_BUILTIN(id).Get()));
    Stamped& last = found->second;
    const bool wanted = fresh || last.due || Flag(VIEWS_NUM(area, update, 0)) || last.x != x || last.y != y ||
                        last.surface != surface || last.into != into;
    // Recorded before the stamp is made, so a caller told true must go on to StampInto; otherwise
    // the next call finds nothing changed and the pixels stay missing. A part moved from y 40 to
    // 60 gets true once, then false while all stays as it is.
    last = {false, x, y, surface, into};
    return wanted;
}

void StampInto(CInstance* self, CInstance* other, const VXRValue& area, double x, double y, bool copy) {
    const VXRValue surface = TAVRIN_SELF_OR(surface, -1.0);
    if (KeepUnderArea(self, other) && Live(self, other, area) && Num(area) == g_kept.area) {
        // The part's w x h of its surface (SurfaceSize).
        const double w = std::floor(Num(TAVRIN_SELF_OR(w, 0.0)));
        // At least one pixel high: a height of 0.4 is stamped as 1, and 70.6 as 70, without the
        // spare rows of its band.
        const double h = std::floor(std::max(Num(TAVRIN_SELF_OR(h, 0.0)), 1.0));
        g_kept.waiting.push_back({surface, x, y, w, h, copy});
        return;
    }
    const VXRValue into = VIEWS_NUM(area, surface, -1);
    if (!tavrin::IsIndexValue(into) || !bool(KVL_CALL(surface_exists, into))) return;
    KVL_CALL(surface_set_target, into);
    // Blending is global drawing state, so it is switched on again below; left off, everything
    // drawn later would overwrite instead of blend.
    if (copy) KVL_CALL(gpu_set_blendenable, false);
    KVL_CALL(draw_surface, surface, x, y);
    if (copy) KVL_CALL(gpu_set_blendenable, true);
    KVL_CALL(surface_reset_target);
}

void FlushStamps(CInstance* self, CInstance* other) {
    std::vector<Waiting> waiting;
    // The queue is emptied before the checks, so stamps that cannot be drawn now are dropped
    // rather than carried into a later frame.
    waiting.swap(g_kept.waiting);
    if (waiting.empty() || Num(KVL_BUILTIN(id).Get()) != g_kept.area) return;
    const VXRValue into = KVL_SELF(surface).Get();
    if (!tavrin::IsIndexValue(into) || !bool(KVL_CALL(surface_exists, into))) return;
    KVL_CALL(surface_set_target, into);
    bool blending = true;
    for (const Waiting& w : waiting) {
        // The part may have lost or freed its surface since it asked; only its own stamp is left
        // out.
        if (!tavrin::IsIndexValue(w.surface) || !bool(KVL_CALL(surface_exists, w.surface))) continue;
        // Equal means the state is wrong for this stamp, as a copy needs blending off. Copy flags
        // false, true, true, false switch it twice, not once for each stamp.
        if (blending == w.copy) {
            blending = !w.copy;
            KVL_CALL(gpu_set_blendenable, blending);
        }
        KVL_CALL(draw_surface_part, w.surface, 0, 0, w.w, w.h, w.x, w.y);
    }
    if (!blending) KVL_CALL(gpu_set_blendenable, true);
    KVL_CALL(surface_reset_target);
}

// Answering true also counts one paint, so ask only when the paint will follow. The first
// kFirstPaintsAFrame paints of a frame pass whatever the time; further ones pass only while less
// than kFirstPaintWindow has gone by since g_lasttime. A new frame number starts the count again.
bool FirstPaintFits() {
    static int64_t frame = -1;
    static int painted = 0;
    if (g_GlobalGameFrame.load() != frame) {
        frame = g_GlobalGameFrame.load();
        painted = 0;
    }
    if (painted >= kFirstPaintsAFrame && Timing_Time() - g_lasttime >= kFirstPaintWindow) return false;
    ++painted;
    return true;
}

SurfaceKept KeepSurface(CInstance* self, CInstance* other) {
    const double w = Num(KVL_SELF(w).Get()), h = Num(KVL_SELF(h).Get());
    const VXRValue surface = KVL_SELF(surface).Get();
    // Surfaces are volatile and can vanish between frames, so the handle is tested on each call,
    // and a new one needs update raised to be painted at all.
    if (!tavrin::IsIndexValue(surface) || !bool(KVL_CALL(surface_exists, surface))) {
        KVL_SELF(surface) = KVL_CALL(surface_create, w + 1, h + 1);
        KVL_SELF(update) = true;
        return SurfaceKept::kMade;
    }
    if (Num(KVL_CALL(surface_get_width, surface)) == std::floor(w) &&
        Num(KVL_CALL(surface_get_height, surface)) == std::floor(h))
        return SurfaceKept::kAsItWas;
    KVL_CALL(surface_resize, surface, w, h);
    // The day width follows the new width: 700 over seven shown days gives 100.
    KVL_SELF(day_w) = w / ShownDays(Num(KVL_SELF(days).Get()));
    KVL_SELF(update) = true;
    return SurfaceKept::kResized;
}

void Hatch(CInstance* self, CInstance* other, double x0, double bw, double hh) {
    // The lines take whatever colour and alpha are set, so the caller sets those and the target
    // beforehand.
    for (const Line& l : HatchLines(x0, bw, hh)) KVL_CALL(draw_line, l.x0, l.y0, l.x1, l.y1);
}

}  // namespace tavrin::views
