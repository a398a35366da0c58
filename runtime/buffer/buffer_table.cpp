// The buffer table: slots, reservation, lookup and the buffer locks.
#include "runtime/buffer/buffer_table.h"

#include <cassert>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/vxrvalue.h"

// Maps slot indices to buffers through one growing array of pointers. Creation runs in three
// steps: ReserveSlot marks a slot under the table lock, the buffer is built with the lock
// released, and BufferTable_Store puts it in. Freeing goes the other way, clearing the slot under
// the lock and deleting the buffer after it. InitBufferLocks has to run before a Buffer_AutoMutex
// is constructed, as it creates the mutex that class holds.
IBuffer** g_Buffers = nullptr;
int g_BufferCount = 0;
Mutex* g_pBufferMutex = nullptr;

namespace {

// The mark of a reserved slot (T1); never dereferenced.
alignas(IBuffer) unsigned char s_reservedMark;
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&s_reservedMark);

// The lock is built on the first call, which the language makes safe between threads, so it does
// not depend on the order of static initialisation.
Mutex& TableLock() {
    static Mutex lock("Buffer_Alloc");
    return lock;
}

bool Live(IBuffer* b) { return b != nullptr && b != kReserved; }

// Under the table lock: the lowest free slot, marked reserved (T1).
int ReserveSlot() {
    MutexHolder hold(&TableLock());
    for (int i = 0; i < g_BufferCount; ++i) {
        if (g_Buffers[i] == nullptr) {
            g_Buffers[i] = kReserved;
            return i;
        }
    }
    // The scan found nothing free, so the first new slot is the old capacity: a full table of 32
    // grows to 64 and gives index 32.
    int first = g_BufferCount;
    int capacity = g_BufferCount == 0 ? 32 : g_BufferCount * 2;
    // The array may move here, so a pointer into it must not be kept across a reservation.
    g_Buffers = static_cast<IBuffer**>(KV_REALLOC(g_Buffers, sizeof(IBuffer*) * size_t(capacity)));
    // Reallocation leaves the added part unset, and a slot counts as free only when null.
    std::memset(g_Buffers + first, 0, sizeof(IBuffer*) * size_t(capacity - first));
    g_BufferCount = capacity;
    g_Buffers[first] = kReserved;
    return first;
}

void ReleaseSlot(int index) {
    MutexHolder hold(&TableLock());
    if (index >= 0 && index < g_BufferCount) g_Buffers[index] = nullptr;
}

}  // namespace

Buffer_AutoMutex::Buffer_AutoMutex() {
    assert(g_pBufferMutex != nullptr && "g_pBufferMutex != NULL");
    // The result of Lock is kept so that the destructor unlocks only a hold that was really
    // obtained.
    if (g_pBufferMutex != nullptr) m_locked = g_pBufferMutex->Lock();
}

Buffer_AutoMutex::~Buffer_AutoMutex() {
    if (m_locked) g_pBufferMutex->Unlock();
}

void InitBufferLocks() {
    // Called only for its effect: it builds the table lock now rather than at the first
    // reservation.
    TableLock();
    if (g_pBufferMutex == nullptr) g_pBufferMutex = new Mutex("g_pBufferMutex");
}

int AllocBuffer() { return ReserveSlot(); }

// Overwrites the slot without deleting what it held. Storing null gives a reserved slot back,
// which FreeIBuffer does not do, because it returns early on the mark.
void BufferTable_Store(int index, IBuffer* buffer) {
    MutexHolder hold(&TableLock());
    if (index >= 0 && index < g_BufferCount) g_Buffers[index] = buffer;
}

int AdoptIBuffer(IBuffer* buffer) {
    int index = ReserveSlot();
    BufferTable_Store(index, buffer);
    return index;
}

int CreateBuffer(int size, eBuffer_Format type, int alignment) {
    int index = ReserveSlot();
    IBuffer* buffer = nullptr;
    switch (type) {
    case eBuffer_Format_Fixed:
    case eBuffer_Format_Grow:
    case eBuffer_Format_Wrap:
    case eBuffer_Format_VBuffer:
        buffer = new Buffer_Standard(size, type, alignment);
        break;
    case eBuffer_Format_Fast:
        buffer = new Buffer_Fast(size, type, alignment);
        break;
    default:
        // The slot goes back before the error is raised, so it is not lost if VXError does not
        // return here.
        ReleaseSlot(index);
        VXError(
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
            "buffer_vbuffer");
        return -1;
    }
    BufferTable_Store(index, buffer);
    return index;
}

