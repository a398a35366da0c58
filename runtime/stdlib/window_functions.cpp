// Window pointers and the clipboard.
#include "runtime/stdlib/window_functions.h"

#include "runtime/core/seams.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// Gives scripts the main window's native pointers and a text clipboard. The pointer and clipboard
// functions look at the hooks in g_WindowServices on each call and fall back when a hook is null:
// to null pointers for the window, to a string kept in this process for the clipboard. The two
// Init functions register everything under its script name.
SVXWindowServices g_WindowServices;
KV_SEAM(g_WindowServices, windowHandle, glContext, clipboardHasText, clipboardGetText, clipboardSetText);

namespace {

std::string g_ProcessClipboard;  // without a platform clipboard

}  // namespace

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetPtr(&result, g_WindowServices.windowHandle ? g_WindowServices.windowHandle() : nullptr);
}

void F_WindowD3DDevice(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetPtr(&result, g_WindowServices.glContext ? g_WindowServices.glContext() : nullptr);
}

// Accepts the call and does nothing; the result stays as the caller set it.
void F_WindowPostMessage(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetBool(&result,
              g_WindowServices.clipboardHasText ? g_WindowServices.clipboardHasText() : !g_ProcessClipboard.empty());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* text = VXGetString(args, 0);
    VXSetReal(&result, 0);
    // Each clipboard hook is tested by itself, so the three must be filled together: with this one
    // alone, text would go to the platform while the has-text test still looked at
    // g_ProcessClipboard.
    if (g_WindowServices.clipboardSetText)
        g_WindowServices.clipboardSetText(text);
    else
        g_ProcessClipboard = text;
}

void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // With no text on the clipboard the result stays as the caller set it.
    const bool has =
        g_WindowServices.clipboardHasText ? g_WindowServices.clipboardHasText() : !g_ProcessClipboard.empty();
    if (!has) return;
    if (g_WindowServices.clipboardGetText)
        VXCreateString(&result, g_WindowServices.clipboardGetText());
    else
        VXCreateString(&result, g_ProcessClipboard);
}

void InitWindowFunctions() {
    Function_Add("window_handle", F_WindowHandle, 0, false);
    Function_Add("window_device", F_WindowD3DDevice, 0, false);
    Function_Add("window_post_message", F_WindowPostMessage, 1, false);
}

void InitClipboardFunctions() {
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0, false);
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1, false);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0, false);
}
