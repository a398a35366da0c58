// Touch gestures end to end: SDL finger events (and the mouse events SDL
// makes from the first finger) pushed into SDL's queue (dummy video driver),
// pumped through the input glue, copied by the step's input transfer and
// recognised in the mouse phase; a finger of devices 1-9 (which only input
// playback fills) is written into the device tables as playback writes them; on a virtual clock of 60 steps a second and
// a screen of 100 dots per inch. Each script gives the gesture events with
// the instances that got them and the interesting keys of their data maps.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/sdl_input.h"
#include "runtime/core/timing.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/run/input/gestures.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "tests/support/input_event_fixture.h"

namespace {

constexpr int kGesture = 13;
// The gesture times are counted in these steps: a limit of 0.16 s is first passed after ten of
// them (0.1667 s), as nine make 0.15 s.
constexpr int64_t kStepTime = 16667;  // microseconds

// The virtual clock in microseconds. It moves only when a test advances it, so the timing does not
// depend on the speed of the machine.
int64_t g_now = 0;

// One delivered gesture event: step, subtype, instance and the map's keys
// named in the script's key list that the map holds, as "key=value".
struct Seen {
    int step, subtype, id;
    std::string data;
    // Lets whole logs be compared at once, so a missing, extra or misplaced event fails the test.
    bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << "{" << s.step << ", " << s.subtype << ", " << s.id << ", \"" << s.data << "\"}";
}
std::vector<Seen> g_seen;
// Read while an event is being delivered, so a test must set it before the steps whose data it
// checks.
std::vector<std::string> g_keys;

// Keys the map lacks are left out, and the others follow the order of g_keys. With isflick,
// rawdiffX and rawposX asked for, a drag start gives "rawdiffX=0 rawposX=110", as it has no
// isflick.
std::string MapText(int index) {
    std::string out;
    CDS_Map* map = GetDsMap(index);
    if (!map) return "no map";
    for (const std::string& key : g_keys) {
        RValue k{};
        VXCreateString(&k, key.c_str());
        if (MapStore* e = map->Find(&k)) {
            char text[64];
            // %g keeps six significant digits, so a scale computed as a float still prints as 0.8.
            std::snprintf(text, sizeof text, "%s%s=%g", out.empty() ? "" : " ", key.c_str(),
                          REAL_RValue_Ex(&e->m_value));
            out += text;
        }
        // The key is a string value created on each pass, so it is freed on each pass, whether it
        // was found or not.
        FREE_RValue(&k);
    }
    return out;
}

// The clock, the screen resolution and the event hook are replaced in SetUp, so that scripts can
// state exact steps and distances. Step numbers in the expected logs count from the first Steps
// call of the test.
class TouchGestures : public inputtest::InputEvents {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // Finger events carry positions from 0 to 1, and turning them back into pixels takes a
        // window of known size. It stays hidden and is shared by the suite.
        s_window = SDL_CreateWindow("touch", 0, 0, 800, 600, SDL_WINDOW_HIDDEN);
        ASSERT_NE(s_window, nullptr) << SDL_GetError();
    }
    static void TearDownTestSuite() {
        SDL_DestroyWindow(s_window);
        SDL_Quit();
    }

