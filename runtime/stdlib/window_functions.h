#pragma once
// The window and clipboard rows of the miscellaneous table: window_handle,
// window_device, window_post_message; clipboard_has_text,
// clipboard_set_text, clipboard_get_text. Main thread.
#include <string>

#include "runtime/script/value/value.h"

// What the platform's window provides; filled by the platform layer. A null
// hook: no window (null pointers) and a clipboard inside this process.
struct SVXWindowServices {
    void* (*windowHandle)() = nullptr;  // the main window object
    void* (*glContext)() = nullptr;     // the game view's GL context
    bool (*clipboardHasText)() = nullptr;
    std::string (*clipboardGetText)() = nullptr;
    void (*clipboardSetText)(const char* text) = nullptr;
};
extern SVXWindowServices g_WindowServices;

void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowD3DDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowPostMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// window_handle, window_device, window_post_message.
void InitWindowFunctions();
// clipboard_has_text, clipboard_set_text, clipboard_get_text.
void InitClipboardFunctions();
