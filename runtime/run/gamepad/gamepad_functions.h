#pragma once
// The script built-ins over the pads (gamepad.h) and the controller database
// (gamepad_mapping.h). Every per-pad built-in takes the pad number first; a
// number outside the table gives the built-in's neutral result silently.
// Button and axis arguments are translated by the back end before the pad
// is asked (TranslateGamepadButtonM / TranslateGamepadAxisM).

// Registers gamepad_is_supported .. gamepad_get_option in their fixed order,
// then loads the controller database (GamepadMapping_LoadDatabase).
void InitGamepadFunctions();
