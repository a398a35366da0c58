/*
 * Runs the script timers: a tree of sources that count time down, call a script function or method
 * at expiry, and then repeat, stop or go away. Each step has two passes from the roots: a tick
 * pass adds time to the active sources and runs no script code, then a check pass fires what is
 * due and deletes what is marked. Parents own their children through the children lists, while the
 * id map only points at sources, and a source's destructor takes its own entry out. Callbacks may
 * add, change or remove sources, so expiry finishes its bookkeeping before the call, and the check
 * pass trusts no pointer it has not just found in the live list.
 */
#include "runtime/run/time/time_source.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "runtime/core/console.h"
#include "runtime/core/hash_map.h"
#include "runtime/core/seams.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/vxrvalue.h"

CTimeSource* g_pGlobalTimeSource = nullptr;
CStatefulTimeSource* g_pGameTimeSource = nullptr;
CTimeSource* g_pSDTimeSourceParent = nullptr;
int64_t (*g_pTimeSourceGameDelta)() = nullptr;
KV_SEAM_POINTER(g_pTimeSourceGameDelta);
int32_t CTimeSource::idCtr = 0;

namespace {

// Owns nothing: the sources belong to their parents' lists. It is null before start-up and after
// shutdown, so its users test it first.
CHashMap<int32_t, CTimeSource*, 3>* g_pTimeSourceMap = nullptr;

// The largest double below 2^63.
constexpr double kMaxPeriod = 9223372036854774784.0;

// The unset kind means that no callback is attached; InvokeCallback tests for it before copying
// the value.
void SetUnset(RValue* v) {
    SetUndefined(v);
    v->kind = VALUE_UNSET;
}

}  // namespace

// ---------------------------------------------------------------------------
// Callback proxy
// ---------------------------------------------------------------------------

TSCallback_GCProxy::TSCallback_GCProxy(VXObjectBase* method) : VXObjectBase(0, int(VALUE_UNSET)), m_pMethod(method) {
    RegisterNew();
    DeterminePotentialRoot(this, method);
    m_kind = OBJECT_KIND_GCPROXY;
    // Being in the global container is what keeps the proxy, and through it the method, reachable.
    // Detach undoes exactly this.
    AddGlobalObject(this);
}

// When the base class answers false the method is not queued either; the reference is added only
// on the call where the base goes ahead.
bool TSCallback_GCProxy::Mark4GC(uint32_t* bits, int count) {
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    if (m_pMethod != nullptr) AddGCRefObj(m_pMethod, false, this);
    return true;
}

void TSCallback_GCProxy::MarkOnlyChildren4GC(uint32_t* bits, int count) {
    VXObjectBase::MarkOnlyChildren4GC(bits, count);
    if (m_pMethod != nullptr) m_pMethod->MarkThisOnly4GC(bits, count);
}

// The object deletes itself here, so nothing may use the proxy after this call.
void TSCallback_GCProxy::Free(bool keepMap) {
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void TSCallback_GCProxy::ThreadFree(bool keepMap, GCContext* batch) {
    FreeVars(this, keepMap, batch);
    delete this;
}

void TSCallback_GCProxy::Detach() { RemoveGlobalObject(this); }

// ---------------------------------------------------------------------------
// CTimeSource
// ---------------------------------------------------------------------------

CTimeSource::CTimeSource() : m_id(idCtr) { ++idCtr; }

CTimeSource::CTimeSource(eTimeSource id) : m_id(id) {
    // The counter only ever moves up. From 0, making the roots 0, 1 and 2 in turn leaves it at 3,
    // the first id a script source gets.
    if (idCtr <= int32_t(id)) idCtr = int32_t(id) + 1;
}

CTimeSource::~CTimeSource() {
    // A child's destructor does not touch its parent's list, so this loop can walk the list while
    // it deletes.
    for (CConfigurableTimeSource* child : m_children) delete child;
    m_children.clear();
}

void CTimeSource::DeleteChildAt(size_t index) {
    CConfigurableTimeSource* child = m_children[index];
    // The entry leaves the list before the delete, so the list holds no pointer to a source that
    // is being destroyed.
    m_children.erase(m_children.begin() + std::ptrdiff_t(index));
    delete child;
}

void CTimeSource::Destroy(CTimeSource* source) {
    if (source == this) {
        std::vector<CConfigurableTimeSource*> children;
        // The swap empties the live list first, so it is already empty while the destructors run.
        children.swap(m_children);
        for (CConfigurableTimeSource* child : children) delete child;
        return;
    }
    // Only direct children are compared; a deeper descendant or a stranger is left alone without
    // an error. GetDestroyingSource gives the parent to call this on.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] == source) {
            DeleteChildAt(i);
            return;
        }
    }
}

