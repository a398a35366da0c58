// Touch tracking, the gesture recognisers and the delivery of gesture events
// (gestures.h).
#include "runtime/run/input/gestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/core/gui_space.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/ds/ds_native.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "runtime/run/input/pointer_functions.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

int64_t g_GestureDragTriggerTime;
// Distances are in inches, so a threshold means the same finger travel on screens of different
// density. Times are in microseconds, angles in degrees.
float g_GestureDragTriggerDistance;
float g_GestureFlickTriggerSpeed;
int64_t g_GestureDoubleTapTriggerTime;
float g_GestureDoubleTapTriggerDistance;
float g_GesturePinchTriggerDistance;
float g_GesturePinchPointAngleTowardsThreshold;
float g_GesturePinchPointAngleAwayThreshold;
float g_GesturePinchVelAngleAwayThreshold;
// Both the time window and the angle must be satisfied before TestForNewRotates starts a rotation.
int64_t g_GestureRotateTriggerTime;
float g_GestureRotateTriggerAngle;
bool g_GestureUseTapCount;

// Defaults in the units the recognisers use: 160000 is 0.16 s, and 0.1 inch is 9.6 pixels at 96
// dpi.
void ResetGestureThresholds() {
    g_GestureDragTriggerTime = 160000;
    g_GestureDragTriggerDistance = 0.1f;
    g_GestureFlickTriggerSpeed = 2.0f;
    g_GestureDoubleTapTriggerTime = 100000;
    g_GestureDoubleTapTriggerDistance = 0.1f;
    g_GesturePinchTriggerDistance = 0.1f;
    g_GesturePinchPointAngleTowardsThreshold = 45;
    g_GesturePinchPointAngleAwayThreshold = 45;
    g_GesturePinchVelAngleAwayThreshold = 45;
    g_GestureRotateTriggerTime = 160000;
    g_GestureRotateTriggerAngle = 5;
    g_GestureUseTapCount = true;
}

namespace {
// Runs the reset during static initialisation, so the thresholds hold their defaults without an
// explicit call. The comma expression only supplies a value for the constant.
const bool s_defaultsSet = (ResetGestureThresholds(), true);
}  // namespace

GestureServices g_GestureServices;
KV_SEAM(g_GestureServices, rawToRoom, viewUnder, dpiX, dpiY);
// These three lists own their objects through raw pointers. HandleGestures, UpdateTouchActions and
// CleanGestures do the deleting.
std::vector<CTouchAction*> g_TouchActions;
std::vector<CGesture*> g_Gestures;
std::vector<CGestureEvent*> g_Gesture_Events;
int32_t g_GestureID = 0, g_TouchUID = 0;
// Cached number of gesture handlers in the game; -1 means not counted yet.
int32_t g_countUsesGestures = -1;

namespace {

constexpr int kGestureType = 13;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

// Falls back to 96 when there is no hook or it reports zero or less, which also keeps the inch
// conversions from dividing by zero.
float Dpi(float (*hook)()) {
    const float d = hook ? hook() : 0;
    return d > 0 ? d : 96.0f;
}

bool FingerDown(int device) { return IO_Button_Down(1, device) != 0; }

// Returns -1 for no view. CommonUpdate takes -1 as not found yet and asks again on the next step.
int ViewUnder(int x, int y) { return g_GestureServices.viewUnder ? g_GestureServices.viewUnder(x, y) : -1; }

// Without a hook, room coordinates are simply the raw ones.
void RoomPos(int view, float x, float y, float* rx, float* ry) {
    if (g_GestureServices.rawToRoom) {
        g_GestureServices.rawToRoom(view, x, y, rx, ry);
    } else {
        *rx = x;
        *ry = y;
    }
}

// A room position as the maps hold it: whole numbers.
void WholeRoomPos(int view, float x, float y, int* rx, int* ry) {
    float fx = 0, fy = 0;
    RoomPos(view, x, y, &fx, &fy);
    *rx = int(fx);
    *ry = int(fy);
}

// Brings a difference of two angles into -pi to pi, so a step across the 0 / 2 pi seam counts as
// the short way round. From 6.2 to 0.1 the difference is -6.1, which becomes about +0.18.
float Wrap(float a) {
    while (a > kPi) a -= kTwoPi;
    while (a < -kPi) a += kTwoPi;
    return a;
}

// Angle of the vector from +y towards +x, 0 to 2 pi; false for a zero vector.
bool VectorAngle(float vx, float vy, float* angle) {
    const float len = std::sqrt(vx * vx + vy * vy);
    // Leaves *angle unwritten, so callers must check the result first.
    if (!(len > 0)) return false;
    // Rounding can push the ratio just past 1, where acos gives NaN; the clamp prevents that. The
    // vector (1, 0) gives pi/2; (-1, 0) gives the same acos, and the next line turns it into 3
    // pi/2.
    float a = std::acos(std::clamp(vy / len, -1.0f, 1.0f));
    if (vx < 0) a = kTwoPi - a;
    *angle = a;
    return true;
}

// Event kinds are 0 tap, 1 double tap, 2 drag start, 3 dragging, 4 drag end, 5 flick, 6 pinch
// start, 7 pinch in, 8 pinch out, 9 pinch end, 10 rotate start, 11 rotating and 12 rotate end.
// They are a different numbering from CGesture::m_kind, where 4 is a pinch. The queued event takes
// over the map and destroys it in its destructor, so every event needs a map of its own.
void QueueEvent(int kind, int map, const std::vector<int32_t>& ids) {
    g_Gesture_Events.push_back(new CGestureEvent(kind, map, ids));
}

// Instances at a point for a first kind (a new search) and further kinds
// (appended searches).
std::vector<int32_t> InstancesAt(int x, int y, std::initializer_list<int> kinds) {
    std::vector<int32_t> ids;
    bool append = false;
    for (int kind : kinds) {
        // The first pass clears the list; later ones add only instances not found by an earlier
        // kind, so an instance handling several kinds is listed once for them.
        GetInstanceListWithEventType(kGestureType, kind, x, y, ids, append);
        append = true;
    }
    return ids;
}

// A finger of a two-finger gesture as its update sees it.
struct SFinger {
    int32_t device = -1;
    int32_t rawX = 0, rawY = 0;
    float inchX = 0, inchY = 0;
    // Starts as true, so a touch that can no longer be found is treated as lifted and ends the
    // gesture using it.
    bool released = true;
    bool moved = false;  // its latest record differs from the one before
};

SFinger Finger(int32_t uid) {
    SFinger f;
    const CTouchAction* t = GetTouchActionFromUID(uid);
    if (!t || t->Count() == 0) return f;
    const STouchRecord& r = t->Latest();
    f.device = t->m_device;
    f.rawX = r.rawX;
    f.rawY = r.rawY;
    f.inchX = r.inchX;
    f.inchY = r.inchY;
    f.released = t->m_released;
    // UpdateTouchActions adds a record on every step the finger is down, even when it is still, so
    // comparing the last two records tells whether it moved in this step.
    if (t->Count() > 1) {
        const STouchRecord& p = t->At(t->Count() - 2);
        f.moved = p.rawX != r.rawX || p.rawY != r.rawY;
    }
    return f;
}

// ---------------------------------------------------------------------------
// One-finger recognisers
// ---------------------------------------------------------------------------

class CSingleFingerGesture : public CGesture {
public:
    // x and y are where the finger is now, startX and startY where it was pressed. They differ for
    // a tap, which is created when the finger lifts.
    CSingleFingerGesture(int32_t kind, int64_t now, int32_t device, int32_t x, int32_t y, int32_t startX,
                         int32_t startY)
        : CGesture(kind, now), m_device(device), m_curX(x), m_curY(y), m_startX(startX), m_startY(startY) {}
    bool IsUsingTouch(int32_t device) const override { return device == m_device; }
    // One-finger gestures do not claim a touch UID, so PairTaken ignores them and a finger being
    // dragged can still become part of a pinch or rotation.
    bool IsUsingTouchUID(int32_t) const override { return false; }
    int NumUsedTouches() const override { return 1; }

