#pragma once
// The `tavrin` program run in this process (TavrinHarness) in a 1280 x 800
// window, for the tests that walk a user's path here first to read where
// each control stands, then press there in the real program's window: the
// instances' variables read, clicks pushed once the room has settled, and
// text put into a field as its keys would.
#include <SDL2/SDL.h>

#include "platform/main_window.h"
#include "tests/app/window_pixels.h"
#include "tests/support/tavrin_harness.h"

namespace apptest {

class InProcessWalk {
public:
    bool Begin() {
        if (!h.Start()) return false;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        return h.StepFrames(3) && h.RoomName() == "rm_login";
    }
    double Object(const char* name) { return Real(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return Real(h.CallBuiltin("instance_find", {Object(object), 0})); }
    kvtest::OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return Real(Var(id, name)); }
    bool Has(double id, const char* name) {
        return id >= 0 && Real(h.CallBuiltin("instance_exists", {id})) > 0.5 &&
               Real(h.CallBuiltin("is_undefined", {Var(id, name)})) < 0.5;
    }
    kvtest::OwnedValue At(const kvtest::OwnedValue& a, int i) { return h.CallBuiltin("array_get", {a, i}); }
    int Length(const kvtest::OwnedValue& a) { return int(Real(h.CallBuiltin("array_length", {a}))); }
    Rect Of(double id) { return {int(Num(id, "x")), int(Num(id, "y")), int(Num(id, "w")), int(Num(id, "h"))}; }
    template <class Done>
    bool StepUntil(int frames, Done done) {
        for (int i = 0; i < frames && !done(); ++i)
            if (!h.StepFrames(1)) return false;
        return done();
    }
    // A click once the room has settled (and past the second-click window).
    void Click(const Rect& r) {
        h.StepFrames(30);
        h.Click(r.cx(), r.cy());
        h.StepFrames(2);
    }
    // The field clicked, then given `text`.
    void Type(double field, const char* text) {
        Click(Of(field));
        Put(field, text);
    }
    // The field, already taking the keys, given `text`.
    void Put(double field, const char* text) {
        h.CallBuiltin("variable_instance_set", {field, "text_actual", text});
        h.CallBuiltin("variable_instance_set", {field, "change", kvtest::OwnedValue::Bool(true)});
        h.StepFrames(2);
    }

    TavrinHarness h;

private:
    static double Real(const kvtest::OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
};

}  // namespace apptest
