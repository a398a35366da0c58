// The account's record files against json-c, in one run, over a year of
// data (8 courses of 200 assignments, 300 events, 20 chores, 12 side-panel
// rows) in a scratch account folder:
//  - opening: reading every file and taking its records out with the
//    readers (the side-panel list, the courses it names, chores, events),
//    against reading the same files and parsing them with json-c alone
//    (goal: at most 3x);
//  - writing the 8 course files from their records, against json-c
//    building the same trees, printing them and writing them (goal: at
//    most 2x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_year_files.h"

namespace {

using namespace benchtavrin;

// The first call creates the directory and later calls return the same path. It ends in "/", so
// callers append file names directly.
std::string Folder() {
    static const std::string folder = [] {
        // A writable array is needed because mkdtemp replaces the X characters in place.
        char dir[] = "/tmp/kvbench_accountXXXXXX";
        const char* made = mkdtemp(dir);
        if (made == nullptr) std::abort();
        std::string path = std::string(made) + "/";
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        return path;
    }();
    return folder;
}

// The account folder, written once.
void WriteAccount() {
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count, and two benchmarks share these files; the flag keeps the writing to one
    // time.
    static bool written = false;
    if (written) return;
    written = true;
    WriteYearFiles(Folder());
}

// Lists 1 + 8 + 2 = 11 files. The course names are rebuilt from the index, so they have to follow
// the ids that Courses gives.
std::vector<std::string> AccountPaths() {
    std::vector<std::string> paths = {Folder() + "ccs.info"};
    for (int c = 0; c < kCourses; ++c) paths.push_back(Folder() + "course" + std::to_string(c) + ".course");
    paths.push_back(Folder() + "chores.info");
    paths.push_back(Folder() + "calendar.events");
    return paths;
}

// Follows the panel's order list to the course files instead of using a fixed list, so the path
// building and existence checks are part of the measured time. With every row read back, taken
// reaches 8 * 200 + 20 + 300 = 1920 per pass.
void BM_OpenAccount(benchmark::State& state) {
    WriteAccount();
    for (auto _ : state) {
        size_t taken = 0;
        const std::optional<tavrin::PanelRead> panel = tavrin::ReadPanel(ReadAll(Folder() + "ccs.info"));
        for (const tavrin::Cell& id : panel->order) {
            const std::string* name = std::get_if<std::string>(&id);
            if (name == nullptr) continue;
            const std::string path = Folder() + *name + ".course";
            // Of the 12 ids in the list, 8 name a course file. Without this check the other four
            // would hand ReadCourse an empty string.
            if (!std::filesystem::exists(path)) continue;
            const tavrin::CourseRead course = tavrin::ReadCourse(ReadAll(path));
            taken += course.content->rows.size();
        }
        const tavrin::ChoresRead chores = tavrin::ReadChores(ReadAll(Folder() + "chores.info"));
        const tavrin::EventsRead events = tavrin::ReadEvents(ReadAll(Folder() + "calendar.events"));
        taken += chores.content->rows.size() + events.impactful->rows.size() + events.neutral->rows.size();
        // Makes the count observable, so the compiler cannot drop the reads that feed it.
        benchmark::DoNotOptimize(taken);
        benchmark::ClobberMemory();
    }
}

// Covers the same 11 files as BM_OpenAccount but stops at the parsed trees, without taking records
// out of them.
void BM_JsonCOpen(benchmark::State& state) {
    WriteAccount();
    const std::vector<std::string> paths = AccountPaths();
    for (auto _ : state) {
        size_t keys = 0;
        for (const std::string& path : paths) {
            const std::string text = ReadAll(path);
            json_object* root = json_tokener_parse(text.c_str());
            keys += size_t(json_object_object_length(root));
            // Drops the only reference, which frees the whole tree; without it memory would grow
            // with each file parsed.
            json_object_put(root);
        }
        benchmark::DoNotOptimize(keys);
        benchmark::ClobberMemory();
    }
}

void BM_WriteCourses(benchmark::State& state) {
    // The records are built before the loop, so only turning them into text and writing the files
    // is timed.
    const std::vector<Course> courses = Courses();
    const std::string folder = Folder();
    for (auto _ : state) {
        for (const Course& c : courses) {
            const std::string text = CourseText(c);
            // The "w_" prefix keeps this output apart from the account files that the opening
            // benchmarks read, and from the "j_" files of the json-c run.
            WriteAll(folder + "w_" + c.id + ".course", text.data(), text.size());
        }
        benchmark::ClobberMemory();
    }
}

// The caller owns the returned object. A value that is none of the three types gives nullptr,
// which json-c stores and prints as null.
json_object* JsonOf(const tavrin::FileValue& v) {
    if (const double* d = std::get_if<double>(&v)) return json_object_new_double(*d);
    if (const bool* b = std::get_if<bool>(&v)) return json_object_new_boolean(*b);
    if (const std::string* s = std::get_if<std::string>(&v))
        return json_object_new_string_len(s->data(), int(s->size()));
    return nullptr;
}

// Adding a value to the array passes its ownership to the array, so releasing the array releases
// its elements as well.
json_object* JsonList(const tavrin::FileList& list) {
    json_object* a = json_object_new_array_ext(int(list.size()));
    for (const tavrin::FileValue& v : list) json_object_array_add(a, JsonOf(v));
    return a;
}

void BM_JsonCWriteCourses(benchmark::State& state) {
    const std::vector<Course> courses = Courses();
    const std::string folder = Folder();
    for (auto _ : state) {
        for (const Course& c : courses) {
            // Each object added below becomes owned by its parent, so the single json_object_put
            // on root at the end frees everything.
            json_object* root = json_object_new_object();
            json_object_object_add(root, "sync_time", JsonList({202531622399.0}));
            json_object_object_add(root, "share", JsonList({true}));
            json_object* content = json_object_new_object();
            // The rows go into an object under the keys "0" to "199", not into an array. json-c
            // copies each key, so the temporary string may go away after the call.
            for (size_t k = 0; k < c.rows.size(); ++k) {
                json_object* row = json_object_new_array_ext(int(c.rows[k].size()));
                for (const tavrin::Cell& cell : c.rows[k])
                    json_object_array_add(row, JsonOf(tavrin::FileValueOfCell(cell)));
                json_object_object_add(content, std::to_string(k).c_str(), row);
            }
            json_object_object_add(root, "content", content);
            json_object* settings = json_object_new_object();
            json_object_object_add(settings, "main", JsonList(c.main));
            json_object_object_add(root, "settings", settings);
            size_t length = 0;
            // The text lives in a buffer owned by root, so it has to be written out before root is
            // released.
            const char* text = json_object_to_json_string_length(root, JSON_C_TO_STRING_PLAIN, &length);
            WriteAll(folder + "j_" + c.id + ".course", text, length);
            json_object_put(root);
        }
        benchmark::ClobberMemory();
    }
}

// main looks these benchmarks up by name, so renaming one means changing its AddPair entry as
// well.
BENCHMARK(BM_OpenAccount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonCOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteCourses)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonCWriteCourses)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Account files: ours / json-c (below the goal: met)");
    // The first name is divided by the second, and the last number is the goal: 2.4 ms against 1.0
    // ms gives 2.4, which is within 3.0.
    reporter.AddPair("open an account / read and parse with json-c", "BM_OpenAccount", "BM_JsonCOpen", 3.0)
        .AddPair("write 8 course files / json-c print and write", "BM_WriteCourses", "BM_JsonCWriteCourses", 2.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
