// The dashboard's Progress and Grades tabs in the real program (room 10),
// over student folders Python writes: the rows the builders take from the
// course files, the bars, lanes, fills and gauges where the tabs' formulas
// put them (read back from the panel's surface), and the tooltips of bars
// and circles under the pointer (read back from the frame).
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

// ann: Maths (three items: done, not done, done with weight 0), a file that
// is no JSON, Art (one done, ungraded item, far later); ben: Latin and
// Greek overlapping in time, Greek with no counted item.
constexpr const char* kFixture = R"(
import json, os, sys
root, day, yes, no = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
def item(minutes, flags, weight, grade, planned):
    return ['item', '', float(minutes), 0.0, float(weight), flags, 0.0, 0.0, '', float(grade), '', float(planned)]
def course(name, first, *items):
    return {'settings': {'main': [name, '', float(day + first)]}, 'content': {str(k): v for k, v in enumerate(items)}}
files = {
    'teach/ss.info': {'order': ['ann', 'ben'], 'colors': [255.0, 16711680.0], 'name': ['Ann', 'Ben'], 'visible': [1.0, 1.0]},
    'ann/ccs.info': {'order': ['c1', 'bad', 'c2'], 'colors': [32768.0, 0.0, 8388736.0]},
    'ann/c1.course': course('Maths', -10, item(60, yes, 1, 80, day - 8), item(60, no, 3, 95, day - 2),
                            item(120, yes, 0, 50, day + 5)),
    'ann/bad.course': '{"settings": ',
    'ann/c2.course': course('Art', 20, item(30, yes, 1, -1, day + 25)),
    'ben/ccs.info': {'order': ['d1', 'd2'], 'colors': [8421376.0, 32896.0]},
    'ben/d1.course': course('Latin', -5, item(10, yes, 1, 90, day + 5), item(10, no, 1, 70, day)),
    'ben/d2.course': course('Greek', -3, item(10, no, 0, -1, day + 1)),
}
for path, body in files.items():
    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
    if isinstance(body, dict): body = json.dumps(dict(body, sync_time=[20245.0]), separators=(',', ':'))
    open(os.path.join(root, path), 'w').write(body)
print(' '.join(files))
)";

