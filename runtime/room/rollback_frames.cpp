/*
 * Defines the two shared frame counters, both starting at 0.
 */
#include "runtime/room/rollback_frames.h"

namespace rooms {

int64_t g_RollbackCurrentFrame = 0;
int64_t g_RollbackConfirmedFrame = 0;

}  // namespace rooms
