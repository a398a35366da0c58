#pragma once
// What the tests of the `tavrin` program in an X server of its own read of
// its window: rectangles of window coordinates, the pixels of screenshots
// (PIL), and a driven window that presses, types and waits for a settled
// frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_xvfb.h"

namespace apptest {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
};

// Runs Python with PIL over the screenshot `shot` (a PNG of the root
// window, the program's window at (wx, wy)); `code` sees img, wx, wy and
// the further arguments as ints in `a`.
inline std::string Pixels(const std::string& shot, const WindowInfo& w, const std::string& code,
                   const std::vector<int>& args) {
    std::vector<std::string> argv = {shot, std::to_string(w.x), std::to_string(w.y)};
    for (int v : args) argv.push_back(std::to_string(v));
    return kvtest::Python("import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
                          "wx, wy = int(sys.argv[2]), int(sys.argv[3])\na = [int(v) for v in sys.argv[4:]]\n" +
                              code,
                          "", argv);
}

// The share of the pixels of `r` that differ (a channel off by more than 8)
// from the pixel at (refX, refY), all in window coordinates.
inline double InkShare(const std::string& shot, const WindowInfo& w, const Rect& r, int refX, int refY) {
    const std::string out = Pixels(shot, w,
                                   "ref = img.getpixel((wx + a[4], wy + a[5]))\nn = 0\n"
                                   "for y in range(a[1], a[1] + a[3]):\n"
                                   "    for x in range(a[0], a[0] + a[2]):\n"
                                   "        p = img.getpixel((wx + x, wy + y))\n"
                                   "        n += max(abs(p[i] - ref[i]) for i in range(3)) > 8\n"
                                   "print(n / max(1, a[2] * a[3]))\n",
                                   {r.x, r.y, r.w, r.h, refX, refY});
    return out.empty() ? 0 : std::stod(out);
}

// The share of the pixels of `r` (window coordinates) that differ between
// two screenshots.
inline double Changed(const std::string& a, const std::string& b, const WindowInfo& w, const Rect& r) {
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image, ImageChops\n"
        "x, y, w, h = map(int, sys.argv[3:7])\n"
        "a, b = (Image.open(p).convert('RGB').crop((x, y, x + w, y + h)) for p in sys.argv[1:3])\n"
        "d = ImageChops.difference(a, b).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
        "print(d.histogram()[255] / max(1, w * h))\n",
        "", {a, b, std::to_string(w.x + r.x), std::to_string(w.y + r.y), std::to_string(r.w), std::to_string(r.h)});
    return out.empty() ? 1 : std::stod(out);
}

inline bool WaitFor(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        usleep(100000);
    }
    return false;
}

class DrivenWindow {
public:
    DrivenWindow(TavrinXvfb& t, WindowInfo w, std::string stem)
        : tavrin(t), info(std::move(w)), m_stem(std::move(stem)) {}

    void Press(const Rect& r) {
        ASSERT_TRUE(tavrin.Click(info, r.cx(), r.cy()));
        usleep(500000);  // past the second-click window, and drawn
    }
    void Type(const std::string& text) {
        ASSERT_EQ(tavrin.X("xdotool type --window " + info.id + " --delay 60 " + ShellQuote(text)).status,
                  0);
        usleep(300000);
    }
    void Key(const std::string& keys) {
        ASSERT_EQ(tavrin.X("xdotool key --window " + info.id + " --delay 120 " + keys).status, 0);
        usleep(300000);
    }
    // A screenshot named `name` once two in a row agree on `r` (the frame
    // settled), at most `seconds`; its path.
    std::string Settled(const std::string& name, const Rect& r, int seconds = 60) {
        const std::string path = m_stem + "_" + name + ".png", before = m_stem + "_settle.png";
        tavrin.Screenshot(before);
        for (int i = 0; i < seconds * 4; ++i) {
            usleep(250000);
            tavrin.Screenshot(path);
            if (Changed(before, path, info, r) < 0.0005) break;  // (a caret may blink)
            std::rename(path.c_str(), before.c_str());
        }
        if (access(path.c_str(), F_OK) != 0) std::rename(before.c_str(), path.c_str());  // never settled: the last
        m_files.push_back(path);
        return path;
    }
    // The program's visible top-level windows.
    int Windows() {
        const std::string out =
            tavrin.X("xdotool search --onlyvisible --pid " + std::to_string(tavrin.Pid()) + " 2>/dev/null").out;
        int n = 0;
        for (char ch : out) n += ch == '\n';
        return n;
    }
    void Clean() {
        for (const std::string& f : m_files) std::remove(f.c_str());
        std::remove((m_stem + "_settle.png").c_str());
    }

    TavrinXvfb& tavrin;
    WindowInfo info;

private:
    std::string m_stem;
    std::vector<std::string> m_files;
};

}  // namespace apptest
