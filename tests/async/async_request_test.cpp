// Request records, their delivery as asynchronous events, and the http
// built-ins over a recording stand-in for the platform client.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "runtime/buffer/buffer_table.h"
#include "runtime/net/http_request.h"
#include "tests/support/async_event_support.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using asynctest::DeliverAll;
using asynctest::EventRecorder;
using asynctest::ListLength;
using buftest::Call;
using buftest::Ref;
using buftest::Value;

namespace {

// Waits for nothing: what the tests hand it, they complete themselves.
struct Sent {
    // Names the handler method that was called, so a test can tell http_get from http_request even
    // where both carry the method GET.
    std::string kind, url, method, body;
    std::vector<SHttpHeader> headers;
    // The handler fills a Sent by position in a braced list, so the order of these fields has to
    // match the push_back calls below.
    int32_t id, timeoutMs;
};
// Keeps a copy of what each call was given and returns at once. No answer ever comes from here: a
// test takes the id and reports the outcome itself through HTTP_RequestProgress,
// HTTP_RequestFinished or HTTP_RequestFailed.
class RecordingHandler : public IHttpRequestHandler {
public:
    void HttpGet(const char* url, int32_t id, int32_t timeoutMs) override {
        sent.push_back({"get", url, "GET", "", {}, id, timeoutMs});
    }
    void HttpPost(const char* url, const char* body, int32_t id, int32_t timeoutMs) override {
        sent.push_back({"post", url, "POST", body, {}, id, timeoutMs});
    }
    void HttpRequest(const char* url, const char* method, const std::vector<SHttpHeader>& headers, const void* body,
                     size_t length, int32_t id, int32_t timeoutMs) override {
        // A null body is recorded as "(none)", which keeps it apart from a body of length 0. The
        // explicit length also keeps any 0 bytes inside a body.
        std::string b = body ? std::string(static_cast<const char*>(body), length) : "(none)";
        sent.push_back({"request", url, method, b, headers, id, timeoutMs});
    }
    // In call order, which is what the tests index by. A later call may reallocate the vector, so
    // a reference to an element must not be used after another request.
    std::vector<Sent> sent;
};

// The map made by the latest run of Counted. That routine raises no event, so this is the only way
// for a test to check that delivery destroyed its map.
int g_countedMap = -1;
// A process callback: it hands its map back through the out-parameter and returns the event
// subtype. The user pointer is an int counter, which has to outlive the record's delivery.
int Counted(HTTP_REQ_CONTEXT*, void* user, int* map) {
    ++*static_cast<int*>(user);
    *map = g_countedMap = AsyncMap_Create();
    return 55;  // below the first asynchronous subtype
}
// Raises the same counter as Counted, reached through the record this time, so one record that is
// processed and cleaned up once brings it to 2.
void CountCleanup(HTTP_REQ_CONTEXT* record) { ++*static_cast<int*>(record->m_pUser); }

// Points the global request state at a recording handler for one test and empties the record list
// afterwards, since handler pointer, timeout and list are all globals shared between tests.
class AsyncRequests : public buftest::ScratchFolders {
protected:
    void SetUp() override {
        buftest::ScratchFolders::SetUp();
        g_pHttpRequestHandler = &handler;
        // Set anew for every test because the connect timeout test leaves another value in this
        // global; the 60000 expected of a sent request comes from here.
        g_httpConnectTimeout = 60000;
    }
    void TearDown() override {
        // The handler is a member of the fixture and dies with it, so the global pointer must not
        // survive the test.
        g_pHttpRequestHandler = nullptr;
        // Nothing may stay behind for the next test.
        HTTP_AutoMutex lock;
        // Each record is taken off the list before its clean-up and delete, because deleting a
        // record does not unlink it. The next pointer has to be read while the record still
        // exists.
        while (g_pHttpHead != nullptr) {
            HTTP_REQ_CONTEXT* r = g_pHttpHead;
            g_pHttpHead = r->m_pNext;
            if (r->m_pCleanup) r->m_pCleanup(r);
            delete r;
        }
        buftest::ScratchFolders::TearDown();
    }

