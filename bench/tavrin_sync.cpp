// A 50-file sync in Tavrin's own running program against the protocol
// server (tests/support/http_test_server.py --protocol over TLS with a
// throwaway CA): a second machine's account whose 50 files are all older
// than the server's asks for the file list and downloads each newer file
// (sc_download, the reply dispatcher, each file written whole), timed until
// the batch has ended; against libcurl making the same 51 requests in turn,
// with the same bodies, writing each reply to its file (goal <= 1.2x wall
// time).
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/settings/settings.h"
#include "app/start/server_requests.h"
#include "app/sync/sync_protocol.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_scripts.h"
#include "tests/support/https_test_server.h"

namespace {

// Sets the server's files, the arrival check and the curl bodies alike, so both sides always move
// the same number of files.
constexpr int kFiles = 50;
kvtest::ProtocolHttpsServer g_server;

// Starting at 100 keeps every name the same length: 0 gives f100.info and 49 gives f149.info.
std::string Name(int i) { return "f" + std::to_string(100 + i) + ".info"; }

// The server's copies, each stamped later than any local one.
void FillServer() {
    // The folder joins the two values passed to sc_download, and the curl bodies ask for the same
    // "ann(pw)" prefix.
    const std::string folder = g_server.Mirror() + "ann(pw)/";
    (void)std::system(("mkdir -p '" + folder + "'").c_str());
    for (int i = 0; i < kFiles; ++i) {
        // About 2 KB a file, filled with one letter that changes with i: f100 holds a's, f101 b's,
        // and f126 a's again.
        const std::string text = R"({"sync_time":[2026100.0],"e":[")" + std::string(2000, char('a' + i % 26)) + "\"]}";
        if (FILE* f = std::fopen((folder + Name(i)).c_str(), "w")) {
            std::fputs(text.c_str(), f);
            std::fclose(f);
        }
        // The stamp file repeats the sync_time number written in the body, so the two agree.
        if (FILE* f = std::fopen((folder + Name(i) + ".stamp").c_str(), "w")) {
            std::fputs("2026100", f);
            std::fclose(f);
        }
    }
}

// The local files gone again, so that every server copy is newer.
void ForgetLocal() {
    (void)std::system(("rm -f '" + benchtavrin::Root() + "/save/ann/'*.info").c_str());
    CInstance* self = AsCInstance(g_pGlobal);
    [[maybe_unused]] CInstance* other = self;
    // The list held in memory is emptied along with the files on disk, so both start each
    // iteration blank.
    KVL_GLOBAL(list_of_files) = kvl::Array{};
}

// The requests of the running batch (the controller's list_of_downloads).
int Pending(CInstance* self, CInstance* other) {
    // Stays 0 when the block below never runs, which the waiting loop takes as a finished batch.
    int n = 0;
    KVL_WITH(double(assets::object::ob_persistent))
    n = int(KVL_CALL(ds_list_size, KVL_SELF(list_of_downloads)).AsReal());
    return n;
}

void BM_TavrinSync(benchmark::State& state) {
    CInstance* self = AsCInstance(g_pGlobal);
    CInstance* other = self;
    // Looked up once, outside the loop, so that finding the script by name is not timed.
    const int download = gamedata::Script_Find("sc_download");
    for (auto _ : state) {
        state.PauseTiming();
        ForgetLocal();
        state.ResumeTiming();
        VXRValue args[2] = {VXRValue("ann"), VXRValue("pw")}, result;
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + download, self, other, 2, &result, args);
        // The script only starts the batch; the frames carry it on. Pending is read before the
        // first frame, so the requests must already be listed when the script returns. The cap
        // ends a batch that never empties.
        for (int frames = 0; Pending(self, other) > 0 && frames < 100000; ++frames) benchtavrin::StepFrames(1);
        state.PauseTiming();
        // ForgetLocal removed these files before the run, so one that opens now was written by
        // this iteration.
        bool arrived = true;
        for (int i = 0; i < kFiles && arrived; ++i) {
            std::FILE* f = std::fopen((benchtavrin::Root() + "/save/ann/" + Name(i)).c_str(), "r");
            arrived = f != nullptr;
            if (f != nullptr) std::fclose(f);
        }
        if (!arrived) {
            state.SkipWithError("a file did not arrive");
            break;
        }
        // The timer must be running again here, because the next iteration begins by pausing it.
        state.ResumeTiming();
    }
}