CConfigurableTimeSource* CTimeSource::FindLockedSource() {
    // Depth first: each child's override tests its own lock before its subtree, so the outermost
    // locked source of the first matching branch is returned.
    for (CConfigurableTimeSource* child : m_children)
        if (CConfigurableTimeSource* locked = child->FindLockedSource()) return locked;
    return nullptr;
}

void CTimeSource::MarkForDestruction(bool recursive) {
    // A plain source carries no mark of its own, so a call that is not recursive has nothing to do
    // here.
    if (!recursive) return;
    for (CConfigurableTimeSource* child : m_children) child->MarkForDestruction(true);
}

void CTimeSource::TickChildren() {
    // The children get all that the root gathered since the last step: frame starts of 16000 and
    // 17000 give them one tick of 33000. Zeroing the amount afterwards keeps it from being counted
    // twice.
    for (CConfigurableTimeSource* child : m_children) child->Tick(m_tickAmount);
    m_tickAmount = 0;
}

void CTimeSource::CheckChildren() {
    if (m_children.empty()) return;
    // Callbacks may add and delete children: walk a copy and find each entry
    // in the live list again (by address and id, as ids are never reused)
    // before touching it. An entry's live index never exceeds its last known
    // one less the entries before it this walk deleted, as only appends
    // happen after it; so the search down from there is short.
    struct Entry {
        CConfigurableTimeSource* source;
        int32_t id;
    };
    std::vector<Entry> copy;
    copy.reserve(m_children.size());
    for (CConfigurableTimeSource* child : m_children) copy.push_back({child, child->GetId()});
    // The address is compared with the live list before the entry's id is read, so a deleted
    // source is not dereferenced. The id then tells the old source from a new one allocated at the
    // same address.
    auto findLive = [this](const Entry& e, size_t hint) -> ptrdiff_t {
        // Without this test the unsigned size minus one would wrap round on an empty list.
        if (m_children.empty()) return -1;
        for (ptrdiff_t j = ptrdiff_t(std::min(hint, m_children.size() - 1)); j >= 0; --j)
            if (m_children[size_t(j)] == e.source && e.source->GetId() == e.id) return j;
        return -1;
    };
    size_t deleted = 0;
    for (size_t k = 0; k < copy.size(); ++k) {
        const Entry& e = copy[k];
        // With children A, B, C, D and A deleted by this walk, C has k = 2 and deleted = 1, so the
        // search starts at index 1 of B, C, D and hits at once. Deletions made by callbacks only
        // mean a few more steps down.
        ptrdiff_t at = findLive(e, k - deleted);
        if (at < 0) continue;
        CConfigurableTimeSource* child = e.source;
        // A mark may already be there, set by another source's callback or left when a callback
        // ended in an exception before the deletion below. Such a source goes without firing
        // again.
        if (!child->IsMarkedForDestruction()) {
            // A source is never deleted while its callback runs (T4), so it
            // is still here; its subtree is tested after its own callback.
            child->Check();
        }
        // The callback may have removed earlier siblings, so the old index is only an upper limit
        // for the new search.
        at = findLive(e, size_t(at));
        if (at >= 0 && child->IsMarkedForDestruction()) {
            DeleteChildAt(size_t(at));
            ++deleted;
        }
    }
}

CConfigurableTimeSource* CTimeSource::Append(CConfigurableTimeSource* child, bool valid) {
    // Ownership is taken at once, so an invalid child is deleted on return.
    std::unique_ptr<CConfigurableTimeSource> owned(child);
    if (!valid) return nullptr;
    m_children.push_back(owned.release());
    return m_children.back();
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, int32_t units, const RValue* callback, const RValue* args,
                                               int64_t repetitions, int32_t expiryType) {
    // Tested before the constructor runs, as that takes an id and would push the counter past its
    // largest value. A child that later fails validation has still used up its id.
    if (idCtr == std::numeric_limits<int32_t>::max()) return nullptr;
    // The holder also frees the half-made source if a script error leaves Configure as an
    // exception.
    std::unique_ptr<CConfigurableTimeSource> child(new CConfigurableTimeSource(this));
    const bool valid = child->Configure(period, units, callback, args, repetitions, expiryType);
    return Append(child.release(), valid);
}

