#pragma once
// The rollback frames the room's removal of destroyed managed instances
// reads: the frame being simulated and the last one every player confirmed
// (the frame loop's SetCurrentRollbackFrame and SetConfirmedRollbackFrame
// write them). The instances kept until their frame is confirmed are
// counted by CInstance::ms_provisionallyDeadCount.
#include <cstdint>

namespace rooms {

extern int64_t g_RollbackCurrentFrame;
extern int64_t g_RollbackConfirmedFrame;

}  // namespace rooms
