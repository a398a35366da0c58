// Debug output and the overlay switches.
#include "runtime/stdlib/debug_output_functions.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/string_functions.h"

// Turns script calls into console text and overlay switch changes. The message built-ins reduce
// their arguments to one text, which passes through VXKVL_show_debug_message to PrintText, the one
// place that writes to the console and hands the text to the debugger hook. The overlay built-ins
// draw nothing: they edit bits and numbers in g_DebugOverlay, which is_debug_overlay_open reads
// back. The call stack built-in stands apart and walks the linked list of stack traces into a
// script array.
SDebugOverlayState g_DebugOverlay;
void (*g_pDebugAddTag)(int kind, const char* text) = nullptr;
KV_SEAM_POINTER(g_pDebugAddTag);

namespace {

constexpr size_t kLineBytes = 1024;  // printed as one line
constexpr int kPieceBytes = 1023;    // pieces of longer texts

// Cuts long text so that just the last piece ends the line. 1024 bytes go out in one call, while
// 1025 become a piece of 1023 and a final one of 2. The loop stops once 1023 or fewer remain, so
// the final piece of a long text is never empty: 2046 bytes give two pieces of 1023.
void PrintText(const char* text, size_t length) {
    size_t at = 0;
    if (length > kLineBytes)
        for (; length - at > size_t(kPieceBytes); at += kPieceBytes)
            rel_csol->OutputText(text + at, kPieceBytes, false);
    rel_csol->OutputText(text + at, length - at, true);
    // The hook receives the whole text once, uncut and without a length, so it relies on the
    // terminating zero.
    if (g_pDebugAddTag != nullptr) g_pDebugAddTag(1, text);
}

// An explicit undefined counts as left out, which lets a script skip an earlier argument and still
// pass a later one. The count is tested first because args[i] may not exist.
bool Given(int argc, const RValue* args, int i) { return argc > i && KindOf(&args[i]) != VALUE_UNDEFINED; }

}  // namespace

void VXKVL_show_debug_message(const RValue& value) {
    if (const char* text = RValueText(&value)) {
        PrintText(text, std::strlen(text));
        return;
    }
    // A value without direct text is converted; the temporary owns the characters and must outlive
    // the print.
    const VXValueText text(value);
    PrintText(text.c_str(), size_t(text.length()));
}

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) {
        PrintText("", 0);
        return;
    }
    // Further arguments matter just when the first is a string, which then serves as the template;
    // otherwise they are ignored and the first value is printed alone.
    if (argc < 2 || args[0].kind != VALUE_STRING) {  // the whole kind word
        VXKVL_show_debug_message(args[0]);
        return;
    }
    RValue text;
    text.kind = VALUE_UNDEFINED;
    StringFromArguments(text, argc, args, true);
    VXKVL_show_debug_message(text);
    FREE_RValue(&text);
}

void F_ShowDebugMessageExt(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1 || KindOf(&args[0]) != VALUE_STRING) {
        VXError("show_debug_message_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || KindOf(&args[1]) != VALUE_ARRAY) {
        VXError("show_debug_message_ext :: argument 1 is not an array");
        return;
    }
    RValue text;
    text.kind = VALUE_UNDEFINED;
    F_StringExt(text, self, other, argc, args);
    VXKVL_show_debug_message(text);
    FREE_RValue(&text);
}

// Left-out arguments behave in two ways: the switches, scale and alpha keep their earlier values,
// whereas the two gamepad settings fall back to their defaults on every call.
void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    SDebugOverlayState& o = g_DebugOverlay;
    const uint32_t shownMinimised = SDebugOverlayState::kShown | SDebugOverlayState::kFrameRate;
    if (Given(argc, args, 0)) {
        if (VXGetBool(args, 0)) {
            o.displayFlags |= shownMinimised;
            o.minimisedFlags |= shownMinimised;
        } else {
            // Only the shown bit goes; the window bits stay set for the next time the overlay
            // opens.
            o.displayFlags &= ~SDebugOverlayState::kShown;
        }
    }
    if (Given(argc, args, 1)) {
        if (VXGetBool(args, 1))
            o.minimisedFlags |= shownMinimised;
        else
            o.minimisedFlags &= ~SDebugOverlayState::kFrameRate;
    }
    if (Given(argc, args, 2)) o.frameScale = std::clamp(VXGetFloat(args, 2), 0.5f, 4.0f);
    if (Given(argc, args, 3)) o.alpha = std::clamp(VXGetFloat(args, 3), 0.0f, 1.0f);
    o.gamepadNavigation = Given(argc, args, 4) ? VXGetBool(args, 4) : true;
    o.gamepadIndex = Given(argc, args, 5) ? VXGetInt32(args, 5) : -1;
}

void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetBool(&result, (g_DebugOverlay.displayFlags & SDebugOverlayState::kShown) != 0);
}

void F_ShowDebugLog(RValue&, CInstance*, CInstance*, int, RValue* args) {
    // Both bits move together, so switching the log off also clears the shown bit that
    // is_debug_overlay_open tests.
    const uint32_t bits = SDebugOverlayState::kShown | SDebugOverlayState::kLog;
    if (VXGetBool(args, 0))
        g_DebugOverlay.displayFlags |= bits;
    else
        g_DebugOverlay.displayFlags &= ~bits;
}

void F_VMGetCallStack(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int maximum = argc > 0 ? VXGetInt32(args, 0) : 100;
    int depth = 0;
    for (SVXStackTrace* t = SVXStackTrace::s_pStart; t != nullptr; t = t->pNext) ++depth;
    // A negative maximum yields no frames, leaving an array that holds just the closing 0.
    const int frames = std::max(0, std::min(depth, maximum));
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    ARRAY_SetCapacity(array, frames + 1);
    SVXStackTrace* t = SVXStackTrace::s_pStart;
    for (int i = 0; i < frames; ++i, t = t->pNext) {
        RValue& cell = array->m_Array[i];
        cell.kind = VALUE_UNDEFINED;
        const char* name = t->pName != nullptr ? t->pName : "";
        if (t->line < 0) {
            VXCreateString(&cell, name);
        } else {
            char text[512];
            // Stored lines count from 0, so a stored 11 prints as "name:12"; a negative line means
            // none is known. Text beyond 511 characters is cut.
            std::snprintf(text, sizeof text, "%s:%d", name, t->line + 1);
            VXCreateString(&cell, text);
        }
    }
    array->m_Array[frames].val = 0;
    array->m_Array[frames].flags = 0;
    array->m_Array[frames].kind = VALUE_REAL;
    array->length = frames + 1;
    VXSetArray(&result, array);
}

void InitDebugOutputFunctions() {
    Function_Add("show_debug_message", F_ShowDebugMessage, -1, false);
    Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2, false);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, -1, false);
    Function_Add("is_debug_overlay_open", F_IsDebugOverlayOpen, 0, false);
    Function_Add("show_debug_log", F_ShowDebugLog, 1, false);
}

void InitCallStackFunction() { Function_Add("debug_get_callstack", F_VMGetCallStack, 0, false); }
