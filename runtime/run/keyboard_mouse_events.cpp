/*
 * Turns the step's input state into object events: HandleKeyboard scans the key tables,
 * HandleMouse the three buttons, the hover state and the wheel, and their events go out through
 * Dispatch. Dispatch takes a creation stamp, and Walk visits the instances of the objects that
 * have the event, leaving out those made later in the pass. The mouse tests share one set of
 * positions, which HandleMouse must take before the first of them.
 */
#include "runtime/run/keyboard_mouse_events.h"

#include <algorithm>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/run/input_state.h"

// A null hook has a fallback: the window counts as visible, no overlay owns the input, and a
// position passes through unconverted.
MouseEventServices g_MouseEventServices;

namespace {

constexpr int kKeyboard = 5, kMouse = 6, kKeyPress = 9, kKeyRelease = 10;
constexpr int kMouseEnter = 10, kMouseLeave = 11;
constexpr uint32_t kSkipped = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ROLLBACK_DESTROY;

// The positions of this step's mouse dispatch (taken once in HandleMouse).
int s_roomX, s_roomY, s_windowX, s_windowY;

// K1: visit(instance) for every eligible instance of the objects that have
// (type, subtype), with c the value the pass took.
template <class Visit>
void Walk(int type, int subtype, int64_t c, Visit visit) {
    // One table index per pair: the press of key 65 is 9 * 256 + 65 = 2369. A subtype of 256 or
    // more would run into the next type.
    const int key = type * 256 + subtype;
    const std::vector<int>& objects = gamedata::obj_has_event[key];
    const size_t count = std::min(size_t(gamedata::obj_numb_event[key] > 0 ? gamedata::obj_numb_event[key] : 0),
                                  objects.size());
    for (size_t k = 0; k < count; ++k) {
        gamedata::CObjectKV* object = gamedata::Object_Data(objects[k]);
        if (!object) continue;
        // Handlers may add instances (made after c, skipped) or drop them:
        // the list is indexed afresh each time.
        for (size_t i = 0; i < object->m_Instances.size(); ++i) {
            CInstance* inst = object->m_Instances[i];
            // The flags are read just before each visit, so an instance that an earlier handler
            // deactivated no longer gets the event.
            if ((inst->m_Instflags & kSkipped) || inst->m_CreateCounter > c) continue;
            visit(inst);
        }
    }
}

bool HasHandlers(int type, int subtype) { return gamedata::obj_numb_event[type * 256 + subtype] > 0; }

// One pass raising (type, subtype) on the instances `accept` lets through.
template <class Accept>
void Dispatch(int type, int subtype, Accept accept) {
    // Without handlers the pass ends before a stamp is used up or a hit test is run.
    if (!HasHandlers(type, subtype)) return;
    const int64_t c = CInstance::ms_CurrentCreateCounter++;
    Walk(type, subtype, c, [&](CInstance* inst) {
        if (accept(inst)) gamedata::Perform_Event(inst, inst, type, subtype);
    });
}

void DispatchAll(int type, int subtype) {
    Dispatch(type, subtype, [](CInstance*) { return true; });
}

// K4.
bool UnderMouse(CInstance* inst) {
    // The instance's layer decides which mouse position it is tested against; the GUI flag wins
    // over the UI layer flag.
    float x = float(s_roomX), y = float(s_roomY);
    if (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER_GUI) {
        if (g_MouseEventServices.windowToGui) {
            g_MouseEventServices.windowToGui(s_windowX, s_windowY, &x, &y);
        } else {
            x = float(s_windowX);
            y = float(s_windowY);
        }
    } else if (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER) {
        GetViewDimensions(x, y);
    }
    return inst->Collision_Point(x, y, true);
}

void TakeMousePositions() {
    s_windowX = g_MousePosX[0];
    s_windowY = g_MousePosY[0];
    if (g_MouseEventServices.windowMouse) g_MouseEventServices.windowMouse(&s_windowX, &s_windowY);
    // The room hook converts in place, so it has to start from the window position already
    // adjusted above.
    s_roomX = s_windowX;
    s_roomY = s_windowY;
    if (g_MouseEventServices.roomMouse) g_MouseEventServices.roomMouse(&s_roomX, &s_roomY);
}

}  // namespace

void HandleKey(int key) { DispatchAll(kKeyboard, key); }
void HandleKeyPress(int key) { DispatchAll(kKeyPress, key); }
void HandleKeyRelease(int key) { DispatchAll(kKeyRelease, key); }
void HandleMouseGlobal(int subtype) { DispatchAll(kMouse, subtype); }
void HandleButton(int subtype) { Dispatch(kMouse, subtype, UnderMouse); }

