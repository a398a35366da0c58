// The blocks a scheduler run makes, through Tavrin's own start-up: a course
// record holding a plan and a chores record, in the day/week and month
// rooms, rebuilt by sc_ai_change(false, false) (no replanning, so the plan
// the test gives is the one the blocks show).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/main_window.h"
#include "runtime/kvl/kvl.h"
#include "tests/app/pointer_events.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

constexpr double kFirst = 46010;  // the first shown day

class TavrinSchedulerBlocks : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    OwnedValue Object(const char* name) { return h.CallBuiltin("asset_get_index", {name}); }
    OwnedValue At(const OwnedValue& array, int i) { return h.CallBuiltin("array_get", {array, i}); }
    int Length(const OwnedValue& array) { return int(h.CallBuiltin("array_length", {array}).Real()); }
    OwnedValue Field(const OwnedValue& instance, const char* name) {
        return h.CallBuiltin("variable_instance_get", {instance, name});
    }
    void SetField(const OwnedValue& instance, const char* name, OwnedValue v) {
        h.CallBuiltin("variable_instance_set", {instance, name, v});
    }
    std::vector<OwnedValue> Instances(const char* object, bool exact = true) {
        std::vector<OwnedValue> all;
        const int n = int(h.CallBuiltin("instance_number", {Object(object)}).Real());
        for (int i = 0; i < n; ++i) {
            const OwnedValue inst = h.CallBuiltin("instance_find", {Object(object), i});
            if (!exact ||
                h.CallBuiltin("variable_instance_get", {inst, "object_index"}).Real() == Object(object).Real())
                all.push_back(inst);
        }
        return all;
    }
    static OwnedValue ArrayOf(const std::vector<OwnedValue>& items) {
        OwnedValue a = OwnedValue::Array({});
        for (size_t i = 0; i < items.size(); ++i)
            SET_RValue_Array(&a.v, const_cast<RValue*>(&items[i].v), nullptr, int(i));
        return a;
    }
    OwnedValue Make(const char* object) {
        return h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object(object)});
    }
    std::vector<double> ListValues(const OwnedValue& text) {
        const OwnedValue list = h.CallBuiltin("ds_list_create");
        h.CallBuiltin("ds_list_read", {list, text});
        std::vector<double> out;
        for (int k = 0, n = int(h.CallBuiltin("ds_list_size", {list}).Real()); k < n; ++k)
            out.push_back(h.CallBuiltin("ds_list_find_value", {list, k}).Real());
        h.CallBuiltin("ds_list_destroy", {list});
        return out;
    }

    // A row of the item table: name, description, minutes, grade; its tasks
    // the empty list.
    struct Row {
        const char* name;
        const char* description;
        double minutes;
        double grade = -1;
    };
    // The plan of one row: its finishing day and its entries (day, share,
    // minutes); no entries stands for a row without plan lists.
    struct Plan {
        double finish;
        std::vector<std::array<double, 3>> entries;
    };

    // Opens `room`, with the account "alice" and its view controllers at
    // the first shown day, and a course of the plan's rows.
    // (Values the test holds are no roots of the collector: the rows are
    // made once the frames have run.)
    void Open(const char* room) {
        h.CallBuiltin("variable_global_set",
                      {"accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1, "alice", "pw"})})});
        // The account's loader opens its own room first.
        if (events.Real() < 0) events = Make("ob_persistent_events");
        EXPECT_TRUE(h.StepFrames(10));
        h.CallBuiltin("room_goto", {Object(room)});
        EXPECT_TRUE(h.StepFrames(2));
        EXPECT_EQ(h.RoomName(), room);
        if (Instances("ob_chores").empty()) Make("ob_chores");
        SetField(events, "earliest_course_date", kFirst - 30);
        SetField(events, "latest_course_date", kFirst + 60);
        for (const char* view : {"ob_days", "ob_month"})
            for (const OwnedValue& v : Instances(view)) {
                SetField(v, "view_start_date", kFirst);
                SetField(v, "days", 7);
            }
        // The day/week room has its school-work area; the other rooms get one.
        if (Instances("ob_days_bottom").empty()) SetField(Make("ob_days_bottom"), "day_w", 150);
        EXPECT_TRUE(h.StepFrames(1));
    }
    // (Each array is stored as soon as it is made: between built-in calls
    // the collector may run, and the test's own values are no roots.)
    OwnedValue Course(const std::vector<Row>& rows, const std::vector<Plan>& plans) {
        const std::string blank = h.Global("blank_ds_list_string").Text();
        const OwnedValue course = Make("ob_course");
        SetField(course, "order", 1);
        {
            std::vector<OwnedValue> content;
            for (const Row& r : rows)
                content.push_back(OwnedValue::Array(
                    {r.name, r.description, r.minutes, -1, 1, blank, -1, 15, "", r.grade, blank, -1, 0, 0}));
            SetField(course, "course_content", ArrayOf(content));
        }
        std::vector<OwnedValue> dates;
        for (const Plan& plan : plans) dates.push_back(plan.finish);
        SetField(course, "course_ai_dates", ArrayOf(dates));
        const char* names[] = {"course_ai_percents_day", "course_ai_percents", "course_ai_percents_time"};
        for (int k = 0; k < 3; ++k) {
            std::vector<OwnedValue> lists;
            for (const Plan& plan : plans) {
                std::vector<OwnedValue> xs;
                for (const auto& e : plan.entries) xs.push_back(e[size_t(k)]);
                lists.push_back(plan.entries.empty() ? OwnedValue(0) : ArrayOf(xs));
            }
            SetField(course, names[k], ArrayOf(lists));
        }
        return course;
    }
    // Instances made outside a frame join the room at its next frame.
    void Rebuild() {
        h.CallScript("sc_ai_change", {OwnedValue::Bool(false), OwnedValue::Bool(false)});
        EXPECT_TRUE(h.StepFrames(1));
    }

    TavrinHarness h;
    OwnedValue events = OwnedValue(-1);
};

// What a block shows, as one line.
struct Shown {
    double start_date;
    double course_item, item_occurence;
    double time_to_spend;
    std::string description;
};

TEST_F(TavrinSchedulerBlocks, TheDayWeekViewGetsPartialAndAssignmentBlocks) {
    const double D = kFirst;
    Open("rm_day_week");
    const OwnedValue course =
        Course({Row("A", "", 60), Row("B", "Read", 0.5), Row("C", "", 100), Row("E", "", 100), Row("F", "", 60),
                Row("G", "", 30, 85)},
               {
                   // Over three days, two entries on the second: one partial a day.
                   {D + 2, {{{D, 0.2, 12}}, {{D + 1, 0.3, 6}}, {{D + 1, 0.5, 12}}, {{D + 2, 1, 30}}}},
                   // On its finishing day only, under a minute.
                   {D + 2, {{{D + 2, 1, 0.5}}}},
                   // Under one percent by the end of its first day: no partial.
                   {D + 4, {{{D + 3, 0.005, 0.5}}, {{D + 4, 1, 99.5}}}},
                   // 99.9 percent shows as 99, a partial of under a minute.
                   {D + 5, {{{D + 4, 0.999, 0.4}}, {{D + 5, 1, 0.1}}}},
                   // Finishing the day after the week: its partial only.
                   {D + 7, {{{D + 6, 0.5, 30}}, {{D + 7, 1, 30}}}},
                   // Dated without plan lists: the assignment block only.
                   {D + 6, {}},
               });
    h.CallBuiltin("variable_global_set", {"course_drag", OwnedValue::Array({course, 1})});
    Rebuild();

    const double heightMid = h.Global("height_mid").Real(), line = h.Global("event_height_max").Real();
    std::vector<Shown> partials;
    for (const OwnedValue& b : Instances("ob_day_course_event_partial")) {
        partials.push_back({Field(b, "start_date").Real(), Field(b, "course_item").Real(),
                            Field(b, "item_occurence").Real(), Field(b, "time_to_spend").Real(),
                            Field(b, "description").Text()});
        EXPECT_EQ(Field(b, "course").Real(), course.Real());
        EXPECT_EQ(Field(b, "tasks_id").Real(), -4);
        // The school-work area's height of a block without a checklist.
        const double h0 = heightMid + 5 + Length(Field(b, "line")) * line + 5;
        EXPECT_EQ(Field(b, "h").Real(), h0);
        EXPECT_EQ(Field(b, "h_old").Real(), h0);
    }
    ASSERT_EQ(partials.size(), 4u);
    const std::vector<Shown> wantPartials = {
        {D, 0, 0, 12, "Complete up to 20% of A\n~12 minutes"},
        {D + 1, 0, 2, 12, "Complete up to 50% of A\n~12 minutes"},
        {D + 4, 3, 0, 0.4, "Complete up to 99% of E\n~"},
        {D + 6, 4, 0, 30, "Complete up to 50% of F\n~30 minutes"},
    };
    for (size_t i = 0; i < partials.size(); ++i) {
        EXPECT_EQ(partials[i].start_date, wantPartials[i].start_date) << i;
        EXPECT_EQ(partials[i].course_item, wantPartials[i].course_item) << i;
        EXPECT_EQ(partials[i].item_occurence, wantPartials[i].item_occurence) << i;
        EXPECT_EQ(partials[i].time_to_spend, wantPartials[i].time_to_spend) << i;
        EXPECT_EQ(partials[i].description, wantPartials[i].description) << i;
    }
    const std::vector<OwnedValue> p = Instances("ob_day_course_event_partial");
    EXPECT_TRUE(Field(p[0], "first").Real() != 0);
    EXPECT_FALSE(Field(p[1], "first").Real() != 0);
    EXPECT_EQ(Field(p[1], "percent").Real(), 0.5);
    EXPECT_EQ(Field(p[1], "time_weight").Real(), 30);
    // Each part carries the one-entry time list [1].
    for (const OwnedValue& part : p) {
        const OwnedValue time = Field(part, "time");
        ASSERT_EQ(Length(time), 1);
        EXPECT_EQ(At(time, 0).Real(), 1);
    }

    struct Block {
        Shown shown;
        double draw_order, time_weight;
        bool change;
    };
    const std::vector<Block> want = {
        {{D + 2, 0, 3, 30, "~30 minutes"}, -100, 12, false},
        {{D + 2, 1, 0, 0.5, "Read\n~less than a minute"}, -99, 0.5, true},
        {{D + 4, 2, 1, 99.5, "~1 hour and 39 minutes"}, -100, 0.5, false},
        {{D + 5, 3, 1, 0.1, "~less than a minute"}, -100, 99.9, false},
        {{D + 6, 5, -1, 0, "~less than a minute"}, -100, 0, false},
    };
    const std::vector<OwnedValue> blocks = Instances("ob_day_course_event");
    ASSERT_EQ(blocks.size(), want.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const OwnedValue& b = blocks[i];
        EXPECT_EQ(Field(b, "start_date").Real(), want[i].shown.start_date) << i;
        EXPECT_EQ(Field(b, "course_item").Real(), want[i].shown.course_item) << i;
        EXPECT_EQ(Field(b, "item_occurence").Real(), want[i].shown.item_occurence) << i;
        EXPECT_EQ(Field(b, "time_to_spend").Real(), want[i].shown.time_to_spend) << i;
        EXPECT_EQ(Field(b, "description").Text(), want[i].shown.description) << i;
        EXPECT_EQ(Field(b, "draw_order").Real(), want[i].draw_order) << i;
        EXPECT_NEAR(Field(b, "time_weight").Real(), want[i].time_weight, 1e-9) << i;
        EXPECT_EQ(Field(b, "change").Real() != 0, want[i].change) << i;
        // As wide as a day column less 10; the task list less 10 again.
        const double dayW = Field(Instances("ob_days_bottom")[0], "day_w").Real();
        EXPECT_EQ(Field(b, "w").Real(), dayW - 10) << i;
        // The task list: the row's tasks, laid out for the block's width.
        const OwnedValue tasks = Field(b, "tasks_id");
        EXPECT_EQ(Field(tasks, "w").Real(), dayW - 20) << i;
        EXPECT_EQ(Field(tasks, "ds_list_string").Text(), h.Global("blank_ds_list_string").Text()) << i;
        double h0 = heightMid + Field(tasks, "h").Real() + 10 + Length(Field(b, "line")) * line + 5;
        if (i == 4) h0 += line;  // graded
        EXPECT_EQ(Field(b, "h").Real(), h0) << i;
    }
    EXPECT_EQ(Length(h.Global("course_drag")), 0);

    // A block being dragged hands the drag to its successor.
    SetField(blocks[1], "change", OwnedValue::Bool(false));
    SetField(blocks[2], "change", OwnedValue::Bool(true));
    Rebuild();
    const std::vector<OwnedValue> again = Instances("ob_day_course_event");
    ASSERT_EQ(again.size(), want.size());
    EXPECT_TRUE(Field(again[2], "change").Real() != 0);
    EXPECT_FALSE(Field(again[1], "change").Real() != 0);
    // The earlier blocks' task lists went with them.
    EXPECT_EQ(Instances("ob_course_event_details_list_of_tasks").size(), want.size());

    // "Only show due dates": no partials, every assignment block.
    h.CallBuiltin("variable_global_set", {"only_due_dates_in_day_view", OwnedValue::Bool(true)});
    Rebuild();
    EXPECT_EQ(Instances("ob_day_course_event_partial").size(), 0u);
    EXPECT_EQ(Instances("ob_day_course_event").size(), want.size());

    // A hidden course gets nothing.
    h.CallBuiltin("variable_global_set", {"only_due_dates_in_day_view", OwnedValue::Bool(false)});
    SetField(course, "show", OwnedValue::Bool(false));
    Rebuild();
    EXPECT_EQ(Instances("ob_day_course_event", false).size(), 0u);
}

TEST_F(TavrinSchedulerBlocks, TheMonthGridGetsOneItemAFinishingDay) {
    const double D = kFirst;
    Open("rm_month");
    const OwnedValue course = Course({Row("A", "", 60), Row("B", "", 60), Row("C", "", 60), Row("D", "", 60)},
                                     {{D + 41, {{{D + 40, 0.5, 30}}, {{D + 41, 1, 30}}}},
                                      {D + 42, {{{D + 42, 1, 60}}}},
                                      {D - 1, {{{D - 1, 1, 60}}}},
                                      {D, {}}});
    h.CallBuiltin("variable_global_set", {"course_drag", OwnedValue::Array({course, 3})});
    Rebuild();
    const std::vector<OwnedValue> items = Instances("ob_month_course_event");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(Field(items[0], "start_date").Real(), D + 41);
    EXPECT_EQ(Field(items[0], "title").Text(), "A");
    EXPECT_EQ(Field(items[0], "course_item").Real(), 0);
    EXPECT_EQ(Field(items[1], "start_date").Real(), D);
    EXPECT_EQ(Field(items[1], "course").Real(), course.Real());
    EXPECT_TRUE(Field(items[1], "change").Real() != 0);
    EXPECT_EQ(Instances("ob_day_course_event", false).size(), 0u);
}

// Two daily chores at 09:00 of 45 and 20 minutes: one occurrence a day of
// both, ticked where the open account's record holds the date.
TEST_F(TavrinSchedulerBlocks, ChoreOccurrencesGetBlocksWithTheirTicks) {
    for (const char* room : {"rm_day_week", "rm_month", "rm_year"}) {
        Open(room);
        const OwnedValue chores = h.CallBuiltin("instance_find", {Object("ob_chores"), 0});
        SetField(chores, "order", 2);
        auto chore = [&](const char* name, double length, OwnedValue done) {
            return OwnedValue::Array({name, length, OwnedValue::Array({"alice"}), OwnedValue::Bool(false), kFirst - 100,
                                      -1, "custom", 540, "daily", OwnedValue::Array({1, 1, 1, 1, 1, 1, 1}),
                                      OwnedValue::Array({}), done});
        };
        SetField(chores, "chore_content",
                 OwnedValue::Array({chore("Dishes", 45,
                                          OwnedValue::Array({OwnedValue::Array({"bob", kFirst + 2}),
                                                             OwnedValue::Array({"alice", kFirst + 1, kFirst + 1}),
                                                             OwnedValue::Array({"alice", kFirst + 3})})),
                                    chore("Bins", 20, OwnedValue::Array({OwnedValue::Array({"alice", kFirst + 3})}))}));
        Rebuild();
        const OwnedValue expanded = Field(chores, "chores_expanded");
        const std::string name = room;
        if (name == "rm_year") {
            EXPECT_EQ(Instances("ob_day_chore_event").size() + Instances("ob_month_chore_event").size(), 0u);
            continue;
        }
        const bool day = name == "rm_day_week";
        const std::vector<OwnedValue> blocks = Instances(day ? "ob_day_chore_event" : "ob_month_chore_event");
        ASSERT_EQ(int(blocks.size()), Length(expanded)) << room;
        ASSERT_EQ(blocks.size(), day ? 7u : 42u);
        std::map<double, std::vector<double>> ticks;
        for (size_t i = 0; i < blocks.size(); ++i) {
            const OwnedValue& b = blocks[i];
            const OwnedValue o = At(expanded, int(i));
            EXPECT_EQ(Field(b, "start_date").Real(), At(o, 0).Real());
            EXPECT_EQ(Field(b, "start_time").Real(), 540);
            EXPECT_EQ(Field(b, "duration").Real(), 65);
            EXPECT_EQ(Length(Field(b, "chore_items")), 2);
            if (!day) continue;
            EXPECT_EQ(Field(b, "draw_order").Real(), -200);
            const OwnedValue tasks = Field(b, "tasks_id");
            const OwnedValue names = h.CallBuiltin("ds_list_create");
            h.CallBuiltin("ds_list_read", {names, Field(tasks, "ds_list_string")});
            EXPECT_EQ(h.CallBuiltin("ds_list_find_value", {names, 0}).Text(), "Dishes");
            EXPECT_EQ(h.CallBuiltin("ds_list_find_value", {names, 1}).Text(), "Bins");
            h.CallBuiltin("ds_list_destroy", {names});
            ticks[Field(b, "start_date").Real()] = ListValues(Field(tasks, "ds_progress_string"));
            // The school-work area's height of a chore block: a row for its title.
            EXPECT_EQ(Field(b, "h").Real(), h.Global("height_mid").Real() + h.Global("event_height_max").Real() +
                                                Field(tasks, "h").Real() + 10);
            // Two one-row tasks, 5 pixels apart, and a pixel.
            EXPECT_EQ(Field(tasks, "h").Real(), 2 * (h.Global("event_height_max").Real() + 5) - 4);
        }
        if (!day) continue;
        EXPECT_EQ(ticks[kFirst], (std::vector<double>{0, 0}));
        EXPECT_EQ(ticks[kFirst + 1], (std::vector<double>{1, 0}));
        EXPECT_EQ(ticks[kFirst + 2], (std::vector<double>{0, 0}));  // bob's record
        EXPECT_EQ(ticks[kFirst + 3], (std::vector<double>{0, 1}));  // the first record of alice counts
        // Hidden chores: no blocks, the occurrences stay.
        SetField(chores, "show", OwnedValue::Bool(false));
        Rebuild();
        EXPECT_EQ(Instances("ob_day_chore_event").size(), 0u);
        EXPECT_EQ(Length(Field(chores, "chores_expanded")), 7);
        SetField(chores, "show", OwnedValue::Bool(true));
    }
}

// The chore pop-up of the month grid: opened on an item with the
// occurrence's tasks, placed below the item, closed by a press outside it
// (which writes the chores file), and closed and saved when its item goes.
TEST_F(TavrinSchedulerBlocks, TheChorePopUpShowsAnOccurrenceAndSavesOnClosing) {
    Open("rm_month");
    const OwnedValue chores = h.CallBuiltin("instance_find", {Object("ob_chores"), 0});
    auto chore = [&](const char* name, double length) {
        return OwnedValue::Array({name, length, OwnedValue::Array({"alice"}), OwnedValue::Bool(false), kFirst - 100, -1,
                                  "custom", 540, "daily", OwnedValue::Array({1, 1, 1, 1, 1, 1, 1}),
                                  OwnedValue::Array({}), OwnedValue::Array({OwnedValue::Array({"alice", kFirst})})});
    };
    SetField(chores, "chore_content", OwnedValue::Array({chore("Dishes", 45), chore("Bins", 20)}));
    const OwnedValue month = Instances("ob_month")[0];
    SetField(month, "x", 100);
    SetField(month, "y", 100);
    SetField(month, "w", 900);
    SetField(month, "h", 600);
    SetField(month, "header_h", 20);
    SetField(month, "show_more", -1);
    Rebuild();
    const std::vector<OwnedValue> items = Instances("ob_month_chore_event");
    ASSERT_EQ(items.size(), 42u);
    // The grid's first day, in its first cell.
    OwnedValue item;
    for (const OwnedValue& i : items)
        if (Field(i, "start_date").Real() == kFirst) item = i;
    ASSERT_EQ(Field(item, "duration").Real(), 65);
    SetField(item, "draw_x", 10);
    SetField(item, "draw_y", 40);
    SetField(item, "w", 120);
    SetField(item, "indent", 4);
    SetField(chores, "event_height", 20);

    const OwnedValue popup = Instances("ob_chore_event_details")[0];
    EXPECT_EQ(Field(popup, "active_event").Real(), -4);
    SetField(popup, "x", 130);
    SetField(popup, "y", 110);
    SetField(popup, "active_event", item);
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_TRUE(Field(popup, "open").Real() != 0);
    const OwnedValue tasks = Field(popup, "tasks_id");
    ASSERT_GE(tasks.Real(), 0);
    EXPECT_EQ(ListValues(Field(tasks, "ds_progress_string")), (std::vector<double>{1, 1}));
    EXPECT_EQ(Field(tasks, "w").Real(), Field(popup, "w").Real() - 30);
    EXPECT_EQ(Field(popup, "h").Real(), Field(popup, "h_initial").Real() + Field(tasks, "h").Real());
    // Moved below the item: its bottom is 100 - 20 + 40 + 20.
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {popup, "y"}).Real(), 140);
    EXPECT_EQ(h.CallBuiltin("variable_instance_get", {tasks, "x"}).Real(), 135);

    // A press outside the frame closes it and writes the chores file.
    const std::string file = h.SaveArea() + "/alice/chores.info";
    std::remove(file.c_str());
    int wx = 0, wy = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &wx, &wy);
    const double sx = wx / 1280.0, sy = wy / 800.0;
    h.Push(apptest::MotionEvent(int(1200 * sx), int(750 * sy)));
    h.Push(apptest::LeftButtonEvent(int(1200 * sx), int(750 * sy), true));
    ASSERT_TRUE(h.StepFrames(1));
    h.Push(apptest::LeftButtonEvent(int(1200 * sx), int(750 * sy), false));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Field(popup, "active_event").Real(), -4);
    EXPECT_FALSE(Field(popup, "open").Real() != 0);
    EXPECT_EQ(Field(popup, "tasks_id").Real(), -4);
    EXPECT_EQ(h.CallBuiltin("instance_exists", {tasks}).Real(), 0);
    EXPECT_EQ(Field(popup, "h").Real(), Field(popup, "h_initial").Real());
    EXPECT_TRUE(std::ifstream(file).good());

    // Open again; the month items rebuilt under it close it and save.
    SetField(popup, "active_event", item);
    ASSERT_TRUE(h.StepFrames(2));
    ASSERT_TRUE(Field(popup, "open").Real() != 0);
    std::remove(file.c_str());
    Rebuild();
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_FALSE(Field(popup, "open").Real() != 0);
    EXPECT_EQ(Field(popup, "tasks_id").Real(), -4);
    EXPECT_TRUE(std::ifstream(file).good());
}

