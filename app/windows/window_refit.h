#pragma once
// The full window when its room changes size with the program's window
// (include after app/code.h).
class CInstance;

namespace tavrin::windows {

// The window (self) laid out again for its room's new size as it is when
// it opens: sized for its room, capped to it (window_rules.h W1), centred
// (W2) and arranged (its user event 3), so that its close box, footer
// buttons and grip stay in the room. A size the user gave it by its grip
// gives way to the opening size; the add-student window fits its message
// again at its next step.
void FitWindowToRoom(CInstance* self, CInstance* other);

}  // namespace tavrin::windows
