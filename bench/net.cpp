// Networking on 127.0.0.1.
//
// Framed messages: 10^5 of 64 bytes and 10^3 of 64 KiB from a script socket
// to a script server (greeted, as network_connect makes them), sent with
// network_send_packet and taken through the frame's network processing up to
// the networking event of a running game, whose handler reads each message
// (its size, the buffer from async_load and the buffer's first and last
// bytes) — against plain blocking sockets with the same framing and the same
// socket options: one send of header and payload per message, and a
// receiver that cuts the messages out of what recv gives, copies each into a
// buffer of its own and reads it the same way. Both sides send a batch (64
// small messages, or one large one) and then receive it, on one thread.
//
// Web-socket echo round trips: 10^4 binary messages of 64 bytes, one after
// another, from our client socket (network_send_raw, then frames until the
// echo's event, waiting for the socket between frames) and from a client on
// the npm package ws (tests/support/node/ws_bench_client.js, which warms up
// and times itself), both against the same echo server on ws
// (tests/support/node/ws_server.js).
//
// Each benchmark builds its connection afresh per iteration, outside the
// timed part (manual time).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/game/game_data.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/room/layers.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/room_change.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/step_phases.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "tests/support/game_tables.h"
#include "tests/support/node/node_peer.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

using Clock = std::chrono::steady_clock;

// What the readers of both sides took in: messages, and a sum of each one's
// size and first and last bytes.
int64_t g_messages = 0;
uint64_t g_sum = 0;
void Consume(const uint8_t* data, size_t size) {
    ++g_messages;
    g_sum += size + (size ? data[0] + data[size - 1] : 0);
}

int g_findValue = -1;  // ds_map_find_value
RValue g_bufferKey;

// The game's networking event: a data event's buffer read as a script reads it.
void OnNetwork(CInstance*, CInstance*) {
    double type = 0;
    if (!AsyncMap_FindReal(g_HTTP_AsyncLoad, "type", type) || type != 3) return;
    RValue map;
    map.val = g_HTTP_AsyncLoad;
    map.flags = 0;
    map.kind = VALUE_REAL;
    RValue* args[] = {&map, &g_bufferKey};
    RValue found;
    SetUndefined(&found);
    VXKVL_CallLegacyFunction(nullptr, nullptr, found, 2, g_findValue, args);
    if (IBuffer* b = GetIBuffer(int(uint32_t(found.v64)))) Consume(b->m_pData, b->m_usedSize);
    FREE_RValue(&found);
}

struct Game {
    Game() {
        testtables::LoadCompiledApp(nullptr, nullptr);
        InstallRuntimeServices();
        code[0].pName = "kvl_Object_ob_n_Other_68";
        code[0].pEvent = &OnNetwork;
        g_pKVLFuncs = code;
        g_nKVLFuncs = 1;
        g_fVXC = true;
        image = kvpack::WriteGame(kvtest::ReadTestManifest(R"({"code_names": ["kvl_Object_ob_n_Other_68"],
            "objects": [{"name": "ob_n", "events": [{"event": "Other", "subtype": 68}]}],
            "rooms": [{"name": "rm", "instances": [{"object": "ob_n"}],
                       "layers": [{"name": "Inst", "type": "instances", "depth": 0, "instances": [100001]}]}]})",
                                                           "."));
        const auto n = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), n) || !gamedata::LoadGameData(image.data(), n)) std::abort();
        rooms::CLayerManager::Init();
        int index = -1;
        if (!Code_Function_Find("network_create_socket", &index)) InitKVLFunctions();
        if (!Code_Function_Find("ds_map_find_value", &g_findValue)) std::abort();
        VXCreateString(&g_bufferKey, "buffer");
        Run_Running = true;
        StartGame(false);
    }
    SVXCodeEntry code[1] = {};
    std::vector<uint8_t> image;
};

Game& TheGame() {
    static Game game;
    return game;
}

