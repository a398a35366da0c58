#pragma once
// The state image of one rollback frame and the managed instances in it:
//   u64 frame, s32 room, s32 N, N instance records (rollback_image.h), the
//   input state (rollback_input.h), the 72-byte random state.
// Beside it the id list: N + 1 native s32, N then the saved instances' ids.
//
//  G1. Managed instances are those whose flags & 0x300001 == 0x200000, taken
//      from the running room's active list in list order.
//  G2. Loading with an id list keeps the listed instances that still exist
//      (reviving one destroyed during rollback), re-creates with new ids
//      those that are gone, and destroys at once (clean-up event, no destroy
//      event) managed instances created after the save. Without a list (a
//      state from elsewhere) every saved instance is re-created.
//  G3. Loading an image from elsewhere checks it as rollback_image.h R4
//      says; the load then fails (false) with a script error naming the
//      offset.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/rollback/rollback_image.h"

class CInstance;

namespace Rollback {

constexpr size_t kRandomStateBytes = 72;
constexpr size_t kStateHeaderBytes = 12;  // frame and room

// The managed instances of the running room (G1).
std::vector<CInstance*> ManagedInstances();

// Writes N and the records; fills the id list and N.
bool SaveManagedInstances(ByteWriter& out, std::vector<int32_t>& ids, int& count);
// Reads N and the records (G2). `ids`: the id list words, or null.
bool LoadManagedInstances(ByteReader& in, const int32_t* ids, int idWords);
// A new instance of the dummy object at (0, 0) of the current room with the
// next record read into it (create = true); null without a room.
CInstance* ResurrectManagedInstance(ByteReader& in, InstanceDeserializingContext& reader);
void RestoreInstanceLayer(CInstance* inst);
// N and the records into new free-standing instances (not in any room),
// appended to `out`; the caller deletes them (FreeDetached).
bool DeserializeInstances(ByteReader& in, std::vector<CInstance*>& out);
void FreeDetached(std::vector<CInstance*>& instances);

// The whole image of the current frame, and its id list.
std::vector<uint8_t> SaveState(std::vector<int32_t>& ids, int& instanceBytes, int& instanceCount, std::string* error);
// Puts the game into the state of an image; false with the reason.
bool LoadState(const uint8_t* data, size_t size, const int32_t* ids, int idWords, std::string* error);

}  // namespace Rollback
