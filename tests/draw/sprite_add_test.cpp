// Run-time sprite loading: strips trimmed into frame entries, the
// asynchronous pipeline from file bytes to a decoded request (on real job
// workers), and the URL callbacks' event maps through the HTTP delivery.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_client.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/net/http_request.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "tests/skeleton/skeleton_fixture.h"
#include "tests/support/async_event_support.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/save_and_game_folders.h"

namespace {

// RGBA pixels, all clear, with opaque rectangles put in.
struct Strip {
    int width, height;
    std::vector<uint8_t> rgba;
    Strip(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    // Both corners are included: Opaque(5, 2, 9, 4) marks 5 by 3 pixels. Only alpha is written and
    // the colour stays black, since these tests depend on alpha alone.
    void Opaque(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) rgba[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = 255;
    }
};

// Writes a whole entry as one line, so that a failed comparison shows every field at once: place
// and size on the page, offset inside the frame, crop size, full frame size and page number.
std::string Entry(const VXTPageEntry& e) {
    return std::to_string(e.x) + "," + std::to_string(e.y) + " " + std::to_string(e.w) + "x" + std::to_string(e.h) +
           " off " + std::to_string(e.xOffset) + "," + std::to_string(e.yOffset) + " crop " +
           std::to_string(e.cropWidth) + "x" + std::to_string(e.cropHeight) + " of " + std::to_string(e.originalWidth) +
           "x" + std::to_string(e.originalHeight) + " page " + std::to_string(e.texturePage);
}

TEST(SpriteAddTrim, FramesAreTrimmedToTheirOpaquePixels) {
    // 100 wide, 3 frames: 33 each; the last column belongs to no frame.
    Strip s(100, 10);
    s.Opaque(5, 2, 9, 4);    // frame 0
    s.Opaque(99, 0, 99, 9);  // ignored
    s.Opaque(66, 9, 98, 9);  // frame 2, up to its last column
    VXTPageEntry e[3];
    // The box is ordered left, right, top, bottom, with the last pixel included. Below, -34 and -1
    // come from the clear frame, 32 from frame 2 (offset 0 plus width 33, less 1) and 9 from that
    // frame's only row.
    float box[4];
    ASSERT_TRUE(SpriteAdd_TrimFrames(s.rgba.data(), s.width, s.height, 3, e, box));
    EXPECT_EQ(Entry(e[0]), "5,2 5x3 off 5,2 crop 5x3 of 33x10 page -1");
    // A clear frame still gets an entry, 2 by 2 at (-1, -1). Its offset is counted from the
    // frame's own left edge at column 33, which gives -1 - 33 = -34.
    EXPECT_EQ(Entry(e[1]), "-1,-1 2x2 off -34,-1 crop 2x2 of 33x10 page -1") << "a clear frame";
    // Frame 2 begins at column 66, so its offset is 0 although the entry sits at 66 on the page.
    EXPECT_EQ(Entry(e[2]), "66,9 33x1 off 0,9 crop 33x1 of 33x10 page -1");
    // The union of the entries in frame coordinates (the clear frame too).
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{-34, 32, -1, 9}));

    // A strip without rows is accepted and its frames count as clear. Frames are 8 / 2 = 4 wide,
    // so the second one has the offset -1 - 4 = -5.
    Strip empty(8, 0);
    ASSERT_TRUE(SpriteAdd_TrimFrames(empty.rgba.data(), 8, 0, 2, e, box));
    EXPECT_EQ(Entry(e[1]), "-1,-1 2x2 off -5,-1 crop 2x2 of 4x0 page -1");
    // No pixels are passed along, so the refusal has to come before any pixel is read.
    EXPECT_FALSE(SpriteAdd_TrimFrames(nullptr, 40000, 1, 1, e, box)) << "no 16-bit entry holds it";
}

