// The profiler's region cost and the debugger's ping round trip.
//   - A Push/Pop pair (one node, found on its parent's child list) against
//     two bare Timing_Time calls (goal <= 3x).
//   - 1,000 pings from a client over loopback to the debugger's server,
//     served by a thread as the background loop serves them, against a plain
//     TCP echo answering the same sizes (goal <= 1.5x).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/timing.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/net-sockets/greeting.h"
#include "runtime/run/runtime_services.h"

namespace {

void BM_ProfilerPushPop(benchmark::State& state) {
    g_Profiler.Init(nullptr, 0, "bench");
    g_Profiler.Enable(true);
    g_Profiler.BeginFrame();
    for (auto _ : state) {
        g_Profiler.Push(CProfiler::TYPE_ENGINE, ePRF_DrawRoom);
        g_Profiler.Pop();
    }
    benchmark::DoNotOptimize(g_Profiler.Nodes().data());
    g_Profiler.EndFrame();
    g_Profiler.Clean();
}

void BM_TwoTimingTimeCalls(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Timing_Time());
        benchmark::DoNotOptimize(Timing_Time());
    }
}

int Connect(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) throw std::runtime_error("connect");
    const int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

void ReadExact(int s, uint8_t* out, size_t n) {
    for (size_t got = 0; got < n;) {
        const ssize_t r = recv(s, out + got, n - got, 0);
        if (r <= 0) throw std::runtime_error("closed");
        got += size_t(r);
    }
}

// Reads one reply (tag, size, the rest); its size.
size_t ReadReply(int s, std::vector<uint8_t>& buffer) {
    uint8_t head[8];
    ReadExact(s, head, 8);
    uint32_t size;
    std::memcpy(&size, head + 4, 4);
    buffer.resize(size);
    ReadExact(s, buffer.data(), size - 8);
    return size;
}

const uint32_t kPing[6] = {0xBE11C0DEu, 44, 24, 1, 7, 0};

// 1,000 round trips an iteration; the bytes received.
size_t RunPings(benchmark::State& state, int s) {
    std::vector<uint8_t> reply;
    size_t bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            send(s, kPing, sizeof kPing, 0);
            bytes += ReadReply(s, reply);
        }
    }
    benchmark::DoNotOptimize(bytes);
    return bytes;
}

int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

void BM_DebuggerPings(benchmark::State& state) {
    InstallDebuggerServices();
    auto* server = new DbgTCPServer_Server(FreePort(), true);
    std::atomic<bool> stop{false};
    std::thread serve([&] {
        while (!stop.load()) server->Process();
    });
    const int s = Connect(server->Port());
    uint8_t banner[kGreetingBannerSize];
    ReadExact(s, banner, sizeof banner);
    const uint32_t answer[4] = {kClientProof1, kClientProof2, uint32_t(kClientAnswerSize), 0};
    send(s, answer, sizeof answer, 0);
    uint8_t confirmation[kServerConfirmationSize];
    ReadExact(s, confirmation, sizeof confirmation);
    const size_t bytes = RunPings(state, s);
    close(s);
    stop = true;
    serve.join();
    delete server;
    state.counters["reply_bytes"] = double(bytes) / double(state.iterations() * 1000);
}

// The same exchange with a plain TCP echo: a 24-byte request, a reply of the
// ping's size (its size word first, as the client reads it).
void BM_TcpEchoPings(benchmark::State& state) {
    // The size a ping reply has here (no samples, tags or output, no profile).
    const uint32_t replySize = 12 + 4 * 3 + 4 + 4 + 8 + 2 + 5 + 4;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t n = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
    std::thread serve([&] {
        const int c = accept(listener, nullptr, nullptr);
        const int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::vector<uint8_t> out(replySize, 0);
        const uint32_t head[2] = {0xBE11C0DEu, replySize};
        std::memcpy(out.data(), head, 8);
        uint8_t in[sizeof kPing];
        try {
            while (true) {
                ReadExact(c, in, sizeof in);
                send(c, out.data(), out.size(), 0);
            }
        } catch (const std::exception&) {
        }
        close(c);
    });
    const int s = Connect(ntohs(a.sin_port));
    RunPings(state, s);
    close(s);
    serve.join();
    close(listener);
}

BENCHMARK(BM_ProfilerPushPop);
BENCHMARK(BM_TwoTimingTimeCalls);
BENCHMARK(BM_DebuggerPings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TcpEchoPings)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Timing_Init();
    KvRatioReporter reporter("Debugger and profiler, ours / reference:");
    reporter.AddPair("Push/Pop vs 2 x Timing_Time", "BM_ProfilerPushPop", "BM_TwoTimingTimeCalls", 3.0);
    reporter.AddPair("1,000 pings vs TCP echo", "BM_DebuggerPings", "BM_TcpEchoPings", 1.5);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