    void CommonUpdate(int64_t time) {
        // Once the finger is up, the current and previous positions stay as they were on the last
        // step it was down. The release code of the subclasses relies on this for its end position
        // and speed.
        if (!FingerDown(m_device)) return;
        m_prevX = m_curX;
        m_prevY = m_curY;
        m_curX = GetRawMouseX(m_device);
        m_curY = GetRawMouseY(m_device);
        m_dx = m_curX - m_prevX;
        m_dy = m_curY - m_prevY;
        // A gesture added by another one in the same pass is updated with time equal to
        // m_lastUpdateTime; the check avoids dividing by zero then.
        if (time > m_lastUpdateTime)
            m_speed = CalcDistInches(float(m_dx), float(m_dy)) / (float(time - m_lastUpdateTime) / 1000000.0f);
        // The first view found is kept, so room positions of one gesture are converted through the
        // same view even if the finger leaves it.
        if (m_view == -1) m_view = ViewUnder(m_curX, m_curY);
    }

    // The one-finger data map (20 keys in their order).
    int GenerateMap(int x, int y, int otherX, int otherY) const {
        // The map passes to the event it is queued with. The diff entries are the first point
        // minus the other: x 110 with otherX 100 gives rawdiffX 10.
        const int map = CreateDsMap(0);
        int rx = 0, ry = 0, ox = 0, oy = 0, sx = 0, sy = 0;
        WholeRoomPos(m_view, float(x), float(y), &rx, &ry);
        WholeRoomPos(m_view, float(otherX), float(otherY), &ox, &oy);
        WholeRoomPos(m_view, float(m_startX), float(m_startY), &sx, &sy);
        float gx = 0, gy = 0, gox = 0, goy = 0, gsx = 0, gsy = 0;
        ConvertRawToGUI(float(x), float(y), &gx, &gy);
        ConvertRawToGUI(float(otherX), float(otherY), &gox, &goy);
        ConvertRawToGUI(float(m_startX), float(m_startY), &gsx, &gsy);
        const std::pair<const char*, double> entries[] = {
            {"gesture", m_id},        {"touch", m_device},      {"posX", rx},
            {"posY", ry},             {"rawposX", x},           {"rawposY", y},
            {"guiposX", gx},          {"guiposY", gy},          {"diffX", rx - ox},
            {"diffY", ry - oy},       {"rawdiffX", x - otherX}, {"rawdiffY", y - otherY},
            {"guidiffX", gx - gox},   {"guidiffY", gy - goy},   {"rawstartposX", m_startX},
            {"rawstartposY", m_startY}, {"guistartposX", gsx},  {"guistartposY", gsy},
            {"viewstartposX", sx},    {"viewstartposY", sy}};
        for (const auto& [key, value] : entries) AddToDsMap(map, key, value);
        return map;
    }

    // True once the press has lasted longer than the time limit, even with the finger still, or
    // once the finger moved far enough. m_dx and m_dy are the movement of the last step, not the
    // distance from the start: at 96 dpi and the default 0.1 inch, 10 pixels in one step (0.104)
    // trigger it and 9 (0.094) do not.
    bool DragTriggered(int64_t time) const {
        return time - m_startTime > g_GestureDragTriggerTime ||
               CalcDistInches(float(m_dx), float(m_dy)) > g_GestureDragTriggerDistance;
    }