    void SetUp() override {
        InputEvents::SetUp();
        SDLInput_Reset();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // Touches and gestures are kept in globals, so one left unfinished by an earlier test
        // would go on in this one.
        CleanGestures();
        ResetGestureThresholds();
        g_GestureServices = {};
        // At 100 dots per inch, 10 pixels are 0.1 inch, which makes distances in the scripts easy
        // to read.
        g_GestureServices.dpiX = g_GestureServices.dpiY = [] { return 100.0f; };
        g_now = 1000000;
        g_TimingClock.time = [] { return g_now; };
        g_seen.clear();
        g_keys = {"tapcount", "isflick", "rawposX", "rawposY"};
        m_mouseFinger = -1;
        // "pad" has every instance gesture, "all" every global one; "late"
        // the tap only.
        std::vector<std::pair<std::string, int>> instanceEvents, globalEvents;
        // The global form of a gesture has the instance form's number plus 64: a tap is 0 for the
        // instance touched and 64 for the global listener.
        for (int k = 0; k <= 12; ++k) {
            instanceEvents.push_back({"Gesture", k});
            globalEvents.push_back({"Gesture", k + 64});
        }
        // Place takes the index in this list: 0 is "pad", 1 is "all", 2 is "late".
        LoadObjects({{"pad", instanceEvents}, {"all", globalEvents}, {"late", {{"Gesture", 0}}}});
        inputtest::g_onEvent = [](CInstance* self) {
            // The map is turned into text here because its index is valid only during the event;
            // outside gesture events it is -1.
            g_seen.push_back({g_IOFrameCount, gamedata::Current_Event_Number, self->i_id, MapText(g_EventDataMapIndex)});
        };
    }
    void TearDown() override {
        // Played-back devices were written straight into the device tables, so their buttons have
        // to be cleared here, or they would still be down in the next test.
        for (const auto& [id, device] : m_played) IO_Button_Clear_All(device);
        CleanGestures();
        ResetGestureThresholds();
        g_GestureServices = {};
        g_TimingClock.time = nullptr;
        SDLInput_Reset();
        InputEvents::TearDown();
    }

    // Fingers in window pixels; the first one down while no finger carries
    // the mouse also makes SDL's mouse events, as SDL does. A finger given a
    // device by PlayedBack is that device of input playback instead.
    void Finger(Uint32 type, SDL_FingerID id, int x, int y) {
        // A played-back finger skips SDL and the glue. It writes the held state of the device's
        // first button, the current button and the position, and leaves the edges to the step.
        if (auto played = m_played.find(id); played != m_played.end()) {
            const int d = played->second;
            g_IO_ButtonDown[d * IO_BUTTONS] = type != SDL_FINGERUP ? 1 : 0;
            g_IO_CurrentButton[d] = type != SDL_FINGERUP ? 1 : 0;
            g_MousePosX[d] = x;
            g_MousePosY[d] = y;
            return;
        }
        SDL_Event e{};
        e.tfinger.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        // Normalised by the window's size: x = 120 becomes 0.15, which the glue can scale back to
        // 120.
        e.tfinger.x = float(x) / 800.0f;
        e.tfinger.y = float(y) / 600.0f;
        e.tfinger.windowID = SDL_GetWindowID(s_window);
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        // The first finger down while none carries the mouse takes it, and keeps it until it
        // lifts. Fingers that land later send no mouse events, even after the first one has gone.
        if (type == SDL_FINGERDOWN && m_mouseFinger < 0) m_mouseFinger = int(id);
        if (m_mouseFinger != int(id)) return;
        SDL_Event m{};
        if (type == SDL_FINGERMOTION) {
            m.motion.type = SDL_MOUSEMOTION;
            // SDL's mark for a mouse event made from a touch, which lets a receiver tell it from a
            // real mouse.
            m.motion.which = SDL_TOUCH_MOUSEID;
            m.motion.windowID = e.tfinger.windowID;
            m.motion.x = x;
            m.motion.y = y;
        } else {
            m.button.type = type == SDL_FINGERDOWN ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
            m.button.which = SDL_TOUCH_MOUSEID;
            m.button.windowID = e.tfinger.windowID;
            m.button.button = SDL_BUTTON_LEFT;
            m.button.x = x;
            m.button.y = y;
        }
        ASSERT_EQ(SDL_PushEvent(&m), 1);
        // Cleared after the button-up has been sent, so the carrying finger still releases the
        // mouse and the next finger down can take it.
        if (type == SDL_FINGERUP) m_mouseFinger = -1;
    }
    // Call this before the finger's first Down, or that press goes through SDL as a live finger.
    void PlayedBack(SDL_FingerID id, int device) { m_played[id] = device; }
    void Down(SDL_FingerID id, int x, int y) { Finger(SDL_FINGERDOWN, id, x, y); }
    void Move(SDL_FingerID id, int x, int y) { Finger(SDL_FINGERMOTION, id, x, y); }
    void Up(SDL_FingerID id, int x, int y) { Finger(SDL_FINGERUP, id, x, y); }

