/*
 * Keeps the vertex buffers built for vector shapes, so that drawing a shape again with the same
 * colours and a similar feather width skips the build. Each shape has a table of groups keyed by
 * texture use and colour terms, and a group lists its buffers by feather width. The entries of all
 * shapes also share one global list, most recently used first, whose byte total is held against a
 * limit. DrawVectorShapeCached ties these together: it finds or builds an entry, making room from
 * the list's tail, then marks it used and draws it. Groups never free entries; that happens
 * through the global list.
 */
#include "runtime/draw/vector/vector_cache.h"

#include <algorithm>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/vector/vector_draw.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/vertex_batch.h"

int32_t g_VectorShapeLRUSizeLimit = 33554432;
float g_VectorShapeLRUPruneFraction = 0.01f;
// In frames: the gradual prune leaves entries alone that were used more recently than this.
int32_t g_VectorShapeLRUPruneAge = 1800;
int32_t g_VectorShapeLRUCurrSize = 0;
int32_t g_VectorShapeLRUMaxSize = 0;
int32_t g_VectorShapeLRUNumEntries = 0;
// Byte balance carried between prune calls; negative after a call freed more than its quota.
int32_t g_VectorShapeLRUPruneAmountError = 0;
VectorShapeCacheEntry* g_VectorShapeLRUHead = nullptr;
VectorShapeCacheEntry* g_VectorShapeLRUTail = nullptr;

namespace {

constexpr float kWidthFactor = 1.25f;  // feather widths one buffer serves (C1)
// Entries used in this many frames up to the current one are never evicted (C4).
constexpr int64_t kProtectedFrames = 3;

int64_t Frame() { return g_GlobalGameFrame.load(std::memory_order_relaxed); }

// Charged on listing and refunded on removal, so an entry's size must not change while it is
// listed.
int32_t Cost(const VectorShapeCacheEntry* e) { return e->size + kVectorShapeEntryOverhead; }

// Unlinks a listed entry without touching the accounting.
void UnlinkFromLRU(VectorShapeCacheEntry* e) {
    if (e->newer != nullptr) e->newer->older = e->older;
    if (e->older != nullptr) e->older->newer = e->newer;
    if (g_VectorShapeLRUHead == e) g_VectorShapeLRUHead = e->older;
    if (g_VectorShapeLRUTail == e) g_VectorShapeLRUTail = e->newer;
    // Clearing both links is what makes InLRU answer false afterwards.
    e->older = e->newer = nullptr;
}

void LinkAtHead(VectorShapeCacheEntry* e) {
    e->newer = nullptr;
    e->older = g_VectorShapeLRUHead;
    if (g_VectorShapeLRUHead != nullptr) g_VectorShapeLRUHead->newer = e;
    g_VectorShapeLRUHead = e;
    if (g_VectorShapeLRUTail == nullptr) g_VectorShapeLRUTail = e;
}

bool InLRU(const VectorShapeCacheEntry* e) {
    // A sole entry has no neighbours, so only the head comparison shows that it is listed.
    return e->newer != nullptr || e->older != nullptr || g_VectorShapeLRUHead == e;
}

void Account(int32_t bytes) {
    g_VectorShapeLRUCurrSize += bytes;
    g_VectorShapeLRUMaxSize = std::max(g_VectorShapeLRUMaxSize, g_VectorShapeLRUCurrSize);
}

// Removes the group from its shape's table and frees it.
void DropGroup(VectorShapeCacheGroup* group) {
    Vector_Shape* shape = group->shape;
    if (shape != nullptr && shape->m_pCacheTable != nullptr) {
        // The table's key is the group object itself, so the record is removed while the group is
        // still alive.
        VectorShapeCacheGroupKey* key = group;
        shape->m_pCacheTable->DeleteCheckKey(key);
    }
    delete group;
}

// Unlinks the entry from its group (detaching it); an emptied group other
// than `keep` is dropped.
void LeaveGroup(VectorShapeCacheEntry* e, VectorShapeCacheGroup* keep) {
    VectorShapeCacheGroup* group = e->group;
    // An entry already detached has no group but can still be listed and evicted.
    if (group == nullptr) return;
    group->RemoveEntry(e);
    if (group->numEntries == 0 && group != keep) DropGroup(group);
}

}  // namespace

