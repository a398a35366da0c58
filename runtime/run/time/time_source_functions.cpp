/*
 * Serves scripts' time-source calls in two layers. The back end turns an id into a source, checks
 * its kind before casting it to a more specific class, and reports misuse on the console; the
 * handlers below unpack script arguments, call the back end and convert its answer. Sources made
 * by time_source_create are entered in the id map, while call_later sources hang under
 * g_pSDTimeSourceParent and are searched for there. Destroying has to respect locks: a source
 * whose callback is running is marked, otherwise it is destroyed at once. InitTimeFunctions ties
 * the handlers to their script names.
 */
#include "runtime/run/time/time_source_functions.h"

#include <limits>

#include "runtime/core/console.h"
#include "runtime/run/time/time_source.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

// Used directly as a format string with the id as its argument; the fixed texts below go through
// "%s" instead.
constexpr const char* kNoSuchSource = "Error: Index %d does not correspond to an existing time source\n";
constexpr const char* kCannotDestroy = "Error: Cannot destroy a built-in time source\n";
constexpr const char* kStateless = "Error: Cannot change the state of a stateless built-in time source\n";
constexpr const char* kCannotStop = "Error: Cannot stop a built-in time source\n";
constexpr const char* kCannotReset = "Error: Cannot reset a built-in time source\n";
constexpr const char* kCreateFailed = "Error: Failed to create the time source\n";
constexpr const char* kNoCallLaterParent = "Error: Failed to find the self-destructing time source parent\n";

// The source of a script id, or null after the index message.
CTimeSource* Lookup(int32_t id) {
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) dbg_csol->Output(kNoSuchSource, id);
    return source;
}

// Guards the casts to CConfigurableTimeSource. A kind may be added here only if its objects really
// are of that class, since static_cast checks nothing at run time.
bool Configurable(const CTimeSource* source) {
    return source->GetType() == TS_TYPE_CONFIGURABLE || source->GetType() == TS_TYPE_SELF_DESTRUCTING;
}

// Guards the casts to CStatefulTimeSource in the same way. It overlaps with Configurable only in
// TS_TYPE_CONFIGURABLE: a call_later source can be configured but has no state here, and the game
// source is the reverse.
bool Stateful(const CTimeSource* source) {
    return source->GetType() == TS_TYPE_STATEFUL || source->GetType() == TS_TYPE_CONFIGURABLE;
}

// The configurable source of an id, or null: after the index message, or
// after `refusal` for other kinds (no message when refusal is null).
CConfigurableTimeSource* LookupConfigurable(int32_t id, const char* refusal) {
    // Lookup has already printed the index message when it gives null, so a caller sees one
    // message for a failure, not two.
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return nullptr;
    if (!Configurable(source)) {
        if (refusal != nullptr) dbg_csol->Output("%s", refusal);
        return nullptr;
    }
    return static_cast<CConfigurableTimeSource*>(source);
}

// Unlike LookupConfigurable this has no quiet mode: a source of the wrong kind always prints
// kStateless. TimeSource_GetState therefore makes its own kind check.
CStatefulTimeSource* LookupStateful(int32_t id) {
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return nullptr;
    if (!Stateful(source)) {
        dbg_csol->Output("%s", kStateless);
        return nullptr;
    }
    return static_cast<CStatefulTimeSource*>(source);
}

// A value only configurable sources have; -1 for the others, silently.
template <class T, T (CConfigurableTimeSource::*Get)() const>
T ConfigurableValue(int32_t id) {
    // The null refusal silences only the wrong kind. An id that names nothing still prints the
    // index message through Lookup.
    const CConfigurableTimeSource* source = LookupConfigurable(id, nullptr);
    return source != nullptr ? (source->*Get)() : T(-1);
}

// A source whose callback runs is only marked (its check deletes it).
void DeleteOrMark(CConfigurableTimeSource* source) {
    // The source may be gone after this call, so callers must not use the pointer again.
    // Destruction goes through GetDestroyingSource rather than a plain delete.
    if (source->IsLocked())
        source->MarkForDestruction(false);
    else
        source->GetDestroyingSource()->Destroy(source);
}

}  // namespace

// ---------------------------------------------------------------------------
// Back end
// ---------------------------------------------------------------------------

