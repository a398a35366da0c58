// The grade table in the running program: the lookup sc_grade_letter over
// the defaults and edge tables, the range editor's step rules on a table of
// counter changes, the Grading page of the settings window (its lines, the
// icons and texts the editor draws, clicks on its icons, Cancel and Save),
// and the six celebrations (their systems and types, emitters stopped at
// step 120, the end at step 300 or 450, a room change mid-way).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/record_files.h"
#include "runtime/particles/particles.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/calendar_run.h"
#include "tests/support/python_oracle.h"
#include "tests/support/xvfb_program.h"

namespace {

using calendartest::R;
using kvtest::OwnedValue;

OwnedValue Row(double lowest, double highest, const char* text) { return OwnedValue::Array({lowest, highest, text}); }

// The program with the account "alice" open in the month room.
struct GradesRun : calendartest::CalendarRun {
    double E = 0;
    bool Begin() {
        if (!Start()) return false;
        Holder();
        E = R(h.Global("event_height_max"));
        return h.RoomName() == "rm_month";
    }
    double One(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    OwnedValue Table() { return h.Global("grade_ranges"); }
    // The table as rows of text "lowest-highest:text".
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        const OwnedValue t = Table();
        for (int i = 0; i < Length(t); ++i) {
            const OwnedValue row = At(t, i);
            std::ostringstream s;
            s << R(At(row, 0)) << "-" << R(At(row, 1)) << ":" << At(row, 2).Text();
            rows.push_back(s.str());
        }
        return rows;
    }
    std::string Letter(std::vector<OwnedValue> args) { return h.CallScript("sc_grade_letter", std::move(args)).Text(); }

    // The settings window entered as its opener enters it, on its Grading
    // page; false when it did not open.
    double window = -1, editor = -1;
    bool OpenGrading() {
        const double controller = One("ob_persistent");
        Set(controller, "window_title", "Settings");
        Set(controller, "window_color", h.Global("accent"));
        h.CallScript("sc_goto_room_overlay", {Object("rm_settings")});
        for (int i = 0; i < 6 && window < 0; ++i) {
            if (!h.StepFrames(1)) return false;
            if (h.RoomName() == "rm_settings") window = One("ob_window");
        }
        if (window < 0 || !h.StepFrames(1)) return false;
        const double nav = Num(window, "navigation_id");
        const OwnedValue items = Var(nav, "items");
        for (int i = 0; i < Length(items); ++i)
            if (At(items, i).Text() == "Grading") {
                Set(nav, "selected", i);
                Set(nav, "change", OwnedValue::Bool(true));
            }
        editor = Num(window, "grades_id");
        return h.StepFrames(1) && Exists(editor);
    }
    int Lines() { return Length(Var(editor, "array_of_ranges_ids")); }
    // Widget c (0 lowest, 1 highest, 2 text) of line i.
    double Widget(int i, int c) { return R(At(At(Var(editor, "array_of_ranges_ids"), i), c)); }
    double X(double id) { return Num(id, "x"); }
    double Y(double id) { return Num(id, "y"); }
    double W(double id) { return Num(id, "w"); }
    double Width(const char* text) { return R(h.CallBuiltin("string_width", {text})); }
    // The icons' squares (top-left corners), as the page lays them out.
    std::pair<double, double> TopAdd() { return {X(Widget(0, 2)) + 5 + W(Widget(0, 2)), Y(editor)}; }
    std::pair<double, double> AddBelow(int i) {
        const double t = Widget(i, 2);
        return {X(t) + 5 + W(t), Y(t) + Num(t, "h") - E / 2 + 5};
    }
    std::pair<double, double> Delete(int i) { return {X(editor), Y(Widget(i, 2))}; }
    // A click at the middle of a square, through the window system.
    void Click(std::pair<double, double> square) {
        int sw = 0, sh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &sw, &sh);
        const double sx = sw / double(rooms::Run_Room->m_width), sy = sh / double(rooms::Run_Room->m_height);
        h.Click(int(std::lround((square.first + E / 2) * sx)), int(std::lround((square.second + E / 2) * sy)));
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The window's footer button pressed and the click handed to the window.
    void Press(const char* button) {
        Set(Num(window, button), "pressed", OwnedValue::Bool(true));
        CInstance* inst = CInstance::Find(int(window));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 21);
        ASSERT_TRUE(h.StepFrames(2));
    }
};

