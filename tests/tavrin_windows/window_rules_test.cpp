// The full window's plain rules: sizes and corners per room, the settings
// page lists, the time pickers' minutes and the school-hours clamps, the
// breaks the commit stores (the sweep that merges every overlap), the
// curves the editors load, the grade warning, the version line, and what
// the add-calendars and add-student windows accept and send.
#include "app/windows/window_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tavrin::windows;

WindowMetrics Metrics(double roomW = 1280, double roomH = 800) {
    WindowMetrics m;
    m.E = 20;
    m.M = 30;
    m.S = 100;
    m.roomW = roomW;
    m.roomH = roomH;
    m.aboutTextW = 200;
    m.permissionsTextW = 150;
    return m;
}

TEST(WindowRules, EachWindowRoomHasItsSizeAndASmallRoomCapsIt) {
    const double H = 30 + 300 + 360 + 5;
    struct Case {
        int room;
        double roomW, w, h;
        bool keeps;
    } cases[] = {
        {kRoomAbout, 1280, 200, std::floor(30 + 256 + 5 + 100 + 40) + std::floor(40 + 15), false},
        {kRoomAddCalendars, 1280, 600, 380, false},
        {kRoomAddStudent, 1280, 640, 400, false},
        {kRoomChoreEditor, 1280, 860, H, true},
        {kRoomCourseEditor, 1280, 1180, 700, true},
        {kRoomCatchUp, 1280, 750, H, true},
        {kRoomSettings, 1280, 750, H, false},
        {kRoomPrint, 1280, 750, H, true},
        // A room narrower than the window: every window shrinks to it.
        {kRoomChoreEditor, 500, 480, H, true},
        {kRoomSettings, 500, 480, H, false},
        {kRoomAddCalendars, 500, 480, 380, false},
        {kRoomAddStudent, 500, 480, 400, false},
        {kRoomAccount, 500, 480, std::floor(30 + 100 + 20 + 60 + 10), false},
        {kRoomAbout, 150, 130, std::floor(30 + 256 + 5 + 100 + 40) + std::floor(40 + 15), false},
        {kRoomCourseEditor, 500, 480, 700, true},
    };
    for (const Case& c : cases) {
        const auto size = SizeForRoom(c.room, Metrics(c.roomW));
        ASSERT_TRUE(size) << c.room;
        EXPECT_EQ(size->w, c.w) << c.room << " in " << c.roomW;
        EXPECT_EQ(size->h, c.h) << c.room;
        EXPECT_EQ(size->keepsStart, c.keeps) << c.room;
    }
    // The tall windows of a large font in a low room keep a row clear of
    // the room's top and bottom.
    for (const int room : {kRoomChoreEditor, kRoomCourseEditor, kRoomCatchUp, kRoomSettings, kRoomPrint})
        EXPECT_EQ(SizeForRoom(room, Metrics(1280, 600))->h, 600 - 2 * 20) << room;
    // And the small ones in a room lower than they are.
    for (const int room : {kRoomAbout, kRoomAddCalendars, kRoomAddStudent, kRoomAccount})
        EXPECT_EQ(SizeForRoom(room, Metrics(1280, 200))->h, 200 - 2 * 20) << room;
    // The about box's picture: whole in its full height, as much smaller as
    // the window is lower, never wider than the window less 10, never below 0.
    const double about = SizeForRoom(kRoomAbout, Metrics())->h;
    EXPECT_EQ(AboutHeight(Metrics()), about);
    EXPECT_EQ(AboutPictureSide(300, about, Metrics()), 256);
    EXPECT_EQ(AboutPictureSide(300, about - 56, Metrics()), 200);
    EXPECT_EQ(AboutPictureSide(150, about - 56, Metrics()), 140);
    EXPECT_EQ(AboutPictureSide(200, 100, Metrics()), 0);
    // The version line under a picture of full side in a window of full
    // height, however narrow the window makes the picture; higher by what a
    // lower window lacks.
    EXPECT_EQ(AboutLineTop(about, Metrics()), 30 + 256 + 5 + 60 + 20);
    EXPECT_EQ(AboutLineTop(about - 56, Metrics()), 30 + 200 + 5 + 60 + 20);
    EXPECT_EQ(AboutLineTop(100, Metrics()), 30 + 0 + 5 + 60 + 20);
    // The settings window alone is a caption line higher, within the same cap.
    WindowMetrics captioned = Metrics();
    captioned.captionH = 20;
    EXPECT_EQ(SizeForRoom(kRoomSettings, captioned)->h, H + 20);
    for (const int room : {kRoomChoreEditor, kRoomCatchUp, kRoomPrint}) EXPECT_EQ(SizeForRoom(room, captioned)->h, H);
    captioned.roomH = 600;
    EXPECT_EQ(SizeForRoom(kRoomSettings, captioned)->h, 600 - 2 * 20);
    WindowMetrics browser = Metrics();
    browser.notABrowser = false;
    EXPECT_EQ(SizeForRoom(kRoomAbout, browser)->h, std::floor(30 + 256 + 5 + 100 + 40));
    EXPECT_FALSE(SizeForRoom(4, Metrics()));

    EXPECT_EQ(CentredCorner(600, 380, 1280, 800, 20).x, 340);
    EXPECT_EQ(CentredCorner(601, 381, 1280, 800, 20).y, 209);
    // Larger than the room: at its left edge and a row below its top, a
    // window just lower than the room as well as one far larger.
    for (const double h : {790.0, 801.0, 900.0}) {
        EXPECT_EQ(CentredCorner(1400, h, 1280, 800, 20).x, 0) << h;
        EXPECT_EQ(CentredCorner(1400, h, 1280, 800, 20).y, 20) << h;
    }
}