class DashboardTabs : public testing::Test, protected calendartest::CalendarRun {
protected:
    void SetUp() override {
        ASSERT_TRUE(Start());
        started = true;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 1280, 800);
        Holder("teach");
        today = Global("today");
        std::istringstream paths(kvtest::Python(
            kFixture, "", {h.SaveArea(), std::to_string(int(today)), FlagList({1.0, 1.0}), FlagList({1.0, 0.0})}));
        for (std::string path; paths >> path;) h.CallScript("sc_add_to_list_of_files", {path.c_str()});
        h.CallBuiltin("room_goto", {Object("rm_dashboard")});
        Step(4);
        ASSERT_EQ(h.RoomName(), "rm_dashboard");
        H = Global("event_height_max");
        M = Global("height_mid");
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }
    std::string FlagList(std::vector<OwnedValue> values) {
        const OwnedValue list = h.CallBuiltin("ds_list_create", {});
        for (const OwnedValue& v : values) h.CallBuiltin("ds_list_add", {list, v});
        const std::string text = h.CallBuiltin("ds_list_write", {list}).Text();
        h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    void Step(int n = 1) { ASSERT_TRUE(h.StepFrames(n)); }
    double Board() { return R(h.CallBuiltin("instance_find", {Object("ob_dashboard"), 0})); }
    double Panel() { return Num(Board(), "surface_scrollable_id"); }
    // Opens tab `i` (0 progress, 1 grades) and redraws its panel.
    double Open(int i) {
        Set(R(At(Var(Board(), "list_of_buttons"), i)), "pressed", OwnedValue::Bool(true));
        Step(2);
        const double panel = Panel();
        Set(panel, "update", OwnedValue::Bool(true));
        Step();
        return panel;
    }
    // The RRGGBB of each point of the panel's surface.
    std::vector<std::string> PanelPixels(double panel, const std::vector<std::pair<double, double>>& points) {
        const std::string name = "kv_tabs_" + std::to_string(getpid()) + ".png";
        std::remove((h.SaveArea() + name).c_str());
        h.CallBuiltin("surface_save", {Var(panel, "surface"), name.c_str()});
        std::string args;
        for (const auto& [x, y] : points) args += std::to_string(int(x)) + "," + std::to_string(int(y)) + " ";
        std::istringstream out(kvtest::Python(
            "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
            "for p in sys.argv[2].split():\n    print('%02X%02X%02X' % img.getpixel(tuple(int(v) for v in p.split(','))))\n",
            "", {h.SaveArea() + name, args}));
        std::vector<std::string> hex;
        for (std::string s; out >> s;) hex.push_back(s);
        hex.resize(points.size());
        return hex;
    }
    // The pointer at room point (x, y), two frames later.
    void Hover(double x, double y) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        h.Push(apptest::MotionEvent(int(std::lround(x * ww / 1280.0)), int(std::lround(y * wh / 800.0))));
        Step(2);
    }
    std::string FramePixel(double x, double y) { return apptest::SurfacePixel(h, "tabs_frame", int(x), int(y)); }
    double Merge(double a, double b, double amount) { return R(h.CallBuiltin("merge_color", {a, b, amount})); }
    double Width(const std::string& text) { return R(h.CallBuiltin("string_width", {text.c_str()})); }
    double Height(const std::string& text, double w) {
        return R(h.CallBuiltin("string_height_ext", {text.c_str(), -1.0, w}));
    }
    // A point on each side of the outline of the box (x, y, w, h): the
    // outline's pixels lie one up and left of the rectangle's corners.
    static std::vector<std::pair<double, double>> Outline(double x, double y, double w, double h) {
        return {{x - 1, y + h / 2}, {x + w - 1, y + h / 2}, {x + w / 2, y - 1}, {x + w / 2, y + h - 1}};
    }
    static std::string Hex(double c) { return apptest::RgbText(c); }

    bool started = false;
    double today = 0, H = 0, M = 0;
};

