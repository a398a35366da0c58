// The assignment generator in the running program, on the course editor's
// Generate tab: a new editor's default type and what reaches the preview,
// adding and deleting types through presses on the panel (the only type, a
// middle one, the ninth after which the add control is gone, the scroll to
// the end two steps after an add), edits copied at the end step with codes
// stored as codes, the preview's item numbers, kept `indent` entries, items
// of deleted types, its lists and heights for the font's metrics, its
// scroll clamping and box presses, and Generate replacing the working copy
// only after Yes with complete rows and the Edit tab shown; and the whole
// path from the count and a coded name to the course and state files and
// back into a new Generate tab.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/course_editor_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::R;
using kvtest::OwnedValue;

// A new array of copies of `items`.
OwnedValue ArrayOf(const std::vector<OwnedValue>& items) {
    OwnedValue x = OwnedValue::Array({});
    int i = 0;
    for (const OwnedValue& item : items) SET_RValue_Array(&x.v, const_cast<RValue*>(&item.v), nullptr, i++);
    return x;
}

constexpr const char* kMarker = "QwErTy[DASH]";

class Generator : public apptest::CourseEditorRoom {
protected:
    void SetUp() override {
        CourseEditorRoom::SetUp();
        OpenCourse(false);
        SwitchTo(1);
        Step(2);
        ASSERT_GE(Editor(), 0);
        ASSERT_GE(Preview(), 0);
    }

    OwnedValue At(const OwnedValue& a, int i) { return CourseEditorRoom::At(a, i); }
    OwnedValue At(const OwnedValue& a, int i, int j) { return At(At(a, i), j); }
    double Editor() { return First("ob_assignment_generator"); }
    double Preview() { return First("ob_assignment_generator_preview"); }
    // The pointer moved to room pixel (x, y), one frame run.
    void Move(double x, double y) {
        h.Push(apptest::MotionEvent(int(std::lround(x * sx)), int(std::lround(y * sy))));
        ASSERT_TRUE(Step());
    }

    // Widget j of type i in the editor.
    double Widget(int i, int j) { return R(At(Var(Editor(), "list"), i, j)); }
    // Block k's height with its separator, from its widgets' sizes.
    double Block(int k) { return M + 3 * E + HeightOf(Widget(k, 1)) + HeightOf(Widget(k, 2)) + 55 + 2; }
    // A widget's height, one row while it has set none.
    double HeightOf(double id) {
        const OwnedValue v = Var(id, "h");
        return R(h.CallBuiltin("is_undefined", {v})) > 0.5 ? E : R(v);
    }
    double BlockTop(int k) {
        double top = Num(Editor(), "y") + Num(Editor(), "draw_y_offset");
        for (int j = 0; j < k; ++j) top += Block(j);
        return top;
    }
    void PressDelete(int k) {
        const double g = Editor();
        const double right = Num(g, "x") + Num(g, "item_width");
        Press(right - Width("Delete type") / 2 - 5, BlockTop(k) + Block(k) - 2 - E / 2);
        Step();
    }
    // The add control pressed, the panel first scrolled to its end.
    void PressAdd() {
        Set(Editor(), "draw_y_offset", -1e9);
        Step();
        const double g = Editor(), n = Length(Var(g, "list"));
        Press(Num(g, "x") + Num(g, "w") / 2, BlockTop(int(n)) + 1.5 * E);
        Step();
    }
    std::string Name(int i) { return At(Var(Editor(), "list_data"), i, 0).Text(); }

    // A name field given `text` with its codes made smart-text objects, as
    // the field holds a typed code.
    void TypeName(int i, const std::string& text) {
        const double field = Widget(i, 0);
        Set(field, "text_actual", h.CallScript("sc_convert_to_smart_text", {field, text}));
        Set(field, "change", OwnedValue::Bool(true));
    }
    // The data-structure text of a list of `entries`.
    std::string ListText(const std::vector<OwnedValue>& entries) {
        const OwnedValue list = h.CallBuiltin("ds_list_create", {});
        for (const OwnedValue& e : entries) h.CallBuiltin("ds_list_add", {list, e});
        const std::string text = h.CallBuiltin("ds_list_write", {list}).Text();
        h.CallBuiltin("ds_list_destroy", {list});
        return text;
    }
    // The preview rebuilt with these types' fields.
    void Types(const std::vector<std::vector<std::string>>& types) {
        const double p = Preview();
        std::vector<OwnedValue> names, descriptions, tasks, times, marks;
        for (const auto& t : types) {
            names.push_back(t[0]);
            descriptions.push_back(t[1]);
            tasks.push_back(t[2]);
            times.push_back(t[3]);
            marks.push_back(t[4]);
        }
        Set(p, "name", ArrayOf(names));
        Set(p, "description", ArrayOf(descriptions));
        Set(p, "tasks", ArrayOf(tasks));
        Set(p, "time_weight", ArrayOf(times));
        Set(p, "mark_weight", ArrayOf(marks));
        Set(p, "tiers", double(types.size()));
        UserEvent(p, 0);
    }
    void Indent(const std::vector<double>& types) {
        std::vector<OwnedValue> values(types.begin(), types.end());
        Set(Preview(), "indent", ArrayOf(values));
    }
    std::vector<std::string> PreviewColumn(int element) {
        std::vector<std::string> out;
        const OwnedValue list = Var(Preview(), "list");
        for (int i = 0, n = Length(list); i < n; ++i) out.push_back(At(list, i, element).Text());
        return out;
    }
};

// ---- The editor ------------------------------------------------------------------