// The add-student window grows with its welcome message while the room
// lets it, a row clear of the room's bottom and within the cap of every
// window; a longer message leaves the field whole rows high.
TEST(WindowRules, TheAddStudentWindowGrowsWithItsMessageWithinTheRoom) {
    struct Case {
        const char* name;
        double roomH, windowY, rowsH;
        double field, window;
    } cases[] = {
        {"a short message", 800, 200, 100, 100, 290},
        {"just fits the room", 800, 200, 390, 390, 580},
        {"past the room's bottom", 800, 200, 2000, 380, 570},
        {"a window at the room's top", 800, 0, 2000, 560, 750},
        {"a room with no row to spare", 200, 0, 2000, 20, 210},
    };
    for (const Case& c : cases) {
        const WelcomeFit fit = FitWelcome(150, 40, c.rowsH, 20, c.windowY, Metrics(1280, c.roomH));
        EXPECT_EQ(fit.field, c.field) << c.name;
        EXPECT_EQ(fit.window, c.window) << c.name;
    }
}

TEST(WindowRules, TheSettingsPagesFollowTheAccountAndItsPermissions) {
    using V = std::vector<std::string>;
    const V all = {"User interface", "Global time settings", "Skew workload", "Grading", "Share Calendar",
                   "Student Permissions"};
    EXPECT_EQ(SettingsPages({false, false, false, false, true}), all);
    EXPECT_EQ(SettingsPages({false, false, false, false, false}),
              (V{"User interface", "Global time settings", "Skew workload", "Grading", "Student Permissions"}));
    EXPECT_EQ(SettingsPages({true, false, true, true, true}),
              (V{"User interface", "Global time settings", "Skew workload", "Share Calendar"}));
    EXPECT_EQ(SettingsPages({true, false, false, true, false}), (V{"User interface", "Skew workload"}));
    EXPECT_EQ(SettingsPages({true, false, false, false, false}), (V{"User interface"}));
    // A teacher with a student's calendars open: every page but Grading.
    EXPECT_EQ(SettingsPages({true, true, false, false, true}),
              (V{"User interface", "Global time settings", "Skew workload", "Share Calendar", "Student Permissions"}));
}