// The catch-up list's entries in their panel: stacked one pixel apart from
// the panel's top, their heights from the task list and the wrapped
// description, the panel's content height their sum, entries out of view
// deactivated with their task lists; a dragged entry leaves its row.
TEST_F(TavrinSchedulerBlocks, CatchUpEntriesStackInTheirPanel) {
    Open("rm_catch_up");
    const OwnedValue course = Course({Row("A", "", 60), Row("B", "Read the chapter", 30), Row("C", "", 20)}, {});
    const OwnedValue panel =
        h.CallBuiltin("instance_create_layer", {100, 100, "la_10", Object("ob_surface_scrollable")});
    SetField(panel, "w", 600);
    SetField(panel, "h", 400);
    SetField(panel, "version", "back_on_track");
    ASSERT_TRUE(h.StepFrames(1));
    std::vector<OwnedValue> entries;
    for (int i = 0; i < 3; ++i) {
        const OwnedValue e =
            h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_get_back_on_track_course_event")});
        SetField(e, "course", course);
        SetField(e, "course_item", i);
        SetField(e, "draw_order", i);
        SetField(e, "title", "Row");
        SetField(e, "description", i == 1 ? "Read the chapter" : "");
        entries.push_back(e);
    }
    const OwnedValue persistent = h.CallBuiltin("instance_find", {Object("ob_persistent"), 0});
    SetField(persistent, "list_of_tasks_to_get_back_on_track_ids",
             OwnedValue::Array({entries[0], entries[1], entries[2]}));
    ASSERT_TRUE(h.StepFrames(3));

    const double mid = h.Global("height_mid").Real(), line = h.Global("event_height_max").Real();
    double y = 100;
    for (size_t i = 0; i < entries.size(); ++i) {
        const OwnedValue& e = entries[i];
        const OwnedValue tasks = Field(e, "tasks_id");
        EXPECT_EQ(Field(e, "w").Real(), 600) << i;
        EXPECT_EQ(h.CallBuiltin("variable_instance_get", {e, "y"}).Real(), y) << i;
        double want = mid + Field(tasks, "h").Real() + 10;
        if (i == 1) want += Length(Field(e, "line")) * line + 5;
        EXPECT_EQ(Field(e, "h").Real(), want) << i;
        // The checklist under the title band, below the description.
        const double ty = std::floor(y + mid + 5) + (i == 1 ? Length(Field(e, "line")) * line : 0);
        EXPECT_EQ(h.CallBuiltin("variable_instance_get", {tasks, "y"}).Real(), ty) << i;
        y += want + 1;
    }
    EXPECT_EQ(Field(panel, "surface_total_h").Real(), y - 100);

    // A panel too short for the last entry deactivates it and its list.
    SetField(panel, "h", Field(entries[0], "h").Real() + 5);
    SetField(panel, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.CallBuiltin("instance_exists", {entries[0]}).Real(), 1);
    EXPECT_EQ(h.CallBuiltin("instance_exists", {entries[2]}).Real(), 0);
    EXPECT_EQ(h.CallBuiltin("instance_exists", {Field(entries[2], "tasks_id")}).Real(), 0);
    SetField(panel, "h", 400);
    SetField(panel, "update", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.CallBuiltin("instance_exists", {entries[2]}).Real(), 1);

    // A dragged entry hands its row over when it goes.
    SetField(entries[1], "change", OwnedValue::Bool(true));
    const OwnedValue tasks = Field(entries[1], "tasks_id");
    h.CallBuiltin("instance_destroy", {entries[1]});
    ASSERT_TRUE(h.StepFrames(1));
    const OwnedValue drag = h.Global("course_drag");
    ASSERT_EQ(Length(drag), 2);
    EXPECT_EQ(At(drag, 0).Real(), course.Real());
    EXPECT_EQ(At(drag, 1).Real(), 1);
    EXPECT_EQ(h.CallBuiltin("instance_exists", {tasks}).Real(), 0);
}

}  // namespace
