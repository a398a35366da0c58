// The libcurl client end to end: the http built-ins against local servers on
// 127.0.0.1 (plain and TLS with a CA made for the run), results delivered by
// the main-thread delivery step.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/http_client.h"
#include "runtime/core/memory_manager.h"
#include "runtime/net/http_request.h"
#include "tests/support/async_event_support.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/https_test_server.h"
#include "tests/support/loaded_game.h"

extern char** environ;

using asynctest::EventRecorder;
using buftest::Call;
using buftest::Value;

namespace {

// A test server process and the port it listens on.
using Server = kvtest::TestHttpServer;

class HttpClientTest : public buftest::ScratchFolders {
protected:
    static void SetUpTestSuite() {
        buftest::ScratchFolders::SetUpTestSuite();
        s_haveTls = s_ca.Make();
        const std::string d = s_ca.dir;
        ASSERT_TRUE(s_plain.Start({}));
        if (s_haveTls) s_haveTls = s_tls.Start({"--cert", d + "server.pem", "--key", d + "server.key"});
    }
    static void TearDownTestSuite() {
        s_plain.Stop();
        s_tls.Stop();
        s_ca.Remove();
    }

    void SetUp() override {
        buftest::ScratchFolders::SetUp();
        g_httpConnectTimeout = 60000;
        Install({});
    }
    void TearDown() override {
        kvplatform::UninstallHttpClient();
        buftest::ScratchFolders::TearDown();
    }

    void Install(kvplatform::HttpClientSettings settings) {
        if (settings.caFile.empty() && !noCa) settings.caFile = s_ca.CaFile();
        kvplatform::InstallHttpClient(settings);
    }

    // Delivers until the request's final event arrived (at most 10 s).
    const asynctest::Event* WaitFor(EventRecorder& rec, int id) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            ProcessAsyncRequests();
            for (const auto& e : rec.events)
                if (e.values.Real("id") == id && e.values.Real("status") != 1) return &e;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "no answer to request " << id;
        return nullptr;
    }

    bool noCa = false;
    static inline Server s_plain, s_tls;
    static inline kvtest::ThrowawayCa s_ca;
    static inline bool s_haveTls = false;
};

TEST_F(HttpClientTest, Get_BodyHeadersAndFinalUrlAfterRedirect) {
    EventRecorder rec;
    int hello = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/hello"))}).Real();
    int moved = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/redirect"))}).Real();
    const auto* e = WaitFor(rec, hello);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), 0);
    EXPECT_EQ(e->values.Real("http_status"), 200);
    EXPECT_EQ(e->values.Text("result"), "hello world");
    EXPECT_TRUE(e->headersExisted);
    EXPECT_EQ(e->headers.Text("X-A"), "1");
    EXPECT_EQ(e->headers.Text("Content-Type"), "text/plain");

    e = WaitFor(rec, moved);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Text("result"), "hello world");
    EXPECT_EQ(e->values.Text("url"), s_plain.Url("http", "127.0.0.1", "/hello"));
    EXPECT_FALSE(e->headers.Has("Location"));  // headers of the last answer only
}

TEST_F(HttpClientTest, Get_NotFoundIsAFinishedTransfer) {
    EventRecorder rec;
    int id = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/missing"))}).Real();
    const auto* e = WaitFor(rec, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), 0);
    EXPECT_EQ(e->values.Real("http_status"), 404);
    EXPECT_EQ(e->values.Text("result"), "no such page");
}

TEST_F(HttpClientTest, PostAndRequest_SendBodyAndHeaders) {
    EventRecorder rec;
    int post = Call("http_post_string", {Value(s_plain.Url("http", "127.0.0.1", "/echo")), Value("a=1&b=%20")}).Real();
    int headers = AsyncMap_Create();
    AsyncMap_AddString(headers, "X-Custom", "yes");
    AsyncMap_AddString(headers, "Content-Type", "application/json");
    int put = Call("http_request", {Value(s_plain.Url("http", "127.0.0.1", "/echo")), Value("PUT"),
                                    buftest::Ref(0x2000002, headers), Value("{\"k\":2}")})
                  .Real();
    int del =
        Call("http_request", {Value(s_plain.Url("http", "127.0.0.1", "/echo")), Value("DELETE"), Value(-1), Value("")})
            .Real();

    const auto* e = WaitFor(rec, post);
    ASSERT_NE(e, nullptr);
    std::string r = e->values.Text("result");
    EXPECT_NE(r.find("\"method\": \"POST\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"content-type\": \"application/x-www-form-urlencoded\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"body\": \"a=1&b=%20\""), std::string::npos) << r;
    EXPECT_EQ(r.find("expect"), std::string::npos) << r;

    e = WaitFor(rec, put);
    ASSERT_NE(e, nullptr);
    r = e->values.Text("result");
    EXPECT_NE(r.find("\"method\": \"PUT\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"x-custom\": \"yes\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"content-type\": \"application/json\""), std::string::npos) << r;
    EXPECT_NE(r.find("\"body\": \"{\\\"k\\\":2}\""), std::string::npos) << r;

    e = WaitFor(rec, del);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->values.Text("result").find("\"method\": \"DELETE\""), std::string::npos);
    AsyncMap_Destroy(headers, true);
}

