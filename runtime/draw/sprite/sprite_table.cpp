/*
 * Owns the game's sprites and their names in slots addressed by index. Loading fills the slots
 * from a data chunk, and sprites made at run time are appended after them. Deleting empties a slot
 * without shifting the others, so an index keeps its meaning until the table is reset. Name
 * changes go through Sprite_SetName and DropName, which keep the slot's name, the name lookup and
 * the sprite's m_pName in step.
 */
#include "runtime/draw/sprite/sprite_table.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/hash_map.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/texture_table.h"

// Slot i is g_SpriteItems[i] with its name in g_SpriteNames[i], and g_NumberOfSprites counts empty
// slots too.
std::vector<CSprite*> g_SpriteItems;
int32_t g_NumberOfSprites = 0;
std::vector<char*> g_SpriteNames;
int32_t g_OriginalNumberOfSprites = 0;
// Second pointers to the loaded sprites, which g_SpriteItems owns; nothing is deleted through this
// list.
std::vector<CSprite*> g_pOriginalSprites;
void (*g_pSpriteMarkInstancesAsDirty)(int32_t) = nullptr;
KV_SEAM_POINTER(g_pSpriteMarkInstancesAsDirty);
// Optional hook: Sprite_Delete tests it for null before the call.
void (*g_pSpriteCancelLoadRequests)(int32_t) = nullptr;
KV_SEAM_POINTER(g_pSpriteCancelLoadRequests);

namespace {

// T3: names are the g_SpriteNames copies (not copied again); texts compare
// by content, so colliding hashes never find each other.
CHashMap<const char*, int32_t, 3>& Lookup() {
    static CHashMap<const char*, int32_t, 3> lookup;
    return lookup;
}

char* CopyName(const char* name) {
    const size_t n = std::strlen(name);
    char* copy = new char[n + 1];
    std::memcpy(copy, name, n + 1);
    return copy;
}

// Drops slot i's name from the lookup (only when it maps to i) and frees it.
void DropName(int32_t i) {
    char* name = g_SpriteNames[size_t(i)];
    if (!name) return;
    int32_t found = -1;
    // Two slots may share a name, so the entry goes only if it leads to this slot. It must go
    // before the delete[] below, because the lookup's key is this very buffer.
    if (Lookup().Find(name, found) && found == i) Lookup().Delete(name);
    delete[] name;
    g_SpriteNames[size_t(i)] = nullptr;
}

// Slot i after its sprite was deleted: no sprite, no name.
void EmptySlot(int32_t i) {
    g_SpriteItems[size_t(i)] = nullptr;
    // Slots added at run time lie past the end of g_pOriginalSprites, hence the bound.
    if (i < g_OriginalNumberOfSprites) g_pOriginalSprites[size_t(i)] = nullptr;
    DropName(i);
}

void DeleteAllSprites() {
    for (CSprite*& sprite : g_SpriteItems) {
        delete sprite;
        sprite = nullptr;
    }
}

void EmptyTable() {
    g_SpriteItems.clear();
    g_pOriginalSprites.clear();
    g_NumberOfSprites = 0;
    g_OriginalNumberOfSprites = 0;
}

void FreeAllNames() {
    for (size_t i = 0; i < g_SpriteNames.size(); ++i) DropName(int32_t(i));
    g_SpriteNames.clear();
}

// A new slot at the end holding `sprite` (may be null); its index.
int32_t AppendSlot(CSprite* sprite) {
    g_SpriteItems.push_back(sprite);
    g_SpriteNames.push_back(nullptr);
    // Returns the old count, which is the index of the slot just added: with 5 slots the new one
    // is 5 and the count becomes 6.
    return g_NumberOfSprites++;
}

void SetSlot(int32_t index, CSprite* sprite) {
    g_SpriteItems[size_t(index)] = sprite;
    if (sprite) {
        sprite->m_index = index;
        // The sprite borrows the slot's name buffer, so the name has to be set before this or be
        // passed on by Sprite_SetName later.
        sprite->m_pName = g_SpriteNames[size_t(index)];
    }
}

int32_t NewNamedSlot(const char* name) {
    // The slot must exist first, since Sprite_SetName ignores an index outside the table. Slot 12
    // without a name becomes "__newsprite12".
    const int32_t index = AppendSlot(nullptr);
    if (name) {
        Sprite_SetName(index, name);
    } else {
        char generated[32];
        std::snprintf(generated, sizeof generated, "__newsprite%d", index);
        Sprite_SetName(index, generated);
    }
    return index;
}

}  // namespace

