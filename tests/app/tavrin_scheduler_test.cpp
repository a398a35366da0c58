// The scheduling pipeline through Tavrin's own start-up on a fixture
// account: sc_ai_change fills the records' free-time lists, weights, plans,
// item-table column 11, minutes left and chore occurrences in their shapes;
// a second run frees the first run's lists; without a side panel nothing is
// planned; a course without free time opens one "Scheduling error" dialog.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/game/game_data.h"
#include "runtime/game/instance.h"
#include "runtime/kvl/kvl.h"
#include "runtime/run/dialogs/dialogs.h"
#include "tests/support/python_oracle.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

std::string Fixtures() {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/tavrin_records/account_fixtures.py");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TavrinScheduler : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    OwnedValue At(const OwnedValue& array, int i) { return h.CallBuiltin("array_get", {array, i}); }
    int Length(const OwnedValue& array) { return int(h.CallBuiltin("array_length", {array}).Real()); }
    bool IsArray(const OwnedValue& v) { return h.CallBuiltin("is_array", {v}).Real() != 0; }
    OwnedValue Field(const OwnedValue& instance, const char* name) {
        return h.CallBuiltin("variable_instance_get", {instance, name});
    }
    void SetField(const OwnedValue& instance, const char* name, OwnedValue v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    }
    std::vector<OwnedValue> Instances(const char* object) {
        std::vector<OwnedValue> all;
        const int n = int(h.CallBuiltin("instance_number", {Object(object)}).Real());
        for (int i = 0; i < n; ++i) all.push_back(h.CallBuiltin("instance_find", {Object(object), i}));
        return all;
    }
    OwnedValue Events() { return h.CallBuiltin("instance_find", {Object("ob_persistent_events"), 0}); }
    bool IsList(const OwnedValue& v) { return h.CallBuiltin("ds_exists", {v, 2}).Real() != 0; }
    void OpenStudent() {
        const kvtest::PythonResult r = kvtest::RunPython(Fixtures(), "", {"write", h.SaveArea(), "student"}, true);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const OwnedValue& i : Instances("ob_calendar")) h.CallBuiltin("instance_destroy", {i});
        ASSERT_TRUE(h.StepFrames(1));
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})})});
        h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_globals")});
        h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
        h.CallBuiltin("variable_global_set", {"today", 46010});
    }
    // The side panel of the view room the account opens into lists every
    // course record (instances made outside a frame join the room at its
    // next frame).
    void Panel() {
        ASSERT_TRUE(h.StepFrames(1));
        const OwnedValue panel = h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0});
        ASSERT_GE(REAL_RValue_Ex(&panel.v), 0) << h.RoomName();
        OwnedValue list = OwnedValue::Array({});
        int k = 0;
        for (const OwnedValue& c : Instances("ob_course")) {
            OwnedValue row = OwnedValue::Array({"label", "", c, 0});
            SET_RValue_Array(&list.v, &row.v, nullptr, k++);
        }
        SetField(panel, "list", list);
        ASSERT_EQ(Length(Field(panel, "list")), k);
    }
    TavrinHarness h;
};