// Accepts requests without sending anything, so a request stays open until the test ends it itself
// through HTTP_RequestFinished. The addresses used with it are never contacted.
class IgnoringHandler : public IHttpRequestHandler {
public:
    void HttpGet(const char*, int32_t id, int32_t) override { ids.push_back(id); }
    void HttpPost(const char*, const char*, int32_t, int32_t) override {}
    void HttpRequest(const char*, const char*, const std::vector<SHttpHeader>&, const void*, size_t, int32_t,
                     int32_t) override {}
    std::vector<int32_t> ids;
};

// Graphics calls do nothing here, but the job workers are real threads: decoding runs beside the
// test, while Process and the event delivery run on the test's own thread.
class SpriteAdd : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        m_jobs = new JobManager();
        m_jobs->Init(4);
        // The job manager is published before the texture load manager is created, and teardown
        // undoes the two in reverse order.
        g_pJobMan = m_jobs;
        TextureLoadManager_Create();
        g_pHttpRequestHandler = &m_http;
    }
    void TearDown() override {
        // The handler is unhooked before anything else, and the events still queued are delivered
        // while the managers exist.
        g_pHttpRequestHandler = nullptr;
        asynctest::DeliverAll();
        TextureLoadManager_Destroy();
        // The workers are stopped before their manager is deleted.
        m_jobs->Terminate();
        delete m_jobs;
        g_pJobMan = nullptr;
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    // Queues a request for sprite 7 named "strip.png". No such file is needed: the tests hand in
    // the bytes through SpriteAddAsyncLoadFunc, and the name and the 7 come back in the event. The
    // caller never deletes the request; it is left to the texture load manager.
    static SSpriteLoadRequest* Queue(int frames, bool prefetch) {
        auto* r = new SSpriteLoadRequest("strip.png", 7, frames, 0, 0, prefetch);
        g_pTexLoadMan->ProcessSpriteLoadRequest(r, true);
        return r;
    }
    // Waits (bounded) for a worker to move the request past its loading states.
    static int WaitDecoded(int id) {
        // Up to 5000 sleeps of a millisecond, so at least five seconds before giving up. The
        // result is -1 when the request no longer exists, 1 when it is still loading at the end,
        // and otherwise the state it reached.
        for (int i = 0; i < 5000; ++i) {
            {
                // The lock covers the lookup and the reads of the state, since the pointer is only
                // good while the manager cannot change its list. The inner block ends before the
                // sleep, so that other threads are not held up by it.
                TextureLoadManager::LockHelper lock(g_pTexLoadMan);
                const SSpriteLoadRequest* r = g_pTexLoadMan->GetSpriteLoadRequest(id);
                if (r == nullptr) return -1;
                if (r->m_state.load() != 1) return r->m_state.load();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;
    }
    // The writer only writes to files, so the bytes take a detour through a temporary one. The
    // running test's name is part of the path, which keeps tests running side by side from sharing
    // it.
    static std::vector<uint8_t> Png(const Strip& s) {
        const std::string path = ::testing::TempDir() + "kvspriteadd_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png";
        EXPECT_TRUE(WritePNGFile(path.c_str(), s.rgba.data(), s.width, s.height));
        FILE* f = std::fopen(path.c_str(), "rb");
        // The buffer also sets the limit: a file of more than 64 KiB would be cut short, which the
        // small strips here never reach.
        std::vector<uint8_t> bytes(1 << 16);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        std::remove(path.c_str());
        return bytes;
    }
    // SpriteAddAsyncLoadFunc takes over the buffer it is given, so each call needs its own block
    // from the runtime's allocator; the vector's memory cannot be passed.
    static uint8_t* Copy(const std::vector<uint8_t>& bytes) {
        auto* copy = static_cast<uint8_t*>(KV_ALLOC(bytes.size()));
        std::memcpy(copy, bytes.data(), bytes.size());
        return copy;
    }

    JobManager* m_jobs = nullptr;
    IgnoringHandler m_http;
};

TEST_F(SpriteAdd, FileBytesAreDecodedAndTrimmedOnAWorker) {
    // Two frames of 4 by 4: the first holds a 2 by 2 block at (1, 1), the second is fully opaque,
    // so it shows that a full frame keeps its size.
    Strip s(8, 4);
    s.Opaque(1, 1, 2, 2);
    s.Opaque(4, 0, 7, 3);
    const std::vector<uint8_t> png = Png(s);
    for (bool prefetch : {false, true}) {
        SSpriteLoadRequest* r = Queue(2, prefetch);
        // The id is read before the bytes are handed over, because from then on a worker may be
        // changing the request.
        const int id = r->m_id;
        SpriteAddAsyncLoadFunc(Copy(png), uint32_t(png.size()), id);
        // A decoded request rests in state 6 with or without prefetch, until Process is run on
        // this thread.
        ASSERT_EQ(WaitDecoded(id), 6);
        ASSERT_NE(r->m_ppFrames, nullptr);
        EXPECT_EQ(Entry(*r->m_ppFrames[0]), "1,1 2x2 off 1,1 crop 2x2 of 4x4 page -1");
        EXPECT_EQ(Entry(*r->m_ppFrames[1]), "4,0 4x4 off 0,0 crop 4x4 of 4x4 page -1");
        // Frame 0 alone would give 1 to 2 on both axes; the full frame 1 widens the box to 0 to 3.
        EXPECT_EQ(std::vector<float>(r->m_bbox, r->m_bbox + 4), (std::vector<float>{0, 3, 0, 3}));
        EXPECT_EQ(r->m_decodedWidth, 8);
        EXPECT_EQ(r->m_pDecoded != nullptr, prefetch) << "pixels are kept only to prefetch";
        // The request is ended before the next round queues another under the same sprite number.
        // The passes after it give the manager time to drop it.
        g_pTexLoadMan->AbortSpriteLoadRequest(r);
        for (int i = 0; i < 3; ++i) g_pTexLoadMan->Process();
    }
}

TEST_F(SpriteAdd, FailedReadsAndDecodesEndTheirRequests) {
    asynctest::EventRecorder events;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: the read failed
        int status;
    };
    // A failed read and a failed decode have different statuses, -4 and -5. The last case starts
    // with a valid PNG signature but breaks off soon after it, so it gets past a check of the
    // first bytes and has to fail in the decoder.
    const Case cases[] = {
        {"file not read", {}, -4},
        {"not an image", {'h', 'e', 'l', 'l', 'o'}, -5},
        {"a broken PNG", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0}, -5},
    };
    for (const Case& c : cases) {
        SSpriteLoadRequest* r = Queue(1, false);
        const int id = r->m_id;
        // A failed read is reported as a null pointer with size 0.
        SpriteAddAsyncLoadFunc(c.bytes.empty() ? nullptr : Copy(c.bytes), uint32_t(c.bytes.size()), id);
        // Any way out of the loading state will do here; which failure it was is read from the
        // event.
        EXPECT_NE(WaitDecoded(id), 1) << c.what;
        // The order matters: Process ends the request and queues its event, and only then is there
        // something for DeliverAll to deliver.
        for (int i = 0; i < 3; ++i) g_pTexLoadMan->Process();
        asynctest::DeliverAll();
        ASSERT_FALSE(events.events.empty()) << c.what;
        // The recorder lives across all cases and its events pile up, so the last one belongs to
        // this case.
        EXPECT_EQ(events.events.back().values.Real("status"), c.status) << c.what;
        EXPECT_EQ(events.events.back().values.Text("filename"), "strip.png") << c.what;
    }
    // Bytes for a request that is gone are dropped (ASan sees a leak otherwise).
    SpriteAddAsyncLoadFunc(Copy({1, 2, 3}), 3, 123456);
}

