#pragma once
// CInstance: the run-time instance of an object, a garbage-collected script
// object (object kind 1) carrying the built-in instance variables, the links
// to its object, room lists and collision lists, and its script variables.
// Motion (instance_motion.cpp), the bounding box and collision tests
// (instance_bbox.cpp) and the serial form and dump (instance_serial.cpp) are
// operations of the same class.
//
//  I1. The VXObjectBase part sits at offset 0, so CInstance* and
//      VXObjectBase* convert with AsObject / AsCInstance (the script layer
//      passes every self, instance or not, as a CInstance*).
//  I2. An instance takes part in with-iteration, searches and counts when
//      m_Instflags & 0x100007 == 4: its create event started (0x4), not
//      marked for removal (0x1), not deactivated (0x2), no deferred destroy
//      (0x100000). Instances flagged 0x100001 take part in no collision test.
//  I3. The id map (ms_ID2Instance, keyed by id & mask, from 512 buckets
//      doubling whenever it holds more than two nodes a bucket) is kept by
//      whoever creates and removes instances (the room); the record only
//      re-keys it in SetID and drops a node that still names it when it is
//      deleted, so the map never holds a freed instance. A walk over the map
//      (First/Next) must not create or re-key instances: growth relinks
//      every node. The walks that act on instances gather them first.
//  I4. Every change of position, sprite, mask, frame source, scale, angle or
//      velocity "marks" the instance: flag 0x8 (box out of date) and a
//      collision-tree refresh (CollisionMarkDirty). The box itself is
//      recomputed lazily (Maybe_Compute_BoundingBox).
//  I5. The path and timeline block (pPath) is made by the first path or
//      timeline setter and owned by the instance; readers that find none
//      answer the values of a new block.
//  I6. The physics body is made and freed through the physics layer's
//      services (g_PhysicsInstanceServices) and owned by the instance.
//      The skeleton state is made on first use while the sprite is a
//      skeleton sprite, owned, copied by Assign and freed with the sprite
//      change; the sequence owner stays null until that subject exists.
#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/core/hash.h"
#include "runtime/game/game_objects.h"
#include "runtime/script/object/object.h"

using gamedata::CObjectKV;

class CPhysicsObject;     // the physics subject's body
class CSkeletonInstance;  // the skeletal-sprite subject's animation state
namespace rooms {
class CRoom;  // the room layer's live room
}
class IBuffer;
class tagIConsole;
class CCode;

class CSprite;  // runtime/draw/sprite/sprite.h
class CInstance;
// Queues an instance for a box refresh in its collision tree
// (g_CollisionServices.markDirty).
void CollisionMarkDirty(CInstance* inst);
// Every instance of the running room (active, then deactivated) whose
// collision shape comes from `sprite` (its mask, or its sprite when it has no
// mask) gets its box refreshed: the sprite changed shape (a load, a replace,
// a merge, a new origin, box or mask).
void MarkInstancesAsDirty(int sprite);

// ---------------------------------------------------------------------------
// Flags of m_Instflags
// ---------------------------------------------------------------------------

enum : uint32_t {
    INSTANCE_FLAG_MARKED = 0x1,  // destroyed; removed by the room later
    INSTANCE_FLAG_DEACTIVATED = 0x2,
    INSTANCE_FLAG_CREATE_STARTED = 0x4,
    INSTANCE_FLAG_BBOX_DIRTY = 0x8,
    INSTANCE_FLAG_VISIBLE = 0x10,
    INSTANCE_FLAG_SOLID = 0x20,
    INSTANCE_FLAG_PERSISTENT = 0x40,
    INSTANCE_FLAG_DESTROY_RUN = 0x80,
    INSTANCE_FLAG_PRECISE = 0x200,  // precise collision in effect (set by the box)
    INSTANCE_FLAG_ON_LAYER = 0x400,
    INSTANCE_FLAG_TIMELINE_RUNNING = 0x800,
    INSTANCE_FLAG_TIMELINE_LOOP = 0x1000,
    INSTANCE_FLAG_PLAIN_DRAW = 0x4000,  // scales 1, angle 0, blend 0xFFFFFF, alpha 1
    INSTANCE_FLAG_IN_COLLISION_TREE = 0x8000,
    INSTANCE_FLAG_SEQUENCE_CREATED = 0x10000,
    INSTANCE_FLAG_IN_SEQUENCE = 0x20000,
    INSTANCE_FLAG_OBJECT_CHANGED = 0x40000,
    INSTANCE_FLAG_IN_DEACTIVATED_LIST = 0x80000,
    INSTANCE_FLAG_ROLLBACK_DESTROY = 0x100000,
    INSTANCE_FLAG_MANAGED = 0x200000,
    INSTANCE_FLAG_ROLLBACK_DESTROY_EVENT = 0x400000,
    INSTANCE_FLAG_SEQUENCE_DRIVEN = 0x800000,
    INSTANCE_FLAG_DRAWN_BY_SEQUENCE = 0x1000000,
    INSTANCE_FLAG_UI_LAYER = 0x2000000,
    INSTANCE_FLAG_UI_LAYER_GUI = 0x4000000,
};
// Instances skipped by collision tests, searches and counts (I2).
constexpr uint32_t INSTANCE_FLAGS_GONE = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_ROLLBACK_DESTROY;