// ---- The lookup ----------------------------------------------------------------

TEST(Grades, LetterIsTheTextOfTheFirstRowHoldingThePercentage) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    // The defaults: whole numbers only, bounds inclusive within the epsilon
    // (the program sets 0.0001).
    struct Case {
        double percentage;
        const char* letter;
    } defaults[] = {{100, "A+"}, {90, "A+"}, {89, "A"},       {0, "F"},         {89.5, ""},    {101, ""}, {-1, ""},
                    {77, "B+"},  {54, "D"},  {89.00005, "A"}, {89.99995, "A+"}, {89.0002, ""}, {49, "F"}, {49.5, ""}};
    for (const Case& c : defaults) EXPECT_EQ(g.Letter({c.percentage}), c.letter) << c.percentage;
    EXPECT_EQ(g.Letter({}), "") << "undefined matches no row";
    EXPECT_EQ(g.Letter({OwnedValue::Array({95})}), "") << "an array matches no row";

    // Each table is made right before it is used (arrays held here across
    // a compiled call's end are no roots of the collector).
    struct Line {
        double lowest, highest;
        const char* text;  // nullptr: a short row (no text)
    };
    struct Table {
        const char* name;
        std::vector<Line> rows;
        double percentage;
        const char* letter;
    } tables[] = {
        {"overlap: the first row wins", {{0, 100, "Pass"}, {50, 100, "Good"}}, 75, "Pass"},
        {"a reversed row matches nothing", {{60, 50, "X"}}, 55, ""},
        {"a reversed row, at its bound", {{60, 50, "X"}}, 60, ""},
        {"an empty-text row", {{0, 100, ""}}, 40, ""},
        {"a gap", {{0, 40, "low"}, {60, 100, "high"}}, 50, ""},
        {"after a gap", {{0, 40, "low"}, {60, 100, "high"}}, 60, "high"},
        {"a short row is skipped", {{0, 100, nullptr}, {0, 100, "ok"}}, 10, "ok"},
        {"an empty table", {}, 50, ""},
    };
    for (const Table& t : tables) {
        std::vector<OwnedValue> rows;
        for (const Line& l : t.rows)
            rows.push_back(l.text ? Row(l.lowest, l.highest, l.text) : OwnedValue::Array({l.lowest, l.highest}));
        g.SetGlobal("grade_ranges", calendartest::ArrayOf(rows));
        rows.clear();
        EXPECT_EQ(g.Letter({t.percentage}), t.letter) << t.name;
    }
    g.SetGlobal("grade_ranges", 3);
    EXPECT_EQ(g.Letter({3}), "") << "a table that is no array";
    EXPECT_EQ(g.h.Finish(), 0);
}

// ---- The editor's step rules ----------------------------------------------------

