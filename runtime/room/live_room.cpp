// The live room: instance lists, creation from templates and scripts,
// removal, activation changes, the per-step layer update, stored records
// added at run time, and destruction.
#include "runtime/room/live_room.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/core/hash_map.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/running_room.h"
#include "runtime/game/variable_access.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/sequence/seq_stack.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_events.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "runtime/script/gc/gc_hooks.h"

namespace rooms {

CRunRoomSlot Run_Room;
// Indexed by room number. Slots may be null, so a lookup checks both the range and the pointer.
std::vector<CRoom*> Run_Room_List;
// Instances carried from room to room. Entries can be null, so each walk over this list tests the
// pointer first.
std::vector<CInstance*> persinst;
// Becomes true once AssignInstances has filled a room from the first room's template. Until then
// the creation order comes from that template's own order list, and records added to the first
// room at run time join the order at once.
bool g_DoneFirstRoomCreation = false;

// Resolves the room that layer calls act on: the running room for -1, then a live persistent room
// with that number, then the template from Room_Data. The live copy comes before the template so
// that changes reach the state a persistent room keeps. A number that matches nothing falls back
// to the running room.
CRoom* GetTargetRoomObj() {
    const int32_t target = CLayerManager::m_nTargetRoom;
    if (target == -1) return Run_Room;
    if (target >= 0 && size_t(target) < Run_Room_List.size() && Run_Room_List[size_t(target)] &&
        Run_Room_List[size_t(target)]->m_persistent)
        return Run_Room_List[size_t(target)];
    CRoom* tmpl = Room_Data(target);
    return tmpl ? tmpl : Run_Room;
}

namespace {

// Removes every occurrence and keeps the order of the rest. An instance that isn't in the list is
// no error.
void Erase(std::vector<CInstance*>& list, CInstance* inst) {
    list.erase(std::remove(list.begin(), list.end(), inst), list.end());
}

// Collector root (collector on) / given up.
void KeepAlive(CInstance* inst) {
    // With the collector off nothing is registered, and the instance lives until one of the
    // removal paths deletes it.
    if (g_fGarbageCollection) AddGlobalObject(inst);
}

}  // namespace

// Copies a collision mark down from the nearest marked ancestor to the instance's object. Only
// that object gets 0x20, not the parents in between. The mark stays on the object, so later
// instances of it return at the first test.
void InheritCollisionMark(CInstance* inst) {
    CObjectKV* object = inst->m_pObject;
    constexpr uint32_t kMarks = 0x08 | 0x20;
    if (!object || (object->m_Flags & kMarks)) return;
    // The cap of 1000 steps ends the walk if the parent indices form a loop. A negative index is
    // the normal end of the chain.
    for (int parent = object->m_ParentIndex, n = 0; parent >= 0 && n < 1000; ++n) {
        CObjectKV* p = gamedata::Object_Data(parent);
        if (!p) break;
        if (p->m_Flags & kMarks) {
            object->m_Flags |= 0x20;
            return;
        }
        parent = p->m_ParentIndex;
    }
}

// ---------------------------------------------------------------------------
// Filling from a template
// ---------------------------------------------------------------------------

void CRoom::AssignInstances(const CRoom* source, bool createInstances, bool treesRebuilt) {
    // Instances come from two places: the stored records, when createInstances is set, and copies
    // of the live instances on the source's own active and deactivated lists. Both kinds are
    // rooted, put on a list and entered in the id map here.
    const bool firstRoom = isFirstRoom(source);
    // Has to be worked out before g_DoneFirstRoomCreation is set further down, since the record
    // loop still depends on the old value.
    const bool firstCreation = !g_DoneFirstRoomCreation && firstRoom;
    if (source->m_pCreationOrder && firstCreation)
        for (int32_t i = 0; i < source->m_creationOrderCount; ++i)
            AddToCreationOrderList(source->m_pCreationOrder[i], source->m_creationOrderCount);
    if (createInstances && source->m_pRecord) {
        const uint64_t n = StoredCount();
        for (uint64_t k = 0; k < n; ++k) {
            const SStoredInstance& r = *Stored(k);
            if (r.objectIndex < 0) continue;
            // A persistent instance that was carried over already has this id. Building the record
            // again would give two instances with one id.
            if (std::find_if(persinst.begin(), persinst.end(), [&](CInstance* p) { return p && p->i_id == r.id; }) !=
                persinst.end())
                continue;
            CInstance* inst = CInstance::Alloc(float(r.x), float(r.y), r.id, r.objectIndex, true);
            inst->m_pCreationCode = Code_GetEntry(r.creationCode);
            inst->m_pPreCreationCode = Code_GetEntry(r.preCreateCode);
            inst->SetImageScaleX(r.scaleX);
            inst->SetImageScaleY(r.scaleY);
            inst->i_imagespeed = r.imageSpeed;
            inst->i_imageindex = float(r.imageIndex);
            // The colour packs alpha in the top byte and the blend in the lower three: 0x80FF0000
            // gives blend 0xFF0000 and alpha 128/255, about 0.5.
            inst->i_imageblend = r.colour & 0xFFFFFF;
            inst->i_imagealpha = float(r.colour >> 24) / 255.0f;
            inst->SetImageAngle(r.angle);
            Instance_UpdatePlainDraw(inst);
            gamedata::Current_Object = inst->i_objectindex;
            inst->CreatePhysicsBody(this);
            CLayerManager::PlaceOnItsElement(this, inst);
            KeepAlive(inst);
            m_Active.Append(inst);
            inst->AddToIDMap();
            // When the caller rebuilds the collision trees itself, that rebuild takes in the new
            // instances, so a single insertion here would be wasted work.
            if (!treesRebuilt) CollisionInsert(inst);
            // On the first creation the template's order list has already supplied the order, so
            // adding the ids here as well would enter them twice.
            if (!firstCreation) AddToCreationOrderList(r.id, int32_t(n));
        }
    }
    if (firstRoom) g_DoneFirstRoomCreation = true;
    for (CInstance* from = source->m_Active.m_pFirst; from; from = from->m_pNextActive) {
        // Starts as a placeholder with id 0 and the dummy object; Assign then fills it from the
        // live one. Registration in the id map waits until Assign has run, so it isn't made under
        // the placeholder values.
        CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        inst->Assign(from, true);
        KeepAlive(inst);
        m_Active.Append(inst);
        inst->AddToIDMap();
    }
    for (CInstance* from = source->m_Deactive.m_pFirst; from; from = from->m_pNextActive) {
        CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        inst->Assign(from, false);
        KeepAlive(inst);
        m_Deactive.Append(inst);
        inst->AddToIDMap();
        // DeleteInstance chooses the list to unlink from by this flag, so it has to agree with the
        // list the copy was appended to.
        inst->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
    }
}

// ---------------------------------------------------------------------------
// New instances
// ---------------------------------------------------------------------------

namespace {

// Takes the next id from the counter shared with AddInstanceToStorage, so live instances and
// stored records never draw the same number: with a maximum of 100004 the new instance gets 100005
// and the maximum moves to 100005.
CInstance* NewInstance(float x, float y, int32_t object) {
    const int32_t id = Room_Get_maxid() + 1;
    Room_Set_maxid(id);
    return CInstance::Alloc(x, y, id, object, true);
}

// Takes a finished instance because the managed flag is read from the instance itself, so callers
// run it after allocation but before the instance joins any list.
void CheckManagedGuard(CInstance* inst) {
    if ((inst->m_Instflags & INSTANCE_FLAG_MANAGED) && g_nManagedObjectGuard)
        VXError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                g_managedObjectGuardError);
}

}  // namespace

