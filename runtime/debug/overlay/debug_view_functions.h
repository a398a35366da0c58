#pragma once
// The debug-view built-ins (ref_create, dbg_view ... dbg_control_exists):
// their bodies, handed to the graphics table's registration.

// Fills g_DebugViewBuiltins (runtime/draw/scene/graphic_functions.h); part of
// the overlay's services, before the built-ins are registered.
void InstallDebugViewBuiltins();