// The names the script layer and its tests use for the iteration bits (I2).
enum : uint32_t {
    VX_INSTANCE_FLAG_MARKED = INSTANCE_FLAG_MARKED,
    VX_INSTANCE_FLAG_DEACTIVATED = INSTANCE_FLAG_DEACTIVATED,
    VX_INSTANCE_FLAG_ACTIVE = INSTANCE_FLAG_CREATE_STARTED,
    VX_INSTANCE_FLAG_NO_ITERATE = INSTANCE_FLAG_ROLLBACK_DESTROY,
};
constexpr uint32_t VX_INSTANCE_ITERATE_MASK = 0x100007;
constexpr uint32_t VX_INSTANCE_ITERATE_VALUE = 0x4;

constexpr int INSTANCE_ALARM_COUNT = 12;

// ---------------------------------------------------------------------------
// Parts of the record
// ---------------------------------------------------------------------------

// An intrusive link {next, previous, owning list}; detached it points at
// itself and its list is null. m_pOwner is the instance holding it (null for
// a list's sentinel).
struct SInstanceLink {
    SInstanceLink* m_pNext;
    SInstanceLink* m_pPrev;
    SInstanceLink* m_pList;  // the list's sentinel while on it, else null
    CInstance* m_pOwner;

    void Detach() {
        m_pNext = m_pPrev = this;
        m_pList = nullptr;
    }
    // Unlinks from its list (nothing when detached).
    void Unlink() {
        if (m_pList == nullptr) return;
        m_pPrev->m_pNext = m_pNext;
        m_pNext->m_pPrev = m_pPrev;
        Detach();
    }
};
// The collector link (the handled-instance container of with_iterator.h).
using SHandledNode = SInstanceLink;

// Bounding box in room pixels; right and bottom are exclusive edges, except
// in collision compatibility mode (whole numbers, inclusive edges).
struct SInstanceBBox {
    float left, top, right, bottom;
};

// The collision trees' upkeep, which lives in the room layer above this one;
// its install function fills these at start-up. CollisionMarkDirty,
// CollisionRemove and CollisionUpdate (game_standin.h) call through them.
struct SCollisionServices {
    void (*markDirty)(CInstance* inst) = nullptr;
    // Out of its tree and both lists; flag 0x8000 cleared.
    void (*remove)(CInstance* inst) = nullptr;
    // The box was recomputed: move the entry from `previous` to it.
    void (*update)(CInstance* inst, const SInstanceBBox& previous) = nullptr;
};
extern SCollisionServices g_CollisionServices;

// The bodies of instances, which live in the physics layer above this one;
// its install function fills these at start-up. Null: no physics.
struct SPhysicsInstanceServices {
    // A body from the object's physics settings in the room's world (null:
    // the running room's), when the object uses physics and a world exists.
    void (*createBody)(CInstance* inst, rooms::CRoom* room) = nullptr;
    // The instance's physics object and its body go.
    void (*deleteBody)(CInstance* inst) = nullptr;
    // The phy_ instance variables (row: their order of registration).
    bool (*get)(CInstance* self, int row, int index, RValue* value) = nullptr;
    bool (*set)(CInstance* self, int row, int index, RValue* value) = nullptr;
};
extern SPhysicsInstanceServices g_PhysicsInstanceServices;

