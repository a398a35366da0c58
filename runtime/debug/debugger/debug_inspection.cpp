#include "runtime/debug/debugger/debug_inspection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "runtime/buffer/buffer_table.h"
#include "runtime/debug/debugger/debug_runtime_state.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/game/instance.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_slots.h"
#include "runtime/script/value/array.h"

namespace {

constexpr int kKnownKinds = 30;
constexpr uint32_t kPage = 1024;

// The live objects and arrays of the collector's slot table (I1).
struct LiveSet {
    std::unordered_set<uintptr_t> objects;
    std::unordered_map<uintptr_t, RefDynamicArrayOfRValue*> arrays;

    LiveSet() {
        for (int slot = 0; slot < g_slotObjects.Capacity(); ++slot) {
            VXObjectBase* o = g_slotObjects.Get(slot);
            if (!o) continue;
            if (o->m_kind >= 0 && o->m_kind < kKnownKinds) objects.insert(uintptr_t(o));
            if (o->m_kind == OBJECT_KIND_ARRAY) {
                RefDynamicArrayOfRValue* a = static_cast<GCArrayThing*>(o)->m_pArray;
                if (a) arrays.emplace(uintptr_t(a), a);
            }
        }
    }
};

// The request's entry count, when that many entries of `entryBytes` fit in
// what is left of it; otherwise the request is marked as running past its end.
bool ReadCount(DbgReader& request, size_t entryBytes, uint32_t& n) {
    n = request.U32();
    if (!request.Failed() && n <= request.Remaining() / entryBytes) return true;
    request.Skip(request.Remaining() + 1);
    return false;
}

}  // namespace

void Debug_GetInstances(DbgReader& request, DbgWriter& reply) {
    uint32_t n = 0;
    if (!ReadCount(request, 4, n)) return;
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto id = int32_t(request.U32());
        reply.U32(uint32_t(id));
        CInstance* inst = id >= 0 ? CInstance::Find(id) : nullptr;
        if (!inst) {
            reply.U32(0);
            continue;
        }
        reply.U32(1);
        VM::WriteInstanceBuiltInVariables(reply, reinterpret_cast<VXObjectBase*>(inst));
    }
}

void Debug_GetJSInstances(DbgReader& request, DbgWriter& reply) {
    uint32_t n = 0;
    if (!ReadCount(request, 8, n)) return;
    const LiveSet live;
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = request.U64();
        reply.U64(address);
        if (address == 0 || !live.objects.count(uintptr_t(address))) {
            reply.U32(0);
            continue;
        }
        reply.U32(1);
        VM::GetObjectBaseVariables(reply, reinterpret_cast<VXObjectBase*>(uintptr_t(address)), true);
    }
}

void Debug_GetArrays(DbgReader& request, DbgWriter& reply) {
    uint32_t n = 0;
    if (!ReadCount(request, 12, n)) return;
    const LiveSet live;
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t address = request.U64();
        request.S32();  // not used
        reply.U64(address);
        const auto found = live.arrays.find(uintptr_t(address));
        RefDynamicArrayOfRValue* array = found == live.arrays.end() ? nullptr : found->second;
        const int length = array ? std::max(Array_GetLength(array), 0) : 0;
        reply.U32(uint32_t(length));
        reply.U32(0);
        reply.U32(uint32_t(length));
        for (int e = 0; e < length; ++e) VM::WriteRValueToBuffer(Array_GetEntry(array, e), reply);
    }
}

void Debug_GetBuffers(DbgReader& request, DbgWriter& reply) {
    const int32_t n = request.S32();
    if (request.Failed() || n < 0 || uint32_t(n) > request.Remaining() / 8) {
        request.Skip(request.Remaining() + 1);
        return;
    }
    reply.U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = request.S32();
        const uint32_t page = request.U32();
        reply.U32(uint32_t(index));
        IBuffer* b = GetIBuffer(index);
        if (!b) {
            reply.U32(0xFFFFFFFFu);
            continue;
        }
        const uint32_t size = b->m_size;
        uint64_t offset = uint64_t(page) * kPage;
        if (offset >= size) offset = size > 0 ? (uint64_t(size) - 1) / kPage * kPage : 0;
        const uint32_t count = size > offset ? uint32_t(std::min<uint64_t>(size - offset, kPage)) : 0;
        reply.U32(size);
        reply.U32(uint32_t(b->m_type));
        reply.U32(b->m_alignment);
        reply.U32(b->m_position);
        reply.U32(uint32_t(offset));
        reply.U32(count);
        if (count > 0) reply.Raw(b->m_pData + offset, count);
    }
}
