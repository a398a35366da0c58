// The assignment generator in the `tavrin` program, driven with real clicks
// and keys (xdotool) in an X server of its own: a teacher registers, opens
// a new course from the month view's side panel, inserts one assignment on
// the Edit tab, and on the Generate tab lowers the count to 12 with the
// counter's arrow, adds a second type, types a name holding a basic and a
// bible code, retypes two items with their type boxes and generates,
// answering Yes. The Edit tab then lists the 12 assignments, Save writes
// them to the course file and the generator's state to the `.ag` file
// (both read with Python json), and the Generate tab opened again from the
// side panel shows the same preview.
//
// The path is first walked in this process at the same window size, with
// the same clicks at the middles of the controls it reads; each act of the
// real run waits (generously, for a loaded machine) until the screen shows
// the control it acts on as this process drew it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <glob.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/main_window.h"
#include "tests/app/in_process_walk.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_xvfb.h"

namespace {

using kvtest::OwnedValue;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

constexpr const char* kUser = "ann@school.org";
constexpr const char* kPassword = "secret";
constexpr const char* kCodedName = "Week <basic,1,n,1> <bible,Genesis,1,Revelation,22,1,-1>";
constexpr int kCount = 12;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One act of the path: a click at (x, y) of the window, then `text` typed
// when it is not empty. Before it the screen must show `region` as the
// PNG `frame` does.
struct Act {
    std::string what;
    int x = 0, y = 0;
    std::string text;
    Rect region;
    std::string frame;
};

// The path walked in this process: its acts, what its run read, and the
// frames each act waits for.
class Rehearsal : public apptest::InProcessWalk {
public:
    explicit Rehearsal(std::string stem) : m_stem(std::move(stem)) {}

    bool Begin() {
        if (!InProcessWalk::Begin()) return false;
        E = R(h.Global("event_height_max"));
        M = R(h.Global("height_mid"));
        return true;
    }

    void Set(double id, const char* name, const OwnedValue& v) {
        h.CallBuiltin("variable_instance_set", {id, name, v});
    }
    Rect Of(double id) { return {int(Num(id, "x")), int(Num(id, "y")), int(Num(id, "w")), int(Num(id, "h"))}; }

    // A click at (x, y) once the frame shows `region` settled; `type` then
    // stands for the text typed into the field `field`, which the click
    // made the active one.
    void Click(const std::string& what, int x, int y, Rect region, double field = -1, const std::string& type = "") {
        h.StepFrames(30);
        Act act{what, x, y, type, region, m_stem + "_" + std::to_string(acts.size()) + ".png"};
        h.SaveSurface(act.frame);
        acts.push_back(act);
        h.Click(x, y);
        h.StepFrames(2);
        if (field >= 0) {
            EXPECT_GT(Num(field, "active"), 0.5) << what << ": the click left the field inactive";
            Set(field, "text_actual", type.c_str());
            Set(field, "change", OwnedValue::Bool(true));
            h.StepFrames(2);
        }
    }
    // A click on the middle of the control `id`, which the frame shows.
    void ClickControl(const std::string& what, double id, bool typed = false, const std::string& type = "") {
        const Rect r = Of(id);
        Click(what, r.x + r.w / 2, r.y + r.h / 2, r, typed ? id : -1, type);
    }
    // The tab `label` of the course editor's view picker.
    void ClickTab(const char* label) {
        const double p = First("ob_view_picker");
        const OwnedValue menu = Var(p, "menu");
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        double left = Num(p, "x");
        for (int i = 0, n = Length(menu); i < n; ++i) {
            const double w = R(h.CallBuiltin("string_width", {At(menu, i)})) + Num(p, "gap");
            if (At(menu, i).Text() == label) {
                h.CallBuiltin("draw_set_font", {h.Global("font_main")});
                const Rect r{int(left), int(Num(p, "y")), int(w), int(Num(p, "h"))};
                Click(std::string("the ") + label + " tab", r.x + r.w / 2, r.y + r.h / 2, r);
                return;
            }
            left += w;
        }
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        ADD_FAILURE() << "no tab " << label;
    }
    // The side panel's row whose record satisfies `mine`, clicked in the
    // middle of its text.
    template <class Mine>
    void ClickRow(const std::string& what, Mine mine) {
        const double p = First("ob_calendar_course_selector");
        const OwnedValue list = Var(p, "list");
        const double x = Num(p, "x"), y = Num(p, "y"), w = Num(p, "w"), ih = Num(p, "item_height");
        const double gap = Num(p, "section_gap"), offset = Num(p, "draw_y_offset");
        const int views = Length(Var(p, "views"));
        const bool back = Num(p, "return_to_dashboard") > 0.5;
        const double header = views * ih + (views > 0 ? gap : 0) + (back ? ih + gap : 0);
        for (int i = 0, n = Length(list); i < n; ++i) {
            if (!mine(At(list, i))) continue;
            const double top = y + offset + header + i * ih;
            const Rect r{int(x + w / 4), int(top), int(w / 2), int(ih)};
            Click(what, int(x + w / 2), int(top + ih / 2), r);
            return;
        }
        ADD_FAILURE() << "no row for " << what;
    }

