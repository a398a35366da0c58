/*
 * Builds a room from its record in the data image (LoadFromChunk), copies one room into another
 * (Assign) and returns a room to its defaults (Clear). Stored instance records may lie in the
 * image, in a block the room owns, or in storage borrowed from another room, so the ownership
 * flags and MemoryInWad decide what is freed. Loading starts with Clear, then fills the settings,
 * views, stored instances, creation order, layers and sequences in that order. Destruction runs
 * the room's clean-up while all of this still exists.
 */
#include "runtime/room/room_record.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/draw/camera.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_standin.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_sequences.h"
#include "runtime/room/room_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/string.h"

namespace rooms {

namespace {

using gamedata::ImageView;

void FreeText(char*& text) {
    // Text inside the data image was never allocated on its own and must not be freed. Nulling the
    // caller's pointer makes a second call harmless.
    if (text && !MemoryInWad(text)) VXStrFree(text);
    text = nullptr;
}

char* CopyText(const char* text) { return text ? VXStrDup(text) : nullptr; }

void ResetView(CViewKV& v) {
    // The surface id outlives a reset; every other view field returns to its default.
    const int32_t surface = v.surfaceId;
    v = CViewKV{};
    v.surfaceId = surface;
}

// A float of the file truncated toward zero; NaN and values beyond the
// 32-bit range (which have no whole number) give 0 and the nearest end.
int32_t WholeNumber(float f) {
    if (std::isnan(f)) return 0;
    // As a float this limit is 2^31, so every value that passes both tests fits the cast. For
    // example, -2.7 gives -2.
    if (f >= 2147483647.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return int32_t(f);
}

// Copied bytewise because the owned record keeps pointers at offsets 92 and 100, which are not
// multiples of 8.
void Put64(uint8_t* at, const void* pointer) { std::memcpy(at, &pointer, sizeof pointer); }

// An owned table of `count` copies (R3): count, references, records.
SStoredTable* NewStoredTable(uint64_t count) {
    // One block holds everything, so freeing the table frees its records too. For 3 copies the
    // references fill bytes 8 to 31 and the records start at 32.
    const size_t size = 8 + size_t(count) * (8 + sizeof(SStoredInstance));
    auto* t = static_cast<SStoredTable*>(KV_ALLOC(size));
    t->count = count;
    auto* copies = reinterpret_cast<SStoredInstance*>(reinterpret_cast<uint8_t*>(t) + 8 + 8 * count);
    for (uint64_t i = 0; i < count; ++i) t->Records()[i] = &copies[i];
    return t;
}

// The i-th entry of the list at `list`, a record of `size` bytes on a
// 4-byte boundary (its fields are read in place).
uint32_t Record(const ImageView& im, uint32_t list, uint32_t i, uint32_t size, const char* what) {
    const uint32_t r = im.Slot(list, i, size);
    if (r == 0) im.Fail(list + 4 + 4 * i, std::string(what) + " record offset 0");
    // Failures name the list entry rather than the record, since the entry holds the bad offset:
    // 4098 is refused because 4098 & 3 is 2.
    if (r & 3) im.Fail(list + 4 + 4 * i, std::string(what) + " record not on a 4-byte boundary");
    return r;
}

}  // namespace

bool MemoryInWad(const void* p) {
    const ImageView& im = gamedata::g_GameData.image;
    if (!im.Base() || im.Length() == 0 || !p) return false;
    const auto* b = static_cast<const uint8_t*>(p);
    // The upper bound is the last byte of the image, so a pointer just past the end does not count
    // as inside.
    return b >= im.Base() && b <= im.Base() + (im.Length() - 1);
}

CRoom::CRoom() {
    // The views must exist before Clear, which resets them through these pointers.
    for (CViewKV*& v : m_views) v = new CViewKV();
    Clear();
}

CRoom::~CRoom() {
    CRoom* previous = Run_Room;
    // Code run by the clean-up must see this room as the running one, even when another room is
    // current.
    Run_Room = this;
    RunDestructionCleanUp();
    FreeOwnedStorage();
    // Has to come before the views are deleted, because Clear still writes to them.
    Clear();
    FreeText(m_pName);
    // Assign shares the source's code object without taking ownership; only the room that made it
    // deletes it.
    if (m_ownsCreationCode) delete m_pCreationCode;
    for (CViewKV*& v : m_views) {
        delete v;
        v = nullptr;
    }
    // If this was the running room the slot becomes null, so it never keeps pointing at a
    // destroyed room.
    Run_Room = previous == this ? nullptr : previous;
}

void CRoom::FreeWADBlocks() {
    for (void*& b : m_pWADBlocks) {
        KV_FREE(b);
        b = nullptr;
    }
}

void CRoom::FreeOwnedStorage() {
    // A table borrowed from another room has m_ownsTable false and stays with its owner. An owned
    // table takes its copied records with it when it was made by NewStoredTable; records in the
    // image are unaffected.
    if (m_ownsTable && m_pStored && !MemoryInWad(m_pStored)) KV_FREE(m_pStored);
    m_ownsTable = false;
    KV_FREE(m_pOwnedRecord);
    m_pOwnedRecord = nullptr;
    FreeWADBlocks();
}

void CRoom::SetCaption(const char* text) {
    // Copied before the old caption is freed, so passing the room's current caption works.
    char* copy = CopyText(text);
    FreeText(m_pCaption);
    m_pCaption = copy;
}

SRoomPhysicsServices g_RoomPhysicsServices;
KV_SEAM(g_RoomPhysicsServices, create, copy, destroy);

void CRoom::SetPhysicsWorld(CPhysicsWorld* world) {
    // The first world stays: a call while one is set changes nothing until DestroyPhysicsWorld has
    // run.
    if (!m_pPhysicsWorld) m_pPhysicsWorld = world;
}

void CRoom::DestroyPhysicsWorld() {
    CPhysicsWorld* world = m_pPhysicsWorld;
    // Detached before the service runs, so nothing reached from there finds a half-destroyed world
    // through the room.
    m_pPhysicsWorld = nullptr;
    if (world && g_RoomPhysicsServices.destroy) g_RoomPhysicsServices.destroy(world);
}

// Returns the room to an empty 640 x 480 room at speed 30. The name and the creation code object
// are left in place; LoadFromChunk and the destructor deal with those.
void CRoom::Clear() {
    DestroyPhysicsWorld();
    FreeOwnedStorage();
    // These may have pointed into the storage just freed, so they are dropped together.
    m_pRecord = m_pBase = nullptr;
    m_pStored = nullptr;
    FreeText(m_pCaption);
    FreeText(m_pCreationCodeText);
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = m_enableViews = m_clearViewportBackground = m_clearDisplayBuffer = false;
    m_physicsWorld = false;
    for (CViewKV* v : m_views) ResetView(*v);
    ClearInstances(false);
    ClearDeactiveInstances(false);
    KV_FREE(m_pCreationOrder);
    m_pCreationOrder = nullptr;
    m_creationOrderCount = m_creationOrderCapacity = 0;
    CLayerManager::CleanRoomLayers(this);  // leaves fresh, empty maps
    m_seqInstances.clear();
    RebuildTree(true);
    g_fast_collision_add_all_objects = false;
    m_layers = SRoomLayers{};
    m_sequencePart = 0;
}

// The initial capacity counts only for the first id; after that the list grows by 256. Starting
// with 3, the fourth id enlarges it to 259, and an initial capacity of 0 or less gives 256.
void CRoom::AddToCreationOrderList(int32_t id, int32_t initialCapacity) {
    if (!m_pCreationOrder) {
        m_creationOrderCapacity = initialCapacity > 0 ? initialCapacity : 256;
        m_pCreationOrder = static_cast<int32_t*>(KV_ALLOC(size_t(m_creationOrderCapacity) * 4));
        m_creationOrderCount = 0;
    } else if (m_creationOrderCount >= m_creationOrderCapacity) {
        m_creationOrderCapacity += 256;
        m_pCreationOrder = static_cast<int32_t*>(KV_REALLOC(m_pCreationOrder, size_t(m_creationOrderCapacity) * 4));
    }
    m_pCreationOrder[m_creationOrderCount++] = id;
}

void CRoom::LoadFromChunk(const ImageView& im, uint32_t r, int fileVersion, bool codePresent) {
    Clear();
    // Covers the fields every version has. The layer and sequence offsets lie beyond them and are
    // checked only for versions that carry them.
    im.Need(r, kRoomLayers);
    const uint32_t flags = im.U32(r + kRoomFlags);
    // The upper half of the flags word is the record version: 0x00030001 is version 3 with views
    // enabled.
    const uint32_t version = flags >> 16;
    if (version >= 2) im.Need(r + kRoomLayers, 4);
    if (version >= 3) im.Need(r + kRoomSequences, 4);
    m_pRecord = im.Base() + r;
    m_pBase = im.Base();
    FreeText(m_pName);
    const char* name = im.Text(r + kRoomName);
    // A missing name becomes an empty string, so m_pName is not left null, unlike the caption.
    m_pName = VXStrDup(name ? name : "");
    m_pCaption = CopyText(im.Text(r + kRoomCaption));
    m_width = im.I32(r + kRoomWidth);
    m_height = im.I32(r + kRoomHeight);
    m_speed = im.I32(r + kRoomSpeed);
    m_persistent = im.I32(r + kRoomPersistent) != 0;
    // Without code in the file, the room keeps whatever creation code it already had.
    if (codePresent) {
        m_pCreationCodeText = VXStrDup("");
        const int32_t id = im.I32(r + kRoomCreationCode);
        if (m_ownsCreationCode) delete m_pCreationCode;
        // Id -1 means no creation code; any other id gets a code object this room owns.
        m_pCreationCode = id == -1 ? nullptr : new CCode(id, false);
        m_ownsCreationCode = m_pCreationCode != nullptr;
    }
    m_enableViews = flags & 1;
    m_clearViewportBackground = flags & 2;
    // This bit is stored inverted: set means the display buffer is not cleared.
    m_clearDisplayBuffer = !(flags & 4);

    m_physicsWorld = false;
    if (fileVersion > 5) {
        m_physicsWorld = im.I32(r + kRoomPhysics) != 0;
        m_physicsGravityX = WholeNumber(im.F32(r + kRoomGravityX));
        m_physicsGravityY = WholeNumber(im.F32(r + kRoomGravityY));
        m_physicsPixToMeters = im.F32(r + kRoomPixToMeters);
    }
    DestroyPhysicsWorld();
    if (m_physicsWorld && g_RoomPhysicsServices.create) m_pPhysicsWorld = g_RoomPhysicsServices.create(*this);

    // Lists of an old room format: raised as script errors (R5).
    if (const uint32_t list = im.U32(r + kRoomBackgrounds); list && im.U32(list) != 0) VXErrorC("Background found");

    if (const uint32_t list = im.U32(r + kRoomViews)) {
        const uint32_t n = std::min<uint32_t>(im.Count(list, 4), kRoomViewCount);  // R4
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t v = im.Slot(list, i, kViewRecordSize);
            // A view with offset 0 keeps the defaults from Clear and gets no camera here.
            if (v == 0) continue;
            CViewKV& view = *m_views[i];
            view.visible = im.I32(v) != 0;
            view.viewX = float(im.I32(v + 4));
            view.viewY = float(im.I32(v + 8));
            view.viewWidth = float(im.I32(v + 12));
            view.viewHeight = float(im.I32(v + 16));
            view.portX = im.I32(v + 20);
            view.portY = im.I32(v + 24);
            view.portWidth = im.I32(v + 28);
            view.portHeight = im.I32(v + 32);
            view.borderH = im.I32(v + 36);
            view.borderV = im.I32(v + 40);
            view.speedH = im.I32(v + 44);
            view.speedV = im.I32(v + 48);
            view.objectFollow = im.I32(v + 52);
            view.angle = 0;
            // The camera takes the file's whole numbers as they are (a float
            // cannot give back every int: 2^31 - 1 becomes 2^31).
            const SCameraViewRecord record{im.I32(v + 4), im.I32(v + 8), im.I32(v + 12), im.I32(v + 16),   view.borderH,
                                           view.borderV,  view.speedH,   view.speedV,    view.objectFollow};
            view.cameraId = g_CM.CreateCameraFromView(&record)->GetID();
        }
    }

