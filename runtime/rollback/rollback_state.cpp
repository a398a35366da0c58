/*
 * Turns the running game into a byte image of one frame and puts such an image back. SaveState and
 * LoadState handle the fields in the same order, so a change to one side needs the matching change
 * in the other. The instance part works on the running room's active list: with the id list of the
 * save it updates instances in place, without one LoadState first clears the managed instances and
 * all are made anew.
 */
#include "runtime/rollback/rollback_state.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "runtime/core/random.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/gamelib/game_functions.h"
#include "runtime/rollback/rollback_input.h"
#include "runtime/rollback/rollback_runtime.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/room_change.h"
#include "runtime/script/gc/gc_container.h"

namespace Rollback {

namespace {

// The mask also holds the two bits that must be clear, so one comparison with the managed bit
// leaves out instances already destroyed during rollback or marked.
constexpr uint32_t kManagedTest = INSTANCE_FLAG_MANAGED | INSTANCE_FLAG_ROLLBACK_DESTROY | INSTANCE_FLAG_MARKED;

CInstance* NewInstanceForRecord() {
    rooms::CRoom* room = rooms::Run_Room;
    return room ? room->AddInstance(0, 0, gamedata::g_DummyObjectIndex) : nullptr;
}

// Reads one record into a new room instance; false once the reader failed.
bool Resurrect(ByteReader& in, InstanceDeserializingContext& reader) {
    // The instance pointer is returned even when its record was cut short, so the reader's state
    // has to be tested too.
    return ResurrectManagedInstance(in, reader) && !in.Failed();
}

}  // namespace

CInstance* ResurrectManagedInstance(ByteReader& in, InstanceDeserializingContext& reader) {
    CInstance* inst = NewInstanceForRecord();
    if (!inst) {
        in.Fail("Rollback state cannot be loaded without a room");
        return nullptr;
    }
    reader.DeserializeInstance(inst, true);
    return inst;
}

std::vector<CInstance*> ManagedInstances() {
    std::vector<CInstance*> list;
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return list;
    for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive)
        if ((inst->m_Instflags & kManagedTest) == INSTANCE_FLAG_MANAGED) list.push_back(inst);
    return list;
}

// On failure the count and the earlier records stay in `out`, while `ids` is already complete.
bool SaveManagedInstances(ByteWriter& out, std::vector<int32_t>& ids, int& count) {
    const std::vector<CInstance*> list = ManagedInstances();
    ids.clear();
    ids.reserve(list.size() + 1);
    ids.push_back(int32_t(list.size()));
    for (CInstance* inst : list) ids.push_back(inst->i_id);
    count = int(list.size());
    InstanceSerializingContext writer(list);
    out.S32(count);
    for (CInstance* inst : list)
        if (!writer.SerializeInstance(out, inst)) return false;
    return true;
}

// After a load the field names the saved layer, while the room may still hold the instance in
// another. The field is set back to the real holder before the move, so that it agrees with the
// room when AddInstanceToLayer runs. If the saved layer no longer exists, nothing moves.
void RestoreInstanceLayer(CInstance* inst) {
    if (inst->m_nLayerID == -1) return;
    rooms::CRoom* room = rooms::Run_Room;
    rooms::CLayer* layer = room ? rooms::CLayerManager::GetLayerFromID(room, inst->m_nLayerID) : nullptr;
    if (!layer) return;
    const int32_t holding = rooms::CLayerManager::GetLayerIDForInstance(room, inst->i_id);
    if (holding == inst->m_nLayerID) return;
    inst->m_nLayerID = holding;
    rooms::CLayerManager::AddInstanceToLayer(room, layer, inst, 0);
}

