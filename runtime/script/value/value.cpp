// Script values: copy and release (rules V3-V5 of value.h), hashes, names and
// the serial form.
#include "runtime/script/value/value.h"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "runtime/core/crc32.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

RValue g_undefinedRV = {{0.0}, 0, VALUE_UNDEFINED};

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

namespace {

const char* const kKindNames[16] = {
    "number", "string", "array", "ptr",      "vec3", "undefined", "struct",   "int32",
    "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator", "ref",
};

struct RefRow {
    const char* name;
    int tag;
};

// Searched in this order by RefName and Name2Ref.
const RefRow kRefTable[32] = {
    {"instance", 0x4000001},
    {"ds_list", 0x2000001},
    {"ds_map", 0x2000002},
    {"ds_grid", 0x2000004},
    {"ds_queue", 0x2000008},
    {"ds_stack", 0x2000010},
    {"ds_priority", 0x2000020},
    {"object", 0x1000000},
    {"sprite", 0x1000001},
    {"sound", 0x1000002},
    {"room", 0x1000003},
    {"path", 0x1000004},
    {"script", 0x1000005},
    {"font", 0x1000006},
    {"timeline", 0x1000007},
    {"shader", 0x1000008},
    {"sequence", 0x1000009},
    {"animcurve", 0x100000A},
    {"particle_system_resource", 0x100000B},
    {"dbgref", 0x4000002},
    {"particle_system_instance", 0x4000004},
    {"particle_emitter", 0x4000008},
    {"particle_type", 0x4000010},
    {"buffer", 0x8000001},
    {"vertex_buffer", 0x8000002},
    {"vertex_format", 0x8000003},
    {"surface", 0x8000004},
    {"time_source", 0x8000005},
    {"layer", 0x8000006},
    {"flexpanel", 0x8000007},
    {"tilemap", 0x100000C},
    {"tileset", 0x100000D},
};

// Whether an object value is callable. Until the object model's own test
// exists, the method values are.
bool IsCallableObject(const VXObjectBase* obj) { return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF; }

}  // namespace

const char* KindName(uint32_t kindWord) {
    const uint32_t kind = kindWord & KIND_MASK;
    return kind < 16 ? kKindNames[kind] : "unknown";
}

const char* KindName(const RValue* v) {
    if (KindOf(v) == VALUE_OBJECT) return IsCallableObject(v->pObj) ? "method" : "struct";
    return KindName(v->kind);
}

const char* RefName(int tag) {
    for (const RefRow& row : kRefTable)
        if (row.tag == tag) return row.name;
    return "unknown";
}

int Name2Ref(const char* name) {
    if (name == nullptr) return -1;
    for (const RefRow& row : kRefTable)
        if (std::strcmp(row.name, name) == 0) return row.tag;
    return -1;
}

// ---------------------------------------------------------------------------
// Release and copy
// ---------------------------------------------------------------------------

void FREE_RValue__Pre(RValue* v) {
    switch (v->kind & 0x1F) {
    case VALUE_STRING:
        if (v->pRefString != nullptr) v->pRefString->dec();
        v->pRefString = nullptr;
        break;
    case VALUE_ARRAY:
        if (g_fCopyOnWriteEnabled && v->pRefArray != nullptr) {
            RefDynamicArrayOfRValue* a = v->pRefArray;
            --a->m_refCount;
            if (a->m_Owner == 0) a->m_Owner = g_CurrentArrayOwner;
        }
        break;
    case VALUE_PTR:
        if ((v->flags & RVALUE_FLAG_OWNED) != 0 && v->ptr != nullptr) {
            VXOwnedPointee* owned = static_cast<VXOwnedPointee*>(v->ptr);
            v->ptr = nullptr;
            v->flags &= ~RVALUE_FLAG_OWNED;
            delete owned;
        }
        break;
    default:
        break;
    }
}

void COPY_RValue_do__Post(RValue* dst, const RValue* src) {
    dst->v64 = src->v64;
    switch (src->kind & 0x1F) {
    case VALUE_STRING:
        if (src->pRefString != nullptr) src->pRefString->inc();
        break;
    case VALUE_ARRAY:
        if (RefDynamicArrayOfRValue* a = src->pRefArray) {
            if (g_fCopyOnWriteEnabled) {
                ++a->m_refCount;
                if (a->m_Owner == 0) a->m_Owner = g_CurrentArrayOwner;
            }
            DeterminePotentialRoot(GetContextStackTop(), a->m_pProxy);
        }
        break;
    case VALUE_OBJECT:
        if (src->pObj != nullptr) DeterminePotentialRoot(GetContextStackTop(), src->pObj);
        break;
    default:
        break;
    }
}