TEST_F(TavrinScheduler, AReplanFillsTheRecordsInTheirShapes) {
    OpenStudent();
    Panel();
    h.CallScript("sc_ai_change", {true, true});

    const double e = Field(Events(), "earliest_course_date").Real();
    const double l = Field(Events(), "latest_course_date").Real();
    ASSERT_NE(e, -1);
    ASSERT_GE(l, e);
    const int days = int(l - e + 1);
    const OwnedValue persistent = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    EXPECT_EQ(Length(Field(persistent, "time_left_in_schedule")), days);
    EXPECT_EQ(Length(Field(Events(), "time_free_array")), days);
    EXPECT_EQ(Length(Field(Events(), "minutes_free")), days);
    EXPECT_TRUE(IsArray(Field(persistent, "list_of_tasks_to_get_back_on_track")));

    int planned = 0;
    for (const OwnedValue& c : Instances("ob_course")) {
        const OwnedValue free = Field(c, "time_free_array");
        ASSERT_EQ(Length(free), days);
        for (int d = 0; d < days; ++d) ASSERT_TRUE(IsList(At(free, d))) << d;
        EXPECT_EQ(Length(Field(c, "time_free_array_skew")), days);
        const OwnedValue content = Field(c, "course_content");
        const OwnedValue dates = Field(c, "course_ai_dates");
        ASSERT_TRUE(IsArray(dates));
        planned += Length(dates) > 0;
        for (int j = 0; j < Length(content) && j < Length(dates); ++j)
            EXPECT_EQ(At(At(content, j), 11).Real(), At(dates, j).Real()) << j;
        EXPECT_TRUE(IsArray(Field(c, "start_times")));
    }
    EXPECT_GE(planned, 4);
    // The account opens into the year room, whose shown range is the 372
    // days from its year's start: every occurrence lies in them.
    ASSERT_EQ(h.RoomName(), "rm_year");
    const OwnedValue chores = h.CallBuiltin("instance_find", {Object("ob_chores"), 0});
    const OwnedValue year = h.CallBuiltin("instance_find", {Object("ob_year"), 0});
    const double first = Field(year, "view_start_date").Real();
    const OwnedValue expanded = Field(chores, "chores_expanded");
    for (int i = 0; i < Length(expanded); ++i) {
        const double day = At(At(expanded, i), 0).Real();
        EXPECT_GE(day, first) << i;
        EXPECT_LT(day, first + 372) << i;
    }

    // A second run frees the lists of the first: the number of lists that
    // exist stays (freed indices may be handed out again).
    auto lists = [&] {
        int n = 0;
        for (int i = 0; i < 20000; ++i) n += IsList(OwnedValue(double(i)));
        return n;
    };
    const int before = lists();
    h.CallScript("sc_ai_change", {true, true});
    EXPECT_EQ(lists(), before);
    EXPECT_EQ(Length(Field(Events(), "time_free_array")), days);

    // Replanning from the stored free time gives the same plan.
    std::vector<std::vector<double>> plans;
    for (const OwnedValue& c : Instances("ob_course")) {
        std::vector<double> row;
        const OwnedValue dates = Field(c, "course_ai_dates");
        for (int j = 0; j < Length(dates); ++j) row.push_back(At(dates, j).Real());
        plans.push_back(row);
    }
    h.CallScript("sc_ai_change", {false, true});
    size_t k = 0;
    for (const OwnedValue& c : Instances("ob_course")) {
        std::vector<double> row;
        const OwnedValue dates = Field(c, "course_ai_dates");
        for (int j = 0; j < Length(dates); ++j) row.push_back(At(dates, j).Real());
        EXPECT_EQ(row, plans[k++]);
    }
}

