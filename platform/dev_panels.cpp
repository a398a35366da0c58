/*
 * Draws the download, host settings and debug panels and turns mouse and keyboard events into
 * their actions. Each draw or left-button event first recomputes s_layout from the render size, so
 * drawing and hit testing use the same rectangles, in drawable pixels. A control is identified by
 * the address of its rectangle inside s_layout: ControlAt finds it, HandleButton pairs press with
 * release, and Act runs what belongs to it. Confirming the settings stores both fields and
 * restarts the download.
 */
#include "platform/dev_panels.h"

#include <algorithm>
#include <string>

#include "platform/app_delegate.h"
#include "platform/dev_host.h"
#include "platform/gl_standin.h"
#include "platform/gl_view.h"
#include "platform/panels.h"
#include "platform/user_defaults.h"
#include "runtime/core/console.h"

namespace kvplatform {

namespace {

constexpr uint32_t kBackground = 0x303030;
constexpr uint32_t kPanel = 0xD8D8D8;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kField = 0xFFFFFF;
constexpr uint32_t kFocus = 0x3070D0;
constexpr uint32_t kButton = 0xF0F0F0;
constexpr size_t kFieldLimit = 255;  // bytes a field holds

DownloadView s_downloadView;
DownloadSettings s_downloadSettings;
bool s_debugVisible = false;

// The pointer in drawable pixels, the left button, and the control it went
// down on (W2).
int s_pointerX = -1, s_pointerY = -1;
bool s_down = false;
// Points into s_layout, or is null when the press hit no control. It is compared as an address, so
// it outlives a change of layout between press and release.
const MessageRect* s_pressedOn = nullptr;
// Overwritten in place and never reallocated, which keeps the addresses of its rectangles valid as
// identities.
DevPanelsLayout s_layout;  // of the last draw or event

void Fill(const MessageRect& r, uint32_t colour) {
    standin::FillRect(float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height), colour, 1.0f);
}

void Outline(const MessageRect& r, uint32_t colour) {
    // Four strips one pixel thick, all inside r, so an outline does not spill over its rectangle.
    const MessageRect sides[4] = {{r.x, r.y, r.width, 1},
                                  {r.x, r.y + r.height - 1, r.width, 1},
                                  {r.x, r.y, 1, r.height},
                                  {r.x + r.width - 1, r.y, 1, r.height}};
    for (const MessageRect& side : sides) Fill(side, colour);
}

// `text` cut at a character boundary so that it fits `width` pixels.
std::string Fitted(const std::string& text, float width) {
    std::string shown = text;
    while (!shown.empty() && standin::TextWidth(shown.c_str()) > width)
        shown.erase(Utf8CutLength(shown.c_str(), shown.size() - 1));
    // Empty when not even one character fits.
    return shown;
}

void Text(const MessageRect& r, const std::string& text) {
    standin::DrawText(float(r.x), float(r.y), Fitted(text, float(r.width)).c_str(), kBlack, 1.0f);
}

void Button(const MessageRect& r, const char* label) {
    MessageWindow_DrawButton(r, label, r.Contains(s_pointerX, s_pointerY), s_down, kButton);
}

void Field(const MessageRect& r, const char* caption, const std::string& text, bool focused) {
    // The caption starts 60 pixels left of the box and is 56 wide, leaving a gap of 4.
    // DevPanels_Layout places the fields 75 pixels into the panel to make room for it.
    Text({r.x - 60, r.y + 2, 56, r.height}, caption);
    Fill(r, kField);
    Outline(r, focused ? kFocus : kBlack);
    // Leaves 6 pixels free on both sides. The cut is at the end, so a long text shows its
    // beginning.
    const std::string shown = Fitted(text, float(r.width - 12));
    standin::DrawText(float(r.x + 6), float(r.y + 2), shown.c_str(), kBlack, 1.0f);
    if (focused) {
        // The caret stands after the shown text. Typing and Backspace work only at the end of a
        // field, so there is no caret position to keep.
        const float caret = float(r.x + 6) + standin::TextWidth(shown.c_str());
        standin::FillRect(caret, float(r.y + 3), caret + 2, float(r.y + r.height - 3), kBlack, 1.0f);
    }
}

void DrawDownloadView(const DevPanelsLayout& l) {
    Fill(l.download, kPanel);
    Outline(l.download, kBlack);
    Text(l.label, s_downloadView.label);
    Text(l.message, s_downloadView.message);
    Fill(l.progress, kField);
    Outline(l.progress, kBlack);
    // DevHost_Progress gives -1 while the size is unknown or no download exists; clamped to 0,
    // that leaves the bar empty. A share of 0.25 fills 102 pixels of a bar 410 wide.
    const double share = std::clamp(DevHost_Progress(), 0.0, 1.0);
    if (share > 0) Fill({l.progress.x, l.progress.y, int(l.progress.width * share), l.progress.height}, kFocus);
    Button(l.exit, "Exit");
    Button(l.changeSettings, "Change Settings");
}

void DrawDownloadSettings(const DevPanelsLayout& l) {
    Fill(l.settings, kPanel);
    Outline(l.settings, kBlack);
    Text({l.settings.x + 10, l.settings.y + 8, l.settings.width - 20, 20}, "Development host");
    Field(l.host, "Host", s_downloadSettings.textIPAddress, s_downloadSettings.focus == 0);
    Field(l.port, "Port", s_downloadSettings.textPort, s_downloadSettings.focus == 1);
    Button(l.ok, "OK");
}

void DrawDebugWindow(const DevPanelsLayout& l) {
    Fill(l.debug, kPanel);
    Outline(l.debug, kBlack);
    Text({l.debug.x + 8, l.debug.y + 6, l.debug.width - 16, 20}, "Debug");
    Button(l.run, "Run");
    Button(l.pause, "Pause");
    Button(l.step, "Step");
    Button(l.stop, "Stop");
    Button(l.close, "OK");
}

void PopCharacter(std::string* text) {
    if (text->empty()) return;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the character's first byte, so one
    // Backspace removes a whole character: for C3 A9 both bytes go.
    size_t end = text->size() - 1;
    while (end > 0 && (static_cast<unsigned char>((*text)[end]) & 0xC0) == 0x80) --end;
    text->erase(end);
}

std::string& FocusedField() {
    return s_downloadSettings.focus == 0 ? s_downloadSettings.textIPAddress : s_downloadSettings.textPort;
}

// Window pixels to drawable pixels.
void Pointer(Uint32 windowId, int x, int y) {
    // Mouse events come in window units, which differ from pixels on a scaled display: x 100 in a
    // window 800 wide with 1600 pixels becomes 200. If the window is not found, the coordinates
    // are used unscaled.
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    int w = 0, h = 0, pw = 0, ph = 0;
    if (window) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowSizeInPixels(window, &pw, &ph);
    }
    // The product is taken in 64 bits so that a large coordinate times the pixel width cannot
    // overflow.
    s_pointerX = w > 0 && pw > 0 ? int(int64_t(x) * pw / w) : x;
    s_pointerY = h > 0 && ph > 0 ? int(int64_t(y) * ph / h) : y;
}

