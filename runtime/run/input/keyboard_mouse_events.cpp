#include "runtime/run/input/keyboard_mouse_events.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/core/seams.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/run/input/input_state.h"

MouseEventServices g_MouseEventServices;
KV_SEAM(g_MouseEventServices, windowVisible, overlayOwnsKeyboard, overlayOwnsMouse, roomMouse, windowToGui,
        viewRelative);

namespace {

constexpr int kKeyboard = 5, kMouse = 6, kKeyPress = 9, kKeyRelease = 10;
constexpr int kMouseEnter = 10, kMouseLeave = 11;
constexpr uint32_t kSkipped = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ROLLBACK_DESTROY;

// The positions of this step's mouse dispatch (taken once in HandleMouse).
int s_roomX, s_roomY, s_windowX, s_windowY;

// K1: visit(instance) for every eligible instance of the objects that have
// (type, subtype), with c the value the pass took. `maybe` is a pure test
// that rules instances out before their flags are read (false: not visited).
// The objects that have (type, subtype), in their list's order.
std::pair<const int*, size_t> ObjectsWith(int type, int subtype) {
    const int key = type * 256 + subtype;
    const std::vector<int>& objects = gamedata::obj_has_event[key];
    return {objects.data(), std::min(size_t(std::max(gamedata::obj_numb_event[key], 0)), objects.size())};
}

constexpr auto NoObjectSkipped = [](int) { return false; };

template <class Maybe, class Visit, class SkipObject = decltype(NoObjectSkipped)>
void Walk(int type, int subtype, int64_t c, Maybe maybe, Visit visit, SkipObject skipObject = NoObjectSkipped) {
    const auto [objects, count] = ObjectsWith(type, subtype);
    for (size_t k = 0; k < count; ++k) {
        gamedata::CObjectKV* object = gamedata::Object_Data(objects[k]);
        if (!object || skipObject(objects[k])) continue;
        // Handlers may add instances (made after c, skipped) or drop them:
        // the list is indexed afresh each time.
        for (size_t i = 0; i < object->m_Instances.size(); ++i) {
            CInstance* inst = object->m_Instances[i];
            if (!maybe(inst) || (inst->m_Instflags & kSkipped) || inst->m_CreateCounter > c) continue;
            visit(inst);
        }
    }
}

// Predicates as function objects, so that each walk inlines them.
constexpr auto Anyone = [](const CInstance*) { return true; };

bool HasHandlers(int type, int subtype) { return gamedata::obj_numb_event[type * 256 + subtype] > 0; }

// One pass raising (type, subtype) on the instances `maybe` and then
// `accept` let through.
template <class Maybe, class Accept>
void Dispatch(int type, int subtype, Maybe maybe, Accept accept) {
    // Every pass takes its value, also one that finds no handler.
    const int64_t c = CInstance::ms_CurrentCreateCounter++;
    if (!HasHandlers(type, subtype)) return;
    Walk(type, subtype, c, maybe, [&](CInstance* inst) {
        if (accept(inst)) gamedata::Perform_Event(inst, inst, type, subtype);
    });
}

void DispatchAll(int type, int subtype) { Dispatch(type, subtype, Anyone, Anyone); }

// The hit point of an instance (K4).
void HitPoint(const CInstance* inst, float& x, float& y) {
    x = float(s_roomX);
    y = float(s_roomY);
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
}

// False when the instance's up-to-date box (widened by the one pixel of the
// compatibility mode's inclusive edges) rules the hit point out: most
// instances are far from the mouse.
inline bool MaybeUnderMouse(const CInstance* inst) {
    if (inst->m_Instflags & (INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_UI_LAYER)) return true;
    const float x = float(s_roomX), y = float(s_roomY);
    const SInstanceBBox& b = inst->i_bbox;
    return !(x < b.left || y < b.top || x >= b.right + 1 || y >= b.bottom + 1);
}

// K4.
bool UnderMouse(CInstance* inst) {
    float x, y;
    HitPoint(inst, x, y);
    return inst->Collision_Point(x, y, true);
}

// Keys from 8 up raise events of their own (below, only the any-key ones);
// the walk tests their tables a word of keys at a time.
constexpr int kFirstOwnKey = 8, kKeyGroup = 8;

// Whether keys group..group + 7 are neither down, pressed nor released.
inline bool GroupIsQuiet(int group) {
    uint64_t down, pressed, released;
    std::memcpy(&down, g_IO_KeyDown + group, sizeof down);
    std::memcpy(&pressed, g_IO_KeyPressed + group, sizeof pressed);
    std::memcpy(&released, g_IO_KeyReleased + group, sizeof released);
    return (down | pressed | released) == 0;
}

void TakeMousePositions() {
    s_windowX = g_MousePosX[0];
    s_windowY = g_MousePosY[0];
    s_roomX = s_windowX;
    s_roomY = s_windowY;
    if (g_MouseEventServices.roomMouse) g_MouseEventServices.roomMouse(&s_roomX, &s_roomY);
}

}  // namespace

