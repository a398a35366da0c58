// Tavrin's start area against plain C++ doing the same work, in one run, on
// a Tavrin started in this process (its own start-up, the data file the
// build wrote, SDL's offscreen driver):
//  - one controller frame: the cursor rules of the step event over 500
//    single-line text fields and 200 month-view events, the pre-draw with
//    the window at the room's size, and the GUI end drawing a toast,
//    against the same tests as a plain C++ loop over the same fields
//    (pointer in rectangle, the flags) and the same window and toast
//    calculations, with the same draw calls (goal: at most 3x);
//  - the initialiser's create event (an ob_globals instance made and run)
//    against setting the same globals from C++: every global it leaves,
//    stored again as a fresh copy of its value (arrays rebuilt element by
//    element) through the runtime's global stores, with the same two
//    calendar records made (goal: at most 5x).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/start/cursor_rules.h"
#include "app/start/toast.h"
#include "app/start/window_follow.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/string.h"

namespace {

constexpr int kTextFields = 500;
constexpr int kMonthEvents = 200;
constexpr int kOther = 7, kDraw = 8, kStep = 3;
constexpr int kPreDraw = 76, kGuiEnd = 75;

using benchtavrin::Builtin;
// A few frames first: the room has taken the window's size.
kvplatform::HostRun* Tavrin() { return benchtavrin::Start(3); }

VXRValue Asset(const char* name) { return Builtin("asset_get_index", {VXRValue(name)}); }
VXRValue Global(const char* name) { return Builtin("variable_global_get", {VXRValue(name)}); }
double Number(const VXRValue& v) { return Builtin("real", {v}).AsReal(); }

// ---------------------------------------------------------------------------
// One controller frame
// ---------------------------------------------------------------------------

// A text field as the plain loop sees it.
struct Field {
    double x, y, w, h;
    bool disabled, readonly;
};
struct MonthEvent {
    bool middle, start, end;
};

// The fields and events, the same on both sides: placed away from the
// pointer and not being dragged, so that every rule looks at all of them.
std::vector<Field> g_fields;
std::vector<MonthEvent> g_events;
CInstance* g_controller = nullptr;

bool SetUpFrame() {
    if (g_controller) return true;
    if (Tavrin() == nullptr) return false;
    const VXRValue line = Asset("ob_text_line"), event = Asset("ob_month_calendar_event");
    for (int i = 0; i < kTextFields; ++i) {
        const Field f{double(10 + i % 40 * 20), double(400 + i / 40 * 20), 18, 18, false, false};
        g_fields.push_back(f);
        const VXRValue id = Builtin("instance_create_layer", {VXRValue(f.x), VXRValue(f.y), VXRValue("la_12"), line});
        for (const auto& [name, value] : {std::pair{"w", f.w}, {"h", f.h}})
            Builtin("variable_instance_set", {id, VXRValue(name), VXRValue(value)});
        Builtin("variable_instance_set", {id, VXRValue("disabled"), VXRValue(false)});
        Builtin("variable_instance_set", {id, VXRValue("readonly"), VXRValue(false)});
    }
    for (int i = 0; i < kMonthEvents; ++i) {
        g_events.push_back({false, false, false});
        const VXRValue id = Builtin("instance_create_layer", {VXRValue(0), VXRValue(0), VXRValue("la_12"), event});
        for (const char* name : {"change_middle", "change_start", "change_end"})
            Builtin("variable_instance_set", {id, VXRValue(name), VXRValue(false)});
    }
    const VXRValue controller = Builtin("instance_find", {Asset("ob_persistent"), VXRValue(0)});
    g_controller = CInstance::Find(int(Number(controller)));
    Builtin("variable_instance_set", {controller, VXRValue("notification_text"), VXRValue("Saved to the server")});
    return g_controller != nullptr;
}

void KeepToast() { g_controller->SetTimer(10, 200); }

void BM_Ours_ControllerFrame(benchmark::State& state) {
    if (!SetUpFrame()) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    for (auto _ : state) {
        KeepToast();
        gamedata::Perform_Event(g_controller, g_controller, kStep, 0);
        gamedata::Perform_Event(g_controller, g_controller, kDraw, kPreDraw);
        gamedata::Perform_Event(g_controller, g_controller, kDraw, kGuiEnd);
    }
}

// The same tests in plain C++: the pointer against every field's rectangle
// (what the widgets' pointer test does) and its flags, the events' drag
// flags, the window against the room, the pointer against the window and
// the toast's layout, drawn with the same calls.
void BM_Plain_ControllerFrame(benchmark::State& state) {
    if (!SetUpFrame()) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    const VXRValue pill = Asset("sp_pill"), font = Global("font_button_bold"), mainFont = Global("font_main");
    const VXRValue text("Saved to the server"), inverse = Global("primary_inverse"), primary = Global("primary");
    const double heightMid = Number(Global("height_mid")), highlight = Number(Global("alpha_highlight"));
    for (auto _ : state) {
        KeepToast();
        const double mx = Number(Builtin("variable_global_get", {VXRValue("mouse_x")}));
        const double my = Number(Builtin("variable_global_get", {VXRValue("mouse_y")}));
        const auto probe = [&](tavrin::CursorRule rule) {
            using tavrin::CursorHit;
            if (rule == tavrin::CursorRule::TextLine) {
                for (const Field& f : g_fields)
                    if (mx >= f.x && mx <= f.x + f.w && my >= f.y && my <= f.y + f.h && !f.disabled && !f.readonly)
                        return CursorHit::Match;
            } else if (rule == tavrin::CursorRule::MonthEvent) {
                for (const MonthEvent& e : g_events) {
                    const CursorHit hit = tavrin::EventDragHit(e.middle, e.start, e.end);
                    if (hit != CursorHit::None) return hit;
                }
            }
            return CursorHit::None;
        };
        benchmark::DoNotOptimize(tavrin::PickCursor(probe));

        const double rw = Number(Builtin("variable_global_get", {VXRValue("room_width")}));
        const double rh = Number(Builtin("variable_global_get", {VXRValue("room_height")}));
        const double ww = Number(Builtin("window_get_width")), wh = Number(Builtin("window_get_height"));
        benchmark::DoNotOptimize(tavrin::FollowWindow(rw, rh, ww, wh));
        benchmark::DoNotOptimize(tavrin::PointerOutsideWindow(Number(Builtin("display_mouse_get_x")),
                                                              Number(Builtin("display_mouse_get_y")), ww, wh));

        Builtin("draw_set_font", {font});
        tavrin::ToastInputs in{};
        in.roomWidth = rw;
        in.roomHeight = rh;
        in.textWidth = Number(Builtin("string_width", {text}));
        in.heightMid = heightMid;
        in.pillWidth = Number(Builtin("sprite_get_width", {pill}));
        in.alphaHighlight = highlight;
        in.stepsLeft = g_controller->GetTimer(10);
        in.fps = Number(Builtin("game_get_speed", {VXRValue(0)}));
        const tavrin::ToastLayout t = tavrin::LayoutToast(in);
        for (const tavrin::ToastPiece& p : t.pieces)
            Builtin("draw_sprite_ext", {pill, VXRValue(p.frame), VXRValue(p.x), VXRValue(p.y), VXRValue(p.xscale),
                                        VXRValue(p.yscale), VXRValue(p.rotation), inverse,
                                        VXRValue(t.backgroundAlpha)});
        Builtin("draw_set_colour", {primary});
        Builtin("draw_set_halign", {VXRValue(1)});
        Builtin("draw_set_valign", {VXRValue(1)});
        Builtin("draw_set_alpha", {VXRValue(t.alpha)});
        Builtin("draw_text", {VXRValue(t.textX), VXRValue(t.textY), text});
        Builtin("draw_set_alpha", {VXRValue(1)});
        Builtin("draw_set_halign", {VXRValue(0)});
        Builtin("draw_set_valign", {VXRValue(0)});
        Builtin("draw_set_font", {mainFont});
    }
}

// ---------------------------------------------------------------------------
// The initialiser
// ---------------------------------------------------------------------------

// The records the initialiser makes (two calendars a run) go after each
// run, on both sides, so that every run starts alike.
void RemoveCalendars() { Builtin("instance_destroy", {Asset("ob_calendar")}); }

void BM_Ours_Initialiser(benchmark::State& state) {
    if (Tavrin() == nullptr) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    const VXRValue globals = Asset("ob_globals");
    for (auto _ : state) {
        Builtin("instance_create_depth", {VXRValue(0), VXRValue(0), VXRValue(0), globals});
        RemoveCalendars();
    }
}

// A fresh copy of a value: arrays rebuilt element by element.
VXRValue Copy(const VXRValue& v) {
    if (v.Kind() != VALUE_ARRAY) return v;
    VXRValue out = Builtin("array_create", {VXRValue(v.ArrayLength())});
    for (int i = 0; i < v.ArrayLength(); ++i) out.SetElement(i, Copy(v[i]));
    return out;
}

void BM_Plain_Initialiser(benchmark::State& state) {
    if (Tavrin() == nullptr) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    // Every global as the initialiser leaves it, by slot.
    std::vector<std::pair<int, VXRValue>> values;
    VXRValue global;
    global.kind = VALUE_OBJECT;
    global.pObj = g_pGlobal;
    const VXRValue names = Builtin("variable_instance_get_names", {global});
    for (int i = 0; i < names.ArrayLength(); ++i) {
        const VXRValue name = names[i];
        const int slot = Code_Variable_Find_Slot_From_Global_Name(RValueText(&name));
        if (slot >= 0) values.emplace_back(slot, Builtin("variable_global_get", {name}));
    }
    const VXRValue calendar = Asset("ob_calendar"), layer("la_10");
    for (auto _ : state) {
        for (auto& [slot, value] : values) {
            VXRValue fresh = Copy(value);
            Variable_SetValue_Direct(g_pGlobal, slot, ARRAY_INDEX_NO_INDEX, &fresh);
        }
        for (int i = 0; i < 2; ++i) Builtin("instance_create_layer", {VXRValue(0), VXRValue(0), layer, calendar});
        RemoveCalendars();
    }
    state.counters["globals"] = double(values.size());
}

BENCHMARK(BM_Ours_ControllerFrame);
BENCHMARK(BM_Plain_ControllerFrame);
BENCHMARK(BM_Ours_Initialiser);
BENCHMARK(BM_Plain_Initialiser);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Start area time / plain C++ time on the same work:");
    reporter.AddPair("controller frame, 500 fields + 200 events + toast", "BM_Ours_ControllerFrame",
                     "BM_Plain_ControllerFrame", 3);
    reporter.AddPair("initialiser create event / the same globals from C++", "BM_Ours_Initialiser",
                     "BM_Plain_Initialiser", 5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