void RefreshLayout() {
    int width = 0, height = 0;
    MessageWindow_RenderSize(&width, &height);
    s_layout = DevPanels_Layout(width, height);
}

// The control of a shown panel under the pointer, topmost first; null none.
const MessageRect* ControlAt(int x, int y) {
    const DevPanelsLayout& l = s_layout;
    if (s_downloadSettings.visible)
        for (const MessageRect* r : {&l.ok, &l.host, &l.port, &l.settings})
            if (r->Contains(x, y)) return r;
    if (s_downloadView.visible)
        for (const MessageRect* r : {&l.exit, &l.changeSettings, &l.download})
            if (r->Contains(x, y)) return r;
    if (s_debugVisible)
        for (const MessageRect* r : {&l.run, &l.pause, &l.step, &l.stop, &l.close, &l.debug})
            if (r->Contains(x, y)) return r;
    return nullptr;
}

void Act(const MessageRect* control) {
    // This must be a reference: control is compared with addresses inside s_layout, and a copy
    // would match none of them. A panel's body matches no line below, so a click there does
    // nothing.
    const DevPanelsLayout& l = s_layout;
    if (control == &l.host) s_downloadSettings.focus = 0;
    if (control == &l.port) s_downloadSettings.focus = 1;
    if (control == &l.ok) s_downloadSettings.pressOK();
    if (control == &l.exit) s_downloadView.pressExit();
    if (control == &l.changeSettings) s_downloadView.pressChangeSettings();
    if (control == &l.run) debugWindowRun();
    if (control == &l.pause) debugWindowPause();
    if (control == &l.step) debugWindowSingleStep();
    if (control == &l.stop) debugWindowSingleStop();
    if (control == &l.close) debugWindowOKClicked();
}

