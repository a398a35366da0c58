#pragma once
// The pieces of the two text fields' events (include after app/code.h):
// those both fields run alike, and each field's left press and draw, which
// the others call (the right press performs the left press).
#include "app/code.h"
#include "app/text/script_text.h"

#include <vector>

namespace tavrin::text {

// The defaults both fields share, and the first blink.
void FieldDefaults(CInstance* self, CInstance* other);
// Alarm 0: the caret's blink phase flips.
void Blink(CInstance* self);
// Destroys the text fields `fields` (those that exist) with their smart-text
// objects, found in one search for all of them: the search visits every
// instance waiting for its activation, so a panel tearing down thousands of
// woken fields searches once, not once a field.
void DestroyFields(CInstance* self, CInstance* other, const std::vector<double>& fields);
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

// The events both fields run alike: the caret blink, destruction, the draw
// and draw end (with the field's own draw), the left press (its own), the
// right press, the second click and typing.
#define TAVRIN_TEXT_FIELD_EVENTS(object, draw, leftPress)                                   \
    KVL_EVENT(object, Alarm, 0) {                                                           \
        KVL_ENTER_EVENT();                                                                  \
        ::tavrin::text::Blink(self);                                                        \
    }                                                                                       \
    KVL_EVENT(object, Destroy, 0) {                                                         \
        KVL_ENTER_EVENT();                                                                  \
        ::tavrin::text::FieldDestroyed(self, other);                                        \
    }                                                                                       \
    KVL_EVENT(object, Draw, 0) {                                                            \
        KVL_ENTER_EVENT();                                                                  \
        draw(self, other);                                                                  \
    }                                                                                       \
    KVL_EVENT(object, Draw, 73) {                                                           \
        KVL_ENTER_EVENT();                                                                  \
        if (::tavrin::text::TextView(KVL_SELF(draw_rule)) == "draw_end") draw(self, other); \
    }                                                                                       \
    KVL_EVENT(object, Mouse, 53) {                                                          \
        KVL_ENTER_EVENT();                                                                  \
        leftPress(self, other);                                                             \
    }                                                                                       \
    KVL_EVENT(object, Mouse, 54) {                                                          \
        KVL_ENTER_EVENT();                                                                  \
        ::tavrin::text::FieldRightPress(self, other);                                       \
    }                                                                                       \
    KVL_EVENT(object, Other, 22) {                                                          \
        KVL_ENTER_EVENT();                                                                  \
        ::tavrin::text::FieldSecondClick(self, other);                                      \
    }                                                                                       \
    KVL_EVENT(object, Other, 10) {                                                          \
        KVL_ENTER_EVENT();                                                                  \
        ::tavrin::text::FieldTyping(self, other);                                           \
    }
