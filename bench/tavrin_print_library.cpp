// Printing and the course library table against plain references, in one
// run:
//  - a print of a 1920 x 1080 view area: the pixels the print grabs from the
//    application surface encoded as PNG into a growing buffer (what
//    surface_save_part does once it has the pixels) and written whole as
//    the chosen file through the file layer, the path granted as the save
//    dialog grants it; against libpng writing the same pixels to a file
//    with its defaults (goal: at most 1.2x). The graphics read-back is left
//    out of both sides.
//  - a keystroke's search over 10,000 library rows (course name, downloads,
//    uploader and the description tried, in lower case): the table's search
//    over its grid of runtime values, against a plain C++ loop lowering a
//    copy of each cell of std::string rows and finding the text in it, the
//    download counts written as text each time (goal: at most 2x).
//  - in Tavrin's own running program (its start-up, the day/week room, on
//    SDL's offscreen driver with the virtual clock), a frame in which the
//    table's body is drawn again (as every frame does while the pointer
//    rests on the body) over 10,000 loaded rows, 20 of which fit its
//    surface, against a frame of the same room in which the body is not
//    drawn again; shown with the frame at 60 frames a second (16.7 ms).
#include <benchmark/benchmark.h>

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/layout/library_table_model.h"
#include "app/layout/library_table_search.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/image_write.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

namespace {

constexpr int kW = 1920, kH = 1080, kRows = 10000;

// A calendar-like view: flat cells, grid lines, and text-like specks.
const std::vector<uint8_t>& Pixels() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p;
        p.reserve(size_t(kW) * kH * 4);
        uint32_t seed = 7;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const bool line = x % 160 == 0 || y % 90 == 0;
                const bool speck = (y % 90) > 10 && (y % 90) < 24 && (x % 160) < 120 && (seed >> 29) == 0;
                const bool block = (x / 160 + y / 90) % 7 == 3 && (y % 90) > 30 && (y % 90) < 70;
                const uint8_t r = line || speck ? 40 : block ? 90 : 250;
                const uint8_t g = line || speck ? 40 : block ? 160 : 250;
                const uint8_t b = line || speck ? 40 : block ? 220 : 252;
                p.insert(p.end(), {r, g, b, 255});
            }
        return p;
    }();
    return pixels;
}

std::string Folder() {
    static const std::string folder = [] {
        char dir[] = "/tmp/kvbench_printXXXXXX";
        if (mkdtemp(dir) == nullptr) std::abort();
        return std::string(dir) + "/";
    }();
    return folder;
}

void BM_PrintArea(benchmark::State& state) {
    const std::string path = Folder() + "print.png";
    AddToWhiteList(&g_pSaveWhitelist, path.c_str(), false);
    for (auto _ : state) {
        const int png = CreateBuffer(1, eBuffer_Format_Grow, 1);
        const bool encoded = WritePNG32(nullptr, Pixels().data(), kW, kH, png);
        const IBuffer* bytes = GetIBuffer(png);
        const bool saved =
            encoded && bytes != nullptr && File_WriteSaveFile(path.c_str(), bytes->m_pData, bytes->m_usedSize);
        FreeIBuffer(png);
        if (!saved) state.SkipWithError("the print was not written");
        benchmark::DoNotOptimize(saved);
    }
}

void BM_LibpngFile(benchmark::State& state) {
    const std::string path = Folder() + "libpng.png";
    std::vector<png_bytep> rows(kH);
    for (int y = 0; y < kH; ++y) rows[size_t(y)] = const_cast<png_bytep>(Pixels().data() + size_t(y) * kW * 4);
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (f == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, kW, kH, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        benchmark::ClobberMemory();
    }
}

struct CourseRow {
    std::string name, uploader, description;
    double downloads = 0;
};

const std::vector<CourseRow>& Courses() {
    static const std::vector<CourseRow> rows = [] {
        static const char* const kSubjects[] = {"Algebra", "Biology", "Chemistry", "World History", "Latin", "Physics",
                                                "Geometry", "Literature"};
        std::vector<CourseRow> out;
        for (int i = 0; i < kRows; ++i)
            out.push_back({std::string(kSubjects[i % 8]) + " " + std::to_string(i / 8) + " for Grade " +
                               std::to_string(6 + i % 7),
                           "teacher" + std::to_string(i % 301),
                           "Weekly lessons, readings and quizzes; unit " + std::to_string(i % 40) + " of the year",
                           double(i * 37 % 5000)});
        return out;
    }();
    return rows;
}

