/*
 * Runs one modal message window, drawn with the game's own renderer, with up to three buttons and
 * an optional text field. Opening it fills the shared s_window and pauses the run; each
 * UpdateRenderMessageWindow call then lays out, draws and reads keys and mouse in a single pass. A
 * click, Return or a close leaves message mode, resumes the run and calls the opener's callback.
 * The blocking entry points drive that pass themselves between the delegate's frame begin and end
 * until the mode is left. High-score typing at the end shares only the platform key edges.
 */
#include "platform/message_window.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/app_delegate.h"
#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/sdl_input.h"
#include "runtime/core/console.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"

namespace kvplatform {

namespace {

// Limits what is drawn, not what is held: the entry string itself may grow past it and is handed
// back whole.
constexpr size_t kTextLimit = 250;    // message and entry text, bytes (M3)
constexpr size_t kButtonLimit = 100;  // button text, bytes (M3)
constexpr uint32_t kBlack = 0x000000;

struct SButton {
    bool bMouseWasDownOver = false;  // the mouse button was down at the previous draw
    std::string text;                // empty: no button
};

// The single window's state. Opening replaces the texts, the callback and the buttons' mouse
// memory, while geometry, background and button sprite stay in force for later windows until they
// are set again. Both pointers are borrowed, so what they name must outlive its use here.
struct SWindowMessage {
    bool bIsInMessageMode = false;
    int messageMode = kMessageButtons;
    int positionX = 0, positionY = 0, width = 0, height = 0;  // 0: default
    const standin::STexture* backgroundTexture = nullptr;
    std::string message;
    std::string getStringText;
    const MessageButtonSprite* buttonSprite = nullptr;
    SButton button[3];
    int nButtonHit = -1;
    MessageWindowDone done = nullptr;
};

SWindowMessage s_window;
int s_blink = 0;  // drives the caret
int s_renderWidth = 0, s_renderHeight = 0;
bool (*s_wait)() = nullptr;
bool s_forceShowable = false;

// Utf8CutLength works on the C string, so the result also ends at an embedded zero byte.
std::string Cut(const std::string& text, size_t limit) { return text.substr(0, Utf8CutLength(text.c_str(), limit)); }

// Removes the last character (a whole UTF-8 sequence).
void PopCharacter(std::string* text) {
    if (text->empty()) return;
    // Steps back over continuation bytes (10xxxxxx) to the lead byte. For "a" followed by the two
    // bytes C3 A9, end goes from 2 to 1 and the erase leaves "a".
    size_t end = text->size() - 1;
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
    text->erase(end);
}

// Lines of `text` broken at "\n" and, within wrapWidth, at blanks.
std::vector<std::string> WrapLines(const std::string& text, float wrapWidth) {
    // There is at least one line in the result, even for empty text, and EntryPass relies on that
    // when it calls back(). A wrapWidth of 0 or less breaks at newlines only.
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t newline = text.find('\n', start);
        const std::string paragraph = text.substr(start, newline == std::string::npos ? std::string::npos : newline - start);
        std::string line;
        size_t word = 0;
        // The <= lets an empty paragraph run once and gives a trailing blank a last, empty piece.
        // "a " thus stays "a ", so the caret moves on after a typed space; leading blanks are
        // lost, because joining to an empty line adds none.
        while (word <= paragraph.size()) {
            size_t blank = paragraph.find(' ', word);
            if (blank == std::string::npos) blank = paragraph.size();
            const std::string piece = paragraph.substr(word, blank - word);
            const std::string joined = line.empty() ? piece : line + " " + piece;
            // A word wider than wrapWidth is not split: with the line still empty it is taken
            // whole and sticks out. Otherwise the line so far is pushed and the word starts the
            // next one, the blank between them being dropped.
            if (!line.empty() && wrapWidth > 0 && standin::TextWidth(joined.c_str()) > wrapWidth) {
                lines.push_back(line);
                line = piece;
            } else {
                line = joined;
            }
            word = blank + 1;
        }
        lines.push_back(line);
        if (newline == std::string::npos) break;
        start = newline + 1;
    }
    return lines;
}

// Callers centre the whole block by its widest line; shorter lines share that left edge rather
// than being centred one by one.
float WrappedWidth(const std::vector<std::string>& lines) {
    float widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, standin::TextWidth(line.c_str()));
    return widest;
}