TEST(Grades, TheStepKeepsEachRowsLowestAtOrBelowItsHighest) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    // A new line whose lowest is above its highest gets its highest raised.
    g.SetGlobal("grade_ranges", OwnedValue::Array({Row(90, 89, ""), Row(50, 60, "C")}));
    const double editor = g.Create("ob_grade_ranges");
    ASSERT_TRUE(g.h.StepFrames(1));
    EXPECT_EQ(g.Rows(), (std::vector<std::string>{"90-90:", "50-60:C"}));
    const auto widget = [&](int line, int c) { return R(g.At(g.At(g.Var(editor, "array_of_ranges_ids"), line), c)); };
    EXPECT_EQ(g.Num(widget(0, 1), "number"), 90);
    EXPECT_EQ(g.Var(widget(0, 2), "text_initial").Text(), "Grade text");
    EXPECT_EQ(g.Num(widget(0, 2), "maximum_characters"), 20);

    struct Change {
        int counter;  // 0 lowest, 1 highest, 2 the text
        OwnedValue value;
        const char* row;         // line 1 after the step
        double lowest, highest;  // the counters after the step
    } changes[] = {
        {0, 55, "55-60:C", 55, 60},
        {0, 85, "85-85:C", 85, 85},
        {1, 40, "40-40:C", 40, 40},
        {1, 70, "40-70:C", 40, 70},
        {0, 70.000001, "70-70:C", 70.000001, 70},
        {2, "B", "70-70:B", 70.000001, 70},
    };
    double lowest = 50, highest = 60;
    for (const Change& c : changes) {
        const double id = widget(1, c.counter);
        g.Set(id, c.counter == 2 ? "text_actual" : "number", c.value);
        g.Set(id, "change", OwnedValue::Bool(true));
        ASSERT_TRUE(g.h.StepFrames(1));
        EXPECT_EQ(g.Rows()[1], c.row) << c.row;
        lowest = g.Num(widget(1, 0), "number");
        highest = g.Num(widget(1, 1), "number");
        EXPECT_DOUBLE_EQ(lowest, c.lowest) << c.row;
        EXPECT_DOUBLE_EQ(highest, c.highest) << c.row;
        EXPECT_EQ(g.Num(id, "change"), 0) << c.row;
    }
    EXPECT_EQ(g.Rows()[0], "90-90:");
    // The lookup sees the edited text from then on.
    EXPECT_EQ(g.Letter({70}), "B");
    // Its Destroy takes its widgets along.
    std::vector<double> widgets;
    for (int line = 0; line < 2; ++line)
        for (int c = 0; c < 3; ++c) widgets.push_back(widget(line, c));
    g.h.CallBuiltin("instance_destroy", {editor});
    for (double id : widgets) EXPECT_FALSE(g.Exists(id));
    EXPECT_EQ(g.h.Finish(), 0);
}

// ---- The Grading page --------------------------------------------------------------

const std::vector<std::string> kDefaults = {"90-100:A+", "85-89:A", "80-84:A-", "77-79:B+", "73-76:B", "70-72:B-",
                                            "67-69:C+",  "63-66:C", "60-62:C-", "55-59:D+", "50-54:D", "0-49:F"};