    RecordingHandler handler;
};

// ---- records ---------------------------------------------------------------------

TEST_F(AsyncRequests, Record_FieldsIdsAndLinking) {
    // The id counter is global and runs on from test to test, so ids are compared with its present
    // value and not with constants.
    int32_t first = g_HTTP_ID;
    auto* a = new HTTP_REQ_CONTEXT("http://a/", 16, nullptr, nullptr, nullptr);
    auto* b = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    // The last argument asks for appending; without it a new record becomes the head of the list.
    auto* c = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(a->m_id, first);
    EXPECT_EQ(b->m_id, first + 1);
    EXPECT_EQ(c->m_id, first + 2);
    // b went to the front, c (append) to the end.
    EXPECT_EQ(g_pHttpHead, b);
    EXPECT_EQ(b->m_pNext, a);
    EXPECT_EQ(a->m_pNext, c);

    EXPECT_STREQ(a->m_pURL, "http://a/");
    EXPECT_EQ(a->m_capacity, 16);
    // The data block starts as 0xFF and not as zeros, so a text shorter than the block has no
    // terminator behind it and its end must come from the recorded length.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(a->m_pData[i], 0xFF);
    EXPECT_EQ(b->m_pData, nullptr);
    EXPECT_EQ(a->m_state, HTTP_STATE_STARTED);
    EXPECT_EQ(a->m_status, 200);
    EXPECT_EQ(a->m_length, 0);
    // -1 stands for a length not yet reported, distinct from a real length of 0.
    EXPECT_EQ(a->m_contentLength, -1);
    EXPECT_EQ(a->m_success, 0);
    EXPECT_EQ(a->m_active, 1);
    // Copied out because the record is gone when the map is looked up again: deleting the record
    // must destroy its header map too.
    int headers = a->m_responseHeaders;
    EXPECT_TRUE(AsyncMap_Exists(headers));

    // Deleting does not unlink; the fixture's tear-down unlinks the others.
    g_pHttpHead = b;
    // Bypasses a by hand, leaving b then c. Otherwise the list would still lead through the
    // deleted record when the tear-down walks it.
    b->m_pNext = c;
    delete a;
    EXPECT_FALSE(AsyncMap_Exists(headers));
}

TEST_F(AsyncRequests, SetResponseHeaders_FirstValueOfRepeatedNameWins) {
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr);
    r->SetResponseHeaders("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-A: 1\r\nX-A: 2\r\n\r\n");
    // Of the four lines given, the status line has no ": " and adds nothing, and the second X-A is
    // ignored, which leaves Content-Type and X-A.
    EXPECT_EQ(AsyncMap_Count(r->m_responseHeaders), 2);
    std::string v;
    EXPECT_TRUE(AsyncMap_FindString(r->m_responseHeaders, "Content-Type", v));
    EXPECT_EQ(v, "text/plain");
    EXPECT_TRUE(AsyncMap_FindString(r->m_responseHeaders, "X-A", v));
    EXPECT_EQ(v, "1");
    // Bare LF separates too; a value keeps its own ": ".
    r->SetResponseHeaders("Y: a: b\nZ: 3");
    EXPECT_TRUE(AsyncMap_FindString(r->m_responseHeaders, "Y", v));
    EXPECT_EQ(v, "a: b");
    // Null leaves the map as it is. Calls add up and do not replace one another: two entries from
    // the first, Y and Z from the second, four in all.
    r->SetResponseHeaders(nullptr);
    EXPECT_EQ(AsyncMap_Count(r->m_responseHeaders), 4);

    // Takes the map away beneath a live record. The next call has to report that on the console,
    // and deleting the record in the tear-down meets a map id that no longer exists.
    AsyncMap_Destroy(r->m_responseHeaders, true);
    r->SetResponseHeaders("A: 1");
    EXPECT_NE(console.find("Unable to find ResponseHeaders map\n"), std::string::npos);
}

// ---- delivery ----------------------------------------------------------------------

TEST_F(AsyncRequests, Delivery_CompletedEventsInCreationOrderThenGone) {
    EventRecorder rec;
    int m1 = AsyncMap_Create();
    AsyncMap_AddReal(m1, "n", 1);
    int m2 = AsyncMap_Create();
    AsyncMap_AddReal(m2, "n", 2);
    int id1 = CreateAsynEventWithDSMap(m1, ASYNC_EVENT_SAVE_LOAD);
    int id2 = CreateAsynEventWithDSMap(m2, ASYNC_EVENT_SAVE_LOAD);
    EXPECT_EQ(id2, id1 + 1);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 2u);
    // The values are the recorder's own copy, taken during the event; the maps themselves are
    // already destroyed here, as the checks below show.
    EXPECT_EQ(rec.events[0].values.Real("n"), 1);
    EXPECT_EQ(rec.events[1].values.Real("n"), 2);
    EXPECT_EQ(rec.events[0].map, m1);
    EXPECT_EQ(rec.events[0].subtype, ASYNC_EVENT_SAVE_LOAD);
    EXPECT_FALSE(AsyncMap_Exists(m1));
    EXPECT_FALSE(AsyncMap_Exists(m2));
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
    // A second delivery must find nothing: the count stays at 2, so a completed event is raised
    // once only.
    DeliverAll();
    EXPECT_EQ(rec.events.size(), 2u);
}