void VectorShapeCacheGroupFree(VectorShapeCacheGroup* group) {
    // The entries stay in the global list after their group is gone. Clearing their group pointers
    // keeps a later eviction from reaching into the deleted group.
    group->RemoveAllEntries();
    delete group;
}

// ---- keys --------------------------------------------------------------------------------

uint64_t VectorShapeCacheHashWord(const VectorShapeCacheGroupKey& key) {
    const auto pack = [](const int16_t v[4]) {
        // Going through uint16_t stops sign extension: -1 packs as FFFF in its own 16 bits instead
        // of filling all the bits above.
        return uint64_t(uint16_t(v[0])) << 48 | uint64_t(uint16_t(v[1])) << 32 | uint64_t(uint16_t(v[2])) << 16 |
               uint64_t(uint16_t(v[3]));
    };
    const uint64_t p = pack(key.mult), q = pack(key.add);
    // Rotating the add word by 8 bits keeps equal mult and add values from simply cancelling out
    // in the XOR.
    return uint64_t(uint32_t(key.texCoords)) ^ p ^ (q << 8 | q >> 56);
}

uint32_t CHashMapCalculateHash(VectorShapeCacheGroupKey* key) {
    // Reads the stored hash, so a key must have its hash filled in before any table call.
    return uint32_t(key->hash) + uint32_t(key->hash >> 32);
}

bool CHashMapCompareKeys(VectorShapeCacheGroupKey* a, VectorShapeCacheGroupKey* b) {
    if (a == nullptr || b == nullptr) return false;
    // Compares the fields rather than the hash, so two colour settings with colliding hashes still
    // get separate groups.
    return a->texCoords == b->texCoords && std::equal(a->mult, a->mult + 4, b->mult) &&
           std::equal(a->add, a->add + 4, b->add);
}

// ---- groups ------------------------------------------------------------------------------

VectorShapeCacheGroup::VectorShapeCacheGroup(Vector_Shape* owner, const VectorShapeCacheGroupKey* key)
    : VectorShapeCacheGroupKey(*key), shape(owner) {}

// A buffer built for width 2 with factor 1.25 serves widths from 1.6 to 2.5, and one built for
// width 0 serves only 0. Entries whose buffer is no longer valid are passed over and left for
// eviction.
VectorShapeCacheEntry* VectorShapeCacheGroup::FindMatchingEntry(float width, float factor, bool moveToFront) {
    for (VectorShapeCacheEntry* e = first; e != nullptr; e = e->next) {
        const float S = e->featherWidth;
        if (S / factor <= width && width <= S * factor && e->vb != nullptr && e->vb->IsValid()) {
            if (moveToFront && e != first) {
                // Relinking clears e->next, which is harmless because the loop ends here.
                RemoveEntry(e);
                AddEntry(e);
            }
            return e;
        }
    }
    return nullptr;
}

// The entry must not be in a group already: its old links are overwritten, not unlinked.
void VectorShapeCacheGroup::AddEntry(VectorShapeCacheEntry* entry) {
    entry->group = this;
    entry->prev = nullptr;
    entry->next = first;
    if (first != nullptr) first->prev = entry;
    first = entry;
    ++numEntries;
}

bool VectorShapeCacheGroup::RemoveEntry(VectorShapeCacheEntry* entry) {
    if (entry == nullptr || entry->group != this) return false;
    if (entry->prev != nullptr) entry->prev->next = entry->next;
    if (entry->next != nullptr) entry->next->prev = entry->prev;
    if (first == entry) first = entry->next;
    entry->next = entry->prev = nullptr;
    entry->group = nullptr;
    --numEntries;
    return true;
}

// Detaches the entries without freeing them. `first` and `numEntries` keep their old values, which
// VectorShapeCacheGroupFree can ignore as it deletes the group next.
void VectorShapeCacheGroup::RemoveAllEntries() {
    for (VectorShapeCacheEntry* e = first; e != nullptr;) {
        VectorShapeCacheEntry* next = e->next;
        e->group = nullptr;
        e->next = e->prev = nullptr;
        e = next;
    }
}

