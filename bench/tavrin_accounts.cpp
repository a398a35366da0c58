// The local accounts in the running program, against json-c parsing the
// same files alone, in one run:
//  - listing 200 saved accounts (sc_load_accounts_from_file over the save
//    area's folders, each account.info read and its row taken out), against
//    walking the same folders and parsing each account.info with json-c
//    (goal: at most 2x);
//  - opening an account with a year of data (8 courses of 200 assignments,
//    300 events, 20 chores, a student's view file naming the month room)
//    from what a click on it in the login room runs (sc_load_account) to
//    the end of its first frame in the month room, against reading and
//    parsing the account's files with json-c (goal: at most 3x, and under
//    300 ms). Each opening starts in the login room with the account
//    closed again, outside the timing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "app/code.h"
#include "app/records/data_file.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "bench/support/tavrin_year_files.h"

namespace {

using namespace benchtavrin;

constexpr int kAccounts = 200;
constexpr const char* kYear = "year";

std::string SaveArea() { return Root() + "/save/"; }

// The program with 199 saved accounts and the year's account; null when it
// did not start. Set up once.
CInstance* Ready() {
    static CInstance* ready = [] () -> CInstance* {
        if (StartQuietInUtc() == nullptr) return nullptr;
        CInstance* self = AsCInstance(g_pGlobal);
        CInstance* other = self;
        for (int i = 0; i < kAccounts; ++i) {
            const std::string user = i == 0 ? std::string(kYear) : "user" + std::to_string(i);
            const std::string name = "Student " + std::to_string(i) + " Lastname";
            VXRValue accounts = kvl::Array{};
            accounts(0) = kvl::Array{false, name.c_str(), true, user.c_str(), "pass-word", true};
            KVL_GLOBAL(accounts) = accounts;
            KVL_CALL_SCRIPT(sc_save_account);
        }
        WriteYearFiles(SaveArea() + kYear + "/");
        tavrin::FileWriter view;
        view.Stamp(1).Add("view", {std::string("rm_month"), 7.0, 46100.0});
        const std::string text = view.Text();
        WriteAll(SaveArea() + kYear + "/view.info", text.data(), text.size());
        KVL_GLOBAL(accounts) = kvl::Array{};
        return self;
    }();
    return ready;
}

void BM_ListAccounts(benchmark::State& state) {
    CInstance* self = Ready();
    if (self == nullptr) return state.SkipWithError("the program did not start");
    CInstance* other = self;
    for (auto _ : state) {
        KVL_GLOBAL(accounts) = kvl::Array{};
        KVL_CALL_SCRIPT(sc_load_accounts_from_file);
        const VXRValue accounts = KVL_GLOBAL(accounts).Get();
        if (accounts.ArrayLength() != kAccounts) return state.SkipWithError("not every account was listed");
        benchmark::DoNotOptimize(accounts.ArrayLength());
    }
}

void BM_JsonCListAccounts(benchmark::State& state) {
    if (Ready() == nullptr) return state.SkipWithError("the program did not start");
    for (auto _ : state) {
        int listed = 0;
        for (const auto& entry : std::filesystem::directory_iterator(SaveArea())) {
            if (!entry.is_directory()) continue;
            const std::string text = ReadAll(entry.path().string() + "/account.info");
            json_object* root = json_tokener_parse(text.c_str());
            json_object* main = nullptr;
            if (root && json_object_object_get_ex(root, "main", &main) && json_object_array_length(main) >= 6) ++listed;
            json_object_put(root);
        }
        if (listed != kAccounts) return state.SkipWithError("not every account was parsed");
        benchmark::DoNotOptimize(listed);
    }
}

void BM_OpenYearToMonth(benchmark::State& state) {
    CInstance* self = Ready();
    if (self == nullptr) return state.SkipWithError("the program did not start");
    CInstance* other = self;
    const double month = double(assets::room::rm_month), login = double(assets::room::rm_login);
    for (auto _ : state) {
        state.PauseTiming();
        VXRValue accounts = kvl::Array{};
        accounts(0) = kvl::Array{false, "", true, kYear, "pass-word", true};
        KVL_GLOBAL(accounts) = accounts;
        state.ResumeTiming();
        KVL_CALL_SCRIPT(sc_load_account);
        int frames = 0;
        while (KVL_BUILTIN(room).AsReal() != month && frames < 20) {
            StepFrames(1);
            ++frames;
        }
        StepFrames(1);  // the month room's first frame
        state.PauseTiming();
        if (KVL_BUILTIN(room).AsReal() != month) return state.SkipWithError("the month room did not come");
        KVL_CALL_SCRIPT(sc_close_account_now);
        KVL_CALL(room_goto, login);
        StepFrames(3);
        state.ResumeTiming();
    }
}

void BM_JsonCYearFiles(benchmark::State& state) {
    if (Ready() == nullptr) return state.SkipWithError("the program did not start");
    const std::string folder = SaveArea() + kYear;
    for (auto _ : state) {
        size_t keys = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string text = ReadAll(entry.path().string());
            json_object* root = json_tokener_parse(text.c_str());
            keys += root ? size_t(json_object_object_length(root)) : 0;
            json_object_put(root);
        }
        benchmark::DoNotOptimize(keys);
    }
}

BENCHMARK(BM_ListAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonCListAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenYearToMonth)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_JsonCYearFiles)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Local accounts: ours / json-c (below the goal: met)");
    reporter.AddPair("list 200 saved accounts / json-c parsing their files", "BM_ListAccounts", "BM_JsonCListAccounts", 2.0)
        .AddPair("open a year's account to its first month frame / json-c parsing its files", "BM_OpenYearToMonth/iterations:10",
                 "BM_JsonCYearFiles", 3.0);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    Finish();
    return status;
}
