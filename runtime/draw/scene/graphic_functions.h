#pragma once
// The graphics built-ins' registration: 332 rows in a fixed order (display
// and window, draw state and colour, primitives, asset information, text,
// fonts and textures, sprite and surface drawing, skeletal sprites, vector
// sprite settings, the debug overlay). They take consecutive registry
// indices; two names of one colour/color pair share one function.
#include "runtime/script/call/registry.h"

// The debug-view built-ins' bodies: they live in the debug overlay (a layer
// above this one), whose services fill this before the built-ins are
// registered. A row whose body is unset registers a body that raises
// "debug views are not part of this program".
struct SDebugViewBuiltins {
    TRoutine refCreate = nullptr;
    TRoutine view = nullptr;
    TRoutine section = nullptr;
    TRoutine slider = nullptr;
    TRoutine dropDown = nullptr;
    TRoutine watch = nullptr;
    TRoutine sameLine = nullptr;
    TRoutine button = nullptr;
    TRoutine textInput = nullptr;
    TRoutine checkbox = nullptr;
    TRoutine colour = nullptr;  // dbg_colour and dbg_color
    TRoutine text = nullptr;
    TRoutine textSeparator = nullptr;
    TRoutine sprite = nullptr;
    TRoutine viewDelete = nullptr;
    TRoutine viewExists = nullptr;
    TRoutine sectionDelete = nullptr;
    TRoutine sectionExists = nullptr;
    TRoutine sliderInt = nullptr;
    TRoutine addFontGlyphs = nullptr;
    TRoutine spriteButton = nullptr;
    TRoutine setView = nullptr;
    TRoutine setSection = nullptr;
    TRoutine controlDelete = nullptr;
    TRoutine controlExists = nullptr;
};
extern SDebugViewBuiltins g_DebugViewBuiltins;

struct SGraphicFunctionRow {
    const char* name;
    TRoutine fn;
    int argc;      // -1: any number
    bool standIn;  // the body is not written yet (see graphic_functions.cpp)
    // Set: the body is this member of g_DebugViewBuiltins (fn unused).
    TRoutine SDebugViewBuiltins::*overlay = nullptr;
};

inline constexpr int kGraphicFunctionRows = 332;
// The rows in registration order.
const SGraphicFunctionRow* GraphicFunctionRows();

// Registers the rows; third in InitKVLFunctions.
void InitGraphicFunctions();