    int32_t m_device;
    int32_t m_view = -1;
    int32_t m_curX, m_curY;
    int32_t m_prevX = 0, m_prevY = 0;
    int32_t m_startX, m_startY;
    int32_t m_dx = 0, m_dy = 0;
    float m_speed = 0;
    int32_t m_tapCount = 0;
};

void Add(CGesture* g) { g_Gestures.push_back(g); }

// Follows a finger from the press point until it lifts. The first update queues the start event,
// later ones a dragging event per movement, and the release an end event and perhaps a flick.
class CGestureDrag : public CSingleFingerGesture {
public:
    CGestureDrag(int64_t now, int32_t device, int32_t x, int32_t y)
        : CSingleFingerGesture(3, now, device, x, y, x, y) {}
    void Update(int64_t time) override {
        CommonUpdate(time);
        if (m_state == 0) {
            // Collected once, for all four drag kinds, and reused until the end, so the instances
            // under the press point keep receiving the drag after the finger has left them.
            m_instances = InstancesAt(m_startX, m_startY, {2, 3, 4, 5});
            QueueEvent(2, GenerateMap(m_startX, m_startY, m_startX, m_startY), m_instances);
            m_state = 1;
            return;
        }
        if (FingerDown(m_device)) {
            if (m_curX != m_prevX || m_curY != m_prevY)
                QueueEvent(3, GenerateMap(m_curX, m_curY, m_prevX, m_prevY), m_instances);
            return;
        }
        // m_lastUpdateTime still holds the previous step's time here, because HandleGestures sets
        // it only after Update returns. Ten pixels over 0.03125 s are 320 pixels per second, or
        // 3.33 inches per second at 96 dpi, above the default flick speed of 2.
        const float dt = float(time - m_lastUpdateTime) / 1000000.0f;
        const float vx = dt != 0 ? std::trunc(float(m_curX - m_prevX) / dt) : 0;
        const float vy = dt != 0 ? std::trunc(float(m_curY - m_prevY) / dt) : 0;
        const bool flick = CalcDistInches(vx, vy) > g_GestureFlickTriggerSpeed;
        const int endMap = GenerateMap(m_curX, m_curY, m_prevX, m_prevY);
        AddToDsMap(endMap, "isflick", flick ? 1.0 : 0.0);
        QueueEvent(4, endMap, m_instances);
        if (flick) {
            // Adds instances under the release point that handle a flick to those under the press
            // point.
            GetInstanceListWithEventType(kGestureType, 5, m_curX, m_curY, m_instances, true);
            // The flick gets a second map: sharing endMap would have two events destroy the same
            // one.
            QueueEvent(5, GenerateMap(m_curX, m_curY, m_prevX, m_prevY), m_instances);
        }
        m_state = -1;
    }
};

// Created when a second press lands near the first. Lifting the finger before a drag triggers
// makes it a double tap; holding or moving it gives the attempt up.
class CGestureDoubleTap : public CSingleFingerGesture {
public:
    CGestureDoubleTap(int64_t now, int32_t device, int32_t x, int32_t y)
        : CSingleFingerGesture(2, now, device, x, y, x, y) {}
    void Update(int64_t time) override {
        CommonUpdate(time);
        if (!FingerDown(m_device)) {
            QueueEvent(1, GenerateMap(m_curX, m_curY, m_prevX, m_prevY), InstancesAt(m_curX, m_curY, {1}));
            m_state = -1;
            return;
        }
        if (!DragTriggered(time)) return;
        // Without tap counting, the first tap was held back in CGestureTap::Plain and that gesture
        // has ended, so the tap and the new drag must both be raised here. With counting, the
        // CGestureTap still running has reported the tap and starts the drag itself.
        if (!g_GestureUseTapCount) {
            Add(new CGestureDrag(time, m_device, m_startX, m_startY));
            const int map = GenerateMap(m_startX, m_startY, m_prevX, m_prevY);
            AddToDsMap(map, "tapcount", 1);
            QueueEvent(0, map, InstancesAt(m_startX, m_startY, {0}));
        }
        m_state = -1;
    }
};

// Takes over when a press ends without becoming a drag, and waits for another press. Counting
// reports each tap at once with a running count; Plain holds the tap back until it is clear that
// no double tap follows.
class CGestureTap : public CSingleFingerGesture {
public:
    CGestureTap(int64_t now, int32_t device, int32_t x, int32_t y, int32_t startX, int32_t startY)
        : CSingleFingerGesture(1, now, device, x, y, startX, startY) {}
    void Update(int64_t time) override {
        CommonUpdate(time);
        if (g_GestureUseTapCount)
            Counting(time);
        else
            Plain(time);
    }

private:
    void QueueTap(int count) {
        const int map = GenerateMap(m_curX, m_curY, m_prevX, m_prevY);
        AddToDsMap(map, "tapcount", count);
        QueueEvent(0, map, InstancesAt(m_curX, m_curY, {0}));
    }
    // Measured from the original press, not from where the finger lifted.
    bool NearStart() const {
        return CalcDistInches(float(m_curX - m_startX), float(m_curY - m_startY)) < g_GestureDoubleTapTriggerDistance;
    }
    // State 0 reports the first tap, state 1 waits with the finger up for another press, and state
    // 2 (the default case) waits with the finger down for the lift. m_startTime restarts at each
    // change, so every wait has its own full time limit.
    void Counting(int64_t time) {
        const bool down = FingerDown(m_device);
        switch (m_state) {
        case 0:
            m_tapCount = 1;
            QueueTap(m_tapCount);
            m_startTime = time;
            m_state = 1;
            return;
        case 1:
            // Too late for another tap. If the finger is down by now, AddSingleFingerGestures
            // gives it a new CGestureUnknown in the same step, because finished gestures have been
            // removed before it runs.
            if (time - m_startTime > g_GestureDoubleTapTriggerTime) {
                m_state = -1;
            } else if (down) {
                if (NearStart()) {
                    m_startTime = time;
                    m_state = 2;
                    // Only the second press starts a double tap. Third and later presses raise
                    // just tap events, with tapcount 3, 4 and so on.
                    if (m_tapCount == 1) Add(new CGestureDoubleTap(time, m_device, m_curX, m_curY));
                } else {
                    m_state = -1;
                }
            }
            return;
        default:
            if (down) {
                // The press has become a drag, which starts from the first press position of the
                // series.
                if (DragTriggered(time)) {
                    Add(new CGestureDrag(time, m_device, m_startX, m_startY));
                    m_state = -1;
                }
                return;
            }
            QueueTap(++m_tapCount);
            m_startTime = time;
            m_state = 1;
            return;
        }
    }
    // m_startTime is the moment of the lift. The tap is reported when the time limit passes or a
    // press lands too far away; a near press hands over to CGestureDoubleTap, which then decides
    // what is raised.
    void Plain(int64_t time) {
        if (time - m_startTime > g_GestureDoubleTapTriggerTime) {
            QueueTap(1);
            m_state = -1;
        } else if (!FingerDown(m_device)) {
            return;
        } else if (NearStart()) {
            Add(new CGestureDoubleTap(time, m_device, m_curX, m_curY));
            m_state = -1;
        } else {
            QueueTap(1);
            m_state = -1;
        }
    }
};

// First stage of every one-finger gesture. It raises no event itself: a lift turns it into a tap,
// and a long hold or a large movement into a drag. The successor goes to the end of g_Gestures and
// so gets its first update in the same pass.
class CGestureUnknown : public CSingleFingerGesture {
public:
    CGestureUnknown(int64_t now, int32_t device, int32_t x, int32_t y)
        : CSingleFingerGesture(0, now, device, x, y, x, y) {}
    void Update(int64_t time) override {
        CommonUpdate(time);
        if (!FingerDown(m_device)) {
            Add(new CGestureTap(time, m_device, m_curX, m_curY, m_startX, m_startY));
            m_state = -1;
        } else if (DragTriggered(time)) {
            Add(new CGestureDrag(time, m_device, m_startX, m_startY));
            m_state = -1;
        }
    }
};

// ---------------------------------------------------------------------------
// Two-finger recognisers
// ---------------------------------------------------------------------------

class CTwoFingerGesture : public CGesture {
public:
    // Holds touch UIDs and not devices, so a new press on the same device is not mistaken for the
    // finger that started the gesture.
    CTwoFingerGesture(int32_t kind, int64_t now, int32_t uid1, int32_t uid2)
        : CGesture(kind, now), m_uid1(uid1), m_uid2(uid2) {}
    // While this is true for a device, AddSingleFingerGestures starts nothing new on it.
    bool IsUsingTouch(int32_t device) const override {
        const CTouchAction* a = GetTouchActionFromUID(m_uid1);
        const CTouchAction* b = GetTouchActionFromUID(m_uid2);
        return (a && a->m_device == device) || (b && b->m_device == device);
    }
    bool IsUsingTouchUID(int32_t uid) const override { return uid == m_uid1 || uid == m_uid2; }
    int NumUsedTouches() const override { return 2; }

protected:
    // The two-finger map: both fingers, then the fixed centre under
    // `centreName` ("midpoint" / "pivot") and the two values.
    int Map(const SFinger& f1, const SFinger& f2, const char* centre, const char* value1, double v1,
            const char* value2, double v2) const {
        const int map = CreateDsMap(0);
        AddToDsMap(map, "gesture", m_id);
        AddToDsMap(map, "touch1", f1.device);
        AddToDsMap(map, "touch2", f2.device);
        const SFinger* fingers[2] = {&f1, &f2};
        for (int i = 0; i < 2; ++i) {
            const SFinger& f = *fingers[i];
            int rx = 0, ry = 0;
            float gx = 0, gy = 0;
            WholeRoomPos(m_view, float(f.rawX), float(f.rawY), &rx, &ry);
            ConvertRawToGUI(float(f.rawX), float(f.rawY), &gx, &gy);
            // Keys are numbered from 1: posX1 belongs to the first finger, posX2 to the second.
            const std::string n = i == 0 ? "1" : "2";
            AddToDsMap(map, ("posX" + n).c_str(), rx);
            AddToDsMap(map, ("posY" + n).c_str(), ry);
            AddToDsMap(map, ("rawposX" + n).c_str(), f.rawX);
            AddToDsMap(map, ("rawposY" + n).c_str(), f.rawY);
            AddToDsMap(map, ("guiposX" + n).c_str(), gx);
            AddToDsMap(map, ("guiposY" + n).c_str(), gy);
        }
        int cx = 0, cy = 0;
        float gx = 0, gy = 0;
        WholeRoomPos(m_view, m_centreX, m_centreY, &cx, &cy);
        ConvertRawToGUI(m_centreX, m_centreY, &gx, &gy);
        const std::string c = centre;
        AddToDsMap(map, (c + "X").c_str(), cx);
        AddToDsMap(map, (c + "Y").c_str(), cy);
        // The raw centre keeps its half pixels, while the room centre above is cut to whole
        // numbers. Raw x of 100 and 201 give 150.5.
        AddToDsMap(map, ("raw" + c + "X").c_str(), m_centreX);
        AddToDsMap(map, ("raw" + c + "Y").c_str(), m_centreY);
        AddToDsMap(map, ("gui" + c + "X").c_str(), gx);
        AddToDsMap(map, ("gui" + c + "Y").c_str(), gy);
        AddToDsMap(map, value1, v1);
        AddToDsMap(map, value2, v2);
        return map;
    }
    void Start(const SFinger& f1, const SFinger& f2) {
        m_centreX = float(f1.rawX + f2.rawX) * 0.5f;
        m_centreY = float(f1.rawY + f2.rawY) * 0.5f;
    }