    if (const uint32_t list = im.U32(r + kRoomInstances)) {
        const uint32_t n = im.Count(list, 4);
        if (n == 0) {
            // Rewrites the list offset in the image to 0, so that CopyStoredRecords, which tests
            // this field, also sees a room without instances. The image must therefore be
            // writable.
            std::memset(im.Base() + r + kRoomInstances, 0, 4);
        } else {
            // Only the references are allocated, 8 bytes each after the count; the records are
            // used in place in the image.
            m_pStored = static_cast<SStoredTable*>(KV_ALLOC(8 + 8 * size_t(n)));
            m_ownsTable = true;
            // The count rises with each finished entry, so if a bad record throws, the table names
            // only entries that were filled in.
            m_pStored->count = 0;
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t at = Record(im, list, i, kStoredRecordSize, "instance");
                auto* rec = reinterpret_cast<SStoredInstance*>(im.Base() + at);
                // A NaN angle would be a script error when the room makes the instance.
                if (std::isnan(rec->angle))
                    im.Fail(at + uint32_t(offsetof(SStoredInstance, angle)),
                            "instance " + std::to_string(i) + "'s angle is not a number");
                // The file's code indexes are replaced in the image itself by the results of
                // Code_CreateEntry. Reading the same record again would pass those results in as
                // if they were indexes.
                rec->creationCode = Code_CreateEntry(uint32_t(rec->creationCode), false);
                rec->preCreateCode = Code_CreateEntry(uint32_t(rec->preCreateCode), false);
                m_pStored->Records()[i] = rec;
                m_pStored->count = i + 1;
            }
        }
    }

