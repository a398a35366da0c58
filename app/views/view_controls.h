#pragma once
// What the calendar controllers share of their header controls and their
// guards (include after app/code.h): making a text or picture button at the
// controller's right edge, a press read, the look of a radio pair, and the
// states in which the controls and the wheel do nothing.
#include "runtime/kvl/kvl.h"

namespace tavrin::views {

// A button made at (x + w, y) of the calling controller on `layer`: a text
// as wide as the text in the button font and two rows more, two rows high;
// or a picture two rows square.
VXRValue HeaderTextButton(CInstance* self, CInstance* other, const char* text, const char* layer);
VXRValue HeaderPictureButton(CInstance* self, CInstance* other, double sprite, const char* layer);
// A question or statement dialog is open.
bool DialogOpen(CInstance* self, CInstance* other);
// The pointer lies inside the text toolbar's open menu.
bool InToolbarMenu(CInstance* self, CInstance* other);
// A live control with its press flag set.
bool Pressed(CInstance* self, CInstance* other, const VXRValue& button);
// The radio pair's look: the chosen button filled, the other outlined.
void RadioLook(CInstance* self, CInstance* other, const VXRValue& button, bool chosen);
// The side panel is shown and the pointer is over it.
bool OverShownPanel(CInstance* self, CInstance* other);

}  // namespace tavrin::views
