// Input through the program's entry: SDL events pushed into SDL's queue
// while a run records its input (-record) reach the keyboard and mouse
// phases through the host's event pump; the same game played back from that
// file (-playback), with no events pushed, raises the same events with the
// same typed text and pointer, on the virtual clock.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "runtime/run/input/input_state.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/sdl_event_support.h"

using hosttest::Entry;
using hosttest::g_log;
using hosttest::Log;
using sdltest::Button;
using sdltest::Key;
using sdltest::Motion;
using sdltest::Text;
using sdltest::Wheel;

namespace {

enum : int { kStep = 3, kKeyboard = 5, kMouse = 6, kKeyPress = 9, kKeyRelease = 10 };
enum : int { kGlobalLeft = 50, kGlobalLeftPressed = 53, kGlobalLeftReleased = 56, kWheelUp = 60 };
enum : int { K1 = 100001 };

const std::vector<std::string> kCodes = {
    "kvl_Object_ob_k_KeyPress_72", "kvl_Object_ob_k_KeyRelease_72", "kvl_Object_ob_k_Keyboard_73",
    "kvl_Object_ob_k_KeyPress_8",  "kvl_Object_ob_k_Mouse_50",      "kvl_Object_ob_k_Mouse_53",
    "kvl_Object_ob_k_Mouse_56",    "kvl_Object_ob_k_Mouse_60",      "kvl_Object_ob_k_Step_2"};
const char* const kGame = R"(
  "header": {"speed": 30},
  "objects": [{"name": "ob_k", "events": [{"event": "KeyPress", "subtype": 72},
                                          {"event": "KeyRelease", "subtype": 72},
                                          {"event": "Keyboard", "subtype": 73}, {"event": "KeyPress", "subtype": 8},
                                          {"event": "Mouse", "subtype": 50}, {"event": "Mouse", "subtype": 53},
                                          {"event": "Mouse", "subtype": 56}, {"event": "Mouse", "subtype": 60},
                                          {"event": "Step", "subtype": 2}]}],
  "rooms": [{"name": "rm", "speed": 30, "instances": [{"id": 100001, "object": "ob_k"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])";

// The events pushed at the end of each frame (seen in the next one): a
// click and drag, typing "hi" and deleting the "i", a wheel turn.
const std::map<int, std::vector<SDL_Event>> kSession = {
    {1, {Motion(12, 12), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 12, 12)}},
    {2, {Motion(40, 30)}},
    {3, {Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 41, 31)}},
    {4, {Key(SDL_KEYDOWN, SDLK_h, SDL_SCANCODE_H), Text("h")}},
    {5, {Key(SDL_KEYUP, SDLK_h, SDL_SCANCODE_H), Key(SDL_KEYDOWN, SDLK_i, SDL_SCANCODE_I), Text("i")}},
    {6, {Key(SDL_KEYUP, SDLK_i, SDL_SCANCODE_I), Key(SDL_KEYDOWN, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE)}},
    {7, {Key(SDL_KEYUP, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), Wheel(0, 1)}},
};
constexpr int kFrames = 9;

// What each end step read: the frame, the typed text, the pointer.
using Trace = std::vector<std::tuple<int, std::string, int, int>>;
Trace s_trace;
bool s_push = false;

void AtEndStep(const Entry& e, CInstance*) {
    if (e.type != kStep) return;
    s_trace.emplace_back(e.frame, IO_String_Get(), g_MousePosX[0], g_MousePosY[0]);
    auto it = kSession.find(e.frame);
    if (!s_push || it == kSession.end()) return;
    for (SDL_Event event : it->second) EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class HostInput : public hosttest::HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        hosttest::g_onEvent = AtEndStep;
        s_trace.clear();
        // Files of their own: the cases may run at once in separate processes.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_game = Write("host_input_" + name + ".ios", kCodes, kGame);
        m_dump = ::testing::TempDir() + "host_input_" + name + ".rec";
        std::remove(m_dump.c_str());
    }
    void TearDown() override {
        s_push = false;
        std::remove(m_dump.c_str());
        HostRun::TearDown();
    }
    int RunWith(const char* option, bool push) {
        s_trace.clear();
        s_push = push;
        return Run({"-game", m_game, option, m_dump, "--kv-virtual-clock", "--kv-frames", std::to_string(kFrames)});
    }
    std::string m_game, m_dump;
};

}  // namespace

TEST_F(HostInput, PushedEventsRecordedThenPlayedBackGiveTheSameRun) {
    ASSERT_EQ(RunWith("-record", true), 0) << m_console.text;
    // Frame n + 1 sees what was pushed at the end of frame n.
    Log input;
    for (const Entry& e : g_log)
        if (e.type != kStep) input.push_back(e);
    EXPECT_EQ(input, (Log{{2, kMouse, kGlobalLeftPressed, K1},
                          {2, kMouse, kGlobalLeft, K1},
                          {3, kMouse, kGlobalLeft, K1},
                          {4, kMouse, kGlobalLeftReleased, K1},
                          {5, kKeyPress, 72, K1},
                          {6, kKeyRelease, 72, K1},  // keys in code order
                          {6, kKeyboard, 73, K1},
                          {7, kKeyPress, 8, K1},
                          {8, kMouse, kWheelUp, K1}}));
    EXPECT_EQ(std::get<1>(s_trace[5]), "hi") << "frame 6 has both characters";
    EXPECT_EQ(std::get<1>(s_trace[6]), "h") << "frame 7 deleted the last";
    EXPECT_EQ(s_trace[2], (std::tuple<int, std::string, int, int>{3, "", 40, 30})) << "the drag";
    const Log recorded = g_log;
    const Trace trace = s_trace;

    // Played back with nothing pushed: the same bytes.
    ASSERT_EQ(RunWith("-playback", false), 0) << m_console.text;
    EXPECT_EQ(hosttest::Bytes(g_log), hosttest::Bytes(recorded));
    EXPECT_EQ(s_trace, trace);
}

TEST_F(HostInput, NothingPushedNothingPlayedRaisesNoInputEvents) {
    ASSERT_EQ(RunWith("-record", false), 0);
    for (const Entry& e : g_log) EXPECT_EQ(e.type, kStep) << e;
    EXPECT_EQ(int(g_log.size()), kFrames);
}