    int32_t m_uid1, m_uid2;
    float m_centreX = 0, m_centreY = 0;  // raw midpoint or pivot, fixed at the start
    int32_t m_view = -1;
};

// Queues a start event on its first update, then one event per change of finger distance, and an
// end event as soon as either finger lifts.
class CGesturePinch : public CTwoFingerGesture {
public:
    CGesturePinch(int64_t now, int32_t uid1, int32_t uid2) : CTwoFingerGesture(4, now, uid1, uid2) {}
    void Update(int64_t) override {
        const SFinger f1 = Finger(m_uid1), f2 = Finger(m_uid2);
        if (m_state == 0) {
            Start(f1, f2);
            m_instances = InstancesAt(int(m_centreX), int(m_centreY), {7, 8, 6, 9});
            m_startDistance = m_lastDistance = Distance(f1, f2);
            // Must come before ScaleMap, which converts positions through m_view.
            m_view = ViewUnder(int(m_centreX), int(m_centreY));
            QueueEvent(6, ScaleMap(f1, f2, 1, 1), m_instances);
            m_state = 1;
            return;
        }
        // A lifted touch stays in g_TouchActions for one more step, so the end event can still
        // report the position and device of both fingers.
        if (f1.released || f2.released) {
            QueueEvent(9, ScaleMap(f1, f2, 1, 1), m_instances);
            m_state = -1;
            return;
        }
        if (!f1.moved && !f2.moved) return;
        const float d = Distance(f1, f2);
        const float absolute = m_startDistance > 0 ? d / m_startDistance : 1;
        if (!(m_lastDistance > 0)) return;
        // Relative compares with the last change, absolute with the start. With a start of 2
        // inches, a last distance of 2.5 and now 3, relative is 1.2 and absolute 1.5, and event 8
        // is queued. If the fingers moved but kept their distance, relative is 1 and nothing is
        // queued.
        const float relative = d / m_lastDistance;
        m_lastDistance = d;
        if (relative > 1)
            QueueEvent(8, ScaleMap(f1, f2, relative, absolute), m_instances);
        else if (relative < 1)
            QueueEvent(7, ScaleMap(f1, f2, relative, absolute), m_instances);
    }

private:
    static float Distance(const SFinger& a, const SFinger& b) {
        return CalcDistInches(float(b.rawX - a.rawX), float(b.rawY - a.rawY));
    }
    int ScaleMap(const SFinger& f1, const SFinger& f2, float relative, float absolute) const {
        return Map(f1, f2, "midpoint", "relativescale", relative, "absolutescale", absolute);
    }
    float m_startDistance = 0, m_lastDistance = 0;
};

class CGestureRotate : public CTwoFingerGesture {
public:
    CGestureRotate(int64_t now, int32_t uid1, int32_t uid2) : CTwoFingerGesture(5, now, uid1, uid2) {}
    void Update(int64_t) override {
        const SFinger f1 = Finger(m_uid1), f2 = Finger(m_uid2);
        float angle = 0;
        // Uses inches rather than pixels, so unequal horizontal and vertical dpi do not distort
        // the angle. The result is false while both fingers are on the same spot.
        const bool apart = VectorAngle(f2.inchX - f1.inchX, f2.inchY - f1.inchY, &angle);
        if (m_state == 0) {
            Start(f1, f2);
            m_instances = InstancesAt(int(m_centreX), int(m_centreY), {11, 10, 12});
            if (apart) m_startAngle = m_lastAngle = angle;
            m_view = ViewUnder(int(m_centreX), int(m_centreY));
            QueueEvent(10, AngleMap(f1, f2, 0, 0), m_instances);
            m_state = 1;
            return;
        }
        if (f1.released || f2.released) {
            // The end event carries the whole turn as its absolute angle and 0 as the relative
            // one.
            QueueEvent(12, AngleMap(f1, f2, 0, m_accumulated * kRadToDeg), m_instances);
            m_state = -1;
            return;
        }
        if (!apart || angle == m_lastAngle) return;
        const float delta = Wrap(angle - m_lastAngle);
        // The sum is not wrapped, so more than one full turn adds up past 360 degrees. Going from
        // 350 to 10 degrees adds 20, not -340.
        m_accumulated += delta;
        m_lastAngle = angle;
        QueueEvent(11, AngleMap(f1, f2, delta * kRadToDeg, m_accumulated * kRadToDeg), m_instances);
    }

private:
    int AngleMap(const SFinger& f1, const SFinger& f2, float relative, float absolute) const {
        return Map(f1, f2, "pivot", "relativeangle", relative, "absoluteangle", absolute);
    }
    float m_startAngle = 0, m_lastAngle = 0, m_accumulated = 0;
};

// The pair (a, b) is taken by a live gesture of `kind` using both, or by a
// multi-touch gesture using exactly one of them.
bool PairTaken(const CTouchAction* a, const CTouchAction* b, int kind) {
    // A gesture of another kind on exactly the same two fingers does not block, so a pinch and a
    // rotation can run together on one pair.
    for (const CGesture* g : g_Gestures) {
        const bool ua = g->IsUsingTouchUID(a->m_uid), ub = g->IsUsingTouchUID(b->m_uid);
        if (g->m_kind == kind && ua && ub) return true;
        if (g->NumUsedTouches() > 1 && ua != ub) return true;
    }
    return false;
}

template <class Visit>
void ForEachDownPair(Visit visit) {
    // Each pair comes up once: three fingers give (0,1), (0,2) and (1,2). The visitor may add to
    // g_Gestures but must not change g_TouchActions while this runs.
    for (size_t i = 0; i < g_TouchActions.size(); ++i) {
        CTouchAction* a = g_TouchActions[i];
        if (a->m_released || a->Count() == 0) continue;
        for (size_t j = i + 1; j < g_TouchActions.size(); ++j) {
            CTouchAction* b = g_TouchActions[j];
            if (!b->m_released && b->Count() > 0) visit(a, b);
        }
    }
}

// Delivers one event to an instance unless it is gone, deactivated or newer
// than the pass.
void Deliver(CInstance* inst, int subtype, int64_t stamp) {
    if (!inst || (inst->m_Instflags & 0x100003) || inst->m_CreateCounter > stamp) return;
    gamedata::Perform_Event(inst, inst, kGestureType, subtype);
}

}  // namespace

