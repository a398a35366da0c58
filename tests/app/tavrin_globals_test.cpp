// The global settings initialiser and the start area's scripts, run by
// Tavrin's own start-up in this process: after the first room's first frame
// every setting holds its default, the file index lists itself, the kept
// settings survive a second run of the initialiser while the others are
// reset, and the font-size setting is clamped into the font table. The
// language's constants come from the facade the code is written against.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kvl/kvl.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::HarnessOptions;
using apptest::TavrinHarness;
using kvtest::OwnedValue;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The clock of the cases that read `today` (KV_PINNED_CLOCKS in
// tests/CMakeLists.txt): 2026-06-15 10:30:00 UTC, the 14th west of UTC-10:30
// and the 15th elsewhere.
constexpr time_t kPinnedNow = 1781519400;

// Whether the date value `day` (days from 30 December 1899 00:00 UTC) is a
// whole number whose local date (the TZ in force) is that of the pinned clock.
::testing::AssertionResult IsTodaysDayNumber(double day) {
    if (day != std::floor(day)) return ::testing::AssertionFailure() << day << " is not whole";
    const time_t now = kPinnedNow;
    const time_t at = time_t((day - 25569.0) * 86400.0);  // 25569: 1 January 1970
    tm a{}, b{};
    localtime_r(&now, &a);
    localtime_r(&at, &b);
    if (a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << day << " is local " << b.tm_year + 1900 << "-" << b.tm_mon + 1 << "-"
                                         << b.tm_mday << ", today " << a.tm_year + 1900 << "-" << a.tm_mon + 1 << "-"
                                         << a.tm_mday;
}

class TavrinGlobals : public ::testing::Test {
protected:
    double Num(const std::string& name) { return h.Global(name).Real(); }
    std::string Str(const std::string& name) { return h.Global(name).Text(); }
    double Element(const std::string& name, int i) { return h.CallBuiltin("array_get", {h.Global(name), i}).Real(); }
    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    int Count(const char* object) { return int(h.CallBuiltin("instance_number", {Object(object)}).Real()); }
    void Set(const std::string& name, OwnedValue value) { h.CallBuiltin("variable_global_set", {name, value}); }
    std::string AsText(OwnedValue v) { return h.CallBuiltin("string", {v}).Text(); }

    TavrinHarness h;
};

TEST_F(TavrinGlobals, FirstStartGivesEverySettingItsDefault) {
    HarnessOptions options;
    options.tz = "Pacific/Kiritimati";  // UTC+14: a local date other than UTC's for most of the day
    options.settings = "[server]\nclient_id = tavrin-desktop\nwebsite_url = https://planner.example.org/\n";
    ASSERT_TRUE(h.Start(options));

    struct Row {
        const char* name;
        double number;
    };
    const Row numbers[] = {
        {"not_a_browser", 1},         {"file_get_object", kvl::constants::noone},       {"version", 202661},
        {"pending_teachers", 0},      {"font_size", 13},             {"font_main", 6},
        {"font_main_bold", 7},        {"font_button", 10},           {"font_button_bold", 11},
        {"x_start", 5},               {"gap", 10},                   {"items_max", 24},
        {"items_max_click", 32},      {"screenshot", -1},            {"screenshot_room", -1},
        {"google_id", 0},             {"show_day_selection_time", 90}, {"primary", kvl::constants::c_white},
        {"primary_inverse", kvl::constants::c_black},       {"accent_saturation", 150},    {"accent_value", 95},
        {"blue", kvl::constants::c_blue},           {"alpha_highlight", 0.1},      {"min_time_slot", 15},
        {"school_start_time_default", 540}, {"school_end_time_default", 960}, {"default_time_weight", 30},
        {"skew_sensitivity_week", 0.5}, {"angle_increment", 4},
        {"view_room_first", 6},
    };
    for (const Row& r : numbers) EXPECT_DOUBLE_EQ(Num(r.name), r.number) << r.name;
    for (const char* f : {"dark_mode", "ban_uploads", "get_screenshot", "loaded_student_from_teacher",
                          "student_wizard", "only_due_dates_in_day_view", "out_of_window"})
        EXPECT_FALSE(h.Global(f).v.val != 0) << f;
    for (const char* t : {"calendar_course_selector_show", "gamify", "show_year_courses", "not_a_virtual_keyboard"})
        EXPECT_TRUE(h.Global(t).v.val != 0) << t;

    EXPECT_EQ(Str("slash"), "/");
    EXPECT_EQ(Str("os_name"), "macosx");
    EXPECT_EQ(Str("sync_first_time"), "true");
    EXPECT_EQ(Str("terminology_course"), "Course");
    EXPECT_EQ(Str("day_display_type"), "school");
    EXPECT_EQ(Str("client_id"), "tavrin-desktop");
    EXPECT_EQ(Str("website_url"), "https://planner.example.org/");
    EXPECT_EQ(Str("blank_ds_list_string"), "2F01000000000000");
    EXPECT_EQ(Str("one_blank_entry_ds_list_string"), "2F010000010000000100000000000000");
    EXPECT_EQ(Str("one_false_entry_ds_list_string"), "2F010000010000000D0000000000000000000000");
    EXPECT_EQ(AsText(h.Global("u60_ones")), "1152921504606846975");
    EXPECT_DOUBLE_EQ(Num("accent"), h.CallBuiltin("make_color_hsv", {135, 150, 95}).Real());
    EXPECT_FALSE(Str("sync_id").empty());

    // The tables.
    EXPECT_EQ(h.Global("month").Texts().size(), 12u);
    EXPECT_EQ(h.Global("month").Texts()[11], "December");
    EXPECT_EQ(h.Global("month_3").Texts()[0], "Jan");
    EXPECT_EQ(h.Global("weekday").Texts(), (std::vector<std::string>{"Sunday", "Monday", "Tuesday", "Wednesday",
                                                                     "Thursday", "Friday", "Saturday"}));
    EXPECT_EQ(h.Global("weekday_letter").Texts().size(), 7u);
    EXPECT_EQ(AsText(h.Global("fonts")),
              "[ [ 0,1,4,5 ],[ 2,3,6,7 ],[ 4,5,8,9 ],[ 6,7,10,11 ],[ 8,9,12,13 ],[ 10,11,14,15 ],[ 12,13,16,17 ] ]");
    EXPECT_EQ(AsText(h.Global("grade_ranges")),
              "[ [ 90,100,\"A+\" ],[ 85,89,\"A\" ],[ 80,84,\"A-\" ],[ 77,79,\"B+\" ],[ 73,76,\"B\" ],[ 70,72,\"B-\" ],"
              "[ 67,69,\"C+\" ],[ 63,66,\"C\" ],[ 60,62,\"C-\" ],[ 55,59,\"D+\" ],[ 50,54,\"D\" ],[ 0,49,\"F\" ] ]");
    EXPECT_EQ(AsText(h.Global("weekday_off_default")), "[ 1,0,0,0,0,0,1 ]");
    EXPECT_EQ(h.CallBuiltin("array_length", {h.Global("permissions")}).Real(), 10);
    EXPECT_EQ(h.CallBuiltin("array_length", {h.Global("accounts")}).Real(), 0);

    // Metrics from the height of "M" in the main font of size 13.
    h.CallBuiltin("draw_set_font", {6});
    const double m = std::floor(h.CallBuiltin("string_height", {"M"}).Real());
    ASSERT_GT(m, 0);
    EXPECT_EQ(Num("event_height_max"), m);
    EXPECT_EQ(Num("event_height_min"), std::floor(m / 2));
    EXPECT_EQ(Num("height_mid"), std::floor(m * 4 / 3));
    EXPECT_EQ(Num("default_button_width"), m * 4);
    EXPECT_EQ(Num("ob_calendar_course_selector_width"), std::floor(m * 4 / 3) * 10);
    EXPECT_EQ(Num("calendar_course_selector_show_room_width"), m * 43);
    EXPECT_EQ(Num("skew_h"), std::floor(m * 4 / 3) * 4);

    // today: the local date of the pinned zone, a whole day number.
    EXPECT_TRUE(IsTodaysDayNumber(Num("today")));

    // The file index lists its own file, on disk as in memory.
    EXPECT_EQ(h.Global("list_of_files").Texts(), std::vector<std::string>{"list_of_files.txt"});
    EXPECT_EQ(ReadFile(h.SaveArea() + "list_of_files.txt"), "list_of_files.txt\r\n");

    // The records, and no initialiser left.
    EXPECT_EQ(Count("ob_globals"), 0);
    EXPECT_EQ(Count("ob_calendar"), 2);
    EXPECT_EQ(Count("ob_chores"), 1);
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {h.Global("impactful_id"), "unique_id"}).Text(), "impactful");
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {h.Global("neutral_id"), "unique_id"}).Text(), "neutral");
}

