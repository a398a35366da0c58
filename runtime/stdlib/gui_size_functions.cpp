/*
 * Script built-ins over the one shared g_GuiSpace record. The setters turn script arguments into
 * flags or sizes and either write a field directly or pass them to a GuiSpace function; the
 * getters read the record back as a real, with flags as 1 or 0. Script code reaches them by name
 * once the two Init functions have put them in the registry.
 */
#include "runtime/stdlib/gui_size_functions.h"

#include "runtime/core/gui_space.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

// A missing argument reads as 0, so a flag setter called with none turns its flag off.
double ArgReal(int argc, RValue* args, int i) { return argc > i ? VXGetReal(args, i) : 0; }

}  // namespace

void F_KVLApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Numbers become flags at a threshold: 1 and 0.51 switch drawing on, while 0.5, 0 and
    // negatives switch it off.
    g_GuiSpace.surfaceAutoDraw = ArgReal(argc, args, 0) > 0.5;
}

void F_KVLApplicationSurfaceIsDrawEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_GuiSpace.surfaceAutoDraw ? 1 : 0);
}

void F_AppSurfaceEnable(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    GuiSpace_SurfaceEnable(ArgReal(argc, args, 0) > 0.5);
}

void F_AppSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, g_GuiSpace.surfaceEnabled ? 1 : 0);
}

void F_Vexo_SetGUISize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    GuiSpace_SetSize(argc > 0 ? VXGetInt32(args, 0) : 0, argc > 1 ? VXGetInt32(args, 1) : 0);
    VXSetReal(&result, 0);
}

void F_Vexo_SetGUIMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    double values[4] = {};
    // Reads at most four arguments. The slots left over stay 0, and argc goes along with them so
    // that a passed 0 can be told from a filler.
    for (int i = 0; i < argc && i < 4; ++i) values[i] = VXGetReal(args, i);
    GuiSpace_SetMaximise(argc, values);
}

void F_Vexo_GetGUIWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, GuiSpace_Width()); }

void F_Vexo_GetGUIHeight(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, GuiSpace_Height());
}

void F_ApplicationGetPos(RValue& result, CInstance*, CInstance*, int, RValue*) {
    int edges[4];
    Get_FullScreenOffset(&edges[0], &edges[1], &edges[2], &edges[3]);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // Room must exist before the loop, which writes the elements by index straight into m_Array.
    ARRAY_SetCapacity(array, 4);
    for (int i = 0; i < 4; ++i) {
        array->m_Array[i].val = edges[i];
        // The kind goes with the value: it marks the slot as holding a real, so that val is the
        // member to read.
        array->m_Array[i].kind = VALUE_REAL;
    }
    // The loop bypasses any append call, so the length is set by hand to match the four filled
    // slots.
    array->length = 4;
    VXSetArray(&result, array);
}

void InitGUISizeFunctions() {
    Function_Add("display_set_gui_size", F_Vexo_SetGUISize, 2, false);
    Function_Add("display_get_gui_width", F_Vexo_GetGUIWidth, 0, false);
    Function_Add("display_get_gui_height", F_Vexo_GetGUIHeight, 0, false);
    // Both spellings lead to the same handler; a change to one row belongs in the other too.
    Function_Add("display_set_gui_maximise", F_Vexo_SetGUIMaximise, 2, false);
    Function_Add("display_set_gui_maximize", F_Vexo_SetGUIMaximise, 2, false);
}

void InitApplicationSurfaceFunctions() {
    Function_Add("application_surface_draw_enable", F_KVLApplicationSurfaceDrawEnable, 1, false);
    Function_Add("application_surface_is_draw_enabled", F_KVLApplicationSurfaceIsDrawEnabled, 0, false);
    Function_Add("application_get_position", F_ApplicationGetPos, 0, false);
    Function_Add("application_surface_enable", F_AppSurfaceEnable, 1, false);
    Function_Add("application_surface_is_enabled", F_AppSurfaceIsEnabled, 0, false);
}