// A built-in called as a script calls it, with numbers and texts.
struct Arg {
    RValue v;
    Arg(double d) {  // NOLINT: implicit on purpose
        v.val = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    }
    Arg(const std::string& text) {  // NOLINT
        SetUndefined(&v);
        VXCreateString(&v, text.c_str());
    }
    Arg(const Arg&) = delete;
    ~Arg() { FREE_RValue(&v); }
};
double Call(int index, std::initializer_list<RValue*> args) {
    RValue result;
    SetUndefined(&result);
    std::vector<RValue*> list(args);
    VXKVL_CallLegacyFunction(nullptr, nullptr, result, int(list.size()), index, list.data());
    const double value = (result.kind & KIND_MASK) == VALUE_REAL ? result.val : -999;
    FREE_RValue(&result);
    return value;
}
int Builtin(const char* name) {
    int index = -1;
    if (!Code_Function_Find(name, &index)) std::abort();
    return index;
}

// A fresh port for each connection (the servers do not reuse addresses),
// below the range the system hands out to outgoing connections.
int NextPort() {
    static int next = 10000 + int(getpid() % 50) * 400;
    return next++;
}

// Frames until `done` or 20 s; false on the time limit.
template <class F>
bool StepUntil(F done) {
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (!done()) {
        DoAStep_Update();
        if (Clock::now() > limit) return false;
    }
    return true;
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 7);
    return out;
}

int MakeBuffer(const std::vector<uint8_t>& bytes) {
    const int b = CreateBuffer(int(bytes.size()), eBuffer_Format_Fixed, 1);
    memcpy(GetIBuffer(b)->m_pData, bytes.data(), bytes.size());
    GetIBuffer(b)->m_usedSize = uint32_t(bytes.size());
    return b;
}

int BatchOf(int64_t size) { return size <= 64 ? 64 : 1; }

// ---- Framed messages -------------------------------------------------------------