int32_t TimeSource_Create(int32_t parentId, double period, int32_t units, const RValue* callback, const RValue* args,
                          int64_t repetitions, int32_t expiryType) {
    // Any kind may be the parent, so only existence is checked. An unknown parent gives -1 after
    // Lookup's message.
    CTimeSource* parent = Lookup(parentId);
    if (parent == nullptr) return -1;
    CConfigurableTimeSource* source = parent->AddChild(period, units, callback, args, repetitions, expiryType);
    if (source == nullptr) {
        dbg_csol->Output("%s", kCreateFailed);
        return -1;
    }
    // Entered in the map before the id is handed out. CallLater leaves this step out, which is why
    // CountTimeSources adds up two separate counts.
    TimeSource_MapInsert(source);
    return source->GetId();
}

void TimeSource_Destroy(int32_t id) {
    CConfigurableTimeSource* source = LookupConfigurable(id, kCannotDestroy);
    if (source == nullptr) return;
    // Children block a single destroy; time_source_destroy with a true second argument goes to
    // TimeSource_DestroyTree instead. The test comes before any id is removed, so a refused call
    // changes nothing.
    if (source->GetNumChildren() > 0) {
        dbg_csol->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                         id);
        return;
    }
    // The ids go first because the next call may delete the source, and because a source that is
    // only marked lives on for a while but should no longer be reachable by its id.
    TimeSource_RemoveIds(id);
    DeleteOrMark(source);
}

void TimeSource_DestroyTree(int32_t id) {
    // Works on the base class without a kind check, so built-in sources are accepted here although
    // TimeSource_Destroy refuses them.
    CTimeSource* source = Lookup(id);
    if (source == nullptr) return;
    TimeSource_RemoveIds(id);
    // A single locked source is enough to put off the whole destruction. If a child's callback
    // destroys the tree of its parent, deleting at once would remove the source that is still
    // running that callback.
    if (source->FindLockedSource() != nullptr)
        source->MarkForDestruction(true);
    else
        source->GetDestroyingSource()->Destroy(source);
}

void TimeSource_Start(int32_t id) {
    if (CStatefulTimeSource* source = LookupStateful(id)) source->Start();
}

void TimeSource_Pause(int32_t id) {
    if (CStatefulTimeSource* source = LookupStateful(id)) source->Pause();
}

void TimeSource_Resume(int32_t id) {
    if (CStatefulTimeSource* source = LookupStateful(id)) source->Resume();
}

void TimeSource_Stop(int32_t id) {
    // Checked with LookupConfigurable and not LookupStateful, so the game source can be started
    // and paused but not stopped.
    if (CConfigurableTimeSource* source = LookupConfigurable(id, kCannotStop)) source->Stop();
}

void TimeSource_Reset(int32_t id) {
    if (CConfigurableTimeSource* source = LookupConfigurable(id, kCannotReset)) source->Reset();
}

void TimeSource_Reconfigure(int32_t id, double period, int32_t units, const RValue* callback, const RValue* args,
                            int64_t repetitions, int32_t expiryType) {
    if (CConfigurableTimeSource* source = LookupConfigurable(id, kCannotReset))
        source->Reconfigure(period, units, callback, args, repetitions, expiryType);
}

double TimeSource_GetPeriod(int32_t id) { return ConfigurableValue<double, &CConfigurableTimeSource::GetPeriod>(id); }

int64_t TimeSource_GetRepsCompleted(int32_t id) {
    return ConfigurableValue<int64_t, &CConfigurableTimeSource::GetRepsCompleted>(id);
}

int64_t TimeSource_GetRepsRemaining(int32_t id) {
    return ConfigurableValue<int64_t, &CConfigurableTimeSource::GetRepsRemaining>(id);
}

int32_t TimeSource_GetUnits(int32_t id) { return ConfigurableValue<int32_t, &CConfigurableTimeSource::GetUnits>(id); }

double TimeSource_GetTimeRemaining(int32_t id) {
    return ConfigurableValue<double, &CConfigurableTimeSource::GetTimeRemaining>(id);
}

int32_t TimeSource_GetState(int32_t id) {
    const CTimeSource* source = Lookup(id);
    // The kind is tested here and not by LookupStateful, so that asking a stateless source for its
    // state gives -1 without the kStateless message.
    if (source == nullptr || !Stateful(source)) return -1;
    return static_cast<const CStatefulTimeSource*>(source)->GetState();
}