    // n frames: the queued events through the glue, then the step.
    static void Steps(int n = 1) {
        // The queue is emptied in the first pass, so further passes are frames in which nothing
        // moves. That is how Steps(11) holds a finger still.
        for (int i = 0; i < n; ++i) {
            SDL_Event e;
            while (SDL_PollEvent(&e)) SDLInput_HandleEvent(e);
            SDLInput_UpdateEvents();
            // The clock moves before the step, so the step sees the time at its own end.
            g_now += kStepTime;
            Step();
        }
    }

    static SDL_Window* s_window;
    int m_mouseFinger = -1;
    std::map<SDL_FingerID, int> m_played;
};
SDL_Window* TouchGestures::s_window = nullptr;

// Further live fingers stay in the pointer records (the virtual keys read
// them); devices 1-9 are input playback's, and a live finger never writes
// them.
TEST_F(TouchGestures, FurtherFingersStayInThePointerRecordsAndLeaveDevicesOneToNineToPlayback) {
    // The three fingers fill records 0, 1 and 2 in the order they land; the first one also carries
    // the mouse.
    Down(7, 100, 50);
    Down(8, 200, 60);
    Down(9, 300, 70);
    SDL_Event e;
    while (SDL_PollEvent(&e)) SDLInput_HandleEvent(e);
    SDLInput_UpdateEvents();
    // The held flag is the top bit, so a record in use has a negative state.
    EXPECT_LT(g_InputEvents[1].state, 0);  // what the step's virtual keys read
    EXPECT_EQ(g_InputEvents[1].x, 200);
    EXPECT_EQ(g_InputEvents[2].y, 70);
    g_now += kStepTime;
    Step();
    // Device 0 gets its press from the mouse events of the first finger. The other two fingers
    // leave devices 1 and 2 untouched.
    EXPECT_EQ(IO_Button_Down(1, 0), 1);
    EXPECT_EQ(IO_Button_Down(1, 1), 0);
    EXPECT_EQ(IO_Button_Down(1, 2), 0);
    PlayedBack(20, 1);
    Down(20, 222, 33);
    Steps();
    EXPECT_EQ(IO_Button_Down(1, 1), 1);
    EXPECT_EQ(g_MousePosX[1], 222) << "the live finger in record 1 writes nothing there";
    // Lifting the live finger of record 1 must not release device 1, which the played-back finger
    // still holds.
    Up(8, 200, 60);
    Steps();
    EXPECT_EQ(IO_Button_Down(1, 1), 1);
    EXPECT_EQ(IO_Button_Released(1, 1), 0);
    Up(7, 100, 50);
    Steps();
    EXPECT_EQ(IO_Button_Down(1, 0), 0);
    // Finger 9 is still down, but it landed while finger 7 had the mouse, so it is the newly
    // landed finger 11 that drives device 0.
    Down(11, 10, 10);
    Steps();
    EXPECT_EQ(IO_Button_Down(1, 0), 1) << "device 0 is free again: the mouse carries the new finger";
    EXPECT_EQ(g_MouseX, 10);
}

TEST_F(TouchGestures, CountingModeTapsCountUpWithOneDoubleTap) {
    const int pad = Place(0, 100, 100, 50, 50)->i_id;
    // Placed away from the touch at 120,120, because a global gesture reaches its listener
    // wherever the finger is.
    const int all = Place(1, 600, 500, 10, 10)->i_id;
    for (int tap = 0; tap < 3; ++tap) {
        // Each tap takes two steps and is reported in the step of its release: 2, 4 and 6. The
        // position given is that of the press, 120, not of the release at 121.
        Down(1, 120, 120);
        Steps();
        Up(1, 121, 120);
        Steps();
    }
    Steps(8);
    // The count goes on to 3, but the double tap (1 and 65) comes with the second tap only.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{2, 0, pad, "tapcount=1 rawposX=120 rawposY=120"},
                                         {2, 64, all, "tapcount=1 rawposX=120 rawposY=120"},
                                         {4, 0, pad, "tapcount=2 rawposX=120 rawposY=120"},
                                         {4, 64, all, "tapcount=2 rawposX=120 rawposY=120"},
                                         {4, 1, pad, "rawposX=120 rawposY=120"},
                                         {4, 65, all, "rawposX=120 rawposY=120"},
                                         {6, 0, pad, "tapcount=3 rawposX=120 rawposY=120"},
                                         {6, 64, all, "tapcount=3 rawposX=120 rawposY=120"}}));
    EXPECT_TRUE(g_Gestures.empty()) << "the tap times out";
    EXPECT_TRUE(g_TouchActions.empty());
}