// Each stage of the pipeline is a script of its own that leaves in the
// records what the whole pipeline leaves there.
TEST_F(TavrinScheduler, TheStagesRunOneByOne) {
    OpenStudent();
    Panel();
    h.CallScript("sc_ai_change", {true, true});
    auto reals = [&](const OwnedValue& v) {
        std::vector<double> out;
        for (int i = 0; IsArray(v) && i < Length(v); ++i) out.push_back(At(v, i).Real());
        return out;
    };
    auto text = [&](const OwnedValue& v) { return h.CallBuiltin("json_stringify", {v}).Text(); };
    const OwnedValue persistent = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    const OwnedValue chores = h.CallBuiltin("instance_find", {Object("ob_chores"), 0});
    const std::vector<OwnedValue> courses = Instances("ob_course");
    ASSERT_FALSE(courses.empty());
    const double e = Field(Events(), "earliest_course_date").Real();
    const double l = Field(Events(), "latest_course_date").Real();
    const std::vector<double> free = reals(Field(Events(), "minutes_free"));
    const std::vector<double> work = reals(Field(Events(), "minutes_school_work"));
    ASSERT_EQ(free.size(), size_t(l - e + 1));
    std::vector<std::string> skews, starts;
    for (const OwnedValue& c : courses) {
        skews.push_back(text(Field(c, "time_free_array_skew")));
        starts.push_back(text(Field(c, "start_times")));
    }

    SetField(Events(), "earliest_course_date", -1);
    SetField(Events(), "latest_course_date", -1);
    h.CallScript("sc_ai_get_courses_max_range");
    EXPECT_EQ(Field(Events(), "earliest_course_date").Real(), e);
    EXPECT_EQ(Field(Events(), "latest_course_date").Real(), l);

    // Before the planners take their minutes, a day's minutes left are its
    // free minutes.
    SetField(persistent, "time_left_in_schedule", 0);
    h.CallScript("sc_ai_time_left_in_schedule");
    EXPECT_EQ(reals(Field(persistent, "time_left_in_schedule")), free);

    for (const OwnedValue& c : courses) SetField(c, "time_free_array_skew", 0);
    SetField(persistent, "time_left_in_schedule", 0);
    h.CallScript("sc_ai_free_time");
    for (size_t i = 0; i < courses.size(); ++i) EXPECT_EQ(text(Field(courses[i], "time_free_array_skew")), skews[i]);
    EXPECT_EQ(reals(Field(persistent, "time_left_in_schedule")), free);
    ASSERT_GT(Length(Field(chores, "chores_expanded")), 0);
    const std::string whole = text(Field(chores, "chores_expanded"));

    h.CallScript("sc_ai_set_chores", {0, 0});
    EXPECT_EQ(Length(Field(chores, "chores_expanded")), 0);
    h.CallScript("sc_ai_set_chores", {e, l});
    EXPECT_EQ(text(Field(chores, "chores_expanded")), whole);

    SetField(Events(), "minutes_school_work", 0);
    for (const OwnedValue& c : courses) SetField(c, "start_times", 0);
    h.CallScript("sc_ai_set_times");
    EXPECT_EQ(reals(Field(Events(), "minutes_school_work")), work);
    EXPECT_EQ(reals(Field(Events(), "minutes_free")), free);
    for (size_t i = 0; i < courses.size(); ++i) EXPECT_EQ(text(Field(courses[i], "start_times")), starts[i]);
}

// The planners and the catch-up are scripts of their own that run on the
// course they plan: run course after course in the side panel's order, with
// the planned dates copied to column 11 between them as the pipeline does,
// they leave the plans, the minutes left and the catch-up list the pipeline
// leaves.
TEST_F(TavrinScheduler, ThePlannersAndTheCatchUpRunOnTheirCourse) {
    OpenStudent();
    Panel();
    const std::vector<OwnedValue> courses = Instances("ob_course");
    ASSERT_FALSE(courses.empty());
    // Every other course moves its overdue rows over two free days, the
    // others only list theirs.
    for (size_t i = 0; i < courses.size(); ++i) SetField(courses[i], "days_to_get_back_on_track", i % 2 ? 0 : 2);
    h.CallScript("sc_ai_change", {true, true});
    auto text = [&](const OwnedValue& v) { return h.CallBuiltin("json_stringify", {v}).Text(); };
    const OwnedValue persistent = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    const char* planFields[] = {"course_ai_dates", "course_dates_was_due", "course_ai_percents",
                                "course_ai_percents_day", "course_ai_percents_time"};
    auto plans = [&] {
        std::vector<std::string> all;
        for (const OwnedValue& c : courses) {
            for (const char* f : planFields) all.push_back(text(Field(c, f)));
            all.push_back(text(Field(c, "course_end")));
        }
        return all;
    };
    const std::vector<std::string> planned = plans();
    const std::string left = text(Field(persistent, "time_left_in_schedule"));
    const std::string listed = text(Field(persistent, "list_of_tasks_to_get_back_on_track"));
    ASSERT_NE(listed, "[]");
    int automatic = 0, manual = 0;

    h.CallScript("sc_ai_time_left_in_schedule");
    ASSERT_NE(text(Field(persistent, "time_left_in_schedule")), left);
    SetField(persistent, "list_of_tasks_to_get_back_on_track", OwnedValue::Array({}));
    for (const OwnedValue& c : courses) {
        for (const char* f : planFields) SetField(c, f, 0);
        CInstance* self = CInstance::Find(int(REAL_RValue_Ex(&c.v)));
        ASSERT_NE(self, nullptr);
        auto run = [&](const char* name) {
            const int index = gamedata::Script_Find(name);
            ASSERT_GE(index, 0) << "no script " << name;
            OwnedValue result;
            gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, 0, &result.v, nullptr);
        };
        const bool isAutomatic = Field(c, "schedule_type").Text() == "automatic";
        (isAutomatic ? automatic : manual)++;
        run(isAutomatic ? "sc_ai_set_course_dates_automatic" : "sc_ai_set_course_dates_manual");
        OwnedValue content = Field(c, "course_content");
        const OwnedValue dates = Field(c, "course_ai_dates");
        for (int j = 0; j < Length(content) && j < Length(dates); ++j) {
            OwnedValue row = At(content, j);
            OwnedValue date = At(dates, j);
            SET_RValue_Array(&row.v, &date.v, nullptr, 11);
            SET_RValue_Array(&content.v, &row.v, nullptr, j);
        }
        SetField(c, "course_content", content);
        run("sc_ai_get_back_on_track");
    }
    EXPECT_GT(automatic, 0);
    EXPECT_GT(manual, 0);
    EXPECT_EQ(plans(), planned);
    EXPECT_EQ(text(Field(persistent, "time_left_in_schedule")), left);
    EXPECT_EQ(text(Field(persistent, "list_of_tasks_to_get_back_on_track")), listed);
}