TEST(Grades, TheGradingPageShowsALineARowWithItsIconsAndTexts) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    ASSERT_TRUE(g.OpenGrading());
    ASSERT_EQ(g.Lines(), 12);
    EXPECT_EQ(g.Rows(), kDefaults);
    const double E = g.E, ex = g.X(g.editor), ey = g.Y(g.editor), ew = g.W(g.editor);
    EXPECT_EQ(ew, g.X(g.window) + g.W(g.window) - ex);
    EXPECT_EQ(g.Num(g.editor, "h"), E / 2 + 5 + 12 * (E + 10));
    for (int i = 0; i < 12; ++i) {
        const double lo = g.Widget(i, 0), hi = g.Widget(i, 1), tx = g.Widget(i, 2);
        EXPECT_EQ(g.X(lo), ex + 5 + E) << i;
        EXPECT_EQ(g.Y(lo), ey + E / 2 + 5 + i * (E + 10)) << i;
        EXPECT_EQ(g.W(lo), 3 * E) << i;
        EXPECT_EQ(g.X(hi), g.X(lo) + g.W(lo) + g.Width(" - ")) << i;
        EXPECT_EQ(g.X(tx), g.X(hi) + g.W(hi) + g.Width(" = ")) << i;
        EXPECT_EQ(g.Y(hi), g.Y(lo)) << i;
        EXPECT_EQ(g.Y(tx), g.Y(lo)) << i;
        EXPECT_EQ(g.W(tx), (ex + ew) - (g.X(tx) + 5) - E - 5) << i;
        EXPECT_EQ(g.Num(lo, "number"), R(g.At(g.At(g.Table(), i), 0))) << i;
        EXPECT_EQ(g.Var(tx, "text_actual").Text(), g.At(g.At(g.Table(), i), 2).Text()) << i;
    }
    // What the editor itself draws (the frame with it and without it): the
    // icons and the " -", " =" texts at their places and nothing elsewhere
    // but its fields; the delete icons red.
    std::vector<double> boxes;
    const auto box = [&](double x, double y, double w, double h, int kind) {
        boxes.insert(boxes.end(), {x, y, w, h, double(kind)});
    };
    box(g.TopAdd().first, g.TopAdd().second, E, E, 0);
    for (int i = 0; i < 12; ++i) {
        const double lo = g.Widget(i, 0), hi = g.Widget(i, 1);
        box(g.Delete(i).first, g.Delete(i).second, E, E, 1);
        box(g.X(lo) + g.W(lo), g.Y(lo), g.Width(" -"), E, 2);
        box(g.X(hi) + g.W(hi), g.Y(lo), g.Width(" ="), E, 2);
        box(g.AddBelow(i).first, g.AddBelow(i).second, E, E, 0);
        // The fields themselves may land a pixel apart as they are drawn
        // through the editor or not: their text is no drawing of the editor.
        for (const double f : {lo, hi, g.Widget(i, 2)}) box(g.X(f), g.Y(f), g.W(f), g.Num(f, "h"), 3);
    }
    const std::string with = apptest::TempPath("grades_with") + ".png",
                      without = apptest::TempPath("grades_without") + ".png";
    ASSERT_TRUE(g.h.SaveSurface(with));
    g.Set(g.editor, "visible", OwnedValue::Bool(false));
    ASSERT_TRUE(g.h.StepFrames(1));
    ASSERT_TRUE(g.h.SaveSurface(without));
    std::ostringstream list;
    for (double v : boxes) list << v << " ";
    const std::string out = kvtest::Python(
        "import sys\nfrom PIL import Image\n"
        "a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')\n"
        "v = list(map(float, sys.stdin.read().split())); boxes = [v[i:i + 5] for i in range(0, len(v), 5)]\n"
        "W, H = a.size\nseen = [0] * len(boxes); red = [0] * len(boxes); outside = 0\n"
        "for y in range(H):\n"
        "    for x in range(W):\n"
        "        p, q = a.getpixel((x, y)), b.getpixel((x, y))\n"
        "        if max(abs(p[k] - q[k]) for k in range(3)) <= 8: continue\n"
        "        hit = False\n"
        "        for i, (bx, by, bw, bh, kind) in enumerate(boxes):\n"
        "            if bx - 2 <= x <= bx + bw + 2 and by - 2 <= y <= by + bh + 2:\n"
        "                hit = True; seen[i] += 1\n"
        "                if p[0] > p[1] + 40 and p[0] > p[2] + 40: red[i] += 1\n"
        "        if not hit: outside += 1\n"
        "print(outside)\n"
        "for i, (bx, by, bw, bh, kind) in enumerate(boxes):\n"
        "    if kind != 3 and seen[i] < 3: print('nothing drawn in box', i, kind)\n"
        "    if kind == 1 and red[i] < 3: print('delete icon not red', i)\n",
        list.str(), {with, without});
    std::remove(with.c_str());
    std::remove(without.c_str());
    EXPECT_EQ(out, "0");
    EXPECT_EQ(g.h.Finish(), 0);
}