void HandleKey(int key) { DispatchAll(kKeyboard, key); }
void HandleKeyPress(int key) { DispatchAll(kKeyPress, key); }
void HandleKeyRelease(int key) { DispatchAll(kKeyRelease, key); }
void HandleMouseGlobal(int subtype) { DispatchAll(kMouse, subtype); }
void HandleButton(int subtype) {
    Dispatch(
        kMouse, subtype, [](const CInstance* inst) { return MaybeUnderMouse(inst); },
        [](CInstance* inst) { return UnderMouse(inst); });
}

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
    // Eight keys at a time: a group whose three tables hold only zeros
    // raises nothing. A group is read when the walk reaches it, so what an
    // earlier key's handler changes further on is seen as before.
    static_assert(kFirstOwnKey % kKeyGroup == 0 && IO_KEYS % kKeyGroup == 0);
    for (int group = kFirstOwnKey; group < IO_KEYS; group += kKeyGroup) {
        if (GroupIsQuiet(group)) continue;
        for (int key = group; key < group + kKeyGroup; ++key) {
            const uint8_t pressed = g_IO_KeyPressed[key];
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
    }
    HandleKey(heldAny ? 1 : 0);
    HandleKeyPress(pressedAny ? 1 : 0);
    HandleKeyRelease(releasedAny ? 1 : 0);
}

void HandleMouse() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_HandleMouse);
    if (g_MouseEventServices.windowVisible && !g_MouseEventServices.windowVisible()) return;
    if (g_MouseEventServices.overlayOwnsMouse && g_MouseEventServices.overlayOwnsMouse()) return;
    HandleGestures();
    TakeMousePositions();
    for (int b = 1; b <= 3; ++b) {
        if (!IO_Button_Pressed(b, 0)) continue;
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
    // Plain variables, not structured bindings: the lambdas below use them.
    const std::pair<const int*, size_t> enteringList = ObjectsWith(kMouse, kMouseEnter);
    const std::pair<const int*, size_t> leavingList = ObjectsWith(kMouse, kMouseLeave);
    const int* const entering = enteringList.first;
    const size_t enteringCount = enteringList.second;
    const int* const leaving = leavingList.first;
    const size_t leavingCount = leavingList.second;
    auto position = [](const int* list, size_t count, int object) {
        return size_t(std::find(list, list + count, object) - list);  // count when absent
    };
    // The instances whose new state asks for the event, with their object's
    // place in its list: a dispatch walk reaches them in that order, then in
    // the order found.
    struct Due {
        size_t object;
        CInstance* inst;
    };
    std::vector<Due> enters, leaves;

    // K5: the test pass restamps each instance, so an object with both
    // events has its instances tested once.
    const int64_t c = CInstance::ms_CurrentCreateCounter++;
    auto testObject = [&](int index, size_t enterAt, size_t leaveAt) {
        gamedata::CObjectKV* object = gamedata::Object_Data(index);
        if (!object) return;
        for (CInstance* inst : object->m_Instances) {
            if ((inst->m_Instflags & kSkipped) || inst->m_CreateCounter >= c) continue;
            inst->m_CreateCounter = c;
            const int state = MaybeUnderMouse(inst) && UnderMouse(inst) ? 1 : 2;
            const int word = state | (((inst->m_nMouseOver & 3) ^ state) << 2);
            inst->m_nMouseOver = int16_t(word);
            if ((word & 5) == 5 && enterAt < enteringCount) enters.push_back({enterAt, inst});
            if ((word & 10) == 10 && leaveAt < leavingCount) leaves.push_back({leaveAt, inst});
        }
    };
    for (size_t k = 0; k < enteringCount; ++k) testObject(entering[k], k, position(leaving, leavingCount, entering[k]));
    // Objects with both events had all their instances tested just now.
    for (size_t k = 0; k < leavingCount; ++k)
        if (position(entering, enteringCount, leaving[k]) == enteringCount) testObject(leaving[k], enteringCount, k);

    // The two dispatch passes reach exactly these instances (no handler ran
    // in between); what the handlers of a pass change is checked as a walk
    // over the objects' lists would.
    auto raise = [](const std::vector<Due>& due, int subtype, int bits) {
        const int64_t pass = CInstance::ms_CurrentCreateCounter++;
        if (!HasHandlers(kMouse, subtype)) return;
        for (const Due& d : due) {
            CInstance* inst = d.inst;
            if ((inst->m_Instflags & kSkipped) || inst->m_CreateCounter > pass || (inst->m_nMouseOver & bits) != bits)
                continue;
            gamedata::Perform_Event(inst, inst, kMouse, subtype);
        }
    };
    raise(enters, kMouseEnter, 5);
    std::stable_sort(leaves.begin(), leaves.end(), [](const Due& a, const Due& b) { return a.object < b.object; });
    raise(leaves, kMouseLeave, 10);
}