void HandleGestures() {}

// Gives the mouse position relative to the view, not a size. It reads the stored window position,
// so TakeMousePositions must have run.
void GetViewDimensions(float& x, float& y) {
    if (g_MouseEventServices.viewRelative) {
        g_MouseEventServices.viewRelative(s_windowX, s_windowY, &x, &y);
    } else {
        x = float(s_windowX);
        y = float(s_windowY);
    }
}

void HandleKeyboard() {
    if (g_MouseEventServices.overlayOwnsKeyboard && g_MouseEventServices.overlayOwnsKeyboard()) return;
    int pressedAny = g_IO_AnySpecialKeysPressed;
    int releasedAny = g_IO_AnySpecialKeysReleased;
    int heldAny = g_IO_AnySpecialKeysDown ? 1 : pressedAny;
    for (int key = 8; key < IO_KEYS; ++key) {
        const uint8_t pressed = g_IO_KeyPressed[key];
        // A key pressed and let go within one step is no longer down, yet still gets its held
        // event through pressed == 1.
        if (g_IO_KeyDown[key] || pressed == 1) {
            HandleKey(key);
            heldAny = 1;
        }
        if (pressed & 1) {
            HandleKeyPress(key);
            pressedAny = 1;
        }
        if (g_IO_KeyReleased[key] == 1) {
            HandleKeyRelease(key);
            releasedAny = 1;
        }
    }
    // Subtype 1 stands for some key and 0 for none, so a step without input raises 0 for all three
    // types.
    HandleKey(heldAny ? 1 : 0);
    HandleKeyPress(pressedAny ? 1 : 0);
    HandleKeyRelease(releasedAny ? 1 : 0);
}

void HandleMouse() {
    if (g_MouseEventServices.windowVisible && !g_MouseEventServices.windowVisible()) return;
    if (g_MouseEventServices.overlayOwnsMouse && g_MouseEventServices.overlayOwnsMouse()) return;
    HandleGestures();
    TakeMousePositions();
    for (int b = 1; b <= 3; ++b) {
        if (!IO_Button_Pressed(b, 0)) continue;
        // For button 2 a press raises 5 on instances under the mouse and 54 on all; held gives 1
        // and 51, release 8 and 57.
        HandleButton(3 + b);
        HandleMouseGlobal(52 + b);
    }
    bool any = false;
    for (int b = 1; b <= 3; ++b) {
        if (!IO_Button_Down(b, 0) && !IO_Button_Pressed(b, 0)) continue;
        any = true;
        HandleButton(b - 1);
        HandleMouseGlobal(49 + b);
    }
    if (!any) HandleButton(3);
    for (int b = 1; b <= 3; ++b) {
        if (!IO_Button_Released(b, 0)) continue;
        HandleButton(6 + b);
        HandleMouseGlobal(55 + b);
    }
    HandleEnter();
    if (IO_Wheel_Up(0)) HandleMouseGlobal(60);
    if (IO_Wheel_Down(0)) HandleMouseGlobal(61);
}

void HandleEnter() {
    if (!HasHandlers(kMouse, kMouseEnter) && !HasHandlers(kMouse, kMouseLeave)) return;
    // K5: the test pass restamps each instance, so an object with both
    // events has its instances tested once.
    const int64_t c = CInstance::ms_CurrentCreateCounter++;
    auto test = [c](CInstance* inst) {
        // Restamping with c keeps the instance eligible for the two dispatches below, whose stamps
        // are higher.
        if (inst->m_CreateCounter >= c) return;
        inst->m_CreateCounter = c;
        const int state = UnderMouse(inst) ? 1 : 2;
        const int old = inst->m_nMouseOver & 3;
        // Bits 0-1 hold the state (1 over, 2 outside), bits 2-3 what changed. From outside to
        // over: 1 | (3 << 2) = 13, and 13 & 5 = 5 raises enter; the way back gives 14, and 14 & 10
        // = 10 raises leave.
        inst->m_nMouseOver = int16_t(state | ((old ^ state) << 2));
    };
    // Instances made during this pass carry a higher stamp and are skipped
    // by Walk itself; restamped ones pass Walk but not the test above.
    Walk(kMouse, kMouseEnter, c, test);
    Walk(kMouse, kMouseLeave, c, test);
    Dispatch(kMouse, kMouseEnter, [](CInstance* inst) { return (inst->m_nMouseOver & 5) == 5; });
    Dispatch(kMouse, kMouseLeave, [](CInstance* inst) { return (inst->m_nMouseOver & 10) == 10; });
}