TEST(Grades, TheIconsAddAndDeleteLines) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    ASSERT_TRUE(g.OpenGrading());
    // The top add icon: 100 to 100 above "A+".
    g.Click(g.TopAdd());
    ASSERT_EQ(g.Lines(), 13);
    EXPECT_EQ(g.Rows()[0], "100-100:");
    EXPECT_EQ(g.Rows()[1], "90-100:A+");
    // Below "A+" (now line 1): 90 to 89, raised to 90 to 90 at the next step.
    g.Click(g.AddBelow(1));
    ASSERT_TRUE(g.h.StepFrames(1));
    ASSERT_EQ(g.Lines(), 14);
    EXPECT_EQ(g.Rows()[2], "90-90:");
    EXPECT_EQ(g.Num(g.Widget(2, 1), "number"), 90);
    EXPECT_EQ(g.Rows()[3], "85-89:A");
    // Below the last line ("F", 0 to 49): 0 to 0 after it.
    g.Click(g.AddBelow(13));
    ASSERT_EQ(g.Lines(), 15);
    EXPECT_EQ(g.Rows()[14], "0-0:");
    // The lines follow the table after a delete: "A" goes, the rest moves up.
    const double y3 = g.Y(g.Widget(3, 0));
    g.Click(g.Delete(3));
    ASSERT_EQ(g.Lines(), 14);
    EXPECT_EQ(g.Rows()[3], "80-84:A-");
    EXPECT_EQ(g.Y(g.Widget(3, 0)), y3);
    EXPECT_EQ(g.Var(g.Widget(3, 2), "text_actual").Text(), "A-");
    // A counter pressed changes its row within one step.
    g.Set(g.Widget(3, 1), "number", 70);
    g.Set(g.Widget(3, 1), "change", OwnedValue::Bool(true));
    ASSERT_TRUE(g.h.StepFrames(1));
    EXPECT_EQ(g.Rows()[3], "70-70:A-");
    // Deleting down to one line, then that one: the reset line.
    while (g.Lines() > 1) g.Click(g.Delete(0));
    EXPECT_EQ(g.Rows(), (std::vector<std::string>{"0-0:"}));
    g.Click(g.Delete(0));
    ASSERT_EQ(g.Lines(), 1);
    EXPECT_EQ(g.Rows(), (std::vector<std::string>{"0-100:"}));
    EXPECT_EQ(g.Num(g.Widget(0, 0), "number"), 0);
    EXPECT_EQ(g.Num(g.Widget(0, 1), "number"), 100);
    EXPECT_EQ(g.Var(g.Widget(0, 2), "text_actual").Text(), "");
    EXPECT_EQ(g.Var(g.Widget(0, 2), "text_initial").Text(), "Grade text");
    EXPECT_EQ(g.h.Finish(), 0);
}

TEST(Grades, CancelUndoesEveryEditOfThePageAndSaveWritesTheTableSorted) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    for (const char* button : {"button_1", "button_0"}) {
        ASSERT_TRUE(g.OpenGrading()) << button;
        // Row contents edited in place, a line added, one deleted.
        g.Set(g.Widget(0, 0), "number", 95);
        g.Set(g.Widget(0, 0), "change", OwnedValue::Bool(true));
        g.Set(g.Widget(11, 2), "text_actual", "Fail");
        g.Set(g.Widget(11, 2), "change", OwnedValue::Bool(true));
        ASSERT_TRUE(g.h.StepFrames(1));
        g.Click(g.AddBelow(11));
        g.Click(g.Delete(5));
        ASSERT_EQ(g.Rows()[0], "95-100:A+");
        ASSERT_EQ(g.Lines(), 12);
        g.Press(button);
        ASSERT_NE(g.h.RoomName(), "rm_settings") << button;
        g.window = g.editor = -1;
        if (std::string(button) == "button_1") {
            EXPECT_EQ(g.Rows(), kDefaults) << "Cancel";
            continue;
        }
        // Saved: the table sorted by lowest percentage, highest first.
        const std::vector<std::string> saved = {"95-100:A+", "85-89:A",  "80-84:A-",  "77-79:B+",
                                                "73-76:B",   "67-69:C+", "63-66:C",   "60-62:C-",
                                                "55-59:D+",  "50-54:D",  "0-49:Fail", "0-0:"};
        const std::vector<std::string> rows = g.Rows();
        ASSERT_EQ(rows.size(), saved.size());
        for (size_t i = 0; i < 10; ++i) EXPECT_EQ(rows[i], saved[i]) << i;
        std::ifstream in(g.h.SaveArea() + "alice/preferences.info", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        const std::string flat = kvtest::Python(
            "import json, sys\nv = json.load(sys.stdin)['grade_ranges']\n"
            "print(' '.join(str(int(x)) if isinstance(x, float) else x for x in v[:6]))\n",
            tavrin::PreferencesJson(text.str()));
        EXPECT_EQ(flat, "95 100 A+ 85 89 A");
    }
    EXPECT_EQ(g.h.Finish(), 0);
}

