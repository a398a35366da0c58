// Printing in the running program: sc_print from each calendar room and the
// dashboard with a fake zenity first on PATH answering the save dialog. The
// written file passes pngcheck, and Pillow compares its size and pixels with
// the view area of the application surface dumped in the same frame; the
// print window's preview holds that frame's capture. Cancels, answers
// without a folder, an empty view area and a file that cannot be written
// leave no file and the room as it was; the browser branch saves the whole
// surface into the working directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

bool FileThere(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

class Print : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kvprintXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        out = tmpl;
        ASSERT_TRUE(h.Start());
    }
    void TearDown() override {
        EXPECT_EQ(h.Finish(), 0);
        (void)std::system(("rm -rf '" + out + "'").c_str());
    }
    static double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }
    double Asset(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Asset(object), 0})); }
    double Num(double id, const char* name) {
        return id == -5 ? R(h.Global(name)) : R(h.CallBuiltin("variable_instance_get", {id, name}));
    }
    void Goto(const char* room) {
        h.CallBuiltin("room_goto", {Asset(room)});
        ASSERT_TRUE(h.StepFrames(3));
        ASSERT_EQ(h.RoomName(), room);
    }
    static int RoomW() { return rooms::Run_Room->m_width; }
    static int RoomH() { return rooms::Run_Room->m_height; }
    static int Surface() { return g_BuiltinOwnerHooks.applicationSurface(); }
    bool Exists(const char* object) { return R(h.CallBuiltin("instance_exists", {Asset(object)})) > 0.5; }

    TavrinHarness h;
    kvtest::FakeZenity zenity;
    std::string out;
};

// The view area of the surface dump against the file, pixel for pixel
// (alpha aside: the file is the surface's RGBA as it was).
constexpr const char* kCompare = R"(
import sys
from PIL import Image
shot, printed, left, top, w, h = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:7])
a = Image.open(shot).convert('RGBA').crop((left, top, left + w, top + h))
b = Image.open(printed)
print(b.size[0], b.size[1], 'same' if list(a.getdata()) == list(b.convert('RGBA').getdata()) else 'differ')
)";