void Sprite_Init() {
    // Sprites go before names because their m_pName points into the name buffers.
    DeleteAllSprites();
    FreeAllNames();
    EmptyTable();
}

bool Sprite_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base, uint32_t baseLength) {
    Sprite_Init();
    const uint64_t at = uint64_t(chunk - base);
    // Reads four bytes at an offset from base, not from the chunk. The 64-bit offset keeps o + 4
    // from wrapping, and memcpy allows unaligned positions.
    auto word = [&](uint64_t o) {
        if (o + 4 > baseLength) throw SpriteChunkError(uint32_t(o), "sprite chunk runs past the end of the data");
        uint32_t v;
        std::memcpy(&v, base + o, 4);
        return v;
    };
    if (size < 4) throw SpriteChunkError(uint32_t(at), "sprite chunk shorter than its count");
    const uint32_t n = word(at);
    // The product is taken in 64 bits so a huge count can't wrap past the test. A chunk of 12
    // bytes leaves 8 after the count, so n = 2 passes and n = 3 throws.
    if (uint64_t(n) * 4 > size - 4) throw SpriteChunkError(uint32_t(at), "sprite count runs past the end of the chunk");
    g_SpriteItems.assign(n, nullptr);
    g_pOriginalSprites.assign(n, nullptr);
    g_SpriteNames.assign(n, nullptr);
    g_NumberOfSprites = g_OriginalNumberOfSprites = int32_t(n);
    try {
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t offset = word(at + 4 + 4ull * i);
            // A zero offset leaves the slot empty but still uses up its index, so later sprites
            // keep their numbers.
            if (offset == 0) continue;
            auto* sprite = new CSprite();
            // Stored before loading, so that if LoadFromChunk throws, Sprite_Init in the catch
            // block finds the sprite and deletes it.
            g_SpriteItems[i] = sprite;
            sprite->LoadFromChunk(base + offset, base, baseLength);
            const uint32_t name = word(offset);
            Sprite_SetName(int32_t(i), name ? reinterpret_cast<const char*>(base + name) : "");
            g_pOriginalSprites[i] = sprite;
            SetSlot(int32_t(i), sprite);
        }
    } catch (...) {
        Sprite_Init();
        throw;
    }
    return true;
}

void Sprite_ForgetGameData() {
    // Does nothing unless a load left a non-zero original count; otherwise the reset also removes
    // sprites added at run time.
    if (g_OriginalNumberOfSprites > 0) Sprite_Init();
}

void Sprite_InitTextures() {
    for (CSprite* sprite : g_SpriteItems) {
        if (!sprite) continue;
        sprite->InitTexture(false, false);
        sprite->InitLocalTPE();
    }
}

void Sprite_FreeTextures() {
    for (CSprite* sprite : g_SpriteItems)
        if (sprite) sprite->FreeTexture();
}

void Sprite_Free() {
    DeleteAllSprites();
    EmptyTable();
}

void FINALIZE_Sprite_Main() {
    for (CSprite* sprite : g_SpriteItems)
        if (sprite) sprite->FreeTexture();
    DeleteAllSprites();
    FreeAllNames();
    EmptyTable();
}

void FINALIZE_Sprite_Class() {}

int32_t Sprite_Number() { return g_NumberOfSprites; }

// Skips empty slots, unlike Sprite_Number: after one of three sprites is deleted this gives 2 and
// Sprite_Number still gives 3.
int32_t CountSprites() {
    int32_t count = 0;
    for (CSprite* sprite : g_SpriteItems) count += sprite != nullptr;
    return count;
}

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

// An index without a sprite gives "<undefined>", while a sprite whose slot has no name gives an
// empty string.
const char* Sprite_Name(int32_t index) {
    if (!Sprite_Exists(index)) return "<undefined>";
    const char* name = g_SpriteNames[size_t(index)];
    return name ? name : "";
}