CConfigurableTimeSource* CTimeSource::AddChild(double period, int32_t units, const RValue* callback, bool loop) {
    if (idCtr == std::numeric_limits<int32_t>::max()) return nullptr;
    std::unique_ptr<CConfigurableTimeSource> child(new CSelfDestructingTimeSource(this));
    const bool valid = child->Configure(period, units, callback, nullptr, loop ? -1 : 1, eTSE_After);
    // Configure ends in the initial state, in which nothing is counted, so the timer has to be
    // made active here. There is no separate Start call.
    if (valid) child->PropagateState(eTSS_Active);
    return Append(child.release(), valid);
}

CTimeSource* CTimeSource::FindSourceWithId(int32_t id) {
    if (m_id == id) return this;
    for (CConfigurableTimeSource* child : m_children)
        if (CTimeSource* found = child->FindSourceWithId(id)) return found;
    return nullptr;
}

// ---------------------------------------------------------------------------
// CStatefulTimeSource
// ---------------------------------------------------------------------------

CStatefulTimeSource::CStatefulTimeSource() { m_type = TS_TYPE_STATEFUL; }

CStatefulTimeSource::CStatefulTimeSource(eTimeSource id) : CTimeSource(id) { m_type = TS_TYPE_STATEFUL; }

void CStatefulTimeSource::Pause() {
    // Only an active source becomes paused. Initial and stopped ones keep their state, so a later
    // Resume does not set them running. The whole subtree is visited whatever this source's state
    // is.
    if (m_state == eTSS_Active) m_state = eTSS_Paused;
    for (CConfigurableTimeSource* child : m_children) child->Pause();
}

void CStatefulTimeSource::Resume() {
    // Paused descendants resume too, including any that were paused on their own before the parent
    // was.
    if (m_state == eTSS_Paused) m_state = eTSS_Active;
    for (CConfigurableTimeSource* child : m_children) child->Resume();
}

void CStatefulTimeSource::PropagateState(int32_t state) {
    m_state = state;
    for (CConfigurableTimeSource* child : m_children) child->PropagateState(state);
}

// ---------------------------------------------------------------------------
// CConfigurableTimeSource
// ---------------------------------------------------------------------------

CConfigurableTimeSource::CConfigurableTimeSource(CTimeSource* parent) : m_pParent(parent) {
    m_type = TS_TYPE_CONFIGURABLE;
    // The base class starts out active, which suits a root; a configurable source must wait for
    // Start.
    m_state = eTSS_Initial;
    // The first AttachCallback goes through DetachCallback, which frees this value, so it must be
    // well formed from the beginning.
    SetUnset(&m_callback);
}

CConfigurableTimeSource::~CConfigurableTimeSource() {
    m_pParent = nullptr;
    // Whatever path deletes a source, its id stops resolving.
    if (g_pTimeSourceMap != nullptr) {
        CTimeSource** entry = g_pTimeSourceMap->Find(m_id);
        // The entry may be absent, since call_later sources are not entered and
        // TimeSource_RemoveIds may have come first. It is erased only if it still points here.
        if (entry != nullptr && *entry == this) g_pTimeSourceMap->Delete(m_id);
    }
    DetachCallback();
    DetachArgs();
}

bool CConfigurableTimeSource::ValidateUnits(int32_t units) {
    if (units == eTSU_Seconds || units == eTSU_Frames) return true;
    VXError("Illegal time source unit type: %d", units);
    return false;
}