int32_t TimeSource_GetParent(int32_t id) {
    const CConfigurableTimeSource* source = LookupConfigurable(id, nullptr);
    // A source without a parent gives the same -1 as an unknown id or a built-in source, and
    // scripts read all three as undefined.
    return source != nullptr && source->GetParent() != nullptr ? source->GetParent()->GetId() : -1;
}

const std::vector<CConfigurableTimeSource*>* TimeSource_GetChildren(int32_t id) {
    const CTimeSource* source = Lookup(id);
    // Points into the source's own list and copies nothing. Use it at once: creating or destroying
    // children can change the list, and destroying the source ends it. Null means an unknown id; a
    // source without children gives an empty list.
    return source != nullptr ? &source->GetChildren() : nullptr;
}

// Asks TimeSource_Find directly, since Lookup would print a message for a missing id.
bool TimeSource_Exists(int32_t id) { return TimeSource_Find(id) != nullptr; }

// Half a second per beat gives 60 / 0.5 = 120. Zero, negative numbers and NaN all fail x > 0 and
// give infinity, so there is no division by zero.
double Time_SecondsToBPM(double x) { return x > 0 ? 60.0 / x : std::numeric_limits<double>::infinity(); }

// The same formula undoes the other direction: 120 beats per minute give 60 / 120 = 0.5 seconds.
double Time_BPMToSeconds(double x) { return x > 0 ? 60.0 / x : std::numeric_limits<double>::infinity(); }

int32_t CallLater(double period, int32_t units, const RValue* callback, bool loop) {
    // The parent may not exist, and without it there is nothing to attach the call to.
    if (g_pSDTimeSourceParent == nullptr) {
        dbg_csol->Output("%s", kNoCallLaterParent);
        return -1;
    }
    // This overload of AddChild takes a loop flag where TimeSource_Create passes arguments,
    // repetitions and expiry.
    CConfigurableTimeSource* source = g_pSDTimeSourceParent->AddChild(period, units, callback, loop);
    if (source == nullptr) {
        dbg_csol->Output("%s", kCreateFailed);
        return -1;
    }
    return source->GetId();
}

void CallCancel(int32_t id) {
    if (g_pSDTimeSourceParent == nullptr) {
        dbg_csol->Output("%s", kNoCallLaterParent);
        return;
    }
    // Searches from the call_later parent only, so the id of a time_source_create source ends in
    // the index message.
    CTimeSource* source = g_pSDTimeSourceParent->FindSourceWithId(id);
    if (source == nullptr) {
        dbg_csol->Output(kNoSuchSource, id);
        return;
    }
    // Has to come before the cast below, in case the search yields a built-in source such as the
    // parent itself.
    if (!Configurable(source)) {
        dbg_csol->Output("%s", kCannotDestroy);
        return;
    }
    // No TimeSource_RemoveIds here, matching CallLater, which makes no map entry.
    DeleteOrMark(static_cast<CConfigurableTimeSource*>(source));
}