// Shared tail of the overloads that leave the choice of layer to CLayerManager. The collision mark
// is settled before CollisionInsert, so the insertion meets the object's final flags.
void CRoom::AddInstance(CInstance* inst) {
    inst->CreatePhysicsBody(this);
    KeepAlive(inst);
    m_Active.Append(inst);
    inst->AddToIDMap();
    CLayerManager::AddInstance(this, inst);
    InheritCollisionMark(inst);
    CollisionInsert(inst);
}

CInstance* CRoom::AddInstance(float x, float y, int32_t object) {
    CInstance* inst = NewInstance(x, y, object);
    AddInstance(inst);
    return inst;
}

CInstance* CRoom::AddInstance(float x, float y, int32_t object, float depth) {
    CInstance* inst = NewInstance(x, y, object);
    CheckManagedGuard(inst);
    // Set before the instance is handed on, because the layer manager places it afterwards and
    // needs the depth by then.
    inst->i_depth = depth;
    AddInstance(inst);
    return inst;
}

CInstance* CRoom::AddInstance(float x, float y, CLayer* layer, int32_t object) {
    // Tested before NewInstance, so a null layer uses up no id.
    if (!layer) return nullptr;
    CInstance* inst = NewInstance(x, y, object);
    CheckManagedGuard(inst);
    inst->i_depth = float(layer->m_depth);
    // Repeats the steps of the basic AddInstance instead of calling it, since that one would let
    // the layer manager pick a layer, while here the instance must go on the layer the caller
    // gave.
    inst->CreatePhysicsBody(this);
    KeepAlive(inst);
    m_Active.Append(inst);
    inst->AddToIDMap();
    CLayerManager::AddInstanceToLayer(this, layer, inst, 0);
    InheritCollisionMark(inst);
    CollisionInsert(inst);
    return inst;
}