TEST_F(DashboardTabs, ProgressRowsBarsLanesAndFills) {
    const double panel = Open(0);
    ASSERT_EQ(Var(panel, "version").Text(), "progress");
    const OwnedValue rows = Var(panel, "progress_array"), starts = Var(panel, "progress_start"),
                     ends = Var(panel, "progress_end"), colours = Var(panel, "progress_color");
    const double d = today;
    struct Want {
        const char* name;
        double share, complete, partly, start, end, colour;
    } want[] = {
        {"Maths", 0.75, d - 7, d + 6, d - 10, d + 6, 32768},
        {"Art", 1, d + 26, d + 26, d + 20, d + 26, 8388736},
        {"Latin", 0.5, 0, d + 6, d - 5, d + 6, 8421376},
        {"Greek", 0, 0, 0, d - 3, d + 2, 32896},
    };
    ASSERT_EQ(Length(rows), 4);
    ASSERT_EQ(Length(starts), 4);
    ASSERT_EQ(Length(ends), 4);
    ASSERT_EQ(Length(colours), 4);
    for (int i = 0; i < 4; ++i) {
        const OwnedValue row = At(rows, i);
        EXPECT_EQ(At(row, 0).Text(), want[i].name) << i;
        EXPECT_DOUBLE_EQ(R(At(row, 2)), want[i].share) << i;
        EXPECT_EQ(R(At(row, 3)), want[i].complete) << i;
        EXPECT_EQ(R(At(row, 4)), want[i].partly) << i;
        EXPECT_EQ(R(At(starts, i)), want[i].start) << i;
        EXPECT_EQ(R(At(ends, i)), want[i].end) << i;
        EXPECT_EQ(R(At(colours, i)), want[i].colour) << i;
    }
    EXPECT_EQ(R(At(At(rows, 0), 1)), R(At(At(rows, 1), 1)));
    EXPECT_NE(R(At(At(rows, 0), 1)), R(At(At(rows, 2), 1)));

    // Bands and bars: ann's two courses share lane 0, ben's overlap and
    // take two lanes.
    const OwnedValue area = Var(panel, "area_drawn");
    ASSERT_EQ(Length(area), 6);
    const double W = Num(panel, "w");
    std::vector<std::vector<double>> a;
    for (int i = 0; i < 6; ++i) {
        std::vector<double> e;
        for (int k = 0, n = Length(At(area, i)); k < n; ++k) e.push_back(R(At(At(area, i), k)));
        a.push_back(e);
    }
    ASSERT_EQ(a[0].size(), 4u);
    ASSERT_EQ(a[3].size(), 4u);
    const double annBand = a[0][1];
    EXPECT_EQ(a[0], (std::vector<double>{5, annBand, W - 5, annBand + M}));
    const auto bar = [&](double start, double end, double S, double E, double top, int row) {
        const double x1 = std::floor(5 + (start - S) / (E - S) * (W - 10));
        return std::vector<double>{x1, top, x1 + std::floor((W - 10) * (end - start) / (E - S)), top + H, double(row)};
    };
    const double lane0 = annBand + M + 5;
    EXPECT_EQ(a[1], bar(d - 10, d + 6, d - 10, d + 26, lane0, 0));
    EXPECT_EQ(a[2], bar(d + 20, d + 26, d - 10, d + 26, lane0, 1));
    const double bottom = annBand + (H + 5);
    const double benBand = bottom + 2 * M + H + H + 5;
    EXPECT_EQ(a[3][1], benBand);
    const double benLane = benBand + M + 5;
    EXPECT_EQ(a[4], bar(d - 5, d + 6, d - 5, d + 6, benLane, 2));
    EXPECT_EQ(a[5], bar(d - 3, d + 2, d - 5, d + 6, benLane + H + 5, 3));

    // Pixels: solid fills at the left of Maths (to its complete-until day)
    // and Art (whole), Maths's light shading on its right, Greek's bare
    // band colour; ann's overall fill (mean 87.5%) on the left of her band,
    // the band colour at its right end.
    const double primary = Global("primary"), accent = Global("accent");
    const double bandColour = Merge(primary, accent, Global("alpha_highlight"));
    const double mid = H / 2;
    const std::vector<std::string> px = PanelPixels(
        panel, {{a[1][0] + 2, a[1][1] + mid}, {a[1][2] - 3, a[1][1] + mid}, {a[2][0] + 2, a[2][1] + mid},
                {a[5][0] + 2, a[5][1] + mid}, {7, annBand + 2}, {W - 7, annBand + 2},
                {a[4][0] + 2, a[4][1] + mid}});
    EXPECT_EQ(px[0], Hex(32768));
    EXPECT_EQ(px[1], Hex(Merge(primary, 32768, 0.25)));
    EXPECT_EQ(px[2], Hex(8388736));
    EXPECT_EQ(px[3], Hex(bandColour));
    EXPECT_EQ(px[4], Hex(255));
    EXPECT_EQ(px[5], Hex(bandColour));
    // Latin: no complete day, but partly done up to its end: light shading.
    EXPECT_EQ(px[6], Hex(Merge(primary, 8421376, 0.25)));

    // Labels centred on their bars: Art's wholly over its fill, in the
    // fill's text colour; Maths's past its fill, in primary_inverse.
    const auto inks = [&](const std::vector<double>& bar, double colour) {
        std::vector<std::pair<double, double>> points;
        const double cx = std::floor((bar[0] + bar[2]) / 2);
        for (double x = cx - 25; x <= cx + 25; x += 1)
            for (double y = bar[1] + 1; y < bar[3]; y += 1) points.push_back({x, y});
        int n = 0;
        for (const std::string& p : PanelPixels(panel, points)) n += p == Hex(colour) ? 1 : 0;
        return n;
    };
    EXPECT_GT(inks(a[2], R(h.CallScript("sc_text_color", {8388736.0}))), 10);
    EXPECT_GT(inks(a[1], Global("primary_inverse")), 10);

    // ann's present-moment mark (its triangle below her lane) and the
    // separator before ben.
    const double now = R(h.CallBuiltin("date_current_datetime", {}));
    const double xt = std::floor(5 + (now - (d - 10)) / 36 * (W - 10));
    const double ys = std::floor(bottom + 2 * H + 5 + M / 2);
    const std::vector<std::string> marks = PanelPixels(panel, {{xt, bottom + 1.5 * H + 5}, {W - 2 * M - 10, ys}});
    EXPECT_EQ(marks[0], Hex(accent));
    EXPECT_EQ(marks[1], Hex(accent));
}