int32_t CountTimeSources() {
    // Three pending call_later sources and a map of four entries give 3 + 4 - 2 = 5. With an empty
    // map the two built-in sources are not in it either, so nothing is subtracted.
    int32_t count = g_pSDTimeSourceParent != nullptr ? g_pSDTimeSourceParent->GetNumChildren() : 0;
    const int32_t entries = TimeSource_MapCount();
    return entries > 0 ? count + entries - 2 : count;  // less the global and game sources
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

namespace {

// A handle argument's id (a plain number is taken as the id).
int32_t HandleArg(RValue* args, int i) {
    return VXGetRef(args, i, VX_REF_TIME_SOURCE, static_cast<bool (*)(int)>(nullptr));
}

// The back end's value as a real; -1 reads as undefined.
void SetValueOrUndefined(RValue& result, double value) {
    // The test cannot tell a failure from a real value of -1; both reach the script as undefined.
    if (value == -1)
        VXSetUndefined(&result);
    else
        VXSetReal(&result, value);
}

// The settings of time_source_create and time_source_reconfigure after their
// first argument: period, units, callback, [args], [repetitions], [expiry].
struct SSourceSettings {
    // The two pointers below lead into the handler's argument array, so the struct is good only
    // for the length of the built-in call.
    double period;
    int32_t units;
    const RValue* callback;
    // Null when the script gave no argument array.
    const RValue* args;
    int64_t repetitions;
    int32_t expiryType;
};

// Reads args[1] to args[3] without looking at argc, so callers must have checked for at least four
// arguments. Optional ones go by position: with argc 5 the callback arguments are taken,
// repetitions stay 1 and expiry stays eTSE_After, and giving an expiry means giving the two before
// it as well.
SSourceSettings ReadSettings(int argc, RValue* args) {
    SSourceSettings s;
    s.period = VXGetReal(args, 1);
    s.units = VXGetInt32(args, 2);
    s.callback = &args[3];
    s.args = argc >= 5 ? &args[4] : nullptr;
    s.repetitions = argc >= 6 ? VXGetInt64(args, 5) : 1;
    s.expiryType = argc >= 7 ? VXGetInt32(args, 6) : eTSE_After;
    return s;
}

void F_TimeSourceCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set before any argument is read, so the result is already a handle with index -1 if reading
    // one raises an error.
    VXSetRef(&result, VX_REF_TIME_SOURCE, -1);
    if (argc < 4 || argc > 7) {
        VXError("time_source_create: 4-7 arguments are required");
        VXSetReal(&result, -1);
        return;
    }
    const int32_t parent = HandleArg(args, 0);
    const SSourceSettings s = ReadSettings(argc, args);
    const int32_t id = TimeSource_Create(parent, s.period, s.units, s.callback, s.args, s.repetitions, s.expiryType);
    // A failed creation comes back as a handle with index -1, whereas a wrong argument count gives
    // the plain number -1.
    VXSetRef(&result, VX_REF_TIME_SOURCE, id);
}

void F_TimeSourceReconfigure(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 4 || argc > 7) {
        VXError("time_source_reconfigure: 4-7 arguments are required");
        return;
    }
    const int32_t id = HandleArg(args, 0);
    const SSourceSettings s = ReadSettings(argc, args);
    TimeSource_Reconfigure(id, s.period, s.units, s.callback, s.args, s.repetitions, s.expiryType);
}

void F_TimeSourceDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        VXError("time_source_destroy: 1-2 arguments are required");
        return;
    }
    const int32_t id = HandleArg(args, 0);
    // Without the second argument only the single source is destroyed, and one with children is
    // refused.
    if (argc >= 2 && VXGetBool(args, 1))
        TimeSource_DestroyTree(id);
    else
        TimeSource_Destroy(id);
}

template <void (*Op)(int32_t)>
void F_TimeSourceOp(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Op is a template argument, so each operation gets its own plain function with the signature
    // that Function_Add takes. A new operation needs only an int32_t parameter and no result.
    Op(HandleArg(args, 0));
}

template <class T, T (*Get)(int32_t)>
void F_TimeSourceGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The int64_t counts pass through double, which holds whole numbers exactly only up to 2^53.
    SetValueOrUndefined(result, double(Get(HandleArg(args, 0))));
}

void F_TimeSourceGetChildren(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const std::vector<CConfigurableTimeSource*>* children = TimeSource_GetChildren(HandleArg(args, 0));
    // For an unknown id the result is left as the caller set it.
    if (children == nullptr) return;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    const int n = int(children->size());
    // Room has to exist before the loop writes to m_Array. With no children this is skipped and
    // the script gets an empty array.
    if (n > 0) ARRAY_SetCapacity(array, n);
    for (int i = 0; i < n; ++i) {
        // Children are given as plain numbers and not as typed handles; HandleArg accepts both, so
        // they can be passed straight back to the other built-ins.
        array->m_Array[i].val = (*children)[size_t(i)]->GetId();
        array->m_Array[i].flags = 0;
        array->m_Array[i].kind = VALUE_REAL;
    }
    // Set after the loop, when all n elements have been filled.
    array->length = n;
    VXSetArray(&result, array);
}

void F_TimeSourceExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const int32_t id = VXGetRef(args, 0, VX_REF_TIME_SOURCE, static_cast<bool (*)(int)>(nullptr), false, true);
    VXSetBool(&result, TimeSource_Exists(id));
}

template <double (*Convert)(double)>
void F_TimeTempo(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, Convert(VXGetReal(args, 0)));
}