// Warnings only: the period is clipped and converted whatever they say.
bool CConfigurableTimeSource::ValidatePeriod(double period, int32_t units) {
    if (units == eTSU_Frames) {
        // A comparison with a NaN is false, so a NaN ends up in the second branch. As examples,
        // 0.5 gets the first warning and becomes 1, while 2.5 gets the second and becomes 2.
        if (period < 1.0)
            dbg_csol->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
        else if (std::isnan(period) || period != std::trunc(period))
            dbg_csol->Output(
                "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
        return true;
    }
    if (units == eTSU_Seconds) {
        if (period < 0.000001)
            dbg_csol->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
        return true;
    }
    dbg_csol->Output("Error: Time source units were invalid and so the period could not be validated.\n");
    VXError("Illegal time source unit type: %d", units);
    return false;
}

bool CConfigurableTimeSource::ValidateCallback(const RValue* callback) {
    if (callback != nullptr && RValue_IsCallable(callback)) return true;
    VXError("Time source callback must be a method or function");
    return false;
}

bool CConfigurableTimeSource::ValidateArgs(const RValue* args) {
    if (args == nullptr) return true;
    // An empty array may come without storage, but one with elements needs it, because PrepareArgs
    // takes the address of each element.
    if (KindOf(args) == VALUE_ARRAY && args->pRefArray != nullptr &&
        (args->pRefArray->length <= 0 || args->pRefArray->m_Array != nullptr))
        return true;
    VXError("Time source callback arguments must be an array");
    return false;
}

bool CConfigurableTimeSource::ValidateReps(int64_t repetitions) {
    // Zero is refused because a remaining count of 0 means finished; -1 is the one negative value
    // allowed.
    if (repetitions != 0 && repetitions >= -1) return true;
    VXError("Illegal time source repetition value: %lld", static_cast<long long>(repetitions));
    return false;
}

bool CConfigurableTimeSource::ValidateExpiryType(int32_t expiryType) {
    if (expiryType == eTSE_Nearest || expiryType == eTSE_After) return true;
    VXError("Illegal time source expiry type: %d", expiryType);
    return false;
}

bool CConfigurableTimeSource::ValidateInputs(double period, int32_t units, const RValue* callback, const RValue* args,
                                             int64_t repetitions, int32_t expiryType) {
    // The chain stops at the first failure, and units come first because the period's meaning
    // depends on them.
    return ValidateUnits(units) && ValidatePeriod(period, units) && ValidateCallback(callback) && ValidateArgs(args) &&
           ValidateReps(repetitions) && ValidateExpiryType(expiryType);
}

int64_t CConfigurableTimeSource::ConvertPeriod(double period, int32_t units) {
    const double minimum = units == eTSU_Seconds ? 0.000001 : 1.0;
    // NaN needs its own test because it compares as not below the minimum, and casting it to an
    // integer is undefined. Examples: 0.5 seconds gives 500000, 2.9 frames gives 2, and 0 gives
    // the minimum of 1.
    if (std::isnan(period) || period < minimum) period = minimum;
    double count = units == eTSU_Seconds ? period * 1000000.0 : period;
    // The cap has to come before the cast, since a double of 2^63 or more does not fit the
    // integer.
    if (count > kMaxPeriod) count = kMaxPeriod;
    const int64_t whole = static_cast<int64_t>(count);
    return whole < 1 ? 1 : whole;  // 1e-6 * 1e6 may come out just below 1
}

bool CConfigurableTimeSource::Configure(double period, int32_t units, const RValue* callback, const RValue* args,
                                        int64_t repetitions, int32_t expiryType) {
    // Nothing has been written yet at this point, so a failed reconfiguration leaves the old
    // timer, callback and state as they were.
    if (!ValidateInputs(period, units, callback, args, repetitions, expiryType)) return false;
    m_period = ConvertPeriod(period, units);
    m_units = units;
    m_repetitions = repetitions;
    m_expiryType = expiryType;
    AttachCallback(callback);
    AttachArgs(args);
    // This resets the state of the whole subtree, but the elapsed time and repetitions below are
    // reset for this source alone. It then needs Start to run again.
    PropagateState(eTSS_Initial);
    m_elapsed = 0;
    m_repsRemaining = repetitions;
    m_repsCompleted = 0;
    return true;
}

void CConfigurableTimeSource::AttachCallback(const RValue* callback) {
    DetachCallback();
    if (KindOf(callback) == VALUE_OBJECT && callback->pObj != nullptr) {
        // Objects are collected, not counted: the proxy keeps the method alive.
        m_pCallbackProxy = new TSCallback_GCProxy(callback->pObj);
        PrepareMethod();
    } else {
        SetUndefined(&m_callback);
        COPY_RValue(&m_callback, callback);
    }
}

// With a proxy, m_callback merely borrows the method pointer and must not be freed; without one it
// holds its own copy, which is. Both paths end unset with no proxy, so a second call does no harm.
void CConfigurableTimeSource::DetachCallback() {
    if (m_pCallbackProxy != nullptr) {
        m_pCallbackProxy->Detach();
        m_pCallbackProxy = nullptr;
    } else {
        FREE_RValue(&m_callback);
    }
    SetUnset(&m_callback);
}

void CConfigurableTimeSource::AttachArgs(const RValue* args) {
    DetachArgs();
    if (args == nullptr || KindOf(args) != VALUE_ARRAY || args->pRefArray == nullptr) return;
    // A private copy: later changes to the script's array do not reach the timer.
    m_pArgs = CopyRefArray(args->pRefArray, int64_t(reinterpret_cast<uintptr_t>(this)), 0, ARRAY_COUNT_ALL);
    // The global container keeps the copied array reachable for the collector, as this object's
    // plain pointer does not. DetachArgs takes it out again.
    AddGlobalObject(ArrayProxyObject(m_pArgs->m_pProxy));
    PrepareArgs();
}

void CConfigurableTimeSource::PrepareMethod() {
    if (m_pCallbackProxy == nullptr) return;
    // The fields are written directly, without freeing the old value, so DetachCallback must have
    // run before this.
    m_callback.pObj = m_pCallbackProxy->m_pMethod;
    m_callback.flags = 0;
    m_callback.kind = VALUE_OBJECT;
}

void CConfigurableTimeSource::PrepareArgs() {
    // The pointers lead into the storage of m_pArgs, so they hold only as long as that array and
    // its storage stay in place. They are rebuilt with each new copy.
    m_argPointers.clear();
    if (m_pArgs == nullptr) return;
    m_argPointers.resize(size_t(m_pArgs->length > 0 ? m_pArgs->length : 0));
    for (size_t i = 0; i < m_argPointers.size(); ++i) m_argPointers[i] = &m_pArgs->m_Array[i];
}

void CConfigurableTimeSource::DetachArgs() {
    m_argPointers.clear();
    if (m_pArgs == nullptr) return;
    RemoveGlobalObject(ArrayProxyObject(m_pArgs->m_pProxy));
    m_pArgs = nullptr;
}

// Unlike the base version, passing the source itself does nothing: it belongs to its parent, which
// has to delete it.
void CConfigurableTimeSource::Destroy(CTimeSource* source) {
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i] == source) {
            DeleteChildAt(i);
            return;
        }
    }
}

