#pragma once
// The vector shape cache: static vertex buffers built once per shape, colour
// transform, vertex layout and feather width, kept between frames.
//
//  C1. A shape's table maps keys (layout flag, the draw's combined
//      multipliers and adds, each cut to 16 bits) to groups; a group lists
//      its entries most recently matched first, one per feather width; a
//      width s matches an entry of width S when S / f <= s <= S * f.
//  C2. Every entry of every shape is in one global least-recently-used list
//      (head newest) and counts its size plus kVectorShapeEntryOverhead
//      bytes against g_VectorShapeLRUSizeLimit; 0 or less turns caching off.
//  C3. An entry whose group is null is detached: never found again, still
//      listed and counted until evicted.
//  C4. Eviction with respect to age never takes an entry used in the
//      current game frame or the two before it.
//  C5. Once per frame PruneVectorShapeLRUCache trims a cache above its
//      budget, and evicts entries idle for g_VectorShapeLRUPruneAge frames
//      until about one prune amount (budget x fraction) is freed; the
//      overshoot of whole entries is carried into the next frame.
// Main thread only.
#include <cstdint>

#include "runtime/draw/vector/vector_shapes.h"

struct SVectorShapeDraw;
struct VertexBuffer;
struct VectorShapeCacheEntry;

inline constexpr int kVectorShapeEntryOverhead = 72;  // bytes counted per entry besides its vertices

extern int32_t g_VectorShapeLRUSizeLimit;    // bytes, default 32 MiB
extern float g_VectorShapeLRUPruneFraction;  // 0..1
extern int32_t g_VectorShapeLRUPruneAge;     // frames
extern int32_t g_VectorShapeLRUCurrSize;     // bytes accounted
extern int32_t g_VectorShapeLRUMaxSize;      // high-water mark since the budget last changed
extern int32_t g_VectorShapeLRUNumEntries;
extern int32_t g_VectorShapeLRUPruneAmountError;     // carried between frames (C5)
extern VectorShapeCacheEntry* g_VectorShapeLRUHead;  // most recently used
extern VectorShapeCacheEntry* g_VectorShapeLRUTail;  // least recently used

struct VectorShapeCacheGroupKey {
    uint64_t hash = 0;
    int32_t texCoords = 0;  // 1: 24-byte textured vertices, else 16-byte plain
    int16_t mult[4] = {};   // combined multipliers, red, green, blue, alpha
    int16_t add[4] = {};
};

// The key's hash word from its layout flag and eight 16-bit values.
uint64_t VectorShapeCacheHashWord(const VectorShapeCacheGroupKey& key);
uint32_t CHashMapCalculateHash(VectorShapeCacheGroupKey* key);
bool CHashMapCompareKeys(VectorShapeCacheGroupKey* a, VectorShapeCacheGroupKey* b);

struct VectorShapeCacheGroup : VectorShapeCacheGroupKey {
    Vector_Shape* shape = nullptr;
    VectorShapeCacheEntry* first = nullptr;
    int32_t numEntries = 0;

    VectorShapeCacheGroup() = default;
    VectorShapeCacheGroup(Vector_Shape* owner, const VectorShapeCacheGroupKey* key);

    // C1; the entry found is moved to the front when asked.
    VectorShapeCacheEntry* FindMatchingEntry(float width, float factor, bool moveToFront);
    void AddEntry(VectorShapeCacheEntry* entry);
    // False for another group's entry.
    bool RemoveEntry(VectorShapeCacheEntry* entry);
    // Detaches every entry; the group's own fields stay as they are.
    void RemoveAllEntries();
};

struct VectorShapeCacheEntry {
    float featherWidth = 0;  // 0: built without feathering
    VertexBuffer* vb = nullptr;
    int32_t numVerts = 0;
    int32_t size = 0;  // vertex size x vertex count
    int64_t lastUsed = 0;
    VectorShapeCacheGroup* group = nullptr;  // null: detached (C3)
    VectorShapeCacheEntry* next = nullptr;   // in the group
    VectorShapeCacheEntry* prev = nullptr;
    VectorShapeCacheEntry* older = nullptr;  // in the global list
    VectorShapeCacheEntry* newer = nullptr;
};

// Detaches the group's entries and frees it: what Vector_Shape::FreeCache
// does with each group (g_pVectorShapeCacheGroupFree, set before the first
// table is made).
void VectorShapeCacheGroupFree(VectorShapeCacheGroup* group);
// Unlinks an entry of one of the shape's groups (false for none or another
// shape's); a group left empty is dropped from the table and freed when
// asked, and the entry detached. (Vector_Shape::FreeCache detaches them all.)
bool Vector_Shape_RemoveCacheEntry(Vector_Shape* shape, VectorShapeCacheEntry* entry, bool dropEmptyGroup);

// Links an unlisted entry at the head and accounts it.
void AddVectorShapeToLRU(VectorShapeCacheEntry* entry);
// Unlinks a listed entry and unaccounts it.
void RemoveVectorShapeFromLRU(VectorShapeCacheEntry* entry);
void MoveVectorShapeToFrontOfLRU(VectorShapeCacheEntry* entry);
// Destroys the entry's buffer and frees the entry.
bool FreeVectorShapeCacheEntry(VectorShapeCacheEntry* entry);
// Evicts from the tail until `bytes` (negative: the budget) fit the budget;
// stops at entries used after max(newestFrame, frame - 3) when respecting
// age (newestFrame negative: frame - 3), or after `mostEntries` (negative:
// all). Returns whether enough was freed.
bool FreeSpaceFromVectorShapeLRU(int bytes, VectorShapeCacheGroup* keep, bool respectAge, int64_t newestFrame,
                                 int mostEntries);
bool HasVectorShapeLRUEnoughSpace(int bytes);
void SetVectorShapeLRUSize(int bytes);
void PruneVectorShapeLRUCache();
// Frames since the tail was last used; -1 when the cache is empty.
int64_t GetVectorShapeLRUOldestEntryAge();
// Evicts every entry, detached or not, and zeroes the statistics; for the
// end of the run and tests.
void ClearVectorShapeLRU();

// The cached draw: finds or builds the shape's entry for the draw's key and
// feather width and draws it under the draw's matrix; returns the triangle
// count, or -1 when the cache cannot make room (the caller draws
// immediately).
int DrawVectorShapeCached(const SVectorShapeDraw& draw);
