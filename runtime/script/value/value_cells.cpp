/*
 * Hands out and takes back 16-byte cells on two levels. GetRValue pops the main thread's list
 * without a lock and turns to the bucket, which locks, only when that list is empty. FreeRValue
 * gives cells to that list or to a batch and never to the bucket, so the bucket still counts them
 * as used. A free cell keeps its link in the first 8 bytes and has the other 8 poisoned, so a
 * recycled cell is unpoisoned before it is handed out.
 */
#include "runtime/script/value/value_cells.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/address_poison.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/script/gc/gc_generations.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/value.h"

namespace {

// Main thread's free list (C1, C3).
RValue* g_pFreeRValues = nullptr;
int g_numFreeRValues = 0;

class SLockHolder {
public:
    explicit SLockHolder(SLock& lock) : m_lock(lock) { m_lock.Lock(); }
    ~SLockHolder() { m_lock.Unlock(); }
    SLockHolder(const SLockHolder&) = delete;
    SLockHolder& operator=(const SLockHolder&) = delete;

private:
    SLock& m_lock;
};

inline RValue* NextFree(RValue* cell) { return static_cast<RValue*>(cell->ptr); }

// A free cell keeps its link word readable (C1); its flags and kind are
// poisoned while it is free (address_poison.h).
constexpr size_t kLinkBytes = 8;
inline void PoisonFreeCell(void* cell) {
    KV_POISON_MEMORY(static_cast<uint8_t*>(cell) + kLinkBytes, RValueBucket::kElementSize - kLinkBytes);
}
inline void UnpoisonCell(void* cell) {
    KV_UNPOISON_MEMORY(static_cast<uint8_t*>(cell) + kLinkBytes, RValueBucket::kElementSize - kLinkBytes);
}

constexpr size_t kPageHeader = 16;
constexpr size_t kPageBytes = RValueBucket::kPageSize + RValueBucket::kElementSize + kPageHeader;

// Rounds page + 32 down to a multiple of 16, which lands 17 to 32 bytes into the page and so past
// the header: a page at 0x1008 gives 0x1028, then 0x1020.
inline uint8_t* FirstCell(uint8_t* page) {
    const uintptr_t p = reinterpret_cast<uintptr_t>(page) + kPageHeader + RValueBucket::kElementSize;
    return reinterpret_cast<uint8_t*>(p & ~uintptr_t(RValueBucket::kElementSize - 1));
}

}  // namespace

RValueBucket& GetRValueBucket() {
    // Built on first use so that cells may be taken during static initialisation.
    static RValueBucket* bucket = new RValueBucket();
    // Nothing here deletes the bucket, so cells stay usable while static objects are destroyed.
    return *bucket;
}

RValueBucket::~RValueBucket() {
    uint8_t* page = m_pPages;
    while (page != nullptr) {
        // The link lives inside the page, so it is read before the page is freed.
        uint8_t* prev = *reinterpret_cast<uint8_t**>(page);
        KV_FREE(page);
        page = prev;
    }
}

// Call only when m_carveLeft is 0: m_carveNext is overwritten, and cells of the older page not yet
// carved would be lost.
void RValueBucket::AddPage() {
    uint8_t* page = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(kPageBytes));
    *reinterpret_cast<uint8_t**>(page) = m_pPages;
    *reinterpret_cast<RValueBucket**>(page + 8) = this;
    m_pPages = page;
    ++m_numPages;
    // The cells are carved as they are handed out, last first, each filled
    // then: a page costs resident memory only for the cells it gave.
    uint8_t* first = FirstCell(page);
    std::memset(page + kPageHeader, 0x78, size_t(first - page) - kPageHeader);
    m_carveNext = first + size_t(kCellsPerPage - 1) * kElementSize;
    m_carveLeft = kCellsPerPage;
    m_numFree += kCellsPerPage;
}

bool RValueBucket::Owns(const void* p) const {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (uint8_t* page = m_pPages; page != nullptr; page = *reinterpret_cast<uint8_t**>(page)) {
        const uint8_t* first = FirstCell(page);
        if (b >= first && b < first + size_t(kCellsPerPage) * kElementSize) return true;
    }
    return false;
}

