#pragma once
// The pieces of the two text fields' events (include after app/code.h):
// those both fields run alike, and each field's left press and draw, which
// the others call (the right press performs the left press).
#include "app/code.h"

namespace tavrin::text {

// The defaults both fields share, and the first blink.
void FieldDefaults(CInstance* self, CInstance* other);
// Alarm 0: the caret's blink phase flips.
void Blink(CInstance* self);
// Destroy: the field's smart-text objects, then its surface.
void FieldDestroyed(CInstance* self, CInstance* other);
// Global right press: focus, caret and the context menu.
void FieldRightPress(CInstance* self, CInstance* other);
// User event 12: the word around the caret selected.
void FieldSecondClick(CInstance* self, CInstance* other);
// Any key, after the field's own guards: one editing run.
void FieldKeys(CInstance* self, CInstance* other);
// User event 0: keyboard_string typed into the field.
void FieldTyping(CInstance* self, CInstance* other);

void LineLeftPress(CInstance* self, CInstance* other);
void MultiLeftPress(CInstance* self, CInstance* other);
void DrawLine(CInstance* self, CInstance* other);
void DrawMulti(CInstance* self, CInstance* other);

}  // namespace tavrin::text