    if (const uint32_t list = im.U32(r + kRoomTiles); list && im.U32(list) != 0) VXErrorC("Room tiles found\n");

    if (version >= 4) {
        if (const uint32_t list = im.U32(r + kRoomCreationOrder)) {
            const uint32_t n = im.Count(list, 4);
            // Passing n as the capacity makes the first allocation fit the whole list, so loading
            // never has to grow it.
            for (uint32_t i = 0; i < n; ++i) AddToCreationOrderList(im.I32(list + 4 + 4 * i), int32_t(n));
        }
    }
    if (version >= 2) {
        // The parsed layers are kept in the room, and the live layers are built from that member,
        // so it must be filled first.
        m_layers = ReadRoomLayers(im, im.U32(r + kRoomLayers));
        CLayerManager::BuildRoomLayers(this, &m_layers);
    }
    if (version >= 3) {
        m_sequencePart = im.U32(r + kRoomSequences);
        const uint32_t count = m_sequencePart ? im.Count(m_sequencePart, 4) : 0;
        BuildRoomSequences(this, m_sequencePart ? im.Base() + m_sequencePart : nullptr, count);
    }
}

// Gives the room a small record of its own in place of one in the image. The list offsets 92 and
// 100 count from m_pBase, which is the record itself, and at each of them lies the pointer to an
// 8-byte block.
void CRoom::CreateWADStorage() {
    FreeOwnedStorage();
    m_pOwnedRecord = static_cast<uint8_t*>(KV_ALLOC(kOwnedRecordSize));
    const int32_t speed = 30;
    std::memcpy(m_pOwnedRecord + kRoomSpeed, &speed, 4);
    const uint32_t instances = 92, tiles = 100;
    std::memcpy(m_pOwnedRecord + kRoomInstances, &instances, 4);
    std::memcpy(m_pOwnedRecord + kRoomTiles, &tiles, 4);
    for (void*& b : m_pWADBlocks) b = KV_ALLOC(8);
    Put64(m_pOwnedRecord + 92, m_pWADBlocks[0]);
    Put64(m_pOwnedRecord + 100, m_pWADBlocks[1]);
    m_pRecord = m_pBase = m_pOwnedRecord;
}

