// The Assignments tab's rules apart from the program: which rows each
// marking filter shows and the buttons' titles, the mark a grade field's
// text stands for, the target check of a pushed mark, and the course file's
// text with the mark put in (read back with Python's json).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/dashboard/assignments_tab.h"
#include "app/dashboard/grade_push.h"
#include "tests/support/python_oracle.h"

namespace {

using namespace tavrin::dashboard;

TEST(AssignmentFilters, EachFilterShowsItsRowsAndTitlesItsCount) {
    // completed, overdue, grade -> all, not_marked, marked, overdue, needs_marking
    const struct {
        MarkState row;
        bool passes[5];
    } cases[] = {
        {{true, false, -1}, {true, true, false, false, true}},   // done, no mark
        {{false, false, -1}, {true, true, false, false, false}},  // open, no mark
        {{false, true, -1}, {true, true, false, true, false}},    // overdue, no mark
        {{false, true, 70}, {true, false, true, true, false}},    // overdue, marked
        {{true, true, 0}, {true, false, true, false, false}},     // done is never overdue
        {{true, false, 999}, {true, false, true, false, false}},  // a stored mark out of range is a mark
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        for (size_t k = 0; k < 5; ++k) {
            EXPECT_EQ(FilterPasses(kFilterKeys[k], cases[i].row), cases[i].passes[k]) << i << " " << kFilterKeys[k];
            // marked and not_marked split all.
            EXPECT_NE(FilterPasses("marked", cases[i].row), FilterPasses("not_marked", cases[i].row));
        }
    EXPECT_FALSE(FilterPasses("", {true, false, -1}));
    EXPECT_FALSE(FilterPasses("All", {true, false, -1}));

    EXPECT_EQ(FilterTitle("all", 36), "All (36)");
    EXPECT_EQ(FilterTitle("not_marked", 4), "Not marked (4)");
    EXPECT_EQ(FilterTitle("marked", 10), "Marked (10)");
    EXPECT_EQ(FilterTitle("overdue", 0), "Overdue (0)");
    EXPECT_EQ(FilterTitle("needs_marking", 0), "Needs Marking (0)");
    EXPECT_FALSE(FilterTitle("", 1));
}

TEST(AssignmentFilters, AFieldsTextIsItsMarkUpTo100) {
    EXPECT_EQ(FieldGrade(""), -1);
    EXPECT_EQ(FieldGrade("0"), 0);
    EXPECT_EQ(FieldGrade("007"), 7);
    EXPECT_EQ(FieldGrade("100"), 100);
    EXPECT_EQ(FieldGrade("101"), 100);
    EXPECT_EQ(FieldGrade("999"), 100);
    EXPECT_FALSE(FieldGrade("9x"));
    EXPECT_EQ(PushedGrade(150), 100);
    EXPECT_EQ(PushedGrade(-1), -1);
    EXPECT_EQ(PushedGrade(-7), -1);
    EXPECT_EQ(PushedGrade(55), 55);
    EXPECT_FALSE(PushedGrade(NAN));
    EXPECT_FALSE(PushedGrade(INFINITY));
}

TEST(GradePush, OnlyACourseFileOfTheStudentsOwnFolderIsATarget) {
    const struct {
        const char* file;
        const char* user;
        const char* name;  // nullptr: refused
    } cases[] = {
        {"sam/c1.course", "sam", "c1.course"},
        {"sam/Übung 1.course", "sam", "Übung 1.course"},
        {"kim/c1.course", "sam", nullptr},
        {"sam/c1.course", "sa", nullptr},
        {"sam/../kim/c1.course", "sam", nullptr},
        {"sam/sub/c1.course", "sam", nullptr},
        {"../sam/c1.course", "../sam", nullptr},
        {"sam/.course", "sam", nullptr},
        {"sam/.hidden.course", "sam", nullptr},
        {"sam/c1.ics", "sam", nullptr},
        {"sam/preferences.info", "sam", nullptr},
        {"sam", "sam", nullptr},
        {"/c1.course", "", nullptr},
        {"sam\\x/c1.course", "sam\\x", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> name = PushTarget(c.file, c.user, "/");
        if (c.name == nullptr)
            EXPECT_FALSE(name) << c.file;
        else
            EXPECT_EQ(name.value_or("-"), c.name) << c.file;
    }
}

TEST(GradePush, TheMarkGoesToTheItemsRowAndTheFileIsStamped) {
    const std::string text =
        R"({"sync_time":[20245.0],"share":[0.0],"content":{"0":["A","",30.0,0.0,1.0,"",0.0,0.0,"",-1.0,"",46000.0,0.0,0.0],)"
        R"("1":["Old","",30.0,0.0,1.0,"",0.0,"",-1.0],"2":["Short","",1.0]},"settings":{"main":["Maths","",1.5]}})";
    const std::optional<std::string> marked = CourseTextWithGrade(text, 0, 85, 2026123456.0);
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->find('\n'), std::string::npos);
    const std::string oracle =
        "import json, sys\nd = json.loads(sys.stdin.read())\n"
        "print(d['sync_time'], d['content']['0'][9], d['content']['1'], d['settings'], d['share'], sorted(d))\n";
    EXPECT_EQ(kvtest::Python(oracle, *marked),
              "[2026123456.0] 85.0 ['Old', '', 30.0, 0.0, 1.0, '', 0.0, '', -1.0] {'main': ['Maths', '', 1.5]} [0.0] "
              "['content', 'settings', 'share', 'sync_time']");
    // The oldest row layout keeps its grade last.
    const std::optional<std::string> old = CourseTextWithGrade(text, 1, -1, 20246.0);
    ASSERT_TRUE(old);
    EXPECT_EQ(kvtest::Python("import json, sys\nd = json.loads(sys.stdin.read())\nprint(d['content']['1'][8], d['content']['0'][9])\n", *old),
              "-1.0 -1.0");
    // A file without a stamp gets one.
    const std::optional<std::string> stamped = CourseTextWithGrade(R"({"content":{"0":["A","",1,0,1,"",0,0,"",-1]}})", 0, 0, 7.0);
    ASSERT_TRUE(stamped);
    EXPECT_EQ(kvtest::Python("import json, sys\nd = json.loads(sys.stdin.read())\nprint(d['sync_time'], d['content']['0'][9])\n", *stamped),
              "[7.0] 0.0");
    // Nothing to mark: no such item, a row too short, no course file.
    for (const auto& [t, item] : {std::pair<std::string, long>{text, 3}, {text, 2}, {text, -1}, {"", 0}, {"[1]", 0},
                                  {R"({"content":[["A"]]})", 0}, {R"({"content":{"0":"x"}})", 0}, {text.substr(0, 40), 0}})
        EXPECT_FALSE(CourseTextWithGrade(t, item, 50, 1.0)) << t << " " << item;
}

// Reals written out of the files' form are read as their value and written
// in it, so a second push of the same mark gives the same text: "09e" is 9,
// not "09" echoed (an integer when read again, "9" then). A real beyond the
// doubles keeps its text.
TEST(GradePush, RealsOutOfFormAreRewrittenInFileForm) {
    const struct {
        const char *stored, *written;
    } cases[] = {
        {"09e", "9.0"},    {"-09e", "-9.0"},   {"0e", "0.0"},
        {"1E+2", "100.0"}, {"00.5", "0.5"},    {"0.1", "0.10000000000000001"},
        {"30.0", "30.0"},  {"1e400", "1e400"}, {"7", "7"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"content":{"0":["",5,"",)") + c.stored + R"(,0,0,2,0,1]}})";
        const std::optional<std::string> once = CourseTextWithGrade(text, 0, 50, 7.0);
        ASSERT_TRUE(once) << c.stored;
        EXPECT_EQ(*once,
                  std::string(R"({"content":{"0":["",5,"",)") + c.written + R"(,0,0,2,0,50.0]},"sync_time":[7.0]})")
            << c.stored;
        EXPECT_EQ(CourseTextWithGrade(*once, 0, 50, 7.0), once) << c.stored;
    }
}

// The drawer's list: a new student opens with a separator (but the first)
// and a header and starts a course bar again; a course text that is empty
// starts no bar after a new header, as the drawer's text comparison has it.
TEST(AssignmentPlaces, SeparatorsHeadersAndBarsStackTheRows) {
    const std::vector<RowKeys> rows = {{"a", "c1"}, {"a", "c1"}, {"a", "c2"}, {"b", "c1"}, {"b", ""}, {"c", ""}};
    double height = 0;
    const std::vector<RowPlace> places = PlaceRows(rows, 20, 10, height);
    struct Want {
        double top, y;
        bool separator, header, bar;
    };
    const Want want[] = {{0, 50, false, true, true},     {75, 75, false, false, false}, {100, 125, false, false, true},
                         {150, 210, true, true, true},   {235, 260, false, false, true}, {285, 320, true, true, false}};
    ASSERT_EQ(places.size(), std::size(want));
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_EQ(places[i].top, want[i].top) << i;
        EXPECT_EQ(places[i].y, want[i].y) << i;
        EXPECT_EQ(places[i].separator, want[i].separator) << i;
        EXPECT_EQ(places[i].header, want[i].header) << i;
        EXPECT_EQ(places[i].bar, want[i].bar) << i;
    }
    EXPECT_EQ(height, 345);

    // Blocks (from the list's start): [0,75) [75,100) [100,150) [150,235) [235,285) [285,345).
    struct View {
        double start, h;
        size_t first, last;
    };
    for (const View& v : {View{0, 100, 0, 3}, View{-200, 50, 2, 6}, View{-1000, 50, 5, 6}, View{400, 50, 0, 1},
                          View{-100, 0, 1, 3}}) {
        const auto [first, last] = PlacesInView(places, height, v.start, v.h);
        EXPECT_EQ(first, v.first) << v.start;
        EXPECT_EQ(last, v.last) << v.start;
        for (size_t i = 0; i < places.size(); ++i) {
            const double top = v.start + places[i].top, end = v.start + (i + 1 < places.size() ? places[i + 1].top : height);
            if (top < v.h && end > 0) {
                EXPECT_TRUE(i >= first && i < last) << v.start << " " << i;
            }
        }
    }
    EXPECT_EQ(PlacesInView({}, 0, 0, 100), (std::pair<size_t, size_t>{0, 0}));
}

}  // namespace
