#pragma once
// The graphics built-ins' registration: 332 rows in a fixed order (display
// and window, draw state and colour, primitives, asset information, text,
// fonts and textures, sprite and surface drawing, skeletal sprites, vector
// sprite settings, the debug overlay). They take consecutive registry
// indices; two names of one colour/color pair share one function.
#include "runtime/script/call/registry.h"

struct SGraphicFunctionRow {
    const char* name;
    TRoutine fn;
    int argc;      // -1: any number
    bool standIn;  // the body is not written yet (see graphic_functions.cpp)
};

inline constexpr int kGraphicFunctionRows = 332;
// The rows in registration order.
const SGraphicFunctionRow* GraphicFunctionRows();

// Registers the rows; third in InitKVLFunctions.
void InitGraphicFunctions();
