#pragma once
// The keyboard and mouse phases of the step: key, key-press and key-release
// events from the step-stable input state, then button, enter/leave and
// wheel events of the mouse. Main thread only.

void HandleKeyboard();
void HandleMouse();