TEST_F(AsyncRequests, Delivery_SubtypeBelow60RaisesNothingButCleansUp) {
    EventRecorder rec;
    int processed = 0;
    // Counted returns 55, so no event may be raised, yet the record still has to go through its
    // callback, its clean-up and the destruction of its map.
    auto* r = new HTTP_REQ_CONTEXT(nullptr, 0, Counted, CountCleanup, &processed);
    // No transfer stands behind this record, so the test itself marks it complete to make it ready
    // for delivery.
    r->m_state = HTTP_STATE_COMPLETE;
    DeliverAll();
    EXPECT_EQ(processed, 2);  // process and clean-up
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(ListLength(), 0);
    EXPECT_FALSE(AsyncMap_Exists(g_countedMap));
}

TEST_F(AsyncRequests, Delivery_BufferOfCompletedEventFreedAfterEvent) {
    EventRecorder rec;
    int buffer = CreateBuffer(8, eBuffer_Format_Fixed, 1);
    static int s_buffer;
    static bool s_aliveDuringEvent;
    // The callback below captures nothing, so the buffer's id goes in, and the result comes out,
    // through statics.
    s_buffer = buffer;
    rec.onEvent = [](int, int) { s_aliveDuringEvent = GetIBuffer(s_buffer) != nullptr; };
    // The buffer now belongs to the event: delivery frees it after the callback, and so the test
    // never calls FreeIBuffer.
    CreateAsynEventWithDSMapAndBuffer(AsyncMap_Create(), buffer, ASYNC_EVENT_NETWORKING);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_TRUE(s_aliveDuringEvent);
    EXPECT_EQ(GetIBuffer(buffer), nullptr);
}

TEST_F(AsyncRequests, Delivery_ProgressOncePerPassAndInactiveSkipped) {
    EventRecorder rec;
    int id = Call("http_get", {Value("http://example.test/big")}).Real();
    int idleDelivered = 0;
    // Complete but inactive: delivery has to leave it in the list and must not run its callback
    // until m_active is set again.
    auto* idle = new HTTP_REQ_CONTEXT(nullptr, 0, Counted, nullptr, &idleDelivered);
    idle->m_active = 0;
    idle->m_state = HTTP_STATE_COMPLETE;
    // A completed record ahead of the one in progress makes the walk restart.
    CreateAsynEventWithDSMap(AsyncMap_Create(), ASYNC_EVENT_SYSTEM);

    // The last argument is the number of bytes just received, not a running total, so 300 and then
    // 200 are reported as 500 of 1000.
    HTTP_RequestProgress(id, 1000, 300);
    HTTP_RequestProgress(id, 1000, 200);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 2u);
    // Looks the progress event up by subtype, so that the test does not depend on which of the two
    // events came first.
    const auto& p = rec.events[0].subtype == ASYNC_EVENT_HTTP ? rec.events[0] : rec.events[1];
    EXPECT_EQ(p.subtype, ASYNC_EVENT_HTTP);
    EXPECT_EQ(p.values.Real("id"), id);
    // Status 1 means still receiving; a finished transfer gives 0 and a failed one -1.
    EXPECT_EQ(p.values.Real("status"), 1);
    EXPECT_EQ(p.values.Text("url"), "http://example.test/big");
    EXPECT_EQ(p.values.Real("contentLength"), 1000);
    EXPECT_EQ(p.values.Real("sizeDownloaded"), 500);
    EXPECT_FALSE(AsyncMap_Exists(p.map));
    EXPECT_EQ(ListLength(), 2);  // the request in progress and the inactive record
    EXPECT_EQ(idleDelivered, 0);

    // With the record active again and the request finished, one more delivery empties the list,
    // and the idle callback has run exactly once.
    idle->m_active = 1;
    HTTP_RequestFinished(id, 200, "", nullptr, "x", 1);
    DeliverAll();
    EXPECT_EQ(ListLength(), 0);
    EXPECT_EQ(idleDelivered, 1);
}