bool HandleButton(const SDL_MouseButtonEvent& e) {
    // Other buttons run no action, but are consumed while the last known pointer position is on a
    // panel.
    if (e.button != SDL_BUTTON_LEFT) return ControlAt(s_pointerX, s_pointerY) != nullptr;
    // Comes before ControlAt, so the hit test uses the current size even if nothing was drawn
    // since a resize.
    RefreshLayout();
    Pointer(e.windowID, e.x, e.y);
    const MessageRect* control = ControlAt(s_pointerX, s_pointerY);
    if (e.type == SDL_MOUSEBUTTONDOWN) {
        s_down = true;
        s_pressedOn = control;
        // A press on a field focuses it at once.
        if (control == &s_layout.host || control == &s_layout.port) Act(control);
        return control != nullptr;
    }
    s_down = false;
    const MessageRect* pressed = s_pressedOn;
    s_pressedOn = nullptr;
    // The action runs only when press and release hit the same control; sliding off a button
    // before letting go cancels it. The null test matters because a press and a release that both
    // miss the panels compare equal.
    if (pressed != nullptr && pressed == control) Act(control);
    // A release that follows a press on a panel is consumed even outside it, so the caller does
    // not get a release whose press it never saw.
    return control != nullptr || pressed != nullptr;
}

bool HandleKey(const SDL_Event& event) {
    // While the settings panel is shown, all key and text events that arrive here are consumed,
    // including key releases and keys without a use; otherwise none are.
    if (!s_downloadSettings.visible) return false;
    if (event.type == SDL_TEXTINPUT) {
        std::string& field = FocusedField();
        const std::string typed = event.text.text;
        // Input that would pass the limit is dropped whole, not cut, so no partial UTF-8 character
        // is stored: 250 bytes plus 6 typed leaves the field at 250.
        if (field.size() + typed.size() <= kFieldLimit) field += typed;
        return true;
    }
    if (event.type == SDL_KEYDOWN) {
        switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            PopCharacter(&FocusedField());
            break;
        case SDLK_TAB:
            // Switches between 0, the host, and 1, the port.
            s_downloadSettings.focus = 1 - s_downloadSettings.focus;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            s_downloadSettings.pressOK();
            break;
        default:
            break;
        }
    }
    return true;
}

}  // namespace

// ---- The download panels --------------------------------------------------------------------

void DownloadView::pressExit() { Delegate_RequestEnd(); }

void DownloadView::pressChangeSettings() { s_downloadSettings.showContents(); }

void DownloadSettings::showContents() {
    // Cleared first so that a setting that cannot be read shows as an empty field, not as text
    // left from an earlier opening.
    textIPAddress.clear();
    textPort.clear();
    UserDefaults_Get("host_ip_address_preference", &textIPAddress);
    UserDefaults_Get("host_port_preference", &textPort);
    focus = 0;
    visible = true;
}

void DownloadSettings::hideContents() { visible = false; }

void DownloadSettings::pressOK() {
    // The texts are stored as typed; port and address are checked when DevHost_Configure reads
    // them. If the host cannot be written, the port is not tried, yet the panel closes and the
    // download restarts all the same.
    if (!UserDefaults_Set("host_ip_address_preference", textIPAddress) ||
        !UserDefaults_Set("host_port_preference", textPort))
        dbg_csol->Output("Warning: the development host settings could not be written\n");
    hideContents();
    restartDownload();
}

DownloadView& downloadPanel() { return s_downloadView; }
DownloadSettings& downloadSettings() { return s_downloadSettings; }

// ---- The debug window -----------------------------------------------------------------------

void debugWindowOpen() { s_debugVisible = true; }
void debugWindowOKClicked() { s_debugVisible = false; }
bool DebugWindowVisible() { return s_debugVisible; }