TEST_F(TavrinGlobals, ASecondRunKeepsTheApplicationSettingsAndResetsTheRest) {
    ASSERT_TRUE(h.Start());
    const std::string outdated = AsText(h.Global("files_outdated_on_server"));
    const OwnedValue calendarFiles = h.Global("calendar_files");
    h.CallBuiltin("ds_list_add", {calendarFiles, "a.ics"});
    const std::string firstImpactful = AsText(h.Global("impactful_id"));
    const std::string firstSync = Str("sync_id");
    Set("dark_mode", OwnedValue::Bool(true));
    Set("student_wizard", OwnedValue::Bool(true));
    Set("accounts", OwnedValue::Array({OwnedValue::Array({"x", "y", 1, "alice", "pw"})}));
    Set("list_of_files", OwnedValue::Array({"list_of_files.txt", "alice/a.course"}));
    Set("font_size", 15);
    Set("version", 1);
    Set("terminology_course", "Class");
    h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_globals")});

    // Kept.
    EXPECT_EQ(AsText(h.Global("files_outdated_on_server")), outdated);
    EXPECT_EQ(AsText(h.Global("calendar_files")), AsText(calendarFiles));
    EXPECT_EQ(h.CallBuiltin("ds_list_size", {calendarFiles}).Real(), 0);
    EXPECT_TRUE(h.Global("dark_mode").v.val != 0);
    EXPECT_TRUE(h.Global("student_wizard").v.val != 0);
    EXPECT_EQ(h.CallBuiltin("array_length", {h.Global("accounts")}).Real(), 1);
    EXPECT_EQ(h.Global("list_of_files").Texts(), (std::vector<std::string>{"list_of_files.txt", "alice/a.course"}));
    // Reset, the palette derived again for the kept dark mode.
    EXPECT_EQ(Num("font_size"), 13);
    EXPECT_EQ(Num("font_main"), 6);
    EXPECT_EQ(Num("version"), 202661);
    EXPECT_EQ(Str("terminology_course"), "Course");
    EXPECT_EQ(Num("primary"), 0x222222);
    EXPECT_EQ(Num("primary_inverse"), 0xDFDFDF);
    EXPECT_EQ(Num("blue"), 0xFF6666);
    EXPECT_DOUBLE_EQ(Num("alpha_highlight"), 0.2);
    const OwnedValue background =
        h.CallBuiltin("layer_background_get_id", {h.CallBuiltin("layer_get_id", {"Background"})});
    EXPECT_EQ(int(h.CallBuiltin("layer_background_get_blend", {background}).Real()) & 0xFFFFFF, 0x222222);
    EXPECT_NE(Str("sync_id"), firstSync);
    // Two new calendar records, the first run's still there; one chores record.
    EXPECT_EQ(Count("ob_calendar"), 4);
    EXPECT_NE(AsText(h.Global("impactful_id")), firstImpactful);
    EXPECT_EQ(Count("ob_chores"), 1);
    EXPECT_EQ(Count("ob_globals"), 0);
}