TEST(WindowRules, TheSchoolDayStaysFifteenMinutesLong) {
    // 11:50 PM with the end earlier: 11:44 PM to 11:59 PM, both written.
    SchoolHours r = StartPickerMoved(1430, 480, 900);
    EXPECT_EQ(r.start, 1424);
    EXPECT_EQ(r.end, 1439);
    EXPECT_TRUE(r.writeStart && r.writeEnd);
    // 9:00 AM with the end at 9:10 AM: the end moves to 9:15 AM.
    r = StartPickerMoved(540, 480, 550);
    EXPECT_EQ(r.end, 555);
    EXPECT_FALSE(r.writeStart);
    EXPECT_TRUE(r.writeEnd);
    // The end at 12:05 AM: 12:00 AM to 12:15 AM.
    r = EndPickerMoved(5, 480, 900);
    EXPECT_EQ(r.start, 0);
    EXPECT_EQ(r.end, 15);
    EXPECT_TRUE(r.writeStart && r.writeEnd);
    // Unmoved pickers change nothing.
    r = EndPickerMoved(900, 480, 900);
    EXPECT_FALSE(r.writeStart || r.writeEnd);
}

TEST(WindowRules, BreaksAreOrderedByStartAndEveryOverlapIsMerged) {
    using V = std::vector<double>;
    struct Case {
        std::vector<BreakRow> rows;
        V stored;
    } cases[] = {
        {{{true, 600, 30}, {true, 615, 45}, {false, 855, 30}}, {600, 660}},
        {{{true, 720, 60}, {true, 615, 30}, {true, 855, 30}}, {615, 645, 720, 780, 855, 885}},
        {{{true, 600, 60}, {true, 840, 30}, {true, 630, 60}}, {600, 690, 840, 870}},
        {{{true, 600, 30}, {true, 620, 30}, {true, 640, 30}}, {600, 670}},  // a chain
        {{{false, 600, 30}, {false, 620, 30}, {false, 640, 30}}, {}},
        {{{true, 600, 30}, {true, 630, 30}, {false, 0, 5}}, {600, 660}},  // touching
        // The first pair encloses both others: one sweep merges all three.
        {{{true, 600, 100}, {true, 610, 10}, {true, 650, 30}}, {600, 700}},
    };
    for (const Case& c : cases) EXPECT_EQ(StoredBreaks(c.rows), c.stored);
}

