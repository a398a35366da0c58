#pragma once
// The gamepad back end over SDL's joysticks: every joystick SDL reports gets
// a pad slot (the first free one; the table starts with four and grows); its
// mapping is found by SDL's 16-byte joystick GUID with the name check-sum
// (bytes 2-3) cleared, as the controller database writes GUIDs.
//
//  G1. A pad with a mapping holds the standard layout: buttons 0-15 the
//      sixteen standard buttons in the order of the script constants, then
//      guide, misc1, paddle1-4 and touchpad; axes 0-3 the two sticks
//      (left h, left v, right h, right v); each value computed by the mapping
//      from the raw values. A pad without one holds the raw buttons and axes.
//      Hats are always the raw hats.
//  G2. Script constants translate to the standard indices (32769 + k ->
//      button k, 32785 + k -> axis k); raw indices below 32768 pass
//      unchanged; other constants give -1.
//  G3. Raw axes are SDL's 16-bit values over 32767, clamped to -1..1; raw
//      buttons 0 or 1.
//  G4. When SDL's joystick subsystem cannot start, init fails and the
//      runtime's four-pad fall-back serves (gamepad.h).

namespace kvplatform {

// Fills the runtime's gamepad back end (g_GamepadBackend) with this one.
void InstallSdlGamepad();

}  // namespace kvplatform
