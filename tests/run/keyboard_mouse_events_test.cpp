// The keyboard and mouse phases: which events a step raises from the input
// state and in what order, the hit point of instances on room and UI layers,
// hover states with enter and leave, and the instances a pass skips.
#include "runtime/run/input/keyboard_mouse_events.h"

#include "tests/support/input_event_fixture.h"

using inputtest::Entry;
using inputtest::g_log;
using inputtest::InputEvents;
using inputtest::Log;

namespace {

// Mouse subtypes used below.
enum {
    LEFT = 0,
    NONE = 3,
    LEFT_PRESSED = 4,
    LEFT_RELEASED = 7,
    ENTER = 10,
    LEAVE = 11,
    G_LEFT = 50,
    G_LEFT_PRESSED = 53,
    G_LEFT_RELEASED = 56,
    WHEEL_UP = 60,
    WHEEL_DOWN = 61
};

// Loads three objects with separate jobs, so a log shows only events its instances have handlers
// for: button has no enter or leave, hover has nothing else, and keys has no mouse events.
class Phases : public InputEvents {
protected:
    void SetUp() override {
        InputEvents::SetUp();
        LoadObjects({{"button",
                      {{"Mouse", LEFT},
                       {"Mouse", NONE},
                       {"Mouse", LEFT_PRESSED},
                       {"Mouse", LEFT_RELEASED},
                       {"Mouse", G_LEFT},
                       {"Mouse", G_LEFT_PRESSED},
                       {"Mouse", G_LEFT_RELEASED},
                       {"Mouse", WHEEL_UP},
                       {"Mouse", WHEEL_DOWN}}},
                     {"hover", {{"Mouse", ENTER}, {"Mouse", LEAVE}}},
                     {"keys",
                      {{"Keyboard", 0},
                       {"Keyboard", 1},
                       {"Keyboard", 65},
                       {"Keyboard", 5},
                       {"KeyPress", 0},
                       {"KeyPress", 1},
                       {"KeyPress", 65},
                       {"KeyRelease", 0},
                       {"KeyRelease", 1},
                       {"KeyRelease", 65}}}});
    }
    static void MouseAt(int x, int y) {
        g_MouseX = x;
        g_MouseY = y;
    }
    // Only the entries of one event type.
    static Log OfType(int type) {
        // Filtering keeps the log's order, so a comparison with the result still checks the order
        // of events within that type.
        Log out;
        for (const Entry& e : g_log)
            if (e.type == type) out.push_back(e);
        return out;
    }
    // These are positions in the list given to LoadObjects, so the two must be reordered together.
    enum { BUTTON, HOVER, KEYS };
};

// Each log entry is step number, event type, subtype and instance id; type 6 is the mouse. Press
// and release come from comparing the button mask with that of the step before, so the same mask
// in steps 1 and 2 gives one press.
TEST_F(Phases, ClickHeldAcrossAStepBoundary) {
    CInstance* b = Place(BUTTON, 10, 10, 20, 20);
    MouseAt(15, 15);
    g_DoMouseButton = 1;
    Step();  // went down
    Step();  // still held
    g_DoMouseButton = 0;
    Step();  // went up
    const int id = b->i_id;
    // The step that presses also raises the held events, after the press ones. The step that
    // releases counts as having no button down, so NONE appears there beside the release and LEFT
    // does not.
    EXPECT_EQ(OfType(6), (Log{{1, 6, LEFT_PRESSED, id},
                              {1, 6, G_LEFT_PRESSED, id},
                              {1, 6, LEFT, id},
                              {1, 6, G_LEFT, id},
                              {2, 6, LEFT, id},
                              {2, 6, G_LEFT, id},
                              {3, 6, NONE, id},
                              {3, 6, LEFT_RELEASED, id},
                              {3, 6, G_LEFT_RELEASED, id}}));
}

TEST_F(Phases, ButtonEventsGoOnlyToInstancesUnderTheMouseGlobalOnesToAll) {
    CInstance* under = Place(BUTTON, 0, 0, 10, 10);
    CInstance* away = Place(BUTTON, 50, 50, 10, 10);
    MouseAt(9, 9);  // right and bottom edges lie outside: (10, 10) would miss
    Step();
    EXPECT_EQ(OfType(6), (Log{{1, 6, NONE, under->i_id}}));
    // Only the entries are dropped. The step count runs on, which is why the next ones carry 2.
    g_log.clear();
    g_DoMouseButton = 1;
    Step();
    // The order is by subtype first and instance second: both instances get G_LEFT_PRESSED before
    // either gets a held event. The instance at (50, 50) receives only the global subtypes.
    EXPECT_EQ(OfType(6), (Log{{2, 6, LEFT_PRESSED, under->i_id},
                              {2, 6, G_LEFT_PRESSED, under->i_id},
                              {2, 6, G_LEFT_PRESSED, away->i_id},
                              {2, 6, LEFT, under->i_id},
                              {2, 6, G_LEFT, under->i_id},
                              {2, 6, G_LEFT, away->i_id}}));
}

TEST_F(Phases, WheelUpWinsOverDownInOneStep) {
    CInstance* b = Place(BUTTON, 100, 100, 1, 1);
    g_MouseWheelUp = g_MouseWheelDown = 1;
    Step();
    // Only the down flag is set again. Step 2 raises WHEEL_DOWN, so the first step must have used
    // up the up flag, which would otherwise win once more. The log has no NONE entry either: the
    // mouse is not over the instance, and wheel events reach it all the same.
    g_MouseWheelDown = 1;
    Step();
    EXPECT_EQ(OfType(6), (Log{{1, 6, WHEEL_UP, b->i_id}, {2, 6, WHEEL_DOWN, b->i_id}}));
}

TEST_F(Phases, EnterAndLeaveFollowTheHoverState) {
    CInstance* h = Place(HOVER, 10, 10, 10, 10);
    MouseAt(0, 0);
    Step();  // outside from the start: the record begins "outside", no leave
    MouseAt(12, 12);
    Step();  // enter
    Step();  // still inside: nothing
    MouseAt(40, 40);
    Step();  // leave
    EXPECT_EQ(OfType(6), (Log{{2, 6, ENTER, h->i_id}, {4, 6, LEAVE, h->i_id}}));
    // The low two bits hold the present state, 1 for inside and 2 for outside, and the two bits
    // above hold the XOR with the state before. Leaving gives 2 | ((1 ^ 2) << 2) = 2 | 12 = 14;
    // one more quiet step would bring it back to 2.
    EXPECT_EQ(h->m_nMouseOver, 2 | ((1 ^ 2) << 2)) << "outside, changed since the step before";
}

// The object is listed under both enter and leave, so a pass over each list would reach it twice.
// One test turns the starting state 2 into 1 | 12 = 13; a second would compare 1 with 1 and leave
// plain 1, losing the change.
TEST_F(Phases, AnObjectWithEnterAndLeaveIsTestedOncePerStep) {
    CInstance* h = Place(HOVER, 10, 10, 10, 10);
    MouseAt(12, 12);
    Step();
    // Tested twice, the second test would see no change and clear bit 2.
    EXPECT_EQ(h->m_nMouseOver, 1 | ((2 ^ 1) << 2));
    EXPECT_EQ(OfType(6), (Log{{1, 6, ENTER, h->i_id}}));
}

TEST_F(Phases, UiLayerInstancesAreHitInGuiAndViewSpace) {
    // The room view scrolled by 1000: room position = window + 1000; GUI
    // space is the window at half scale; views map windows 1:1 less 5.
    g_MouseEventServices.roomMouse = [](int* x, int* y) {
        *x += 1000;
        *y += 1000;
    };
    g_MouseEventServices.windowToGui = [](int x, int y, float* gx, float* gy) {
        *gx = x / 2.0f;
        *gy = y / 2.0f;
    };
    g_MouseEventServices.viewRelative = [](int x, int y, float* vx, float* vy) {
        *vx = float(x - 5);
        *vy = float(y - 5);
    };
    // With the mouse at window (12, 12), this instance is tested at 1012, inside 1010 to 1015. The
    // GUI one is tested at 12 / 2 = 6 and the view one at 12 - 5 = 7, both inside 5 to 10.
    CInstance* room = Place(BUTTON, 1010, 1010, 5, 5);
    CInstance* gui = Place(BUTTON, 5, 5, 5, 5, 0x4 | INSTANCE_FLAG_UI_LAYER | INSTANCE_FLAG_UI_LAYER_GUI);
    CInstance* view = Place(BUTTON, 5, 5, 5, 5, 0x4 | INSTANCE_FLAG_UI_LAYER);
    // Covers 10 to 15, which holds the raw window position 12 but not the GUI position 6, so it
    // would be hit only if the conversion were left out.
    CInstance* missed = Place(BUTTON, 10, 10, 5, 5, 0x4 | INSTANCE_FLAG_UI_LAYER_GUI | INSTANCE_FLAG_UI_LAYER);
    MouseAt(12, 12);
    Step();
    EXPECT_EQ(OfType(6), (Log{{1, 6, NONE, room->i_id}, {1, 6, NONE, gui->i_id}, {1, 6, NONE, view->i_id}}));
    (void)missed;
}

TEST_F(Phases, HiddenWindowOrOverlayRaisesNoMouseEvents) {
    Place(BUTTON, 0, 0, 10, 10);
    g_MouseEventServices.windowVisible = [] { return false; };
    Step();
    // Puts the window service back to its default, so that in the second step the overlay alone is
    // what holds events back.
    g_MouseEventServices = {};
    g_MouseEventServices.overlayOwnsMouse = [] { return true; };
    g_MouseEventServices.overlayOwnsKeyboard = [] { return true; };
    Step();
    EXPECT_EQ(g_log, Log{});
}

// Types 5, 9 and 10 are held, pressed and released. For each of them a step raises either the
// "any" subtype 1 or the "none" subtype 0, after the events of the single keys.
TEST_F(Phases, KeyboardEventsOfATapAQuietStepAndAHeldKey) {
    CInstance* k = Place(KEYS, 0, 0, 1, 1);
    const int id = k->i_id;
    Step();  // nothing happened
    FakeKeyDown(65);
    // Down and up both fall before the step, so a tap must be remembered rather than read from the
    // key's present state. Step 2 therefore raises held, pressed and released together.
    FakeKeyUp(65);
    Step();  // tapped between two steps
    FakeKeyDown(65);
    Step();  // pressed and held
    Step();  // held
    EXPECT_EQ(OfType(5).size() + OfType(9).size() + OfType(10).size(), g_log.size());
    // Steps 3 and 4 mix the two subtypes: a key that is held but not let go gives 1 for type 5 and
    // 0 for type 10 in the same step.
    EXPECT_EQ(g_log, (Log{{1, 5, 0, id},
                          {1, 9, 0, id},
                          {1, 10, 0, id},
                          {2, 5, 65, id},
                          {2, 9, 65, id},
                          {2, 10, 65, id},
                          {2, 5, 1, id},
                          {2, 9, 1, id},
                          {2, 10, 1, id},
                          {3, 5, 65, id},
                          {3, 9, 65, id},
                          {3, 5, 1, id},
                          {3, 9, 1, id},
                          {3, 10, 0, id},
                          {4, 5, 65, id},
                          {4, 5, 1, id},
                          {4, 9, 0, id},
                          {4, 10, 0, id}}));
}

TEST_F(Phases, KeysBelowEightRaiseNothingOfTheirOwn) {
    CInstance* k = Place(KEYS, 0, 0, 1, 1);
    // The object does have a handler for key 5, so its absence from the log is not for want of
    // one. The key does not count as "any key" either: all three types raise subtype 0.
    FakeKeyDown(5);
    Step();
    EXPECT_EQ(g_log, (Log{{1, 5, 0, k->i_id}, {1, 9, 0, k->i_id}, {1, 10, 0, k->i_id}}));
}

TEST_F(Phases, PlaybackSeedsTheAnyKeyEvents) {
    CInstance* k = Place(KEYS, 0, 0, 1, 1);
    IO_Start_Step();
    // Set between the start of the step and the keyboard phase, where starting the step cannot
    // overwrite it. No single key is down, so the "any key" event for type 5 rests on this value
    // alone, while pressed and released still give 0.
    g_IO_AnySpecialKeysDown = 1;  // as a played-back frame leaves it
    HandleKeyboard();
    EXPECT_EQ(g_log, (Log{{1, 5, 1, k->i_id}, {1, 9, 0, k->i_id}, {1, 10, 0, k->i_id}}));
}

TEST_F(Phases, APassSkipsInstancesMadeDuringItAndThoseGone) {
    CInstance* first = Place(KEYS, 0, 0, 1, 1);
    CInstance* marked = Place(KEYS, 0, 0, 1, 1, 0x4 | INSTANCE_FLAG_MARKED);
    CInstance* deactivated = Place(KEYS, 0, 0, 1, 1, 0x4 | INSTANCE_FLAG_DEACTIVATED);
    CInstance* made = nullptr;
    inputtest::g_onEvent = [&](CInstance*) {
        // The check limits this to one new instance; otherwise each later event would add another.
        if (!made) made = Place(KEYS, 0, 0, 1, 1);
    };
    HandleKey(0);
    // The first pass gives its event to the first instance only, though a second one exists by the
    // time it ends. The second pass reaches both. The entries carry step 0 because no step was
    // started.
    HandleKey(0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_log, (Log{{0, 5, 0, first->i_id}, {0, 5, 0, first->i_id}, {0, 5, 0, made->i_id}}));
    (void)marked;
    (void)deactivated;
}

// Keys at both ends of the walk's word-sized groups, each with all three
// events (the any-key events have no handler here).
class KeyTable : public InputEvents {
protected:
    void SetUp() override {
        InputEvents::SetUp();
        // The groups are eight keys wide: 8 and 15 are the two ends of one, 16 and 23 of the next,
        // and 24 and 128 each begin another. A walk that is off by one at a boundary would miss or
        // repeat one of them.
        std::vector<std::pair<std::string, int>> events;
        for (const char* kind : {"Keyboard", "KeyPress", "KeyRelease"})
            for (int key : {8, 15, 16, 23, 24, 128}) events.push_back({kind, key});
        LoadObjects({{"keys", events}});
        Place(0, 0, 0, 1, 1);
    }
    // The walk's (event type, key) pairs.
    static std::vector<std::pair<int, int>> Events() {
        std::vector<std::pair<int, int>> out;
        for (const Entry& e : g_log) out.push_back({e.type, e.subtype});
        return out;
    }
};

// The cases write the key tables directly. A pressed key raises the held event too, even when its
// down entry is 0, but a key that is both down and pressed raises it only once. A release alone
// raises just type 10.
TEST_F(KeyTable, EveryKeyOfTheTablesRaisesItsEventsInKeyOrder) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t*, int>> set;  // table, key: set to 1
        std::vector<std::pair<int, int>> events;    // (type, key)
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"first key held", {{g_IO_KeyDown, 8}}, {{5, 8}}},
        {"last of a group pressed", {{g_IO_KeyPressed, 15}}, {{5, 15}, {9, 15}}},
        {"first of the next released", {{g_IO_KeyReleased, 16}}, {{10, 16}}},
        {"held and pressed", {{g_IO_KeyDown, 128}, {g_IO_KeyPressed, 128}}, {{5, 128}, {9, 128}}},
        {"scattered",
         {{g_IO_KeyReleased, 128}, {g_IO_KeyDown, 23}, {g_IO_KeyReleased, 8}, {g_IO_KeyPressed, 24}},
         {{10, 8}, {5, 23}, {5, 24}, {9, 24}, {10, 128}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, entries set by one case would still raise events in the next.
        IO_Key_Clear_All();
        g_log.clear();
        for (auto [table, key] : c.set) table[key] = 1;
        HandleKeyboard();
        EXPECT_EQ(Events(), c.events);
    }
}

