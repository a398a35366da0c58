/*
 * Answers the debugger's requests to look into live state and to change data structure slots. Most
 * handlers read an entry count, check it against the bytes left, echo it and then answer entry by
 * entry in request order. Lists, stacks, queues, priority queues and maps share one paging rule
 * through WriteDSSizeCount, while grids page by column. Object and array addresses are first
 * looked up in a LiveSet built for that request. A count that does not fit leaves the reader in
 * its failed state, which the caller tests before it sends the reply.
 */
#include "runtime/debug/debugger/debug_inspection.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/debugger/debug_runtime_state.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_slots.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

constexpr int kKnownKinds = 30;
constexpr uint32_t kPage = 1024;

// The live objects and arrays of the collector's slot table (I1).
struct LiveSet {
    // Both containers are a snapshot taken by the constructor. They do not follow later changes to
    // the slot table, so a LiveSet must not be kept beyond the request it was built for.
    std::unordered_set<uintptr_t> objects;
    // Keyed by the address of the array itself, not of the collector object that stands for it.
    std::unordered_map<uintptr_t, RefDynamicArrayOfRValue*> arrays;

    LiveSet() {
        for (int slot = 0; slot < g_slotObjects.Capacity(); ++slot) {
            VXObjectBase* o = g_slotObjects.Get(slot);
            if (!o) continue;
            // An object of a kind outside 0 to 29 is left out and is therefore answered as absent.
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
    // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100 bytes
    // left and 12-byte entries, up to 8 entries are accepted.
    if (!request.Failed() && n <= request.Remaining() / entryBytes) return true;
    // Going one byte past the end is what puts the reader in its failed state; the handler then
    // returns without having written anything.
    request.Skip(request.Remaining() + 1);
    return false;
}

constexpr int kWindow = 50;
constexpr int64_t kWholeGrid = 400;

// The paged window of a structure of `size` entries from `start`: its first
// entry and count.
std::pair<int, int> Window(int size, int start) {
    // A negative start asks for everything or nothing: 50 entries give {0, 50}, 51 give {0, 0}.
    if (start < 0) return {0, size <= kWindow ? size : 0};
    // Also covers an empty structure, and keeps the subtraction below positive.
    if (start >= size) return {start, 0};
    // With 120 entries, start 0 gives 50 entries and start 100 gives the last 20.
    return {start, std::min(size - start, kWindow)};
}

}  // namespace

// u32 size and u32 the window's count; start becomes the window's first entry.
int VM::WriteDSSizeCount(DbgWriter& w, int size, int& start) {
    const auto [first, count] = Window(size, start);
    // Callers must read start after this call, because a negative value has become 0 by then and
    // can be used as an index.
    start = first;
    w.U32(uint32_t(size));
    w.U32(uint32_t(count));
    return count;
}

namespace {

// The list must hold at least size pointers, since the window is worked out from size and not from
// the list's own length.
void WriteValues(DbgWriter& w, const std::vector<RValue*>& values, int size, int start) {
    const int count = VM::WriteDSSizeCount(w, size, start);
    const int first = start;
    for (int i = 0; i < count; ++i) VM::WriteRValueToBuffer(values[size_t(first + i)], w);
}

// Collects pointers into the structure, not copies, so the result is valid just as long as the
// structure is left unchanged.
template <class DS>
std::vector<RValue*> ValuesOf(DS* ds) {
    std::vector<RValue*> out;
    ds->ForEachValue([&](RValue* v) { out.push_back(v); });
    return out;
}

}  // namespace

namespace VM {

void GetDSList(DbgWriter& w, int handle, int start) {
    CDS_List* list = thelists.Get(handle);
    // An absent structure is this one word, with no count or values after it, so the reader must
    // test the size first.
    if (!list) return w.U32(0xFFFFFFFFu);
    WriteValues(w, ValuesOf(list), list->Size(), start);
}

void GetDSStack(DbgWriter& w, int handle, int start) {
    CDS_Stack* stack = thestacks.Get(handle);
    if (!stack) return w.U32(0xFFFFFFFFu);
    std::vector<RValue*> values = ValuesOf(stack);
    std::reverse(values.begin(), values.end());  // from the top down
    WriteValues(w, values, stack->Size(), start);
}

void GetDSQueue(DbgWriter& w, int handle, int start) {
    CDS_Queue* queue = thequeues.Get(handle);
    if (!queue) return w.U32(0xFFFFFFFFu);
    WriteValues(w, ValuesOf(queue), queue->Size(), start);
}

void GetDSPriority(DbgWriter& w, int handle, int start) {
    CDS_Priority* prio = theprio.Get(handle);
    if (!prio) return w.U32(0xFFFFFFFFu);
    // The values, then the priorities, in storage order.
    const std::vector<RValue*> both = ValuesOf(prio);
    // Both halves have the same length: 6 pointers mean 3 entries, and value i belongs to the
    // priority at 3 + i.
    const int size = int(both.size() / 2);
    const int count = WriteDSSizeCount(w, size, start);
    const int first = start;
    for (int i = first; i < first + count; ++i) {
        VM::WriteRValueToBuffer(both[size_t(i)], w);
        const RValue* p = both[size_t(size + i)];
        // The mask drops the top byte of the kind before the comparison. A priority of another
        // kind is sent as 0.0, so the field keeps its 8 bytes.
        w.F64((p->kind & 0x00FFFFFFu) == VALUE_REAL ? p->val : 0.0);
    }
}

void GetDSMap(DbgWriter& w, int handle, int start) {
    // Held to the end of the function, so the size sent and the entries walked belong to the same
    // state of the map.
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(handle);
    if (!map) return w.U32(0xFFFFFFFFu);
    const int size = map->Size();
    const int count = WriteDSSizeCount(w, size, start);
    const int first = start;
    int index = 0, written = 0;
    map->ForEachEntry([&](MapStore* e) {
        // The walk goes over the whole map, so entries outside the window are counted and passed
        // over. With first 50 and count 20, positions 50 to 69 are written. The increment has to
        // stay in the first operand, where it runs for every entry.
        if (index++ < first || written >= count) return;
        VM::WriteRValueToBuffer(&e->m_key, w);
        VM::WriteRValueToBuffer(&e->m_value, w);
        ++written;
    });
    // The count has already gone out by now, so a walk that yields fewer entries is logged.
    if (written < count) dbg_csol->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, first, count);
}

void GetDSGrid(DbgWriter& w, int handle, int start) {
    CDS_Grid* grid = thegrids.Get(handle);
    if (!grid) return w.U32(0xFFFFFFFFu);
    const int width = grid->Width(), height = grid->Height();
    int first = 0, columns = 0;
    if (start < 0) {
        // The product is taken in 64 bits so that large sizes cannot overflow. A 20 by 20 grid has
        // 400 cells and is sent whole; 20 by 21 has 420 and sends its sizes with 0 columns.
        columns = int64_t(width) * height <= kWholeGrid ? width : 0;
    } else {
        first = start;
        // From a start of 0 upwards one column is sent per request; a start at or past the width
        // sends none.
        columns = start < width ? 1 : 0;
    }
    w.U32(uint32_t(width));
    w.U32(uint32_t(height));
    w.U32(uint32_t(columns));
    // Cells go out column by column, so the reader gets height values for x = first, then height
    // values for the next x.
    for (int x = first; x < first + columns; ++x)
        for (int y = 0; y < height; ++y) VM::WriteRValueToBuffer(grid->Cell(x, y), w);
}

}  // namespace VM

