#pragma once
// What the in-process application tests push and read around the pointer:
// SDL mouse events at window pixels for the harness's window, a pixel of
// the application surface drawn last, and a 0xBBGGRR colour as the RRGGBB
// text that pixel is given in.
#include <SDL2/SDL.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/main_window.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace apptest {

inline uint32_t HarnessWindowId() {
    SDL_Window* w = kvplatform::MainWindow_Sdl();
    return w ? SDL_GetWindowID(w) : 0;
}

inline SDL_Event MotionEvent(int wx, int wy) {
    SDL_Event e{};
    e.motion.type = SDL_MOUSEMOTION;
    e.motion.windowID = HarnessWindowId();
    e.motion.x = wx;
    e.motion.y = wy;
    return e;
}

// The left button going down or up at window pixel (wx, wy).
inline SDL_Event LeftButtonEvent(int wx, int wy, bool down) {
    SDL_Event e{};
    e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = HarnessWindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = wx;
    e.button.y = wy;
    return e;
}

// One notch of the wheel: +1 up, -1 down.
inline SDL_Event WheelEvent(int notch) {
    SDL_Event e{};
    e.wheel.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = HarnessWindowId();
    e.wheel.y = notch;
    e.wheel.preciseY = float(notch);
    return e;
}

// What Python `script` prints about the application surface drawn last,
// saved to a PNG whose path is its sys.argv[1] and `args` after it, with
// `img` opened as RGB; "no surface" when none could be saved.
inline std::string SurfacePython(TavrinHarness& h, const std::string& stem, const std::string& script,
                                 const std::vector<std::string>& args = {}) {
    const std::string shot = TempPath(stem + "_" + std::to_string(getpid())) + ".png";
    if (!h.SaveSurface(shot)) return "no surface";
    std::vector<std::string> argv{shot};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n" + script, "", argv);
    std::remove(shot.c_str());
    return out;
}

// The RGB of pixel (x, y) of the application surface drawn last, as
// RRGGBB; "no surface" when none could be saved.
inline std::string SurfacePixel(TavrinHarness& h, const std::string& stem, int x, int y) {
    return SurfacePython(h, stem, "print('%02X%02X%02X' % img.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\n",
                         {std::to_string(x), std::to_string(y)});
}

// A digest of the pixels in [x0, x1) x [y0, y1) of the application surface
// drawn last: equal pictures give equal texts.
inline std::string SurfaceRegionDigest(TavrinHarness& h, const std::string& stem, double x0, double y0, double x1,
                                       double y1) {
    return SurfacePython(h, stem,
                         "import hashlib\n"
                         "box = tuple(int(float(a)) for a in sys.argv[2:6])\n"
                         "print(hashlib.md5(img.crop(box).tobytes()).hexdigest())\n",
                         {std::to_string(x0), std::to_string(y0), std::to_string(x1), std::to_string(y1)});
}

// How far right of x the ink of each of `rows` bands, `rowH` high from y
// and `w` wide, reaches in the application surface drawn last (window
// pixels): the last pixel off the colour at the band's right end, -1 for a
// band with no ink. A row of text of a width of its own tells which row a
// band shows.
inline std::vector<int> RowInkReach(TavrinHarness& h, const std::string& stem, int x, int y, int w, double rowH,
                                    int rows) {
    const std::string out = SurfacePython(
        h, stem,
        "x, y, w, rows = [int(v) for v in sys.argv[2:6]]\nrh = float(sys.argv[6])\npx = img.load()\n"
        "for r in range(rows):\n"
        "    y0, y1 = int(y + r * rh) + 2, int(y + (r + 1) * rh) - 2\n"
        "    ref = px[x + w - 3, (y0 + y1) // 2]\n"
        "    reach = -1\n"
        "    for u in range(x, x + w - 3):\n"
        "        if any(max(abs(px[u, v][k] - ref[k]) for k in range(3)) > 40 for v in range(y0, y1)): reach = u - x\n"
        "    print(reach)\n",
        {std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(rows), std::to_string(rowH)});
    std::vector<int> reach;
    std::istringstream in(out);
    for (int v = 0; in >> v;) reach.push_back(v);
    return reach;
}

// 0xBBGGRR as the RRGGBB text SurfacePixel gives.
inline std::string RgbText(double colour) {
    const int c = int(colour);
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X%02X", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return text;
}

}  // namespace apptest