// ---------------------------------------------------------------------------
// Taking instances out
// ---------------------------------------------------------------------------

void CRoom::DeleteInstance(CInstance* inst, bool releaseRoot, bool removeFromLayer, bool checkMembership) {
    // Giving up the root implies leaving the layer too, so removeFromLayer only matters when
    // releaseRoot is false.
    if (releaseRoot || removeFromLayer) CLayerManager::RemoveInstance(this, inst);
    inst->RemoveFromIDMap();
    // The list it is in (0x80000), not the one it is due for (0x2): an
    // instance deactivated in this step is still on the active list.
    SInstanceList& list = (inst->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) ? m_Deactive : m_Active;
    // Out of the list before the object lists: the game layer's list
    // upkeep must not see this room's links.
    const bool member = !checkMembership || list.Contains(inst);
    if (member) list.Unlink(inst);
    if (g_fGarbageCollection) {
        inst->DisconnectFromLists();
        if (releaseRoot) RemoveGlobalObject(inst);
    }
    // An instance that wasn't on the list has still left the id map and, with the collector on,
    // its object's lists and perhaps the root set. It is not freed, as this room didn't hold it.
    if (!member) return;
    if (!g_fGarbageCollection) delete inst;
}

void CRoom::RemovePersistentInstance(CInstance* inst, bool removeFromLayer) {
    if (!inst) return;
    CObjectKV* object = inst->m_pObject;
    // releaseRoot is false, so with the collector on the instance stays rooted and can outlive the
    // room. One on a UI layer keeps its layer element even when removeFromLayer is set.
    DeleteInstance(inst, false, removeFromLayer && !(inst->m_Instflags & INSTANCE_FLAG_UI_LAYER), true);
    inst->m_pObject = object;
}

// Searches both lists without looking at the flags and repeats until neither holds the instance.
// It only unlinks and gives up the root; the id map, the layer and the object's lists are left
// alone, and nothing is deleted.
void CRoom::RemoveDeadInstance(CInstance* inst) {
    for (SInstanceList* list : {&m_Deactive, &m_Active}) {
        while (list->Contains(inst)) {
            list->Unlink(inst);
            if (g_fGarbageCollection) RemoveGlobalObject(inst);
        }
    }
}

