#pragma once
// Time sources: script timers in a tree, ticked once per frame from three
// roots, calling a method or function when their period has run out.
//
//  T1. Times are integers: seconds-based sources count microseconds,
//      frame-based ones count frames; the roots receive microseconds.
//  T2. Roots: the global source (id 0, real time), the game source (id 1,
//      the game's delta time; pausing it pauses its descendants) and the
//      call_later parent (id 2). Script sources take ids from 3 up; ids are
//      never reused within a run.
//  T3. A parent owns its children (kept in creation order); deleting a source
//      deletes its subtree.
//  T4. A source whose callback runs is locked and never deleted on the spot:
//      it is marked, and the check that ran the callback deletes it once the
//      callback has returned. The check walks a copy of each children list and
//      looks every entry up in the live list before using it.
//  T5. The id map holds ids 0 and 1 and every live time_source_create source;
//      the call_later parent and call_later sources are never in it.
//  T6. Main thread only, inside the frame.
//
// Frame driving (the frame loop calls these):
//   at the start of every frame  TimeSource_FrameStart(real microseconds since the previous frame)
//   in the step, between timelines and alarms  HandleTimeSources()
//   at game end                  TimeSource_EndGame()
#include <cstdint>
#include <vector>

#include "runtime/script/object/object.h"
#include "runtime/script/value/value.h"

enum eTimeSourceUnits : int32_t { eTSU_Seconds = 0, eTSU_Frames = 1 };
enum eTimeSourceState : int32_t { eTSS_Initial = 0, eTSS_Active = 1, eTSS_Paused = 2, eTSS_Stopped = 3 };
// Nearest: a seconds-based source may fire in the frame nearest its exact
// expiry, even slightly early; after: only at or after it.
enum eTimeSourceExpiryType : int32_t { eTSE_Nearest = 0, eTSE_After = 1 };
enum eTimeSource : int32_t { eTS_Global = 0, eTS_Game = 1, eTS_CallLaterParent = 2 };
// GetType: what the script operations allow on a source.
enum : int32_t { TS_TYPE_PLAIN = 0, TS_TYPE_STATEFUL = 1, TS_TYPE_CONFIGURABLE = 2, TS_TYPE_SELF_DESTRUCTING = 3 };

// Typed-reference tag of time-source handles.
inline constexpr int VX_REF_TIME_SOURCE = 0x8000005;

class CConfigurableTimeSource;

// Keeps a method callback alive: a collected object in the global container
// whose only payload is the method.
class TSCallback_GCProxy : public VXObjectBase {
public:
    explicit TSCallback_GCProxy(VXObjectBase* method);
    bool Mark4GC(uint32_t* bits, int count) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;
    // Out of the global container: the collector frees it once unreachable.
    void Detach();

    VXObjectBase* m_pMethod;
};

class CTimeSource {
public:
    // Takes the next id.
    CTimeSource();
    // A root with a fixed id; the counter moves past it.
    explicit CTimeSource(eTimeSource id);
    virtual ~CTimeSource();
    CTimeSource(const CTimeSource&) = delete;
    CTimeSource& operator=(const CTimeSource&) = delete;

    // Deletes `source` when it is a direct child; given this object itself,
    // deletes every child (a root's tree is emptied, the root stays).
    virtual void Destroy(CTimeSource* source);
    // The source whose Destroy deletes this one (a root: itself).
    virtual CTimeSource* GetDestroyingSource() { return this; }
    // A root accumulates until TickChildren hands the amount on.
    virtual void Tick(int64_t delta) { m_tickAmount += delta; }
    virtual CConfigurableTimeSource* FindLockedSource();
    virtual void MarkForDestruction(bool recursive);