TEST_F(HttpClientTest, GetFile_LargeDownloadWithProgress) {
    EventRecorder rec;
    int id = Call("http_get_file", {Value(s_plain.Url("http", "127.0.0.1", "/big")), Value("cache/big.bin")}).Real();
    const auto* e = WaitFor(rec, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), 0);
    std::string expected;
    for (int i = 0; i < 300000; ++i) expected += char(i % 251);
    EXPECT_EQ(buftest::ReadAll(save + "cache/big.bin"), expected);

    // A fast transfer may finish before any frame sees it in progress; every
    // frame that sees it receiving reports it, new bytes or not.
    double last = 0;
    for (const auto& p : rec.events) {
        if (p.values.Real("status") != 1) continue;
        EXPECT_EQ(p.values.Real("contentLength"), 300000);
        EXPECT_GE(p.values.Real("sizeDownloaded"), last);
        last = p.values.Real("sizeDownloaded");
    }
    EXPECT_LE(last, 300000);
}

TEST_F(HttpClientTest, Timeouts_EveryRequestEnds) {
    EventRecorder rec;
    buftest::WriteAll(save + "keep.txt", "old contents");
    // A server that never answers: the time-out of the request ends it.
    Call("http_set_connect_timeout", {Value(1000)});
    auto start = std::chrono::steady_clock::now();
    int hang = Call("http_get_file", {Value(s_plain.Url("http", "127.0.0.1", "/hang")), Value("keep.txt")}).Real();
    const auto* e = WaitFor(rec, hang);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(buftest::ReadAll(save + "keep.txt"), "old contents");

    // A server that keeps sending a trickle: the total time-out ends it.
    kvplatform::HttpClientSettings settings;
    settings.totalTimeoutMs = 700;
    Install(settings);
    Call("http_set_connect_timeout", {Value(60000)});
    start = std::chrono::steady_clock::now();
    int drip = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/drip"))}).Real();
    e = WaitFor(rec, drip);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
    EXPECT_EQ(e->values.Real("http_status"), 500);  // a 200 answer cut short
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Meanwhile the bytes that came were reported as progress.
    int progress = 0;
    for (const auto& p : rec.events)
        if (p.values.Real("id") == drip && p.values.Real("status") == 1) {
            ++progress;
            EXPECT_EQ(p.values.Real("contentLength"), 1000);
            EXPECT_GE(p.values.Real("sizeDownloaded"), 1);
        }
    EXPECT_GE(progress, 1);
}

TEST_F(HttpClientTest, Limits_AnnouncedLengthAndBytesInFlight) {
    EventRecorder rec;
    // An announced length over the cap fails before a byte is read.
    kvplatform::HttpClientSettings settings;
    settings.maxBodyBytes = 1000000;
    Install(settings);
    auto start = std::chrono::steady_clock::now();
    int announced = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/announce"))}).Real();
    const auto* e = WaitFor(rec, announced);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
    EXPECT_EQ(e->values.Text("result"), "The response is too large");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    for (const auto& p : rec.events) EXPECT_FALSE(p.values.Real("id") == announced && p.values.Real("status") == 1);

    // Two answers of 300000 bytes at once, with room for 400000 held: one
    // arrives whole, the other fails cleanly.
    settings = {};
    settings.maxHeldBytes = 400000;
    Install(settings);
    int a = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/big"))}).Real();
    int b = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/big"))}).Real();
    // Both transfers end before anything is handed over.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto* ea = WaitFor(rec, a);
    const auto* eb = WaitFor(rec, b);
    ASSERT_NE(ea, nullptr);
    ASSERT_NE(eb, nullptr);
    EXPECT_EQ(ea->values.Real("status") + eb->values.Real("status"), -1) << "exactly one fails";
    const auto* failed = ea->values.Real("status") == -1 ? ea : eb;
    const auto* whole = failed == ea ? eb : ea;
    EXPECT_EQ(failed->values.Text("result"), "The answers in flight would pass their memory cap");
    EXPECT_EQ(whole->values.Real("http_status"), 200);
    // Held bytes are given back: the next answer fits again.
    int c = Call("http_get_file", {Value(s_plain.Url("http", "127.0.0.1", "/big")), Value("big.bin")}).Real();
    e = WaitFor(rec, c);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), 0);
    EXPECT_EQ(buftest::ReadAll(save + "big.bin").size(), 300000u);
}

