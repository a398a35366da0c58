// The courses area against its references, in one run:
//  - reading a library bundle of 200 assignment rows (and its generator
//    part) into preview rows, against json-c parsing the same text alone
//    (goal: at most 2x);
//  - exporting an account of 30 files (3 MB) as the export script does it
//    (zip_create, zip_add_file of each, zip_save, frames until the archive
//    is written), against Python's zipfile writing the same files deflated
//    into an archive, timed inside the Python process around the same work
//    (goal: at most 0.5x).
// Both sides of the export read the files from disk and write one archive,
// deflated, to a scratch folder; each iteration starts from a fresh archive.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <json-c/json.h>

#include "app/code.h"
#include "app/courses/course_bundle.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/zip/zip_functions.h"

namespace {

constexpr int kRows = 200, kFiles = 30, kFileBytes = 100 * 1024;

CInstance* g_self = nullptr;

std::string BundleText() {
    std::string content;
    for (int k = 0; k < kRows; ++k) {
        if (k) content += ",";
        content += "\"" + std::to_string(k) + "\":[\"Lesson " + std::to_string(k) +
                   " FqFtDq[SMX] review\",\"Read the chapter and answer the questions at its end\",45.0," +
                   std::to_string(46000 + k) +
                   ".0,1.0,\"012F0000010000000000000000000000\",-1.0,0.0,\"\",-1.0,"
                   "\"012F00000100000001000000040000007265616400000000\",0.0,0.0,0.0]";
    }
    return "{\"sync_time\":[202531622399.0],\"share\":[true],\"content\":{" + content +
           "},\"settings\":{\"main\":[\"Biology\",\"A year of biology\",46000.0,46300.0,1.0,\"manual\",3.0,"
           "\"012F0000070000000D000000000000000000F03F\",540.0,960.0]}}QwErTy[NEXT_FILE]{\"tiers\":{}}";
}

void BM_ReadBundle(benchmark::State& state) {
    const std::string text = BundleText();
    for (auto _ : state) {
        const tavrin::courses::CourseBundle b = tavrin::courses::ReadCourseBundle(text);
        if (!b.rows || b.rows->size() != size_t(kRows)) state.SkipWithError("rows not read");
        benchmark::DoNotOptimize(b);
    }
}

void BM_JsonCParse(benchmark::State& state) {
    const std::string text = BundleText();
    const std::string course = text.substr(0, text.find(tavrin::courses::kNextFile));
    for (auto _ : state) {
        json_tokener* tok = json_tokener_new_ex(256);
        json_object* root = json_tokener_parse_ex(tok, course.data(), int(course.size()));
        if (root == nullptr) state.SkipWithError("json-c failed");
        benchmark::DoNotOptimize(root);
        json_object_put(root);
        json_tokener_free(tok);
    }
}

// The account's 30 files: course, event and info texts of ~100 KB each.
// The run's save area: the program's folder under the scratch save root.
std::string SaveArea() { return benchtavrin::Root() + "/save/default/"; }
std::string AccountFolder() { return SaveArea() + "bench/"; }
std::string FileName(int i) {
    static const char* ends[] = {".course", ".ag", ".info", ".events", ".img", ".ics"};
    return "file" + std::to_string(i) + ends[i % 6];
}
void WriteAccount() {
    const std::string folder = AccountFolder();
    mkdir(SaveArea().c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    for (int i = 0; i < kFiles; ++i) {
        std::string text;
        for (int k = 0; text.size() < size_t(kFileBytes); ++k)
            text += "{\"" + std::to_string(k) + "\":[\"Lesson " + std::to_string(k * 7919 % 10007) + "\"," +
                    std::to_string(46000 + k % 365) + ".0,45.0,\"" + std::to_string(k * 104729ull % 1000003) + "\"]}";
        text.resize(size_t(kFileBytes));
        std::ofstream(folder + FileName(i), std::ios::binary) << text;
    }
}

// The archive, in the save area (where the runtime writes without a save
// panel's leave), by its full path for Python.
std::string Output() { return SaveArea() + "export.zip"; }

void BM_ExportAccount(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    for (auto _ : state) {
        std::remove(Output().c_str());
        const auto start = std::chrono::steady_clock::now();
        const VXRValue archive = KVL_CALL(zip_create);
        for (int i = 0; i < kFiles; ++i)
            KVL_CALL(zip_add_file, archive, FileName(i).c_str(), ("bench/" + FileName(i)).c_str());
        KVL_CALL(zip_save, archive, "export.zip");
        const auto* zip = static_cast<const VXZipFile*>(static_cast<const RValue&>(archive).pObj);
        for (int frames = 0; zip->m_saving && frames < 100000; ++frames) benchtavrin::StepFrames(1);
        const auto end = std::chrono::steady_clock::now();
        struct stat written {};
        if (zip->m_saving || stat(Output().c_str(), &written) != 0 || written.st_size < kFiles * 1024)
            state.SkipWithError("no archive written");
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

// Python's zipfile over the same files, timed in its own process around
// the writing alone (its start-up is not counted).
void BM_PythonZipfile(benchmark::State& state) {
    const std::string script = benchtavrin::Root() + "/zip.py";
    {
        std::ofstream py(script);
        py << "import sys, time, zipfile\n"
              "folder, out, names = sys.argv[1], sys.argv[2], sys.argv[3:]\n"
              "t = time.perf_counter()\n"
              "with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:\n"
              "    for n in names:\n"
              "        z.write(folder + n, n)\n"
              "print(time.perf_counter() - t)\n";
    }
    std::string command = "/usr/bin/python3 '" + script + "' '" + AccountFolder() + "' '" + Output() + "'";
    for (int i = 0; i < kFiles; ++i) command += " " + FileName(i);
    for (auto _ : state) {
        std::remove(Output().c_str());
        double seconds = -1;
        if (FILE* p = popen(command.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
            pclose(p);
        }
        if (seconds < 0) {
            state.SkipWithError("python3 did not run");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

BENCHMARK(BM_ReadBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JsonCParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExportAccount)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PythonZipfile)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        benchtavrin::OpenBenchAccount(self, other);
    }
    WriteAccount();
    KvRatioReporter reporter("Courses: ours / the reference (below the goal: met)");
    reporter.AddPair("read a 200-row bundle / json-c parse of it (goal <= 2)", "BM_ReadBundle", "BM_JsonCParse", 2.0)
        .AddPair("export 30 files, 3 MB / Python zipfile (goal <= 0.5)",
                 "BM_ExportAccount/iterations:20/manual_time", "BM_PythonZipfile/iterations:20/manual_time", 0.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
