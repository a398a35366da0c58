#pragma once
// The pool of 16-byte value cells in which object variables live.
//
//  C1. Two levels: the main thread's free list (linked through the first
//      8 bytes of each free cell) in front of the cell bucket, whose 1 MiB
//      pages are never given back to the system.
//  C2. Cells are not cleared when handed out; the taker writes flags and kind.
//  C3. The main free list belongs to the main thread. Another thread frees
//      cells only into a GCContext batch, which the main thread splices back.
#include <cstdint>

#include "runtime/core/threads.h"

struct RValue;
struct GCContext;

// Fixed-size pool of 16-byte cells carved from 1 MiB pages. A page is one
// block of 1 MiB + 32 bytes: bytes 0-7 link to the previous page, 8-15 name
// the owning bucket, and the cells start 16-byte aligned after them.
class RValueBucket {
public:
    static constexpr size_t kElementSize = 16;
    static constexpr size_t kPageSize = 1048576;
    static constexpr int kCellsPerPage = int(kPageSize / kElementSize) - 1;

    RValueBucket() = default;
    ~RValueBucket();
    RValueBucket(const RValueBucket&) = delete;
    RValueBucket& operator=(const RValueBucket&) = delete;

    // A cell (filled with 0x78 when first handed out): one given back, else
    // the newest page's next, from its last down; a new page when none is free.
    void* Alloc();
    // Takes the cell back when it lies inside one of this bucket's pages.
    bool Free(void* cell);
    // Stops the program when a free cell lies outside every page.
    void Check();
    int GetSize() const { return int(kElementSize); }

    int NumFree();
    int NumUsed();
    int NumPages();

private:
    void AddPage();                  // lock held
    bool Owns(const void* p) const;  // lock held

    SLock m_lock;
    uint8_t* m_pPages = nullptr;  // newest page
    void* m_pFreeList = nullptr;    // cells given back
    uint8_t* m_carveNext = nullptr;  // the newest page's next cell not yet handed out
    int32_t m_carveLeft = 0;         // cells left at and below m_carveNext
    int32_t m_numUsed = 0;           // cells handed out
    int32_t m_numFree = 0;  // given back + not yet carved
    int32_t m_numPages = 0;
};

// A cell from the main free list, else from the bucket (C2). Main thread.
RValue* GetRValue();
// Returns a cell: into the batch when one is given (any thread), else onto
// the main free list (main thread).
void FreeRValue(RValue* cell, GCContext* batch);
// Bytes of free cells: (main free list + free cells of the bucket) x 16.
int GetRValueFreeSize();

// Puts a batch's cell list in front of the main free list and empties the
// batch's list (main thread).
void SpliceRValueBatch(GCContext* batch);

RValueBucket& GetRValueBucket();
int GetRValueMainFreeCount();