namespace {

// Flags of a copy: a copy never owns a pointee (V5).
inline uint32_t CopyFlags(const RValue* src) {
    return (src->kind & 0x1F) == VALUE_PTR ? (src->flags & ~RVALUE_FLAG_OWNED) : src->flags;
}

}  // namespace

void COPY_RValue_nodest(RValue* dst, const RValue* src) {
    dst->flags = CopyFlags(src);
    dst->kind = src->kind;
    if (KIND_IS_MANAGED(src->kind))
        COPY_RValue_do__Post(dst, src);
    else
        dst->v64 = src->v64;
}

void COPY_RValue__Slow(RValue* dst, const RValue* src) {
    if (dst == src) return;
    // The new contents are built first and the old ones released after, so a
    // source reachable only through dst survives the release.
    RValue fresh;
    fresh.flags = CopyFlags(src);
    fresh.kind = src->kind;
    if (KIND_IS_MANAGED(src->kind)) {
        COPY_RValue_do__Post(&fresh, src);
    } else {
        fresh.v64 = src->v64;
        if ((src->kind & KIND_MASK) == VALUE_UNDEFINED && ((1u << (dst->kind & 0x1F)) & MASK_KIND_COLLECT_HINT) != 0) {
            if ((dst->kind & 0x1F) == VALUE_ARRAY) {
                if (dst->pRefArray != nullptr) GCCollectHint(dst->pRefArray->m_pProxy);
            } else {
                GCCollectHint(dst->pObj);
            }
        }
    }
    if (KIND_IS_MANAGED_OR_PTR(dst->kind)) FREE_RValue__Pre(dst);
    *dst = fresh;
}

void DEEP_COPY_RValue(RValue* dst, const RValue* src) {
    dst->flags = CopyFlags(src);
    dst->kind = src->kind;
    switch (src->kind & 0x1F) {
    case VALUE_STRING:
        dst->pRefString = src->pRefString;
        if (dst->pRefString != nullptr) dst->pRefString->inc();
        break;
    case VALUE_ARRAY:
        // The source keeps its reference: it still holds the array.
        dst->pRefArray = CopyRefArray(src->pRefArray, g_CurrentArrayOwner, 0, ARRAY_COUNT_ALL);
        break;
    case VALUE_INT32:
        dst->v64 = 0;
        dst->v32 = src->v32;
        break;
    default:
        dst->v64 = src->v64;
        break;
    }
}

// ---------------------------------------------------------------------------
// Hashes
// ---------------------------------------------------------------------------

namespace {

uint32_t StringHash(const RValue* v) {
    const RefString* s = v->pRefString;
    if (s == nullptr) return 0;
    return CalcCRC_string(s->m_thing);
}

}  // namespace

uint32_t HASH_RValue(const RValue* v) {
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL: {
        const double d = std::trunc(v->val);
        if (!(d >= -2147483648.0 && d <= 2147483647.0)) return 0x80000000u;
        return static_cast<uint32_t>(static_cast<int32_t>(d));
    }
    case VALUE_STRING:
        return StringHash(v);
    case VALUE_ARRAY:
        return v->pRefArray != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->pRefArray->m_Array)) : 0;
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_UNSET:
        VXError("HASH argument is unset");
        return static_cast<uint32_t>(v->v64);
    default:
        return static_cast<uint32_t>(v->v64);
    }
}

uint64_t HASH_RValue64(const RValue* v) {
    switch (v->kind & KIND_MASK) {
    case VALUE_STRING:
        return StringHash(v);
    case VALUE_UNDEFINED:
        return 1;
    case VALUE_INT32:
        return static_cast<uint64_t>(static_cast<int64_t>(v->v32));
    case VALUE_UNSET:
        VXError("HASH argument is unset");
        return static_cast<uint64_t>(v->v64);
    default:
        return static_cast<uint64_t>(v->v64);
    }
}

// ---------------------------------------------------------------------------
// Serial form
//
// Kind word (u32), then by kind: real/bool f64; string text + NUL; array s32
// count then the elements; pointer/int64/ref u64; int32 s32; anything else
// (kind words above 15 included) nothing. Nested arrays are walked with an
// explicit stack so deep nesting cannot exhaust the machine stack.
// ---------------------------------------------------------------------------