// ---------------------------------------------------------------------------
// Touch actions and gestures
// ---------------------------------------------------------------------------

CTouchAction::CTouchAction() : m_uid(g_TouchUID++) {}

void CTouchAction::AddRecord(int64_t time, int32_t rawX, int32_t rawY) {
    const bool hasPrevious = m_oldest != m_write;
    const int w = m_write;
    STouchRecord& r = m_history[w];
    r.time = time;
    r.rawX = rawX;
    r.rawY = rawY;
    r.inchX = ConvertXDPI(float(rawX));
    r.inchY = ConvertYDPI(float(rawY));
    m_write = (w + 1) % kRing;
    // One slot stays empty, so that equal indices mean an empty ring. With a ring of 4, the fourth
    // write brings m_write back to 0, the oldest record moves to 1, and three records remain.
    if (m_write == m_oldest) m_oldest = (m_write + 1) % kRing;
    r.velX = r.velY = 0;
    if (hasPrevious) {
        // The record before w is still intact here, as only slot w has been overwritten. The first
        // record of a touch has no predecessor and keeps zero velocity.
        const STouchRecord& p = m_history[(w + kRing - 1) % kRing];
        const float dt = float(time - p.time) / 1000000.0f;
        CalcVelocity(p.inchX, p.inchY, r.inchX, r.inchY, dt, &r.velX, &r.velY);
    }
}

