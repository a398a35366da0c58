#pragma once
// Asks a window of a program in its own X server (XvfbProgram) to close as
// a window manager would: the WM_DELETE_WINDOW message a user's close
// button sends. Xlib's macros that clash with ordinary names (Bool, Status,
// None, True, False) are taken back after it.
#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "tests/support/xvfb_program.h"

namespace apptest {

inline bool CloseWindow(const XvfbProgram& program, const WindowInfo& w) {
    setenv("XAUTHORITY", program.AuthFile().c_str(), 1);
    Display* display = XOpenDisplay(program.DisplayName().c_str());
    if (!display) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = ::Window(std::stoul(w.id));
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const int sent = XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0;
}

}  // namespace apptest

#undef Bool
#undef Status
#undef None
#undef True
#undef False