void F_CallLater(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 3) {
        VXError("call_later: 3-4 arguments are required");
        return;
    }
    const double period = VXGetReal(args, 0);
    const int32_t units = VXGetInt32(args, 1);
    const bool loop = argc >= 4 && VXGetBool(args, 3);
    // The callback sits third, between units and the optional loop flag, and is passed on by
    // address. The result has the same handle type as time_source_create, with index -1 on
    // failure.
    VXSetRef(&result, VX_REF_TIME_SOURCE, CallLater(period, units, &args[2], loop));
}

// The handlers under their own names.
constexpr auto F_TimeSourceStart = F_TimeSourceOp<TimeSource_Start>;
constexpr auto F_TimeSourceStop = F_TimeSourceOp<TimeSource_Stop>;
constexpr auto F_TimeSourcePause = F_TimeSourceOp<TimeSource_Pause>;
constexpr auto F_TimeSourceResume = F_TimeSourceOp<TimeSource_Resume>;
constexpr auto F_TimeSourceReset = F_TimeSourceOp<TimeSource_Reset>;
constexpr auto F_TimeSourceGetPeriod = F_TimeSourceGet<double, TimeSource_GetPeriod>;
// The first template argument must equal the getter's return type, or the line does not compile.
constexpr auto F_TimeSourceGetRepsCompleted = F_TimeSourceGet<int64_t, TimeSource_GetRepsCompleted>;
constexpr auto F_TimeSourceGetRepsRemaining = F_TimeSourceGet<int64_t, TimeSource_GetRepsRemaining>;
constexpr auto F_TimeSourceGetUnits = F_TimeSourceGet<int32_t, TimeSource_GetUnits>;
constexpr auto F_TimeSourceGetTimeRemaining = F_TimeSourceGet<double, TimeSource_GetTimeRemaining>;
constexpr auto F_TimeSourceGetState = F_TimeSourceGet<int32_t, TimeSource_GetState>;
constexpr auto F_TimeSourceGetParent = F_TimeSourceGet<int32_t, TimeSource_GetParent>;
constexpr auto F_TimeSecondsToBPM = F_TimeTempo<Time_SecondsToBPM>;
constexpr auto F_TimeBPMToSeconds = F_TimeTempo<Time_BPMToSeconds>;
// CallCancel has the same shape as the operations above and so shares their handler, though it
// looks for the id elsewhere.
constexpr auto F_CallCancel = F_TimeSourceOp<CallCancel>;

}  // namespace

void InitTimeFunctions() {
    // Built-ins registered with -1 take a varying number of arguments and check argc themselves.
    // Those registered with 1 read args[0] unchecked, so their count here must stay 1.
    Function_Add("time_source_create", F_TimeSourceCreate, -1, false);
    Function_Add("time_source_destroy", F_TimeSourceDestroy, -1, false);
    Function_Add("time_source_start", F_TimeSourceStart, 1, false);
    Function_Add("time_source_stop", F_TimeSourceStop, 1, false);
    Function_Add("time_source_pause", F_TimeSourcePause, 1, false);
    Function_Add("time_source_resume", F_TimeSourceResume, 1, false);
    Function_Add("time_source_reset", F_TimeSourceReset, 1, false);
    Function_Add("time_source_reconfigure", F_TimeSourceReconfigure, -1, false);
    Function_Add("time_source_get_period", F_TimeSourceGetPeriod, 1, false);
    Function_Add("time_source_get_reps_completed", F_TimeSourceGetRepsCompleted, 1, false);
    Function_Add("time_source_get_reps_remaining", F_TimeSourceGetRepsRemaining, 1, false);
    Function_Add("time_source_get_units", F_TimeSourceGetUnits, 1, false);
    Function_Add("time_source_get_time_remaining", F_TimeSourceGetTimeRemaining, 1, false);
    Function_Add("time_source_get_state", F_TimeSourceGetState, 1, false);
    Function_Add("time_source_get_parent", F_TimeSourceGetParent, 1, false);
    Function_Add("time_source_get_children", F_TimeSourceGetChildren, 1, false);
    Function_Add("time_source_exists", F_TimeSourceExists, 1, false);
    Function_Add("time_seconds_to_bpm", F_TimeSecondsToBPM, 1, false);
    Function_Add("time_bpm_to_seconds", F_TimeBPMToSeconds, 1, false);
    Function_Add("call_later", F_CallLater, -1, false);
    Function_Add("call_cancel", F_CallCancel, 1, false);
}
