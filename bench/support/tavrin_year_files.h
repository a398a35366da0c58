/*
 * Makes the same synthetic records on every call, since each value comes from a constant or a loop
 * index, and stores them as files. WriteYearFiles drives the work: Courses builds the course
 * records, CourseText turns one course into text through tavrin::FileWriter, and WriteAll puts
 * that text on disk. The side-panel order is gathered while the courses are written, so its ids
 * match the course file names. The target folder has to exist beforehand, because WriteAll aborts
 * when it cannot open a file.
 */
#pragma once
// A year of an account's record files for the benchmarks, written with the
// planner's own writers: 8 courses of 200 assignments, 300 events, 20
// chores and a side-panel list of 12 rows naming the courses.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/data_file.h"

namespace benchtavrin {

// kPanelRows has to stay kCourses plus the four fixed names WriteYearFiles appends, 8 + 4 = 12;
// otherwise the order list and the colors, bars and visible lists differ in length.
inline constexpr int kCourses = 8, kRows = 200, kEvents = 300, kChores = 20, kPanelRows = 12;

// Returns an empty string when the file cannot be opened, which a caller cannot tell from an empty
// file.
inline std::string ReadAll(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
        std::fclose(f);
    }
    return text;
}

// Replaces what the file held, so repeated benchmark passes over one path do not make it grow.
inline void WriteAll(const std::string& path, const char* text, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(text, 1, size, f);
    std::fclose(f);
}

// A course's records as the course writer holds them.
struct Course {
    std::string id;
    std::vector<tavrin::Row> rows;
    tavrin::FileList main;
};

inline std::vector<Course> Courses() {
    std::vector<Course> courses;
    for (int c = 0; c < kCourses; ++c) {
        Course course{"course" + std::to_string(c), {}, {}};
        for (int k = 0; k < kRows; ++k) {
            // Cells are positional, so their order matters. For k = 65 the title is "Lesson 65 of
            // chapter 6" and the varying numbers are 46065 (twice), 85, 545 and 605.
            course.rows.push_back({"Lesson " + std::to_string(k) + " of chapter " + std::to_string(k / 10),
                                   std::string("Read the chapter, answer the questions at its end"), 45.0, 46000.0 + k,
                                   1.0, std::string("012F0000010000000000000000000000F03F"), -1.0, 0.0, std::string(),
                                   80.0 + k % 20, std::string("012F00000100000001000000040000007265616400000000"),
                                   46000.0 + k, 540.0 + k % 60, 600.0 + k % 60});
        }
        course.main = {"Course " + std::to_string(c),
                       std::string("A course"),
                       46000.0,
                       46300.0,
                       1.0,
                       std::string("manual"),
                       3.0,
                       std::string("012F0000070000000D000000000000000000F03F"),
                       540.0,
                       960.0};
        courses.push_back(std::move(course));
    }
    return courses;
}

// The keys and values mirror the tree BM_JsonCWriteCourses builds by hand, so a change here has to
// be made there too, or the two timings cover different work.
inline std::string CourseText(const Course& c) {
    tavrin::FileWriter w;
    w.Stamp(202531622399.0).Add("share", {true});
    std::vector<tavrin::FileList> rows;
    rows.reserve(c.rows.size());
    for (const tavrin::Row& r : c.rows) {
        tavrin::FileList l;
        l.reserve(r.size());
        for (const tavrin::Cell& cell : r) l.push_back(tavrin::FileValueOfCell(cell));
        rows.push_back(std::move(l));
    }
    w.AddTable("content", std::move(rows));
    w.AddObject("settings", {{"main", c.main}});
    return w.Text();
}

// The year's files in `folder` (ending in "/").
inline void WriteYearFiles(const std::string& folder) {
    tavrin::FileList order, colors, bars, visible;
    for (const Course& c : Courses()) {
        const std::string text = CourseText(c);
        WriteAll(folder + c.id + ".course", text.data(), text.size());
        order.push_back(c.id);
    }
    // These four ids have no ".course" file, and BM_OpenAccount skips them for that reason. The
    // string alternative is named outright because id is a const char*, which older variant
    // conversion rules would turn into a bool.
    for (const char* id : {"impactful", "neutral", "chores", "gcal"})
        order.emplace_back(std::in_place_type<std::string>, id);
    for (int i = 0; i < kPanelRows; ++i) {
        colors.push_back(255.0 * i);
        bars.push_back(i % 2 == 0);
        visible.push_back(true);
    }
    tavrin::FileWriter ccs;
    ccs.Stamp(1).Add("order", order).Add("colors", colors).Add("bars", bars).Add("visible", visible);
    std::string text = ccs.Text();
    WriteAll(folder + "ccs.info", text.data(), text.size());

    std::vector<tavrin::FileList> impactful, neutral;
    // Every third event, starting with 0, goes to the impactful table: 300 events give 100
    // impactful and 200 neutral.
    for (int i = 0; i < kEvents; ++i) {
        tavrin::FileList row = {
            46000.0 + i, 46000.0 + i, 600.0, 660.0, "Event " + std::to_string(i), std::string("At the hall"),
            100002.0,    false};
        (i % 3 == 0 ? impactful : neutral).push_back(std::move(row));
    }
    tavrin::FileWriter events;
    events.Stamp(1).Add("share", {true, true});
    events.AddTable("impactful_events", std::move(impactful)).AddTable("neutral_events", std::move(neutral));
    text = events.Text();
    WriteAll(folder + "calendar.events", text.data(), text.size());

    std::vector<tavrin::FileList> chores;
    for (int i = 0; i < kChores; ++i)
        chores.push_back({"Chore " + std::to_string(i), 10.0, std::string("012F0000010000000100000005000000616C696365"),
                          false, 46000.0, -1.0, std::string("before"), 540.0, std::string("daily"),
                          std::string("012F000007000000"), std::string("012F000000000000"),
                          std::string("012F000000000000")});
    tavrin::FileWriter choresFile;
    choresFile.Stamp(1).Add("share", {true}).AddTable("content", std::move(chores));
    text = choresFile.Text();
    WriteAll(folder + "chores.info", text.data(), text.size());
}

}  // namespace benchtavrin