void BM_FramedOurs(benchmark::State& state) {
    TheGame();
    const int64_t size = state.range(0), count = state.range(1);
    const int batch = BatchOf(size);
    const int createServer = Builtin("network_create_server"), createSocket = Builtin("network_create_socket");
    const int connect = Builtin("network_connect"), send = Builtin("network_send_packet");
    const int destroy = Builtin("network_destroy");
    const int buffer = MakeBuffer(Pattern(size_t(size)));
    RValue bufferRef;
    VXSetRef(&bufferRef, int(BUFFER_REF_TAG), buffer);
    Arg sizeArg{double(size)};
    for (auto _ : state) {
        // A server and a greeted client; a port someone else holds is passed over.
        double server = -1, client = -1;
        for (int attempt = 0; attempt < 5 && client < 0; ++attempt) {
            Arg tcp{0.0}, portArg{double(NextPort())}, limit{4.0}, host{std::string("127.0.0.1")};
            server = Call(createServer, {&tcp.v, &portArg.v, &limit.v});
            if (server < 0) continue;
            client = Call(createSocket, {&tcp.v});
            Arg clientArg{client};
            if (Call(connect, {&clientArg.v, &host.v, &portArg.v}) == 0) break;
            Arg serverArg{server};
            Call(destroy, {&clientArg.v});
            Call(destroy, {&serverArg.v});
            client = -1;
        }
        if (client < 0) {
            state.SkipWithError("no connection");
            break;
        }
        Arg serverArg{server}, clientArg{client};
        DoAStep_Update();
        g_messages = 0;
        const auto start = Clock::now();
        bool ok = true;
        for (int64_t sent = 0; sent < count && ok;) {
            for (int i = 0; i < batch && sent < count; ++i, ++sent)
                ok = ok && Call(send, {&clientArg.v, &bufferRef, &sizeArg.v}) == double(size + 12);
            DoAStep_Update();
        }
        ok = ok && StepUntil([&] { return g_messages == count; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        Call(destroy, {&clientArg.v});
        Call(destroy, {&serverArg.v});
        DoAStep_Update();
        if (!ok) {
            state.SkipWithError("messages lost");
            break;
        }
    }
    benchmark::DoNotOptimize(g_sum);
    FreeIBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * count);
}

// One socket as ours are made: IPv6 with IPv4 mapped in, no delay.
int PlainSocket() {
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    const int one = 1, zero = 0;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    return fd;
}

void BM_FramedPlain(benchmark::State& state) {
    TheGame();
    const int64_t size = state.range(0), count = state.range(1);
    const int batch = BatchOf(size);
    const std::vector<uint8_t> payload = Pattern(size_t(size));
    std::vector<uint8_t> out;
    std::vector<uint8_t> in(65536);
    for (auto _ : state) {
        const int listener = PlainSocket();
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_any;
        socklen_t length = sizeof address;
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 5) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            state.SkipWithError("no listener");
            break;
        }
        const int client = PlainSocket();
        sockaddr_in6 target = address;
        inet_pton(AF_INET6, "::ffff:127.0.0.1", &target.sin6_addr);
        if (connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
            state.SkipWithError("no connection");
            break;
        }
        const int server = accept(listener, nullptr, nullptr);
        g_messages = 0;
        const auto start = Clock::now();
        size_t have = 0;  // bytes in `in` not yet cut
        bool ok = true;
        // Reads what is there (as ours reads what the socket reports
        // waiting), or waits for more with `wait`, and cuts the messages out.
        auto receive = [&](bool wait) {
            if (in.size() - have < 16384) in.resize(in.size() * 2);
            const ssize_t n = recv(server, in.data() + have, in.size() - have, wait ? 0 : MSG_DONTWAIT);
            if (n == 0 || (n < 0 && (wait || errno != EAGAIN))) ok = false;
            if (n <= 0) return;
            have += size_t(n);
            size_t at = 0;
            while (have - at >= 12) {
                uint32_t words[3];
                memcpy(words, in.data() + at, 12);
                if (words[0] != 0xDEADC0DE || words[1] != 12) {
                    ok = false;
                    break;
                }
                if (have - at - 12 < words[2]) break;
                // Each message in a buffer of its own, as the event hands it over.
                std::unique_ptr<uint8_t[]> message(new uint8_t[words[2]]);
                memcpy(message.get(), in.data() + at + 12, words[2]);
                Consume(message.get(), words[2]);
                at += 12 + words[2];
            }
            memmove(in.data(), in.data() + at, have - at);
            have -= at;
        };
        for (int64_t sent = 0; sent < count && ok;) {
            for (int i = 0; i < batch && sent < count; ++i, ++sent) {
                out.resize(size_t(size) + 12);
                const uint32_t header[3] = {0xDEADC0DE, 12, uint32_t(size)};
                memcpy(out.data(), header, 12);
                memcpy(out.data() + 12, payload.data(), size_t(size));
                ok = ok && send(client, out.data(), out.size(), MSG_NOSIGNAL) == ssize_t(out.size());
            }
            receive(false);
        }
        while (ok && g_messages < count) receive(true);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        close(client);
        close(server);
        close(listener);
        if (!ok) {
            state.SkipWithError("messages lost");
            break;
        }
    }
    benchmark::DoNotOptimize(g_sum);
    state.SetItemsProcessed(state.iterations() * count);
}

// ---- Web-socket echo round trips ---------------------------------------------------

const std::string kNodeDir = KV_NODE_DIR;

// The ws echo server, started once.
struct EchoServer {
    kvtest::NodePeer peer{kNodeDir, std::string(KV_SOURCE_DIR) + "/tests/support/node/ws_server.js", {"0", "echo"}};
    int port = peer.WaitForPort();
    bool up = port > 0;
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/"; }
};
EchoServer* TheEchoServer(benchmark::State& state) {
    const std::string missing = kvtest::NodePackagesMissing(kNodeDir);
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return nullptr;
    }
    static EchoServer server;
    if (!server.up) state.SkipWithError(("the ws echo server did not start: " + server.peer.Output()).c_str());
    return server.up ? &server : nullptr;
}

constexpr int kEchoSize = 64;