int AllocateIBuffer(void* memory, int length, bool owns, eBuffer_Format type, int alignment) {
    int index = ReserveSlot();
    IBuffer* buffer;
    if (type == eBuffer_Format_Fast) {
        buffer = new Buffer_Fast(length, type, alignment);
        buffer->WriteArray(eBuffer_U8, static_cast<const unsigned char*>(memory), length);
    } else {
        buffer = new Buffer_Standard(memory, length, type, alignment, owns);
    }
    // The whole block counts as used from the start; IsInsideBuffer, for one, tests addresses
    // against this size.
    buffer->m_usedSize = buffer->m_size;
    BufferTable_Store(index, buffer);
    return index;
}

IBuffer* GetIBuffer(int index) {
    if (index < 0 || index >= g_BufferCount) return nullptr;
    IBuffer* b = g_Buffers[index];
    return Live(b) ? b : nullptr;
}

IBuffer* GetIBuffer(void* data) {
    for (int i = 0; i < g_BufferCount; ++i)
        if (Live(g_Buffers[i]) && g_Buffers[i]->m_pData == data) return g_Buffers[i];
    return nullptr;
}

void FreeIBuffer(int index) {
    IBuffer* buffer = nullptr;
    {
        MutexHolder hold(&TableLock());
        if (index < 0 || index >= g_BufferCount) return;
        buffer = g_Buffers[index];
        if (!Live(buffer)) return;
        // Cleared under the lock, so of two threads freeing the same index only one gets the
        // pointer to delete. The destructor then runs outside the lock.
        g_Buffers[index] = nullptr;
    }
    delete buffer;
}

void FreeIBuffer(IBuffer*) {
    TableLock().Lock();
    TableLock().Unlock();
}

int DeleteBufferUnlessInUse(int index) {
    IBuffer* buffer = nullptr;
    {
        MutexHolder hold(&TableLock());
        if (index < 0 || index >= g_BufferCount) return 0;
        buffer = g_Buffers[index];
        if (!Live(buffer)) return 0;
        // The count is tested in the same hold that clears the slot, so no other free can come
        // between. With two loads pending the result is 2 and the slot is untouched.
        if (buffer->m_asyncUseCount > 0) return buffer->m_asyncUseCount;
        g_Buffers[index] = nullptr;
    }
    delete buffer;
    return 0;
}

// With live buffers in slots 0 and 5 of a 32-slot table, this returns 2 and sets highest to 5 and
// capacity to 32. Reserved slots are not counted.
int CountBuffers(int& highest, int& capacity) {
    int live = 0;
    highest = -1;
    for (int i = 0; i < g_BufferCount; ++i) {
        if (Live(g_Buffers[i])) {
            ++live;
            highest = i;
        }
    }
    capacity = g_BufferCount;
    return live;
}

// This is the capacity, free slots included, so it suits a loop bound; CountBuffers gives the
// number of live buffers.
int BufferManager_GetBufferCount() { return g_BufferCount; }

bool IsInsideBuffer(const void* address) {
    const unsigned char* p = static_cast<const unsigned char*>(address);
    for (int i = 0; i < g_BufferCount; ++i) {
        IBuffer* b = g_Buffers[i];
        // The end is exclusive: the address just after the last used byte is outside, and a buffer
        // with no used bytes contains nothing.
        if (Live(b) && b->m_pData != nullptr && p >= b->m_pData && p < b->m_pData + b->m_usedSize) return true;
    }
    return false;
}

int Buffer_Write_Array(int index, const unsigned char* bytes, int count) {
    IBuffer* b = GetIBuffer(index);
    if (b == nullptr) {
        VXError("Illegal Buffer Index %d", index);
        return -1;
    }
    return b->WriteArray(eBuffer_U8, bytes, count);
}

int VXKVL_BUFFER_Write(int index, int type, const VXRValue& value) {
    IBuffer* b = GetIBuffer(index);
    if (b == nullptr) {
        VXError("Illegal Buffer Index %d", index);
        return -1;
    }
    // Write reads the value only; the copy keeps the caller's value const.
    RValue copy = value;
    return b->Write(eBuffer_Type(type), &copy);
}

void FreeAllBuffers() {
    for (int i = 0; i < g_BufferCount; ++i) {
        IBuffer* buffer = nullptr;
        {
            MutexHolder hold(&TableLock());
            buffer = g_Buffers[i];
            g_Buffers[i] = nullptr;
        }
        // A reserved slot is cleared like the others, but its mark is no heap object and must not
        // reach delete. The array and its capacity stay as they are.
        if (Live(buffer)) delete buffer;
    }
}
