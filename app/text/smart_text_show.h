#pragma once
// Smart-text editors paint only into their own surfaces; the panel whose
// fields hold them shows them (include after app/code.h).

namespace tavrin::text {

// Draws the surface of every smart-text editor into the current draw
// target, at its position relative to (`left`, `top`), the panel's corner:
// the editors with a closed drop-down first, then the one whose drop-down
// is open (the last such one), so that it lies over the others.
void ShowSmartTexts(CInstance* self, CInstance* other, double left, double top);

}  // namespace tavrin::text