TEST_F(TavrinScheduler, WithoutASidePanelNothingIsPlanned) {
    OpenStudent();
    auto planned = [&] {
        std::vector<double> column;
        for (const OwnedValue& c : Instances("ob_course")) {
            const OwnedValue content = Field(c, "course_content");
            for (int j = 0; j < Length(content); ++j)
                column.push_back(Length(At(content, j)) > 11 ? At(At(content, j), 11).Real() : -2);
        }
        return column;
    };
    const std::vector<double> before = planned();
    h.CallScript("sc_ai_change", {true, true});
    EXPECT_EQ(planned(), before);
    for (const OwnedValue& c : Instances("ob_course")) {
        EXPECT_EQ(Length(Field(c, "course_ai_dates")), 0);
        EXPECT_GT(Length(Field(c, "time_free_array")), 0);
    }
    EXPECT_EQ(Instances("ob_window_statement").size(), 0u);
}

// Once the last course is gone, a replan alone leaves no minutes of the
// earlier range behind (a free-time run without a range changes nothing).
TEST_F(TavrinScheduler, AReplanWithoutCoursesLeavesNoMinutes) {
    OpenStudent();
    Panel();
    h.CallScript("sc_ai_change", {true, true});
    const OwnedValue persistent = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    const int days = Length(Field(persistent, "time_left_in_schedule"));
    ASSERT_GT(days, 0);
    for (const OwnedValue& c : Instances("ob_course")) h.CallBuiltin("instance_destroy", {c});
    ASSERT_TRUE(h.StepFrames(1));
    h.CallScript("sc_ai_change", {true, true});
    ASSERT_EQ(Field(Events(), "earliest_course_date").Real(), -1);
    EXPECT_EQ(Length(Field(persistent, "time_left_in_schedule")), days);
    h.CallScript("sc_ai_change", {false, true});
    const OwnedValue left = Field(persistent, "time_left_in_schedule");
    EXPECT_TRUE(IsArray(left));
    EXPECT_EQ(Length(left), 0);
}

