#pragma once
// The clipboard behind clipboard_has_text, clipboard_get_text and
// clipboard_set_text: SDL's while its video runs (the desktop's clipboard
// under X11), else a text kept in this process (headless runs). Main thread.
#include <string>

namespace kvplatform {

// Whether the clipboard holds a non-empty text.
bool ClipboardHasText();
// The clipboard's text; "" when it holds none.
std::string ClipboardGetText();
// Replaces the clipboard's content with the text (null: the empty text).
void ClipboardSetText(const char* text);

// Fills the clipboard hooks of the runtime's window services.
void InstallClipboard();

}  // namespace kvplatform