namespace {

// Takes one instance of `list` out and frees it (collector on: gives it up).
// `objectListLeft`: LeaveObjectListsTogether took it out of its object's lists.
void FreeFromList(CRoom* room, SInstanceList& list, CInstance* inst, bool objectListLeft = false) {
    // Unlike DeleteInstance, the caller names the list, and the instance must be on it. With the
    // collector off the pointer is dead after this call, so loops fetch their successor
    // beforehand.
    CLayerManager::RemoveInstance(room, inst);
    inst->RemoveFromIDMap();
    list.Unlink(inst);
    if (g_fGarbageCollection) {
        inst->DisconnectFromLists(objectListLeft);
        RemoveGlobalObject(inst);
    } else {
        delete inst;
    }
}

// Takes the instances of `list` that a clear frees (not the spared UI
// ones) out of their objects' lists, object by object, as their
// DisconnectFromLists would one by one: removed one by one, each moves the
// rest of its object's list. Only with the collector on, when every object
// an instance names is alive (DisconnectFromLists relies on that too);
// false when nothing was done.
bool LeaveObjectListsTogether(SInstanceList& list, bool spareUI) {
    if (!g_fGarbageCollection) return false;
    // Grouped by object in list order (the objects' removals touch
    // disjoint members, so their order does not matter).
    std::vector<CObjectKV*> objects;
    // Runs parallel to objects: members[i] holds the instances of objects[i], and group maps an
    // object to that index. A list with instances 1, 2, 4 of A and 3 of B gives {1, 2, 4} and {3}.
    std::vector<std::vector<CInstance*>> members;
    CHashMap<CObjectKV*, int, 3> group;
    CObjectKV* last = nullptr;
    int lastGroup = -1;
    for (CInstance* inst = list.m_pFirst; inst; inst = inst->m_pNextActive) {
        CObjectKV* object = inst->m_pObject;
        // The spare test has to match the one in the clearing loops. Otherwise an instance that
        // survives the clear would be missing from its object's list.
        if (!object || (spareUI && (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER))) continue;
        // Neighbours on the list often share an object, so the map is asked only when the object
        // changes. For A, A, B, A that is three lookups rather than four.
        if (object != last) {
            int at = 0;
            if (!group.Find(object, at)) {
                at = int(objects.size());
                group.Insert(object, at);
                objects.push_back(object);
                members.emplace_back().reserve(object->m_Instances.size());  // usually all of them go
            }
            last = object;
            lastGroup = at;
        }
        members[size_t(lastGroup)].push_back(inst);
    }
    for (size_t i = 0; i < objects.size(); ++i) objects[i]->RemoveInstances(members[i]);
    return true;
}

// The queues hold plain pointers to instances with a pending change. An instance must leave them
// before it is freed, or later queue processing would follow a dead pointer.
void LeaveChangeQueues(CInstance* inst) {
    if (!g_InstanceChangeDepth.empty()) Erase(g_InstanceChangeDepth, inst);
    if (!g_InstanceChangeArray.empty()) Erase(g_InstanceChangeArray, inst);
    if (!g_InstanceActivateDeactive.empty()) Erase(g_InstanceActivateDeactive, inst);
}

}  // namespace

void CRoom::ClearInstances(bool spareUI) {
    // The result is passed on to each DisconnectFromLists, so that an instance already taken out
    // of its object's lists isn't taken out a second time.
    const bool left = LeaveObjectListsTogether(m_Active, spareUI);
    for (CInstance* inst = m_Active.m_pFirst; inst;) {
        // Read before the body runs, because unlinking and freeing the instance would lose the way
        // to the next one.
        CInstance* next = inst->m_pNextActive;
        if (!(spareUI && (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER))) {
            LeaveChangeQueues(inst);
            FreeFromList(this, m_Active, inst, left);
        }
        inst = next;
    }
}

void CRoom::ClearDeactiveInstances(bool spareUI) {
    const bool left = LeaveObjectListsTogether(m_Deactive, spareUI);
    for (CInstance* inst = m_Deactive.m_pFirst; inst;) {
        CInstance* next = inst->m_pNextActive;
        if (!(spareUI && (inst->m_Instflags & INSTANCE_FLAG_UI_LAYER))) FreeFromList(this, m_Deactive, inst, left);
        inst = next;
    }
}

void CRoom::ClearManagedInstances() {
    for (CInstance* inst = m_Active.m_pFirst; inst;) {
        CInstance* next = inst->m_pNextActive;
        if (inst->m_Instflags & INSTANCE_FLAG_MANAGED) {
            // Managed instances are cleared even when persistent. The flag goes first, so the
            // steps that follow no longer see the instance as persistent.
            inst->m_Instflags &= ~INSTANCE_FLAG_PERSISTENT;
            LeaveChangeQueues(inst);
            FreeFromList(this, m_Active, inst);
        }
        inst = next;
    }
}