void CConfigurableTimeSource::IncrementTimer() {
    if (m_units == eTSU_Frames)
        m_elapsed += 1;
    else if (m_units == eTSU_Seconds)
        m_elapsed += m_tickAmount;
}

void CConfigurableTimeSource::Tick(int64_t delta) {
    // Assigned, not added as in a root, because the amount is passed down at once.
    m_tickAmount = delta;  // kept for the early-expiry test of this step
    if (m_state == eTSS_Active) IncrementTimer();
    // Children are ticked even when this source is not active; their own state decides whether
    // they count.
    for (CConfigurableTimeSource* child : m_children) child->Tick(delta);
}

CConfigurableTimeSource* CConfigurableTimeSource::FindLockedSource() {
    return m_locked ? this : CTimeSource::FindLockedSource();
}

void CConfigurableTimeSource::MarkForDestruction(bool recursive) {
    // This only sets a flag, which nothing in the class clears. The deletion is done by the
    // CheckChildren of the parent.
    m_markedForDestruction = true;
    CTimeSource::MarkForDestruction(recursive);
}

void CConfigurableTimeSource::Start() {
    // Without this a finished source would start with no repetitions left and its elapsed time at
    // the full period. A paused source is not reset and goes on from where it was.
    if (HasFinished()) SoftReset();
    PropagateState(eTSS_Active);
}

// Touches this source only and keeps the completed count, whereas Reset clears that count and sets
// the subtree's state as well.
void CConfigurableTimeSource::SoftReset() {
    m_state = eTSS_Initial;
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
}

void CConfigurableTimeSource::Reset() {
    PropagateState(eTSS_Initial);
    m_elapsed = 0;
    m_repsRemaining = m_repetitions;
    m_repsCompleted = 0;
}

void CConfigurableTimeSource::Stop() {
    // A source that never started stays initial, and a finished one keeps its elapsed time at the
    // period, so its remaining time still reads 0. Children are stopped in either case.
    if (m_state != eTSS_Initial && m_repsRemaining != 0) {
        m_state = eTSS_Stopped;
        m_elapsed = 0;
    }
    for (CConfigurableTimeSource* child : m_children) child->Stop();
}