    std::vector<Act> acts;
    double E = 0, M = 0;

private:
    std::string m_stem;
};

// The share of the pixels of `region` that the screen shows otherwise than
// `frame` (a channel off by more than 8), taken again until it is at most
// `most` or `limit` has passed; the last screenshot stays at `shot`.
double ScreenOffRegion(apptest::TavrinXvfb& tavrin, const apptest::WindowInfo& window, const Act& act,
                       const std::string& shot, double most, std::chrono::seconds limit) {
    const std::string compare =
        "import sys\nfrom PIL import Image, ImageChops\n"
        "shot = Image.open(sys.argv[1]).convert('RGB')\nframe = Image.open(sys.argv[2]).convert('RGB')\n"
        "wx, wy, x, y, w, h = map(int, sys.argv[3:9])\n"
        "a = shot.crop((wx + x, wy + y, wx + x + w, wy + y + h))\nb = frame.crop((x, y, x + w, y + h))\n"
        "diff = ImageChops.difference(a, b).convert('L').point(lambda v: 255 if v > 8 else 0)\n"
        "print(diff.histogram()[255] / max(1, w * h))\n";
    double off = 1;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (off > most && std::chrono::steady_clock::now() < deadline) {
        if (!tavrin.Screenshot(shot)) return 1;
        const Rect& r = act.region;
        const std::string out = kvtest::Python(compare, "",
                                               {shot, act.frame, std::to_string(window.x), std::to_string(window.y),
                                                std::to_string(r.x), std::to_string(r.y), std::to_string(r.w),
                                                std::to_string(r.h)});
        off = out.empty() ? 1 : std::stod(out);
        if (off > most) usleep(250000);
    }
    return off;
}

std::vector<std::string> Glob(const std::string& pattern) {
    std::vector<std::string> out;
    glob_t g{};
    if (glob(pattern.c_str(), 0, nullptr, &g) == 0)
        for (size_t i = 0; i < g.gl_pathc; ++i) out.push_back(g.gl_pathv[i]);
    globfree(&g);
    return out;
}

bool WaitFor(const std::string& pattern, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (!Glob(pattern).empty()) return true;
        usleep(100000);
    }
    return false;
}

// The course file's assignment names and the state file's count, type names
// and item types, as Python json reads them: "n|name|...\ncount|type|...".
std::string FilesRead(const std::string& course, const std::string& state) {
    return kvtest::Python(
        "import json,sys\n"
        "c=json.loads(open(sys.argv[1]).readline())['content']\n"
        "print(len(c), *[c[k][0] for k in sorted(c, key=int)], sep='|')\n"
        "g=json.loads(open(sys.argv[2]).read())\n"
        "print(int(g['sizes'][1]), g['tiers']['0'][0], g['tiers']['1'][0], *[int(v) for v in g['indent']][:12], "
        "sep='|')\n",
        "", {course, state});
}