void Debug_GetStructures(DbgReader& request, DbgWriter& reply) {
    uint32_t n = 0;
    // Each entry is three 32-bit words: kind, handle and start.
    if (!ReadCount(request, 12, n)) return;
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t kind = request.U32();
        const auto handle = int32_t(request.U32());
        const auto start = int32_t(request.U32());
        reply.U32(kind);
        reply.U32(uint32_t(handle));
        // The echoed start is clamped like the window's: a request for -1 comes back as 0.
        reply.U32(uint32_t(start < 0 ? 0 : start));
        switch (kind) {
        case 0:
            VM::GetDSList(reply, handle, start);
            break;
        case 1:
            VM::GetDSMap(reply, handle, start);
            break;
        case 2:
            VM::GetDSStack(reply, handle, start);
            break;
        case 3:
            VM::GetDSQueue(reply, handle, start);
            break;
        case 4:
            VM::GetDSPriority(reply, handle, start);
            break;
        case 5:
            VM::GetDSGrid(reply, handle, start);
            break;
        default:
            // An unknown kind has the three echoed words and no record after them.
            break;
        }
    }
}

void Debug_GetInstances(DbgReader& request, DbgWriter& reply) {
    uint32_t n = 0;
    if (!ReadCount(request, 4, n)) return;
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const auto id = int32_t(request.U32());
        reply.U32(uint32_t(id));
        // A negative id is answered as absent without a lookup.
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
    // Built after the count check, so a malformed request does not pay for a walk of the slot
    // table.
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
        // Must still be read: it fills the last 4 bytes of each 12-byte entry, and the next
        // address would be misread without it.
        request.S32();  // not used
        reply.U64(address);
        const auto found = live.arrays.find(uintptr_t(address));
        RefDynamicArrayOfRValue* array = found == live.arrays.end() ? nullptr : found->second;
        // An unknown address and an empty array look the same in the reply, as both send a length
        // of 0.
        const int length = array ? std::max(Array_GetLength(array), 0) : 0;
        reply.U32(uint32_t(length));
        reply.U32(0);
        // The length again, here as the number of values that follow: arrays are sent whole, with
        // no paging.
        reply.U32(uint32_t(length));
        for (int e = 0; e < length; ++e) VM::WriteRValueToBuffer(Array_GetEntry(array, e), reply);
    }
}