    void TickChildren();
    // Tests every child for expiry and runs its callback, then its subtree (T4).
    void CheckChildren();
    // A time_source_create child; null when the id counter is used up.
    // Validation raises script errors; after one nothing is appended.
    CConfigurableTimeSource* AddChild(double period, int32_t units, const RValue* callback, const RValue* args,
                                      int64_t repetitions, int32_t expiryType);
    // A call_later child (active at once, no arguments).
    CConfigurableTimeSource* AddChild(double period, int32_t units, const RValue* callback, bool loop);
    void RemoveChild(CTimeSource* source) { Destroy(source); }
    const std::vector<CConfigurableTimeSource*>& GetChildren() const { return m_children; }
    int GetNumChildren() const { return int(m_children.size()); }
    int32_t GetId() const { return m_id; }
    int32_t GetType() const { return m_type; }
    int64_t GetTickAmount() const { return m_tickAmount; }
    // Pre-order search of this subtree.
    CTimeSource* FindSourceWithId(int32_t id);

    // The next id to give out. At INT32_MAX no more sources are made.
    static int32_t idCtr;

protected:
    // Deletes the direct child at `index` (with its subtree).
    void DeleteChildAt(size_t index);
    CConfigurableTimeSource* Append(CConfigurableTimeSource* child, bool valid);

    int64_t m_tickAmount = 0;
    std::vector<CConfigurableTimeSource*> m_children;
    int32_t m_type = TS_TYPE_PLAIN;
    int32_t m_id = 0;
};

class CStatefulTimeSource : public CTimeSource {
public:
    CStatefulTimeSource();
    explicit CStatefulTimeSource(eTimeSource id);

    virtual void Start() { PropagateState(eTSS_Active); }
    void Pause();
    void Resume();
    // Sets the state of this source and of its whole subtree.
    void PropagateState(int32_t state);
    int32_t GetState() const { return m_state; }

protected:
    int32_t m_state = eTSS_Active;
};

class CConfigurableTimeSource : public CStatefulTimeSource {
public:
    // Takes an id; Configure makes it usable.
    explicit CConfigurableTimeSource(CTimeSource* parent);
    ~CConfigurableTimeSource() override;

    // Validates (script errors; false when they return) and, when valid, sets
    // everything as new: the subtree to state 0, elapsed 0, the repetitions.
    bool Configure(double period, int32_t units, const RValue* callback, const RValue* args, int64_t repetitions,
                   int32_t expiryType);
    bool Reconfigure(double period, int32_t units, const RValue* callback, const RValue* args, int64_t repetitions,
                     int32_t expiryType) {
        return Configure(period, units, callback, args, repetitions, expiryType);
    }

    void Destroy(CTimeSource* source) override;
    CTimeSource* GetDestroyingSource() override { return m_pParent; }
    void Tick(int64_t delta) override;
    CConfigurableTimeSource* FindLockedSource() override;
    void MarkForDestruction(bool recursive) override;
    // A finished source gets its repetitions back first.
    void Start() override;
    virtual void HandleExpiry();

    void Stop();
    void Reset();
    void SoftReset();
    // Due: at or past the period (Expired), or (nearest expiry, seconds)
    // nearer to this frame than to the next one of the same length
    // (ShouldExpireEarly).
    bool IsDue() const { return Expired() || ShouldExpireEarly(); }
    bool Expired() const { return m_elapsed >= m_period; }
    bool ShouldExpireEarly() const;
    // When active and due the expiry, then the subtree's checks.
    void Check();
    bool HasFinished() const { return m_repsRemaining == 0; }
    bool IsLocked() const { return m_locked; }
    bool IsMarkedForDestruction() const { return m_markedForDestruction; }

    // Seconds or frames.
    double GetPeriod() const;
    int32_t GetUnits() const { return m_units; }
    int64_t GetRepsCompleted() const { return m_repsCompleted; }
    int64_t GetRepsRemaining() const { return m_repsRemaining; }
    double GetTimeRemaining() const;
    CTimeSource* GetParent() const { return m_pParent; }
    int64_t GetElapsed() const { return m_elapsed; }
    int64_t GetPeriodCount() const { return m_period; }  // microseconds or frames
    int32_t GetExpiryType() const { return m_expiryType; }

