// Texts with links in the running program: the wrap measured in the packed
// DejaVu fonts gives string_width's widths, and a drawn link under the
// pointer is reported to the persistent controller and, on a press, handed
// to a fake xdg-open placed first on PATH that logs its argument. Blocking
// dialogs, label pieces without a url and non-clickable texts open nothing.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/text/font_measure.h"
#include "runtime/draw/font/text.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/text_pointer.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

class TextLinks : public testing::Test {
protected:
    void SetUp() override {
        dir = apptest::TempPath("text_links_" + std::to_string(getpid()));
        mkdir(dir.c_str(), 0700);
        log = dir + "/opened.log";
        const std::string fake = dir + "/xdg-open";
        std::ofstream(fake) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log << "'\n";
        chmod(fake.c_str(), 0700);
        const char* path = std::getenv("PATH");
        oldPath = path ? path : "";
        setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
        ASSERT_TRUE(h.Start());
        int w = 0, hh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &w, &hh);
        scaleX = w / double(rooms::Run_Room->m_width);
        scaleY = hh / double(rooms::Run_Room->m_height);
    }
    void TearDown() override {
        Release();
        EXPECT_EQ(h.Finish(), 0);
        setenv("PATH", oldPath.c_str(), 1);
        (void)std::system(("rm -rf '" + dir + "'").c_str());
    }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double Width(const std::string& s) { return R(h.CallBuiltin("string_width", {s})); }
    std::string UrlLink() {
        return h.CallBuiltin("variable_instance_get", {Object("ob_persistent"), "url_link"}).Text();
    }
    // The lines of the log after waiting a moment for a spawned opener.
    std::string Opened(bool expectSome) {
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(log);
            std::stringstream s;
            s << in.rdbuf();
            if (!s.str().empty() || !expectSome) {
                if (!expectSome) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                std::ifstream again(log);
                std::stringstream t;
                t << again.rdbuf();
                return t.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "";
    }
    // The button released, when a press is outstanding, in a frame of its own.
    void Release() {
        if (!held) return;
        apptest::PushLeftButton(h, lastX, lastY, scaleX, scaleY, false);
        held = false;
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The pointer pressed at room (x, y) in the next frame.
    void Press(double x, double y) {
        Release();
        held = true;
        lastX = x, lastY = y;
        apptest::PushLeftButton(h, x, y, scaleX, scaleY, true);
        ASSERT_TRUE(h.StepFrames(1));
    }
    // Wraps `text` on the global instance and draws it at (left, top).
    void Draw(const std::string& text, bool labels, bool clickable, double left = 20, double top = 40) {
        h.CallScript("sc_text_multiline", {text, 400.0, labels});
        h.CallScript("sc_draw_text_links",
                     {left, top, h.Global("line"), h.Global("line_links"), 0.0, 0.0, 16711680.0, false, clickable});
    }
    double Row() { return R(h.Global("event_height_max")); }

    TavrinHarness h;
    std::string dir, log, oldPath;
    double scaleX = 1, scaleY = 1;
    bool held = false;
    double lastX = 0, lastY = 0;
};

TEST_F(TextLinks, FontWidthsAreStringWidths) {
    tavrin::text::FontMeasure measure;
    for (const std::string s : {"", "a", "AV", "To be, or not", "Wave VA. Tj", "é ü ß — ok", "ab\ncd", "x\r\nyy"})
        EXPECT_EQ(double(measure.Width(tavrin::text::FromUtf8(s))), Width(s)) << s;
    // The wrap in the main font breaks where measuring every candidate
    // whole with string_width says.
    struct Whole final : tavrin::text::Measure {
        void Add(Pen& pen, char32_t c) override { pen.text += c; }
        int Width(const Pen& pen) const override {
            return GR_Text_Width(tavrin::text::ToUtf8(pen.text).c_str(), -1, -1, 0.0f);
        }
    } whole;
    const std::u32string text = tavrin::text::FromUtf8(
        "AVATAR Type, Wolf. To be or not: www.example.org/Ta \"WAVE\" and Vaguely-long-unbroken-words");
    for (const double width : {0.0, 30.0, 57.0, 120.0, 301.0}) {
        tavrin::text::FontMeasure font;
        const tavrin::text::Wrapped a = tavrin::text::WrapText(text, width, true, font);
        const tavrin::text::Wrapped b = tavrin::text::WrapText(text, width, true, whole);
        ASSERT_EQ(a.lines.size(), b.lines.size()) << width;
        for (size_t k = 0; k < a.lines.size(); ++k) EXPECT_EQ(a.lines[k].text, b.lines[k].text) << width;
    }
    const double w = Width("Visit our");
    h.CallScript("sc_text_multiline", {std::string("Visit our site"), w, true});
    const OwnedValue lines = h.Global("line");
    EXPECT_EQ(R(h.CallBuiltin("array_length", {lines})), 2);
}

TEST_F(TextLinks, PressedLinkReachesTheOpener) {
    const double x = 20 + Width("see ") + Width("example") / 2, y = 40 + Row() / 2;
    Press(x, y);
    Draw("see www.example.org now", false, true);
    EXPECT_EQ(UrlLink(), "https://www.example.org");
    EXPECT_EQ(Opened(true), "https://www.example.org\n");
}

TEST_F(TextLinks, NothingOpensWithoutALinkToOpen) {
    const double x = 20 + Width("www.a \"") + 2, y = 40 + Row() / 2;
    // A label piece (raw text) has no url: underlined, never reported or opened.
    Press(x, y);
    Draw("www.a \"label text\"", false, true);
    EXPECT_EQ(UrlLink(), "");
    // Not clickable: nothing.
    Press(25, y);
    Draw("www.example.org", false, false);
    EXPECT_EQ(UrlLink(), "");
    // An open question dialog holds the link back.
    h.CallBuiltin("instance_create_layer", {0.0, 0.0, "la_10", Object("ob_window_question")});
    Press(25, y);
    Draw("www.example.org", false, true);
    EXPECT_EQ(UrlLink(), "");
    EXPECT_EQ(Opened(false), "");
}

TEST_F(TextLinks, ColourAndClipScripts) {
    // The palette of light mode: black on white, white on black.
    EXPECT_EQ(R(h.CallScript("sc_text_color", {16777215.0})), R(h.Global("primary_inverse")));
    EXPECT_EQ(R(h.CallScript("sc_text_color", {0.0})), R(h.Global("primary")));
    const std::string clipped = h.CallScript("sc_text_clip", {std::string("Hello world"), Width("Hello w")}).Text();
    EXPECT_EQ(clipped, "Hello w");
    EXPECT_EQ(h.CallScript("sc_text_clip", {std::string("Hello"), 1000.0}).Text(), "Hello");
}

}  // namespace