// A request that is receiving reports its progress in every pass, also
// when no byte came since the last one; the progress map's routine serves as
// a process callback of its own.
TEST_F(AsyncRequests, Delivery_ProgressInEveryPassWhileReceiving) {
    EventRecorder rec;
    const int id = Call("http_get", {Value("http://example.test/slow")}).Real();
    HTTP_RequestProgress(id, 1000, 300);
    // No byte arrives between these passes, yet each one raises an event, and all three carry the
    // same 300.
    for (int pass = 0; pass < 3; ++pass) DeliverAll();
    ASSERT_EQ(rec.events.size(), 3u);
    for (const auto& e : rec.events) {
        EXPECT_EQ(e.subtype, ASYNC_EVENT_HTTP);
        EXPECT_EQ(e.values.Real("id"), id);
        EXPECT_EQ(e.values.Real("sizeDownloaded"), 300);
        EXPECT_FALSE(AsyncMap_Exists(e.map));
    }
    HTTP_RequestFinished(id, 200, "", nullptr, "x", 1);
    DeliverAll();

    rec.events.clear();
    // A record made by hand, without http_get, so that url and contentLength in the event can only
    // come from the record's own fields.
    auto* record = new HTTP_REQ_CONTEXT("http://example.test/u", 0, HttpCreateUpdateMap, nullptr, nullptr);
    record->m_state = HTTP_STATE_COMPLETE;
    record->m_contentLength = 9;
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].subtype, ASYNC_EVENT_HTTP);
    EXPECT_EQ(rec.events[0].values.Text("url"), "http://example.test/u");
    EXPECT_EQ(rec.events[0].values.Real("contentLength"), 9);
    // The record is complete and the status is still 1: the value belongs to the progress map's
    // routine and does not follow the record's state.
    EXPECT_EQ(rec.events[0].values.Real("status"), 1);
    EXPECT_EQ(ListLength(), 0);
}

TEST_F(AsyncRequests, Delivery_EventMayStartNewRequests) {
    EventRecorder rec;
    rec.onEvent = [](int subtype, int) {
        // Only the system event starts another one. Without the test of the subtype, each new
        // event would create the next without end.
        if (subtype == ASYNC_EVENT_SYSTEM) CreateAsynEventWithDSMap(AsyncMap_Create(), ASYNC_EVENT_SAVE_LOAD);
    };
    CreateAsynEventWithDSMap(AsyncMap_Create(), ASYNC_EVENT_SYSTEM);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 2u);
    EXPECT_EQ(rec.events[1].subtype, ASYNC_EVENT_SAVE_LOAD);
}

// Maps and events are created from four threads with no lock held by the caller, so the map table
// and the record list have to guard themselves.
TEST_F(AsyncRequests, CompletedEvents_FromManyThreadsGetDistinctIds) {
    EventRecorder rec;
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kEach; ++i) {
                int map = AsyncMap_Create();
                AsyncMap_AddReal(map, "n", i);
                CreateAsynEventWithDSMap(map, ASYNC_EVENT_SAVE_LOAD);
            }
        });
    // Joining first means that all 200 maps exist at the same time, so no id can have been freed
    // and given out again before the comparison.
    for (auto& t : threads) t.join();
    DeliverAll();
    ASSERT_EQ(rec.events.size(), size_t(kThreads * kEach));
    // An id handed to two threads would collapse to one entry here and leave the set smaller than
    // 200.
    std::set<int> maps;
    for (auto& e : rec.events) maps.insert(e.map);
    EXPECT_EQ(maps.size(), size_t(kThreads * kEach));
    EXPECT_EQ(ListLength(), 0);
}

// ---- http built-ins ------------------------------------------------------------------

TEST_F(AsyncRequests, HttpBuiltins_RefuseOtherSchemes) {
    EventRecorder rec;
    int32_t before = g_HTTP_ID;
    for (const char* url : {"ftp://h/x", "HTTP://h/x", "Https://h/x", "", "file:///etc/passwd"}) {
        EXPECT_EQ(Call("http_get", {Value(url)}).Real(), -1) << url;
        EXPECT_EQ(Call("http_post_string", {Value(url), Value("a=1")}).Real(), -1) << url;
        EXPECT_EQ(Call("http_get_file", {Value(url), Value("f.txt")}).Real(), -1) << url;
        EXPECT_EQ(Call("http_request", {Value(url), Value("GET"), Value(-1), Value("")}).Real(), -1) << url;
    }
    // A refused call uses up no id and creates no record, so no event will follow; the returned -1
    // is all the script gets.
    EXPECT_EQ(g_HTTP_ID, before);
    EXPECT_TRUE(handler.sent.empty());
    DeliverAll();
    EXPECT_TRUE(rec.events.empty());
}

