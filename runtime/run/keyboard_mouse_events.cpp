// STAND-IN until the keyboard and mouse phases land.
#include "runtime/run/keyboard_mouse_events.h"

void HandleKeyboard() {}
void HandleMouse() {}
