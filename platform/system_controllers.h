#pragma once
// The system's game controllers over SDL's game-controller layer, which the
// runtime's gamepad fall-back polls when its own back end cannot start
// (g_SystemControllers, gamepad.h). Pad slot i (0-3) follows entry i of SDL's
// device list, so when a controller goes the ones after it move down a slot.
//
//  C1. Profiles: a controller whose mapping has both sticks is extended (26
//      buttons, 4 axes), one with a mapping is standard (21 buttons, no
//      axes), any other joystick is unrecognised (connected, never fed).
//  C2. Button slots: 0-5 A, B, X, Y, left and right shoulder; 6 menu (the
//      extended profile's start button, else pause); 7-10 d-pad up, down,
//      left, right; 11-20 the pressed forms of 0-5 and 7-10; extended only:
//      21-22 the triggers (0..1), 23-24 right and left stick buttons, 25 the
//      options (back) button, the last three when the mapping has them.
//      Axis slots (extended): left x, left y, right x, right y, -1..1 with up
//      negative. Slots a step leaves unfilled keep their values.
//  C3. Pause: the start button's down edge, seen by exactly one poll.
//  C4. A slot connects with SDL's name for its controller as the device id
//      ("iOS Extended Controller" or "iOS Standard Controller" when SDL has
//      none) and disconnects with an empty one; the id is set only while
//      connecting.
//  C5. Translation: values below 0x8000 are slots already; 0x8001-0x8010 the
//      button constants (the triggers, 0x8007-0x8008, extended only),
//      0x8011-0x8014 the axis constants (extended only); -1 for anything
//      else, a slot above 3 or a slot without a profile.
//  C6. Main thread only.
#include <cstdint>

namespace kvplatform {

// C1, per slot: 0 none or unrecognised, 1 standard, 2 extended.
int SystemControllerPadType(int pad);
int32_t TranslateSystemControllerButton(int pad, int button);
int32_t TranslateSystemControllerAxis(int pad, int axis);

// Fills the runtime's system-controller hooks (g_SystemControllers).
void InstallSystemControllers();

}  // namespace kvplatform