TEST_F(TouchGestures, PlainModeTapWaitsAndASecondTapMakesADoubleTapOnly) {
    // Without tap counting, a tap has to wait until a second one can no longer follow, so it is
    // reported late: released in step 2, sent in step 8.
    g_GestureUseTapCount = false;
    const int pad = Place(0, 100, 100, 50, 50)->i_id;
    Down(1, 110, 110);
    Steps();
    Up(1, 110, 110);
    Steps(6);  // 100 ms after the release: nothing yet
    EXPECT_TRUE(g_seen.empty());
    Steps();
    EXPECT_EQ(g_seen, (std::vector<Seen>{{8, 0, pad, "tapcount=1 rawposX=110 rawposY=110"}}));

    g_seen.clear();
    Down(1, 110, 110);
    Steps();
    Up(1, 110, 110);
    Steps();
    // Pressed again one step after the release, inside the waiting time. The two taps merge into
    // the double tap in step 12, which carries the second press's position, 112.
    Down(1, 112, 110);
    Steps();
    Up(1, 112, 110);
    // Long enough for a waiting tap to have been sent if one were left.
    Steps(10);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{12, 1, pad, "rawposX=112 rawposY=110"}})) << "no tap event";
}

TEST_F(TouchGestures, PlainModeSecondPressHeldGivesTheTapAndADragAtThePress) {
    g_GestureUseTapCount = false;
    g_keys = {"tapcount", "rawstartposX"};
    const int pad = Place(0, 100, 100, 50, 50)->i_id;
    Down(1, 110, 110);
    Steps();
    Up(1, 110, 110);
    Steps();
    Down(1, 111, 110);
    // The second press is in step 3, and step 13 is the first one more than 0.16 s later. The tap
    // held back until then goes out with the drag start, and both carry the second press's
    // position.
    Steps(12);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{13, 0, pad, "tapcount=1 rawstartposX=111"},
                                         {13, 2, pad, "rawstartposX=111"}}))
        << "the double tap held past the drag time sends the tap and starts a drag there";
}

TEST_F(TouchGestures, HoldsAndDragsWithAndWithoutFlick) {
    g_keys = {"isflick", "rawdiffX", "rawposX"};
    const int pad = Place(0, 100, 100, 50, 50)->i_id;
    Down(1, 110, 110);
    // The press is in step 1; ten steps later, in step 11, 0.1667 s have passed and the drag
    // begins without any movement.
    Steps(11);  // held still: a drag after 0.16 s
    ASSERT_EQ(g_seen, (std::vector<Seen>{{11, 2, pad, "rawdiffX=0 rawposX=110"}}));
    g_seen.clear();
    Move(1, 130, 110);
    Steps();
    Move(1, 150, 110);
    Steps();
    Steps();  // unmoved: no dragging event
    Up(1, 150, 110);
    Steps();
    // rawdiffX is the movement of the last step, not of the whole drag. The finger rested before
    // lifting, so the end has 0 and no flick.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{12, 3, pad, "rawdiffX=20 rawposX=130"},
                                         {13, 3, pad, "rawdiffX=20 rawposX=150"},
                                         {15, 4, pad, "isflick=0 rawdiffX=0 rawposX=150"}}));

    g_seen.clear();
    Down(1, 120, 120);
    Steps();
    Move(1, 220, 120);  // 0.1 inch in one step: a drag at once
    Steps();
    Move(1, 320, 120);  // 100 pixels in 1/60 s: 60 inches a second
    Steps();
    Up(1, 320, 120);
    Steps();
    // The drag start still carries the press position, 120, and no movement; the first dragging
    // event comes a step later. Lifting at full speed sets isflick, and the flick event (5)
    // follows the drag end (4) in the same step.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{17, 2, pad, "rawdiffX=0 rawposX=120"},
                                         {18, 3, pad, "rawdiffX=100 rawposX=320"},
                                         {19, 4, pad, "isflick=1 rawdiffX=100 rawposX=320"},
                                         {19, 5, pad, "rawdiffX=100 rawposX=320"}}));
}