bool CConfigurableTimeSource::ShouldExpireEarly() const {
    if (m_expiryType != eTSE_Nearest || m_units != eTSU_Seconds) return false;
    // Early when the exact expiry lies nearer to this frame than to the next
    // one of the same length: remaining <= tick and remaining < elapsed +
    // tick - period, which is remaining < tick - remaining.
    const int64_t remaining = m_period - m_elapsed;
    // With a period of 100000 and a tick of 16000, elapsed 96000 leaves 4000, and 4000 < 12000
    // fires now. Elapsed 90000 leaves 10000, which is not below 6000, so it waits for the next
    // frame. A tie waits too.
    return remaining <= m_tickAmount && remaining < m_tickAmount - remaining;
}

void CConfigurableTimeSource::Check() {
    if (m_state == eTSS_Active && IsDue()) HandleExpiry();
    // The subtree is checked even if this source is stopped or paused, and after the callback, so
    // what the callback changed below it counts in this same step.
    CheckChildren();
}

void CConfigurableTimeSource::HandleExpiry() { Expire(false); }

// All state is settled before the callback, so a callback that resets, restarts or reconfigures
// its own source is not overwritten afterwards. With 3 repetitions, two expiries roll the timer
// over and the third ends it.
void CConfigurableTimeSource::Expire(bool destroyWhenDone) {
    HandleReps();
    if (m_repsRemaining != 0) {
        RolloverTimer();
    } else {
        // Makes the remaining time read exactly 0, also after an early or late expiry.
        m_elapsed = m_period;
        if (destroyWhenDone)
            MarkForDestruction(false);
        else
            m_state = eTSS_Stopped;
    }
    InvokeCallback();
}

void CConfigurableTimeSource::HandleReps() {
    ++m_repsCompleted;
    // The endless value -1 is not above 0, so it is left alone and never reaches the finished
    // count.
    if (m_repsRemaining > 0) --m_repsRemaining;
}

// With a period of 100000, an early expiry at 96000 leaves -4000, so the next one needs 104000. A
// late one at 250000 leaves 50000 and makes one callback, not two. The period is at least 1, so
// the remainder cannot divide by zero.
void CConfigurableTimeSource::RolloverTimer() {
    // Early: the next period is lengthened by what was taken; late: whole
    // extra periods are dropped (one callback a frame at most).
    if (m_elapsed < m_period)
        m_elapsed -= m_period;
    else
        m_elapsed %= m_period;
}

void CConfigurableTimeSource::InvokeCallback() {
    // The callback may reconfigure this source: call with what is attached now.
    VXRValue callback(m_callback.kind == VALUE_UNSET ? VXRValue() : VXRValue(m_callback));
    std::vector<RValue*> argv(m_argPointers);
    // The destructor clears the flag on every way out, so a script exception does not leave the
    // source locked.
    struct Lock {
        bool& flag;
        explicit Lock(bool& f) : flag(f) { flag = true; }
        ~Lock() { flag = false; }
    } lock(m_locked);
    VXRValue result;
    // A timer is tied to no instance, so the global object fills both instance arguments of the
    // call.
    CInstance* global = reinterpret_cast<CInstance*>(g_pGlobal);
    VXKVL_CallMethod(global, global, result, int(argv.size()), callback, reinterpret_cast<VXRValue**>(argv.data()));
}

double CConfigurableTimeSource::GetPeriod() const {
    return m_units == eTSU_Frames ? double(m_period) : double(m_period) / 1000000.0;
}

double CConfigurableTimeSource::GetTimeRemaining() const {
    // After an early expiry the elapsed time is negative and the result exceeds the period: 100000
    // and -4000 give 0.104 seconds. Time past the period is cut to 0.
    double remaining = double(m_period) - double(m_elapsed);
    if (remaining < 0) remaining = 0;
    return m_units == eTSU_Frames ? remaining : remaining / 1000000.0;
}

// ---------------------------------------------------------------------------
// CSelfDestructingTimeSource
// ---------------------------------------------------------------------------

CSelfDestructingTimeSource::CSelfDestructingTimeSource(CTimeSource* parent) : CConfigurableTimeSource(parent) {
    m_type = TS_TYPE_SELF_DESTRUCTING;
}

// Called through the virtual HandleExpiry from Check. The mark is set only when no repetitions
// remain, so a looping source with -1 does not end itself.
void CSelfDestructingTimeSource::HandleExpiry() { Expire(true); }