TEST(WindowRules, CurvesScaleToTheEditorAndEmptyOrFlatCurvesLoadTheDefault) {
    using Rows = std::vector<std::pair<double, double>>;
    EXPECT_EQ(CurveRows(Rows{{0, 5}, {50, -3}, {100, 7}}, 400, 10), (Rows{{0, 5}, {200, -3}, {400, 7}}));
    const Rows flat = {{0, 0}, {-1, 0}, {-1, 0}, {400, 0}};
    EXPECT_EQ(CurveRows(std::nullopt, 400, 4), flat);
    EXPECT_EQ(CurveRows(Rows{}, 400, 4), flat);
    EXPECT_EQ(CurveRows(Rows{{0, 1}, {0, 2}}, 400, 4), flat);
    EXPECT_EQ(CurveRows(Rows{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 3, 2).size(), 2u);

    EXPECT_EQ(CourseWord("sUBJECT"), "Subject");
    EXPECT_EQ(CourseWord(""), "Course");
}

TEST(WindowRules, OnlyNeighbouringOverlapsWarnAndTouchingBoundsCount) {
    const auto row = [](double lo, double hi) {
        return GradeRow{lo, hi, std::to_string(int(lo)), std::to_string(int(hi))};
    };
    EXPECT_EQ(GradeConflictWarning({row(90, 100), row(85, 89), row(80, 84)}), "");
    EXPECT_EQ(GradeConflictWarning({row(85, 89), row(80, 85)}),
              "Warning:\nThe range 80 - 85 is in conflict with 85 - 89\n");
    EXPECT_EQ(GradeConflictWarning({row(90, 100), row(95, 99), row(96, 97)}),
              "Warning:\nThe range 95 - 99 is in conflict with 90 - 100\n"
              "The range 96 - 97 is in conflict with 95 - 99\n");
    // Enclosing the neighbour, or far apart: no warning; a cell that is no
    // number compares false.
    EXPECT_EQ(GradeConflictWarning({row(85, 89), row(80, 95)}), "");
    EXPECT_EQ(GradeConflictWarning({row(85, 89), GradeRow{std::nullopt, 86, "x", "86"}}),
              "Warning:\nThe range x - 86 is in conflict with 85 - 89\n");
    EXPECT_EQ(VersionLine("202661"), "Version 2026.6.1");
    EXPECT_EQ(VersionLine("20261"), "Version 2026.1");
}

TEST(WindowRules, CalendarAddressesAndIdsAreCheckedBeforeTheyNameAFile) {
    const std::string host = "calendar.example.com";
    const std::string p = "https://" + host + "/calendar/ical/";
    struct Case {
        std::string address;
        std::optional<std::string> id;
    } cases[] = {
        {p + "a@b.com/public/basic.ics", "g_a@b.com"},
        {p + "x/public/basic.ics/public/basic.ics", "g_x/public/basic.ics"},  // then refused below
        {p + "a@b.com/private/basic.ics", std::nullopt},
        {"http://" + host + "/calendar/ical/a/public/basic.ics", std::nullopt},
        {p + "../../etc/public/basic.ics", std::nullopt},
        {p + "a/b/public/basic.ics", std::nullopt},
        {p + "a\\b/public/basic.ics", std::nullopt},
        {"", std::nullopt},
        {p + "public/basic.ics", std::nullopt},  // the prefix and the suffix overlap
    };
    for (const Case& c : cases) {
        const auto id = GoogleCalendarId(c.address, host);
        if (c.id && c.id->find('/') == std::string::npos)
            EXPECT_EQ(id, c.id) << c.address;
        else
            EXPECT_FALSE(id) << c.address;
    }
    EXPECT_FALSE(GoogleCalendarId(p + "a@b.com/public/basic.ics", ""));  // no feed host: offline
    EXPECT_EQ(RepairedAddress("a%40b%40c"), "a@b%40c");
    EXPECT_EQ(ListedCalendarId("calendars/holidays.ics", "/"), "holidays");
    EXPECT_EQ(ListedCalendarId("holidays.v2.ics", "/"), "holidays");
    EXPECT_FALSE(ListedCalendarId("calendars/.ics", "/"));
    EXPECT_FALSE(ListedCalendarId("calendars/noext", "/"));
    for (const char* bad : {"", ".hidden", "a..b", "a/b", "a\\b", "a\nb"}) EXPECT_FALSE(IsSafeFileStem(bad)) << bad;
    EXPECT_FALSE(IsSafeFileStem(std::string_view("a\0b", 3)));
    EXPECT_TRUE(IsSafeFileStem("g_a@b.com"));
}

TEST(WindowRules, StudentsAreNamedByAddressOrPlainNameAndTheBodyEscapesWhatItCarries) {
    struct Named {
        const char* typed;
        std::string name;  // "" refused
    } named[] = {
        {"Pupil2", "t@school.org#Pupil2"},
        {"Pupil 2", ""},
        {"", ""},
        {"Kid@School.org", "Kid@School.org"},
        // Addresses that are no single safe folder name, as the login room refuses them.
        {"a/b@c.d", ""},
        {"a\\b@c.d", ""},
        {"x..y@c.d", ""},
        {".kid@c.d", ""},
        {"../kid@c.d", ""},
    };
    for (const Named& n : named)
        EXPECT_EQ(StudentName(n.typed, ValidEmail(n.typed), "t@school.org"), n.name) << n.typed;
    EXPECT_EQ(StudentName(std::string_view("k\0d@c.d", 7), true, "t@school.org"), "");
    EXPECT_EQ(CreateStudentBody("kid@school.org", "t&1", "p=w%", "hi & bye", true),
              "action=create_student&email=kid@school.org&teacher=tFqFtDq[SMX]1&account=tFqFtDq[SMX]1(p"
              "VpJqGq[GXRVDY]wTjQkMb[WOULNPF])&welcome=hi FqFtDq[SMX] bye&student_no_email=TRUE&key=");
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {{"a@b.c", true}, {"#a@b.c", true},   {"a@b@c.d", true}, {"@.", true},  {"a@b", false},
                 {"a.b@c", false}, {"a @b.c", false}, {"a+b@c.d", false}, {"", false}, {"a%b@c.d", false}};
    for (const Case& c : cases) EXPECT_EQ(ValidEmail(c.text), c.valid) << c.text;
}

}  // namespace
