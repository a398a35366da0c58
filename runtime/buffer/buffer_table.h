#pragma once
// The table of live buffers behind the script handles, and the services
// through which the runtime creates, finds and frees buffers.
//
// Rules:
//  T1. A slot holds null (free), the reservation mark (handed out, buffer
//      still being built; lookups treat it as free) or the buffer, which the
//      table owns. A new buffer takes the lowest free slot; with none free the
//      capacity becomes 32, then doubles (new slots free); it never shrinks.
//  T2. Slot searches, reservations and frees take the table lock
//      ("Buffer_Alloc") and raise no script error while they hold it.
//      Lookups by index take no lock: they run on the main thread or while
//      the main thread cannot grow the table.
//  T3. g_pBufferMutex is held by the main thread for each frame's work and by
//      native-module code that touches buffers from other threads.
//  T4. A handle is a typed reference: tag BUFFER_REF_TAG in the high 32 bits,
//      the slot index in the low 32 bits; index -1 is the no-buffer handle.
#include <cstdint>

#include "runtime/buffer/buffer.h"
#include "runtime/core/threads.h"

class VXRValue;

inline constexpr uint32_t BUFFER_REF_TAG = 0x8000001;

extern IBuffer** g_Buffers;
extern int g_BufferCount;  // capacity of g_Buffers
extern Mutex* g_pBufferMutex;

// Scoped hold of g_pBufferMutex (T3).
class Buffer_AutoMutex {
public:
    Buffer_AutoMutex();
    ~Buffer_AutoMutex();
    Buffer_AutoMutex(const Buffer_AutoMutex&) = delete;
    Buffer_AutoMutex& operator=(const Buffer_AutoMutex&) = delete;

private:
    bool m_locked = false;
};

// Creates both locks (once).
void InitBufferLocks();

// A new Buffer_Standard (types 0, 1, 2, 4) or Buffer_Fast (3) in a new slot;
// another type raises "Unknown buffer type, should be one of buffer_fixed,
// buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer" and gives -1.
int CreateBuffer(int size, eBuffer_Format type, int alignment);
// A buffer over `memory` (length bytes, all used) in a new slot; it owns the
// memory when told so. A fast buffer instead receives a copy and the memory
// stays the caller's.
int AllocateIBuffer(void* memory, int length, bool owns, eBuffer_Format type, int alignment);
// Reserves a slot without a buffer (store one with BufferTable_Store).
int AllocBuffer();
// Puts a built buffer into a reserved slot.
void BufferTable_Store(int index, IBuffer* buffer);
// A new slot holding the buffer, which the table then owns. Returns the index.
int AdoptIBuffer(IBuffer* buffer);
IBuffer* GetIBuffer(int index);
// The buffer whose first data byte is at `data` (linear search), or null.
IBuffer* GetIBuffer(void* data);
// Destroys the slot's buffer whatever its asynchronous use count.
void FreeIBuffer(int index);
// Takes and releases the table lock; nothing else.
void FreeIBuffer(IBuffer* buffer);
// Removes and destroys the slot's buffer unless asynchronous loads still use
// it: then it stays and the use count is returned (0 when it was freed or the
// slot was free). For buffer_delete.
int DeleteBufferUnlessInUse(int index);
// Live buffers; highest live index (-1 none) and the capacity.
int CountBuffers(int& highest, int& capacity);
int BufferManager_GetBufferCount();
// True when the address lies within the used bytes of a live buffer.
bool IsInsideBuffer(const void* address);
// WriteArray(u8) / Write on the buffer of an index; an invalid index raises
// "Illegal Buffer Index %d" and gives -1.
int Buffer_Write_Array(int index, const unsigned char* bytes, int count);
int VXKVL_BUFFER_Write(int index, int type, const VXRValue& value);
// Destroys every buffer and frees its slot (shutdown).
void FreeAllBuffers();