// Performs event 12, 0 on the active persistent instances. It removes none of them and leaves
// their flags as they are.
void CRoom::CleanPersistent() {
    for (CInstance* inst = m_Active.m_pFirst; inst; inst = inst->m_pNextActive)
        if (inst->m_Instflags & INSTANCE_FLAG_PERSISTENT) gamedata::Perform_Event(inst, inst, 12, 0);
}

void CRoom::RemoveMarked(bool useCurrentFrame) {
    // The comparison below is strict, so the + 1 lets the current frame count. At current frame
    // 120 the threshold is 121 and a destroy frame of 120 goes; with confirmed frame 115 one of
    // 114 goes and one of 115 waits.
    const int64_t threshold = useCurrentFrame ? g_RollbackCurrentFrame + 1 : g_RollbackConfirmedFrame;
    if (CInstance::ms_provisionallyDeadCount > 0) {
        for (CInstance* inst = m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
            if (!(inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY) || inst->i_destroyFrame >= threshold) continue;
            // With this flag the destruction goes through Command_Destroy. Without it, the
            // clean-up event and the marking are done here, so that the loop below removes the
            // instance in this same call.
            if (inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY_EVENT) {
                Command_Destroy(inst);
            } else {
                gamedata::Perform_Event(inst, inst, 12, 0);
                inst->m_Instflags |= INSTANCE_FLAG_MARKED;
                ++CInstance::ms_markedCount;
            }
            // Goes down once for each instance handled, so the whole pass is skipped when no
            // provisional deaths are left.
            --CInstance::ms_provisionallyDeadCount;
        }
    }
    // Read after the provisional pass so that it includes what that pass marked. It stays fixed
    // while ms_markedCount counts down, which keeps the two tree decisions in agreement.
    const int n = CInstance::ms_markedCount;
    // For many removals the trees are dropped and built once afterwards instead of being updated
    // for each instance: 250 marked instances go one by one, 251 trigger the rebuild.
    if (n >= 251) DeleteCollisionTrees();
    if (n > 0) {
        for (SInstanceList* list : {&m_Active, &m_Deactive}) {
            // The count drops with each removal. At zero the active list held all the marked
            // instances and the deactivated list needn't be walked.
            if (list == &m_Deactive && CInstance::ms_markedCount <= 0) break;
            for (CInstance* inst = list->m_pFirst; inst;) {
                CInstance* next = inst->m_pNextActive;
                if (inst->m_Instflags & INSTANCE_FLAG_MARKED) {
                    Erase(g_InstanceChangeDepth, inst);
                    DeleteInstance(inst, true, true, false);
                    --CInstance::ms_markedCount;
                }
                inst = next;
            }
        }
    }
    if (n >= 251) RebuildTree(false);
    CInstance::ms_markedCount = 0;
}

// Carries out activation changes that so far exist only as flags. INSTANCE_FLAG_DEACTIVATED is the
// wanted state, INSTANCE_FLAG_IN_DEACTIVATED_LIST the list the instance is on; after both loops
// the two agree. Moved instances go to the end of their new list, so switching one off and on
// again changes its place in the order.
void CRoom::UpdateActive() {
    for (CInstance* inst = m_Deactive.m_pFirst; inst;) {
        CInstance* next = inst->m_pNextActive;
        if (!(inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED)) {
            m_Deactive.Unlink(inst);
            m_Active.Append(inst);
            inst->m_Instflags &= ~INSTANCE_FLAG_IN_DEACTIVATED_LIST;
            if (inst->m_pObject) inst->m_pObject->AddInstance(inst);
            CLayerManager::UpdateInstanceActivation(Run_Room, inst);
        }
        inst = next;
    }
    // This walk also meets the instances the first loop has just appended. Their deactivated flag
    // is clear, so they stay.
    for (CInstance* inst = m_Active.m_pFirst; inst;) {
        CInstance* next = inst->m_pNextActive;
        if (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) {
            m_Active.Unlink(inst);
            m_Deactive.Append(inst);
            // An object's list holds its active instances, so the move has to be mirrored there,
            // just as the loop above adds the instance back.
            if (inst->m_pObject) inst->m_pObject->RemoveInstance(inst);
            inst->m_Instflags |= INSTANCE_FLAG_IN_DEACTIVATED_LIST;
            CLayerManager::UpdateInstanceActivation(Run_Room, inst);
        }
        inst = next;
    }
}