namespace {

// Writes the kind word and the scalar part of one value. Arrays are left to
// the caller, which walks their elements.
bool WriteScalar(const RValue* v, ISerialStream* out) {
    if (!out->WriteU32(v->kind)) return false;
    switch (v->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return out->WriteF64(v->val);
    case VALUE_STRING: {
        const RefString* s = v->pRefString;
        return out->WriteString(s != nullptr ? s->m_thing : nullptr);
    }
    case VALUE_ARRAY:
        return out->WriteS32(v->pRefArray != nullptr ? v->pRefArray->length : 0);
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        return out->WriteU64(static_cast<uint64_t>(v->v64));
    case VALUE_INT32:
        return out->WriteS32(v->v32);
    default:
        return true;
    }
}

struct ArrayCursor {
    RefDynamicArrayOfRValue* array;
    int32_t next;
};

}  // namespace

bool RValue::Serialise(ISerialStream* out) const {
    if (!WriteScalar(this, out)) return false;
    if (kind != VALUE_ARRAY || pRefArray == nullptr || pRefArray->length == 0) return true;

    std::vector<ArrayCursor> path{{pRefArray, 0}};
    std::unordered_set<const RefDynamicArrayOfRValue*> onPath{pRefArray};
    while (!path.empty()) {
        ArrayCursor& top = path.back();
        if (top.next >= top.array->length) {
            onPath.erase(top.array);
            path.pop_back();
            continue;
        }
        const RValue* e = &top.array->m_Array[top.next++];
        if (e->kind == VALUE_ARRAY && e->pRefArray != nullptr && onPath.count(e->pRefArray) != 0)
            return false;  // an array that contains itself has no finite form
        if (!WriteScalar(e, out)) return false;
        if (e->kind == VALUE_ARRAY && e->pRefArray != nullptr && e->pRefArray->length > 0) {
            onPath.insert(e->pRefArray);
            path.push_back({e->pRefArray, 0});
        }
    }
    return true;
}

namespace {

// Reads the kind word and the scalar part of one value into a cell that
// holds nothing. An array value gets its (still unfilled) array. False on
// truncated or impossible bytes; the cell is then left consistent.
bool ReadScalar(RValue* v, ISerialStream* in) {
    int32_t kindWord = 0;
    v->v64 = 0;
    if (!in->ReadS32(&kindWord)) {
        SetUndefined(v);
        return false;
    }
    v->kind = static_cast<uint32_t>(kindWord);
    // Bytes can never make a value own a pointee.
    v->flags &= ~RVALUE_FLAG_OWNED;
    switch (v->kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return in->ReadF64(&v->val);
    case VALUE_STRING: {
        char* text = nullptr;
        if (!in->ReadString(&text)) {
            SetUndefined(v);
            return false;
        }
        v->pRefString = RefString::Create(text, static_cast<uint32_t>(std::strlen(text)));
        return true;
    }
    case VALUE_ARRAY: {
        int32_t count = 0;
        // Every element takes at least its 4-byte kind word.
        if (!in->ReadS32(&count) || count < 0 || static_cast<uint64_t>(count) * 4 > in->BytesRemaining()) {
            SetUndefined(v);
            return false;
        }
        RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
        if (count > 0) {
            a->m_Array = static_cast<RValue*>(KV_ALLOC(sizeof(RValue) * size_t(count)));
            a->length = count;
            a->capacity = count;
        }
        v->pRefArray = a;
        return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: {
        uint64_t bits = 0;
        if (!in->ReadU64(&bits)) return false;
        v->v64 = static_cast<int64_t>(bits);
        return true;
    }
    case VALUE_INT32:
        return in->ReadS32(&v->v32);
    default:
        // An object or accessor is stored as its kind word alone; without
        // its object it reads back as undefined.
        if ((v->kind & KIND_MASK) == VALUE_OBJECT || (v->kind & KIND_MASK) == VALUE_ACCESSOR) SetUndefined(v);
        return true;
    }
}

}  // namespace

bool RValue::DeSerialise(ISerialStream* in) {
    bool ok = ReadScalar(this, in);
    if (ok && kind == VALUE_ARRAY && pRefArray->length > 0) {
        std::vector<ArrayCursor> path{{pRefArray, 0}};
        while (ok && !path.empty()) {
            ArrayCursor& top = path.back();
            if (top.next >= top.array->length) {
                path.pop_back();
                continue;
            }
            RValue* e = &top.array->m_Array[top.next++];
            ok = ReadScalar(e, in);
            if (ok && e->kind == VALUE_ARRAY && e->pRefArray->length > 0) {
                // The array's proxy belongs to the element's container.
                path.push_back({e->pRefArray, 0});
            }
        }
    }
    if (!ok) {
        // A half-read value is dropped; what it built is freed with its array.
        if (KIND_IS_MANAGED_OR_PTR(kind)) FREE_RValue__Pre(this);
        SetUndefined(this);
    }
    return ok;
}