// The answer's bytes are held once on their way from the transfer to the
// result: a 300000-byte answer never costs two copies at a time. (The peak
// counts library containers only where new/delete go through the memory
// manager, i.e. not in the sanitizer build.)
TEST_F(HttpClientTest, Get_AnswerHeldOnce) {
    EventRecorder rec;
    MemoryManager::m_Peak = MemoryManager::m_Total.load();
    const int64_t before = MemoryManager::m_Peak;
    int id = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/big"))}).Real();
    const auto* e = WaitFor(rec, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), 0);
    EXPECT_LT(MemoryManager::m_Peak - before, 2 * 300000);
}

TEST_F(HttpClientTest, Progress_OnlyWhenBytesArrived) {
    // One byte every 0.2 s, delivered every 5 ms: each progress event shows
    // more bytes than the one before.
    EventRecorder rec;
    int drip = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/drip"))}).Real();
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    while (std::chrono::steady_clock::now() < until) {
        ProcessAsyncRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    double last = 0;
    int progress = 0;
    for (const auto& p : rec.events)
        if (p.values.Real("id") == drip && p.values.Real("status") == 1) {
            ++progress;
            EXPECT_GE(p.values.Real("sizeDownloaded"), last);
            last = p.values.Real("sizeDownloaded");
        }
    EXPECT_GE(progress, 2);
    kvplatform::UninstallHttpClient();
    WaitFor(rec, drip);
}

TEST_F(HttpClientTest, Uninstall_FailsRequestsStillRunning) {
    EventRecorder rec;
    int hang = Call("http_get", {Value(s_plain.Url("http", "127.0.0.1", "/hang"))}).Real();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kvplatform::UninstallHttpClient();
    const auto* e = WaitFor(rec, hang);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
    EXPECT_EQ(e->values.Text("result"), "The request was cancelled");
}

// Waits until the server's record holds `line` (woken by a poll of the file,
// at most 10 s).
bool RecordHolds(const std::string& record, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(record);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.find(line) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Each request takes the answer its kind allows: an endless answer fails as
// too large at a text's limit and at a file's, the server seeing its
// transfer ended; 20 MB passes as a file but not as a text.
TEST_F(HttpClientTest, Limits_EachRequestTakesTheAnswerOfItsKind) {
    EventRecorder rec;
    const std::string record = s_ca.dir + "limits.jsonl";
    Server server;
    ASSERT_TRUE(server.Start({"--record", record}));
    const std::string endless = server.Url("http", "127.0.0.1", "/endless");
    const std::string sized = server.Url("http", "127.0.0.1", "/sized/20000000");
    struct Case {
        const char* builtin;
        std::string url;
        const char* file;  // http_get_file's target; its result is the path
        bool whole;
    } cases[] = {
        {"http_post_string", endless, nullptr, false},
        {"http_get_file", endless, "e.bin", false},
        {"http_get", sized, nullptr, false},
        {"http_get_file", sized, "s.bin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " " + c.url);
        const int id = int(Call(c.builtin, {Value(c.url), Value(c.file != nullptr ? c.file : "a=1")}).Real());
        const auto* e = WaitFor(rec, id);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->values.Real("status"), c.whole ? 0 : -1);
        if (c.file == nullptr) {
            EXPECT_EQ(e->values.Text("result"), "The response is too large");
        }
    }
    EXPECT_EQ(buftest::ReadAll(save + "s.bin").size(), 20000000u);
    EXPECT_TRUE(RecordHolds(record, R"({"closed": "/endless"})"));
    server.Stop();
}

// A request given up fails at once as cancelled, and its transfer ends: the
// server sees its endless answer no longer taken.
TEST_F(HttpClientTest, Cancel_EndsTheTransferOfARequestGivenUp) {
    EventRecorder rec;
    const std::string record = s_ca.dir + "cancel.jsonl";
    Server server;
    ASSERT_TRUE(server.Start({"--record", record}));
    const int id =
        int(Call("http_post_string", {Value(server.Url("http", "127.0.0.1", "/trickle")), Value("")}).Real());
    ASSERT_TRUE(RecordHolds(record, R"("path": "/trickle")"));
    HTTP_Cancel(id);
    const auto* e = WaitFor(rec, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
    EXPECT_EQ(e->values.Text("result"), "The request was cancelled");
    EXPECT_TRUE(RecordHolds(record, R"({"closed": "/trickle"})"));
    // The transfer's own report still comes, once, and changes nothing.
    for (int i = 0; i < 500 && kvplatform::GetHttpClient()->Outstanding() > 0; ++i) {
        ProcessAsyncRequests();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(kvplatform::GetHttpClient()->Outstanding(), 0);
    size_t finals = 0;
    for (const auto& ev : rec.events) finals += ev.values.Real("id") == id && ev.values.Real("status") != 1;
    EXPECT_EQ(finals, 1u);
    server.Stop();
}

TEST_F(HttpClientTest, Tls_VerifiesPeerAndHostName) {
    if (!s_haveTls) GTEST_SKIP() << "openssl could not make the test certificates";
    EventRecorder rec;
    int good = Call("http_get", {Value(s_tls.Url("https", "127.0.0.1", "/hello"))}).Real();
    // The certificate names 127.0.0.1 only.
    int wrongName = Call("http_get", {Value(s_tls.Url("https", "localhost", "/hello"))}).Real();
    const auto* e = WaitFor(rec, good);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), 0);
    EXPECT_EQ(e->values.Text("result"), "hello world");
    e = WaitFor(rec, wrongName);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);

    // Without the test CA the server is not trusted.
    noCa = true;
    Install({});
    int untrusted = Call("http_get", {Value(s_tls.Url("https", "127.0.0.1", "/hello"))}).Real();
    e = WaitFor(rec, untrusted);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
    EXPECT_NE(e->values.Text("result").find("certificate"), std::string::npos) << e->values.Text("result");
}

// What goes over TLS is never repeated in clear: an https request follows
// no redirect to http, and a request with a body follows none at all (its
// answer is the redirect), so nothing reaches the plain server.
TEST_F(HttpClientTest, Tls_RedirectsStayOnHttpsAndBodiesAreNotRedirected) {
    if (!s_haveTls) GTEST_SKIP() << "openssl could not make the test certificates";
    const std::string sinkRecord = s_ca.dir + "sink.jsonl";
    Server sink;
    ASSERT_TRUE(sink.Start({"--record", sinkRecord}));
    const std::string toPlain = "http://127.0.0.1:" + std::to_string(sink.port);
    const std::string toTls = "https://127.0.0.1:" + std::to_string(s_tls.port);
    EventRecorder rec;
    for (const int status : {302, 307, 308}) {
        for (const std::string& target : {toPlain, toTls}) {
            SCOPED_TRACE(std::to_string(status) + " to " + target);
            Server mover;
            ASSERT_TRUE(mover.Start({"--cert", s_ca.dir + "server.pem", "--key", s_ca.dir + "server.key", "--move-to",
                                     target, "--move-status", std::to_string(status)}));
            const std::string url = mover.Url("https", "127.0.0.1", "/hello");
            const int get = Call("http_get", {Value(url)}).Real();
            const int post = Call("http_post_string", {Value(url), Value("user=ann&password=hunter2")}).Real();
            const auto* e = WaitFor(rec, get);
            ASSERT_NE(e, nullptr);
            if (target == toTls) {
                EXPECT_EQ(e->values.Real("status"), 0);
                EXPECT_EQ(e->values.Text("result"), "hello world");
                EXPECT_EQ(e->values.Text("url"), toTls + "/hello");
            } else {
                EXPECT_EQ(e->values.Real("status"), -1) << e->values.Text("result");
            }
            e = WaitFor(rec, post);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->values.Real("status"), 0) << e->values.Text("result");
            EXPECT_EQ(e->values.Real("http_status"), status);
            EXPECT_EQ(e->values.Text("url"), url);
            mover.Stop();
        }
    }
    sink.Stop();
    std::ifstream in(sinkRecord, std::ios::binary);
    const std::string reached((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(reached, "");
}

TEST_F(HttpClientTest, OtherProtocolsRefusedByTheClient) {
    // The built-ins check the scheme up front; the client refuses other
    // protocols on its own as well.
    EventRecorder rec;
    int id = HTTP_Get(
        "file:///etc/hostname",
        [](HTTP_REQ_CONTEXT* r, void*, int* map) {
            *map = AsyncMap_Create();
            AsyncMap_AddReal(*map, "id", r->m_id);
            AsyncMap_AddReal(*map, "status", r->m_success ? 0 : -1);
            return int(ASYNC_EVENT_HTTP);
        },
        nullptr, nullptr, 2000);
    const auto* e = WaitFor(rec, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->values.Real("status"), -1);
}

// The networking library is loaded by the first request, not with the
// client (a fresh process: other tests here load it).
TEST(HttpClientLibrary, LoadedByTheFirstRequestOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto loaded = [] { return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
    EXPECT_EXIT(
        {
            kvplatform::InstallHttpClient({});
            const bool before = loaded();
            kvplatform::GetHttpClient()->HttpGet("http://127.0.0.1:9/", 1, 1000);
            std::_Exit(!before && loaded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
