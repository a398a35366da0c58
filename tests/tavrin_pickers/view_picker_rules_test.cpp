// The side panel's plain rules: the row's hit test on entry edges, the view
// each calendar entry leads to, the course dates' limits in both scheduling
// methods, the toggles' looks, the pace note, the share statuses and the
// names allowed into a path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pickers/view_picker_rules.h"

namespace {

using namespace tavrin::pickers;

// Labels 30 and 50 wide with a gap of 10 from x = 100: entry 0 covers 100..140,
// entry 1 140..200, both from y = 20 to 46.
TEST(SidePanelRow, EdgesAreInclusiveAndASharedEdgeBelongsToTheLeftEntry) {
    const std::vector<double> widths = {30, 50};
    struct Case {
        double x, y;
        int entry;
    } cases[] = {
        {100, 20, 0}, {140, 30, 0}, {140.5, 30, 1}, {200, 46, 1}, {200.5, 30, -1},
        {99.5, 30, -1}, {120, 46.5, -1}, {120, 19.5, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(EntryAt(widths, 10, 100, 20, 26, c.x, c.y), c.entry) << c.x << "," << c.y;
    EXPECT_EQ(EntryAt({}, 10, 100, 20, 26, 100, 20), -1);
    EXPECT_EQ(EntryLeft(widths, 10, 100, 1), 140);
}

TEST(SidePanelRow, ViewEntriesChangeOnlyToAnotherView) {
    const auto week = ViewPress("Week", ViewRoom::kDayWeek, 7);
    EXPECT_FALSE(week.has_value());
    const auto day = ViewPress("Day", ViewRoom::kDayWeek, 7);
    ASSERT_TRUE(day.has_value());
    EXPECT_EQ(day->room, ViewRoom::kDayWeek);
    EXPECT_EQ(day->days, 1);
    EXPECT_FALSE(ViewPress("Month", ViewRoom::kMonth, 7).has_value());
    EXPECT_EQ(ViewPress("Month", ViewRoom::kYear, 7)->room, ViewRoom::kMonth);
    EXPECT_EQ(ViewPress("Week", ViewRoom::kMonth, 1)->days, 7);
    EXPECT_FALSE(ViewPress("Year", ViewRoom::kYear, 7).has_value());
    EXPECT_FALSE(ViewPress("Edit", ViewRoom::kMonth, 7).has_value());
    // The strip's current entry: neither Day nor Week for another day count.
    EXPECT_TRUE(ViewCurrent("Day", ViewRoom::kDayWeek, 1));
    EXPECT_FALSE(ViewCurrent("Day", ViewRoom::kDayWeek, 3));
    EXPECT_FALSE(ViewCurrent("Week", ViewRoom::kDayWeek, 3));
    EXPECT_FALSE(ViewCurrent("Month", std::nullopt, 7));
}

TEST(SidePanelDates, StartAndEndLimitsFollowTheDueDatesAndTheMethod) {
    const std::vector<double> dues = {-1, 105, 103, -1};
    EXPECT_EQ(StartDateMax(true, 110, dues), 103);
    EXPECT_EQ(StartDateMax(true, 102, dues), 101);  // the day before the end comes first
    EXPECT_EQ(StartDateMax(false, 110, dues), 103);
    EXPECT_EQ(StartDateMax(false, 110, {-1, -1}), -1);  // no due date: no limit
    EXPECT_EQ(StartDateMax(true, 110, {}), 109);
    EXPECT_EQ(EndDateMin(100, dues), 105);
    EXPECT_EQ(EndDateMin(106, dues), 107);
    EXPECT_EQ(EndDateMin(100, {-1}), 101);
}

TEST(SidePanelSchedule, EachMethodShowsItsControls) {
    const auto a = ScheduleLookOf("automatic"), m = ScheduleLookOf("manual"), v = ScheduleLookOf("advanced");
    ASSERT_TRUE(a && m && v);
    EXPECT_TRUE(a->automaticCurrent && !a->manualCurrent && a->start && a->end && a->shift && !a->perDay);
    EXPECT_TRUE(!m->automaticCurrent && m->manualCurrent && m->start && !m->end && !m->shift && m->perDay);
    EXPECT_TRUE(!v->automaticCurrent && !v->manualCurrent && !v->start && !v->end && !v->shift && !v->perDay);
    EXPECT_FALSE(ScheduleLookOf("Manual").has_value());
}

TEST(SidePanelTexts, PaceNotesAndShareStatuses) {
    EXPECT_EQ(PaceNote(0, "0"), " (Don't get back on track)");
    EXPECT_EQ(PaceNote(1, "1"), " (Get back on track today)");
    EXPECT_EQ(PaceNote(2, "2"), " (Get back on track by tomorrow)");
    EXPECT_EQ(PaceNote(7, "7"), " (Get back on track in 7 days)");
    EXPECT_STREQ(CopiedStatus(""), "Copied");
    EXPECT_STREQ(CopiedStatus("Differences were found in the following categories:"), "Copied & modified");
}

TEST(SidePanelPaths, NamesThatCouldLeaveTheirFolderAreRefused) {
    for (const char* good : {"bob", "teacher#pupil", "c1.course", "a.b"}) EXPECT_TRUE(SafePathPart(good)) << good;
    for (const std::string& bad : {std::string(""), std::string(".."), std::string("."), std::string(".hidden"),
                                  std::string("a/b"), std::string("a\\b"), std::string("a..b"),
                                  std::string("a\0b", 3)})
        EXPECT_FALSE(SafePathPart(bad)) << bad;
}

}  // namespace