int32_t Sprite_Find(const char* name) {
    int32_t index = -1;
    return name && Lookup().Find(name, index) ? index : -1;
}

void Sprite_List(std::vector<int32_t>& out) {
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (g_SpriteItems[size_t(i)]) out.push_back(i);
}

bool Sprite_Delete(int32_t index) {
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return false;
    // Called while the sprite is still in its slot, before Clear and delete take it apart.
    if (g_pSpriteCancelLoadRequests) g_pSpriteCancelLoadRequests(index);
    sprite->Clear();
    delete sprite;
    EmptySlot(index);
    return true;
}

// The copy gets a new slot at the end and a generated name, not the source's name. It returns the
// new index, or -1 when the source doesn't exist.
int32_t Sprite_Duplicate(int32_t index) {
    CSprite* source = Sprite_Data(index);
    if (!source) return -1;
    const int32_t copy = NewNamedSlot(nullptr);
    auto* sprite = new CSprite();
    sprite->Assign(source);
    if (sprite->m_numBitmaps == 0 && sprite->GenerateBitmapData()) {
        // Frames rebuilt from the pages: own textures and entries replace the
        // shared ones, at the frame size the pages were reduced from.
        std::vector<VXTPageEntry> saved;
        // Copied by value, as the entries are replaced below and their old sizes are still needed
        // for the scaling.
        for (int i = 0; i < sprite->m_numTPE; ++i)
            saved.push_back(sprite->m_ppTPE[i] ? *sprite->m_ppTPE[i] : VXTPageEntry{});
        if (!sprite->m_ownTPE) {
            // Frees only the pointer array; the entries it points to are shared and stay.
            delete[] sprite->m_ppTPE;
            sprite->m_ppTPE = nullptr;
            sprite->m_numTPE = 0;
        }
        sprite->InitTexture(false, false);
        sprite->InitLocalTPE();
        for (int i = 0; i < sprite->m_numTPE && size_t(i) < saved.size(); ++i) {
            VXTPageEntry* e = sprite->m_ppTPE[i];
            const int sourceWidth = saved[size_t(i)].w != 0 ? saved[size_t(i)].w : 1;  // width 0 taken as 1
            // A whole-number ratio: a saved cropWidth of 64 with w 32 gives f = 2, so a new
            // cropWidth of 32 becomes 64. The height is scaled by the same width-based factor.
            const int f = saved[size_t(i)].cropWidth / sourceWidth;
            e->cropWidth = int16_t(e->cropWidth * f);
            e->cropHeight = int16_t(e->cropHeight * f);
            e->originalWidth = e->cropWidth;
            e->originalHeight = e->cropHeight;
        }
    }
    SetSlot(copy, sprite);
    return copy;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= g_NumberOfSprites || !Sprite_Data(source)) return false;
    // An existing destination object is reused, so pointers to it stay valid; only an empty slot
    // gets a new one.
    CSprite* sprite = g_SpriteItems[size_t(destination)];
    if (!sprite) sprite = new CSprite();
    sprite->Assign(g_SpriteItems[size_t(source)]);
    // Sets the destination's own index and name on the sprite after the copy.
    SetSlot(destination, sprite);
    return true;
}

int32_t Sprite_AddEmpty(const char* name) {
    const int32_t index = NewNamedSlot(name);
    SetSlot(index, new CSprite());
    return index;
}

void Sprite_SetName(int32_t index, const char* name) {
    if (index < 0 || index >= g_NumberOfSprites || !name) return;
    char* copy = CopyName(name);  // before the old name goes: it may be `name`
    DropName(index);
    g_SpriteNames[size_t(index)] = copy;
    // The lookup keeps the pointer to this buffer as its key, so the buffer must live until
    // DropName removes the entry.
    Lookup().Insert(copy, index);
    if (CSprite* sprite = g_SpriteItems[size_t(index)]) sprite->m_pName = copy;
}

// Works on an empty slot too, where delete on null does nothing and a leftover name is still
// dropped. Unlike Sprite_Delete, it doesn't call the cancel hook or Clear.
void Sprite_FreeSlot(int32_t index) {
    if (index < 0 || index >= g_NumberOfSprites) return;
    delete g_SpriteItems[size_t(index)];
    EmptySlot(index);
}