TEST_F(Generator, ANewEditorHoldsTheDefaultTypeAndThePreviewExpandsIt) {
    const double g = Editor(), p = Preview();
    EXPECT_EQ(Num(g, "tiers"), 1);
    const OwnedValue type = At(Var(g, "list_data"), 0);
    EXPECT_EQ(At(type, 0).Text(), "Assignment <basic,1,n,1>");
    EXPECT_EQ(At(type, 1).Text(), "");
    EXPECT_EQ(At(type, 2).Text(), h.Global("one_blank_entry_ds_list_string").Text());
    EXPECT_EQ(R(At(type, 3)), 30);
    EXPECT_EQ(R(At(type, 4)), 1);
    // The field shows the code as a smart-text object; the preview holds the
    // code itself.
    EXPECT_NE(Var(Widget(0, 0), "text_actual").Text().find(" SmCoDe["), std::string::npos);
    EXPECT_EQ(Num(First("ob_smart_text"), "parent"), Widget(0, 0));
    EXPECT_EQ(At(Var(p, "name"), 0).Text(), "Assignment <basic,1,n,1>");
    const std::vector<std::string> names = PreviewColumn(0);
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0], "Assignment 1");
    EXPECT_EQ(names[19], "Assignment 20");
    EXPECT_EQ(At(Var(p, "list_tasks_no_wrap"), 0, 2).Text(), kMarker);
    EXPECT_EQ(PreviewColumn(3)[0], "30");
    EXPECT_EQ(PreviewColumn(4)[0], "1");
}

TEST_F(Generator, EditsReachTheRecordAndThePreviewWithCodesStoredAsCodes) {
    TypeName(0, "Quiz <basic,1,A,1>");
    Set(Widget(0, 3), "number", 45.0);
    Set(Widget(0, 3), "change", OwnedValue::Bool(true));
    Set(Widget(0, 4), "number", 0.0);
    Set(Widget(0, 4), "change", OwnedValue::Bool(true));
    Step();
    EXPECT_EQ(Name(0), "Quiz <basic,1,A,1>");
    const OwnedValue type = At(Var(Editor(), "list_data"), 0);
    EXPECT_EQ(R(At(type, 3)), 45);
    EXPECT_EQ(R(At(type, 4)), 0);
    EXPECT_EQ(At(Var(Preview(), "name"), 0).Text(), "Quiz <basic,1,A,1>");
    EXPECT_EQ(At(Var(Preview(), "time_weight"), 0).Text(), "45");
    EXPECT_EQ(PreviewColumn(0)[1], "Quiz B");
    EXPECT_EQ(PreviewColumn(3)[1], "45");
    EXPECT_EQ(Num(Widget(0, 0), "change"), 0);
    // A loaded record's weight of -1 shows as 1, and the next end step stores it.
    h.CallBuiltin("variable_instance_set",
                  {Editor(), "list_data", OwnedValue::Array({OwnedValue::Array({"A", "", "", 30.0, -1.0})})});
    UserEvent(Editor(), 1);
    EXPECT_EQ(Num(Widget(0, 4), "number"), 1);
    Step();
    EXPECT_EQ(R(At(At(Var(Editor(), "list_data"), 0), 4)), 1);
}

TEST_F(Generator, ATaskRowsEditReachesTheRecordAndSurvivesLeavingTheTab) {
    const double tasks = Widget(0, 2);
    const double row = R(At(Var(tasks, "ds_list_ids"), 0));
    Set(row, "text", h.CallScript("sc_convert_to_smart_text", {row, "Read <basic,1,n,1>"}));
    Set(row, "change", OwnedValue::Bool(true));
    Step();
    const std::string stored = ListText({"Read <basic,1,n,1>"});
    EXPECT_EQ(At(Var(Editor(), "list_data"), 0, 2).Text(), stored);
    EXPECT_EQ(At(Var(Preview(), "tasks"), 0).Text(), stored);
    EXPECT_EQ(At(Var(Preview(), "list_tasks_no_wrap"), 1, 2).Text(), std::string(kMarker) + "Read 2");
    for (const int tab : {0, 1}) {
        SwitchTo(tab);
        Step(2);
    }
    EXPECT_EQ(At(Var(Editor(), "list_data"), 0, 2).Text(), stored);
    EXPECT_EQ(At(Var(Preview(), "list_tasks_no_wrap"), 0, 2).Text(), std::string(kMarker) + "Read 1");
}

TEST_F(Generator, TypesAreAddedAndDeletedByTheirControls) {
    // The only type deleted: one blank type stays.
    PressDelete(0);
    EXPECT_EQ(Num(Editor(), "tiers"), 1);
    EXPECT_EQ(Name(0), "");
    EXPECT_EQ(Var(Widget(0, 0), "text_initial").Text(), "Add Name");

    PressAdd();
    PressAdd();
    ASSERT_EQ(Num(Editor(), "tiers"), 3);
    EXPECT_EQ(Num(Preview(), "tiers"), 3);
    for (int i = 0; i < 3; ++i) TypeName(i, "T" + std::to_string(i));
    Step();
    // A middle type deleted: the last moves up, the preview has two types.
    PressDelete(1);
    EXPECT_EQ(Num(Editor(), "tiers"), 2);
    EXPECT_EQ(Name(0), "T0");
    EXPECT_EQ(Name(1), "T2");
    EXPECT_EQ(Num(Preview(), "tiers"), 2);
    EXPECT_EQ(At(Var(Preview(), "name"), 1).Text(), "T2");
    EXPECT_EQ(Var(Widget(1, 0), "text_actual").Text(), "T2");

    // With eight types the add control is there; the ninth removes it.
    Set(Editor(), "tiers", 8.0);
    UserEvent(Editor(), 1);
    Step(2);
    PressAdd();
    ASSERT_EQ(Num(Editor(), "tiers"), 9);
    Step(3);
    double blocks = 0;
    for (int k = 0; k < 9; ++k) blocks += Block(k);
    EXPECT_EQ(Num(Editor(), "surface_total_h"), blocks);
    // Two steps after the add the content rests on the panel's bottom edge.
    EXPECT_EQ(Num(Editor(), "draw_y_offset"), Num(Editor(), "h") - Num(Editor(), "surface_total_h"));
}