TEST_F(AsyncRequests, HttpBuiltins_ConsecutiveIdsAndTimeoutPassed) {
    int a = Call("http_get", {Value("http://h/a")}).Real();
    int b = Call("http_post_string", {Value("https://h/b"), Value("k=v&x=1")}).Real();
    // Both built-ins draw on the same id counter, so a script can match events to requests by id
    // whichever call made them.
    EXPECT_EQ(b, a + 1);
    ASSERT_EQ(handler.sent.size(), 2u);
    EXPECT_EQ(handler.sent[0].kind, "get");
    EXPECT_EQ(handler.sent[0].id, a);
    EXPECT_EQ(handler.sent[0].timeoutMs, 60000);
    EXPECT_EQ(handler.sent[1].kind, "post");
    EXPECT_EQ(handler.sent[1].body, "k=v&x=1");
    EXPECT_EQ(handler.sent[1].id, b);
}

TEST_F(AsyncRequests, ConnectTimeout_ClampedAndConvertedToSeconds) {
    struct Case {
        double set;
        // Values are cut to whole milliseconds and held between 1 and 600000: 1.9 becomes 1, 0 and
        // -5 are raised to 1, and 700000 comes down to 600000.
        int32_t stored;
    } cases[] = {{0, 1}, {-5, 1}, {1.9, 1}, {2, 2}, {1500, 1500}, {600000, 600000}, {700000, 600000}};
    for (const Case& c : cases) {
        Call("http_set_connect_timeout", {Value(c.set)});
        Value got = Call("http_get_connect_timeout");
        // The kind is checked first because the next line reads the 32-bit member of the value
        // directly.
        EXPECT_EQ(got.Kind(), VALUE_INT32);
        EXPECT_EQ(got.v.v32, c.stored) << c.set;
    }
    Call("http_get", {Value("http://h/")});
    // The last case set 700000, so this shows that the clamped value, not the one asked for,
    // reaches the client.
    EXPECT_EQ(handler.sent.back().timeoutMs, 600000);

    EXPECT_EQ(HTTP_TimeoutSeconds(0), 0);
    EXPECT_EQ(HTTP_TimeoutSeconds(1), 1);
    EXPECT_EQ(HTTP_TimeoutSeconds(1000), 1);
    // Rounds up, so a timeout is never shortened: 1000 ms is 1 second, 1001 ms already 2. Zero
    // stays zero.
    EXPECT_EQ(HTTP_TimeoutSeconds(1001), 2);
    EXPECT_EQ(HTTP_TimeoutSeconds(1500), 2);
    EXPECT_EQ(HTTP_TimeoutSeconds(600000), 600);
    EXPECT_EQ(Call("http_get_request_crossorigin").Text(), "");
}

TEST_F(AsyncRequests, HttpGet_ResultMapAndHeadersLiveOnlyDuringEvent) {
    EventRecorder rec;
    int id = Call("http_get", {Value("http://h/missing")}).Real();
    // A body shorter than the data block and without a 0 byte.
    HTTP_RequestFinished(id, 404, "Content-Type: text/html\r\nX-Req: 7\r\n", "http://h/final", "Not here", 8);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    const auto& e = rec.events[0];
    EXPECT_EQ(e.subtype, ASYNC_EVENT_HTTP);
    EXPECT_EQ(e.values.Real("id"), id);
    EXPECT_EQ(e.values.Text("url"), "http://h/final");
    EXPECT_EQ(e.values.Text("result"), "Not here");
    EXPECT_EQ(e.values.Real("http_status"), 404);
    EXPECT_EQ(e.values.Real("status"), 0);  // the transfer itself succeeded
    // A text answer carries no contentLength; progress events and answers into a buffer do.
    EXPECT_FALSE(e.values.Has("contentLength"));
    // Noted by the recorder during the event, since the nested header map is destroyed along with
    // the event's own map afterwards.
    EXPECT_TRUE(e.headersExisted);
    EXPECT_EQ(e.headers.Text("X-Req"), "7");
    EXPECT_FALSE(AsyncMap_Exists(int(e.values.Real("response_headers"))));
    EXPECT_FALSE(AsyncMap_Exists(e.map));
}