// A course the side panel does not list keeps its plan: its minutes count in
// the day's totals, but its blocks get no clock times.
TEST_F(TavrinScheduler, AnUnlistedCourseCountsInTheDayTotalsButIsNotPlaced) {
    OpenStudent();
    Panel();
    h.CallScript("sc_ai_change", {true, true});
    const double e = Field(Events(), "earliest_course_date").Real();
    ASSERT_NE(e, -1);
    const std::vector<OwnedValue> courses = Instances("ob_course");
    ASSERT_GE(courses.size(), 2u);
    const OwnedValue unlisted = courses[0];
    const OwnedValue panel = h.CallBuiltin("instance_find", {Object("ob_calendar_course_selector"), 0});
    OwnedValue list = OwnedValue::Array({});
    for (size_t i = 1; i < courses.size(); ++i) {
        OwnedValue row = OwnedValue::Array({"label", "", courses[i], 0});
        SET_RValue_Array(&list.v, &row.v, nullptr, int(i - 1));
    }
    SetField(panel, "list", list);
    // The unlisted course's stored plan: 77 minutes of its first row on day
    // 3 of the range, nothing for the others.
    auto plan = [&](OwnedValue first) {
        OwnedValue rows = OwnedValue::Array({});
        const int n = Length(Field(unlisted, "course_content"));
        for (int j = 0; j < n; ++j) {
            OwnedValue cell = j == 0 ? first : OwnedValue(0.0);
            SET_RValue_Array(&rows.v, &cell.v, nullptr, j);
        }
        return rows;
    };
    ASSERT_GE(Length(Field(unlisted, "course_content")), 1);
    SetField(unlisted, "start_times", "kept");
    auto workOnDay3 = [&](bool planned) {
        SetField(unlisted, "course_ai_percents_day", plan(planned ? OwnedValue::Array({e + 3}) : OwnedValue(0.0)));
        SetField(unlisted, "course_ai_percents_time", plan(planned ? OwnedValue::Array({77}) : OwnedValue(0.0)));
        h.CallScript("sc_ai_change", {false, true});
        return At(Field(Events(), "minutes_school_work"), 3).Real();
    };
    const double without = workOnDay3(false);
    EXPECT_DOUBLE_EQ(workOnDay3(true) - without, 77);
    EXPECT_EQ(Field(unlisted, "start_times").Text(), "kept");

    // A day list shorter than the item table: in a debug run a message box
    // names the course once for every day of the range, otherwise none.
    static std::vector<std::string> shown;
    shown.clear();
    const auto box = g_DialogPlatform.messageBox;
    const uint8_t debugOff = gamedata::g_GameData.debugOff;
    g_DialogPlatform.messageBox = [](const char* text) { shown.push_back(text); };
    SetField(unlisted, "course_content",
             OwnedValue::Array({At(Field(unlisted, "course_content"), 0), At(Field(unlisted, "course_content"), 0)}));
    SetField(unlisted, "course_ai_percents_day", OwnedValue::Array({OwnedValue::Array({e + 3})}));
    SetField(unlisted, "course_ai_percents_time", OwnedValue::Array({OwnedValue::Array({77})}));
    gamedata::g_GameData.debugOff = 1;
    h.CallScript("sc_ai_change", {false, true});
    EXPECT_TRUE(shown.empty());
    gamedata::g_GameData.debugOff = 0;
    h.CallScript("sc_ai_change", {false, true});
    gamedata::g_GameData.debugOff = debugOff;
    g_DialogPlatform.messageBox = box;
    const int days = Length(Field(Events(), "minutes_free"));
    ASSERT_GT(days, 1);
    EXPECT_EQ(shown, std::vector<std::string>(size_t(days), "wrong length " + Field(unlisted, "course_name").Text()));
}

TEST_F(TavrinScheduler, ACourseWithoutFreeTimeOpensOneDialog) {
    OpenStudent();
    // Two manual courses of an undated row with every weekday off.
    const OwnedValue blank = h.Global("blank_ds_list_string");
    const std::vector<OwnedValue> courses = Instances("ob_course");
    for (size_t i = 0; i < 2; ++i) {
        SetField(courses[i], "course_content",
                 OwnedValue::Array({OwnedValue::Array({"X", "d", 30, -1, 2, blank, -1, 15, "s", 80, blank, -1})}));
        SetField(courses[i], "course_weekdays", OwnedValue::Array({1, 1, 1, 1, 1, 1, 1}));
        SetField(courses[i], "schedule_type", "manual");
    }
    Panel();
    h.CallScript("sc_ai_change", {true, true});
    const std::vector<OwnedValue> dialogs = Instances("ob_window_statement");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(Field(dialogs[0], "title").Text(), "Scheduling error");
    EXPECT_EQ(Field(dialogs[0], "text").Text(),
              "One or more courses have no available free time in which to be scheduled");
    h.CallScript("sc_ai_change", {true, true});
    EXPECT_EQ(Instances("ob_window_statement").size(), 1u);
}

}  // namespace

