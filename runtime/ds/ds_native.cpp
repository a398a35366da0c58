// Map and queue functions for native code (see ds_native.h for the locking).
#include "runtime/ds/ds_native.h"

#include <cstdarg>

#include "runtime/core/console.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_map.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"

// ---------------------------------------------------------------------------
// Maps
// ---------------------------------------------------------------------------

int CreateDsMap(int count, ...) {
    // Each triple must really be passed as a char pointer, a double and a char pointer, since
    // va_arg can't check types: a count of 5 needs 15 further arguments, and a number has to be
    // written 5.0, not 5.
    CDS_Map* map = new CDS_Map();
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        const char* key = va_arg(ap, const char*);
        const double number = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        map->Add(key, number, text);
    }
    va_end(ap);
    // The index search and the store share one lock, so no other thread holding it can pick the
    // same free slot between them.
    DS_AutoMutex lock;
    const int index = FindFreeDsMapIndex();
    themaps.entries[index] = map;
    return index;
}

CDS_Map* GetDsMap(int index) {
    DS_AutoMutex lock;
    return themaps.Get(index);
}

namespace {

// Adds (key, value) to a live map; false for a null key or a dead map.
bool AddToLiveMap(int index, const char* key, const RValue* value) {
    // The null test comes before the lock and before VXCreateString, so a refused key builds
    // nothing.
    if (key == nullptr) return false;
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(index);
    if (map == nullptr) return false;
    RValue k;
    SetUndefined(&k);
    VXCreateString(&k, key);
    // Add's result is dropped on purpose: a key already present still counts as success here,
    // while AddPair below passes that result on.
    map->Add(&k, value);
    FREE_RValue(&k);
    return true;
}

}  // namespace

bool AddToDsMap(int index, const char* key, double number) {
    // A real holds no string, so unlike the text overload this one has nothing to release
    // afterwards.
    const RValue v = RealRValue(number);
    return AddToLiveMap(index, key, &v);
}

bool AddToDsMap(int index, const char* key, const char* text) {
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    const bool ok = AddToLiveMap(index, key, &v);
    // The local string is released on every path, also when AddToLiveMap refused the key or found
    // no map.
    FREE_RValue(&v);
    return ok;
}