void BM_TableSearch(benchmark::State& state) {
    CDS_Grid grid(6, kRows);
    for (int j = 0; j < kRows; ++j) {
        const CourseRow& c = Courses()[size_t(j)];
        RValue v{};
        VXCreateString(&v, c.name.c_str());
        grid.Set(0, j, &v);
        VXSetReal(&v, c.downloads);
        grid.Set(1, j, &v);
        VXCreateString(&v, c.uploader.c_str());
        grid.Set(2, j, &v);
        VXCreateString(&v, (c.name + ".course").c_str());
        grid.Set(3, j, &v);
        VXCreateString(&v, (c.uploader + "@school.org").c_str());
        grid.Set(4, j, &v);
        VXCreateString(&v, c.description.c_str());
        grid.Set(5, j, &v);
        FREE_RValue(&v);
    }
    const std::string needle = tavrin::layout::LowerAscii("Geometry 1");
    for (auto _ : state) {
        const std::vector<bool> keep = tavrin::layout::KeepRows(grid, 3, 5, needle);
        benchmark::DoNotOptimize(std::count(keep.begin(), keep.end(), true));
    }
}

std::string Lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

void BM_PlainSearch(benchmark::State& state) {
    const std::string needle = Lowered("Geometry 1");
    for (auto _ : state) {
        std::vector<bool> keep(Courses().size());
        for (size_t j = 0; j < Courses().size(); ++j) {
            const CourseRow& c = Courses()[j];
            char count[32];
            std::snprintf(count, sizeof count, "%lld", static_cast<long long>(c.downloads));
            keep[j] = Lowered(c.name).find(needle) != std::string::npos ||
                      Lowered(count).find(needle) != std::string::npos ||
                      Lowered(c.uploader).find(needle) != std::string::npos ||
                      Lowered(c.description).find(needle) != std::string::npos;
        }
        benchmark::DoNotOptimize(std::count(keep.begin(), keep.end(), true));
    }
}

// The table in the day/week room, 10,000 courses loaded and searched.
CInstance* g_self = nullptr;
VXRValue g_table;

bool Table() {
    if (g_self == nullptr) return false;
    if (g_table.Kind() != VALUE_UNDEFINED) return true;
    CInstance* self = g_self;
    CInstance* other = g_self;
    std::string reply = "{\"courses\":[";
    for (int i = 0; i < kRows; ++i) {
        const CourseRow& c = Courses()[size_t(i)];
        if (i > 0) reply += ",";
        reply += "{\"course_name\":\"" + c.name + "\",\"downloads\":\"" + std::to_string(int(c.downloads)) +
                 "\",\"user\":\"" + c.uploader + "@school.org\",\"course_id\":\"c" + std::to_string(i) +
                 ".course\",\"course_description\":\"" + c.description + "\"}";
    }
    reply += "]}";
    g_table = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_data_viewer));
    const double rowH = KVL_GLOBAL(event_height_max).AsReal();
    KVL_WITH(g_table) {
        KVL_BUILTIN(x) = 40.0;
        KVL_BUILTIN(y) = 120.0;
        KVL_SELF(w) = 600.0;
        KVL_SELF(h) = 20 * rowH;
        KVL_SELF(raw_content) = reply.c_str();
    }
    CInstance* table = CInstance::Find(int(g_table.AsReal()));
    if (table == nullptr) return false;
    gamedata::Perform_Event(table, table, 7, 10);  // user event 0: the library load
    benchtavrin::StepFrames(3);                    // the search, then the scroll clamp
    return true;
}

void TableFrames(benchmark::State& state, bool redraw) {
    if (!Table()) {
        state.SkipWithError("the program or the table did not start");
        return;
    }
    [[maybe_unused]] CInstance* self = g_self;
    [[maybe_unused]] CInstance* other = g_self;
    for (auto _ : state) {
        if (redraw) KVL_FIELD(g_table, update) = true;
        benchtavrin::StepFrames(1);
    }
    if (KVL_FIELD(g_table, surface_total_h).Get().AsReal() != kRows * KVL_GLOBAL(event_height_max).AsReal())
        state.SkipWithError("the rows were not drawn");
}

void BM_TableBodyFrame(benchmark::State& state) { TableFrames(state, true); }
void BM_TableIdleFrame(benchmark::State& state) { TableFrames(state, false); }

// A frame at 60 frames a second.
void BM_FrameAt60(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(1.0 / 60);
}

BENCHMARK(BM_PrintArea)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableBodyFrame)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_TableIdleFrame)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_FrameAt60)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_self = benchtavrin::StartInCalendarRoom(double(assets::room::rm_day_week), -1, 7);
    KvRatioReporter reporter("Printing and the library search: ours / reference (below the goal: met)");
    reporter.AddPair("print 1920x1080 area / libpng file", "BM_PrintArea", "BM_LibpngFile", 1.2)
        .AddPair("search 10,000 rows / lower-and-find loop", "BM_TableSearch", "BM_PlainSearch", 2.0)
        .AddPair("table body redrawn, 10,000 rows / a frame at 60 fps (goal <= 1)", "BM_TableBodyFrame/iterations:60",
                 "BM_FrameAt60/iterations:10/manual_time", 1.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    (void)std::system(("rm -rf '" + Folder() + "'").c_str());
    benchtavrin::Finish();
    return status;
}