TEST_F(AsyncRequests, HttpFailure_Status200Becomes500AndErrorIsResult) {
    EventRecorder rec;
    int a = Call("http_post_string", {Value("http://h/"), Value("x")}).Real();
    int b = Call("http_get", {Value("http://h/")}).Real();
    // A failure that arrives with status 200 is turned into 500, so a script looking only at
    // http_status does not take it for a success. The 0 of the second request is passed on
    // unchanged.
    HTTP_RequestFailed(a, 200, nullptr, nullptr, "Connection reset");
    HTTP_RequestFailed(b, 0, nullptr, nullptr, "Timeout was reached");
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 2u);
    for (const auto& e : rec.events) {
        EXPECT_EQ(e.values.Real("status"), -1);
        // Matches each event to its request by id, so the order of delivery does not matter.
        if (e.values.Real("id") == a) {
            EXPECT_EQ(e.values.Real("http_status"), 500);
            EXPECT_EQ(e.values.Text("result"), "Connection reset");
        } else {
            EXPECT_EQ(e.values.Real("http_status"), 0);
            EXPECT_EQ(e.values.Text("result"), "Timeout was reached");
        }
    }
    EXPECT_NE(console.find("Download Error : Connection reset\n"), std::string::npos);
    EXPECT_NE(console.find("http request failed yet has success response code\n"), std::string::npos);
}

TEST_F(AsyncRequests, HttpWithoutClient_FailsAtOnce) {
    EventRecorder rec;
    g_pHttpRequestHandler = nullptr;
    int id = Call("http_get", {Value("http://h/")}).Real();
    // Unlike a refused scheme, a missing client still yields a valid id, and the failure follows
    // as an event with status -1.
    EXPECT_GE(id, 0);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("status"), -1);
    EXPECT_EQ(ListLength(), 0);
}

TEST_F(AsyncRequests, HttpGetFile_WritesOnlyASuccessfulAnswer) {
    EventRecorder rec;
    std::string path = save + "dl/sub/file.txt";
    int ok = Call("http_get_file", {Value("http://h/f"), Value("dl/sub/file.txt")}).Real();
    EXPECT_TRUE(buftest::Exists(save + "dl/sub"));  // folders made at once
    HTTP_RequestFinished(ok, 200, "", nullptr, "new contents", 12);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("status"), 0);
    // For a download to a file the result is the full path of the file, not the body.
    EXPECT_EQ(rec.events[0].values.Text("result"), path);
    EXPECT_EQ(buftest::ReadAll(path), "new contents");

    // A failed transfer and an error status leave the file as it was.
    int failed = Call("http_get_file", {Value("http://h/f"), Value("dl/sub/file.txt")}).Real();
    int missing = Call("http_get_file", {Value("http://h/f"), Value("dl/sub/file.txt")}).Real();
    HTTP_RequestFailed(failed, 0, nullptr, nullptr, "Timeout was reached");
    HTTP_RequestFinished(missing, 404, "", nullptr, "<html>404</html>", 16);
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 3u);
    EXPECT_EQ(rec.events[1].values.Real("status"), -1);
    // The transfer itself worked, but the 404 counts as a failure here, whereas http_get reports
    // status 0 for the same answer. Otherwise the error page would replace the file.
    EXPECT_EQ(rec.events[2].values.Real("status"), -1);
    EXPECT_EQ(buftest::ReadAll(path), "new contents");

    // A name outside the save area is refused: nothing is written anywhere.
    int refused = Call("http_get_file", {Value("http://h/f"), Value("/tmp/kv_http_outside.txt")}).Real();
    HTTP_RequestFinished(refused, 200, "", nullptr, "x", 1);
    DeliverAll();
    // The client's answer was a plain 200, so the -1 comes from the refused name alone.
    EXPECT_EQ(rec.events.back().values.Real("status"), -1);
    EXPECT_FALSE(buftest::Exists("/tmp/kv_http_outside.txt"));
}

TEST_F(AsyncRequests, SplitRequestHeaders_OnlyTwoPartLines) {
    // Lines end at CR LF and must split at ": " into exactly two parts. "B: x: y" gives three and
    // is dropped, as is the empty line, which leaves A and C. SetResponseHeaders differs: it keeps
    // a further ": " as part of the value.
    auto h = HTTP_SplitRequestHeaders("A: 1\r\nB: x: y\r\n\r\nC: 3");
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].name, "A");
    EXPECT_EQ(h[0].value, "1");
    EXPECT_EQ(h[1].name, "C");
    EXPECT_EQ(h[1].value, "3");
    // A lone LF would start a header of its own on the wire.
    EXPECT_TRUE(HTTP_SplitRequestHeaders("X: 1\nInjected: 2").empty());
    // Three ways to fail: no separator at all, an empty name, and a colon without the space after
    // it.
    EXPECT_TRUE(HTTP_SplitRequestHeaders("NoSeparator\r\n: empty name\r\nColon:nospace").empty());
    EXPECT_TRUE(HTTP_SplitRequestHeaders(nullptr).empty());

    EXPECT_TRUE(HTTP_IsValidMethod("PATCH"));
    // The method opens the request line, where a space or a line break would end it early and let
    // the rest pass as further request text.
    EXPECT_FALSE(HTTP_IsValidMethod("GET /x HTTP/1.1\r\nHost: y\r\n\r\nGET"));
    EXPECT_FALSE(HTTP_IsValidMethod(""));
    EXPECT_FALSE(HTTP_IsValidMethod("PO ST"));
}

