#pragma once
// A room: its settings, eight views, stored instance records and creation
// order, read from its record in the ROOM chunk (a template) or made at run
// time, and the live room filled from a template (live_room.cpp): its active
// and deactivated instance lists and its layers (layers.h).
//
//  R1. Every offset, count and text a room record names is checked against
//      the image before use (game_image.h, D2); a bad record throws
//      GameDataError naming the room, which fails the load.
//  R2. An offset of 0 reads as none: no name (""), no caption, an empty
//      list (views keep their defaults, no stored records, no creation
//      order, no layers).
//  R3. A template's stored-record table points at the 48-byte records in
//      the image; their two code fields are rewritten in place to code entry
//      indices while reading (creation code first, then pre-create code, in
//      record order). Live copies share the template's record, base and
//      table and never free them; a room that owns its storage holds one
//      block: u64 count, count references, then the record copies.
//  R4. A view list of more than 8 entries: entries 8 and later are ignored.
//  R5. A background or tile list that is not empty (rooms of a format
//      before layers) and an effect real of a layer that is no number are
//      script errors, raised through VXError as the room is read: thrown
//      out of the load once the variable tables exist; when errors are only
//      recorded (-noerrors) the reading goes on (the real reads 0).
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/game/game_image.h"
#include "runtime/game/running_room.h"
#include "runtime/room/layers.h"
#include "runtime/room/room_layer_part.h"

class CCode;
class CInstance;
class CPhysicsWorld;  // the physics layer's world

namespace rooms {

struct CViewKV {
    bool visible = false;
    float viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;    // room pixels
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;  // window pixels
    float angle = 0;
    int32_t borderH = 32, borderV = 32;
    int32_t speedH = -1, speedV = -1;  // -1: no limit
    int32_t objectFollow = -1;
    int32_t surfaceId = -1;  // -1: the screen; set at construction only
    int32_t cameraId = -1;
};

// The stored instance record (48 bytes, little-endian, R3).
struct SStoredInstance {
    int32_t x, y;
    int32_t objectIndex;  // negative: creates nothing
    int32_t id;
    int32_t creationCode;  // code id in the file, code entry index once read
    float scaleX, scaleY, imageSpeed;
    int32_t imageIndex;
    uint32_t colour;  // low 24 bits blend (0xBBGGRR), high 8 alpha
    float angle;
    int32_t preCreateCode;  // as creationCode
};
static_assert(sizeof(SStoredInstance) == 48);

// Stored-record table (R3): a count, then references to the records.
struct SStoredTable {
    uint64_t count;
    // The count references that follow the count.
    SStoredInstance** Records() { return reinterpret_cast<SStoredInstance**>(this + 1); }
    SStoredInstance* const* Records() const { return reinterpret_cast<SStoredInstance* const*>(this + 1); }
};
static_assert(sizeof(SStoredTable) == 8);

// Byte offsets of the room record (VXRoom) and its sizes.
enum : uint32_t {
    kRoomName = 0,
    kRoomCaption = 4,
    kRoomWidth = 8,
    kRoomHeight = 12,
    kRoomSpeed = 16,
    kRoomPersistent = 20,
    kRoomCreationCode = 32,
    kRoomFlags = 36,
    kRoomBackgrounds = 40,
    kRoomViews = 44,
    kRoomInstances = 48,
    kRoomTiles = 52,
    kRoomCreationOrder = 56,
    kRoomPhysics = 60,
    kRoomGravityX = 80,
    kRoomGravityY = 84,
    kRoomPixToMeters = 88,
    kRoomLayers = 92,
    kRoomSequences = 96,
    kRoomRecordSize = 100,  // the bytes a file record must hold
    kOwnedRecordSize = 108,
    kViewRecordSize = 56,
    kStoredRecordSize = 48,
    kRoomViewCount = 8,
};

// The instance lists and the persistent flag are the part the game layer
// reads (SRoomInstances).
// The physics worlds, which live in the physics layer above this one; its
// install function fills these at start-up. Null: rooms have no world.
class CRoom;
struct SRoomPhysicsServices {
    // A world for a room whose data enables physics (scale, update speed
    // and gravity from the room and the game).
    CPhysicsWorld* (*create)(const CRoom& room) = nullptr;
    // A fresh world with another's settings (a room copied into play).
    CPhysicsWorld* (*copy)(CPhysicsWorld* from) = nullptr;
    void (*destroy)(CPhysicsWorld* world) = nullptr;
};
extern SRoomPhysicsServices g_RoomPhysicsServices;

class CRoom : public SRoomInstances {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Back to the defaults; keeps the name, the physics settings and the
    // storage flags (the record and table are forgotten, not freed). Frees
    // every instance of both lists and every layer.
    void Clear();
    // Fills a freshly made template from the record at `record` (R1-R4).
    // `codePresent`: the game carries script code, so creation code gets a
    // block. `fileVersion`: the data file's format version.
    void LoadFromChunk(const gamedata::ImageView& image, uint32_t record, int fileVersion, bool codePresent);
    // A record of its own (Room_Add): speed 30, empty instance and tile
    // lists. The room frees these blocks when destroyed.
    void CreateWADStorage();
    // Appends to the creation order; a missing array gets `initialCapacity`
    // entries (256 when that is 0 or less), a full one 256 more.
    void AddToCreationOrderList(int32_t id, int32_t initialCapacity);
    // Fills this room from `source`: settings, views, creation code (shared),
    // layers (copied), stored records (copied when this room owns its
    // storage, shared otherwise), the creation order and, with
    // `createInstances`, the stored instances (no event runs) and copies of
    // the source's own instances. With `clear`, Clear first. The stored
    // instances go into the collision trees unless `treesRebuilt` (the
    // caller rebuilds the trees from the room's lists next, as a room start
    // does: their boxes are worked out then).
    void Assign(const CRoom* source, bool clear, bool createInstances = false, bool treesRebuilt = false);