void Debug_GetBuffers(DbgReader& request, DbgWriter& reply) {
    const int32_t n = request.S32();
    // The sign test has to come before the cast, which would turn a negative count into a large
    // positive one.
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
        // Multiplied in 64 bits, so a large page number cannot wrap round to a valid offset.
        uint64_t offset = uint64_t(page) * kPage;
        // A page past the end falls back to the last one. With 2500 bytes, page 9 would start at
        // 9216, so 2499 / 1024 * 1024 = 2048 is used and 452 bytes are sent. An empty buffer gives
        // offset 0 and count 0.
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

// ---- Pokes -------------------------------------------------------------------------------------

namespace {

// Stores a copy of a string or real into a structure's slot, the old value
// released, bracketed by the structure's write barrier.
bool Store(RValue* slot, const RValue& value, VXObjectBase* container) {
    if (!slot) return false;
    // The barrier object has to live across the assignment: it opens before the slot changes and
    // closes when the function returns.
    DS_WriteBarrier barrier(container);
    DS_Assign(slot, &value);
    return true;
}

}  // namespace

namespace VM {

bool PokeDSList(int handle, int index, const RValue& value) {
    CDS_List* list = thelists.Get(handle);
    return list && list->Replace(index, &value);
}

bool PokeDSMap(int handle, int index, const RValue& value) {
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(handle);
    if (!map || index < 0 || index >= map->Size()) return false;
    // The entry itself, by position: no lookup by its key (which may not
    // compare equal to itself).
    bool stored = false;
    int at = 0;
    // The index is a position in the walk, the same order GetDSMap sends, so it names the entry
    // the client saw as long as the map has not changed since.
    map->ForEachEntry([&](MapStore* e) {
        if (at++ == index) stored = Store(&e->m_value, value, map->m_pProxy);
    });
    return stored;
}

bool PokeDSStack(int handle, int index, const RValue& value) {
    CDS_Stack* stack = thestacks.Get(handle);
    if (!stack || index < 0 || index >= stack->Size()) return false;
    // Index 0 is the top, matching the reversed order of GetDSStack: with 5 elements, index 0
    // writes element 4 and index 4 writes element 0.
    return Store(&stack->m_pElements[stack->m_count - 1 - index], value, stack->m_pProxy);
}

bool PokeDSQueue(int handle, int index, const RValue& value) {
    CDS_Queue* queue = thequeues.Get(handle);
    if (!queue || index < 0 || index >= queue->Size()) return false;
    // Counted from the head of the queue: with the head at 3, index 2 is slot 5.
    return Store(&queue->m_pSlots[queue->m_head + index], value, queue->m_pProxy);
}

bool PokeDSPriority(int handle, int index, const RValue& value) {
    CDS_Priority* prio = theprio.Get(handle);
    if (!prio || index < 0 || index >= prio->Size()) return false;
    // Replaces the value alone; the entry's priority stays as it is.
    return Store(&prio->m_pValues[index], value, prio->m_pProxy);
}

bool PokeDSGrid(int handle, int column, int row, const RValue& value) {
    CDS_Grid* grid = thegrids.Get(handle);
    if (!grid || column < 0 || column >= grid->Width() || row < 0 || row >= grid->Height()) return false;
    grid->Set(column, row, &value);
    return true;
}

}  // namespace VM

void Debug_PokeStructure(DbgReader& request, DbgWriter& reply) {
    const uint32_t kind = request.U32();
    const auto handle = int32_t(request.U32());
    const auto index = int32_t(request.U32());
    // Part of the layout for every kind, though PokeDSGrid is the one that uses it, with index as
    // the column.
    const auto row = int32_t(request.U32());
    const uint32_t valueKind = request.U32();
    RValue value{};
    if (valueKind == 1) {
        const std::string text = request.Text();
        // Returning here is fine for ownership: the string value has not been created yet.
        if (request.Failed()) return;
        VXCreateString(&value, text.c_str());
    } else {
        const double real = request.F64();
        if (request.Failed()) return;
        VXSetReal(&value, real);
    }
    bool stored = false;
    switch (kind) {
    case 0:
        stored = VM::PokeDSList(handle, index, value);
        break;
    case 1:
        stored = VM::PokeDSMap(handle, index, value);
        break;
    case 2:
        stored = VM::PokeDSStack(handle, index, value);
        break;
    case 3:
        stored = VM::PokeDSQueue(handle, index, value);
        break;
    case 4:
        stored = VM::PokeDSPriority(handle, index, value);
        break;
    case 5:
        stored = VM::PokeDSGrid(handle, index, row, value);
        break;
    default:
        break;
    }
    // Releases this function's own hold on the value, which matters for the string made above,
    // whether or not the poke was stored.
    FREE_RValue(&value);
    reply.U32(stored ? 1 : 0);
}

// ---- Textures ----------------------------------------------------------------------------------

namespace {

// The uploaded texture of a texture-table entry, or null.
Texture* UploadedTexture(int index) {
    if (index < 0 || index >= tex_numb || size_t(index) >= tex_textures.size()) return nullptr;
    const RTexture* entry = tex_textures[size_t(index)].get();
    if (!entry || !entry->inUse || entry->borrowed || !entry->texture) return nullptr;
    Texture* t = entry->texture;
    // A texture handle of all ones counts as not uploaded, and both sizes must be positive for a
    // read-back.
    return t->texture != uint32_t(-1) && t->width > 0 && t->height > 0 ? t : nullptr;
}

}  // namespace

void Debug_GetTextures(DbgReader& request, DbgWriter& reply) {
    const int32_t n = request.S32();
    if (request.Failed() || n < 0 || uint32_t(n) > request.Remaining() / 8) {
        request.Skip(request.Remaining() + 1);
        return;
    }
    reply.U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const auto id = int32_t(request.U32());
        const uint32_t kind = request.U32();
        int textureId = id, surfaceId = -1;
        if (kind == 0) {
            surfaceId = id;
            // Kind 0 names a surface, which is translated to its texture. A surface that does not
            // exist gives -1, which UploadedTexture turns down.
            textureId = GR_Surface_Exists(id) ? GR_Surface_Get_Texture(id) : -1;
        }
        // Only the main thread has the graphics context to read back with.
        const bool readable = g_GraphicsInitialised && !DebuggerOnBackgroundThread();
        Texture* texture = readable ? UploadedTexture(textureId) : nullptr;
        uint8_t* pixels = nullptr;
        // Limiting this to 4-byte formats is what makes the byte count below right: 64 by 32
        // pixels are 8192 bytes.
        if (texture && TextureFormatBytes(texture->format) == 4) {
            pixels = texture->framebuffer != -1
                         ? Graphics::Surface_GrabRect(texture, 0, 0, texture->width, texture->height)
                         : Graphics::Texture_GrabRect(texture, 0, 0, texture->width, texture->height);
        }
        if (!pixels) {
            // This word is the whole entry; ids, sizes and pixels follow just for a texture that
            // was read back.
            reply.S32(-1);
            continue;
        }
        const uint32_t bytes = uint32_t(texture->width) * uint32_t(texture->height) * 4;
        reply.S32(textureId);
        reply.S32(surfaceId);
        reply.U32(uint32_t(texture->width));
        reply.U32(uint32_t(texture->height));
        reply.U32(bytes);
        reply.Raw(pixels, bytes);
        // The grabbed pixels belong to this function and are freed once they have been copied into
        // the reply.
        KV_FREE(pixels);
    }
}

// ---- Flex-panel nodes --------------------------------------------------------------------------

void Debug_GetFlexPanelNodeData(DbgReader& request, DbgWriter& reply) {
    uint32_t n = 0;
    if (!ReadCount(request, 8, n)) return;
    reply.U32(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t id = request.U64();
        reply.U64(id);
        RValue node{};
        // The lookup uses the low 32 bits of the id, while the reply echoes all 64.
        FLEXPANEL_GetStructForNodeId(int32_t(uint32_t(id)), &node);
        if ((node.kind & 0x00FFFFFFu) != VALUE_OBJECT || !node.pObj) {
            reply.U32(0);
            continue;
        }
        reply.U32(1);
        VM::GetObjectBaseVariables(reply, node.pObj, true);
        // Released after the variables are written, since the node's object is read until then.
        FREE_RValue(&node);
    }
}