// Lines `separation` pixels apart from (x, y).
void DrawLines(const std::vector<std::string>& lines, int x, int y, int separation) {
    for (size_t i = 0; i < lines.size(); ++i)
        standin::DrawText(float(x), float(y + int(i) * separation), lines[i].c_str(), kBlack, 1.0f);
}

void Outline(const MessageRect& r, uint32_t colour) {
    const float x1 = float(r.x), y1 = float(r.y), x2 = float(r.x + r.width), y2 = float(r.y + r.height);
    standin::FillRect(x1, y1, x2, y1 + 1, colour, 1.0f);
    standin::FillRect(x1, y2 - 1, x2, y2, colour, 1.0f);
    standin::FillRect(x1, y1, x1 + 1, y2, colour, 1.0f);
    standin::FillRect(x2 - 1, y1, x2, y2, colour, 1.0f);
}

void Fill(const MessageRect& r, uint32_t colour) {
    standin::FillRect(float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height), colour, 1.0f);
}

bool TakeKeyEdge(int key) { return MessageWindow_TakeKeyEdge(key); }

void EnterMessageWindowMode(int mode) {
    s_window.messageMode = mode;
    s_window.bIsInMessageMode = true;
    MessageWindow_Pause();
}

// Leaves message mode (M1) and tells the opener.
void ExitMessageWindowMode(int button) {
    // The state is settled before the callback runs, since it may open another window. Clearing
    // the flag or the callback, or resuming the run, after the call would undo what that new
    // window had just set.
    s_window.bIsInMessageMode = false;
    s_window.nButtonHit = button;
    MessageWindow_Resume();
    MessageWindowDone done = s_window.done;
    s_window.done = nullptr;
    // A copy: `done` may open the next window, which replaces the texts.
    const std::string text = s_window.getStringText;
    if (done) done(button, text);
}

// Resetting the buttons also forgets bMouseWasDownOver, so a press seen by the previous window
// cannot count as a click in the next one before a draw has seen the button down again.
void ReleaseOldMessageData() {
    s_window.message.clear();
    s_window.getStringText.clear();
    for (SButton& b : s_window.button) b = {};
}

void DrawButtonLabel(const MessageRect& rect, const std::string& label) {
    const std::vector<std::string> lines = WrapLines(Cut(label, kButtonLimit), float(rect.width));
    DrawLines(lines, rect.x + rect.width / 2 - int(WrappedWidth(lines)) / 2, rect.y, 10);
}

// Text entry (mode 1): the field, the caret and the keys. True when Return
// went down.
bool EntryPass(const MessageRect& r) {
    // The field is 20 pixels high, inset 40 on each side and centred vertically. In a window 320 x
    // 240 at (160, 120) it starts at (200, 230) and is 240 wide.
    const int left = r.x + 40, w = r.width - 80, y = r.y + r.height / 2 - 10;
    standin::FillRect(float(left), float(y), float(left + w), float(y + 20), 0xC0C0C0, 1.0f);
    const std::string shown = Cut(s_window.getStringText, kTextLimit);
    const std::vector<std::string> lines = WrapLines(shown, float(w - 20));
    DrawLines(lines, left + 10, y, 20);
    // Counts draws, not time: the caret shows in one draw out of three.
    if (++s_blink % 3 == 0) {
        const int textWidth = int(standin::TextWidth(lines.back().c_str()));
        standin::FillRect(float(left + 10 + textWidth), float(y + 2), float(left + 12 + textWidth), float(y + 18),
                          kBlack, 1.0f);
    }
    std::string& text = s_window.getStringText;
    // Backspace deletes too: it is the delete key of these keyboards.
    if (TakeKeyEdge(46)) PopCharacter(&text);
    if (TakeKeyEdge(8)) PopCharacter(&text);
    // The key codes of letters and digits equal their ASCII values, so letters are entered as
    // capitals. Keys pressed within the same frame are appended in code order, not in the order
    // they were pressed.
    for (int key = 65; key <= 90; ++key)
        if (TakeKeyEdge(key)) text.push_back(char(key));
    for (int key = 48; key <= 57; ++key)
        if (TakeKeyEdge(key)) text.push_back(char(key));
    if (TakeKeyEdge(32)) text.push_back(' ');
    return TakeKeyEdge(13);
}