    // ---- the live room (live_room.cpp) ----
    CInstance* AddInstance(float x, float y, int32_t object);
    CInstance* AddInstance(float x, float y, int32_t object, float depth);
    CInstance* AddInstance(float x, float y, CLayer* layer, int32_t object);
    void AddInstance(CInstance* inst);
    void DeleteInstance(CInstance* inst, bool releaseRoot, bool removeFromLayer, bool checkMembership);
    void RemovePersistentInstance(CInstance* inst, bool removeFromLayer);
    void RemoveDeadInstance(CInstance* inst);
    void ClearInstances(bool spareUI);
    void ClearDeactiveInstances(bool spareUI);
    void ClearManagedInstances();
    void CleanPersistent();
    void RemoveMarked(bool useCurrentFrame);
    void UpdateActive();
    void UpdateLayers();
    // room_instance_add: a stored record at (x, y) truncated; the new id.
    int32_t AddInstanceToStorage(float x, float y, int32_t object);
    void ClearStorageInstances();
    void AddSeqInstance(int32_t id);
    void RemoveSeqInstance(int32_t id);
    void AddEffectLayerID(int32_t id);
    void RemoveEffectLayerID(int32_t id);
    void ClearEffectLayerIDs() { m_effectLayerIDs.clear(); }
    // Writes the active list to the debug console (at most 1000 lines).
    void Debug() const;

    // A copy of the text becomes the caption; null leaves the room without one.
    void SetCaption(const char* text);

    uint64_t StoredCount() const { return m_pStored ? m_pStored->count : 0; }
    const SStoredInstance* Stored(uint64_t i) const { return m_pStored->Records()[i]; }

    // Settings.
    char* m_pCaption = nullptr;  // owned
    int32_t m_speed = 30;
    int32_t m_width = 640, m_height = 480;
    bool m_enableViews = false;
    bool m_clearViewportBackground = false;
    bool m_clearDisplayBuffer = false;
    CViewKV* m_views[kRoomViewCount] = {};  // owned, never null
    char* m_pCreationCodeText = nullptr;    // owned
    CCode* m_pCreationCode = nullptr;       // the template's, shared by copies
    bool m_physicsWorld = false;
    int32_t m_physicsGravityX = 0, m_physicsGravityY = 0;
    float m_physicsPixToMeters = 0;
    // The room's physics world (owned, through g_RoomPhysicsServices), null
    // for none. SetPhysicsWorld gives a room without one a world.
    CPhysicsWorld* m_pPhysicsWorld = nullptr;
    void SetPhysicsWorld(CPhysicsWorld* world);
    void DestroyPhysicsWorld();
    // Creation order: instance ids.
    int32_t* m_pCreationOrder = nullptr;
    int32_t m_creationOrderCount = 0, m_creationOrderCapacity = 0;
    // The record and the base its list offsets count from (the image, or
    // the record itself for an owned one).
    const uint8_t* m_pRecord = nullptr;
    const uint8_t* m_pBase = nullptr;
    SStoredTable* m_pStored = nullptr;  // R3
    char* m_pName = nullptr;            // owned
    bool m_ownsStorage = false;         // Room_Duplicate: record and table are this room's
    // The layer part as read (templates), empty otherwise.
    SRoomLayers m_layers;
    uint32_t m_sequencePart = 0;  // image offset of the sequence part, 0 none

    // Live state (and the instance lists of SRoomInstances).
    SRoomLayerState m_Layers;
    std::vector<int32_t> m_seqInstances;    // sequence element ids (duplicates allowed)
    std::vector<int32_t> m_effectLayerIDs;  // layers carrying an effect struct

private:
    // Creation order, stored instances and copies of `source`'s instances.
    void AssignInstances(const CRoom* source, bool createInstances, bool treesRebuilt);
    // Clean-up events of the instances a destroyed room frees, and the
    // preserved instances taken out unharmed.
    void RunDestructionCleanUp();
    void FreeOwnedStorage();
    void FreeWADBlocks();
    void CopyStoredRecords(const CRoom* source);

    uint8_t* m_pOwnedRecord = nullptr;  // CreateWADStorage / an owned copy
    void* m_pWADBlocks[2] = {};         // the two 8-byte blocks of CreateWADStorage
    bool m_ownsTable = false;           // the stored-record table is this room's to free
    bool m_ownsCreationCode = false;    // the template made the block
};

// True when `p` lies in the loaded data file image, both ends included.
bool MemoryInWad(const void* p);

}  // namespace rooms
