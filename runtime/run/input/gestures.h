#pragma once
// Touch tracking and gesture recognition: a short history of every finger
// that is down (the pointer devices 0-9 whose left button is held), the
// recognisers that turn those histories into taps, double taps, drags,
// flicks, pinches and rotations, and the delivery of what they recognise as
// gesture events (type 13) with a data map that "event_data" shows. Driven
// once a step from the mouse phase (HandleGestures); nothing runs while no
// object has a gesture event. Main thread only.
//
//  G1. Event subtypes: kind 0-12 on the instances under the gesture, kind
//      + 64 to every instance that asks for it globally; an instance with
//      both gets the instance form first.
//  G2. A touch action lives from the first step its device's button is seen
//      down until the step after its release (marked released for exactly
//      one step). Its history ring keeps the first record apart and at most
//      the latest 63 records.
//  G3. A gesture made during the update walk is updated in the same walk;
//      one made by a starter is first updated in the next step. A finished
//      gesture (state -1) is deleted after the step's events were delivered.
//  G4. Event records and their maps live until the next HandleGestures (or
//      CleanGestures); g_EventDataMapIndex is the record's map only while its
//      events run, -1 otherwise.
//  G5. The thresholds are read at every step, so a change takes effect in
//      the next step, also for gestures in progress.
#include <cstdint>
#include <vector>

// ---- Thresholds (times in microseconds, distances in inches, speeds in
// inches per second, angles in degrees) --------------------------------------

extern int64_t g_GestureDragTriggerTime;                  // 160000: hold that becomes a drag
extern float g_GestureDragTriggerDistance;                // 0.1: movement in one step that becomes a drag
extern float g_GestureFlickTriggerSpeed;                  // 2: release speed above which a drag flicks
extern int64_t g_GestureDoubleTapTriggerTime;             // 100000: longest wait for a second tap
extern float g_GestureDoubleTapTriggerDistance;           // 0.1: largest distance of the second tap
extern float g_GesturePinchTriggerDistance;               // 0.1: finger movement that can start a pinch
extern float g_GesturePinchPointAngleTowardsThreshold;    // 45
extern float g_GesturePinchPointAngleAwayThreshold;       // 45
extern float g_GesturePinchVelAngleAwayThreshold;         // 45 (no built-in)
extern int64_t g_GestureRotateTriggerTime;                // 160000: history a rotation start looks at
extern float g_GestureRotateTriggerAngle;                 // 5: rotation in that history that starts one
extern bool g_GestureUseTapCount;                         // true: counting mode for taps

// Back to the defaults above (start-up, tests).
void ResetGestureThresholds();

// What gestures need from the views, the window and the screen. Each may be
// null: room positions are then the window positions, no view is under any
// point (-1), and the screen has 96 dots per inch.
struct GestureServices {
    // A window point as a room position through `view` (-1: the view under it).
    void (*rawToRoom)(int view, float rawX, float rawY, float* x, float* y);
    // The view under a window point, -1 when none.
    int (*viewUnder)(int rawX, int rawY);
    // Dots per inch across and down (a value of 0 or less counts as 96).
    float (*dpiX)();
    float (*dpiY)();
};
extern GestureServices g_GestureServices;

// ---- Touch actions ----------------------------------------------------------

struct STouchRecord {
    int64_t time = 0;  // microseconds
    int32_t rawX = 0, rawY = 0;
    float inchX = 0, inchY = 0;
    float velX = 0, velY = 0;  // inches per second
};

class CTouchAction {
public:
    static constexpr int kRing = 64;
    CTouchAction();
    // Appends a sample (G2); its velocity from the record before it, 0 for
    // the first or one taken at the same time.
    void AddRecord(int64_t time, int32_t rawX, int32_t rawY);
    int Count() const { return (m_write - m_oldest + kRing) % kRing; }
    // Record i of the valid ones, 0 the oldest.
    const STouchRecord& At(int i) const { return m_history[(m_oldest + i) % kRing]; }
    const STouchRecord& Latest() const { return At(Count() - 1); }

    int32_t m_device = -1;
    int32_t m_uid;
    STouchRecord m_first;
    STouchRecord m_history[kRing];
    int32_t m_write = 0, m_oldest = 0;
    bool m_released = false;
    int64_t m_releaseTime = -1;
};

// ---- Gestures ------------------------------------------------------------------

class CGesture {
public:
    CGesture(int32_t kind, int64_t now);
    virtual ~CGesture() = default;
    virtual void Update(int64_t time) = 0;
    virtual bool IsUsingTouch(int32_t device) const = 0;
    virtual bool IsUsingTouchUID(int32_t uid) const = 0;
    virtual int NumUsedTouches() const = 0;

    int32_t m_id;
    int32_t m_kind;  // 0 unknown, 1 tap, 2 double tap, 3 drag, 4 pinch, 5 rotate
    std::vector<int32_t> m_instances;
    int32_t m_state = 0;  // 0 new, -1 finished
    int64_t m_startTime;
    int64_t m_lastUpdateTime;
};

// One event record of the step: kind 0-12, its map (-1 none) and its own
// copy of the instance list.
struct CGestureEvent {
    CGestureEvent(int32_t kind, int32_t map, std::vector<int32_t> ids)
        : m_kind(kind), m_map(map), m_instances(std::move(ids)) {}
    ~CGestureEvent();
    CGestureEvent(const CGestureEvent&) = delete;
    CGestureEvent& operator=(const CGestureEvent&) = delete;
    int32_t m_kind;
    int32_t m_map;
    std::vector<int32_t> m_instances;
};

extern std::vector<CTouchAction*> g_TouchActions;   // in order of first contact
extern std::vector<CGesture*> g_Gestures;           // in order of creation
extern std::vector<CGestureEvent*> g_Gesture_Events;  // this step's, in order
extern int32_t g_GestureID, g_TouchUID;
extern int32_t g_countUsesGestures;  // -1 until computed

// ---- Entry points -----------------------------------------------------------------

// First in the mouse phase (G3, G4).
void HandleGestures();
// Whether any object has a gesture event (cached on first use).
bool UsesGestures();
void UpdateTouchActions(int64_t time);
void AddSingleFingerGestures(int64_t time);
void AddMultiFingerGestures(int64_t time);
void TestForNewPinches(int64_t time);
void TestForNewRotates(int64_t time);
void ProcessGestureEvents();
// Every gesture, touch action and event record with its map; the cache and
// the counters back to the start (shutdown, tests).
void CleanGestures();
// The ids of instances under a window point that have (type, subtype), as
// the gesture events test them; appended to `ids` (without repeating one
// already there) when `append`, else replacing them.
void GetInstanceListWithEventType(int type, int subtype, int rawX, int rawY, std::vector<int32_t>& ids,
                                  bool append);
bool IsTouchDown(int32_t device, int32_t uid);
CTouchAction* GetTouchAction(int32_t device, int32_t uid);
CTouchAction* GetTouchActionFromUID(int32_t uid);
// Event subtype of a kind: kind, + 64 when global; -1 for 13 or more.
int ConvertGestureEventToKVEvent(int kind, bool global);

// Conversions (dots per inch of G services).
float ConvertXDPI(float x);
float ConvertYDPI(float y);
float CalcDistInches(float dx, float dy);
void CalcVelocity(float x0, float y0, float x1, float y1, float dt, float* vx, float* vy);
void ConvertRawPos(float rawX, float rawY, int view, float* roomX, float* roomY, float* guiX, float* guiY);

// The gesture built-ins (gesture_drag_time .. gesture_get_tap_count), in
// their order; called from InitInteractionFunctions.
void AddGestureFunctions();