// Start and last update are both the creation time, so a first update in the same step sees no
// time elapsed.
CGesture::CGesture(int32_t kind, int64_t now)
    : m_id(g_GestureID++), m_kind(kind), m_startTime(now), m_lastUpdateTime(now) {}

CGestureEvent::~CGestureEvent() {
    if (m_map >= 0) DestroyDsMap(m_map, true);
}

// ---------------------------------------------------------------------------
// Conversions
// ---------------------------------------------------------------------------

float ConvertXDPI(float x) { return x / Dpi(g_GestureServices.dpiX); }
float ConvertYDPI(float y) { return y / Dpi(g_GestureServices.dpiY); }

// Each axis is converted with its own dpi before the length is taken. As the conversion is linear,
// it also serves for speeds: pixels per second in, inches per second out.
float CalcDistInches(float dx, float dy) {
    const float x = ConvertXDPI(dx), y = ConvertYDPI(dy);
    return std::sqrt(x * x + y * y);
}

void CalcVelocity(float x0, float y0, float x1, float y1, float dt, float* vx, float* vy) {
    *vx = dt != 0 ? (x1 - x0) / dt : 0;
    *vy = dt != 0 ? (y1 - y0) / dt : 0;
}

void ConvertRawPos(float rawX, float rawY, int view, float* roomX, float* roomY, float* guiX, float* guiY) {
    RoomPos(view, rawX, rawY, roomX, roomY);
    ConvertRawToGUI(rawX, rawY, guiX, guiY);
}

// Global variants sit 64 above the local ones: kind 4 becomes 68. Kinds outside 0 to 12 give -1.
int ConvertGestureEventToKVEvent(int kind, bool global) {
    if (kind < 0 || kind >= 13) return -1;
    return global ? kind + 64 : kind;
}

// ---------------------------------------------------------------------------
// The step
// ---------------------------------------------------------------------------

bool UsesGestures() {
    // Counts local and global handlers of all 13 kinds once and keeps the sum. Later changes to
    // the event tables go unnoticed until g_countUsesGestures is set back to -1, as CleanGestures
    // does.
    if (g_countUsesGestures < 0) {
        int sum = 0;
        for (int k = 0; k < 13; ++k)
            for (int sub : {k, k + 64}) sum += std::max(gamedata::obj_numb_event[kGestureType * 256 + sub], 0);
        g_countUsesGestures = sum;
    }
    return g_countUsesGestures > 0;
}

bool IsTouchDown(int32_t device, int32_t uid) {
    const CTouchAction* t = GetTouchAction(device, uid);
    return t && !t->m_released;
}

// A uid of -1 matches any touch on the device.
CTouchAction* GetTouchAction(int32_t device, int32_t uid) {
    for (CTouchAction* t : g_TouchActions)
        if (t->m_device == device && (uid == -1 || t->m_uid == uid)) return t;
    return nullptr;
}

CTouchAction* GetTouchActionFromUID(int32_t uid) {
    for (CTouchAction* t : g_TouchActions)
        if (t->m_uid == uid) return t;
    return nullptr;
}