TEST_F(Generator, AnOpenDialogStopsThePressOfTheAddControl) {
    h.CallBuiltin("instance_create_layer", {0, 0, "la_11", Object("ob_window_question")});
    PressAdd();
    EXPECT_EQ(Num(Editor(), "tiers"), 1);
}

// ---- The preview -------------------------------------------------------------

TEST_F(Generator, ItemsAreNumberedWithinTheirTypeAndKeepTheirTypes) {
    const std::string blank = h.Global("one_blank_entry_ds_list_string").Text();
    Types({{"A<basic,1,n,1>", "", blank, "30", "1"}, {"<basic,1,n,1>", "", blank, "30", "1"}});
    Indent({0, 1, 0, 0, 1});
    Set(Preview(), "item_count", 5.0);
    UserEvent(Preview(), 0);
    EXPECT_EQ(PreviewColumn(0), (std::vector<std::string>{"A1", "1", "A2", "A3", "2"}));

    // Entries past a lowered count are kept and come back.
    Indent({});
    Set(Preview(), "item_count", 25.0);
    UserEvent(Preview(), 0);
    for (int i = 20; i < 25; ++i) EXPECT_EQ(R(At(Var(Preview(), "indent"), i)), 0);
    std::vector<double> types(25, 0);
    for (int i = 10; i < 25; ++i) types[size_t(i)] = i % 2;
    Indent(types);
    for (const double count : {10.0, 25.0}) {
        Set(Preview(), "item_count", count);
        UserEvent(Preview(), 0);
    }
    EXPECT_EQ(Length(Var(Preview(), "indent")), 25);
    for (int i = 10; i < 25; ++i) EXPECT_EQ(R(At(Var(Preview(), "indent"), i)), i % 2) << i;

    // A deleted type's items take the last type and share its numbers.
    Types({{"a<basic,1,n,1>", "", blank, "30", "1"}, {"b<basic,1,n,1>", "", blank, "30", "1"}});
    Indent({2, 1, 2});
    Set(Preview(), "item_count", 3.0);
    UserEvent(Preview(), 0);
    EXPECT_EQ(PreviewColumn(0), (std::vector<std::string>{"b1", "b2", "b3"}));
    EXPECT_EQ(R(At(Var(Preview(), "indent"), 0)), 2);

    // A negative entry (only a damaged state file holds one) takes the first
    // type, and a count of no types builds on the first type: no item is
    // left without a type to read.
    Indent({-1, 1, 0});
    UserEvent(Preview(), 0);
    EXPECT_EQ(PreviewColumn(0), (std::vector<std::string>{"a1", "b1", "a2"}));
    EXPECT_EQ(R(At(Var(Preview(), "indent"), 0)), -1);
    Set(Preview(), "tiers", 0.0);
    UserEvent(Preview(), 0);
    EXPECT_EQ(PreviewColumn(0), (std::vector<std::string>{"a1", "a2", "a3"}));
}

TEST_F(Generator, TaskTextsAndHeightsFollowTheWrap) {
    const double p = Preview();
    Set(p, "w", 1000.0);
    // A description twice as wide as the wrap width wraps into two lines.
    std::string description;
    while (Width("Description: " + description) < 1.5 * 990) description += "word ";
    const std::string empty = ListText({});
    const std::string two = ListText({"read", "write <basic,1,n,1>"});
    const std::string blank = h.Global("one_blank_entry_ds_list_string").Text();
    Types({{"a", description, two, "30", "2"}, {"b", "", empty, "5", "0"}, {"c", "", blank, "30", "1"}});
    Indent({0, 1, 2});
    Set(p, "item_count", 3.0);
    UserEvent(p, 0);
    const OwnedValue whole = Var(p, "list_tasks_no_wrap");
    EXPECT_EQ(At(whole, 0, 2).Text(), std::string(kMarker) + "read" + kMarker + "write 1");
    EXPECT_EQ(PreviewColumn(2)[0], std::string(kMarker) + "read" + kMarker + "write 1");
    EXPECT_EQ(R(At(Var(p, "list_h"), 0)), 8 * E);
    EXPECT_EQ(At(whole, 1, 2).Text(), "");
    EXPECT_EQ(PreviewColumn(2)[1], "");
    EXPECT_EQ(R(At(Var(p, "list_h"), 1)), 5 * E);
    EXPECT_EQ(At(whole, 2, 2).Text(), kMarker);
    EXPECT_EQ(R(At(Var(p, "list_h"), 2)), 6 * E);

    // A task wider than the panel: two display lines, one unwrapped piece.
    Set(p, "w", 10 + Width(" - alpha beta"));
    Types({{"a", "", ListText({"alpha beta gamma"}), "30", "1"}});
    Set(p, "item_count", 1.0);
    UserEvent(p, 0);
    EXPECT_EQ(At(Var(p, "list_tasks_no_wrap"), 0, 2).Text(), std::string(kMarker) + "alpha beta gamma");
    const std::string shown = PreviewColumn(2)[0];
    EXPECT_EQ(shown.rfind(std::string(kMarker) + "alpha beta", 0), 0u) << shown;
    EXPECT_NE(shown.find("\ngamma"), std::string::npos) << shown;
    // The rebuild's last wrap, that task's, stays in the preview's `line`.
    const OwnedValue line = Var(p, "line");
    ASSERT_EQ(Length(line), 2);
    EXPECT_EQ(At(line, 0, 0).Text().rfind(" - alpha beta", 0), 0u) << At(line, 0, 0).Text();
    EXPECT_NE(At(line, 1, 0).Text().find("gamma"), std::string::npos) << At(line, 1, 0).Text();
}