TEST_F(SpriteAdd, ResponsesReportTheirStatusAndOnlyALoadedSpriteIsSuccess) {
    asynctest::EventRecorder events;
    // sprite_add's callback: bytes that arrived with a 404 are no success.
    auto* add = static_cast<SSpriteAddRequest*>(KV_ALLOC(sizeof(SSpriteAddRequest)));
    *add = SSpriteAddRequest{3, 1, 0, 0, 0};
    // The request data goes along with a cleanup function, and the test does not free it.
    const int id = HTTP_Get("http://127.0.0.1:1/none.png", ASYNCFunc_SpriteAdd, ASYNCFunc_SpriteCleanup, add, 1000);
    const char page[] = "<html>not found</html>";
    // The size leaves out the string's closing zero. The body is not empty on purpose: having
    // received bytes must not be enough to count as a loaded sprite.
    HTTP_RequestFinished(id, 404, "", nullptr, page, sizeof page - 1);
    asynctest::DeliverAll();
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].subtype, 60);
    EXPECT_EQ(events.events[0].values.Text("filename"), "http://127.0.0.1:1/none.png");
    EXPECT_EQ(events.events[0].values.Real("id"), 3);
    EXPECT_EQ(events.events[0].values.Real("http_status"), 404);
    EXPECT_EQ(events.events[0].values.Real("status"), -1);
    // The map holds the four keys checked above and nothing else.
    EXPECT_EQ(events.events[0].values.order.size(), 4u);

    // sprite_add_ext's callback records the status in the request, whose
    // event then says the download failed.
    SSpriteLoadRequest* r = Queue(1, false);
    // This callback's data is just the id of the queued request, in a block of its own that goes
    // along with its own cleanup function.
    auto* owned = static_cast<int*>(KV_ALLOC(sizeof(int)));
    *owned = r->m_id;
    const int ext =
        HTTP_Get("http://127.0.0.1:1/gone.png", ASYNCFunc_SpriteAddAsync, ASYNCFunc_SpriteAddAsyncCleanup, owned, 1000);
    HTTP_RequestFinished(ext, 404, "", nullptr, page, sizeof page - 1);
    asynctest::DeliverAll();
    // The callback only marks the request as failed; the event appears once Process has ended that
    // request.
    EXPECT_EQ(events.events.size(), 1u) << "no event of its own";
    for (int i = 0; i < 3; ++i) g_pTexLoadMan->Process();
    asynctest::DeliverAll();
    ASSERT_EQ(events.events.size(), 2u);
    EXPECT_EQ(events.events[1].values.Real("http_status"), 404);
    // A failed download ends like a file that could not be read, with -4, while the 404 is kept
    // beside it.
    EXPECT_EQ(events.events[1].values.Real("status"), -4);
    // The id in the event is the sprite's index given in Queue, not the id of the load request.
    EXPECT_EQ(events.events[1].values.Real("id"), 7);
}