void UpdateTouchActions(int64_t time) {
    std::vector<CTouchAction*> kept;
    for (CTouchAction* t : g_TouchActions) {
        // A touch is marked released in one step and deleted in the next, which gives the
        // two-finger gestures one update in which to see the release.
        if (t->m_released) {
            delete t;
            continue;
        }
        if (FingerDown(t->m_device)) {
            t->AddRecord(time, GetRawMouseX(t->m_device), GetRawMouseY(t->m_device));
        } else {
            t->m_released = true;
            t->m_releaseTime = time;
        }
        kept.push_back(t);
    }
    g_TouchActions.swap(kept);
    for (int d = 0; d < IO_DEVICES; ++d) {
        // Runs after the old touches are dropped, so a finger pressed again gets a new touch with
        // a new UID.
        if (!FingerDown(d) || GetTouchAction(d, -1)) continue;
        auto* t = new CTouchAction();
        t->m_device = d;
        t->AddRecord(time, GetRawMouseX(d), GetRawMouseY(d));
        // Kept apart from the ring, which overwrites old records; TestForNewPinches measures the
        // travel of a finger from here.
        t->m_first = t->Latest();
        g_TouchActions.push_back(t);
    }
}

void AddSingleFingerGestures(int64_t time) {
    for (int d = 0; d < IO_DEVICES; ++d) {
        if (!FingerDown(d)) continue;
        // One gesture per finger is enough to keep a new one from starting, whether it uses one
        // finger or two.
        if (std::any_of(g_Gestures.begin(), g_Gestures.end(), [d](const CGesture* g) { return g->IsUsingTouch(d); }))
            continue;
        Add(new CGestureUnknown(time, d, GetRawMouseX(d), GetRawMouseY(d)));
    }
}

void TestForNewPinches(int64_t time) {
    // Angles are compared through cosines: a direction within 45 degrees of the axis has a cosine
    // above 0.707.
    const float cT = std::cos(g_GesturePinchPointAngleTowardsThreshold * kDegToRad);
    const float cA = std::cos(g_GesturePinchPointAngleAwayThreshold * kDegToRad);
    const float cV = std::cos(g_GesturePinchVelAngleAwayThreshold * kDegToRad);
    ForEachDownPair([&](CTouchAction* a, CTouchAction* b) {
        if (PairTaken(a, b, 4)) return;
        const STouchRecord &la = a->Latest(), &lb = b->Latest();
        const float dax = la.inchX - a->m_first.inchX, day = la.inchY - a->m_first.inchY;
        const float dbx = lb.inchX - b->m_first.inchX, dby = lb.inchY - b->m_first.inchY;
        const float lenA = std::sqrt(dax * dax + day * day), lenB = std::sqrt(dbx * dbx + dby * dby);
        // At least one finger must have travelled the trigger distance since its press.
        if (!(lenA > g_GesturePinchTriggerDistance) && !(lenB > g_GesturePinchTriggerDistance)) return;
        float ux = lb.inchX - la.inchX, uy = lb.inchY - la.inchY;
        const float lenU = std::sqrt(ux * ux + uy * uy);
        if (lenU > 0) {
            ux /= lenU;
            uy /= lenU;
        } else {
            ux = uy = 0;
        }
        // Both cosines are positive when a finger moves towards the other one. u points from a to
        // b, hence the minus sign for b.
        const float cosA = lenA > 0 ? (ux * dax + uy * day) / lenA : 0;
        const float cosB = lenB > 0 ? -(ux * dbx + uy * dby) / lenB : 0;
        bool pinch;
        // A finger that moved less than 0.001 inch has no usable direction, so the other one
        // decides alone. If a moves straight at a resting b, cosA is 1, above 0.707, and a pinch
        // starts.
        if (lenA < 0.001f || lenB < 0.001f) {
            const float c = lenB < 0.001f ? cosA : cosB;
            pinch = c > cT || c < -cA;
        } else {
            // With both moving, their directions must be nearly opposite and at least one must run
            // along the line between them. Two fingers sliding side by side give a value near 1
            // and are rejected.
            const float opposite = (dax * dbx + day * dby) / (lenA * lenB);
            pinch = opposite < -cV && (cosA > cT || cosA < -cA || cosB > cT || cosB < -cA);
        }
        if (pinch) Add(new CGesturePinch(time, a->m_uid, b->m_uid));
    });
}

void TestForNewRotates(int64_t time) {
    ForEachDownPair([&](CTouchAction* a, CTouchAction* b) {
        if (PairTaken(a, b, 5)) return;
        const int64_t windowStart = time - g_GestureRotateTriggerTime;
        int ia = a->Count() - 1, ib = b->Count() - 1;
        bool havePrevious = false;
        float previous = 0, accumulated = 0;
        int64_t lastA = 0, lastB = 0;
        // Walks back through both histories from the newest records, adding up the change of
        // angle. It runs backwards in time, so the sign of the sum is reversed; only its size is
        // used below.
        for (;;) {
            const STouchRecord &ra = a->At(ia), &rb = b->At(ib);
            lastA = ra.time;
            lastB = rb.time;
            if (ra.time < windowStart && rb.time < windowStart) break;
            float angle = 0;
            if (VectorAngle(rb.inchX - ra.inchX, rb.inchY - ra.inchY, &angle)) {
                if (havePrevious) {
                    const float d = Wrap(angle - previous);
                    // The turn changed direction within the window, so the walk stops before
                    // reaching its start and the test after the loop normally fails.
                    if ((accumulated > 0 && accumulated + d < 0) || (accumulated < 0 && accumulated + d > 0)) break;
                    accumulated += d;
                }
                previous = angle;
                havePrevious = true;
            }
            // Steps back whichever record is newer, or both when the times are equal, to keep the
            // two histories aligned in time.
            const bool backA = ra.time >= rb.time, backB = rb.time >= ra.time;
            if ((backA && ia == 0) || (backB && ib == 0)) break;
            if (backA) --ia;
            if (backB) --ib;
        }
        // Needs a history reaching back to the start of the window as well as enough turn, by
        // default more than 5 degrees (0.087 radians). A touch younger than the window cannot
        // start a rotation.
        if (std::min(lastA, lastB) <= windowStart && std::fabs(accumulated) > g_GestureRotateTriggerAngle * kDegToRad)
            Add(new CGestureRotate(time, a->m_uid, b->m_uid));
    });
}

