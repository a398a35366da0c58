/*
 * Declares the built-ins and the two functions that register them by script name. The handlers
 * share one signature, which lets the registry hold them alike: the answer goes into result, and
 * argc tells how many entries of args may be read.
 */
#pragma once
// GUI-size and application-surface built-ins over the GUI space record
// (runtime/core/gui_space.h). Main thread.
#include "runtime/script/value/value.h"

// Handlers only pass pointers to it, so the incomplete type is enough here.
class CInstance;

// display_set_gui_size, display_get_gui_width, display_get_gui_height,
// display_set_gui_maximise, display_set_gui_maximize.
void InitGUISizeFunctions();
// application_surface_draw_enable, application_surface_is_draw_enabled,
// application_get_position, application_surface_enable,
// application_surface_is_enabled.
void InitApplicationSurfaceFunctions();

void F_Vexo_SetGUISize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Unlike the size setter, this one leaves result untouched.
void F_Vexo_SetGUIMaximise(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_GetGUIWidth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Vexo_GetGUIHeight(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Returns an array of four reals, in the order Get_FullScreenOffset fills its outputs.
void F_ApplicationGetPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KVLApplicationSurfaceDrawEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_KVLApplicationSurfaceIsDrawEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AppSurfaceEnable(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AppSurfaceIsEnabled(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