// The buttons: drawn, and the index of a clicked one (-1 none).
int ButtonsPass(const MessageRect& r) {
    bool hasText[3];
    // Packs the buttons in use to the front: with texts on buttons 0 and 2, shown is {0, 2}, and
    // slot 1 of the layout belongs to button 2. The index returned is the button's, not the
    // slot's.
    int shown[3], n = 0;
    for (int i = 0; i < 3; ++i) {
        hasText[i] = !s_window.button[i].text.empty();
        if (hasText[i]) shown[n++] = i;
    }
    // No texts: an OK button at the single position, so the window can close.
    if (n == 0) shown[n++] = 0;
    MessageRect rects[3];
    MessageButtonRects(r, s_window.messageMode, hasText, s_window.buttonSprite, rects);
    const bool down = (g_DoMouseButton & 1u) != 0;
    int clicked = -1;
    for (int slot = 0; slot < n; ++slot) {
        SButton& button = s_window.button[shown[slot]];
        const MessageRect& rect = rects[slot];
        const bool inside = rect.Contains(g_MouseX, g_MouseY);
        // A click is the release, seen as down at the previous draw and up at this one, with the
        // pointer inside now. If rectangles overlap, the first one wins.
        if (!down && button.bMouseWasDownOver && inside && clicked < 0) clicked = shown[slot];
        const std::string label = button.text.empty() ? "OK" : button.text;
        if (const MessageButtonSprite* sprite = s_window.buttonSprite) {
            // Frames are 0 idle, 1 pointer over, 2 pressed; a sprite with fewer frames falls back
            // to 0.
            int frame = !inside ? 0 : down ? 2 : 1;
            if (frame >= sprite->count) frame = 0;
            standin::DrawTexture(sprite->frames[frame], float(rect.x), float(rect.y), float(rect.x + rect.width),
                                 float(rect.y + rect.height));
            DrawButtonLabel(rect, label);
        } else {
            MessageWindow_DrawButton(rect, label, inside, down);
        }
        // Stored after the test above, for the next draw, and wherever the pointer is, so a press
        // begun outside counts when it is released over the button.
        button.bMouseWasDownOver = down;
    }
    return clicked;
}

// Handles events for about 50 ms and returns true, or returns false at once when the user quits.
// This pause also paces the blocking loop.
bool DefaultWait() {
    const Uint32 deadline = SDL_GetTicks() + 50;
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) {
        SDL_Delay(50);
        return true;
    }
    SDL_Event event;
    while (true) {
        // The unsigned subtraction read as a signed number stays right when the tick counter
        // wraps. Recomputing it each time keeps a stream of events from extending the wait.
        const int left = int(deadline - SDL_GetTicks());
        if (left <= 0) return true;
        if (!SDL_WaitEventTimeout(&event, left)) continue;
        if (event.type == SDL_QUIT) {
            Delegate_RequestEnd();
            return false;
        }
        if (event.type == SDL_WINDOWEVENT)
            MainWindow_HandleEvent(event.window);
        else
            SDLInput_HandleEvent(event);
    }
}

// The blocking loop (M2); a program that ends takes the window away.
void RunUntilClosed() {
    while (s_window.bIsInMessageMode) {
        Delegate_BeginFrame();
        UpdateRenderMessageWindow();
        Delegate_EndFrame();
        // The pass above may have closed the window; leaving here avoids one more wait after its
        // last frame.
        if (!s_window.bIsInMessageMode) break;
        if (!MessageWindow_Wait()) MessageWindow_Close();
    }
}

// Null texts become empty ones. The old strings are cleared first, so the arguments must not point
// into the window's own texts, such as the result of MessageWindow_EntryText.
void SetTexts(const char* text, const char* b1, const char* b2, const char* b3, const char* entry) {
    ReleaseOldMessageData();
    s_window.message = text ? text : "";
    s_window.button[0].text = b1 ? b1 : "";
    s_window.button[1].text = b2 ? b2 : "";
    s_window.button[2].text = b3 ? b3 : "";
    s_window.getStringText = entry ? entry : "";
}

}  // namespace

// ---- Layout ------------------------------------------------------------------------