TEST_F(TouchGestures, PinchesOutAndInEndWhenAFingerLifts) {
    // Gestures read the device tables, and a live second finger writes nothing there. Finger 2
    // must therefore be device 1 of playback for the recogniser to see two touches.
    PlayedBack(2, 1);
    g_keys = {"relativescale", "absolutescale", "rawmidpointX", "touch2"};
    const int pad = Place(0, 100, 100, 300, 100)->i_id;
    // Both fingers move before the one step, so the recogniser sees them change together.
    auto fingers = [this](int left, int right) {
        Move(1, left, 150);
        Move(2, right, 150);
        Steps();
    };
    Down(1, 240, 150);
    Down(2, 260, 150);
    Steps();
    fingers(235, 265);  // 0.05 inch each: no pinch yet
    fingers(220, 280);  // 0.2 inch apart from where they touched: a pinch, first updated next step
    fingers(200, 300);  // the start: 1 inch apart
    fingers(210, 290);  // 0.8 inch
    fingers(190, 310);  // 1.2 inch
    Up(2, 310, 150);
    Steps();
    // The fingers can raise other gestures as well, so only the pinch numbers 6 to 9 are compared.
    std::vector<Seen> pinch;
    for (const Seen& s : g_seen)
        if (s.subtype >= 6 && s.subtype <= 9) pinch.push_back(s);
    // The relative scale compares with the previous step, the absolute one with the start. At 0.8
    // inch both are 0.8; at 1.2 inch they are 1.2 / 0.8 = 1.5 and 1.2 / 1.0 = 1.2. The end event
    // has 1 for both.
    EXPECT_EQ(pinch, (std::vector<Seen>{{4, 6, pad, "relativescale=1 absolutescale=1 rawmidpointX=250 touch2=1"},
                                        {5, 7, pad, "relativescale=0.8 absolutescale=0.8 rawmidpointX=250 touch2=1"},
                                        {6, 8, pad, "relativescale=1.5 absolutescale=1.2 rawmidpointX=250 touch2=1"},
                                        {7, 9, pad, "relativescale=1 absolutescale=1 rawmidpointX=250 touch2=1"}}));
}

TEST_F(TouchGestures, FingersMovingTogetherStartNoPinch) {
    PlayedBack(2, 1);
    Place(0, 100, 100, 300, 100);
    Down(1, 200, 150);
    Down(2, 260, 150);
    Steps();
    // Each finger moves 0.2 inch a step, but they stay 60 pixels apart. Travel alone must not
    // count as a pinch; the distance between the fingers has to change.
    for (int i = 1; i <= 4; ++i) {
        Move(1, 200 + 20 * i, 150);
        Move(2, 260 + 20 * i, 150);
        Steps();
    }
    for (const Seen& s : g_seen) EXPECT_FALSE(s.subtype >= 6 && s.subtype <= 9) << s;
}