// The operations over the sprite table, with files in a game folder.
class SpriteAddFiles : public SpriteAdd {
protected:
    // Adds an empty sprite table, the load services and a real strip.png in the game folder. The
    // strip is 8 by 4, so two frames are 4 wide and four frames are 2 wide.
    void SetUp() override {
        SpriteAdd::SetUp();
        ASSERT_TRUE(m_folders.CreateFolders("kvspriteadd"));
        Sprite_Init();
        SpriteAdd_InstallServices();
        Strip s(8, 4);
        s.Opaque(1, 1, 2, 2);
        s.Opaque(4, 0, 7, 3);
        ASSERT_TRUE(WritePNGFile((m_folders.game + "strip.png").c_str(), s.rgba.data(), 8, 4));
    }
    void TearDown() override {
        // The sprites are released while the texture table and the managers still exist; the base
        // class ends those afterwards.
        Sprite_Init();  // sprites and names
        // The services are a global, so they go back to their default value for the tests that
        // follow.
        g_SpriteLoadServices = SSpriteLoadServices{};
        m_folders.RemoveFolders();
        SpriteAdd::TearDown();
    }
    // Frames until the image-loaded event arrives (bounded); the HTTP
    // progress events on the way are dropped.
    static void UntilEvent(asynctest::EventRecorder& events) {
        // Each round is one frame: Process moves the requests on and DeliverAll hands over their
        // events. The loop ends as soon as the recorder holds something, so a test that waits a
        // second time with the same recorder clears it first.
        for (int i = 0; i < 5000 && events.events.empty(); ++i) {
            g_pTexLoadMan->Process();
            asynctest::DeliverAll();
            // Events of other kinds must go at once, since the loop takes any event left in the
            // recorder as the end of the wait.
            std::erase_if(events.events, [](const asynctest::Event& e) { return e.subtype != 60; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(events.events.empty());
    }
    kvtest::SaveAndGameFolders m_folders;
};

TEST_F(SpriteAddFiles, SpriteAddExtBuildsTheSpriteAndRaisesTheEvent) {
    asynctest::EventRecorder events;
    const int index = Sprite_Add_Async("strip.png", 2, 1, 2, true);
    ASSERT_GE(index, 0);
    ASSERT_TRUE(Sprite_Exists(index));
    // Checking this is not a race with the workers: the sprite is filled by Process, which this
    // thread has not called yet.
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 0) << "empty until the request is done";
    EXPECT_STREQ(Sprite_Name(index), "strip.png");
    UntilEvent(events);
    const asynctest::Event& e = events.events[0];
    EXPECT_EQ(e.subtype, 60);
    EXPECT_EQ(e.values.Text("filename"), "strip.png");
    EXPECT_EQ(e.values.Real("id"), index);
    // A local file reports 200 as a successful download would, so scripts can treat both alike.
    EXPECT_EQ(e.values.Real("http_status"), 200);
    EXPECT_EQ(e.values.Real("status"), 0);

    CSprite* sprite = Sprite_Data(index);
    ASSERT_EQ(sprite->m_numFrames, 2);
    EXPECT_EQ(sprite->m_width, 4);
    EXPECT_EQ(sprite->m_height, 4);
    EXPECT_EQ(sprite->m_xOrigin, 1);
    EXPECT_EQ(sprite->m_yOrigin, 2);
    const VXTPageEntry* frame = GR_Texture_PageEntryFromValue(sprite->GetTexture(1));
    ASSERT_NE(frame, nullptr) << "a registered page entry";
    // The first 30 characters end just before the original height, so the page number, which
    // depends on the texture table, is left out of the comparison.
    EXPECT_EQ(Entry(*frame).substr(0, 30), "4,0 4x4 off 0,0 crop 4x4 of 4x");
    const RTexture* page = GR_Texture_Get_NoLoad(frame->texturePage);
    ASSERT_NE(page, nullptr);
    // The page is the whole strip, 8 wide, and both frames are entries into it.
    EXPECT_EQ(page->width, 8);
    EXPECT_NE(page->texture, nullptr);
}

// A skeleton's .json with its .atlas beside it: the pair read and parsed by
// jobs, the page file read and (with prefetch) decoded on jobs, the page's
// texture made at set-up; a pair without its atlas fails with -4.
TEST_F(SpriteAddFiles, SpriteAddExtLoadsASkeletonFilePairOnJobs) {
    std::vector<uint8_t> page(64 * 32 * 4, 255);
    ASSERT_TRUE(WritePNGFile((m_folders.game + "page.png").c_str(), page.data(), 64, 32));
    // The third file has no .atlas of the same name, which is what the last part of the test
    // needs.
    for (const auto& [name, text] : {std::pair{"skel.json", skeltest::kSkeleton},
                                     {"skel.atlas", skeltest::kAtlas},
                                     {"lone.json", skeltest::kSkeleton}}) {
        FILE* f = std::fopen((m_folders.game + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
    for (const bool prefetch : {true, false}) {
        // A new recorder in each round makes events[0] the event of this round's load.
        asynctest::EventRecorder events;
        const int index = Sprite_Add_Async("skel.json", 1, 0, 0, prefetch);
        ASSERT_GE(index, 0);
        UntilEvent(events);
        EXPECT_EQ(events.events[0].values.Real("status"), 0) << prefetch;
        CSprite* sprite = Sprite_Data(index);
        ASSERT_EQ(sprite->m_type, SPRITE_TYPE_SKELETON);
        ASSERT_NE(sprite->m_pSkeleton, nullptr);
        const CSkeletonSprite& skeleton = *sprite->m_pSkeleton;
        EXPECT_TRUE(skeleton.HasData());
        // The atlas outlives the load request, so a pointer back to the request would dangle once
        // the request is gone.
        EXPECT_EQ(skeleton.m_atlas->rendererObject, nullptr) << "the request is forgotten";
        ASSERT_EQ(skeleton.GetNumAtlasTextures(), 1);
        const RTexture* texture = GR_Texture_Get_NoLoad(skeleton.GetAtlasTextureID(0));
        ASSERT_NE(texture, nullptr);
        // The texture exists in both rounds, so prefetch changes when the page is decoded, not
        // whether the sprite can be drawn after the event.
        EXPECT_NE(texture->texture, nullptr);
    }
    asynctest::EventRecorder events;
    const int lone = Sprite_Add_Async("lone.json", 1, 0, 0, false);
    // The .json itself exists, so the call still returns a slot; the lack of the atlas only shows
    // later, in the event.
    ASSERT_GE(lone, 0);
    UntilEvent(events);
    EXPECT_EQ(events.events[0].values.Real("status"), -4);
    // After the failure the slot has not been turned into a skeleton sprite.
    EXPECT_NE(Sprite_Data(lone)->m_type, SPRITE_TYPE_SKELETON);
}

TEST_F(SpriteAddFiles, LocalFailuresReturnMinusOneWithTheirEvent) {
    asynctest::EventRecorder events;
    // The size of the table is also the index the next new sprite would take, which lets the test
    // check below that the failed calls left nothing there.
    const int slots = Sprite_Number();
    // A missing local file is known before the call returns, so the result is -1 and the event has
    // status -3, id -1 and HTTP status 0. A URL that fails gives a valid index first and its
    // failure later.
    EXPECT_EQ(Sprite_Add_Async("missing.png", 1, 0, 0, false), -1);
    EXPECT_EQ(Sprite_Add_Async("data:image/png;base64,AAAA", 1, 0, 0, false), -1) << "a data: URL is a file name here";
    // No Process is needed: the events were queued by the calls themselves.
    asynctest::DeliverAll();
    ASSERT_EQ(events.events.size(), 2u);
    for (const asynctest::Event& e : events.events) {
        EXPECT_EQ(e.values.Real("id"), -1);
        EXPECT_EQ(e.values.Real("http_status"), 0);
        EXPECT_EQ(e.values.Real("status"), -3);
    }
    EXPECT_EQ(events.events[0].values.Text("filename"), "missing.png");
    EXPECT_FALSE(Sprite_Exists(slots)) << "the slot is given back";
    EXPECT_EQ(Sprite_Add("missing.png", 1, false, false, false, false, 0, 0, false), -1);
    EXPECT_EQ(Sprite_Add(nullptr, 1, false, false, false, false, 0, 0, false), -1);
}

TEST_F(SpriteAddFiles, DeletingTheSpriteWhileItLoadsCancelsIt) {
    asynctest::EventRecorder events;
    const int index = Sprite_Add_Async("strip.png", 2, 0, 0, false);
    ASSERT_GE(index, 0);
    // The sprite is deleted before the first Process, so the load cannot have been completed. The
    // event still comes, with status -2 and the index the sprite had, so a script waiting for it
    // is not left hanging.
    ASSERT_TRUE(Sprite_Delete(index));
    UntilEvent(events);
    EXPECT_EQ(events.events[0].values.Real("status"), -2);
    EXPECT_EQ(events.events[0].values.Real("id"), index);
}

TEST_F(SpriteAddFiles, SpriteAddLoadsAtOnceAndReplaceRefillsTheSlot) {
    const int index = Sprite_Add("strip.png", 2, false, false, false, false, 0, 0, false);
    ASSERT_GE(index, 0);
    // No Process or event comes in between: for a local file the frames are there when the call
    // returns.
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 2);
    EXPECT_STREQ(Sprite_Name(index), "strip.png");
    EXPECT_TRUE(Sprite_Replace(index, "strip.png", 4, false, false, false, false, 0, 0));
    // The slot keeps its index and takes the new frame count; the same 8 pixels are now cut into
    // four frames of 2.
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 4);
    EXPECT_FALSE(Sprite_Replace(index, "missing.png", 1, false, false, false, false, 0, 0));
    // An index beyond the table is refused even though the file is valid.
    EXPECT_FALSE(Sprite_Replace(Sprite_Number() + 5, "strip.png", 1, false, false, false, false, 0, 0));
}

TEST_F(SpriteAddFiles, AlphaAndInMemoryFormsAddAndReplace) {
    const int index = Sprite_Add_Alpha("strip.png", 2, false, false, 1, 2);
    ASSERT_GE(index, 0);
    const CSprite* s = Sprite_Data(index);
    EXPECT_EQ(s->m_numFrames, 2);
    EXPECT_EQ(s->m_width, 4);
    EXPECT_EQ(s->m_xOrigin, 1);
    EXPECT_EQ(s->m_yOrigin, 2);
    EXPECT_TRUE(s->m_transparent) << "background removed";
    EXPECT_FALSE(s->m_smooth);
    EXPECT_STREQ(Sprite_Name(index), "strip.png");
    EXPECT_TRUE(Sprite_Replace_Alpha(index, "strip.png", 4, false, false, 0, 0));
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 4);
    // Replacing must leave the sprite knowing its own slot.
    EXPECT_EQ(Sprite_Data(index)->m_index, index);
    EXPECT_FALSE(Sprite_Replace_Alpha(index, "missing.png", 1, false, false, 0, 0));
    EXPECT_FALSE(Sprite_Replace_Alpha(Sprite_Number() + 5, "strip.png", 1, false, false, 0, 0));

    // As the table's size, this is the slot a new sprite would take; the failed call must leave it
    // empty.
    const int before = Sprite_Number();
    const int missing = Sprite_Add_Alpha("missing.png", 1, false, false, 0, 0);
    EXPECT_EQ(missing, -1);
    EXPECT_FALSE(Sprite_Exists(before)) << "the slot is given back";

    Strip pixels(6, 2);
    pixels.Opaque(0, 0, 5, 1);
    // Six pixels in three frames make each frame 2 wide. The two flags before the origin are set
    // the other way round from the expected result above, so that each one is seen to reach its
    // own field.
    const int bin = Sprite_Add_BIN(pixels.rgba.data(), 6, 2, 3, false, true, 0, 0);
    ASSERT_GE(bin, 0);
    EXPECT_EQ(Sprite_Data(bin)->m_numFrames, 3);
    EXPECT_EQ(Sprite_Data(bin)->m_width, 2);
    EXPECT_FALSE(Sprite_Data(bin)->m_transparent) << "background kept";
    EXPECT_TRUE(Sprite_Data(bin)->m_smooth);
    EXPECT_EQ(Sprite_Add_BIN(nullptr, 6, 2, 1, false, false, 0, 0), -1);
}

// Over HTTP from a local server serving the game folder.
class SpriteAddHttp : public SpriteAddFiles {
protected:
    void SetUp() override {
        SpriteAddFiles::SetUp();
        // Port 0 lets the system pick a free port, so test runs do not clash. The server prints
        // the port it got and flushes at once, because serve_forever does not return and the line
        // would otherwise stay in the output buffer.
        const char* script =
            "import http.server, sys\n"
            "class H(http.server.SimpleHTTPRequestHandler):\n"
            "    def __init__(s, *a, **k): super().__init__(*a, directory=sys.argv[1], **k)\n"
            "    def log_message(s, *a): pass\n"
            "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
            "print(srv.server_address[1], flush=True)\n"
            "srv.serve_forever()\n";
        ASSERT_TRUE(m_server.Start({"python3", "-c", script, m_folders.game}));
        // This file is served with status 200 but does not decode, which separates a good transfer
        // from a good image.
        std::FILE* f = std::fopen((m_folders.game + "note.txt").c_str(), "w");
        std::fputs("not an image", f);
        std::fclose(f);
        // The base class has installed the handler that sends nothing; it is taken out before the
        // real client goes in.
        g_pHttpRequestHandler = nullptr;
        kvplatform::InstallHttpClient({});
    }
    void TearDown() override {
        // The client is removed while its server is still running, and both are gone before the
        // base class tears down the managers and the folder being served.
        kvplatform::UninstallHttpClient();
        m_server.Stop();
        SpriteAddFiles::TearDown();
    }
    std::string Url(const char* path) const { return m_server.Url("http", "127.0.0.1", path); }
    kvtest::LocalHttpServer m_server;
};

TEST_F(SpriteAddHttp, SpriteAddExtDownloadsAndReportsTheStatus) {
    asynctest::EventRecorder events;
    const int index = Sprite_Add_Async(Url("/strip.png").c_str(), 2, 0, 0, false);
    ASSERT_GE(index, 0);
    UntilEvent(events);
    EXPECT_EQ(events.events[0].values.Real("status"), 0);
    EXPECT_EQ(events.events[0].values.Real("http_status"), 200);
    EXPECT_EQ(events.events[0].values.Real("id"), index);
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 2);

    events.events.clear();
    // The index is valid although the file is missing, because the answer is not known when the
    // call returns; status -4 and the 404 come with the event.
    const int missing = Sprite_Add_Async(Url("/missing.png").c_str(), 1, 0, 0, false);
    ASSERT_GE(missing, 0) << "a URL's failure comes with the event";
    UntilEvent(events);
    EXPECT_EQ(events.events[0].values.Real("status"), -4);
    EXPECT_EQ(events.events[0].values.Real("http_status"), 404);
}

TEST_F(SpriteAddHttp, SpriteAddReturnsAtOnceAndSucceedsOnlyWhenTheImageLoads) {
    asynctest::EventRecorder events;
    const std::string url = Url("/strip.png");
    const int index = Sprite_Add(url.c_str(), 2, false, false, false, false, 0, 0, false);
    ASSERT_GE(index, 0);
    // The slot is reserved but has no frames until the response has been processed, which happens
    // inside UntilEvent on this thread.
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 0);
    UntilEvent(events);
    // The event carries the full URL as it was passed in, so a script can match it with its call.
    EXPECT_EQ(events.events[0].values.Text("filename"), url);
    EXPECT_EQ(events.events[0].values.Real("id"), index);
    EXPECT_EQ(events.events[0].values.Real("status"), 0);
    EXPECT_EQ(Sprite_Data(index)->m_numFrames, 2);

    struct Case {
        const char* path;
        int http;
    };
    // A 404 and a 200 whose bytes are not an image both end with status -1; only http_status tells
    // them apart. Sprite_Add_Async reports -4 for the same missing file.
    for (const Case& c : {Case{"/missing.png", 404}, Case{"/note.txt", 200}}) {
        events.events.clear();
        ASSERT_GE(Sprite_Add(Url(c.path).c_str(), 1, false, false, false, false, 0, 0, false), 0);
        UntilEvent(events);
        EXPECT_EQ(events.events[0].values.Real("http_status"), c.http) << c.path;
        EXPECT_EQ(events.events[0].values.Real("status"), -1) << c.path << ": bytes came, no sprite";
    }
}

}  // namespace