    // The period in the source's units: at least 1 µs or 1 frame, capped
    // below 2^63, truncated; not a number gives the minimum.
    static int64_t ConvertPeriod(double period, int32_t units);

protected:
    // Repetitions, rollover or stop, then the callback.
    void Expire(bool destroyWhenDone);
    // Frames add 1, seconds the tick amount, other units nothing.
    void IncrementTimer();
    // One more completed; one fewer remaining (-1 stays -1).
    void HandleReps();
    // Repetitions left: an early expiry lengthens the next period by what it
    // took, a late one drops whole extra periods.
    void RolloverTimer();
    void InvokeCallback();

private:
    // Each check raises its script error and answers false (the whole
    // validation stops at the first).
    bool ValidateInputs(double period, int32_t units, const RValue* callback, const RValue* args, int64_t repetitions,
                        int32_t expiryType);
    static bool ValidateUnits(int32_t units);
    static bool ValidatePeriod(double period, int32_t units);
    static bool ValidateCallback(const RValue* callback);
    static bool ValidateArgs(const RValue* args);
    static bool ValidateReps(int64_t repetitions);
    static bool ValidateExpiryType(int32_t expiryType);
    void AttachCallback(const RValue* callback);
    void DetachCallback();
    void AttachArgs(const RValue* args);
    void DetachArgs();
    // The stored callback from the proxy's method object; the argument
    // pointers and count from the private copy of the arguments.
    void PrepareMethod();
    void PrepareArgs();

    int64_t m_elapsed = 0;
    int64_t m_period = 1;
    bool m_markedForDestruction = false;
    CTimeSource* m_pParent;
    TSCallback_GCProxy* m_pCallbackProxy = nullptr;
    RValue m_callback;
    RefDynamicArrayOfRValue* m_pArgs = nullptr;  // private copy of the script's array
    std::vector<RValue*> m_argPointers;
    int32_t m_units = eTSU_Seconds;
    int64_t m_repetitions = 1;  // -1: forever
    int64_t m_repsRemaining = 1;
    int64_t m_repsCompleted = 0;
    int32_t m_expiryType = eTSE_After;
    bool m_locked = false;
};

// call_later's source: deletes itself after its last run.
class CSelfDestructingTimeSource : public CConfigurableTimeSource {
public:
    explicit CSelfDestructingTimeSource(CTimeSource* parent);
    void HandleExpiry() override;
};

extern CTimeSource* g_pGlobalTimeSource;
extern CStatefulTimeSource* g_pGameTimeSource;
extern CTimeSource* g_pSDTimeSourceParent;

// Start-up: the three roots and the id map, each made when missing.
void INITIALIZE_Time_Main();
// Shutdown: deletes the roots with their trees and the id map; ids start
// again from 0 at the next INITIALIZE_Time_Main.
void FINALIZE_Time_Main();

// The game's delta time of the current step in microseconds, which the game
// source receives; the frame loop installs it. Null: the game source gets 0.
extern int64_t (*g_pTimeSourceGameDelta)();

// Frame start: the real time since the previous frame goes to the global
// source and the call_later parent (they accumulate until the next step).
void TimeSource_FrameStart(int64_t realMicroseconds);
// The step's time-source phase: ticks the whole tree (the game source by
// g_pTimeSourceGameDelta), then checks the global source's children, the
// call_later parent's and the game source's, in that order. Script
// exceptions of callbacks pass through.
void HandleTimeSources();
// Game end: every call_later source is deleted.
void TimeSource_EndGame();

// The source with a script id (ids 0 and 1 and time_source_create sources),
// or null.
CTimeSource* TimeSource_Find(int32_t id);
// Enters a source in the id map / erases an id and its subtree's (ids 0 and
// 1 stay).
void TimeSource_MapInsert(CTimeSource* source);
void TimeSource_RemoveIds(int32_t id);
// Entries of the id map (0 when there is none).
int32_t TimeSource_MapCount();