TEST_F(DashboardTabs, ProgressTooltipOnBarsOnly) {
    const double panel = Open(0);
    const OwnedValue area = Var(panel, "area_drawn");
    ASSERT_EQ(Length(area), 6);
    const double px = Num(panel, "x"), py = Num(panel, "y");
    const auto centre = [&](int i) {
        const OwnedValue e = At(area, i);
        return std::pair<double, double>{px + (R(At(e, 0)) + R(At(e, 2))) / 2, py + (R(At(e, 1)) + R(At(e, 3))) / 2};
    };
    // On Latin's bar: a box 10 pixels right of and below the pointer,
    // outlined in the course's colour.
    // (Read before any step: the array is the program's, not held here.)
    const auto [mx, my] = centre(4);
    const auto [ox, oy] = centre(0);
    Hover(mx, my);
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const std::string text = "Latin\nFrom " + h.CallScript("sc_date_to_text", {today - 5}).Text() + " to " +
                             h.CallScript("sc_date_to_text", {today + 6}).Text();
    const double bw = std::min(Width(text) + 10, 25 * H), bh = Height(text, bw);
    const double bx = std::lround(mx) + 10, by = std::lround(my) + 10;
    for (const auto& [x, y] : Outline(bx, by, bw, bh)) EXPECT_EQ(FramePixel(x, y), Hex(8421376)) << x << "," << y;
    // With the side panel's settings pop-up open, or the side panel shown
    // over a room narrower than its limit: none.
    const double settings = Create("ob_calendar_course_selector_settings");
    Hover(mx + 1, my);
    EXPECT_NE(FramePixel(bx + bw, by + bh / 2), Hex(8421376));
    h.CallBuiltin("instance_destroy", {settings});
    Hover(mx, my);
    ASSERT_EQ(FramePixel(bx + bw - 1, by + bh / 2), Hex(8421376));
    const OwnedValue shown = h.Global("calendar_course_selector_show");
    const OwnedValue limit = h.Global("calendar_course_selector_show_room_width");
    SetGlobal("calendar_course_selector_show", OwnedValue::Bool(true));
    SetGlobal("calendar_course_selector_show_room_width", 1e6);
    Hover(mx + 1, my);
    EXPECT_NE(FramePixel(bx + bw, by + bh / 2), Hex(8421376));
    SetGlobal("calendar_course_selector_show", shown);
    SetGlobal("calendar_course_selector_show_room_width", limit);

    // On ann's overall band: none; her fill shows where a box would be.
    Hover(ox + 40, oy);
    EXPECT_EQ(FramePixel(ox + 70, oy + M / 2 - 3), Hex(255));
}

TEST_F(DashboardTabs, WithoutCoursesBothTabsShowTheEmptyState) {
    // ann's and ben's files gone from the index: no rows.
    for (const char* path : {"ann/ccs.info", "ben/ccs.info"}) {
        h.CallScript("sc_remove_from_list_of_files", {path});
        std::remove((h.SaveArea() + path).c_str());
    }
    for (int tab : {0, 1}) {
        const double panel = Open(tab);
        EXPECT_EQ(Length(Var(panel, tab == 0 ? "progress_array" : "grades_array")), 0) << tab;
        EXPECT_EQ(Length(Var(panel, "area_drawn")), 0) << tab;
        EXPECT_EQ(Num(panel, "surface_total_h"), 0) << tab;
        // The message in the middle of the panel.
        const double w = Num(panel, "w"), hh = Num(panel, "h");
        std::vector<std::pair<double, double>> points;
        for (int k = 0; k < 100; ++k)
            for (double dy : {-12.0, -6.0, 0.0, 6.0, 12.0}) points.push_back({w / 2 - 150 + 3 * k, hh / 2 + dy});
        int ink = 0;
        for (const std::string& p : PanelPixels(panel, points)) ink += p != Hex(Global("primary")) ? 1 : 0;
        EXPECT_GT(ink, 10) << tab;
    }
}

