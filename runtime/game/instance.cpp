// The instance record: construction, the change of object, activation,
// identity and the id map, copying, sprite and frame state, destruction and
// the collector hooks.
#include "runtime/game/instance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/running_room.h"
#include "runtime/gfx/transforms.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/skeleton/skeleton_instance.h"

// The step's and the dispatch's fields of an instance share one cache line (instance.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(alignof(CInstance) == 64 && offsetof(CInstance, m_Instflags) % 64 == 0 &&
              offsetof(CInstance, m_CreateCounter) + sizeof(int64_t) - offsetof(CInstance, m_Instflags) <= 64);
#pragma GCC diagnostic pop

// Grows with the instances: with 512 buckets for life a room of 72,000
// controls walks chains of ~140 nodes a lookup, and the dashboard's
// Assignments tab, built in about a second with growth, takes over a minute. No
// walk over it inserts (I3).
Hash<CInstance>& CInstance::ms_ID2Instance = *new Hash<CInstance>(512, HashGrowth::Doubling);
int CInstance::ms_markedCount = 0;
int CInstance::ms_provisionallyDeadCount = 0;
// Each constructor copies it into m_CreateCounter without advancing it, so instances made between
// two changes of it share one value.
int64_t CInstance::ms_CurrentCreateCounter = 0;
// NoteFlagsChanged raises both list marks together on any change of the instance flags made
// through the activation methods.
bool g_ActiveListDirty = false;
bool g_DeactiveListDirty = false;
// Counts flips of the deactivated flag alone, in either direction, so comparing two readings tells
// whether any instance was switched through those methods in between.
uint64_t g_InstanceActivationChanges = 0;

namespace {

// The prototype every instance shares ("[[Instance]]"), made on first use
// and kept by the collector's global objects; forgotten when the game ends.
// (Collections move objects between slots: the container, not a slot,
// tells whether it is still the one made. While the container's stamp is
// the one seen last, nothing left it and the search is skipped.)
VXObjectBase* s_prototype = nullptr;
// A prototype made under another container is not reused: a different owner leads straight to
// making a new one.
GCObjectContainer* s_prototypeOwner = nullptr;
uint64_t s_prototypeStamp = 0;

VXObjectBase* InstancePrototype() {
    GCObjectContainer* container = g_pGCObjectContainer;
    if (container == nullptr) return nullptr;  // nothing would keep it alive
    if (s_prototype != nullptr && s_prototypeOwner == container) {
        if (s_prototypeStamp == container->Stamp()) return s_prototype;
        // The container has changed since the last look, but the prototype is still in it: the new
        // stamp is noted and the next calls skip the search again.
        if (container->Contains(s_prototype)) {
            s_prototypeStamp = container->Stamp();
            return s_prototype;
        }
    }
    s_prototype = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    s_prototype->m_pClass = "[[Instance]]";
    s_prototypeOwner = container;
    AddGlobalObject(s_prototype);
    // Read after the prototype has been added, so that the adding itself cannot leave the noted
    // stamp out of date.
    s_prototypeStamp = container->Stamp();
    return s_prototype;
}

void InitLink(SInstanceLink& link, CInstance* owner) {
    link.Detach();
    // The owner leads from a link back to its instance when one of the collision or handled lists
    // is walked.
    link.m_pOwner = owner;
}

void SetFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }

// 1.5 gives 1 and -0.2 gives 0. NaN fails both comparisons and comes back unchanged.
float Clamp01(float v) { return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

// How many variables the instance held, noted on its object (m_instanceVars).
void NoteVariableCount(const CInstance* inst, CObjectKV* object) {
    // The note keeps the largest count seen and does not shrink. The constructor reads it to size
    // the variable map of the object's next instances.
    if (object != nullptr && inst->m_vxvarsMap != nullptr)
        object->m_instanceVars = std::max(object->m_instanceVars, int32_t(inst->m_vxvarsMap->Count()));
}

// Objects may go before their instances (the end of the game frees the
// objects first): a link to an object no longer in the table is dropped
// without being read.
void LeaveObjectList(CInstance* inst, CObjectKV* object) {
    if (!object) return;
    // The usual case costs one lookup. The scan below is for a link that i_objectindex does not
    // name: after ChangeObjectIndex the index is the new object's, while m_pPrevObject is still
    // the old one.
    bool alive = gamedata::Object_Data(inst->i_objectindex) == object;
    for (size_t i = 0; !alive && i < gamedata::g_ObjectSlots.size(); ++i) alive = gamedata::g_ObjectSlots[i] == object;
    if (!alive) return;
    // The object may be read and written from here on, since it was found in the table.
    NoteVariableCount(inst, object);
    object->RemoveInstance(inst);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

CInstance::CInstance(float x, float y, int id, int objectIndex, bool addToObjectList)
    : VXObjectBase(g_nInstanceVariables, int(VALUE_UNSET)),
      m_Instflags(INSTANCE_FLAG_DRAWN_BY_SEQUENCE),
      i_x(x),
      i_y(y),
      i_xprevious(x),
      i_yprevious(y),
      i_friction(0),
      i_hspeed(0),
      i_vspeed(0),
      i_gravity(0),
      i_spriteindex(-1),
      i_imageindex(0),
      i_imagespeed(1),
      pPath(nullptr),
      m_CreateCounter(ms_CurrentCreateCounter),
      i_objectindex(objectIndex),
      m_pSkeletonAnimation(nullptr),
      m_pNextActive(nullptr),
      m_pPrevActive(nullptr),
      m_pObject(nullptr),
      m_pPhysicsObject(nullptr),
      m_pCollisionSkeleton(nullptr),
      m_pSequenceOwner(nullptr),
      i_id(id),
      i_sequencePos(0),
      i_lastSequencePos(0),
      i_sequenceDir(1),
      i_frameWrapTotal(0),
      i_imagescalex(1),
      i_imagescaley(1),
      i_imageangle(0),
      i_imagealpha(1),
      i_imageblend(0xFFFFFF),
      i_xstart(x),
      i_ystart(y),
      i_direction(0),
      i_speed(0),
      i_gravitydir(270),
      i_bbox{0, 0, 0, 0},
      i_destroyFrame(-1),
      m_pCreationCode(nullptr),
      m_pPreCreationCode(nullptr),
      m_pPrevObject(nullptr),
      m_nLayerID(-1),
      i_maskindex(-1),
      m_nMouseOver(2),
      i_depth(0),
      i_lastImageNumber(-1),
      m_collisionPassStamp(-1),
      m_collisionLeaf(nullptr),
      m_collisionTreeId(0) {
    for (int32_t& t : i_timer) t = -1;
    InitLink(m_collisionTestLink, this);
    InitLink(m_collisionDirtyLink, this);
    InitLink(m_handled, this);
    // Relies on m_pObject being null and i_spriteindex being -1 from the list above: there is no
    // old object to leave, and an object without a sprite makes SetSpriteIndex return at once.
    SetObjectIndex(objectIndex, addToObjectList);
    // SetObjectIndex may have reset the frame; the rest of the defaults hold.
    i_imageindex = 0;
    m_kind = OBJECT_KIND_INSTANCE;
    m_pClass = "instance";
    // The kind and the class name are set by now, so the object is registered as an instance and
    // not as a plain struct.
    RegisterNew();
    m_pPrototype = InstancePrototype();
    // Its variable map as large as its object's instances have needed.
    if (m_pObject != nullptr && m_pObject->m_instanceVars > 4) {
        // For a noted count of 4 or less the variables stay as the base class set them up.
        m_vxvarsMap = new StructVarsMap(StructVarsMap::CapacityFor(m_pObject->m_instanceVars));
        m_reserved = 0;
    }
}

CInstance* CInstance::Alloc(float x, float y, int id, int objectIndex, bool addToObjectList) {
    // The new instance is not in the id map yet. The caller enters it with AddToIDMap; until then
    // it cannot be found by id and FINALIZE_Instance_Class does not reach it.
    return new CInstance(x, y, id, objectIndex, addToObjectList);
}

// ---------------------------------------------------------------------------
// The id map
// ---------------------------------------------------------------------------

void CInstance::AddToIDMap() { ms_ID2Instance.Insert(i_id, this); }

void CInstance::RemoveFromIDMap() {
    // Several instances can carry the same id, for one because Assign copies it, so the nodes of
    // that id are walked until the one pointing at this instance turns up.
    for (HashNode<CInstance>* n = ms_ID2Instance.FindNode(i_id); n; n = Hash<CInstance>::FindNextNode(n)) {
        if (n->m_pObj == this) {
            // Takes out the node and leaves the instance itself alone. The node is gone
            // afterwards, so the loop must not step on from it.
            ms_ID2Instance.DeleteNode(n, eDeleteType_None);
            return;
        }
    }
}

void CInstance::SetID(int id, bool updateMap) {
    if (updateMap) {
        // The node is looked up by i_id, so it has to go while the old id is still set. After the
        // assignment the search would run under the new id and leave the old entry behind.
        RemoveFromIDMap();
        i_id = id;
        AddToIDMap();
        return;
    }
    // The map is not touched: an entry made under the old id stays there, and RemoveFromIDMap
    // would no longer find it.
    i_id = id;
}

// ---------------------------------------------------------------------------
// Object and activation
// ---------------------------------------------------------------------------

void CInstance::ApplySolidity() {
    // Needs m_pObject; both callers have set it just before.
    if (m_pObject->m_Flags & gamedata::OBJECT_FLAG_SOLID) {
        m_Instflags |= INSTANCE_FLAG_SOLID | INSTANCE_FLAG_BBOX_DIRTY;
        CollisionMarkDirty(this);
        return;
    }
    m_Instflags &= ~INSTANCE_FLAG_SOLID;
    const bool collides =
        (m_pObject->m_Flags & (gamedata::OBJECT_FLAG_COLLISION | gamedata::OBJECT_FLAG_IN_COLLISION)) != 0;
    // A non-solid instance stays in the collision structures if its object takes part in
    // collisions in one of two ways, or if the global switch keeps all objects in.
    if (!collides && !g_fast_collision_add_all_objects) CollisionRemove(this);
}

void CInstance::CopyObjectFlags() {
    // Visible and persistent are overwritten in both directions, so values the instance had set
    // for itself are lost on a change of object. Needs m_pObject.
    SetFlag(m_Instflags, INSTANCE_FLAG_VISIBLE, (m_pObject->m_Flags & gamedata::OBJECT_FLAG_VISIBLE) != 0);
    SetFlag(m_Instflags, INSTANCE_FLAG_PERSISTENT, (m_pObject->m_Flags & gamedata::OBJECT_FLAG_PERSISTENT) != 0);
}

void CInstance::SetObjectIndex(int objectIndex, bool addToObjectList) {
    // -1 is stored as 0, while the lookup below still uses the index as it was given.
    i_objectindex = objectIndex == -1 ? 0 : objectIndex;
    if (m_pObject) {
        m_pObject->RemoveInstance(this);
        m_pObject = nullptr;
    }
    CObjectKV* object = gamedata::Object_Data(objectIndex);
    // Without an object the instance keeps its sprite, mask, depth and flags, and m_pObject stays
    // null.
    if (!object) return;
    m_pObject = object;
    if (addToObjectList) object->AddInstance(this);
    i_maskindex = object->m_MaskIndex;
    i_depth = float(object->m_Depth);
    ApplySolidity();
    CopyObjectFlags();
    SetSpriteIndex(object->m_SpriteIndex);
    SetFlag(m_Instflags, INSTANCE_FLAG_MANAGED, (object->m_Flags & gamedata::OBJECT_FLAG_MANAGED) != 0);
    // SetSpriteIndex marks the box when the sprite changes; this covers a new object with the same
    // sprite but another mask.
    MarkBBoxDirty();
}

void CInstance::ChangeObjectIndex(int objectIndex) {
    bool listed = false;
    // An instance changed twice before the relinking is queued once.
    for (CInstance* inst : g_InstanceChangeArray) listed = listed || inst == this;
    if (!listed) g_InstanceChangeArray.push_back(this);
    i_objectindex = objectIndex;
    m_Instflags |= INSTANCE_FLAG_OBJECT_CHANGED;
    // The first old object is kept, because its list is the one that still holds the instance.
    // Changing from A to B and then to C leaves A here and C in m_pObject, so RelinkObjectTypes
    // leaves A and joins C, and B's list is not involved.
    if (!m_pPrevObject) m_pPrevObject = m_pObject;
    CObjectKV* object = gamedata::Object_Data(objectIndex);
    if (!object) {
        // The change stays queued: RelinkObjectTypes then takes the instance off the old list and
        // adds it to none.
        m_pObject = nullptr;
        return;
    }
    m_pObject = object;
    // Unlike SetObjectIndex, this takes over neither the depth nor the managed flag of the new
    // object.
    i_maskindex = object->m_MaskIndex;
    ApplySolidity();
    CopyObjectFlags();
    SetSpriteIndex(object->m_SpriteIndex);
    // The old object's body goes; the new object's settings make a new one.
    if (g_PhysicsInstanceServices.deleteBody) g_PhysicsInstanceServices.deleteBody(this);
    if (object->m_physicsObject) CreatePhysicsBody(nullptr);  // the running room's world
    MarkBBoxDirty();
}

void CInstance::RelinkObjectTypes() {
    if (m_pPrevObject) m_pPrevObject->RemoveInstance(this);
    if (m_pObject) m_pObject->AddInstance(this);
    // Cleared so that the next change of object can record its own starting point.
    m_pPrevObject = nullptr;
    m_Instflags &= ~INSTANCE_FLAG_OBJECT_CHANGED;
}

namespace {

void InsertPendingActivation(CInstance* inst) {
    // The search keeps each instance in the queue once, however often it is switched before the
    // queue is worked off.
    for (CInstance* i : g_InstanceActivateDeactive)
        if (i == inst) return;
    g_InstanceActivateDeactive.push_back(inst);
}

void NoteFlagsChanged(uint32_t before, uint32_t after) {
    if (before == after) return;
    g_ActiveListDirty = true;
    g_DeactiveListDirty = true;
    // The exclusive or leaves the bits that differ, so a change of other flags marks the lists but
    // does not raise the counter.
    if ((before ^ after) & INSTANCE_FLAG_DEACTIVATED) ++g_InstanceActivationChanges;
}

}  // namespace

void CInstance::Activate() {
    const uint32_t before = m_Instflags;
    // Two flags work together: one says which list holds the instance now, the other which state
    // is wanted. A move is queued when the two are about to differ. Deactivate followed by
    // Activate before the queue is worked off leaves a queued entry whose deactivated flag is
    // clear again.
    if (before & INSTANCE_FLAG_IN_DEACTIVATED_LIST) InsertPendingActivation(this);
    // Only an instance that really was deactivated needs its place in the collision structures
    // brought up to date.
    if (before & INSTANCE_FLAG_DEACTIVATED) CollisionMarkDirty(this);
    m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
    NoteFlagsChanged(before, m_Instflags);
}

void CInstance::Deactivate() {
    const uint32_t before = m_Instflags;
    if (!(before & INSTANCE_FLAG_IN_DEACTIVATED_LIST)) InsertPendingActivation(this);
    // A second call finds the bit already set, so NoteFlagsChanged sees equal flags and nothing is
    // marked or counted.
    m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    NoteFlagsChanged(before, m_Instflags);
}

void CInstance::SetDeactivated(bool deactivated) {
    const uint32_t before = m_Instflags;
    if (!deactivated && (before & INSTANCE_FLAG_DEACTIVATED)) CollisionMarkDirty(this);
    // Changes the state without queueing a move between the lists, which sets it apart from
    // Activate and Deactivate.
    SetFlag(m_Instflags, INSTANCE_FLAG_DEACTIVATED, deactivated);
    NoteFlagsChanged(before, m_Instflags);
}

void CInstance::DisconnectFromLists(bool objectListLeft) {
    Instance_LeaveActiveLists(this);
    CollisionRemove(this);
    // The count has to be noted while m_pObject is still set. Once it is null, the destructor has
    // no current object to leave.
    NoteVariableCount(this, m_pObject);
    // objectListLeft tells that the caller has already taken the instance off the object's list.
    if (m_pObject && !objectListLeft) m_pObject->RemoveInstance(this);
    m_pObject = nullptr;
}

// ---------------------------------------------------------------------------
// Copying
// ---------------------------------------------------------------------------

void CInstance::Assign(CInstance* source, bool addToObjectList) {
    // Has to happen before m_pObject is overwritten further down, or the old object would keep the
    // instance in its list.
    if (m_pObject) m_pObject->RemoveInstance(this);
    // Makes GetImageIndex take the frame count afresh instead of rescaling the copied frame by
    // this instance's former animation.
    i_lastImageNumber = -1;
    // Copied without touching the id map, so a lookup by this id still finds what was entered
    // there before.
    i_id = source->i_id;
    i_spriteindex = source->i_spriteindex;
    i_sequencePos = source->i_sequencePos;
    i_lastSequencePos = source->i_lastSequencePos;
    i_sequenceDir = source->i_sequenceDir;
    i_imageindex = source->i_imageindex;
    i_frameWrapTotal = source->i_frameWrapTotal;
    i_imagespeed = source->i_imagespeed;
    i_imagescalex = source->i_imagescalex;
    i_imagescaley = source->i_imagescaley;
    i_imageangle = source->i_imageangle;
    i_imagealpha = source->i_imagealpha;
    i_imageblend = source->i_imageblend;
    i_maskindex = source->i_maskindex;
    i_depth = source->i_depth;
    i_x = source->i_x;
    i_y = source->i_y;
    i_xstart = source->i_xstart;
    i_ystart = source->i_ystart;
    i_xprevious = source->i_xprevious;
    i_yprevious = source->i_yprevious;
    i_direction = source->i_direction;
    i_speed = source->i_speed;
    i_friction = source->i_friction;
    i_gravitydir = source->i_gravitydir;
    i_gravity = source->i_gravity;
    i_hspeed = source->i_hspeed;
    i_vspeed = source->i_vspeed;

    i_bbox = source->i_bbox;
    SetFlag(m_Instflags, INSTANCE_FLAG_BBOX_DIRTY, (source->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) != 0);
    // A source whose box is out of date passes that on, and the copied box must be worked out
    // again before collisions use it.
    if (source->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) CollisionMarkDirty(this);
    i_objectindex = source->i_objectindex;
    m_pObject = source->m_pObject;
    if (addToObjectList && m_pObject) m_pObject->AddInstance(this);

    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) i_timer[i] = source->i_timer[i];
    if (source->m_vxvarsMap) AssignVars(source, true);
    m_Instflags = source->m_Instflags;

    if (const SInstancePathTimeline* from = source->pPath) {
        // The fields are copied into a block of this instance's own. Sharing the source's would
        // free it twice, since each destructor deletes its block.
        SInstancePathTimeline* to = PathBlock();
        to->i_pathindex = from->i_pathindex;
        to->i_pathposition = Clamp01(from->i_pathposition);
        to->i_pathpositionprevious = from->i_pathpositionprevious;
        to->i_pathspeed = from->i_pathspeed;
        to->i_pathscale = from->i_pathscale;
        to->i_pathorientation = from->i_pathorientation;
        to->i_pathend = from->i_pathend;
        to->i_timelineindex = from->i_timelineindex;
        to->i_timelineprevposition = from->i_timelineprevposition;
        to->i_timelineposition = from->i_timelineposition;
        to->i_timelinespeed = from->i_timelinespeed;
    }

    // Shared with the source: the destructor frees neither of the two.
    m_pCreationCode = source->m_pCreationCode;
    m_pPreCreationCode = source->m_pPreCreationCode;
    // The skeleton state is copied (tracks, skin, custom attachments, slots, mixes).
    DestroySkeletons();
    // Built as separate objects, because each instance deletes its own in DestroySkeletons, which
    // has just cleared this one's.
    if (source->m_pSkeletonAnimation) m_pSkeletonAnimation = new CSkeletonInstance(source->m_pSkeletonAnimation);
    // And the skeleton its mask collides by, posed as the source's.
    if (source->m_pCollisionSkeleton) m_pCollisionSkeleton = new CSkeletonInstance(source->m_pCollisionSkeleton);
    m_nLayerID = source->m_nLayerID;
}

// ---------------------------------------------------------------------------
// Path block and physics
// ---------------------------------------------------------------------------

SInstancePathTimeline* CInstance::PathBlock() {
    // Made on first need and owned by the instance until its destructor. Code that only wants to
    // look should test pPath, since asking here creates the block.
    if (!pPath) pPath = new SInstancePathTimeline();
    return pPath;
}

void CInstance::SetPathIndex(int index) { PathBlock()->i_pathindex = index; }

// Positions run from 0 to 1 along the path, so 1.25 is stored as 1.
void CInstance::SetPathPosition(float position) { PathBlock()->i_pathposition = Clamp01(position); }

void CInstance::SetPathPositionPrevious(float position) { PathBlock()->i_pathpositionprevious = Clamp01(position); }

void CInstance::CreatePhysicsBody(rooms::CRoom* room) {
    // Without an installed physics service nothing happens, and the instance has no body.
    if (g_PhysicsInstanceServices.createBody) g_PhysicsInstanceServices.createBody(this, room);
}

void CInstance::RebuildPhysicsBody(rooms::CRoom* room) {
    // The old body goes first in every case; a new one follows only if the object has physics
    // settings.
    if (g_PhysicsInstanceServices.deleteBody) g_PhysicsInstanceServices.deleteBody(this);
    if (m_pObject && m_pObject->m_physicsObject) CreatePhysicsBody(room);
}

// ---------------------------------------------------------------------------
// Sprite and frame
// ---------------------------------------------------------------------------

void CInstance::DestroySkeletons() {
    delete m_pSkeletonAnimation;
    // Nulling both pointers lets this run again, as it does when the destructor follows PreFree.
    m_pSkeletonAnimation = nullptr;
    delete m_pCollisionSkeleton;
    m_pCollisionSkeleton = nullptr;
}

void CInstance::SetSpriteIndex(int sprite) {
    // Setting the same sprite again changes nothing: frame, wrap total and skeleton all carry on.
    if (sprite == i_spriteindex) return;
    i_lastImageNumber = -1;
    i_spriteindex = sprite;
    // The old skeleton belongs to the former sprite. It must be gone before SkeletonAnimation is
    // asked, which builds one only when there is none.
    delete m_pSkeletonAnimation;
    m_pSkeletonAnimation = nullptr;
    CSprite* spr = Sprite_Data(sprite);
    if (spr && spr->m_type == SPRITE_TYPE_SKELETON) SkeletonAnimation();
    const int frames = spr ? spr->m_numFrames : 0;
    // With 4 frames an index of 3.7 truncates to 3 and is kept, while 5 goes back to 0. A missing
    // sprite has 0 frames, so any index from 0 up is reset.
    if (Instance_TruncInt(i_imageindex) >= frames) {
        // For a sprite with frame keys the sequence position moves to the first key, so that it
        // agrees with frame 0.
        if (const SpriteFrameStore* keys = Sprite_FrameKeys(spr))
            if (keys->m_keyframes[0] != nullptr) i_sequencePos = keys->m_keyframes[0]->m_key;
        i_imageindex = 0;
    }
    i_frameWrapTotal = 0;
    MarkBBoxDirty();
}

void CInstance::SetImageIndexExt(float frame) {
    const SpriteFrameStore* keys = Sprite_FrameKeys(Sprite_Data(i_spriteindex));
    // Keeps the sequence position in step with the frame. An infinite or NaN frame has no
    // position, so the old one stays while the value itself is still stored.
    if (keys && std::isfinite(frame)) i_sequencePos = Sprite_SequencePosOfImage(*keys, frame);
    i_imageindex = frame;
}

float CInstance::GetImageIndex() {
    if (m_kind != OBJECT_KIND_INSTANCE) return 0;
    CSprite* spr = Sprite_Data(i_spriteindex);
    if (spr && spr->m_type == SPRITE_TYPE_SKELETON) {
        // A skeleton's frame count follows its track 0 animation: when that
        // changes, image_index keeps its place in the animation.
        // The skeleton's own frame goes along, so that its next pose steps on
        // from the same place rather than jumping.
        if (CSkeletonInstance* skeleton = SkeletonAnimation()) {
            // Going from an animation of 20 frames to one of 40 gives a scale of 2, and
            // image_index 5 becomes 10, a quarter of the way in both.
            const float frames = skeleton->FrameCount(spr, 0);
            // The first read after a sprite change, or after a count of 0, just records the count;
            // there is nothing to scale from yet.
            if (frames > 0 && i_lastImageNumber <= 0) i_lastImageNumber = frames;
            if (i_lastImageNumber > 0 && frames != i_lastImageNumber) {
                const float scale = frames / i_lastImageNumber;
                i_imageindex *= scale;
                skeleton->m_frame *= scale;
                i_lastImageNumber = frames;
            }
        }
    } else if (m_pSkeletonAnimation) {
        // The sprite is no longer a skeleton one, and this call deletes the state left over from
        // it.
        SkeletonAnimation();
    }
    return i_imageindex;
}

int CInstance::GetImageNumber() {
    CSprite* spr = Sprite_Data(i_spriteindex);
    if (!spr) return 0;
    // A skeleton sprite has as many frames as its track 0 animation runs.
    if (spr->m_type == SPRITE_TYPE_SKELETON) {
        CSkeletonInstance* skeleton = SkeletonAnimation();
        // A fractional frame count is cut to the whole number below.
        return skeleton ? int(skeleton->FrameCount(spr, 0)) : 0;
    }
    return spr->m_numFrames;
}

// Brings the skeleton state in line with the current sprite: made on first need, deleted once the
// sprite has no skeleton. The instance keeps ownership, so a returned pointer must not be held
// across a change of sprite.
CSkeletonInstance* CInstance::SkeletonAnimation() {
    CSprite* spr = Sprite_Data(i_spriteindex);
    if (!spr || spr->m_type != SPRITE_TYPE_SKELETON || !spr->m_pSkeleton) {
        delete m_pSkeletonAnimation;
        m_pSkeletonAnimation = nullptr;
    } else if (!m_pSkeletonAnimation) {
        m_pSkeletonAnimation = new CSkeletonInstance(spr->m_pSkeleton);
    }
    return m_pSkeletonAnimation;
}

// Asking may create the skeleton state or delete a stale one, so this is more than a plain test.
bool CInstance::CheckSkeletonAnimation() { return SkeletonAnimation() != nullptr; }

void CInstance::Set_MaskIndex(int mask) {
    // An unchanged mask leaves the bounding box valid and saves working it out again.
    if (mask == i_maskindex) return;
    i_maskindex = mask;
    MarkBBoxDirty();
}

// ---------------------------------------------------------------------------
// Destruction and the collector
// ---------------------------------------------------------------------------

void CInstance::PreFree() {
    Instance_LeaveActiveLists(this);
    // The body is deleted while the instance still points to it; only then is the pointer dropped.
    if (g_PhysicsInstanceServices.deleteBody) g_PhysicsInstanceServices.deleteBody(this);
    m_pPhysicsObject = nullptr;
    CollisionRemove(this);
    // The destructor repeats this and several other steps here, so each must bear being run on an
    // instance that has already left.
    LeaveObjectList(this, m_pObject);
    DestroySkeletons();
    VXObjectBase::PreFree();
}

void CInstance::Free(bool) {
    // The order matters: the lists are left first, then the variables are released, and the memory
    // goes last.
    PreFree();
    FreeVars(this, false, nullptr);
    delete this;
}

namespace {
// Set while the collector's free thread deletes an instance.
thread_local bool t_freeThreadDelete = false;
}  // namespace

void CInstance::ThreadFree(bool, GCContext* context) {
    FreeVars(this, false, context);
    // Tells the destructor, which takes no arguments, to stay away from the main thread's
    // structures. The flag is per thread, so an instance deleted on the main thread at the same
    // moment still leaves its lists.
    t_freeThreadDelete = true;
    delete this;
    t_freeThreadDelete = false;
}

bool CInstance::Mark4GC(uint32_t* bits, int count) {
    // When the base class declines to mark, the owner is not reported either.
    if (!VXObjectBase::Mark4GC(bits, count)) return false;
    // Reporting the owner to the collector keeps it alive for as long as this instance is
    // reachable.
    if (m_pSequenceOwner) AddGCRefObj(m_pSequenceOwner, false, this);
    return true;
}

CInstance::~CInstance() {
    // The lists, the id map and the global objects belong to the main
    // thread; the free thread only deletes instances the room already
    // took out of them.
    if (!t_freeThreadDelete) {
        Instance_LeaveActiveLists(this);
        CollisionRemove(this);
        LeaveObjectList(this, m_pObject);
        // With a change of object still pending, the instance sits in the previous object's list,
        // so both objects have to be left.
        LeaveObjectList(this, m_pPrevObject);
        // Without this the id map would go on handing out a pointer to freed memory.
        RemoveFromIDMap();
        RemoveGlobalObject(this);
        m_handled.Unlink();
        m_collisionTestLink.Unlink();
        m_collisionDirtyLink.Unlink();
    }
    m_pPhysicsObject = nullptr;
    delete pPath;
    pPath = nullptr;
    DestroySkeletons();
    m_pSequenceOwner = nullptr;
}

void Instance_ForgetPrototype() {
    // A null prototype alone makes the next InstancePrototype call build a new one, so the stamp
    // need not be reset.
    s_prototype = nullptr;
    s_prototypeOwner = nullptr;
}

void MarkInstancesAsDirty(int sprite) {
    if (g_pRunRoom == nullptr) return;
    // Both lists are chained through m_pNextActive. For sprite 7, an instance with mask 7 is
    // marked whatever its own sprite, as is one with sprite 7 and a negative mask; one with sprite
    // 7 and mask 3 is not, because its box comes from the mask.
    for (SInstanceList* list : {&g_pRunRoom->m_Active, &g_pRunRoom->m_Deactive})
        for (CInstance* inst = list->m_pFirst; inst; inst = inst->m_pNextActive)
            if (inst->i_maskindex == sprite || (inst->i_maskindex < 0 && inst->i_spriteindex == sprite))
                inst->MarkBBoxDirty();
}

float GetInstanceDepth(VXObjectBase* object) {
    // The kind is checked before the cast, since structs and other objects have no depth of their
    // own and take the current drawing depth instead.
    if (object != nullptr && object->m_kind == OBJECT_KIND_INSTANCE) return static_cast<CInstance*>(object)->i_depth;
    return GR_Depth;
}

void FINALIZE_Instance_Class() {
    // The instances are gathered first because each destructor removes its own node from the map,
    // which would pull the walk's current node away.
    std::vector<CInstance*> all;
    for (HashNode<CInstance>* n = CInstance::ms_ID2Instance.First(); n; n = CInstance::ms_ID2Instance.Next(n))
        all.push_back(n->m_pObj);
    for (CInstance* inst : all) delete inst;
    // Drops whatever nodes are left without deleting what they point to.
    CInstance::ms_ID2Instance.Clear(eDeleteType_None);
    Instance_ForgetPrototype();
}