// ---------------------------------------------------------------------------
// Per-step layer update
// ---------------------------------------------------------------------------

int _GetSpriteFrames(int sprite) {
    CSprite* s = Sprite_Data(sprite);
    // A missing sprite gives 0, which WrapFrame turns into adding or subtracting nothing. A
    // skeleton sprite without data counts as one frame.
    if (!s) return 0;
    if (s->m_type != SPRITE_TYPE_SKELETON) return s->m_numFrames;
    if (!s->m_pSkeleton || !s->m_pSkeleton->HasData()) return 1;
    // The frames of its default animation (its first) at the sprite's rate,
    // to the nearest whole frame as skeleton_animation_get_frames counts
    // them (a second at 30 a second comes out a hair below 30).
    CSkeletonInstance skeleton(s->m_pSkeleton);
    skeleton.SelectAnimation(nullptr, true, nullptr);
    // Adding 0.5 before floor rounds to nearest: 29.9998 becomes 30 instead of 29.
    return int(std::floor(skeleton.FrameCount(s, 0) + 0.5f));
}

namespace {

// True when nothing on the layer animates: every element is an instance,
// whose own check only ever stops the rest of the layer.
bool OnlyInstances(const CLayer* layer) { return layer->m_elements.m_Tally == 0; }

// Wraps by one length at most, which is enough while a step is shorter than the animation. With 8
// frames, 8.5 becomes 0.5 and -0.25 becomes 7.75, but 20 becomes 12 and needs later steps to come
// back into range.
void WrapFrame(float& index, int frames) {
    const float n = float(frames);
    if (index >= n)
        index -= n;
    else if (index < 0)
        index += n;
}

}  // namespace

namespace {

// A sprite element whose sprite has a sequence: the head advances by the
// sequence's speed (per second or per game frame) times the element's, the
// sequence's loop mode keeps it inside, the frames track gives the image
// and the message keys passed are collected as sprite events.
void AnimateSequencedSprite(CLayerSpriteElement* s, const CSprite* sprite, sequences::CSequence* own, double fps) {
    const float previous = s->m_sequencePos;
    // A per-second speed is divided by the game's rate: 30 at 60 frames a second moves the head
    // 0.5 per step. The caller has already ruled out an fps of 0.
    const double speed = own->m_playbackSpeedType != 0 ? own->m_playbackSpeed : own->m_playbackSpeed / fps;
    float head = float(previous + speed * s->m_imageSpeed * s->m_sequenceDir);
    // The element keeps the direction a ping-pong bounce gave it, as an
    // instance does; else the head would bounce back forward every step.
    float direction = s->m_sequenceDir * s->m_imageSpeed;
    const float before = direction;
    bool finished = false, wrapped = false;
    sequences::HandleSequenceWrapping(own, head, direction, finished, wrapped);
    // Only a change of sign counts as a bounce. With m_sequenceDir 1 and image speed -1 the
    // direction is -1; a bounce makes it positive, m_sequenceDir becomes -1, and the next step's
    // product is positive as well. At speed 0 the direction has no sign to compare.
    if (s->m_imageSpeed != 0 && (direction < 0) != (before < 0)) s->m_sequenceDir = -s->m_sequenceDir;
    s->m_sequencePos = head;
    // A frames track with keyframes gives the image at the head: -1 where
    // no key is active (a gap between keys).
    if (Sprite_FrameKeys(sprite) != nullptr)
        s->m_imageIndex = float(Sequence_FrameAt(*own, *Sprite_FramesTrack(sprite), head));
    // Gets the position before and after the move, so that messages lying between the two are
    // found and not just those at the new head.
    sequences::HandleSpriteMessageEvents(own, s->m_id, fps, sprite->m_playbackSpeed, direction, previous, head);
}

}  // namespace