void* RValueBucket::Alloc() {
    SLockHolder lock(m_lock);
    if (m_pFreeList == nullptr && m_carveLeft == 0) AddPage();
    // Cells given back first, then the newest page's cells not yet carved.
    void* cell = m_pFreeList;
    if (cell != nullptr) {
        m_pFreeList = *static_cast<void**>(cell);
        UnpoisonCell(cell);
    } else {
        cell = m_carveNext;
        std::memset(cell, 0x78, kElementSize);
        // After the first cell of the page is given, this points below it; m_carveLeft is then 0,
        // so the pointer is not used again.
        m_carveNext -= kElementSize;
        --m_carveLeft;
    }
    --m_numFree;
    ++m_numUsed;
    return cell;
}

// Null or an address outside the pages returns false with nothing changed; ownership is tested
// before the link is written into the cell.
bool RValueBucket::Free(void* cell) {
    SLockHolder lock(m_lock);
    if (cell == nullptr || !Owns(cell)) return false;
    PoisonFreeCell(cell);
    *static_cast<void**>(cell) = m_pFreeList;
    m_pFreeList = cell;
    ++m_numFree;
    --m_numUsed;
    return true;
}

void RValueBucket::Check() {
    SLockHolder lock(m_lock);
    for (void* cell = m_pFreeList; cell != nullptr; cell = *static_cast<void**>(cell)) {
        // Tested before the cell's link is read, so an address outside the pages is reported and
        // not followed.
        if (!Owns(cell)) {
            std::fprintf(stderr, "Value cell %p on the free list lies outside every page\n", cell);
            std::abort();
        }
    }
}

int RValueBucket::NumFree() {
    SLockHolder lock(m_lock);
    return m_numFree;
}

int RValueBucket::NumUsed() {
    SLockHolder lock(m_lock);
    return m_numUsed;
}

int RValueBucket::NumPages() {
    SLockHolder lock(m_lock);
    return m_numPages;
}

RValue* GetRValue() {
    assert(IsMainThread() && "value cells are taken on the main thread only");
    RValue* cell = g_pFreeRValues;
    if (cell != nullptr) {
        g_pFreeRValues = NextFree(cell);
        --g_numFreeRValues;
        UnpoisonCell(cell);
        return cell;
    }
    return static_cast<RValue*>(GetRValueBucket().Alloc());
}

// The link overwrites the payload, so whatever the cell held must be released before this call.
void FreeRValue(RValue* cell, GCContext* batch) {
    if (cell == nullptr) return;
    PoisonFreeCell(cell);
    if (batch != nullptr) {
        cell->ptr = batch->m_pFreeCellsHead;
        // Cells are pushed in front, so the first one stays the tail; SpliceRValueBatch needs it
        // to join the lists without a walk.
        if (batch->m_pFreeCellsHead == nullptr) batch->m_pFreeCellsTail = cell;
        batch->m_pFreeCellsHead = cell;
        ++batch->m_numFreeCells;
        return;
    }
    assert(IsMainThread() && "value cells are returned on the main thread only (or into a batch)");
    cell->ptr = g_pFreeRValues;
    g_pFreeRValues = cell;
    ++g_numFreeRValues;
}

void SpliceRValueBatch(GCContext* batch) {
    if (batch->m_pFreeCellsHead == nullptr) return;
    // The tail is linked before the head is replaced: batch B, A in front of main list X gives B,
    // A, X.
    batch->m_pFreeCellsTail->ptr = g_pFreeRValues;
    g_pFreeRValues = batch->m_pFreeCellsHead;
    g_numFreeRValues += int(batch->m_numFreeCells);
    batch->m_pFreeCellsHead = nullptr;
    batch->m_pFreeCellsTail = nullptr;
    batch->m_numFreeCells = 0;
}

// Cells in a batch are counted only once they are spliced; 3 on the main list and 5 in the bucket
// give 128.
int GetRValueFreeSize() { return (g_numFreeRValues + GetRValueBucket().NumFree()) * int(RValueBucket::kElementSize); }

int GetRValueMainFreeCount() { return g_numFreeRValues; }
