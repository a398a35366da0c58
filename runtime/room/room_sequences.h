#pragma once
// The "Sequence" layer a room's data makes from its sequence list.
#include <cstdint>

namespace rooms {

class CRoom;

// `part` is the list as the data file holds it: a 32-bit count (already
// checked against the image as `count`), then that many sequence indices.
// Nothing for a null room or part or a count of 0; indices naming no live
// sequence are skipped.
void BuildRoomSequences(CRoom* room, const void* part, uint32_t count);

}  // namespace rooms