// The path and timeline block (I5); the initialisers are a new block's values.
struct SInstancePathTimeline {
    int32_t i_pathindex = -1;
    float i_pathposition = 0;          // 0 to 1
    float i_pathpositionprevious = 0;  // 0 to 1
    float i_pathspeed = 0;             // pixels per step, negative = backwards
    float i_pathscale = 0;
    float i_pathorientation = 0;  // degrees
    int32_t i_pathend = 0;        // end action: 0 stop, 1 restart, 2 continue, 3 reverse
    float i_pathxstart = 0, i_pathystart = 0;
    int32_t i_timelineindex = -1;
    float i_timelineprevposition = 0;
    float i_timelineposition = 0;
    float i_timelinespeed = 1;
};

// ---------------------------------------------------------------------------
// The instance
// ---------------------------------------------------------------------------

// Aligned to a cache line, so that the fields every step reads of each
// instance (the first of its own, after the 128 bytes of VXObjectBase) share
// one line.
class alignas(64) CInstance : public VXObjectBase {
public:
    // Construction only: the instance is in no room list, not in the id map
    // and not kept alive by the collector until its creator puts it there.
    // An objectIndex naming no object leaves the object link null.
    CInstance(float x, float y, int id, int objectIndex, bool addToObjectList);
    ~CInstance() override;
    static CInstance* Alloc(float x, float y, int id, int objectIndex, bool addToObjectList);
#if KV_MEMORY_OVERRIDE
    // Records come from the instance block store (instance_blocks.cpp).
    static void* operator new(std::size_t size, std::align_val_t alignment);
    static void operator delete(void* memory, std::size_t size, std::align_val_t alignment) noexcept;
#endif

    // The instance with that id, or null (negative id or none).
    static CInstance* Find(int id) {
        if (id < 0) return nullptr;
        return ms_ID2Instance.Find(id);
    }
    // Puts the instance in the id map under its id / takes its node out.
    void AddToIDMap();
    void RemoveFromIDMap();

    bool TakesPartInIteration() const { return (m_Instflags & VX_INSTANCE_ITERATE_MASK) == VX_INSTANCE_ITERATE_VALUE; }
    bool IsGone() const { return (m_Instflags & INSTANCE_FLAGS_GONE) != 0; }

    // ---- Object, activation, identity --------------------------------------
    void SetObjectIndex(int objectIndex, bool addToObjectList);
    // instance_change: the object's instance list changes later (RelinkObjectTypes).
    void ChangeObjectIndex(int objectIndex);
    void RelinkObjectTypes();
    void Activate();
    void Deactivate();
    void SetDeactivated(bool deactivated);
    void SetID(int id, bool updateMap);
    // Copies another instance's state (instance copy, room copy, restore of
    // persistent instances); not the physics body, sequence owner, destroy
    // frame or collision stamp.
    void Assign(CInstance* source, bool addToObjectList);
    // Leaves the active lists, the collision tree and the object's list
    // (unless the caller took it out of that already), and clears the object
    // link.
    void DisconnectFromLists(bool objectListLeft = false);

    // ---- Alarms, path block, physics ---------------------------------------
    int GetTimer(int index) const { return index >= 0 && index < INSTANCE_ALARM_COUNT ? i_timer[index] : -1; }
    void SetTimer(int index, int value) {
        if (index >= 0 && index < INSTANCE_ALARM_COUNT) i_timer[index] = value;
    }
    // The path block, made on first use (I5).
    SInstancePathTimeline* PathBlock();
    void SetPathIndex(int index);
    void SetPathPosition(float position);          // clamped to 0..1
    void SetPathPositionPrevious(float position);  // clamped to 0..1
    void CreatePhysicsBody(rooms::CRoom* room);
    void RebuildPhysicsBody(rooms::CRoom* room);

    // ---- Sprite and frame ---------------------------------------------------
    void SetSpriteIndex(int sprite);
    void SetImageIndexExt(float frame);
    float GetImageIndex();
    int GetImageNumber();
    CSkeletonInstance* SkeletonAnimation();
    bool CheckSkeletonAnimation();
    void Set_MaskIndex(int mask);