bool LoadManagedInstances(ByteReader& in, const int32_t* ids, int idWords) {
    std::vector<int32_t> order;
    std::unordered_set<int32_t> listed;
    if (ids && idWords > 0 && ids[0] > 0) {
        // Never reads past the list: with ids[0] = 5 but idWords = 4, n is 3 and the last word
        // read is ids[3].
        const int32_t n = ids[0] < idWords ? ids[0] : idWords - 1;
        for (int32_t i = 0; i < n; ++i) {
            order.push_back(ids[i + 1]);
            listed.insert(ids[i + 1]);
        }
    }
    std::unordered_map<int32_t, CInstance*> kept;
    rooms::CRoom* room = rooms::Run_Room;
    if (room) {
        const int64_t frame = GetCurrentRollbackFrame();
        std::vector<CInstance*> destroy;
        for (CInstance* inst = room->m_Active.m_pFirst; inst; inst = inst->m_pNextActive) {
            // Tests the managed bit alone, unlike kManagedTest, so that instances destroyed during
            // rollback are found here and can be revived.
            if (!(inst->m_Instflags & INSTANCE_FLAG_MANAGED)) continue;
            if (!listed.empty() && listed.count(inst->i_id)) {
                kept[inst->i_id] = inst;
            } else if (!(inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY) || inst->i_destroyFrame > frame) {
                destroy.push_back(inst);
            }
        }
        // Destroying waits until the walk is over, because clean-up events run script code while
        // the active list would still be in use.
        for (CInstance* inst : destroy) {
            // An instance destroyed during rollback comes back to the plain
            // destroy, which then runs its clean-up and marks it.
            if (inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY) {
                inst->m_Instflags &= ~(INSTANCE_FLAG_ROLLBACK_DESTROY | INSTANCE_FLAG_ROLLBACK_DESTROY_EVENT);
                if (CInstance::ms_provisionallyDeadCount > 0) --CInstance::ms_provisionallyDeadCount;
            }
            DoInstanceDestroy(inst, inst, -1, false, true);
        }
    }
    InstanceDeserializingContext reader(in, order);
    const int32_t count = in.S32();
    if (in.Failed()) return false;
    // An id list of just {0} does not come here: it takes the other branch with an empty order and
    // loads nothing.
    if (order.empty() && (!ids || idWords <= 0)) {
        if (!in.CheckCount(count, 194, "instance count")) return false;
        for (int32_t i = 0; i < count; ++i)
            if (!Resurrect(in, reader)) return false;
    } else {
        // Records carry no separate index: the id at each position belongs to the next record, so
        // every path through the loop must consume exactly one.
        for (int32_t id : order) {
            auto it = kept.find(id);
            if (it == kept.end()) {
                if (!Resurrect(in, reader)) return false;
                continue;
            }
            CInstance* inst = it->second;
            // Taken before the record is read, which can overwrite the flags; the count of
            // provisionally dead instances drops only if the bit went from set to clear.
            const bool revived = (inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY) != 0;
            if (!reader.DeserializeInstance(inst, false)) return false;
            if (revived && !(inst->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY) &&
                CInstance::ms_provisionallyDeadCount > 0)
                --CInstance::ms_provisionallyDeadCount;
            RestoreInstanceLayer(inst);
        }
    }
    // Runs once, after the last record, when all instances of the image exist.
    reader.PerformPostfix();
    return true;
}

bool DeserializeInstances(ByteReader& in, std::vector<CInstance*>& out) {
    const int32_t count = in.S32();
    if (!in.CheckCount(count, 194, "instance count")) return false;
    InstanceDeserializingContext reader(in, {});
    for (int32_t i = 0; i < count; ++i) {
        CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        AddGlobalObject(inst);
        // Appended before its record is read, so after a failure the caller's FreeDetached also
        // reaches the half-read instance.
        out.push_back(inst);
        if (!reader.DeserializeInstance(inst, true)) return false;
    }
    return true;
}

void FreeDetached(std::vector<CInstance*>& instances) {
    for (CInstance* inst : instances) delete inst;
    instances.clear();
}

// A failed save still returns an image; the failure shows only in `error`, where an earlier
// message is kept. instanceBytes includes the count word, so it is 4 with no instances.
std::vector<uint8_t> SaveState(std::vector<int32_t>& ids, int& instanceBytes, int& instanceCount, std::string* error) {
    ByteWriter out;
    out.U64(uint64_t(multiplayerVars.current_frame));
    out.S32(Current_Room);
    const size_t start = out.Size();
    instanceCount = 0;
    const bool ok = SaveManagedInstances(out, ids, instanceCount);
    instanceBytes = int(out.Size() - start);
    if (!ok && error && error->empty()) *error = "Rollback state could not be written";
    const InputBuffer& inputs = GetInputState();
    out.Raw(inputs.GetBuffer(), size_t(inputs.GetSize()));
    RndState random;
    GetRndState(random);
    out.Raw(&random, sizeof random);
    return out.Take();
}

bool LoadState(const uint8_t* data, size_t size, const int32_t* ids, int idWords, std::string* error) {
    ByteReader in(data, size);
    const int64_t frame = int64_t(in.U64());
    const int32_t room = in.S32();
    if (in.Failed()) {
        if (error) *error = in.Error();
        return false;
    }
    // Set before the instances load, because LoadManagedInstances compares destroy frames with it.
    // From here on a false return leaves the new frame number in place.
    multiplayerVars.current_frame = frame;
    SetCurrentRollbackFrame(frame);
    // Only a load without ids follows the image's room number. The switch comes before the
    // clearing, so that the room being cleared is the one that receives the new instances.
    if (!ids) {
        if (room != Current_Room) {
            if (!rooms::Room_Exists(room)) {
                if (error) *error = "Rollback state names room " + std::to_string(room) + ", which does not exist";
                return false;
            }
            SwitchRoom(room);
        }
        if (rooms::CRoom* r = rooms::Run_Room) r->ClearManagedInstances();
    }
    if (!LoadManagedInstances(in, ids, idWords)) {
        if (error) *error = in.Failed() ? in.Error() : "Rollback state's instances could not be read";
        return false;
    }
    InputBuffer& inputs = GetInputState();
    // The length comes from the live buffer, not from the image, so both must agree on it. Input
    // is read straight into place, whereas the random state waits in a local until the whole image
    // has been read.
    in.Bytes(inputs.GetBuffer(), size_t(inputs.GetSize()));
    RndState random;
    in.Bytes(&random, sizeof random);
    if (in.Failed()) {
        if (error) *error = in.Error();
        return false;
    }
    SetRndState(random);
    return true;
}

}  // namespace Rollback