// Takes the entry out of its group only: it stays in the global list, and its bytes still count,
// until evicted. With dropEmptyGroup the group may be deleted here, so a caller must not use it
// afterwards.
bool Vector_Shape_RemoveCacheEntry(Vector_Shape* shape, VectorShapeCacheEntry* entry, bool dropEmptyGroup) {
    if (shape == nullptr || entry == nullptr || entry->group == nullptr || entry->group->shape != shape) return false;
    VectorShapeCacheGroup* group = entry->group;
    group->RemoveEntry(entry);
    if (group->numEntries == 0 && dropEmptyGroup) DropGroup(group);
    return true;
}

// ---- the global list ---------------------------------------------------------------------

void AddVectorShapeToLRU(VectorShapeCacheEntry* entry) {
    // Listing an entry twice would charge its cost twice.
    if (entry == nullptr || InLRU(entry)) return;
    LinkAtHead(entry);
    ++g_VectorShapeLRUNumEntries;
    Account(Cost(entry));
}

// Neither frees the entry nor takes it out of its group; the caller still has both to do.
void RemoveVectorShapeFromLRU(VectorShapeCacheEntry* entry) {
    if (entry == nullptr || !InLRU(entry)) return;
    UnlinkFromLRU(entry);
    --g_VectorShapeLRUNumEntries;
    g_VectorShapeLRUCurrSize -= Cost(entry);
}

void MoveVectorShapeToFrontOfLRU(VectorShapeCacheEntry* entry) {
    if (entry == nullptr || g_VectorShapeLRUHead == entry || !InLRU(entry)) return;
    UnlinkFromLRU(entry);
    LinkAtHead(entry);
}

bool FreeVectorShapeCacheEntry(VectorShapeCacheEntry* entry) {
    if (entry == nullptr) return false;
    // The entry must already be out of its group and the global list, or both would keep a
    // dangling pointer.
    delete entry->vb;
    delete entry;
    return true;
}

bool FreeSpaceFromVectorShapeLRU(int bytes, VectorShapeCacheGroup* keep, bool respectAge, int64_t newestFrame,
                                 int mostEntries) {
    const int64_t budget = g_VectorShapeLRUSizeLimit;
    // With limit 1000, 900 in use and 300 wanted, 200 must go. A negative `bytes` stands for the
    // whole limit, making `needed` the full current size.
    const int64_t needed = int64_t(g_VectorShapeLRUCurrSize) + (bytes < 0 ? budget : bytes) - budget;
    if (needed <= 0) return true;
    const int64_t latest = Frame() - kProtectedFrames;
    // The caller's frame can only tighten the protection: at frame 100 the cut is at most 97, so
    // entries used in frames 98 to 100 stay.
    const int64_t cut = newestFrame < 0 || newestFrame > latest ? latest : newestFrame;
    int64_t freed = 0;
    int evicted = 0;
    while (g_VectorShapeLRUTail != nullptr && freed < needed && (mostEntries < 0 || evicted < mostEntries)) {
        VectorShapeCacheEntry* e = g_VectorShapeLRUTail;
        // Stopping at the first recent entry is enough because the list is ordered by last use;
        // everything nearer the head is at least as recent.
        if (respectAge && e->lastUsed > cut) break;
        LeaveGroup(e, keep);
        UnlinkFromLRU(e);
        --g_VectorShapeLRUNumEntries;
        freed += Cost(e);
        ++evicted;
        FreeVectorShapeCacheEntry(e);
    }
    // The total is reduced once, after the loop, which is why the loop unlinks directly instead of
    // calling RemoveVectorShapeFromLRU.
    g_VectorShapeLRUCurrSize -= int32_t(freed);
    return freed >= needed;
}

bool HasVectorShapeLRUEnoughSpace(int bytes) {
    // Summed in 64 bits so that a large request cannot overflow.
    return int64_t(g_VectorShapeLRUCurrSize) + bytes <= g_VectorShapeLRUSizeLimit;
}

