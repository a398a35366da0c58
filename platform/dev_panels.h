#pragma once
// The panels of a development run, drawn with GL in the main window's game
// view as the GL message window and the GL file panel are: the download
// panel and the host settings panel while a game package is fetched (the
// delegate's states 0 to 4, app_delegate.h), and the debug window over a
// running game. They take the window's pointer and key events themselves
// (DevPanels_HandleEvent). Main thread only.
//
//  W1. Layout in drawable pixels of a W x H view (DevPanels_Layout): the
//      download panel centred across, its bottom 10 pixels above the middle;
//      the settings panel centred across, its top 10 pixels below the
//      middle; the debug window in the bottom right corner, 10 pixels in.
//  W2. A button acts when the left button is released over it after it was
//      pressed there.
//  W3. The settings panel's fields: a click focuses one (the host field when
//      the panel is shown), typed text is appended, Backspace removes the
//      last character, Tab moves to the other field, Return presses OK.
//      While the panel is shown every key and text event is its own.
//  W4. The debug window takes the clicks inside it and no keys.
#include <SDL2/SDL.h>

#include <string>

#include "platform/message_window.h"

namespace kvplatform {

// The download progress panel.
class DownloadView {
public:
    void mySetLabel(const std::string& text) { label = text; }
    void mySetMessage(const std::string& text) { message = text; }
    // The program ends (as when its window is closed).
    void pressExit();
    // The settings panel is shown (showContents).
    void pressChangeSettings();

    std::string label, message;
    double progress = -1;  // 0 to 1; below 0: nothing received yet
    bool visible = false;
};

// The development host and port panel.
class DownloadSettings {
public:
    // The fields from the settings host_ip_address_preference and
    // host_port_preference; shown, the host field focused.
    void showContents();
    void hideContents();
    // Both fields' texts stored under the two settings, the panel hidden,
    // the download started again (restartDownload).
    void pressOK();

    std::string textIPAddress, textPort;
    int focus = 0;  // 0 the host field, 1 the port field
    bool visible = false;
};

// The delegate's panels.
DownloadView& downloadPanel();
DownloadSettings& downloadSettings();

// The debug window: shown and brought up / closed (its OK).
void debugWindowOpen();
void debugWindowOKClicked();
bool DebugWindowVisible();

// A game view the panels can be drawn in.
bool DevPanels_CanShow();
// An SDL event for the panels that are shown; true when one took it.
bool DevPanels_HandleEvent(const SDL_Event& event);
// Draws the shown panels into the frame being drawn (the game view's
// current frame, drawable size from MessageWindow_RenderSize): the
// download panels over a dark grey background when `background`, else only
// the debug window.
void DevPanels_Draw(bool background);
// Every panel hidden, the fields and texts emptied (a game's end).
void DevPanels_Reset();

// ---- Layout (W1) -------------------------------------------------------------------------

struct DevPanelsLayout {
    MessageRect download, label, message, progress, exit, changeSettings;
    MessageRect settings, host, port, ok;
    MessageRect debug, run, pause, step, stop, close;
};
DevPanelsLayout DevPanels_Layout(int width, int height);

}  // namespace kvplatform