TEST_F(Print, EachRoomSavesItsViewAreaAndThePreviewShowsThatFrame) {
    for (const char* room : {"rm_day_week", "rm_month", "rm_year", "rm_dashboard"}) {
        SCOPED_TRACE(room);
        Goto(room);
        const std::string file = out + "/" + room + ".png", shot = out + "/" + room + "_surface.png";
        // A name typed without ".png" is given it, as the dialog's filter
        // asks.
        const bool typedBare = std::string(room) == "rm_month" || std::string(room) == "rm_dashboard";
        zenity.Answer("0", typedBare ? out + "/" + room : file);
        const int runs = zenity.Runs();
        h.CallScript("sc_print");
        ASSERT_TRUE(h.SaveSurface(shot));
        EXPECT_EQ(zenity.Runs(), runs + 1);
        ASSERT_TRUE(FileThere(file));
        EXPECT_EQ(std::system(("pngcheck -q '" + file + "' >/dev/null").c_str()), 0);
        const double side = Num(-5, "ob_calendar_course_selector_width"), e = Num(-5, "event_height_max");
        const int rw = RoomW(), rh = RoomH();
        const int left = int(side + 10), top = int(e), w = int(rw - side - 10), hh = int(rh - e);
        const std::string compare = kvtest::RunPython(kCompare, "",
                                                      {shot, file, std::to_string(left), std::to_string(top),
                                                       std::to_string(w), std::to_string(hh)},
                                                      true)
                                        .out;
        EXPECT_EQ(compare, std::to_string(w) + " " + std::to_string(hh) + " same\n");
        // The print window opens at the frame's end; its preview holds the
        // capture of the frame printed.
        ASSERT_TRUE(h.StepFrames(3));
        ASSERT_EQ(h.RoomName(), "rm_print");
        ASSERT_TRUE(Exists("ob_print"));
        const double preview = First("ob_print");
        const double capture = Num(preview, "print_surface");
        ASSERT_TRUE(R(h.CallBuiltin("surface_exists", {capture})) > 0.5);
        const std::string px = kvtest::RunPython(R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB')
for x, y in ((5, 5), (im.size[0] // 2, im.size[1] // 2), (im.size[0] - 7, im.size[1] - 9)):
    r, g, b = im.getpixel((x, y))
    print(x, y, r + g * 256 + b * 65536)
)",
                                                 "", {shot})
                                   .out;
        std::istringstream lines(px);
        int x = 0, y = 0;
        double colour = 0;
        int points = 0;
        while (lines >> x >> y >> colour) {
            ++points;
            EXPECT_EQ(R(h.CallBuiltin("surface_getpixel", {capture, x, y})), colour) << x << "," << y;
        }
        EXPECT_EQ(points, 3);
        EXPECT_EQ(Num(preview, "update"), 1);
        EXPECT_TRUE(R(h.CallBuiltin("surface_exists", {Num(preview, "surface")})) > 0.5);
    }
    // The answers are the only outside paths granted: a file beside them
    // stays out of reach.
    const std::string beside = out + "/beside.txt";
    const double handle = R(h.CallBuiltin("file_text_open_write", {beside}));
    if (handle >= 0) h.CallBuiltin("file_text_close", {handle});
    EXPECT_FALSE(FileThere(beside));
}

// Nothing is written, captured or switched.
TEST_F(Print, CancelsAndRefusalsLeaveNoFileAndTheRoom) {
    Goto("rm_month");
    const std::string file = out + "/print.png";
    struct Case {
        const char* what;
        std::string code, answer;
        bool message;  // the program says why
    };
    const std::vector<Case> cases = {
        {"cancelled", "1", "", false},
        {"no folder in the answer", "0", "print.png", false},
        {"the file cannot be written", "0", "/proc/tavrin_print/print.png", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zenity.Answer(c.code, c.answer);
        h.CallScript("sc_print");
        ASSERT_TRUE(h.StepFrames(3));
        EXPECT_EQ(h.RoomName(), "rm_month");
        EXPECT_FALSE(FileThere(file));
        EXPECT_FALSE(FileThere(c.answer) && c.answer[0] == '/');
        EXPECT_EQ(Exists("ob_window_statement"), c.message);
        if (c.message) {
            const double dialog = First("ob_window_statement");
            const std::string text = h.CallBuiltin("variable_instance_get", {dialog, "text"}).Text();
            EXPECT_NE(text.find(c.answer), std::string::npos) << text;
            h.CallBuiltin("instance_destroy", {dialog});
        }
    }
    // An empty view area: the side panel as wide as the room.
    h.CallBuiltin("variable_global_set", {"ob_calendar_course_selector_width", double(RoomW())});
    zenity.Answer("0", file);
    h.CallScript("sc_print");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_EQ(h.RoomName(), "rm_month");
    EXPECT_FALSE(FileThere(file));
    ASSERT_TRUE(Exists("ob_window_statement"));
    EXPECT_NE(h.CallBuiltin("variable_instance_get", {First("ob_window_statement"), "text"}).Text().find(file),
              std::string::npos);
}

// The print window opened with no print taken shows an empty preview.
TEST_F(Print, WithoutACaptureThePreviewIsEmpty) {
    Goto("rm_print");
    ASSERT_TRUE(Exists("ob_print"));
    EXPECT_EQ(Num(First("ob_print"), "print_surface"), -1);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_TRUE(R(h.CallBuiltin("surface_exists", {Num(First("ob_print"), "surface")})) > 0.5);
}

// Browser builds ask nothing: the whole surface goes to print.png of the
// working directory (the save area), and the print window opens.
TEST_F(Print, BrowserBuildSavesTheWholeSurface) {
    Goto("rm_dashboard");
    h.CallBuiltin("variable_global_set", {"not_a_browser", false});
    const int runs = zenity.Runs();
    h.CallScript("sc_print");
    ASSERT_TRUE(h.SaveSurface(out + "/surface.png"));
    EXPECT_EQ(zenity.Runs(), runs);
    const std::string file = h.SaveArea() + "print.png";
    ASSERT_TRUE(FileThere(file));
    EXPECT_EQ(std::system(("pngcheck -q '" + file + "' >/dev/null").c_str()), 0);
    const int sw = int(R(h.CallBuiltin("surface_get_width", {Surface()})));
    const int sh = int(R(h.CallBuiltin("surface_get_height", {Surface()})));
    const std::string size = kvtest::RunPython(
        "import sys\nfrom PIL import Image\nprint(*Image.open(sys.argv[1]).size)\n", "", {file}).out;
    EXPECT_EQ(size, std::to_string(sw) + " " + std::to_string(sh) + "\n");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_EQ(h.RoomName(), "rm_print");
}

}  // namespace