void SetVectorShapeLRUSize(int bytes) {
    if (bytes != g_VectorShapeLRUSizeLimit) g_VectorShapeLRUMaxSize = 0;
    if (bytes > g_VectorShapeLRUSizeLimit) {
        g_VectorShapeLRUSizeLimit = bytes;
        return;
    }
    if (bytes == g_VectorShapeLRUSizeLimit) return;
    const int32_t v = std::max(bytes, 0);
    if (g_VectorShapeLRUCurrSize > v) {
        // The old limit is still in force here, so asking for the difference frees down to the new
        // one: from 1000 to 400 with 700 in use asks for 600, which needs 300 freed. Setting the
        // new limit earlier would break this sum.
        FreeSpaceFromVectorShapeLRU(g_VectorShapeLRUSizeLimit - v, nullptr, true, -1, -1);
        // Entries too recent to evict are detached: never found again, freed
        // by later evictions.
        int64_t walked = 0;
        const int64_t excess = int64_t(g_VectorShapeLRUCurrSize) - v;
        for (VectorShapeCacheEntry* e = g_VectorShapeLRUTail; e != nullptr && walked < excess; e = e->newer) {
            // Leaves the global links intact, so the walk can go on through e->newer and the bytes
            // stay counted.
            LeaveGroup(e, nullptr);
            walked += Cost(e);
        }
    }
    g_VectorShapeLRUSizeLimit = v;
}

void PruneVectorShapeLRUCache() {
    const int64_t budget = g_VectorShapeLRUSizeLimit;
    const int64_t a0 = g_VectorShapeLRUCurrSize;
    const int64_t cut = Frame() - g_VectorShapeLRUPruneAge;
    if (cut >= 0) {
        const int64_t amount =
            std::min<int64_t>(std::max<int64_t>(int64_t(float(budget) * g_VectorShapeLRUPruneFraction), 1), a0);
        // Adds this call's quota but caps the balance at one quota, so calls that find nothing old
        // enough don't pile up into one large purge. A debt is kept: after freeing 500000 against
        // 335544 the balance is -164456, and the next call aims for just 171088.
        g_VectorShapeLRUPruneAmountError =
            int32_t(std::min<int64_t>(int64_t(g_VectorShapeLRUPruneAmountError) + amount, amount));
    }
    int64_t a1 = a0;
    if (a0 > budget) {
        FreeSpaceFromVectorShapeLRU(0, nullptr, true, -1, -1);
        g_VectorShapeLRUMaxSize = g_VectorShapeLRUCurrSize;
        a1 = g_VectorShapeLRUCurrSize;
    }
    if (cut < 0) return;
    // Bytes already freed by the over-limit pass count towards the quota.
    int64_t carried = int64_t(g_VectorShapeLRUPruneAmountError) + a1 - a0;
    if (carried > 0) {
        // The limit and current size cancel inside the callee, leaving `carried` as the amount to
        // free.
        FreeSpaceFromVectorShapeLRU(int(carried + budget - a1), nullptr, true, cut, -1);
        carried += int64_t(g_VectorShapeLRUCurrSize) - a1;
    }
    g_VectorShapeLRUPruneAmountError = int32_t(carried);
}

int64_t GetVectorShapeLRUOldestEntryAge() {
    return g_VectorShapeLRUTail != nullptr ? Frame() - g_VectorShapeLRUTail->lastUsed : -1;
}

void ClearVectorShapeLRU() {
    // Ignores age and protected frames. Unlinking moves the tail towards the head, which ends the
    // loop; the totals are reset together below, and the limit stays.
    while (VectorShapeCacheEntry* e = g_VectorShapeLRUTail) {
        LeaveGroup(e, nullptr);
        UnlinkFromLRU(e);
        FreeVectorShapeCacheEntry(e);
    }
    g_VectorShapeLRUHead = g_VectorShapeLRUTail = nullptr;
    g_VectorShapeLRUNumEntries = 0;
    g_VectorShapeLRUCurrSize = 0;
    g_VectorShapeLRUMaxSize = 0;
    g_VectorShapeLRUPruneAmountError = 0;
}

// ---- building and drawing ----------------------------------------------------------------