void BM_WsEchoOurs(benchmark::State& state) {
    TheGame();
    EchoServer* echo = TheEchoServer(state);
    if (echo == nullptr) return;
    const int64_t count = state.range(0);
    const int createSocket = Builtin("network_create_socket"), connect = Builtin("network_connect_raw");
    const int send = Builtin("network_send_raw"), destroy = Builtin("network_destroy");
    const int buffer = MakeBuffer(Pattern(kEchoSize));
    RValue bufferRef;
    VXSetRef(&bufferRef, int(BUFFER_REF_TAG), buffer);
    Arg sizeArg{double(kEchoSize)}, binary{1.0}, ws{6.0}, url{echo->Url()}, zero{0.0};
    for (auto _ : state) {
        const double socket = Call(createSocket, {&ws.v});
        Arg socketArg{socket};
        if (Call(connect, {&socketArg.v, &url.v, &zero.v}) != 0) {
            Call(destroy, {&socketArg.v});
            state.SkipWithError("no connection");
            break;
        }
        DoAStep_Update();
        const int descriptor = g_SocketPool[int(socket)].socket->m_descriptor;
        g_messages = 0;
        const auto start = Clock::now();
        bool ok = true;
        for (int64_t i = 0; i < count && ok; ++i) {
            // Between frames the loop waits for the socket, as ws's event
            // loop waits in the kernel, rather than spinning against the
            // server for a core.
            ok = Call(send, {&socketArg.v, &bufferRef, &sizeArg.v, &binary.v}) == kEchoSize && StepUntil([&] {
                     if (g_messages > i) return true;
                     pollfd ready{descriptor, POLLIN, 0};
                     poll(&ready, 1, 1000);
                     return false;
                 });
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        Call(destroy, {&socketArg.v});
        if (!ok) {
            state.SkipWithError("echo lost");
            break;
        }
    }
    benchmark::DoNotOptimize(g_sum);
    FreeIBuffer(buffer);
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_WsEchoWs(benchmark::State& state) {
    EchoServer* echo = TheEchoServer(state);
    if (echo == nullptr) return;
    const int64_t count = state.range(0);
    for (auto _ : state) {
        kvtest::NodePeer client(kNodeDir, std::string(KV_SOURCE_DIR) + "/tests/support/node/ws_bench_client.js",
                                {echo->Url(), std::to_string(count), std::to_string(kEchoSize)});
        client.WaitForEnd(std::chrono::seconds(120));
        double seconds = 0;
        unsigned long long sum = 0;
        if (client.Status() != 0 || sscanf(client.Output().c_str(), "seconds %lf sum %llu", &seconds, &sum) != 2) {
            state.SkipWithError(("the ws client failed: " + client.Output()).c_str());
            break;
        }
        g_sum += sum;
        state.SetIterationTime(seconds);
    }
    benchmark::DoNotOptimize(g_sum);
    state.SetItemsProcessed(state.iterations() * count);
}

BENCHMARK(BM_FramedOurs)->Args({64, 100000})->Args({65536, 1000})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramedPlain)->Args({64, 100000})->Args({65536, 1000})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsEchoOurs)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WsEchoWs)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    g_fInhibitDefaultOutput = true;  // the loader's log
    KvRatioReporter reporter("Networking on 127.0.0.1, time ours / reference:");
    reporter.AddPair("10^5 framed 64-byte messages vs plain sockets (goal <= 1.3)",
                     "BM_FramedOurs/64/100000/manual_time", "BM_FramedPlain/64/100000/manual_time", 1.3);
    reporter.AddPair("10^3 framed 64-KiB messages vs plain sockets (goal <= 1.3)",
                     "BM_FramedOurs/65536/1000/manual_time", "BM_FramedPlain/65536/1000/manual_time", 1.3);
    reporter.AddPair("10^4 ws echo round trips vs the ws client (goal <= 1.0: >= 1.0x its messages/s)",
                     "BM_WsEchoOurs/10000/manual_time", "BM_WsEchoWs/10000/manual_time", 1.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