namespace {

struct FileMark {
    bool exists = false;
    ino_t ino = 0;
    timespec mtime{};
    bool operator==(const FileMark& o) const {
        return exists == o.exists && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};
FileMark MarkOf(const std::string& path) {
    struct stat st {};
    FileMark m;
    if (stat(path.c_str(), &st) != 0) return m;
    m.exists = true;
    m.ino = st.st_ino;
    m.mtime = st.st_mtim;
    return m;
}
std::string FileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A replan keeps the records' free-time lists and rewrites only the course
// files whose content changed; a file replaced behind its back is written
// again.
TEST_F(TavrinScheduler, AReplanRewritesOnlyWhatChanged) {
    OpenStudent();
    Panel();
    h.CallScript("sc_ai_change", {true, true});
    const std::vector<OwnedValue> courses = Instances("ob_course");
    ASSERT_GE(courses.size(), 2u);
    // The files of records with an identity of their own (records sharing
    // one write it in turn).
    std::vector<std::string> files;
    std::vector<FileMark> marks;
    std::map<std::string, int> owners;
    for (const OwnedValue& c : courses) ++owners[Field(c, "unique_id").Text()];
    int renamed = -1;
    for (size_t i = 0; i < courses.size(); ++i) {
        const std::string id = Field(courses[i], "unique_id").Text();
        if (owners[id] != 1) continue;
        if (renamed < 0) renamed = int(i);
        files.push_back(h.SaveArea() + "/alice/" + id + ".course");
        marks.push_back(MarkOf(files.back()));
        ASSERT_TRUE(marks.back().exists) << files.back();
    }
    ASSERT_GE(files.size(), 2u);
    auto handles = [&](const OwnedValue& record) {
        std::vector<double> out;
        const OwnedValue free = Field(record, "time_free_array");
        for (int d = 0; d < Length(free); ++d) out.push_back(At(free, d).Real());
        return out;
    };
    const std::vector<double> lists = handles(courses[0]);
    const std::vector<double> shared = handles(Events());

    // The same data again: the lists stay; saving the same content writes
    // nothing.
    h.CallScript("sc_ai_change", {true, true});
    EXPECT_EQ(handles(courses[0]), lists);
    EXPECT_EQ(handles(Events()), shared);
    for (size_t i = 0; i < files.size(); ++i) marks[i] = MarkOf(files[i]);
    const OwnedValue controller =
        h.CallBuiltin("instance_find", {h.CallBuiltin("asset_get_index", {"ob_persistent"}), 0});
    SetField(controller, "upload_array", OwnedValue::Array({}));
    h.CallScript("sc_save_courses");
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(MarkOf(files[i]), marks[i]) << files[i];
    // Every course is queued for upload all the same.
    const OwnedValue queue = Field(controller, "upload_array");
    for (const std::string& file : files) {
        const std::string name = file.substr(file.rfind('/'));
        bool queued = false;
        for (int k = 0; k < Length(queue); ++k) queued |= At(queue, k).Text().ends_with(name);
        EXPECT_TRUE(queued) << name;
    }

    // A renamed course: its file only, with the new name.
    SetField(courses[size_t(renamed)], "course_name", "Renamed course");
    h.CallScript("sc_save_courses");
    EXPECT_FALSE(MarkOf(files[0]) == marks[0]);
    EXPECT_NE(FileText(files[0]).find("Renamed course"), std::string::npos);
    for (size_t i = 1; i < files.size(); ++i) EXPECT_EQ(MarkOf(files[i]), marks[i]) << files[i];

    // A file replaced from outside is written again on the next save.
    { std::ofstream(files[1], std::ios::trunc) << "{}"; }
    h.CallScript("sc_save_courses");
    EXPECT_NE(FileText(files[1]).find("\"content\""), std::string::npos);

    // A shorter school day changes the free time of the days in place: the
    // same lists, new intervals.
    const OwnedValue first = At(Field(Events(), "time_free_array"), 0);
    h.CallBuiltin("variable_global_set", {"school_end_time_default", 700});
    h.CallScript("sc_ai_change", {true, true});
    EXPECT_EQ(handles(Events()), shared);
    const int n = int(h.CallBuiltin("ds_list_size", {first}).Real());
    for (int k = 0; k < n; ++k) EXPECT_LE(h.CallBuiltin("ds_list_find_value", {first, k}).Real(), 700) << k;
}

}  // namespace