bool CSprite::ConstructVectorShapeVB(VertexBuffer** out, int numVerts, Vector_Shape* shape, float featherWidth,
                                     bool feathering, bool texCoords, const vxMatrix*, const int32_t mult[4],
                                     const int32_t add[4], Texture*, float baseU, float baseV) {
    SVectorShapeDraw d;
    d.shape = shape;
    d.featherWidth = featherWidth;
    d.feathering = feathering;
    d.texCoords = texCoords;
    std::copy(mult, mult + 4, d.mult);
    std::copy(add, add + 4, d.add);
    d.baseU = baseU, d.baseV = baseV;
    // Bytes per vertex; must agree with the size DrawVectorShapeCached uses for accounting and
    // drawing.
    const int size = texCoords ? 24 : 16;
    // The vertices of a sub-shape left out stay zero: degenerate, transparent.
    std::vector<uint8_t> scratch(size_t(numVerts) * size_t(size));
    VectorShapeWriteVertices(d, scratch.data(), numVerts);
    auto* vb = new VertexBuffer;
    vb->Init(size, numVerts, 0);
    vb->UpdateFromBuffer(scratch.data(), int(scratch.size()));
    *out = vb;
    // Returns true whatever the buffer's state, so the caller tests IsValid. The caller also owns
    // the new buffer.
    return true;
}

// Returns the number of triangles drawn, 0 for a shape without vertices, or -1 with nothing drawn
// when no room could be made or no valid buffer built.
int DrawVectorShapeCached(const SVectorShapeDraw& d) {
    Vector_Shape* shape = d.shape;
    const int n = int(d.feathering ? shape->m_numAAVerts : shape->m_numVerts);
    if (n <= 0) return 0;
    if (shape->m_pCacheTable == nullptr) {
        g_pVectorShapeCacheGroupFree = VectorShapeCacheGroupFree;
        shape->m_pCacheTable = new VectorShapeCacheTable;
    }
    VectorShapeCacheGroupKey key;
    key.texCoords = d.texCoords ? 1 : 0;
    for (int c = 0; c < 4; ++c) key.mult[c] = int16_t(d.mult[c]), key.add[c] = int16_t(d.add[c]);
    key.hash = VectorShapeCacheHashWord(key);
    VectorShapeCacheGroup* group = nullptr;
    if (VectorShapeCacheGroup** found = shape->m_pCacheTable->Find(&key)) {
        group = *found;
    } else {
        group = new VectorShapeCacheGroup(shape, &key);
        // Stored under the group itself, not the local `key`, because the key must outlive this
        // call.
        shape->m_pCacheTable->Insert(group, group);
    }
    // Unfeathered draws use width 0, which no buffer built for a positive width can match.
    const float width = d.feathering ? d.featherWidth : 0;
    VectorShapeCacheEntry* entry = group->FindMatchingEntry(width, kWidthFactor, true);
    const int size = d.texCoords ? 24 : 16;
    if (entry == nullptr) {
        const int bytes = n * size;
        // `group` is passed as the one to keep: eviction may take its last entry, and dropping it
        // would leave the pointer used below dangling.
        if (!HasVectorShapeLRUEnoughSpace(bytes + kVectorShapeEntryOverhead) &&
            !FreeSpaceFromVectorShapeLRU(bytes + kVectorShapeEntryOverhead, group, true, -1, -1))
            return -1;
        VertexBuffer* vb = nullptr;
        CSprite::ConstructVectorShapeVB(&vb, n, shape, width, d.feathering, d.texCoords, nullptr, d.mult, d.add,
                                        nullptr, d.baseU, d.baseV);
        if (vb == nullptr || !vb->IsValid()) {
            // No buffer objects: nothing to keep.
            delete vb;
            return -1;
        }
        entry = new VectorShapeCacheEntry;
        entry->featherWidth = width;
        entry->vb = vb;
        entry->numVerts = n;
        entry->size = bytes;
        group->AddEntry(entry);
        // Size must be set before this call, which charges it to the total.
        AddVectorShapeToLRU(entry);
    }
    // Stamping and moving to the front go together: eviction relies on list order matching
    // lastUsed.
    entry->lastUsed = Frame();
    MoveVectorShapeToFrontOfLRU(entry);
    float previous[16];
    // The build is given no matrix, so placement happens here: the draw's matrix is combined with
    // the world matrix, and the previous one is restored after drawing.
    Graphics::GetMatrix(eMT_World, previous);
    vxMatrix world;
    std::copy(previous, previous + 16, world.m);
    vxMatrix::Multiply(world, d.matrix, world);
    Graphics::SetMatrix(eMT_World, world.m);
    Graphics::Flush();
    Graphics::DrawArrayFromVB(PT_TRIANGLELIST, entry->numVerts, 0, size, d.texCoords ? d.texture : nullptr, entry->vb);
    Graphics::SetMatrix(eMT_World, previous);
    return entry->numVerts / 3;
}