TEST(Grades, AnEmptyTableStartsThePageWithTheResetLine) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    g.SetGlobal("grade_ranges", OwnedValue::Array({}));
    ASSERT_TRUE(g.OpenGrading());
    ASSERT_EQ(g.Lines(), 1);
    EXPECT_EQ(g.Rows(), (std::vector<std::string>{"0-100:"}));
    EXPECT_EQ(g.Var(g.Widget(0, 2), "text_initial").Text(), "Grade text");
    // Its icons work as on any page.
    g.Click(g.TopAdd());
    EXPECT_EQ(g.Rows(), (std::vector<std::string>{"100-100:", "0-100:"}));
    // Cancel gives back the table as it was.
    g.Press("button_1");
    EXPECT_EQ(g.Length(g.Table()), 0);
    EXPECT_EQ(g.h.Finish(), 0);
}

// ---- The celebrations --------------------------------------------------------------

int LiveTypes() {
    int32_t highest = 0, size = 0;
    return CountParticleTypes(highest, size);
}
int LiveSystems() {
    int32_t highest = 0, size = 0;
    return CountParticleSystems(highest, size);
}

struct Celebration {
    int type;
    int systems, types;  // what it makes
    int end;             // the step of alarm 0
    bool stops;          // alarm 1 at 120
    int burst;           // particles at step 0 (0: a stream)
};
constexpr Celebration kCelebrations[] = {{1, 1, 1, 300, false, 100},  {2, 1, 3, 450, true, 0},
                                         {3, 4, 4, 300, true, 0},     {4, 1, 1, 300, true, 0},
                                         {5, 1, 1, 300, false, 1000}, {6, 1, 1, 300, false, 0}};

// The handles of a celebration's systems and their emitters.
std::vector<std::pair<double, double>> Systems(GradesRun& g, double id, const Celebration& c) {
    std::vector<std::pair<double, double>> out;
    if (c.systems == 4) {
        for (int k = 1; k <= 4; ++k) {
            const std::string n = std::to_string(k);
            out.emplace_back(g.Num(id, ("_ps" + n).c_str()), g.Num(id, ("_pemit" + n).c_str()));
        }
    } else {
        out.emplace_back(g.Num(id, "_ps"), g.Num(id, "_pemit1"));
    }
    return out;
}