// The walk must read each group when it gets there instead of working from a copy made at the
// start. A group that was quiet at first, such as that of 24, can have work by then, while the
// release of 16 comes too late and adds no (10, 16).
TEST_F(KeyTable, AHandlerChangingLaterKeysIsSeenEarlierKeysAreNot) {
    // Key 8's handler presses 15 (its own group) and 24 (a later, quiet
    // group); 24's press releases 16, which the walk has passed.
    inputtest::g_onEvent = [](CInstance*) {
        const int key = gamedata::Current_Event_Number;
        if (gamedata::Current_Event_Type == 5 && key == 8) g_IO_KeyPressed[15] = g_IO_KeyPressed[24] = 1;
        if (gamedata::Current_Event_Type == 9 && key == 24) g_IO_KeyReleased[16] = 1;
    };
    g_IO_KeyDown[8] = 1;
    HandleKeyboard();
    EXPECT_EQ(Events(), (std::vector<std::pair<int, int>>{{5, 8}, {5, 15}, {9, 15}, {5, 24}, {9, 24}}));
}

}  // namespace

namespace {

// Objects listed in index order: one with only a leave event before one
// with both, so the test pass finds them in the other order.
class Hover : public InputEvents {
protected:
    void SetUp() override {
        InputEvents::SetUp();
        LoadObjects({{"leaver", {{"Mouse", LEAVE}}}, {"both", {{"Mouse", ENTER}, {"Mouse", LEAVE}}}});
    }
    // Positions in the LoadObjects list above; the leave order tested below depends on LEAVER
    // being the lower index.
    enum { LEAVER, BOTH };
};

TEST_F(Hover, LeaveEventsFollowTheObjectListsOrder) {
    // Created in the reverse of their object order, so the expected leave order cannot come from
    // the order of creation.
    CInstance* both = Place(BOTH, 0, 0, 10, 10);
    CInstance* leaver = Place(LEAVER, 0, 0, 10, 10);
    g_MouseX = g_MouseY = 5;
    Step();
    // The leaver went inside in this step as well but has no enter handler. Its state must still
    // be recorded, or it could not leave in the next step.
    EXPECT_EQ(g_log, (Log{{1, 6, ENTER, both->i_id}}));
    g_log.clear();
    g_MouseX = 50;
    Step();
    EXPECT_EQ(g_log, (Log{{2, 6, LEAVE, leaver->i_id}, {2, 6, LEAVE, both->i_id}}));
}

TEST_F(Hover, AnInstanceDestroyedByAnEarlierHandlerGetsNoEvent) {
    CInstance* first = Place(BOTH, 0, 0, 10, 10);
    CInstance* second = Place(BOTH, 0, 0, 10, 10);
    // Both instances are under the mouse, so the second is due an enter of its own. The first
    // one's handler marks it before that is delivered, so the flag has to be checked again at each
    // delivery.
    inputtest::g_onEvent = [second](CInstance*) { second->m_Instflags |= INSTANCE_FLAG_MARKED; };
    g_MouseX = g_MouseY = 5;
    Step();
    EXPECT_EQ(g_log, (Log{{1, 6, ENTER, first->i_id}}));
}

}  // namespace