size_t Utf8CutLength(const char* text, size_t maxBytes) {
    // Looks one byte past the limit, enough to tell whether the text is longer without scanning
    // all of it. With "a", C3, A9 and a limit of 2, the byte at 2 is a continuation, so the cut
    // moves back to 1.
    const size_t length = strnlen(text, maxBytes + 1);
    if (length <= maxBytes) return length;
    size_t cut = maxBytes;
    // Back to the start of the character that the limit splits.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

// Zero selects the default for that value alone, so 0 cannot be asked for as a position. A 640 x
// 480 view with all zeros gives (160, 120) and 320 x 240.
MessageRect MessageWindowRect(int renderWidth, int renderHeight, int x, int y, int width, int height) {
    // Each chosen separately, in single precision.
    const float w = float(renderWidth), h = float(renderHeight);
    MessageRect r;
    r.x = x != 0 ? x : int(w / 4);
    r.y = y != 0 ? y : int(h / 4);
    r.width = width != 0 ? width : int(w / 2);
    r.height = height != 0 ? height : int(h / 2);
    return r;
}

// Fills only the first `count` entries of out, in the order of the buttons that have text. For a
// 320 x 240 window at (0, 0) with two texts and no sprite, each is 80 wide, the centres are 106
// and 212, and the rectangles start at x 66 and 172, y 200.
int MessageButtonRects(const MessageRect& r, int mode, const bool hasText[3], const MessageButtonSprite* sprite,
                       MessageRect out[3]) {
    int n = 0;
    for (int i = 0; i < 3; ++i) n += hasText[i] ? 1 : 0;
    const int count = std::max(n, 1);  // one position even without texts
    const int bw = sprite ? sprite->width : r.width / (2 * count);
    const int bh = sprite ? sprite->height : 20;
    for (int i = 0; i < count; ++i) {
        int centre;
        if (mode == kMessageTextEntry)
            centre = 3 * r.width / 4;
        else if (count == 1)
            centre = r.width / 2;
        else
            centre = (i + 1) * (r.width / (count + 1));
        out[i] = {r.x + centre - bw / 2, r.y + r.height - 20 - bh, bw, bh};
    }
    return count;
}

// ---- Drawing and input shared with the GL file panel ----------------------------------

void MessageWindow_DrawButton(const MessageRect& rect, const std::string& label, bool inside, bool down,
                              uint32_t idleFill) {
    Fill(rect, !inside ? idleFill : down ? 0xC0C0C0 : 0xC0C0FF);
    Outline(rect, kBlack);
    DrawButtonLabel(rect, label);
}

// The edge may sit on the platform side or, when the frame bracket ran the
// input transfer, on the runtime side.
bool MessageWindow_TakeKeyEdge(int key) {
    // Reads both sides, then clears both, so one press is reported once even if it was seen on
    // each. The key indexes the two arrays unchecked.
    const bool edge = g_mac_keysDownEdge[key] || g_IO_KeyPressed[key];
    g_mac_keysDownEdge[key] = 0;
    g_IO_KeyPressed[key] = 0;
    return edge;
}

// The pause is a plain flag, not a count: one MessageWindow_Resume ends it however many calls set
// it. Presses the runtime had already taken in are dropped, so they do not reach the window as
// input.
void MessageWindow_Pause() {
    Run_Paused = true;
    std::memset(g_IO_KeyPressed, 0, sizeof g_IO_KeyPressed);
}

void MessageWindow_Resume() {
    Run_Paused = false;
    IO_PlatformClearKeys();
}

// ---- The window --------------------------------------------------------------------

bool MessageWindow_InMessageMode() { return s_window.bIsInMessageMode; }

const std::string& MessageWindow_EntryText() { return s_window.getStringText; }

void MessageWindow_SetGeometry(int x, int y, int width, int height) {
    s_window.positionX = x;
    s_window.positionY = y;
    s_window.width = width;
    s_window.height = height;
}

void MessageWindow_SetRenderSize(int width, int height) {
    s_renderWidth = width;
    s_renderHeight = height;
}

void MessageWindow_RenderSize(int* width, int* height) {
    *width = s_renderWidth;
    *height = s_renderHeight;
    // With a window, its drawable size replaces the stored one, which serves only when there is
    // none.
    if (SDL_Window* window = MainWindow_Sdl()) SDL_GL_GetDrawableSize(window, width, height);
}

bool MessageWindow_Wait() { return (s_wait ? s_wait : DefaultWait)(); }

void MessageWindow_SetWait(bool (*wait)()) { s_wait = wait; }

bool MessageWindow_CanShow() { return s_forceShowable || GLView_HasContext(); }

void MessageWindow_ForceShowable(bool force) { s_forceShowable = force; }

// Returns at once; the caller must keep calling UpdateRenderMessageWindow, and `done` gets the
// button index, or -1 for Return or a close. The blocking entry points pass no callback and loop
// instead.
void MessageWindow_Open(int mode, const char* text, const char* button1, const char* button2, const char* button3,
                        const char* entryText, MessageWindowDone done) {
    SetTexts(text, button1, button2, button3, entryText);
    s_window.done = done;
    EnterMessageWindowMode(mode);
}

void MessageWindow_Close() {
    if (s_window.bIsInMessageMode) ExitMessageWindowMode(-1);
}

void UpdateRenderMessageWindow() {
    if (!s_window.bIsInMessageMode) return;
    // The program is ending (its window was closed): the window goes, so the
    // delegate's ticks run the shutdown.
    if (Delegate_State() == kStateEnding || Delegate_State() == kStateEnded) {
        MessageWindow_Close();
        return;
    }
    int renderWidth = 0, renderHeight = 0;
    MessageWindow_RenderSize(&renderWidth, &renderHeight);
    standin::BeginDraw(renderWidth, renderHeight);
    const MessageRect r = MessageWindowRect(renderWidth, renderHeight, s_window.positionX, s_window.positionY,
                                            s_window.width, s_window.height);
    if (s_window.backgroundTexture && s_window.backgroundTexture->id != 0)
        standin::DrawTexture(*s_window.backgroundTexture, float(r.x), float(r.y), float(r.x + r.width),
                             float(r.y + r.height));
    else
        Fill(r, 0x808080);

    const MessageRect inset{r.x + 30, r.y + 50, r.width - 60, r.height - 100};
    const std::vector<std::string> lines = WrapLines(Cut(s_window.message, kTextLimit), float(inset.width));
    DrawLines(lines, inset.x + inset.width / 2 - int(WrappedWidth(lines)) / 2, inset.y, 20);

    // Keys are read before the buttons, so characters typed in the frame of a click are already in
    // the text the opener receives. A click takes precedence over Return.
    const bool returned = s_window.messageMode == kMessageTextEntry && EntryPass(r);
    const int clicked = ButtonsPass(r);
    if (clicked >= 0)
        ExitMessageWindowMode(clicked);
    else if (returned)
        ExitMessageWindowMode(-1);
}

// ---- Entry points ------------------------------------------------------------------

int Message_ShowMessage(const char* text, const char* button1, const char* button2, const char* button3) {
    if (!Run_Running) {
        dbg_csol->Output("Messages are disabled whilst game is quitting on Mac (%s)\n", text ? text : "");
        return 0;
    }
    if (!MessageWindow_CanShow()) {
        dbg_csol->Output("%s\n", text ? text : "");
        return 0;
    }
    MessageWindow_Open(kMessageButtons, text, button1, button2, button3, nullptr, nullptr);
    RunUntilClosed();
    return 0;
}

void Message_GetString(const char* prompt, const char* defaultText, char* output, size_t outputSize) {
    // The default text is the answer when no window can be shown. Otherwise the text is taken as
    // it stood at closing, whichever way the window was closed.
    std::string result = defaultText ? defaultText : "";
    if (MessageWindow_CanShow()) {
        MessageWindow_Open(kMessageTextEntry, prompt, "Ok", nullptr, nullptr, defaultText, nullptr);
        RunUntilClosed();
        dbg_csol->Output("Exiting message loop\n");
        result = s_window.getStringText;
    }
    if (!output || outputSize == 0) return;
    // One byte is kept for the terminator, and the cut never splits a character.
    const size_t n = Utf8CutLength(result.c_str(), outputSize - 1);
    std::memcpy(output, result.data(), n);
    output[n] = 0;
}

void Message_SetBackground(const standin::STexture* background) { s_window.backgroundTexture = background; }

void Message_SetButtonSprite(const MessageButtonSprite* sprite) { s_window.buttonSprite = sprite; }

// ---- High-score entry ----------------------------------------------------------------

void beginFrameHighScore() { Delegate_BeginFrame(); }

void endFrameHighScore() { Delegate_EndFrame(); }

void processHighScoreChars() {
    int n = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
    for (int key = 8; key < 128; ++key) {
        // Codes 9 to 27 are passed over with their edges left set, so Return, for one, can still
        // be read elsewhere.
        if (key > 8 && key < 28) continue;
        if (!g_mac_keysDownEdge[key]) continue;
        g_mac_keysDownEdge[key] = 0;
        if (key == 46 || key == 8) {
            if (n > 0) --n;
        } else if (n <= IO_STRING_MAX - 1) {
            g_mac_IO_String[n++] = key;
        }
        g_mac_IO_String[n] = 0;
    }
    g_IO_String_Curr = n;
    // The runtime's copy follows at once, for the table drawn this frame.
    std::memcpy(g_IO_InputString, g_mac_IO_String, sizeof g_IO_InputString);
    g_IO_InputString[IO_STRING_MAX] = 0;
}

}  // namespace kvplatform