void CRoom::UpdateLayers() {
    const double fps = g_GameTimer.GetFPS();
    for (CLayer* layer = m_Layers.m_Layers.m_pFirst; layer; layer = layer->m_pNext) {
        // Scrolling comes before the instance-only test, so layers with nothing to animate still
        // move.
        layer->m_xoffset += layer->m_hspeed;
        layer->m_yoffset += layer->m_vspeed;
        if (OnlyInstances(layer)) continue;  // the walk below would change nothing
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) {
            if (e->m_type == eLayerElementType_Background) {
                CBackKV2* b = static_cast<CLayerBackgroundElement*>(e)->m_pBackground;
                if (!b) continue;
                // Speed type 1 is in frames per game step, anything else per second. At a rate of
                // 0 the per-second kind stands still, which avoids a division by zero.
                if (b->speedType == 1)
                    b->imageIndex += b->imageSpeed;
                else if (fps != 0)
                    b->imageIndex += float(b->imageSpeed / fps);
                WrapFrame(b->imageIndex, _GetSpriteFrames(b->index));
            } else if (e->m_type == eLayerElementType_Instance) {
                const CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
                // On a room-pass layer a deactivated instance ends the walk, so the elements after
                // it don't animate in this step.
                if (inst && (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) && layer->m_passKind == kPassRoom) break;
            } else if (e->m_type == eLayerElementType_Sprite) {
                // The sprite's playback speed, in frames per game frame
                // (speed type 1) or per second, times the element's speed;
                // a sprite with a sequence of its own plays that sequence.
                auto* s = static_cast<CLayerSpriteElement*>(e);
                const CSprite* sprite = Sprite_Data(s->m_spriteIndex);
                if (fps == 0 || !sprite) continue;
                if (sequences::CSequence* own = sprite->m_pSequence) {
                    AnimateSequencedSprite(s, sprite, own, fps);
                    continue;
                }
                const double perFrame = sprite->m_playbackSpeedType != 0 ? 1 : fps;
                // A per-second speed of 15 at 60 frames a second, with an element speed of 2,
                // advances the image by 0.5 per step.
                s->m_imageIndex += float(sprite->m_playbackSpeed / perFrame * s->m_imageSpeed);
                WrapFrame(s->m_imageIndex, _GetSpriteFrames(s->m_spriteIndex));
            } else if (e->m_type == eLayerElementType_Tilemap) {
                auto* t = static_cast<CLayerTilemapElement*>(e);
                const gamedata::CTileset* ts = gamedata::Tileset_Data(t->m_backgroundIndex);
                if (!ts || ts->framesPerTile <= 0 || ts->frameLength <= 0 || fps == 0) continue;
                // frameLength is in microseconds: 100000 means ten tile frames a second, or about
                // 0.167 per step at 60. The remainder below keeps the position under
                // framesPerTile, so with 4 frames 3.9 goes on to about 0.067.
                const double step = 1000000.0 / double(ts->frameLength) / fps;
                t->m_animationFrame = float(std::fmod(double(t->m_animationFrame) + step, double(ts->framesPerTile)));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Stored records, sequence and effect lists
// ---------------------------------------------------------------------------

int32_t CRoom::AddInstanceToStorage(float x, float y, int32_t object) {
    const uint64_t n = StoredCount();
    // One block holds the 8-byte count, then n + 1 record pointers, then n + 1 records. With two
    // old records the pointers take 24 bytes and the records start at byte 32. Since the pointers
    // lead into the same block, a single KV_FREE releases everything.
    const size_t size = 8 + size_t(n + 1) * (8 + sizeof(SStoredInstance));
    auto* table = static_cast<SStoredTable*>(KV_ALLOC(size));
    table->count = n + 1;
    auto* copies = reinterpret_cast<SStoredInstance*>(reinterpret_cast<uint8_t*>(table) + 8 + 8 * (n + 1));
    for (uint64_t i = 0; i < n; ++i) {
        const SStoredInstance* from = m_pStored->Records()[i];
        // Null entries stay null, so every record keeps its index.
        table->Records()[i] = from ? &copies[i] : nullptr;
        if (from) copies[i] = *from;
    }
    // Has to come after the copying, because it may free the table the old records were read from.
    ClearStorageInstances();
    SStoredInstance& r = copies[n];
    table->Records()[n] = &r;
    // Stored positions are whole numbers, cut towards zero: -3.7 becomes -3.
    r.x = int32_t(std::trunc(x));
    r.y = int32_t(std::trunc(y));
    r.objectIndex = object;
    r.id = Room_Get_maxid() + 1;
    Room_Set_maxid(r.id);
    r.creationCode = r.preCreateCode = -1;  // V4
    r.scaleX = r.scaleY = 1;
    r.imageSpeed = 1;
    r.imageIndex = 0;
    // AssignInstances reads this as a white blend with alpha 255/255, so the instance is drawn
    // opaque and untinted.
    r.colour = 0xFFFFFFFF;
    r.angle = 0;
    m_pStored = table;
    m_ownsTable = true;
    if (!g_DoneFirstRoomCreation && isFirstRoom(this)) AddToCreationOrderList(r.id, 256);
    return r.id;
}

void CRoom::ClearStorageInstances() {
    // Only a table this room allocated is freed; one that lies in the loaded game data is merely
    // let go.
    if (m_ownsTable && m_pStored && !MemoryInWad(m_pStored)) KV_FREE(m_pStored);
    m_pStored = nullptr;
    m_ownsTable = false;
}

void CRoom::AddSeqInstance(int32_t id) { m_seqInstances.push_back(id); }

// Fills the gap with the last id, so removal moves nothing else but doesn't keep the order: taking
// 4 from 4, 7, 9 leaves 9, 7. An unknown id is ignored, and of repeated ids only the first goes.
void CRoom::RemoveSeqInstance(int32_t id) {
    auto it = std::find(m_seqInstances.begin(), m_seqInstances.end(), id);
    if (it == m_seqInstances.end()) return;
    *it = m_seqInstances.back();
    m_seqInstances.pop_back();
}

// Each id is held at most once, which is why RemoveEffectLayerID can stop at its first match.
void CRoom::AddEffectLayerID(int32_t id) {
    if (std::find(m_effectLayerIDs.begin(), m_effectLayerIDs.end(), id) == m_effectLayerIDs.end())
        m_effectLayerIDs.push_back(id);
}

void CRoom::RemoveEffectLayerID(int32_t id) {
    auto it = std::find(m_effectLayerIDs.begin(), m_effectLayerIDs.end(), id);
    if (it == m_effectLayerIDs.end()) return;
    *it = m_effectLayerIDs.back();
    m_effectLayerIDs.pop_back();
}

// ---------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------

void CRoom::RunDestructionCleanUp() {
    for (CInstance* inst = m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
        // The mask contains 0x2, the deactivation request, so an active instance waiting to be
        // switched off is passed over here. The deactivated list below uses 0x2000041 without that
        // bit, since its instances normally carry it and would all be skipped.
        if (inst->m_Instflags & 0x2000043) continue;
        // Set before the event, so code that the event runs already sees the instance as handled.
        inst->m_Instflags |= INSTANCE_FLAG_DESTROY_RUN;
        gamedata::Perform_Event(inst, inst, 12, 0);
    }
    for (CInstance* inst = m_Deactive.m_pFirst; inst; inst = inst->m_pNextActive) {
        if (inst->m_Instflags & 0x2000041) continue;
        inst->m_Instflags |= INSTANCE_FLAG_DESTROY_RUN;
        gamedata::Perform_Event(inst, inst, 12, 0);
    }
    // Comes after the events, so that the persistent instances are still in the room while those
    // run. releaseRoot is false, so with the collector on they remain rooted.
    for (CInstance* inst : persinst) {
        if (!inst) continue;
        CObjectKV* object = inst->m_pObject;
        DeleteInstance(inst, false, !(inst->m_Instflags & INSTANCE_FLAG_UI_LAYER), true);
        inst->m_pObject = object;
    }
}

}  // namespace rooms
