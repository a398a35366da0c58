#pragma once
// The rollback frames the room's removal of destroyed managed instances
// reads: the frame being simulated and the last one every player confirmed
// (the frame loop's SetCurrentRollbackFrame and SetConfirmedRollbackFrame
// write them), and the number of instances destroyed during a rollback game
// and kept until their frame is confirmed (flag 0x100000; the game
// library's destroy counts them in, the removal and a state load out).
#include <cstdint>

namespace rooms {

extern int64_t g_RollbackCurrentFrame;
extern int64_t g_RollbackConfirmedFrame;
extern int g_provisionallyDeadCount;

}  // namespace rooms
