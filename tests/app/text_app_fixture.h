#pragma once
// The fixture of the text area's application tests: Tavrin started through
// its own start-up, the room's scale into the window (pointer positions are
// given in room pixels and sent in window pixels), instances made on
// "la_10" with variables set after their create event, and variables read
// back as numbers and texts.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/support/tavrin_harness.h"

namespace apptest {

class TextApp : public testing::Test {
protected:
    using OwnedValue = kvtest::OwnedValue;
    void SetUp() override {
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
    }
    void TearDown() override { EXPECT_EQ(h.Finish(), 0); }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Make(const char* object, double x, double y, std::vector<std::pair<const char*, OwnedValue>> vars = {}) {
        const double id = R(h.CallBuiltin("instance_create_layer", {x, y, "la_10", Object(object)}));
        for (auto& [name, value] : vars) Set(id, name, value);
        return id;
    }
    void Set(double id, const char* name, const OwnedValue& v) {
        h.CallBuiltin("variable_instance_set", {id, name, v});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    std::string Str(double id, const char* name) { return Var(id, name).Text(); }
    bool Exists(double id) { return R(h.CallBuiltin("instance_exists", {id})) != 0; }
    // Event `type`, `number` of the instance, run at once.
    void Perform(double id, int type, int number) {
        CInstance* inst = CInstance::Find(int(id));
        gamedata::Perform_Event(inst, inst, type, number);
    }
    int Wx(double x) const { return int(std::lround(x * scaleX)); }
    int Wy(double y) const { return int(std::lround(y * scaleY)); }

    TavrinHarness h;
    double scaleX = 1, scaleY = 1;
};

}  // namespace apptest