TEST_F(DashboardTabs, GradesRowsGaugesAndTooltip) {
    const double panel = Open(1);
    ASSERT_EQ(Var(panel, "version").Text(), "grades");
    const OwnedValue grades = Var(panel, "grades_array"), counts = Var(panel, "grades_count");
    ASSERT_EQ(Length(grades), 4);
    const double want[] = {87.5, -1, 80, -2};
    const int graded[][2] = {{2, 2}, {0, 1}, {2, 2}, {0, 0}};
    const char* courses[] = {"Maths", "Art", "Latin", "Greek"};
    const char* users[] = {"ann", "ann", "ben", "ben"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(R(At(grades, i)), want[i]) << i;
        EXPECT_EQ(R(At(At(counts, i), 0)), graded[i][0]) << i;
        EXPECT_EQ(R(At(At(counts, i), 1)), graded[i][1]) << i;
        EXPECT_EQ(At(Var(panel, "grades_course_name"), i).Text(), courses[i]) << i;
        EXPECT_EQ(At(Var(panel, "grades_username"), i).Text(), users[i]) << i;
    }
    EXPECT_EQ(At(Var(panel, "grades_name"), 2).Text(), "Ben");
    EXPECT_EQ(R(At(Var(panel, "grades_color"), 1)), 8388736);

    // Hover areas: ann's two course circles in one row below her average;
    // ben's one shown course as his circle, radius Rs.
    const double w = Num(panel, "w"), eh = H, hm = M, Rs = 2 * hm, large = 2.5 * hm;
    const OwnedValue area = Var(panel, "area_drawn");
    ASSERT_EQ(Length(area), 3);
    const double B = eh + 5;  // below ann's name
    const double Y = B + 2 * large + 5 + eh + 5 + Rs;
    const double s = (w - 10 - 2 * 2 * Rs) / 3;
    const double cx[] = {std::floor(s + Rs), std::floor(s + 2 * Rs + s + Rs)};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(R(At(At(area, i), 0)), cx[i]) << i;
        EXPECT_EQ(R(At(At(area, i), 1)), Y) << i;
        EXPECT_EQ(R(At(At(area, i), 2)), Rs) << i;
        EXPECT_EQ(R(At(At(area, i), 3)), i) << i;
    }
    const double annEnd = B + (2 * large + 5 + eh + 5) + (2 * Rs + 5 + eh + 5);
    const double benB = annEnd + hm + eh + 5;
    EXPECT_EQ(R(At(At(area, 2), 0)), std::floor(w / 2));
    EXPECT_EQ(R(At(At(area, 2), 1)), benB + Rs);
    EXPECT_EQ(R(At(At(area, 2), 3)), 2);

    // Rings: Maths's arc in its colour at 45 degrees, the track at 330
    // (past 315 = 87.5%); Art's whole ring the track; outside the disc on
    // the diagonal, where the picture's wedges reach, the background; ann's
    // average in her colour.
    const double primary = Global("primary");
    const double track = Merge(primary, Global("accent"), Global("alpha_highlight"));
    const double t = std::floor(Rs / 5);
    const auto on = [&](double x, double y, double r, double deg) {
        const double rad = (deg - 90) * M_PI / 180;
        return std::pair<double, double>{x + 1 + std::cos(rad) * r, y + 1 + std::sin(rad) * r};
    };
    const double ring = Rs - t / 2;
    const std::vector<std::string> px = PanelPixels(
        panel, {on(cx[0], Y, ring, 45), on(cx[0], Y, ring, 330), on(cx[1], Y, ring, 45), on(cx[0], Y, Rs + 3, 45),
                on(std::floor(w / 2), B + large, large - std::floor(large / 5) / 2, 90), on(cx[0], Y, Rs - t - 4, 45),
                {cx[0] - Rs + 2, Y - Rs + 2}});
    EXPECT_EQ(px[0], Hex(32768));
    EXPECT_EQ(px[1], Hex(track));
    EXPECT_EQ(px[2], Hex(track));
    EXPECT_EQ(px[3], Hex(primary));
    EXPECT_EQ(px[4], Hex(255));
    EXPECT_EQ(px[5], Hex(primary));  // the hole
    EXPECT_EQ(px[6], Hex(primary));  // the picture's corner

    // Tooltip on Maths's circle; none on ann's average.
    const double x0 = Num(panel, "x"), y0 = Num(panel, "y");
    Hover(x0 + cx[0], y0 + Y);
    const std::string text = "Maths\n2 out of 2 graded";
    h.CallBuiltin("draw_set_font", {h.Global("font_main")});
    const double bw = std::min(Width(text) + 10, 25 * eh), bh = Height(text, bw);
    const double bx = std::lround(x0 + cx[0]) + 10, by = std::lround(y0 + Y) + 10;
    for (const auto& [x, y] : Outline(bx, by, bw, bh)) EXPECT_EQ(FramePixel(x, y), Hex(32768)) << x << "," << y;
    // Inside ann's average circle: no box over its ring on the right.
    Hover(x0 + std::floor(w / 2), y0 + B + large - 40);
    const auto right = on(std::floor(w / 2), B + large, large - std::floor(large / 5) / 2, 90);
    EXPECT_EQ(FramePixel(x0 + right.first, y0 + right.second), Hex(255));
}