TEST(TavrinGeneratorXvfb, GeneratedAssignmentsReachTheFilesAndComeBackOnTheTab) {
    const std::string stem = apptest::TempPath("generator_xvfb_" + std::to_string(getpid()));
    std::string inProcessFiles;
    std::vector<std::string> names;
    // The acts of the rehearsal, which ends (and gives back the environment
    // its harness set) before the real run starts.
    std::vector<Act> acts;
    {
        Rehearsal r(stem);
        ASSERT_TRUE(r.Begin());
        // The login room: an offline registration.
        const double login = r.First("ob_login");
        const auto control = [&](const char* name) { return R(r.Var(login, name)); };
        r.ClickControl("the email field", control("username_id"), true, kUser);
        r.ClickControl("the password field", control("password_id"), true, kPassword);
        r.ClickControl("Register", control("new_id"));
        r.ClickControl("the first name field", control("first_name_id"), true, "Ann");
        r.ClickControl("the repeated password", control("password_repeat_id"), true, kPassword);
        r.ClickControl("Create User", control("create_id"));
        r.ClickControl("Finish", control("finish_id"));
        // A new account without a saved view opens in the month view; one
        // that opens in the dashboard goes there through its own calendar.
        ASSERT_TRUE(r.StepUntil(120, [&] {
            return r.h.RoomName() == "rm_dashboard" || r.h.RoomName() == "rm_month";
        })) << r.h.RoomName();
        if (r.h.RoomName() == "rm_dashboard") {
            r.ClickRow("My Calendar", [&](const OwnedValue& row) { return r.At(row, 0).Text() == "My Calendar"; });
        }
        // Then a new course from the month view.
        ASSERT_TRUE(r.StepUntil(120, [&] { return r.h.RoomName() == "rm_month"; })) << r.h.RoomName();
        r.ClickControl("the add course button", r.Num(r.First("ob_calendar_course_selector"), "add_course_id"));
        ASSERT_TRUE(r.StepUntil(120, [&] {
            return r.h.RoomName() == "rm_course_editor" && r.First("ob_view_picker") >= 0;
        })) << r.h.RoomName();
        const double course = r.Num(r.First("ob_persistent"), "course_id");
        // One assignment on the Edit tab, so that Generate asks.
        r.ClickTab("Edit");
        ASSERT_TRUE(r.StepUntil(60, [&] { return r.First("ob_course_editor") >= 0; }));
        r.ClickControl("Insert assignment", r.Num(r.First("ob_view_picker"), "add_item_button_id"));
        r.ClickTab("Generate");
        ASSERT_TRUE(r.StepUntil(60, [&] { return r.First("ob_assignment_generator_preview") >= 0; }));
        const double picker = r.First("ob_view_picker");
        const double counter = r.Num(picker, "assignment_count_id");
        ASSERT_EQ(r.Num(counter, "number"), 20);
        for (int n = 20; n > kCount; --n) {
            const Rect c = r.Of(counter);
            r.Click("the count's down arrow at " + std::to_string(n), c.x + c.w - c.h / 2, c.y + 3 * c.h / 4, c);
        }
        ASSERT_EQ(r.Num(counter, "number"), kCount);
        // The add control under the first type's block.
        const double g = r.First("ob_assignment_generator");
        const auto widget = [&](int i, int j) { return R(r.At(r.At(r.Var(g, "list"), i), j)); };
        const auto height = [&](double id) {
            const OwnedValue v = r.Var(id, "h");
            return R(r.h.CallBuiltin("is_undefined", {v})) > 0.5 ? r.E : R(v);
        };
        const double block = r.M + 3 * r.E + height(widget(0, 1)) + height(widget(0, 2)) + 55 + 2;
        const double addTop = r.Num(g, "y") + r.Num(g, "draw_y_offset") + block;
        ASSERT_LT(addTop + 3 * r.E, r.Num(g, "y") + r.Num(g, "h"));
        const Rect add{int(r.Num(g, "x")), int(addTop), int(r.Num(g, "w")), int(3 * r.E)};
        r.Click("the add control", add.x + add.w / 2, int(addTop + 1.5 * r.E), add);
        ASSERT_TRUE(r.StepUntil(10, [&] { return r.Num(g, "tiers") == 2; }));
        r.ClickControl("the second type's name", widget(1, 0), true, kCodedName);
        // Items 2 and 5 retyped through their rightmost box, the second type.
        const double p = r.First("ob_assignment_generator_preview");
        ASSERT_EQ(r.Num(p, "item_count"), kCount);
        const Rect panel = r.Of(p);
        const double b = r.E - 4, right = r.Num(p, "x") + r.Num(p, "w") - 4;
        for (const int item : {1, 4}) {
            const double top = r.Num(p, "y") + r.Num(p, "draw_y_offset") + item * (r.E + 2);
            r.Click("the box of item " + std::to_string(item + 1), int(right - b / 2), int(top + 2 + b / 2), panel);
        }
        const OwnedValue list = r.Var(p, "list");
        for (int i = 0; i < kCount; ++i) names.push_back(r.At(r.At(list, i), 0).Text());
        ASSERT_EQ(names.size(), size_t(kCount));
        r.ClickControl("Generate", r.Num(picker, "assignment_generate_id"));
        const double question = r.First("ob_window_question");
        ASSERT_GE(question, 0) << "Generate asked nothing";
        r.ClickControl("Yes", r.Num(question, "button_0"));
        ASSERT_TRUE(r.StepUntil(30, [&] { return r.First("ob_course_editor") >= 0; }));
        r.h.StepFrames(5);
        const double editor = r.First("ob_course_editor");
        const OwnedValue shown = r.Var(editor, "list");
        ASSERT_EQ(r.Length(shown), kCount);
        for (int i = 0; i < kCount; ++i) EXPECT_EQ(r.At(r.At(shown, i), 0).Text(), names[size_t(i)]) << i;
        const std::string id = r.Var(course, "unique_id").Text();
        // Save, with the Edit tab's list on the screen.
        const double window = r.First("ob_window");
        r.h.StepFrames(30);
        {
            const double save = R(r.Var(window, "button_0"));
            const Rect s = r.Of(save), list = r.Of(editor);
            r.Click("Save", s.x + s.w / 2, s.y + s.h / 2, list);
        }
        ASSERT_TRUE(r.StepUntil(120, [&] { return r.h.RoomName() == "rm_month"; })) << r.h.RoomName();
        const std::string folder = r.h.SaveArea() + kUser + "/";
        inProcessFiles = FilesRead(folder + id + ".course", folder + id + ".ag");
        // The course opened again from the side panel, on its Generate tab.
        r.ClickRow("the course's row", [&](const OwnedValue& row) { return R(r.At(row, 2)) == course; });
        ASSERT_TRUE(r.StepUntil(120, [&] {
            return r.h.RoomName() == "rm_course_editor" && r.First("ob_view_picker") >= 0;
        })) << r.h.RoomName();
        r.ClickTab("Generate");
        ASSERT_TRUE(r.StepUntil(60, [&] { return r.First("ob_assignment_generator_preview") >= 0; }));
        const double again = r.First("ob_assignment_generator_preview");
        EXPECT_EQ(r.Num(again, "item_count"), kCount);
        EXPECT_EQ(r.Num(r.First("ob_assignment_generator"), "tiers"), 2);
        const OwnedValue back = r.Var(again, "list");
        for (int i = 0; i < kCount; ++i) EXPECT_EQ(r.At(r.At(back, i), 0).Text(), names[size_t(i)]) << i;
        // The last act awaits the preview as it came back.
        r.h.StepFrames(30);
        Act last{"the preview opened again", -1, -1, "", r.Of(again), stem + "_last.png"};
        r.h.SaveSurface(last.frame);
        r.acts.push_back(last);
        EXPECT_EQ(r.h.Finish(), 0);
        acts = r.acts;
    }
    // What the path makes of the names: the first type's numbers, the coded
    // type's two items with their readings, no code left.
    for (int i = 0, a = 1; i < kCount; ++i)
        if (i != 1 && i != 4) {
            EXPECT_EQ(names[size_t(i)], "Assignment " + std::to_string(a++)) << i;
        }
    EXPECT_EQ(names[1].rfind("Week 1 ", 0), 0u) << names[1];
    EXPECT_EQ(names[4].rfind("Week 2 ", 0), 0u) << names[4];
    EXPECT_EQ(names[1].find('<'), std::string::npos) << names[1];
    EXPECT_NE(names[1].substr(7), names[4].substr(7));
    std::string rows = std::to_string(kCount);
    for (const std::string& n : names) rows += "|" + n;
    const std::string files = rows + "\n" + std::to_string(kCount) + "|Assignment <basic,1,n,1>|" + kCodedName +
                              "|0|1|0|0|1|0|0|0|0|0|0|0";
    ASSERT_EQ(inProcessFiles, files);

    // The real run.
    apptest::TavrinXvfb tavrin;
    apptest::TavrinXvfbOptions options;
    options.arguments = {"-runTest"};
    ASSERT_TRUE(tavrin.Start(options)) << tavrin.Output();
    ASSERT_TRUE(tavrin.WaitForLine("Entering main loop.")) << tavrin.Output();
    const std::optional<apptest::WindowInfo> window = tavrin.Window();
    ASSERT_TRUE(window) << tavrin.Output();
    ASSERT_EQ(window->width, 1280);
    ASSERT_EQ(window->height, 800);
    const std::string shot = stem + "_shot.png";
    const std::string type = "xdotool type --window " + window->id + " --delay 60 ";
    for (const Act& act : acts) {
        // (A loaded machine running the sanitizer build can take long over
        // a room's start.)
        const double off = ScreenOffRegion(tavrin, *window, act, shot, 0.01, std::chrono::seconds(90));
        ASSERT_LE(off, 0.01) << "before " << act.what << ": screenshot kept at " << shot << ", frame at "
                             << act.frame << "\n"
                             << tavrin.Output();
        if (act.x < 0) continue;
        ASSERT_TRUE(tavrin.Click(*window, act.x, act.y)) << act.what;
        usleep(400000);  // past the second-click window
        if (!act.text.empty()) {
            ASSERT_EQ(tavrin.X(type + apptest::ShellQuote(act.text)).status, 0) << act.what;
            usleep(300000);
        }
        if (act.what == "Save") {
            const std::string folder = tavrin.SaveArea() + kUser + "/";
            ASSERT_TRUE(WaitFor(folder + "*.ag", 90)) << tavrin.Output();
            usleep(500000);
            const std::vector<std::string> states = Glob(folder + "*.ag");
            ASSERT_EQ(states.size(), 1u);
            const std::string course = states[0].substr(0, states[0].size() - 3) + ".course";
            EXPECT_EQ(FilesRead(course, states[0]), files);
        }
    }
    tavrin.Kill();
    for (const Act& act : acts) std::remove(act.frame.c_str());
    std::remove(shot.c_str());
}

}  // namespace