// ---- Events and drawing ---------------------------------------------------------------------

bool DevPanels_CanShow() { return GLView_HasContext(); }

bool DevPanels_HandleEvent(const SDL_Event& event) {
    // With no panel shown, events pass through untouched, and the pointer position is not tracked
    // either.
    if (!s_downloadView.visible && !s_downloadSettings.visible && !s_debugVisible) return false;
    switch (event.type) {
    case SDL_MOUSEMOTION:
        Pointer(event.motion.windowID, event.motion.x, event.motion.y);
        // Motion only updates the position used for highlighting buttons; it is not consumed, so
        // the caller can still use it.
        return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return HandleButton(event.button);
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
        return HandleKey(event);
    default:
        return false;
    }
}

void DevPanels_Draw(bool background) {
    RefreshLayout();
    int width = 0, height = 0;
    MessageWindow_RenderSize(&width, &height);
    standin::BeginDraw(width, height);
    // The two download panels are drawn only together with the background, which covers the whole
    // render area. Without it just the debug window is drawn, over what is already there.
    if (background) {
        Fill({0, 0, width, height}, kBackground);
        if (s_downloadView.visible) DrawDownloadView(s_layout);
        if (s_downloadSettings.visible) DrawDownloadSettings(s_layout);
    }
    if (s_debugVisible) DrawDebugWindow(s_layout);
}

void DevPanels_Reset() {
    s_downloadView = DownloadView();
    s_downloadSettings = DownloadSettings();
    s_debugVisible = false;
    s_down = false;
    // Forgotten so that a button release arriving after the reset does not run the action of a
    // control pressed before it.
    s_pressedOn = nullptr;
}

// At 800 by 600 the download panel is {180, 140, 440, 150} and the settings panel {220, 310, 360,
// 150}, which leaves 20 pixels between them around the middle line. In a narrow window both shrink
// to the width less 20; heights and button sizes stay fixed.
DevPanelsLayout DevPanels_Layout(int width, int height) {
    DevPanelsLayout l;
    const int middle = height / 2;
    const int dw = std::min(440, width - 20), dh = 150;
    l.download = {(width - dw) / 2, middle - 10 - dh, dw, dh};
    const MessageRect& d = l.download;
    l.label = {d.x + 15, d.y + 12, d.width - 30, 20};
    l.message = {d.x + 15, d.y + 40, d.width - 30, 20};
    l.progress = {d.x + 15, d.y + 72, d.width - 30, 14};
    l.exit = {d.x + 15, d.y + d.height - 40, 100, 26};
    // Placed from the right edge with a margin of 15: in a panel at x 180 and 440 wide it starts
    // at 445, well clear of Exit, which ends at 295.
    l.changeSettings = {d.x + d.width - 15 - 160, d.y + d.height - 40, 160, 26};

    const int sw = std::min(360, width - 20), sh = 150;
    l.settings = {(width - sw) / 2, middle + 10, sw, sh};
    const MessageRect& s = l.settings;
    // The width less 90 is the 75 kept for the caption plus 15 at the right: in a panel 360 wide
    // the field is 270.
    l.host = {s.x + 75, s.y + 38, s.width - 90, 24};
    l.port = {s.x + 75, s.y + 72, s.width - 90, 24};
    l.ok = {s.x + s.width - 15 - 80, s.y + s.height - 40, 80, 26};

    const int gw = 330, gh = 70;
    // Anchored 10 pixels from the bottom right corner and of fixed size: {460, 520, 330, 70} at
    // 800 by 600.
    l.debug = {width - 10 - gw, height - 10 - gh, gw, gh};
    const MessageRect& g = l.debug;
    MessageRect* buttons[5] = {&l.run, &l.pause, &l.step, &l.stop, &l.close};
    // Buttons 58 wide start 64 apart, so 6 pixels separate them. The fifth runs from 264 to 322
    // and leaves the same 8 pixels at the right of the 330 as at the left; another button would
    // need a wider panel.
    for (int i = 0; i < 5; ++i) *buttons[i] = {g.x + 8 + i * 64, g.y + 34, 58, 26};
    return l;
}

}  // namespace kvplatform