// libcurl may call this several times for one reply, hence the append. Returning anything but the
// full byte count would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

void BM_CurlInTurn(benchmark::State& state) {
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    const std::string address = tavrin::ServerAddress(settings, tavrin::sync::kSyncEndpoint);
    // All 51 bodies are built before timing: index 0 is the list request and index i + 1 asks for
    // file i.
    std::vector<std::string> bodies = {tavrin::KeyedBody(tavrin::sync::ListBody("ann(pw)"), settings)};
    for (int i = 0; i < kFiles; ++i)
        bodies.push_back(tavrin::KeyedBody(tavrin::sync::DownloadBody("ann(pw)/" + Name(i)), settings));
    const std::string folder = benchtavrin::Root() + "/curl/";
    (void)std::system(("mkdir -p '" + folder + "'").c_str());
    // One handle serves every request, which lets libcurl keep the connection open instead of
    // making a new TLS handshake each time.
    CURL* curl = curl_easy_init();
    const std::string ca = g_server.ca.CaFile();
    for (auto _ : state) {
        for (size_t i = 0; i < bodies.size(); ++i) {
            std::string reply;
            curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
            curl_easy_setopt(curl, CURLOPT_CAINFO, ca.c_str());
            // libcurl does not copy this text, so bodies has to outlive the request. Setting it
            // also makes the request a POST.
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, bodies[i].c_str());
            curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
            curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
            if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("a request failed");
            // The list reply is received but not written; body 1 then goes to Name(0), f100.info.
            if (i == 0) continue;
            const std::string path = folder + Name(int(i) - 1);
            if (FILE* f = std::fopen((path + ".tmp").c_str(), "w")) {
                std::fwrite(reply.data(), 1, reply.size(), f);
                std::fclose(f);
                // The rename puts a whole file in place at once, replacing the one left by the
                // iteration before.
                std::rename((path + ".tmp").c_str(), path.c_str());
            }
        }
    }
    curl_easy_cleanup(curl);
}

// Real time is used because much of a sync is waiting, which CPU time would miss. The iteration
// count and real time become part of the benchmark's name, so the pair in main must spell both the
// same way.
BENCHMARK(BM_TavrinSync)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CurlInTurn)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;
    // The server comes first: FillServer needs its mirror folder and the program starts with its
    // settings.
    if (!g_server.Start()) {
        std::fprintf(stderr, "openssl or the protocol server could not start\n");
        return 1;
    }
    FillServer();
    if (benchtavrin::Start(1, g_server.Settings()) == nullptr) {
        std::fprintf(stderr, "the program did not start\n");
        return 1;
    }
    benchtavrin::StepFrames(2);
    {
        CInstance* self = AsCInstance(g_pGlobal);
        CInstance* other = self;
        VXRValue accounts = kvl::Array{};
        accounts(0) = kvl::Array{"", "", 1.0, "ann", "pw"};
        KVL_GLOBAL(accounts) = accounts;
        KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_persistent_events));
        (void)std::system(("mkdir -p '" + benchtavrin::Root() + "/save/ann'").c_str());
        benchtavrin::StepFrames(3);
    }
    KvRatioReporter reporter("A 50-file sync: ours / libcurl in turn");
    reporter.AddPair("list and 50 downloads, each file written (goal <= 1.2)", "BM_TavrinSync/iterations:5/real_time",
                     "BM_CurlInTurn/iterations:5/real_time", 1.2);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    // The program ends before its server stops, and the status is kept so that both happen before
    // returning.
    benchtavrin::Finish();
    g_server.Stop();
    return status;
}
