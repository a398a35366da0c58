// The Progress and Grades tabs' arithmetic: time-weighted done shares and
// the complete-until days, averages with their markers, gauge labels (Python
// as the oracle for the rounding), label shortening and the ring's wedges.
#include "app/dashboard/tab_figures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"

namespace {

using namespace tavrin::dashboard;

// Planned days below are offsets from this first day. Day numbers are whole doubles, so the day
// checks can compare exactly.
constexpr double kStart = 45000;

ProgressItem Item(double minutes, bool done, double planned) { return ProgressItem{minutes, done, planned}; }

// A planned day d counts until d + 1. The partly day takes the latest done item. The complete day
// takes the done items before the first incomplete one, but only those whose day lies before its
// planned day. With days +5 and +1 done and +3 incomplete, complete is +2 and partly +6. Zero
// means there is no such day. The end covers every planned item, done or not, and is at least
// kStart + 1.
TEST(TabFigures, ProgressDaysAndShares) {
    struct Case {
        const char* what;
        std::vector<ProgressItem> items;
        double share, complete, partly, end;
    } cases[] = {
        {"no items: the span is the first day", {}, 0, 0, 0, kStart + 1},
        {"all done: complete equals partly",
         {Item(30, true, kStart + 2), Item(90, true, kStart + 5)},
         1,
         kStart + 6,
         kStart + 6,
         kStart + 6},
        {"time-weighted share",
         {Item(30, true, kStart + 1), Item(90, false, kStart + 4)},
         0.25,
         kStart + 2,
         kStart + 2,
         kStart + 5},
        {"done after the first incomplete one moves only partly",
         {Item(10, true, kStart + 1), Item(10, false, kStart + 3), Item(10, true, kStart + 8)},
         2.0 / 3,
         kStart + 2,
         kStart + 9,
         kStart + 9},
        {"run days not before the incomplete one's day are dropped",
         {Item(10, true, kStart + 5), Item(10, true, kStart + 1), Item(10, false, kStart + 3)},
         2.0 / 3,
         kStart + 2,
         kStart + 6,
         kStart + 6},
        {"a run day equal to the incomplete day + 1 is dropped",
         {Item(10, true, kStart + 3), Item(10, false, kStart + 3)},
         0.5,
         0,
         kStart + 4,
         kStart + 4},
        {"first item incomplete: no complete day",
         {Item(10, false, kStart + 2), Item(10, true, kStart + 1)},
         0.5,
         0,
         kStart + 2,
         kStart + 3},
        {"zero total time: share and days 0, the span still grows",
         {Item(0, true, kStart + 7), Item(0, false, kStart + 2)},
         0,
         0,
         0,
         kStart + 8},
        {"planned before the first day keeps the first day",
         {Item(10, true, kStart - 3)},
         1,
         kStart - 2,
         kStart - 2,
         kStart + 1},
        {"negative time counts as none",
         {Item(-50, false, kStart), Item(10, true, kStart)},
         1,
         0,
         kStart + 1,
         kStart + 1},
    };
    for (const Case& c : cases) {
        // The order of the items matters: the run of done items ends at the first incomplete one
        // in the list, not at the earliest planned day.
        const CourseProgress p = ProgressOf(kStart, c.items);
        // The share comes from a division, such as 20 of 30 minutes, so it gets a few units of
        // rounding tolerance.
        EXPECT_DOUBLE_EQ(p.share, c.share) << c.what;
        EXPECT_EQ(p.completeUntil, c.complete) << c.what;
        EXPECT_EQ(p.partly, c.partly) << c.what;
        EXPECT_EQ(p.end, c.end) << c.what;
    }
    // An item without a planned day counts its time and moves no day; as
    // the first incomplete one it closes the run where it stands.
    const CourseProgress p = ProgressOf(
        kStart, {Item(10, true, kStart + 4), ProgressItem{30, false, std::nullopt}, Item(10, true, kStart + 9)});
    // Done time is 10 + 10 of 50 minutes in all, so the undated 30 minutes still pull the share
    // down to 0.4.
    EXPECT_DOUBLE_EQ(p.share, 0.4);
    // The undated item gives no day to compare with, so the run's +4 is kept and becomes +5. The
    // done item at +9 comes too late for the run.
    EXPECT_EQ(p.completeUntil, kStart + 5);
    EXPECT_EQ(p.partly, kStart + 10);
}

// An average of -2 means no item has a weight other than 0, and -1 means some count but none is
// graded. Otherwise it is the plain mean of the graded ones: 80 and 95 give 87.5, where weights of
// 1 and 3 would give 91.25.
TEST(TabFigures, AveragesAndMarkers) {
    struct Case {
        const char* what;
        std::vector<GradeItem> items;
        double average;
        int graded, counted;
    } cases[] = {
        {"nothing counts", {}, -2, 0, 0},
        {"only weight 0 items, graded or not", {{0, 90}, {0, -1}}, -2, 0, 0},
        {"counted but ungraded", {{1, -1}, {2, -1}}, -1, 0, 2},
        {"a grade of 0 is graded", {{1, 0}, {1, -1}}, 0, 1, 2},
        {"plain mean, weights do not weigh", {{1, 80}, {3, 95}}, 87.5, 2, 2},
        {"weight 0 grade ignored", {{1, 80}, {0, 10}}, 80, 1, 1},
        {"any negative grade is ungraded", {{1, -5}, {1, 60}}, 60, 1, 2},
        {"negative weight counts", {{-1, 70}}, 70, 1, 1},
    };
    for (const Case& c : cases) {
        const CourseGrade g = GradeOf(c.items);
        EXPECT_DOUBLE_EQ(g.average, c.average) << c.what;
        EXPECT_EQ(g.graded, c.graded) << c.what;
        EXPECT_EQ(g.counted, c.counted) << c.what;
    }
}

TEST(TabFigures, GaugeLabelsRoundToOneDecimalHalvesToEven) {
    // Ties in the first decimal, values that round up to a whole number (99.95 gives 100%), and
    // tiny fractions that must vanish from the label.
    const std::vector<double> values = {87.25, 87.35, 92,   87.5,  0,          100,       99.95,
                                        99.94, 0.05,  0.15, 0.25,  33.333333,  66.666667, 12.45,
                                        12.55, 50.05, 1e-9, 45.65, 87.0000001, -1};
    std::string args;
    for (double v : values) {
        std::ostringstream s;
        // Seventeen digits let Python read back the identical double. The default six would turn
        // 87.0000001 into 87 and test another value.
        s.precision(17);
        s << v << ' ';
        args += s.str();
    }
    // Python's one-argument round takes halves to even. The script prints one line per value, in
    // the order given, and drops the decimal when the result is whole.
    const std::string oracle = kvtest::Python(
        "import sys\nfor t in sys.argv[1].split():\n    r = round(float(t) * 10) / 10\n"
        "    print(('%d%%' % r) if r == int(r) else ('%.1f%%' % r))\n",
        "", {args});
    std::istringstream lines(oracle);
    for (double v : values) {
        std::string want;
        // If the output ends early, want stays empty and the comparison fails instead of passing
        // unnoticed.
        std::getline(lines, want);
        EXPECT_EQ(GradeLabel(v), want) << v;
    }
    // Fixed expectations that hold without the oracle: 872.5 goes down to the even 872, while
    // 873.5 goes up to 874.
    EXPECT_EQ(GradeLabel(87.25), "87.2%");
    EXPECT_EQ(GradeLabel(87.35), "87.4%");
    EXPECT_EQ(GradeLabel(92), "92%");
    // The ungraded marker gets no special text here; it is formatted like any other number.
    EXPECT_EQ(GradeLabel(-1), "-1%");
}

// The percent a label shows: whole, and 0 for a course whose times
// overflow to a share that is no number (two items of 1e308 minutes).
TEST(TabFigures, WholePercentOfAShare) {
    const CourseProgress overflowing =
        ProgressOf(kStart, {ProgressItem{1e308, true, std::nullopt}, ProgressItem{1e308, true, std::nullopt}});
    // Infinity divided by infinity must really give NaN here, or the table below would not
    // exercise that case.
    ASSERT_TRUE(std::isnan(overflowing.share));
    const struct {
        double share;
        int want;
    } cases[] = {{0, 0},
                 {0.999, 99},
                 {0.5, 50},
                 {1, 100},
                 {overflowing.share, 0},
                 {std::numeric_limits<double>::infinity(), 100},
                 {-0.2, 0}};
    // The percent is cut, not rounded, so 0.999 shows 99 and only a full share shows 100. Results
    // stay within 0 to 100, even for infinity or a negative share.
    for (const auto& c : cases) EXPECT_EQ(WholePercent(c.share), c.want) << c.share;
}

// Ten pixels per byte.
double Width10(const std::string& s) { return 10.0 * double(s.size()); }

TEST(TabFigures, LabelShortening) {
    struct Case {
        const char* what;
        std::string title;
        int percent;
        double limit;
        std::string want;
    } bars[] = {
        {"fits", "Algebra", 45, 110, "Algebra 45%"},
        {"cut one character at a time until it fits", "Algebra", 45, 105, "Alg... 45%"},
        {"trimmed before the dots", "Ab  cd", 5, 80, "Ab... 5%"},
        {"used up: dots even if too wide", "Algebra", 45, 10, "... 45%"},
        {"empty title too wide: the percentage alone", "", 45, 30, "45%"},
        {"empty title fits", "", 45, 40, " 45%"},
    };
    // The limit is inclusive and covers the whole label, percentage and dots too. At 105, "Alge...
    // 45%" takes 110 and "Alg... 45%" takes 100, so the cut stops there.
    for (const Case& c : bars) EXPECT_EQ(BarLabel(c.title, c.percent, c.limit, Width10), c.want) << c.what;
    struct Name {
        const char* what;
        std::string name, want;
        double limit;
    } names[] = {
        {"fits", "History", "History", 70},
        {"cut with dots", "History", "His...", 69},
        {"trailing space trimmed", "Art of war", "Art...", 60},
        {"nothing fits: dots alone", "History", "...", 5},
        {"empty stays empty", "", "", 5},
    };
    // Spaces left at the cut go before the dots are added: "Art ..." would take 70, but "Art..."
    // fits 60 exactly.
    for (const Name& n : names) EXPECT_EQ(CircleName(n.name, n.limit, Width10), n.want) << n.what;
    // A name is cut by characters, never inside one.
    EXPECT_EQ(CircleName("Ökonomie", 50, Width10), "Ö...");
    // Ö is two bytes, so "Ö..." needs 50. Half of it plus the dots would fit 40, but a character
    // is dropped whole.
    EXPECT_EQ(CircleName("Ökonomie", 40, Width10), "...");
}

// Values are running totals in shares of a turn, so each arc starts where the drawn part ended.
// Arcs are split into wedges of at most 15 degrees: 0.25 ends at 90 degrees and gives 6, and the
// rest up to 360 gives 18.
TEST(TabFigures, RingWedges) {
    const double eps = 1e-5;
    const auto count = [](const std::vector<Wedge>& w, size_t arc) {
        int n = 0;
        for (const Wedge& x : w) n += x.arc == arc ? 1 : 0;
        return n;
    };
    const std::vector<Wedge> quarter = RingWedges({0.25, 1}, eps);
    EXPECT_EQ(count(quarter, 0), 6);
    EXPECT_EQ(count(quarter, 1), 18);
    EXPECT_EQ(quarter[6].from, 90);
    EXPECT_EQ(quarter.back().to, 360);
    const std::vector<Wedge> w30 = RingWedges({0.3, 1}, eps);
    // 0.3 of a turn is 108 degrees, seven full wedges and a last one of 3. The assert guards the
    // indexing below.
    ASSERT_EQ(count(w30, 0), 8);
    EXPECT_NEAR(w30[7].to - w30[7].from, 3, 1e-9);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(w30[size_t(i)].to - w30[size_t(i)].from, 15);
    struct Case {
        const char* what;
        std::vector<double> values;
        int first, second;
    } cases[] = {
        {"full first arc, second draws nothing", {1, 1}, 24, 0},
        {"over full stops at a whole turn", {1.5, 1}, 24, 0},
        {"a huge value too", {1e300, 1}, 24, 0},
        {"zero", {0, 1}, 0, 24},
        {"negative", {-0.5, 1}, 0, 24},
        {"not a number", {std::numeric_limits<double>::quiet_NaN(), 1}, 0, 24},
        {"within epsilon of the start", {1e-9, 1}, 0, 24},
        {"empty", {}, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Wedge> w = RingWedges(c.values, eps);
        EXPECT_EQ(count(w, 0), c.first) << c.what;
        // Arc numbers follow the position in the input, so the second value keeps number 1 even
        // when the first draws nothing.
        EXPECT_EQ(count(w, 1), c.second) << c.what;
    }
    // A later value below an earlier one draws nothing.
    const std::vector<Wedge> back = RingWedges({0.5, 0.25, 1}, eps);
    EXPECT_EQ(count(back, 1), 0);
    // The third arc goes on from 180 degrees, not from the skipped value's 90, which would give 18
    // wedges.
    EXPECT_EQ(count(back, 2), 12);
}

}  // namespace