TEST_F(TouchGestures, RotationAcrossPlusYTurnsByAFewDegrees) {
    PlayedBack(2, 1);
    g_keys = {"relativeangle", "absoluteangle"};
    // Covers the whole window, so both fingers are on it throughout the circle.
    const int pad = Place(0, 0, 0, 800, 600)->i_id;
    // Finger 2 circles finger 1 at 100 pixels, from 30 degrees one side of
    // +y (down the screen) to 30 degrees the other side, 2 degrees a step.
    auto at = [](double degrees, int* x, int* y) {
        *x = 400 + int(std::lround(100 * std::sin(degrees * M_PI / 180)));
        *y = 300 + int(std::lround(100 * std::cos(degrees * M_PI / 180)));
    };
    int x = 0, y = 0;
    Down(1, 400, 300);
    // The angle is measured from straight down towards the right: -30 degrees gives 400 - 50, 300
    // + 87, so 350,387.
    at(-30, &x, &y);
    Down(2, x, y);
    Steps();
    for (int step = 1; step <= 30; ++step) {
        at(-30 + 2 * step, &x, &y);
        Move(2, x, y);
        Steps();
    }
    Up(2, x, y);
    Steps();
    std::vector<Seen> rotate;
    for (const Seen& s : g_seen)
        if (s.subtype >= 10 && s.subtype <= 12) rotate.push_back(s);
    // A start, at least one turn and an end are needed for the loop below to check anything.
    ASSERT_GE(rotate.size(), 3u);
    EXPECT_EQ(rotate.front().subtype, 10);
    EXPECT_EQ(rotate.back().subtype, 12);
    for (const Seen& s : rotate) EXPECT_EQ(s.id, pad);
    // The start and the end are left out, as the check is for the turn made in a single step.
    for (size_t i = 1; i + 1 < rotate.size(); ++i) {
        // The text holds the relative angle first, and atof stops at the space after it. The
        // search from the right further down finds the absolute angle.
        const double relative = std::atof(rotate[i].data.substr(rotate[i].data.find('=') + 1).c_str());
        // Rounding to whole pixels at a radius of 100 can shift a direction by about half a
        // degree, hence the wide tolerance. A difference of raw angles that wrapped round would be
        // off by 360.
        EXPECT_NEAR(relative, 2.0, 1.2) << rotate[i] << ": pixel rounding aside, never a jump of nearly 360 degrees";
    }
    const std::string& end = rotate.back().data;
    const double absolute = std::atof(end.substr(end.rfind('=') + 1).c_str());
    // The sweep is 60 degrees in all, but the angle counts from where the rotation was recognised,
    // so it comes out smaller. The sign is positive for a turn that is anticlockwise on the
    // screen.
    EXPECT_GT(absolute, 30);
    EXPECT_LT(absolute, 60);
}

TEST_F(TouchGestures, InstancesOnGuiAndViewLayersAreHitInTheirOwnSpace) {
    g_MouseEventServices.viewRelative = [](int x, int y, float* vx, float* vy) {
        *vx = float(x - 300);
        *vy = float(y);
    };
    // The touch at x = 510 lies in 500 to 550. The view-layer instance at 200 to 250 is hit only
    // through the stub's point, 510 - 300 = 210; tested in window space it would be missed.
    const int gui = Place(0, 500, 0, 50, 50, 0x4 | INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI)->i_id;
    const int view = Place(0, 200, 0, 50, 50, 0x4 | INSTANCE_FLAG_UI_LAYER)->i_id;
    const int room = Place(0, 500, 0, 50, 50)->i_id;
    // With no keys asked for, the data text is empty and only the receivers are compared.
    g_keys = {};
    Down(1, 510, 10);
    Steps();
    Up(1, 510, 10);
    Steps();
    EXPECT_EQ(g_seen, (std::vector<Seen>{{2, 0, gui, ""}, {2, 0, view, ""}, {2, 0, room, ""}}))
        << "GUI space is the window here; the view-relative point is (210, 10)";
}