TEST(Grades, EachCelebrationRunsItsCourseAndReleasesWhatItMade) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    const int types = LiveTypes(), systems = LiveSystems();
    std::vector<double> ids;
    std::vector<std::vector<std::pair<double, double>>> handles;
    int madeTypes = 0, madeSystems = 0;
    for (const Celebration& c : kCelebrations) {
        const std::string object = "ob_gamify_type_" + std::to_string(c.type);
        const double id = R(g.h.CallBuiltin("instance_create_layer", {0, 0, "la_12", g.Object(object.c_str())}));
        ASSERT_GE(id, 0) << object;
        madeTypes += c.types;
        madeSystems += c.systems;
        EXPECT_EQ(LiveTypes(), types + madeTypes) << object;
        EXPECT_EQ(LiveSystems(), systems + madeSystems) << object;
        ids.push_back(id);
        handles.push_back(Systems(g, id, c));
        // Step 0: the bursts are out, the streams not yet.
        EXPECT_EQ(R(g.h.CallBuiltin("part_particles_count", {handles.back()[0].first})), c.burst) << object;
    }
    // Type 1's Draw End leaves the draw alpha at 1, also once its picture
    // has faded below 0.
    ASSERT_TRUE(g.h.StepFrames(80));
    EXPECT_LT(g.Num(ids[0], "alpha"), 0);
    EXPECT_EQ(R(g.h.CallBuiltin("draw_get_alpha")), 1);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (kCelebrations[i].burst) continue;
        EXPECT_GT(R(g.h.CallBuiltin("part_particles_count", {handles[i][0].first})), 0) << i;
    }
    // Step 120: the streams of types 2, 3 and 4 stop; the others go on.
    ASSERT_TRUE(g.h.StepFrames(42));
    for (size_t i = 0; i < ids.size(); ++i)
        for (const auto& [system, emitter] : handles[i])
            EXPECT_EQ(R(g.h.CallBuiltin("part_emitter_exists", {system, emitter})) > 0.5, !kCelebrations[i].stops)
                << kCelebrations[i].type;
    // Step 300 (type 2: 450): the instance, its systems and its types gone.
    ASSERT_TRUE(g.h.StepFrames(180));
    for (size_t i = 0; i < ids.size(); ++i) {
        const bool over = kCelebrations[i].end <= 300;
        EXPECT_EQ(g.Exists(ids[i]), !over) << kCelebrations[i].type;
        for (const auto& sys : handles[i])
            EXPECT_EQ(R(g.h.CallBuiltin("part_system_exists", {sys.first})) > 0.5, !over) << kCelebrations[i].type;
    }
    EXPECT_EQ(LiveTypes(), types + 3);
    EXPECT_EQ(LiveSystems(), systems + 1);
    ASSERT_TRUE(g.h.StepFrames(150));
    EXPECT_FALSE(g.Exists(ids[1]));
    EXPECT_EQ(LiveTypes(), types);
    EXPECT_EQ(LiveSystems(), systems);
    // Fifty celebrations ended early, each in the frame after it began:
    // the type table holds no more than before.
    for (int k = 0; k < 50; ++k) {
        const std::string object = "ob_gamify_type_" + std::to_string(k % 6 + 1);
        const double id = R(g.h.CallBuiltin("instance_create_layer", {0, 0, "la_12", g.Object(object.c_str())}));
        ASSERT_TRUE(g.h.StepFrames(1));
        g.h.CallBuiltin("instance_destroy", {id});
    }
    EXPECT_EQ(LiveTypes(), types);
    EXPECT_EQ(LiveSystems(), systems);
    EXPECT_EQ(g.h.Finish(), 0);
}

TEST(Grades, ARoomChangeEndsTheCelebrationsWithTheirRoom) {
    GradesRun g;
    ASSERT_TRUE(g.Begin());
    const int types = LiveTypes(), systems = LiveSystems();
    for (const Celebration& c : kCelebrations) {
        const std::string object = "ob_gamify_type_" + std::to_string(c.type);
        g.h.CallBuiltin("instance_create_layer", {0, 0, "la_12", g.Object(object.c_str())});
    }
    ASSERT_TRUE(g.h.StepFrames(30));
    EXPECT_GT(LiveSystems(), systems);
    g.h.CallBuiltin("room_goto", {g.Object("rm_year")});
    ASSERT_TRUE(g.h.StepFrames(3));
    ASSERT_EQ(g.h.RoomName(), "rm_year");
    for (const Celebration& c : kCelebrations) {
        const std::string object = "ob_gamify_type_" + std::to_string(c.type);
        EXPECT_LT(g.One(object.c_str()), 0) << object;
    }
    EXPECT_EQ(LiveTypes(), types);
    EXPECT_EQ(LiveSystems(), systems);
    EXPECT_EQ(g.h.Finish(), 0);
}

}  // namespace