// Gives this room its own copy of the source's stored instances, so changes to its records do not
// reach the image or the source. The caller must already have released the old storage, because
// the pointers are overwritten here.
void CRoom::CopyStoredRecords(const CRoom* source) {
    int32_t speed = 30, instances = 0;
    if (source->m_pRecord) {
        std::memcpy(&speed, source->m_pRecord + kRoomSpeed, 4);
        std::memcpy(&instances, source->m_pRecord + kRoomInstances, 4);
    }
    // An instance list offset of 0 means none, even if a table is present; the result is then a
    // table with count 0.
    const uint64_t n = instances != 0 && source->m_pStored ? source->m_pStored->count : 0;
    SStoredTable* table = NewStoredTable(n);
    // Copies whole records by value, so the code entries already resolved at loading carry over
    // unchanged.
    for (uint64_t i = 0; i < n; ++i) *table->Records()[i] = *source->m_pStored->Records()[i];
    m_pOwnedRecord = static_cast<uint8_t*>(KV_ALLOC(kOwnedRecordSize));
    const uint32_t list = 92, tiles = 100;
    std::memcpy(m_pOwnedRecord + kRoomSpeed, &speed, 4);
    std::memcpy(m_pOwnedRecord + kRoomInstances, &list, 4);
    std::memcpy(m_pOwnedRecord + kRoomTiles, &tiles, 4);
    Put64(m_pOwnedRecord + 92, table);
    m_pRecord = m_pBase = m_pOwnedRecord;
    m_pStored = table;
    m_ownsTable = true;
}

