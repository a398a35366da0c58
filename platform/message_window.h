#pragma once
// The message and text-entry windows drawn with GL inside the game view, and
// the per-tick poll of the panels' helper processes. Main thread only.
//
//  M1. While a window is up the program is in message mode: the runtime is
//      paused (Run_Paused) and each tick draws the window in place of a
//      runtime frame (UpdateRenderMessageWindow inside the delegate's frame
//      bracket). Closing it (a button clicked, or Return in text entry)
//      leaves message mode, unpauses the runtime and clears the platform's
//      key tables. Once the program is ending (delegate state 12 or 13) the
//      next pass closes it without an answer.
//  M2. The blocking entry points (Message_ShowMessage, Message_GetString)
//      run their own loop until the window closes: pump the window's events,
//      one frame bracket with a draw pass, then wait 0.05 s. Without a GL
//      context nothing can be shown: they log and return at once.
//  M3. Texts are drawn cut at a UTF-8 character boundary within 250 bytes
//      (message, entry) or 100 bytes (buttons).
//  M4. Text entry consumes the key down edges it acts on, so a key acts once
//      per press although nothing else clears edges in message mode.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gl_standin.h"

namespace kvplatform {

// A GL message or text-entry window is up: the delegate draws it each tick
// in place of a runtime frame.
bool MessageWindow_InMessageMode();
// One draw and input pass of the window that is up.
void UpdateRenderMessageWindow();
// Once a tick: collects the answers of panels shown by helper processes.
void Panels_Tick();

// ---- The window's record ---------------------------------------------------------

// A button image: frame 0 normal, 1 under the pointer, 2 pressed; frame 0
// stands for missing frames.
struct MessageButtonSprite {
    standin::STexture frames[3];
    int count = 0;
    int width = 0, height = 0;
};

enum EMessageMode : int { kMessageButtons = 0, kMessageTextEntry = 1 };

// How a window closed: the button index (0-2), or -1 for Return in text
// entry and for a window closed by the program's end.
using MessageWindowDone = void (*)(int button, const std::string& text);

// ---- Entry points ------------------------------------------------------------------

// A message with up to three buttons (empty text: no button); blocks until a
// button is clicked (M2). Always 0; while the game is quitting it only logs.
int Message_ShowMessage(const char* text, const char* button1, const char* button2, const char* button3);
// A prompt with an entry field holding `defaultText` and an "Ok" button;
// blocks until it closes (M2), then copies the entry into `output` (at most
// outputSize - 1 bytes, cut at a character boundary, terminated). Without a
// context the default is copied.
void Message_GetString(const char* prompt, const char* defaultText, char* output, size_t outputSize);
// Null clears. The caller keeps the texture / sprite alive while set.
void Message_SetBackground(const standin::STexture* background);
void Message_SetButtonSprite(const MessageButtonSprite* sprite);

// Opens a window without waiting (the panels' GL fallback): message mode at
// once, `done` called when it closes. Replaces a window that is up (its
// `done` is not called).
void MessageWindow_Open(int mode, const char* text, const char* button1, const char* button2, const char* button3,
                        const char* entryText, MessageWindowDone done);
// Leaves message mode without an answer (the program is ending); `done` is
// called with button -1 and the entry text.
void MessageWindow_Close();

// Position and size in game-view pixels; 0 = the default (middle half).
void MessageWindow_SetGeometry(int x, int y, int width, int height);
// The game view's render size, used when there is no window to ask (the
// surfaceless context of the tests).
void MessageWindow_SetRenderSize(int width, int height);
void MessageWindow_RenderSize(int* width, int* height);
// Between two passes of a blocking window (M2): pumps the window's events
// for 0.05 s. False when the program is asked to end (the delegate was told).
bool MessageWindow_Wait();
// Replaces what MessageWindow_Wait does; null restores it.
void MessageWindow_SetWait(bool (*wait)());
// The GL windows can be shown: there is a GL context, or a test forced them
// (its drawing then goes to whatever context is current).
bool MessageWindow_CanShow();
void MessageWindow_ForceShowable(bool force);
// The text being entered.
const std::string& MessageWindow_EntryText();

// ---- Layout (pure) -----------------------------------------------------------------

struct MessageRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
// The window rectangle in a render size of W x H for a set geometry.
MessageRect MessageWindowRect(int renderWidth, int renderHeight, int x, int y, int width, int height);
// The rectangles of the buttons with text, in order (n of them, 0-3), in
// window rectangle `r`; `sprite` null for drawn buttons.
int MessageButtonRects(const MessageRect& r, int mode, const bool hasText[3], const MessageButtonSprite* sprite,
                       MessageRect out[3]);
// Bytes of `text` that fit in maxBytes without splitting a character.
size_t Utf8CutLength(const char* text, size_t maxBytes);

// ---- Drawing and input shared with the GL file panel ----------------------------------

// A drawn button (no sprite): its fill by pointer and mouse button (idleFill
// when the pointer is elsewhere), a black outline, the label cut to 100
// bytes and centred.
void MessageWindow_DrawButton(const MessageRect& rect, const std::string& label, bool inside, bool down,
                              uint32_t idleFill = 0x404040);
// A key's down edge, consumed (M4).
bool MessageWindow_TakeKeyEdge(int key);
// Enters / leaves the paused state of a GL window (M1) without opening one:
// the runtime paused, the key edges the game already saw dropped; on leaving,
// the platform's key tables cleared.
void MessageWindow_Pause();
void MessageWindow_Resume();

// ---- High-score entry ----------------------------------------------------------------

void beginFrameHighScore();
void endFrameHighScore();
// Keys 28-127 whose down edge is set: the edge is cleared; key 46 (Delete)
// and 8 (Backspace) remove the last typed character, others append their
// code while the text holds at most 1023 characters.
void processHighScoreChars();

}  // namespace kvplatform