TEST_F(AsyncRequests, HttpRequest_HeadersFromMapAndContentLength) {
    int headers = AsyncMap_Create();
    AsyncMap_AddString(headers, "X-Token", "abc");
    // Written in lower case and as a number: the name is matched without regard to case for
    // limiting the body, and the value 5 has to come out as the text "5".
    AsyncMap_AddReal(headers, "content-length", 5);
    int buffer = CreateBuffer(16, eBuffer_Format_Grow, 1);
    // Only 10 of the 16 bytes are written, and a body without a smaller limit ends there, not at
    // the buffer's size.
    Buffer_Write_Array(buffer, reinterpret_cast<const unsigned char*>("0123456789"), 10);

    int id =
        Call("http_request", {Value("http://h/up"), Value("PUT"), Ref(0x2000002, headers), Ref(BUFFER_REF_TAG, buffer)})
            .Real();
    ASSERT_EQ(handler.sent.size(), 1u);
    // Valid only until the next request, which may move the vector's elements; the checks further
    // down index the vector afresh.
    const Sent& s = handler.sent[0];
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.method, "PUT");
    // The header's 5 cuts the 10 written bytes down to the first five.
    EXPECT_EQ(s.body, "01234");
    ASSERT_EQ(s.headers.size(), 2u);
    EXPECT_EQ(s.headers[0].name, "X-Token");
    EXPECT_EQ(s.headers[1].name, "content-length");
    EXPECT_EQ(s.headers[1].value, "5");

    // The exact name is written with the length actually sent.
    int exact = AsyncMap_Create();
    AsyncMap_AddString(exact, "Content-Length", "100");
    Call("http_request", {Value("http://h/up"), Value("POST"), Ref(0x2000002, exact), Ref(BUFFER_REF_TAG, buffer)});
    // A length of 100 cannot stretch the body: the 10 bytes present are sent and the header is
    // rewritten from "100" to "10".
    EXPECT_EQ(handler.sent[1].body, "0123456789");
    ASSERT_EQ(handler.sent[1].headers.size(), 1u);
    EXPECT_EQ(handler.sent[1].headers[0].value, "10");

    // Text bodies; no header map; a missing buffer sends no body.
    Call("http_request", {Value("http://h/t"), Value("POST"), Value(-1), Value("a=1&b=2")});
    EXPECT_EQ(handler.sent[2].body, "a=1&b=2");
    EXPECT_TRUE(handler.sent[2].headers.empty());
    Call("http_request", {Value("http://h/t"), Value("POST"), Ref(0x2000002, headers), Value("abcdefgh")});
    // The first map is used again, and its limit of 5 applies to text bodies as well: "abcdefgh"
    // becomes "abcde".
    EXPECT_EQ(handler.sent[3].body, "abcde");
    Call("http_request", {Value("http://h/t"), Value("DELETE"), Value(-1), Ref(BUFFER_REF_TAG, 999)});
    // The handler received a null body, not an empty one.
    EXPECT_EQ(handler.sent[4].body, "(none)");

    // http_request takes over neither the header maps nor the body buffer, so the caller frees
    // them.
    FreeIBuffer(buffer);
    AsyncMap_Destroy(headers, true);
    AsyncMap_Destroy(exact, true);
}