TEST_F(Generator, TheRepaintKeepsTheScrollOffsetInRange) {
    const double p = Preview();
    Move(0, 0);  // the pointer off the panel
    const double h0 = Num(p, "h");
    struct Case {
        double count, offset, want;
    };
    const double row = E + 2;
    for (const Case c : {Case{3, 40, 0}, Case{3, -30, 0}, Case{100, -1e6, h0 - 100 * row}, Case{100, -10, -10}}) {
        Set(p, "item_count", c.count);
        UserEvent(p, 0);
        Set(p, "draw_y_offset", c.offset);
        Step(2);
        EXPECT_EQ(Num(p, "surface_total_h"), c.count * row);
        EXPECT_EQ(Num(p, "draw_y_offset"), c.want) << c.count << " " << c.offset;
        EXPECT_EQ(Num(p, "update"), 0);
    }
    // Expand All: full blocks, each its height and gap.
    Set(Num(Panel(), "expand_all_button_id"), "pressed", OwnedValue::Bool(true));
    Set(p, "item_count", 2.0);
    UserEvent(p, 0);
    Step(2);
    EXPECT_EQ(Num(p, "collapse"), 0);
    EXPECT_EQ(Num(p, "surface_total_h"), R(At(Var(p, "list_h"), 0)) + R(At(Var(p, "list_h"), 1)) + 4);
}

TEST_F(Generator, APressOnACompactTypeBoxRetypesTheItem) {
    const std::string blank = h.Global("one_blank_entry_ds_list_string").Text();
    Types({{"a<basic,1,n,1>", "", blank, "30", "1"}, {"b<basic,1,n,1>", "", blank, "30", "1"}});
    Set(Preview(), "item_count", 3.0);
    UserEvent(Preview(), 0);
    Step();
    const double p = Preview(), b = E - 4;
    // Box j = 0 is the rightmost, the last type; item 1's row.
    const double r = Num(p, "x") + Num(p, "w") - 4;
    const double top = Num(p, "y") + Num(p, "draw_y_offset") + (E + 2);
    Move(r - b / 2, top + 2 + b / 2);
    Press(r - b / 2, top + 2 + b / 2);
    EXPECT_EQ(R(At(Var(p, "indent"), 1)), 1);
    EXPECT_EQ(PreviewColumn(0), (std::vector<std::string>{"a1", "b1", "a2"}));
}