    // ---- Motion (instance_motion.cpp) --------------------------------------
    // Flag 0x8 and a collision-tree refresh (I4).
    void MarkBBoxDirty() {
        m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(this);
    }
    void SetPosition(float x, float y);
    void SetDirection(float direction);
    void SetSpeed(float speed);
    void SetHspeed(float hspeed);
    void SetVspeed(float vspeed);
    void Compute_Speed1();  // direction and speed from hspeed and vspeed
    void Compute_Speed2();  // hspeed and vspeed from direction and speed
    void AddTo_Speed(float direction, float amount);
    void Adapt_Speed();  // friction and gravity for one step
    void SetImageScaleX(float scale);
    void SetImageScaleY(float scale);
    void SetImageAngle(float angle);
    void Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction);
    // One step along the path; true when an end was reached while moving.
    bool Adapt_Path();

    // ---- Bounding box and collision tests (instance_bbox.cpp) ---------------
    void Compute_BoundingBox(bool updateTree);
    void Maybe_Compute_BoundingBox(bool updateTree);
    CSkeletonInstance* MaskCollisionSkeleton();
    CSkeletonInstance* GetCollisionSkeleton();
    bool UseSkeletonCollision();
    float CollisionImageIndex(bool consume);
    // The mask when set, else the sprite; null when missing.
    CSprite* CollisionSprite() const;
    bool Collision_Point(float x, float y, bool precise);
    bool Collision_Rectangle(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Ellipse(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Line(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CInstance* other, bool recompute);
    bool Collision_Skeleton(CInstance* other, bool precise);

    // ---- Serial form and dump (instance_serial.cpp) ------------------------
    void Serialise(IBuffer* buffer);
    // Reads a record written by Serialise. A short or malformed record (a
    // count, length or slot the bytes remaining cannot hold) stops the read:
    // false with the reason in *error when given, and the instance unchanged.
    bool DeSerialise(IBuffer* buffer, bool addToObjectList, const char** error = nullptr);
    void Dump(tagIConsole* console);

    // ---- Collector hooks ----------------------------------------------------
    bool Mark4GC(uint32_t* bits, int count) override;
    void Free(bool freeAll) override;
    void ThreadFree(bool freeAll, GCContext* context) override;
    void PreFree() override;

    // ---- Fields, in declaration order ---------------------------------------
    // First what every step reads of every idle instance (the pre-pass, the
    // animation and the movement) and what the event dispatch tests of each
    // member of an object's list: one cache line.
    uint32_t m_Instflags;  // INSTANCE_FLAG_*
    float i_x, i_y;
    float i_xprevious, i_yprevious;
    float i_friction;
    float i_hspeed, i_vspeed;
    float i_gravity;
    int32_t i_spriteindex;  // sprite_index
    float i_imageindex;     // image_index
    float i_imagespeed;
    SInstancePathTimeline* pPath;  // owned, null until first needed (I5)
    int64_t m_CreateCounter;       // ms_CurrentCreateCounter when made (or last hover-tested)
    // Then the object index and the list links.
    int32_t i_objectindex;                    // object_index; -1 is stored as 0
    CSkeletonInstance* m_pSkeletonAnimation;  // owned (I6); null without a skeleton sprite
    CInstance* m_pNextActive;                 // room list links (the room keeps them)
    CInstance* m_pPrevActive;
    // The rest.
    CObjectKV* m_pObject;                     // null when the index names no object
    CPhysicsObject* m_pPhysicsObject;         // owned; null until physics
    CSkeletonInstance* m_pCollisionSkeleton;  // owned; null unless a collision test made one
    VXObjectBase* m_pSequenceOwner;           // sequence_instance; kept alive by Mark4GC
    int32_t i_id;                             // id
    float i_sequencePos;                      // position in the sprite's frame sequence
    float i_lastSequencePos;
    float i_sequenceDir;     // sequence playback direction factor
    float i_frameWrapTotal;  // amounts taken off image_index on wraps (skeleton collision)
    float i_imagescalex, i_imagescaley;
    float i_imageangle;  // degrees
    float i_imagealpha;
    uint32_t i_imageblend;  // 0xBBGGRR
    float i_xstart, i_ystart;
    float i_direction;                      // degrees, 0 to 360
    float i_speed;                          // pixels per step
    float i_gravitydir;                     // gravity_direction, degrees
    SInstanceBBox i_bbox;                   // left, top, right, bottom
    int32_t i_timer[INSTANCE_ALARM_COUNT];  // alarm 0..11, -1 off
    int64_t i_destroyFrame;                 // rollback frame of a deferred destroy, -1 none
    CCode* m_pCreationCode;                 // room-placed instance's creation code, not owned
    CCode* m_pPreCreationCode;              // and its pre-creation code
    CObjectKV* m_pPrevObject;               // object before an object change, until relinked
    int32_t m_nLayerID;                     // layer, -1 none
    int32_t i_maskindex;                    // mask_index, -1 = use the sprite
    int16_t m_nMouseOver;                   // mouse-over state of the frame loop
    SInstanceLink m_collisionTestLink;      // the collision tree's test list
    SInstanceLink m_collisionDirtyLink;     // the collision tree's refresh list
    SInstanceLink m_handled;                // the collector's handled-instance list
    float i_depth;                          // depth
    float i_lastImageNumber;                // skeleton frame count seen last, -1 unknown
    int32_t m_collisionPassStamp;           // collision pass that last handled it, -1 none
    void* m_collisionLeaf;                  // the collision tree's leaf holding it, as last placed
    uint32_t m_collisionTreeId;             // and that tree's id, 0 none

    // The id map (I3). Never destroyed: instances still in it at exit are
    // not deleted behind the tables they would leave.
    static Hash<CInstance>& ms_ID2Instance;
    // Instances marked for removal (0x1) not yet removed; kept by the frame loop.
    static int ms_markedCount;
    // Managed instances destroyed in a rollback game (0x100000) and kept
    // until their frame is confirmed: the destroy counts them in, the
    // room's removal and a state load out.
    static int ms_provisionallyDeadCount;
    // Counts event dispatch passes: a pass takes the value and increments it,
    // and skips instances made after it began (m_CreateCounter greater).
    static int64_t ms_CurrentCreateCounter;

private:
    void ApplySolidity();
    void CopyObjectFlags();
    void DestroySkeletons();
};

// ---------------------------------------------------------------------------
// Separating-axis tests against an instance's rotated mask rectangle
// ---------------------------------------------------------------------------

struct SVec2 {
    double x, y;
};
// The four corners of the instance's local mask rectangle, rotated and
// translated: (L, T), (R, T), (R, B), (L, B).
void getPoints(CInstance* inst, SVec2 points[4]);
bool SeparatingAxisCollision(CInstance* a, CInstance* b);
bool SeparatingAxisCollisionPoint(CInstance* inst, double x, double y);
bool SeparatingAxisCollisionBox(CInstance* inst, double x1, double y1, double x2, double y2);
bool SeparatingAxisCollisionEllipse(CInstance* inst, double x1, double y1, double x2, double y2);
bool SeparatingAxisCollisionLine(CInstance* inst, double x1, double y1, double x2, double y2);
// Whether (x, y) lies in the ellipse inscribed in the rectangle.
bool InEll(const SInstanceBBox& rect, double x, double y);

// A float truncated toward zero as an int: NaN gives 0, values beyond the
// int range the nearest end (frame numbers and dumped boxes of any value).
inline int Instance_TruncInt(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return int(v);
}

// Sets or clears flag 0x4000 from the scales, angle, blend and alpha.
void Instance_UpdatePlainDraw(CInstance* inst);

// The room rebuilds its active and deactivated lists when these are set.
extern bool g_ActiveListDirty;
extern bool g_DeactiveListDirty;
// Counts the instances' changes between active and deactivated: a caller
// that keeps its own record of which instances are active knows it still
// holds while the count is the one it saw last.
extern uint64_t g_InstanceActivationChanges;

// The depth an object draws at: an instance's own depth, for any other
// object the current drawing depth.
float GetInstanceDepth(VXObjectBase* object);

// Shutdown: frees every instance still in the id map and empties it.
void FINALIZE_Instance_Class();
// The shared prototype goes with the game's objects: made again next time.
void Instance_ForgetPrototype();