void CRoom::Assign(const CRoom* source, bool clear, bool createInstances, bool treesRebuilt) {
    // With no source, this call only clears the room, or does nothing when `clear` is false.
    if (clear) Clear();
    if (!source) return;
    FreeText(m_pCaption);
    m_pCaption = CopyText(source->m_pCaption);
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_width = source->m_width;
    m_persistent = source->m_persistent;
    FreeText(m_pCreationCodeText);
    m_pCreationCodeText = CopyText(source->m_pCreationCodeText);
    if (m_ownsCreationCode) delete m_pCreationCode;
    m_pCreationCode = source->m_pCreationCode;
    // The code object is borrowed, so the source must live at least as long as this room uses it.
    m_ownsCreationCode = false;
    m_physicsWorld = source->m_physicsWorld;
    m_physicsGravityX = source->m_physicsGravityX;
    m_physicsGravityY = source->m_physicsGravityY;
    m_physicsPixToMeters = source->m_physicsPixToMeters;
    m_enableViews = source->m_enableViews;
    m_clearViewportBackground = source->m_clearViewportBackground;
    m_clearDisplayBuffer = source->m_clearDisplayBuffer;
    for (uint32_t i = 0; i < kRoomViewCount; ++i) {
        // The surface belongs to the destination view and is put back after the struct copy
        // overwrites it.
        const int32_t surface = m_views[i]->surfaceId;
        *m_views[i] = *source->m_views[i];
        m_views[i]->surfaceId = surface;
        // Each room gets its own cameras, so moving one in the copy leaves the source's alone. If
        // the clone fails, the view has camera id -1.
        const CCamera* clone = g_CM.CloneCamera(source->m_views[i]->cameraId);
        m_views[i]->cameraId = clone ? clone->GetID() : -1;
    }
    DestroyPhysicsWorld();
    if (source->m_pPhysicsWorld && g_RoomPhysicsServices.copy)
        m_pPhysicsWorld = g_RoomPhysicsServices.copy(source->m_pPhysicsWorld);
    CLayerManager::DuplicateRoomLayers(this, source);
    // The old storage goes before either branch sets new record pointers; this also clears
    // m_ownsTable, so the shared table in the else branch is never freed by this room.
    FreeOwnedStorage();
    if (m_ownsStorage) {
        CopyStoredRecords(source);
    } else {
        // Shares the source's record and table without copying, so both must stay in place while
        // this room uses them.
        m_pRecord = source->m_pRecord;
        m_pBase = source->m_pBase;
        m_pStored = source->m_pStored;
    }
    // Comes last, when the layers and stored records of this room are already in place.
    AssignInstances(source, createInstances, treesRebuilt);
}

void CRoom::Debug() const {
    dbg_csol->Output("Dump active list\n");
    int n = 0;
    // Stops after 1000 instances, which bounds the output and ends the walk even if the links form
    // a loop.
    for (const CInstance* i = m_Active.m_pFirst; i && n < 1000; i = i->m_pNextActive, ++n)
        dbg_csol->Output("0x%p\t%f\t%s\n", static_cast<const void*>(i), double(i->i_depth),
                         i->m_pObject && i->m_pObject->m_pName ? i->m_pObject->m_pName : "");
}

}  // namespace rooms