TEST_F(TouchGestures, AnInstanceCreatedDuringAnEventMissesOnlyThatEvent) {
    const int pad = Place(0, 100, 100, 50, 50)->i_id;
    int late = -1;
    // Replaces the fixture's hook. The new instance is created inside the first tap event, on the
    // same spot, while that event is still being handed out.
    inputtest::g_onEvent = [&](CInstance* self) {
        g_seen.push_back({g_IOFrameCount, gamedata::Current_Event_Number, self->i_id, ""});
        if (late < 0 && gamedata::Current_Event_Number == 0) late = Place(2, 100, 100, 50, 50)->i_id;
    };
    EXPECT_EQ(g_EventDataMapIndex, -1);
    Down(1, 110, 110);
    Steps();
    Up(1, 110, 110);
    Steps();
    Down(1, 110, 110);
    Steps();
    Up(1, 110, 110);
    Steps();
    // The new instance misses the tap of step 2 and gets the one of step 4. It has no double-tap
    // event, so the last entry is for the pad alone.
    EXPECT_EQ(g_seen, (std::vector<Seen>{{2, 0, pad, ""}, {4, 0, pad, ""}, {4, 0, late, ""}, {4, 1, pad, ""}}));
    EXPECT_EQ(g_EventDataMapIndex, -1) << "event_data is -1 outside gesture events";
}

TEST_F(TouchGestures, ThresholdsActFromTheNextStep) {
    const int pad = Place(0, 100, 100, 50, 50)->i_id;
    g_keys = {};
    Down(1, 110, 110);
    // Two steps are well short of the drag time, so nothing has been sent yet.
    Steps(2);
    EXPECT_TRUE(g_seen.empty());
    g_GestureDragTriggerTime = -1;  // a touch still down becomes a drag at its next update
    // The second of these steps shows that the drag starts once, though the limit is still
    // exceeded.
    Steps(2);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{3, 2, pad, ""}}));
}

TEST_F(TouchGestures, TouchHistoryKeepsTheFirstRecordAndTheLatest63) {
    Place(0, 100, 100, 50, 50);
    Down(1, 0, 0);
    Steps();
    // Adds 69 records to the first, one for each step, with x equal to the record's number so that
    // the ones kept can be told apart.
    for (int i = 1; i < 70; ++i) {
        Move(1, i, 0);
        Steps();
    }
    ASSERT_EQ(g_TouchActions.size(), 1u);
    const CTouchAction& t = *g_TouchActions[0];
    EXPECT_EQ(t.m_first.rawX, 0);
    EXPECT_EQ(t.m_first.velX, 0) << "the first record has no velocity";
    EXPECT_EQ(t.Count(), 63);
    // The latest 63 of the records 0 to 69 begin at 69 - 62 = 7. Record 0 is kept apart in
    // m_first.
    EXPECT_EQ(t.At(0).rawX, 7);
    EXPECT_EQ(t.Latest().rawX, 69);
    // One pixel is 0.01 inch, and in 1/60 of a second that makes 0.6 inches a second.
    EXPECT_NEAR(t.Latest().velX, 0.01 / (kStepTime / 1e6), 1e-3) << "inches a second";
    // Copied, because t refers to an object that is removed two steps later and must not be read
    // after that.
    const int uid = t.m_uid;
    Up(1, 69, 0);
    Steps();
    ASSERT_EQ(g_TouchActions.size(), 1u);
    EXPECT_TRUE(g_TouchActions[0]->m_released) << "marked in the step of the release";
    Down(1, 5, 5);
    Steps();
    // The count is 1 again because the new touch was added and the released one dropped, which the
    // new uid confirms.
    ASSERT_EQ(g_TouchActions.size(), 1u) << "removed in the next step";
    EXPECT_NE(g_TouchActions[0]->m_uid, uid) << "a new touch has a new uid";
}

// The program's own install: SDL's dots per inch, 96 when SDL has none.
TEST_F(TouchGestures, DotsPerInchComeFromSdlOrAre96) {
    // Replaces the fixture's fixed 100 dots per inch.
    InstallTouchServices();
    float d = 0, h = 0, v = 0;
    // The driver may report no resolution, so the test asks SDL itself and accepts either result:
    // 96 / h inches for 96 pixels, or exactly 1 with the default.
    const bool known = SDL_GetDisplayDPI(0, &d, &h, &v) == 0 && h > 0;
    EXPECT_FLOAT_EQ(ConvertXDPI(96), known ? 96 / h : 1.0f);
    EXPECT_GT(CalcDistInches(30, 40), 0);
}

}  // namespace
