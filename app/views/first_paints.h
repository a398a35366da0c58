#pragma once
// A page brings the day/week view all its blocks and checklists at once. Their
// first pictures are painted over the next frames, so that no frame waits
// for all of them: at least kFirstPaintsAFrame a frame, and more while the
// frame's work has taken less than kFirstPaintWindow microseconds of the
// runtime's clock (on the virtual clock of runs that repeat exactly no time
// passes within a frame, so every one fits). A part told no keeps its
// `update` and is neither painted nor stamped until its turn.
#include <cstdint>

namespace tavrin::views {

inline constexpr int kFirstPaintsAFrame = 8;
inline constexpr int64_t kFirstPaintWindow = 5000;
// True when one more first picture may be painted in this frame (it is
// counted).
bool FirstPaintFits();

}  // namespace tavrin::views