// What Pillow finds in a panel's surface against the shapes given: filled
// rectangles in order (only their pixels are compared, a pixel either side
// of every edge left out), outlined boxes, excluded text areas, ink lines
// whose text must end at a width and rectangles holding red; "" when every
// pixel agrees.
struct Oracle {
    std::ostringstream shapes;
    static std::string Rgb(double c) {
        const int v = int(c);
        char t[32];
        std::snprintf(t, sizeof t, "%d %d %d", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
        return t;
    }
    // The colour of `top` at `alpha` over `bottom`.
    static std::string Blend(double bottom, double top, double alpha) {
        const int b = int(bottom), t = int(top);
        char out[48];
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = int(std::lround(((b >> (8 * k)) & 0xFF) * (1 - alpha) + ((t >> (8 * k)) & 0xFF) * alpha));
        std::snprintf(out, sizeof out, "%d %d %d", c[0], c[1], c[2]);
        return out;
    }
    void Fill(double x1, double y1, double x2, double y2, const std::string& rgb) {
        shapes << "F " << x1 << " " << y1 << " " << x2 << " " << y2 << " " << rgb << "\n";
    }
    void Outline(double x1, double y1, double x2, double y2, const std::string& rgb) {
        shapes << "O " << x1 << " " << y1 << " " << x2 << " " << y2 << " " << rgb << "\n";
    }
    void Exclude(double x1, double y1, double x2, double y2) {
        shapes << "X " << x1 << " " << y1 << " " << x2 << " " << y2 << "\n";
    }
    // The ink of the line from y1 to y2 left of x, on background `bg`,
    // ends near `end`.
    void Ink(double y1, double y2, double x, double end, double bg) {
        shapes << "I " << y1 << " " << y2 << " " << x << " " << end << " " << Rgb(bg) << "\n";
    }
    // Some pixel of the rectangle is red.
    void Red(double x1, double y1, double x2, double y2) {
        shapes << "R " << x1 << " " << y1 << " " << x2 << " " << y2 << "\n";
    }
    std::string Check(const std::string& png) {
        return kvtest::Python(
            "import sys\nfrom PIL import Image, ImageDraw\n"
            "got = Image.open(sys.argv[1]).convert('RGB'); W, H = got.size\n"
            "want = Image.new('RGB', (W, H)); d = ImageDraw.Draw(want)\n"
            "edge = Image.new('L', (W, H), 0); e = ImageDraw.Draw(edge)\n"
            "cov = Image.new('L', (W, H), 0); cv = ImageDraw.Draw(cov)\n"
            "out = []; outlines = []; inks = []; reds = []\n"
            "for line in sys.stdin.read().splitlines():\n"
            "    f = line.split(); k = f[0]; v = [float(x) for x in f[1:]]\n"
            "    if k in 'FO':\n"
            "        x1, y1, x2, y2 = v[:4]; c = tuple(int(x) for x in v[4:7])\n"
            "        if k == 'F': d.rectangle([x1, y1, x2, y2], fill=c); cv.rectangle([x1, y1, x2, y2], fill=255)\n"
            "        else: d.rectangle([x1, y1, x2, y2], outline=c); outlines.append((x1, y1, x2, y2, c))\n"
            "        for (a, b, p, q) in ((x1, y1, x2, y1), (x1, y2, x2, y2), (x1, y1, x1, y2), (x2, y1, x2, y2)):\n"
            "            e.rectangle([a - 1, b - 1, p + 1, q + 1], fill=255)\n"
            "    elif k == 'X': e.rectangle(v, fill=255)\n"
            "    elif k == 'R': reds.append(v)\n"
            "    else: inks.append(v)\n"
            "bad = 0\n"
            "for y in range(H):\n"
            "    for x in range(W):\n"
            "        if edge.getpixel((x, y)) or not cov.getpixel((x, y)): continue\n"
            "        p, q = got.getpixel((x, y)), want.getpixel((x, y))\n"
            "        if max(abs(p[i] - q[i]) for i in range(3)) > 10:\n"
            "            bad += 1\n"
            "            if bad <= 5: out.append('pixel %d,%d is %s, wanted %s' % (x, y, p, q))\n"
            "if bad: out.append('%d pixels differ' % bad)\n"
            "for (x1, y1, x2, y2, c) in outlines:\n"
            "    mx = int((x1 + x2) / 2) - 1\n"
            "    near = [got.getpixel((mx, int(y))) for y in (y1 - 1, y1, y1 + 1) if 0 <= y < H]\n"
            "    if not any(max(abs(p[i] - c[i]) for i in range(3)) < 60 for p in near):\n"
            "        out.append('no outline at %d,%d' % (mx, y1))\n"
            "for (y1, y2, xl, end, r, g, b) in inks:\n"
            "    bg = (r, g, b)\n"
            "    right = -1\n"
            "    for y in range(int(y1), min(H, int(y2))):\n"
            "        for x in range(int(xl)):\n"
            "            p = got.getpixel((x, y))\n"
            "            if max(abs(p[i] - bg[i]) for i in range(3)) > 60: right = max(right, x)\n"
            "    if abs(right - end) > 4: out.append('ink of line %d ends at %d, wanted %d' % (y1, right, end))\n"
            "for (x1, y1, x2, y2) in reds:\n"
            "    if not any(p[0] > p[1] + 80 and p[0] > p[2] + 80 for p in\n"
            "               (got.getpixel((x, y)) for y in range(int(y1), int(y2)) for x in range(int(x1), "
            "int(x2)))):\n"
            "        out.append('nothing red in %d,%d' % (x1, y1))\n"
            "print('\\n'.join(out))\n",
            shapes.str(), {png});
    }
};

// ---- Pixels -------------------------------------------------------------------

TEST_F(Generator, ThePreviewsRowsAndBlocksStandWhereTheirGeometryPutsThem) {
    const std::string blank = h.Global("one_blank_entry_ds_list_string").Text();
    const double P = R(h.Global("primary")), I = R(h.Global("primary_inverse")), A = R(h.Global("accent")),
                 ah = R(h.Global("alpha_highlight"));
    const double B = E - 4;
    struct Case {
        bool compact;
        int tiers;
    };
    for (const Case c : {Case{true, 3}, Case{false, 3}, Case{false, 6}}) {
        SCOPED_TRACE(std::to_string(c.compact) + " " + std::to_string(c.tiers));
        std::vector<std::vector<std::string>> types;
        for (int t = 0; t < c.tiers; ++t)
            types.push_back({"n", "", t == 0 ? ListText({"a", "b"}) : blank, "30", t == 0 ? "0" : "2"});
        Types(types);
        Indent({0, double(c.tiers - 1), 1});
        Set(Preview(), "item_count", 3.0);
        Set(Preview(), "collapse", OwnedValue::Bool(c.compact));
        UserEvent(Preview(), 0);
        const double p = Preview(), w = Num(p, "w");
        // The pointer over item 1's row, away from its boxes.
        const double rowTop = c.compact ? E + 2 : R(At(Var(p, "list_h"), 0)) + 2;
        Move(Num(p, "x") + 30, Num(p, "y") + rowTop + 3);
        Step();
        Oracle o;
        o.Fill(0, 0, w, Num(p, "h"), Oracle::Rgb(P));
        double t = 0;
        for (int i = 0; i < 3; ++i) {
            const double indent = R(At(Var(p, "indent"), i));
            const double height = c.compact ? E : R(At(Var(p, "list_h"), i));
            if (i == 1)
                o.Fill(c.compact ? 0 : 1, t + (c.compact ? 0 : 1), c.compact ? w : w - 1,
                       t + height - (c.compact ? 0 : 1), Oracle::Blend(P, A, ah));
            o.Exclude(0, t, c.compact ? 5 + Width("n") + 2 : w - 8 - 2 * B - 4, t + height);
            const auto box = [&](int k, double l, double top) {
                o.Fill(l, top, l + B, top + B, indent == k ? Oracle::Blend(P, A, 3 * ah) : Oracle::Rgb(P));
                o.Outline(l, top, l + B, top + B, Oracle::Rgb(I));
                const double lw = Width(std::to_string(k + 1));
                o.Exclude(l + B / 2 - lw / 2 - 2, top + 1, l + B / 2 + lw / 2 + 2, top + B - 1);
            };
            if (c.compact) {
                for (int j = 0; j < c.tiers; ++j) {
                    const double r = w - 4 - j * (E + 2);
                    o.Fill(r - B - 3, t, r + 3, t + 4 + B, Oracle::Rgb(P));
                    box(c.tiers - 1 - j, r - B, t + 2);
                }
            } else {
                for (int j = 0; j < c.tiers; ++j) {
                    const int row = c.tiers <= 5 ? j : j / 2;
                    const double l = c.tiers <= 5 || j % 2 ? w - 4 - B : w - 8 - 2 * B, s = t + 2 + row * E;
                    o.Fill(l - 3, s, l + 2 * B + 6, s + 3 + B, Oracle::Rgb(P));
                    box(j, l, s);
                }
                // Type 0 has two tasks: Tasks:, two lines; "~30 minutes", then
                // "Mark weight: Not graded"; the others "Mark weight: 2".
                const double lines = height / E;
                const double time = t + (lines - 2) * E, mark = t + (lines - 1) * E;
                const double left = w - 8 - 2 * B - 4;
                o.Ink(time + 1, time + E - 1, left, 5 + Width("~30 minutes") - 1, P);
                const std::string weight = i == 0 ? "Mark weight: Not graded" : "Mark weight: 2";
                o.Ink(mark + 1, mark + E - 1, left, 5 + Width(weight) - 1, P);
                o.Outline(0, t + height + 1, w, t + height + 1, Oracle::Rgb(I));
            }
            t += height + 2;
        }
        const std::string png = "generator_preview.png";
        h.CallBuiltin("surface_save", {Var(p, "surface"), png});
        EXPECT_EQ(o.Check(h.SaveArea() + png), "");
    }
}

TEST_F(Generator, TheEditorsBlocksLabelsAndAddControlStandWhereTheirGeometryPutsThem) {
    PressAdd();
    Move(0, 0);  // the pointer off the panel
    Set(Editor(), "draw_y_offset", 0.0);
    Step(2);
    const double g = Editor(), iw = Num(g, "item_width"), w = Num(g, "w");
    const double P = R(h.Global("primary")), I = R(h.Global("primary_inverse")), A = R(h.Global("accent")),
                 ah = R(h.Global("alpha_highlight"));
    const double band = R(h.CallBuiltin("merge_color", {A, 16777215.0, 0.25}));
    const double info = R(h.CallBuiltin("sprite_get_width", {R(h.CallBuiltin("asset_get_index", {"sp_info"}))}));
    Oracle o;
    double top = 0;
    for (int k = 0; k < 2; ++k) {
        const double d = HeightOf(Widget(k, 1)), t = HeightOf(Widget(k, 2));
        const double w3 = Num(Widget(k, 3), "w"), w4 = Num(Widget(k, 4), "w");
        const double b = M + 3 * E + d + t + 55;
        o.Fill(0, top, iw, top + M, Oracle::Rgb(band));
        const double tw = Width("Type " + std::to_string(k + 1));
        o.Exclude(iw / 2 - tw / 2 - 2, top, iw / 2 + tw / 2 + 2 + (k == 0 ? info + 8 : 0), top + M);
        // The delete row starts 10 below the mark-weight row.
        const double time = top + M + E + d + t + 35, mark = top + M + 2 * E + d + t + 45;
        o.Ink(time + 1, time + E - 1, iw, w3 + 10 + Width("(Approximate time in minutes)") - 1, P);
        o.Ink(mark + 1, mark + 9, iw, w4 + 10 + Width("(Grade weight)") - 1, P);
        o.Ink(top + b - E + 1, top + b - 1, iw, iw - 5 - 1, P);
        o.Red(iw - Width("Delete type") - 5, top + b - E, iw - 5, top + b);
        o.Outline(0, top + b + 1, iw, top + b + 1, Oracle::Rgb(I));
        top += b + 2;
    }
    const double add = Width(" Add another recurring assignment type");
    o.Fill(0, top, w, top + 3 * E, Oracle::Blend(P, A, ah));
    o.Exclude((w - add) / 2 - M / 2 - 2, top, (w + add) / 2 + M / 2 + 2, top + 3 * E);
    o.Ink(top + 3 * E / 2 - E / 2, top + 3 * E / 2 + E / 2, w, (w - add) / 2 + M / 2 + add - 1,
          R(h.CallBuiltin("merge_color", {P, A, ah})));
    EXPECT_EQ(Num(g, "surface_total_h"), top + 3 * E);
    const std::string png = "generator_editor.png";
    h.CallBuiltin("surface_save", {Var(g, "surface"), png});
    EXPECT_EQ(o.Check(h.SaveArea() + png), "");
}

// Whatever font the frame left current, the preview's rebuild measures and
// both panels paint in the main font: under a wider font the heights and
// every pixel of the two surfaces are those made under the main font.
TEST_F(Generator, ThePanelsMeasureAndPaintInTheMainFontWhateverFontIsCurrent) {
    const double p = Preview(), g = Editor();
    // The widest font of the table: the bold button font of the largest size.
    const OwnedValue main = h.Global("font_main"), wide = At(h.Global("fonts"), 6, 3);
    const double wrap = Num(p, "w") - 10;
    // A description and a task one line long in the main font, two in the
    // wide one.
    std::string text;
    while (Width("Description: " + text + "word ") <= wrap) text += "word ";
    h.CallBuiltin("draw_set_font", {wide});
    ASSERT_GT(Width("Description: " + text), wrap);
    ASSERT_GT(Width(" - " + text), wrap);
    h.CallBuiltin("draw_set_font", {main});
    ASSERT_LE(Width(" - " + text), wrap);
    Types({{"Lab <basic,1,n,1>", text, ListText({text}), "30", "2"}});
    Set(p, "item_count", 3.0);
    Set(p, "collapse", OwnedValue::Bool(false));
    Move(0, 0);  // the pointer off both panels
    Step(2);
    const auto paint = [&](const OwnedValue& font, const std::string& stem) {
        h.CallBuiltin("draw_set_font", {font});
        UserEvent(p, 0);
        std::string heights;
        for (int i = 0; i < 3; ++i) heights += std::to_string(R(At(Var(p, "list_h"), i))) + " ";
        for (const auto& [id, event] : {std::pair{p, 0}, std::pair{g, 72}}) {
            Set(id, "update", OwnedValue::Bool(true));
            h.CallBuiltin("draw_set_font", {font});
            CInstance* inst = CInstance::Find(int(id));
            EXPECT_NE(inst, nullptr);
            if (inst) gamedata::Perform_Event(inst, inst, 8, event);
            h.CallBuiltin("surface_save", {Var(id, "surface"), stem + (id == p ? "_preview.png" : "_editor.png")});
        }
        h.CallBuiltin("draw_set_font", {main});
        return heights;
    };
    const std::string heights = paint(main, "main");
    // Four rows, one of description and one of the task.
    EXPECT_EQ(heights, std::to_string(6 * E) + " " + std::to_string(6 * E) + " " + std::to_string(6 * E) + " ");
    EXPECT_EQ(paint(wide, "wide"), heights);
    const std::string differ = kvtest::Python(
        "import sys\nfrom PIL import Image, ImageChops\n"
        "for part in ('preview', 'editor'):\n"
        "    a = Image.open(sys.argv[1] + 'main_' + part + '.png').convert('RGB')\n"
        "    b = Image.open(sys.argv[1] + 'wide_' + part + '.png').convert('RGB')\n"
        "    print(part, a.size == b.size and ImageChops.difference(a, b).getbbox() is None)\n",
        "", {h.SaveArea()});
    EXPECT_EQ(differ, "preview True\neditor True");
}

// ---- Generate ----------------------------------------------------------------

TEST_F(Generator, GenerateReplacesTheWorkingCopyOnlyAfterYes) {
    const double p = Preview();
    Types({{"Lab <basic,1,n,1>", "d", ListText({"plan", "<basic,1,q,1>", "run"}), "30", "2"}});
    Set(p, "item_count", 20.0);
    UserEvent(p, 0);
    const OwnedValue old = OwnedValue::Array(
        {OwnedValue::Array({"old", "", 10.0, 5000.0, 1.0, "", 7000.0, 60.0, "x", 90.0, "", 1.0, 1.0, 1.0})});
    Set(Controller(), "course_content", old);
    Set(Num(Panel(), "assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Step();
    double q = First("ob_window_question");
    ASSERT_GE(q, 0);
    Set(R(Var(q, "button_1")), "pressed", OwnedValue::Bool(true));
    UserEvent(q, 0);
    EXPECT_EQ(At(At(Var(Controller(), "course_content"), 0), 0).Text(), "old");
    EXPECT_EQ(Num(Panel(), "selection"), 1);
    Step();
    // Yes after the tab was left under the question: no preview, nothing lost.
    Set(Num(Panel(), "assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Step();
    q = First("ob_window_question");
    ASSERT_GE(q, 0);
    SwitchTo(2);
    Set(R(Var(q, "button_0")), "pressed", OwnedValue::Bool(true));
    UserEvent(q, 0);
    EXPECT_EQ(At(At(Var(Controller(), "course_content"), 0), 0).Text(), "old");
    SwitchTo(1);
    Step();
    Types({{"Lab <basic,1,n,1>", "d", ListText({"plan", "<basic,1,q,1>", "run"}), "30", "2"}});
    Set(Preview(), "item_count", 20.0);
    UserEvent(Preview(), 0);

    Set(Num(Panel(), "assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Step();
    q = First("ob_window_question");
    ASSERT_GE(q, 0);
    Set(R(Var(q, "button_0")), "pressed", OwnedValue::Bool(true));
    UserEvent(q, 0);
    const OwnedValue rows = Var(Controller(), "course_content");
    ASSERT_EQ(Length(rows), 20);
    const std::string tasks = ListText({"plan", "run"});
    const std::string progress = ListText({OwnedValue::Bool(false), OwnedValue::Bool(false)});
    for (int i = 0; i < 20; ++i) {
        const OwnedValue row = At(rows, i);
        ASSERT_EQ(Length(row), 14);
        EXPECT_EQ(At(row, 0).Text(), "Lab " + std::to_string(i + 1));
        EXPECT_EQ(At(row, 1).Text(), "d");
        EXPECT_EQ(R(At(row, 2)), 30);
        EXPECT_EQ(R(At(row, 4)), 2);
        EXPECT_EQ(At(row, 5).Text(), progress);
        EXPECT_EQ(At(row, 8).Text(), "");
        EXPECT_EQ(At(row, 10).Text(), tasks);
        const std::vector<double> numbers = {R(At(row, 3)),  R(At(row, 6)),  R(At(row, 7)), R(At(row, 9)),
                                             R(At(row, 11)), R(At(row, 12)), R(At(row, 13))};
        EXPECT_EQ(numbers, (std::vector<double>{-1, -1, 0, -1, 0, 0, 0}));
        EXPECT_EQ(R(At(Var(Controller(), "dropdown"), i)), 0);
    }
    EXPECT_EQ(Length(Var(Controller(), "dropdown")), 20);
    EXPECT_EQ(Num(Controller(), "load_course_from_temporary"), 1);
    EXPECT_EQ(Num(Panel(), "selection"), 0);
    EXPECT_EQ(Num(Panel(), "selection_was"), 1);
    EXPECT_EQ(Count("ob_assignment_generator"), 0);
    EXPECT_GE(First("ob_course_editor"), 0);
}

TEST_F(Generator, GenerateWithoutItemsAsksNothingAndTheBlankTaskGivesEmptyLists) {
    Set(Controller(), "course_content", OwnedValue::Array({}));
    Set(Preview(), "item_count", 2.0);
    UserEvent(Preview(), 0);
    Set(Num(Panel(), "assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Step();
    EXPECT_LT(First("ob_window_question"), 0);
    // The Edit tab's editor took the generated rows as they were: no task.
    const double editor = First("ob_course_editor");
    ASSERT_GE(editor, 0);
    const OwnedValue rows = Var(editor, "list");
    ASSERT_EQ(Length(rows), 2);
    EXPECT_EQ(At(rows, 1, 10).Text(), ListText({}));
    EXPECT_EQ(At(rows, 1, 5).Text(), ListText({}));
    EXPECT_EQ(Num(Panel(), "selection"), 0);
    // Building the tab predicts the last day, which stashes the editor: a row
    // keeps at least its first task, shown as one empty, unticked task.
    const OwnedValue stashed = Var(Controller(), "course_content");
    ASSERT_EQ(Length(stashed), 2);
    EXPECT_EQ(At(stashed, 1, 10).Text(), ListText({""}));
    EXPECT_EQ(At(stashed, 1, 5).Text(), ListText({OwnedValue::Bool(false)}));
}

}  // namespace

namespace {

// The whole path through the program: count, a name with codes, a second
// type, type boxes pressed, Generate and Yes, the Edit tab's items, the
// window's commit writing the course file and the generator's state file,
// and the tab opened again on that state.
TEST_F(Generator, GeneratedAssignmentsReachTheFilesAndTheStateComesBack) {
    const std::string name = "Week <basic,1,n,1> <bible,Genesis,1,Revelation,22,1,-1>";
    const double count = Num(Panel(), "assignment_count_id");
    Set(count, "number", 12.0);
    Set(count, "change", OwnedValue::Bool(true));
    TypeName(0, name);
    Step();
    PressAdd();
    Step();
    ASSERT_EQ(Num(Editor(), "tiers"), 2);
    TypeName(1, "Quiz <basic,1,A,1>");
    Step(2);
    ASSERT_EQ(Num(Preview(), "item_count"), 12);
    // Items 1 and 4 retyped through their rightmost box (the last type).
    const double p = Preview(), b = E - 4, r = Num(p, "x") + Num(p, "w") - 4;
    for (const int item : {1, 4}) {
        const double top = Num(p, "y") + Num(p, "draw_y_offset") + item * (E + 2);
        Move(r - b / 2, top + 2 + b / 2);
        Press(r - b / 2, top + 2 + b / 2);
        Step();
    }
    const std::vector<std::string> names = PreviewColumn(0);
    ASSERT_EQ(names.size(), 12u);
    EXPECT_EQ(names[1], "Quiz A");
    EXPECT_EQ(names[4], "Quiz B");
    EXPECT_EQ(names[0].rfind("Week 1 ", 0), 0u) << names[0];
    EXPECT_EQ(names[2].rfind("Week 2 ", 0), 0u) << names[2];
    EXPECT_EQ(names[0].find('<'), std::string::npos) << names[0];
    EXPECT_NE(names[0], "Week 1 ");
    EXPECT_NE(names[0].substr(7), names[2].substr(7));

    // The course has an assignment: Generate asks, Yes replaces.
    Set(Controller(), "course_content",
        OwnedValue::Array({OwnedValue::Array({"old", "", 10.0, -1.0, 1.0, ListText({OwnedValue::Bool(false)}), -1.0,
                                              0.0, "", -1.0, ListText({""}), 0.0, 0.0, 0.0})}));
    Set(Num(Panel(), "assignment_generate_id"), "pressed", OwnedValue::Bool(true));
    Step();
    const double q = First("ob_window_question");
    ASSERT_GE(q, 0);
    Set(R(Var(q, "button_0")), "pressed", OwnedValue::Bool(true));
    UserEvent(q, 0);
    Step(2);
    const double editor = First("ob_course_editor");
    ASSERT_GE(editor, 0);
    const OwnedValue list = Var(editor, "list");
    ASSERT_EQ(Length(list), 12);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(At(list, i, 0).Text(), names[size_t(i)]) << i;

    // The window's commit (its click handling with Save pressed).
    Set(R(Var(Window(), "button_0")), "pressed", OwnedValue::Bool(true));
    UserEvent(Window(), 11);
    Step(3);
    const std::string out = kvtest::Python(
        "import json,sys\n"
        "c=json.loads(open(sys.argv[1]).readline())['content']\n"
        "print(len(c), *[c[k][0] for k in sorted(c, key=int)], sep='|')\n"
        "g=json.loads(open(sys.argv[2]).read())\n"
        "print(g['sizes'][1], g['tiers']['0'][0], g['tiers']['1'][0], *[int(v) for v in g['indent']][:12], sep='|')\n",
        "", {h.SaveArea() + "teach/c1.course", h.SaveArea() + "teach/c1.ag"});
    std::string rows = "12";
    for (const std::string& n : names) rows += "|" + n;
    EXPECT_EQ(out, rows + "\n12.0|" + name + "|Quiz <basic,1,A,1>|0|1|0|0|1|0|0|0|0|0|0|0");

    // The tab opened again on the saved state.
    OpenCourse(false);
    SwitchTo(1);
    Step(2);
    ASSERT_GE(Preview(), 0);
    EXPECT_EQ(Num(Preview(), "item_count"), 12);
    EXPECT_EQ(Num(Editor(), "tiers"), 2);
    EXPECT_EQ(Name(0), name);
    EXPECT_EQ(PreviewColumn(0), names);
}

}  // namespace