TEST_F(TavrinGlobals, FontSizeOutsideTheTableIsClamped) {
    ASSERT_TRUE(h.Start());
    struct Case {
        OwnedValue setting;
        double size, fontMain;
    };
    const Case cases[] = {
        {20, 16, 12}, {16, 16, 12}, {3, 10, 0}, {-1, 10, 0}, {14.7, 14, 8}, {"abc", 13, 6}, {OwnedValue(), 13, 6},
        {std::nan(""), 13, 6},
    };
    for (const Case& c : cases) {
        Set("font_size", c.setting);
        h.CallScript("sc_fonts_set");
        EXPECT_EQ(Num("font_size"), c.size) << AsText(c.setting);
        EXPECT_EQ(Num("font_main"), c.fontMain) << AsText(c.setting);
        EXPECT_EQ(Num("font_button_bold"), c.fontMain + 5) << AsText(c.setting);
    }
    // Every record takes the bar and item heights.
    const double min = Num("event_height_min");
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {h.Global("neutral_id"), "event_height_bar"}).Real(), min);
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {h.Global("neutral_id"), "event_height"}).Real(), min * 2 + 2);
}

TEST_F(TavrinGlobals, ArrayLengthBitCountAndShades) {
    ASSERT_TRUE(h.Start());
    EXPECT_EQ(h.CallScript("sc_color_selected", {0xFFFFFF}).Real(), 0xFFFFFF);
    EXPECT_EQ(h.CallScript("sc_color_selected_darker", {0}).Real(), 0);
    const double grey = h.CallScript("sc_color_selected", {0x808080}).Real();
    const double darker = h.CallScript("sc_color_selected_darker", {0x808080}).Real();
    EXPECT_EQ(h.CallBuiltin("colour_get_value", {grey}).Real(), 90);
    EXPECT_LT(h.CallBuiltin("colour_get_value", {darker}).Real(), 90);
    EXPECT_EQ(h.CallScript("sc_array_length", {OwnedValue::Array({1, 2, 3})}).Real(), 3);
    for (OwnedValue v : {OwnedValue::Array({}), OwnedValue(), OwnedValue(7), OwnedValue("abc")})
        EXPECT_EQ(h.CallScript("sc_array_length", {v}).Real(), 0) << AsText(v);
    EXPECT_EQ(h.CallScript("sc_bit_count", {h.CallBuiltin("array_create", {24, h.Global("u60_ones")})}).Real(), 1440);
    EXPECT_EQ(h.CallScript("sc_bit_count", {h.CallBuiltin("array_create", {24, 0})}).Real(), 0);
    EXPECT_EQ(h.CallScript("sc_bit_count", {h.CallBuiltin("array_create", {24, 5})}).Real(), 48);
    // The listing of the bits runs quietly outside debug runs.
    EXPECT_EQ(h.CallScript("sc_show_bits", {OwnedValue::Array({5})}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(h.CallScript("sc_show_bits", {OwnedValue::Array({})}).Kind(), VALUE_UNDEFINED);
}

// The start-up leaves the two predicates as method values in `_f1` and
// `_f2`; each reads the caller's `elements` or `verse_at`.
TEST_F(TavrinGlobals, ArrayFunctionsPredicatesAreGlobalMethods) {
    ASSERT_TRUE(h.Start());
    for (const char* name : {"_f1", "_f2"}) EXPECT_TRUE(h.CallBuiltin("is_method", {h.Global(name)}).Real() != 0) << name;
    // Called in the scope of an instance: the controller's.
    const OwnedValue scope =
        h.CallBuiltin("instance_find", {h.CallBuiltin("asset_get_index", {"ob_persistent"}), 0});
    const auto Set = [&](const char* name, OwnedValue v) { h.CallBuiltin("variable_instance_set", {scope, name, v}); };
    const auto call = [&](const char* name, OwnedValue a) {
        const OwnedValue in = h.CallBuiltin("method", {scope, h.Global(name)});
        return h.CallBuiltin("method_call", {in, OwnedValue::Array({a})}).Real() != 0;
    };
    Set("elements", OwnedValue::Array({3, 4}));
    EXPECT_TRUE(call("_f1", OwnedValue::Array({3, 4, 9})));
    EXPECT_FALSE(call("_f1", OwnedValue::Array({3, 5, 9})));
    EXPECT_FALSE(call("_f1", OwnedValue::Array({4, 4})));
    const OwnedValue four = OwnedValue::Array({0, 0, 0, 7});
    Set("verse_at", 6);
    EXPECT_TRUE(call("_f2", four));
    Set("verse_at", 7);
    EXPECT_FALSE(call("_f2", four));
}

TEST_F(TavrinGlobals, FileScriptsKeepTheIndex) {
    ASSERT_TRUE(h.Start());
    for (const char* p : {"x.info", "alice/a.course", "alice/b.ag", "alice/sub/c.txt", "bob/d.info"})
        h.CallScript("sc_add_to_list_of_files", {p});
    h.CallScript("sc_add_to_list_of_files", {"x.info"});  // already there: order and count kept
    EXPECT_EQ(h.Global("list_of_files").Texts(),
              (std::vector<std::string>{"list_of_files.txt", "x.info", "alice/a.course", "alice/b.ag",
                                        "alice/sub/c.txt", "bob/d.info"}));
    EXPECT_EQ(ReadFile(h.SaveArea() + "list_of_files.txt"),
              "list_of_files.txt\r\nx.info\r\nalice/a.course\r\nalice/b.ag\r\nalice/sub/c.txt\r\nbob/d.info\r\n");

    auto listing = [&](const char* prefix, int kind) {
        std::vector<std::string> names;
        for (std::string n = h.CallScript("sc_file_find_first", {prefix, kind}).Text(); !n.empty();
             n = h.CallScript("sc_file_find_next").Text())
            names.push_back(n);
        return names;
    };
    EXPECT_EQ(listing("", 16), (std::vector<std::string>{"list_of_files.txt", "x.info", "alice", "bob"}));
    EXPECT_EQ(listing("alice/", 0), (std::vector<std::string>{"a.course", "b.ag"}));
    EXPECT_EQ(listing("alice/", 16), (std::vector<std::string>{"a.course", "b.ag", "sub"}));
    EXPECT_EQ(listing("", 3), std::vector<std::string>{});
    EXPECT_TRUE(h.CallScript("sc_directory_exists", {"alice"}).Real() != 0);
    EXPECT_FALSE(h.CallScript("sc_directory_exists", {"al"}).Real() != 0);

    // A folder removal ends although its files exist only in the index.
    h.CallScript("sc_directory_destroy", {"alice"});
    EXPECT_EQ(h.Global("list_of_files").Texts().size(), 6u);
    // A file written through the scripts is indexed, deleted and unindexed.
    const double handle = h.CallScript("sc_file_text_open_write", {"bob/e.info"}).Real();
    ASSERT_NE(handle, -1);
    h.CallBuiltin("file_text_close", {handle});
    EXPECT_EQ(h.Global("list_of_files").Texts().back(), "bob/e.info");
    EXPECT_TRUE(h.CallScript("sc_file_delete", {"bob/e.info"}).Real() != 0);
    EXPECT_EQ(h.Global("list_of_files").Texts().back(), "bob/d.info");
}

}  // namespace

namespace {

// `today` is the local date of the zone, also at UTC+0, where the half
// second of the runtime's date values would otherwise make it tomorrow.
class TavrinToday : public ::testing::TestWithParam<const char*> {};

TEST_P(TavrinToday, IsTheLocalDate) {
    apptest::TavrinHarness h;
    apptest::HarnessOptions options;
    options.tz = GetParam();
    ASSERT_TRUE(h.Start(options));
    EXPECT_TRUE(IsTodaysDayNumber(h.Global("today").Real()));
}

INSTANTIATE_TEST_SUITE_P(Zones, TavrinToday,
                         ::testing::Values("UTC", "Europe/London", "Asia/Tokyo", "America/Los_Angeles",
                                           "Pacific/Pago_Pago"));

}  // namespace