// ---------------------------------------------------------------------------
// Module, id map and frame driving
// ---------------------------------------------------------------------------

void INITIALIZE_Time_Main() {
    if (g_pGlobalTimeSource == nullptr) g_pGlobalTimeSource = new CTimeSource(eTS_Global);
    if (g_pGameTimeSource == nullptr) g_pGameTimeSource = new CStatefulTimeSource(eTS_Game);
    if (g_pSDTimeSourceParent == nullptr) g_pSDTimeSourceParent = new CTimeSource(eTS_CallLaterParent);
    if (g_pTimeSourceMap == nullptr) {
        g_pTimeSourceMap = new CHashMap<int32_t, CTimeSource*, 3>();
        g_pTimeSourceMap->Insert(eTS_Global, g_pGlobalTimeSource);
        g_pTimeSourceMap->Insert(eTS_Game, g_pGameTimeSource);
    }
}

void FINALIZE_Time_Main() {
    delete g_pGlobalTimeSource;
    delete g_pGameTimeSource;
    delete g_pSDTimeSourceParent;
    g_pGlobalTimeSource = nullptr;
    g_pGameTimeSource = nullptr;
    g_pSDTimeSourceParent = nullptr;
    // The map goes after the roots, because the destructors of the sources still look up and erase
    // their ids in it.
    delete g_pTimeSourceMap;
    g_pTimeSourceMap = nullptr;
    CTimeSource::idCtr = 0;
}

CTimeSource* TimeSource_Find(int32_t id) {
    if (g_pTimeSourceMap == nullptr) return nullptr;
    CTimeSource** entry = g_pTimeSourceMap->Find(id);
    return entry != nullptr ? *entry : nullptr;
}

// AddChild does not enter its source here; until this is called, TimeSource_Find does not know the
// id.
void TimeSource_MapInsert(CTimeSource* source) {
    if (g_pTimeSourceMap != nullptr && source != nullptr) g_pTimeSourceMap->Insert(source->GetId(), source);
}

void TimeSource_RemoveIds(int32_t id) {
    CTimeSource* source = TimeSource_Find(id);
    if (source == nullptr) return;
    // The source must still exist, as its children list is read here. A child whose id is not in
    // the map ends the descent on that branch. Erasing ids apart from deletion lets an id stop
    // resolving while its source waits to be deleted.
    for (CConfigurableTimeSource* child : source->GetChildren()) TimeSource_RemoveIds(child->GetId());
    if (id != eTS_Global && id != eTS_Game) g_pTimeSourceMap->Delete(id);
}

int32_t TimeSource_MapCount() { return g_pTimeSourceMap != nullptr ? g_pTimeSourceMap->GetCount() : 0; }

// The game source is left out, as it gets its own delta in HandleTimeSources.
void TimeSource_FrameStart(int64_t realMicroseconds) {
    if (g_pGlobalTimeSource != nullptr) g_pGlobalTimeSource->Tick(realMicroseconds);
    if (g_pSDTimeSourceParent != nullptr) g_pSDTimeSourceParent->Tick(realMicroseconds);
}

void HandleTimeSources() {
    if (g_pGlobalTimeSource == nullptr || g_pGameTimeSource == nullptr || g_pSDTimeSourceParent == nullptr) return;
    // Every source is ticked before any is tested; callbacks run only in the checks.
    g_pGlobalTimeSource->TickChildren();
    g_pSDTimeSourceParent->TickChildren();
    // Even with a delta of 0 the tick goes down the tree, so frame-based sources under the game
    // source still count this frame.
    g_pGameTimeSource->Tick(g_pTimeSourceGameDelta != nullptr ? g_pTimeSourceGameDelta() : 0);
    g_pGameTimeSource->TickChildren();
    // A source created by a callback may be reached later in this same pass. It has elapsed 0 and
    // tick 0 against a period of at least 1, so it cannot fire before it has been ticked.
    g_pGlobalTimeSource->CheckChildren();
    g_pSDTimeSourceParent->CheckChildren();
    g_pGameTimeSource->CheckChildren();
}

void TimeSource_EndGame() {
    // Passing the root itself empties its tree and keeps the root for later use; the global and
    // game trees are not touched.
    if (g_pSDTimeSourceParent != nullptr) g_pSDTimeSourceParent->Destroy(g_pSDTimeSourceParent);
}
