#pragma once
// The room built-ins that describe and copy whole rooms: room_get_info (a
// room as one script struct, from its stored template or its live copy)
// and room_duplicate.
#include "runtime/script/value/value.h"

class CInstance;

// (room, views, instances, layers, layer elements, tilemap data, live):
// the options default to true (live to false); undefined counts as the
// default; arguments past argc are not read.
void F_RoomGetInfo(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A copy of the room appended to the table; its views' cameras stop being
// room cameras. A missing room gives the room reference -1.
void F_RoomDuplicate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