// An entry whose name or value holds CR or LF would add header lines of its
// own once joined; it is dropped whole, with a console line.
TEST_F(AsyncRequests, HttpRequest_HeaderEntriesWithLineBreaksDropped) {
    int headers = AsyncMap_Create();
    AsyncMap_AddString(headers, "X-Good", "ok");
    AsyncMap_AddString(headers, "X-Evil", "v\r\nHost: attacker");
    AsyncMap_AddString(headers, "X-Lf", "a\nInjected: 1");
    AsyncMap_AddString(headers, "X-Cr", "a\rInjected: 2");
    // The break is in the name this time; both halves of an entry have to be checked.
    AsyncMap_AddString(headers, "X-Name\r\nHost", "attacker");
    Call("http_request", {Value("http://h/"), Value("GET"), Ref(0x2000002, headers), Value(-1)});
    ASSERT_EQ(handler.sent.size(), 1u);
    ASSERT_EQ(handler.sent[0].headers.size(), 1u);
    EXPECT_EQ(handler.sent[0].headers[0].name, "X-Good");
    EXPECT_EQ(handler.sent[0].headers[0].value, "ok");
    size_t lines = 0;
    // Counts the console's refusals, one for each of the four dropped entries. Starting again at
    // at + 1 keeps the search from finding the same one twice.
    for (size_t at = console.find("refused"); at != std::string::npos; at = console.find("refused", at + 1)) ++lines;
    EXPECT_EQ(lines, 4u) << console;
    AsyncMap_Destroy(headers, true);
}

TEST_F(AsyncRequests, HttpRequest_AnswerIntoEmptyBuffer) {
    EventRecorder rec;
    // Nothing is written to it, so there is no body to send and the buffer serves to receive the
    // answer instead. At 4 bytes it has to grow for the 10 that arrive.
    int buffer = CreateBuffer(4, eBuffer_Format_Grow, 1);
    int id = Call("http_request", {Value("http://h/bin"), Value("GET"), Value(-1), Ref(BUFFER_REF_TAG, buffer)}).Real();
    // The count marks the buffer as in use while the request is under way; it has to be back at 0
    // before the event runs.
    EXPECT_EQ(GetIBuffer(buffer)->m_asyncUseCount, 1);
    EXPECT_EQ(handler.sent[0].body, "(none)");
    // The zeros between the values would cut the answer short if its end were sought as in a text
    // and not taken from the length given.
    const unsigned char answer[] = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0};
    HTTP_RequestFinished(id, 200, "", nullptr, answer, sizeof answer);
    // The event's script may delete the buffer: it is no longer in use.
    static int s_buffer, s_usersDuringEvent;
    s_buffer = buffer;
    s_usersDuringEvent = -1;
    rec.onEvent = [](int, int) { s_usersDuringEvent = GetIBuffer(s_buffer)->m_asyncUseCount; };
    DeliverAll();
    EXPECT_EQ(s_usersDuringEvent, 0);
    ASSERT_EQ(rec.events.size(), 1u);
    const auto& e = rec.events[0];
    EXPECT_EQ(e.values.Real("result"), 10);  // position after the bytes
    EXPECT_EQ(e.values.Real("contentLength"), 10);
    EXPECT_EQ(e.values.Real("sizeDownloaded"), 10);
    EXPECT_EQ(e.values.Real("status"), 0);
    IBuffer* b = GetIBuffer(buffer);
    EXPECT_EQ(b->m_asyncUseCount, 0);
    EXPECT_GE(b->m_size, 10u);
    EXPECT_EQ(memcmp(b->m_pData, answer, sizeof answer), 0);
    EXPECT_EQ(b->m_position, 10u);
    // The buffer outlives the event, unlike one handed to CreateAsynEventWithDSMapAndBuffer, and
    // is still the caller's to free.
    FreeIBuffer(buffer);
}

TEST_F(AsyncRequests, HttpRequest_InvalidMethodFails) {
    EventRecorder rec;
    Call("http_request", {Value("http://h/"), Value("GET / HTTP/1.1\r\nX: y"), Value(-1), Value("")});
    // The method is checked before the client is called, so nothing is sent; the script learns of
    // it from an event with status -1.
    EXPECT_TRUE(handler.sent.empty());
    DeliverAll();
    ASSERT_EQ(rec.events.size(), 1u);
    EXPECT_EQ(rec.events[0].values.Real("status"), -1);
}

TEST_F(AsyncRequests, LateReportForDeliveredRecordChangesNothing) {
    EventRecorder rec;
    int id = Call("http_get", {Value("http://h/")}).Real();
    HTTP_RequestFinished(id, 200, "", nullptr, "a", 1);
    DeliverAll();
    // The record was deleted when its event was delivered, so the id matches nothing now. Both
    // late reports must be dropped without creating a record or raising a second event.
    HTTP_RequestFinished(id, 200, "", nullptr, "b", 1);
    HTTP_RequestProgress(id, 5, 5);
    DeliverAll();
    EXPECT_EQ(rec.events.size(), 1u);
}

}  // namespace