bool AddBoolToDsMap(int index, const char* key, bool flag) {
    // A bool keeps its payload in the double field, so it is built as the real 1.0 or 0.0 and then
    // only its kind is changed.
    RValue v = RealRValue(flag ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return AddToLiveMap(index, key, &v);
}

bool AddObjectToDsMap(int index, const char* key, VXObjectBase* object) {
    // The value borrows the object pointer: no FREE_RValue follows, so this function gives up no
    // reference of the caller's.
    RValue v;
    v.pObj = object;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return AddToLiveMap(index, key, &v);
}

void DestroyDsMap(int index, bool quiet) {
    // DS_DestroyMap's own result decides whether the message is due, so there is no separate
    // look-up beforehand that could disagree with it.
    if (DS_DestroyMap(index)) return;
    if (!quiet) dbg_csol->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
}

void DestroyDsList(int index) { DS_DestroyList(index); }

// ---------------------------------------------------------------------------
// Map adds of the runtime
// ---------------------------------------------------------------------------

namespace {

// Adds to a live map; false when the key was present or the map is gone.
bool AddPair(int index, const RValue* key, const RValue* value) {
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(index);
    // The null test short-circuits, so false covers both a dead index and a key that was already
    // there; callers can't tell the two apart.
    return map != nullptr && map->Add(key, value);
}

// Builds the key string outside the lock, which AddPair then takes for just the look-up and the
// add. The F_DsMapAdd_Internal overloads with text keys all end here.
bool AddTextKey(int index, const char* key, const RValue* value) {
    RValue k;
    SetUndefined(&k);
    VXCreateString(&k, key);
    const bool added = AddPair(index, &k, value);
    FREE_RValue(&k);
    return added;
}

}  // namespace

bool F_DsMapAdd_Internal(int index, const char* key, double number) {
    const RValue v = RealRValue(number);
    return AddTextKey(index, key, &v);
}

// The unnamed bool takes no part in the work; it sets this overload apart by argument count, as an
// int argument would otherwise convert equally well to double and int64_t. The integer kind keeps
// all 64 bits: 9007199254740993 would become 9007199254740992 as a double.
bool F_DsMapAdd_Internal(int index, const char* key, int64_t number, bool) {
    RValue v;
    v.v64 = number;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return AddTextKey(index, key, &v);
}

bool F_DsMapAdd_Internal(int index, const char* key, const RValue* value) { return AddTextKey(index, key, value); }

bool F_DsMapAdd_Internal(int index, const char* key, const char* text) {
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    const bool added = AddTextKey(index, key, &v);
    FREE_RValue(&v);
    return added;
}

// Number keys are plain reals on the stack, so these two overloads skip AddTextKey and call
// AddPair directly.
bool F_DsMapAdd_Internal(int index, double key, double number) {
    const RValue k = RealRValue(key);
    const RValue v = RealRValue(number);
    return AddPair(index, &k, &v);
}

bool F_DsMapAdd_Internal(int index, double key, const char* text) {
    const RValue k = RealRValue(key);
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    const bool added = AddPair(index, &k, &v);
    FREE_RValue(&v);
    return added;
}

// ---------------------------------------------------------------------------
// Queues, through the built-ins
// ---------------------------------------------------------------------------

namespace {

// Calls a ds_queue built-in by name (through the registry, so that its
// errors name it).
void CallQueueBuiltin(const char* name, RValue* result, int argc, RValue** args) {
    int index = -1;
    // An unknown name leaves the result as the caller set it. Callers that start with undefined
    // therefore get -1 from DsQueueCreate and 0 from DsQueueSize.
    if (!Code_Function_Find(name, &index)) return;
    VXKVL_CallLegacyFunction(nullptr, nullptr, *result, argc, index, args);
}

constexpr const char* kCreate = "ds_queue_create";
constexpr const char* kEnqueue = "ds_queue_enqueue";
constexpr const char* kDequeue = "ds_queue_dequeue";
constexpr const char* kSize = "ds_queue_size";
constexpr const char* kClear = "ds_queue_clear";

// Native callers keep a bare index, while the built-ins are given a tagged handle; this puts the
// queue tag back for each call.
RValue QueueHandle(int queue) {
    RValue h;
    DS_SetHandle(&h, DS_TAG_QUEUE, queue);
    return h;
}

// Enqueues `value` on a queue through the built-in.
void EnqueueOne(int queue, RValue* value) {
    RValue handle = QueueHandle(queue);
    RValue result;
    SetUndefined(&result);
    // The value is passed by address and remains the caller's, which must release it after the
    // call; only the built-in's result is released here.
    RValue* args[2] = {&handle, value};
    CallQueueBuiltin(kEnqueue, &result, 2, args);
    FREE_RValue(&result);
}

}  // namespace

int DsQueueCreate() {
    RValue result;
    SetUndefined(&result);
    CallQueueBuiltin(kCreate, &result, 0, nullptr);
    // Anything but a reference, such as the undefined set above, means no queue was made. The -1
    // returned then turns the other queue calls into no-ops.
    const int index = (result.kind & KIND_MASK) == VALUE_REF ? result.v32 : -1;
    FREE_RValue(&result);
    return index;
}

void DsQueueEnqueue(int queue, int count, ...) {
    if (queue < 0) return;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        // Both halves of a pair are read even when the text wins, to keep the argument list in
        // step. DsQueueEnqueue(q, 2, 1.5, nullptr, 0.0, "a") enqueues 1.5, then "a"; an empty but
        // non-null text also counts as text.
        const double number = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        RValue v = RealRValue(number);
        if (text != nullptr) {
            SetUndefined(&v);
            VXCreateString(&v, text);
        }
        EnqueueOne(queue, &v);
        FREE_RValue(&v);
    }
    va_end(ap);
}

void DsQueueEnqueuePtr(int queue, int count, ...) {
    if (queue < 0) return;
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        const double number = va_arg(ap, double);
        void* pointer = va_arg(ap, void*);
        RValue v = RealRValue(number);
        if (pointer != nullptr) {
            // Only payload and kind change; the number read before is discarded. No FREE_RValue
            // follows the enqueue because v holds a number or a bare address, not a string.
            v.ptr = pointer;
            v.kind = VALUE_PTR;
        }
        EnqueueOne(queue, &v);
    }
    va_end(ap);
}

void DsQueueDequeue(int queue, RValue* result) {
    if (queue < 0) return;
    RValue handle = QueueHandle(queue);
    RValue* args[1] = {&handle};
    // The caller's result goes straight to the built-in and is not set beforehand, so it must
    // already be a valid RValue. A negative index leaves it untouched.
    CallQueueBuiltin(kDequeue, result, 1, args);
}

int DsQueueSize(int queue) {
    if (queue < 0) return 0;
    RValue handle = QueueHandle(queue);
    RValue result;
    SetUndefined(&result);
    RValue* args[1] = {&handle};
    CallQueueBuiltin(kSize, &result, 1, args);
    // The size arrives as a real and is cut to int; any other kind counts as 0.
    const int size = (result.kind & KIND_MASK) == VALUE_REAL ? int(result.val) : 0;
    FREE_RValue(&result);
    return size;
}

void DsQueueClear(int queue) {
    if (queue < 0) return;
    RValue handle = QueueHandle(queue);
    RValue result;
    SetUndefined(&result);
    RValue* args[1] = {&handle};
    CallQueueBuiltin(kClear, &result, 1, args);
    FREE_RValue(&result);
}