TEST_F(DashboardTabs, ProgressTakesItemsWhoseOtherValuesAreOfOtherKinds) {
    // Art rewritten by hand: a done item with a text grade and an open one
    // with a text mark weight. Neither value is read for progress, so both
    // items keep their time and their days.
    const double p = today + 25;
    std::ofstream(h.SaveArea() + "ann/c2.course", std::ios::binary)
        << R"({"settings":{"main":["Art","",)" << today + 20 << R"(]},"content":{)"
        << R"("0":["a","",30,0,1,")" << FlagList({1.0}) << R"(",0,0,"","85","",)" << p << "],"
        << R"("1":["b","",10,0,"2",")" << FlagList({0.0}) << R"(",0,0,"",-1,"",)" << p + 1
        << R"(]},"sync_time":[20245.0]})";
    const double panel = Open(0);
    ASSERT_EQ(Length(Var(panel, "progress_array")), 4);
    const OwnedValue art = At(Var(panel, "progress_array"), 1);
    EXPECT_EQ(At(art, 0).Text(), "Art");
    EXPECT_DOUBLE_EQ(R(At(art, 2)), 0.75);
    EXPECT_EQ(R(At(art, 3)), p + 1);
    EXPECT_EQ(R(At(art, 4)), p + 1);
    EXPECT_EQ(R(At(Var(panel, "progress_end"), 1)), p + 2);
}

TEST_F(DashboardTabs, GradesTakeItemsWhoseValuesAreOfOtherKinds) {
    // Art rewritten with items a hand-edited file may hold: a text expected
    // time, a text mark weight, a text grade, a row of three values and a
    // text grade under weight 0. A weight that is no number is no 0 (the
    // item counts); a grade that is no number is not graded.
    std::ofstream(h.SaveArea() + "ann/c2.course", std::ios::binary)
        << R"({"settings":{"main":["Art","",1.0]},"content":{)"
        << R"("0":["a","","sixty",0,1,"",0,0,"",70,"",1],)"
        << R"("1":["b","",10,0,"2","",0,0,"",90,"",1],)"
        << R"("2":["c","",10,0,1,"",0,0,"","85","",1],)"
        << R"("3":["d","",10],)"
        << R"("4":["e","",10,0,0,"",0,0,"","x","",1]},"sync_time":[20245.0]})";
    const double panel = Open(1);
    ASSERT_EQ(Length(Var(panel, "grades_array")), 4);
    EXPECT_EQ(At(Var(panel, "grades_course_name"), 1).Text(), "Art");
    EXPECT_DOUBLE_EQ(R(At(Var(panel, "grades_array"), 1)), 80);
    const OwnedValue counts = At(Var(panel, "grades_count"), 1);
    EXPECT_EQ(R(At(counts, 0)), 2);
    EXPECT_EQ(R(At(counts, 1)), 4);
}

}  // namespace
