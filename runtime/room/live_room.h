#pragma once
// The live room: what CRoom does while it runs (live_room.cpp) and the
// process-wide room state it keeps. Main thread only.
//
//  V1. Every instance of a live room sits in exactly one of its two lists:
//      active, or deactivated (flag 0x80000). Both lists' instances are in
//      the id map (CInstance::ms_ID2Instance).
//  V2. Instances are only marked for removal during a step (flag 0x1,
//      CInstance::ms_markedCount) and freed together by RemoveMarked; 251 or
//      more at once drop the collision trees and rebuild them after.
//  V3. With the collector on, the room never deletes an instance: it stops
//      being a collector root and the collector frees it. With it off the
//      room deletes it at once.
//  V4. Stored records that room_instance_add appends carry code entry -1 in
//      both code fields, so the instances made from them run no code (code
//      entry 0 belongs to whatever made it first).
#include <cstdint>
#include <vector>

#include "runtime/room/room_record.h"

namespace rooms {

// The room that runs (the frame loop's; set while a room is destroyed).
// Assigning it also points the game layer's view (g_pRunRoom) at it.
class CRunRoomSlot {
public:
    CRunRoomSlot& operator=(CRoom* room) {
        m_room = room;
        g_pRunRoom = room;
        return *this;
    }
    operator CRoom*() const { return m_room; }
    CRoom* operator->() const { return m_room; }

private:
    CRoom* m_room = nullptr;
};
extern CRunRoomSlot Run_Room;

// Live copies by room index, kept while persistent rooms are away (the
// frame loop's; null where there is none).
extern std::vector<CRoom*> Run_Room_List;

// The instances a room change carries into the next room (the frame loop
// fills it), and whether the first room of the order has been made yet
// (false at start).
extern std::vector<CInstance*> persinst;
extern bool g_DoneFirstRoomCreation;

// Gives the instance's object the inherited collision mark 0x20 when an
// ancestor has one of the two marks (0x08, 0x20) and the object has neither.
void InheritCollisionMark(CInstance* inst);

// The room the layer built-ins act on: the current room for target -1;
// else the target's persistent live copy, its template, or the current room.
CRoom* GetTargetRoomObj();

// Frames of a sprite: 0 when it does not exist; a skeletal sprite's default
// animation (1 without skeleton data); else its frame count.
int _GetSpriteFrames(int sprite);

}  // namespace rooms