void AddMultiFingerGestures(int64_t time) {
    TestForNewPinches(time);
    TestForNewRotates(time);
}

void GetInstanceListWithEventType(int type, int subtype, int rawX, int rawY, std::vector<int32_t>& ids, bool append) {
    if (!append) ids.clear();
    // Duplicates are looked for only among the entries that were there before this search.
    const size_t had = ids.size();
    float roomX = 0, roomY = 0, guiX = 0, guiY = 0;
    ConvertRawPos(float(rawX), float(rawY), -1, &roomX, &roomY, &guiX, &guiY);
    // Instances with a create counter above this stamp are left out of the search.
    const int64_t stamp = CInstance::ms_CurrentCreateCounter++;
    const int key = type * 256 + subtype;
    if (key < 0 || key >= 15 * 256) return;
    const std::vector<int>& objects = gamedata::obj_has_event[key];
    const size_t count = std::min(size_t(std::max(gamedata::obj_numb_event[key], 0)), objects.size());
    // The limit is the smaller of the stored count and the list's real size, with a negative count
    // taken as 0, so the index stays within the list.
    for (size_t k = 0; k < count; ++k) {
        gamedata::CObjectKV* object = gamedata::Object_Data(objects[k]);
        if (!object) continue;
        for (size_t i = 0; i < object->m_Instances.size(); ++i) {
            CInstance* inst = object->m_Instances[i];
            if ((inst->m_Instflags & 0x100003) || inst->m_CreateCounter > stamp) continue;
            float x = roomX, y = roomY;
            // Each instance is tested in the space it lives in: GUI-layer instances against the
            // GUI position, other UI-layer instances against the view-relative one if that hook is
            // set, and the rest against the room position.
            if (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER_GUI) {
                x = guiX;
                y = guiY;
            } else if (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER) {
                if (g_MouseEventServices.viewRelative)
                    g_MouseEventServices.viewRelative(rawX, rawY, &x, &y);
            }
            if (!inst->Collision_Point(x, y, true)) continue;
            if (append && had > 0 && std::find(ids.begin(), ids.begin() + long(had), inst->i_id) != ids.begin() + long(had))
                continue;
            ids.push_back(inst->i_id);
        }
    }
}

void ProcessGestureEvents() {
    for (const CGestureEvent* e : g_Gesture_Events) {
        const int k = e->m_kind < 13 ? e->m_kind : -1;
        const int64_t stamp = CInstance::ms_CurrentCreateCounter++;
        // Lets handlers reach this event's data map; it is set back to -1 once the event has been
        // delivered.
        g_EventDataMapIndex = e->m_map;
        if (k >= 0) {
            for (int32_t id : e->m_instances) {
                if (id < 0) continue;
                CInstance* inst = CInstance::Find(id);
                // The list may hold instances that were found for another kind of the same
                // gesture, so each is checked for this one.
                if (inst && inst->m_pObject && inst->m_pObject->HasEventRecursive(kGestureType, k))
                    Deliver(inst, k, stamp);
            }
            // Global handlers run on all instances of the listed objects, wherever the gesture
            // took place. For kind 4 the key is 13 * 256 + 68 = 3396.
            const int key = kGestureType * 256 + k + 64;
            const std::vector<int>& objects = gamedata::obj_has_event[key];
            const size_t count = std::min(size_t(std::max(gamedata::obj_numb_event[key], 0)), objects.size());
            for (size_t o = 0; o < count; ++o) {
                gamedata::CObjectKV* object = gamedata::Object_Data(objects[o]);
                if (!object) continue;
                // The size is read again on each turn, as a handler may create or remove instances
                // of this object.
                for (size_t i = 0; i < object->m_Instances.size(); ++i) Deliver(object->m_Instances[i], k + 64, stamp);
            }
        }
        g_EventDataMapIndex = -1;
    }
}

// Runs one step: drop the last step's events, refresh the touches, update the gestures, deliver
// what they queued, remove the finished ones, then start new ones. Touches come first because the
// two-finger gestures read their records. New gestures come last and get their first update in the
// next step.
void HandleGestures() {
    if (!UsesGestures()) return;
    // Events are kept until the next step, so their maps still exist after delivery.
    for (CGestureEvent* e : g_Gesture_Events) delete e;
    g_Gesture_Events.clear();
    const int64_t time = Timing_Time();
    UpdateTouchActions(time);
    std::vector<CGesture*> finished;
    // Loops by index because Update may append to g_Gestures, which would invalidate iterators. An
    // appended gesture is reached in this same loop, so a drag queues its start event in the step
    // that recognised it.
    for (size_t i = 0; i < g_Gestures.size(); ++i) {
        CGesture* g = g_Gestures[i];
        g->Update(time);
        g->m_lastUpdateTime = time;
        if (g->m_state == -1) finished.push_back(g);
    }
    ProcessGestureEvents();
    for (CGesture* g : finished) {
        g_Gestures.erase(std::find(g_Gestures.begin(), g_Gestures.end(), g));
        delete g;
    }
    AddSingleFingerGestures(time);
    TestForNewPinches(time);
    TestForNewRotates(time);
}

// Drops all touches, gestures and events, with the events' maps, and restarts the ID counters. The
// thresholds keep their values; ResetGestureThresholds handles those.
void CleanGestures() {
    for (CGestureEvent* e : g_Gesture_Events) delete e;
    g_Gesture_Events.clear();
    for (CGesture* g : g_Gestures) delete g;
    g_Gestures.clear();
    for (CTouchAction* t : g_TouchActions) delete t;
    g_TouchActions.clear();
    g_countUsesGestures = -1;
    g_GestureID = g_TouchUID = 0;
    g_EventDataMapIndex = -1;
}
