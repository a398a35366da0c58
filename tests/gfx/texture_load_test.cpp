// The texture load manager without a context: sprite requests driven by a
// test loader (their events and statuses), request ids, unknown pages, the
// queue's completions for requests that are gone, and the draw step that
// advances the queues only while no room change is pending.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/game/game_scripts.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/run/frame_loop.h"
#include "tests/support/async_event_support.h"
#include "tests/support/gfx_noop_fixture.h"

namespace {

// The test loader: sprites 0..9 exist; sprite 3's set-up fails.
bool g_spriteGone = false;
// Sprite indices in the order set-up was called for them, failed ones included. Only SetUp clears
// it, so it adds up over all the cases of a table-driven test.
std::vector<int> g_setUp;

class TextureLoad : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        TextureLoadManager_Create();
        g_spriteGone = false;
        g_setUp.clear();
        // Lambdas without captures, so what they report or depend on goes through the globals
        // above. A test may replace one after SetUp.
        g_SpriteLoadServices.spriteExists = [](int sprite) { return !g_spriteGone && sprite >= 0 && sprite < 10; };
        g_SpriteLoadServices.setupFromRequest = [](SSpriteLoadRequest* r) {
            g_setUp.push_back(r->m_spriteIndex);
            return r->m_spriteIndex != 3;
        };
    }
    // Undoes SetUp in reverse: the manager goes before the table its requests refer to, and the
    // loader hooks go back to their defaults so that no other test sees them.
    void TearDown() override {
        g_SpriteLoadServices = SSpriteLoadServices{};
        TextureLoadManager_Destroy();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    // A request as the sprite loader makes it: queued, then moved on by the
    // loader to `loaded` (6: decoded, or a failure state).
    static SSpriteLoadRequest* Queue(int sprite, int loaded) {
        // On the heap because the manager deletes a queued request once it ends. The 2 is the
        // frame count.
        auto* r = new SSpriteLoadRequest("pic.png", sprite, 2, 1, 1, false);
        g_pTexLoadMan->ProcessSpriteLoadRequest(r, true);
        EXPECT_EQ(r->m_state.load(), 1);
        g_pTexLoadMan->Process();
        EXPECT_EQ(r->m_state.load(), 1) << "waits for the loader";
        // Stands in for the loader's own state change. The returned pointer holds only until a
        // later pass ends the request, so a caller that needs the id must copy it first.
        r->m_state = loaded;
        return r;
    }
    // Runs n passes of the queue. Tests ask for several, so that a request can go through its
    // remaining states and be removed.
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) g_pTexLoadMan->Process();
    }
};

TEST_F(TextureLoad, SpriteRequestsEndWithTheirEventStatus) {
    struct Case {
        const char* what;
        int sprite, loaded;
        void (*before)(SSpriteLoadRequest*);
        // The 1 is a marker of this table alone and is never compared with an event; the expected
        // event statuses are 0 or negative.
        int status;  // no event: 1
    };
    const Case cases[] = {
        {"built", 5, 6, nullptr, 0},
        {"set-up failed", 3, 6, nullptr, -6},
        {"sprite deleted", 5, 6, [](SSpriteLoadRequest*) { g_spriteGone = true; }, -3},
        {"cancelled", 5, 6, [](SSpriteLoadRequest* r) { g_pTexLoadMan->CancelSpriteLoadRequests(r->m_spriteIndex); },
         -2},
        {"aborted", 5, 6, [](SSpriteLoadRequest* r) { g_pTexLoadMan->AbortSpriteLoadRequest(r); }, 1},
        {"file not read", 5, 13, nullptr, -4},
        {"decoding failed", 5, 14, nullptr, -5},
        {"nothing to load", 5, 12, nullptr, -3},
    };
    for (const Case& c : cases) {
        asynctest::EventRecorder events;
        // The "sprite deleted" case leaves this true, which would turn the cases after it into
        // deleted sprites too.
        g_spriteGone = false;
        SSpriteLoadRequest* r = Queue(c.sprite, c.loaded);
        // Copied now because the passes below delete the request; r must not be read after them.
        const int id = r->m_id;
        // Runs once the request is already in its loaded state, so cancelling, aborting or
        // deleting the sprite is seen with decoded data waiting.
        if (c.before) c.before(r);
        Frames(4);
        EXPECT_EQ(g_pTexLoadMan->GetSpriteLoadRequest(id), nullptr) << c.what;
        asynctest::DeliverAll();
        if (c.status == 1) {
            EXPECT_TRUE(events.events.empty()) << c.what;
            continue;
        }
        // Asserted, not just expected: with no event the index 0 below would be out of range.
        ASSERT_EQ(events.events.size(), 1u) << c.what;
        const asynctest::Event& e = events.events[0];
        EXPECT_EQ(e.subtype, 60) << c.what;
        EXPECT_EQ(e.values.Text("filename"), "pic.png") << c.what;
        // The event's id is the sprite index, 5 or 3 here, and not the request id used for the
        // lookup above.
        EXPECT_EQ(e.values.Real("id"), c.sprite) << c.what;
        // Stays 200 for failures as well, even for a file that was not read (-4), so only "status"
        // tells success from failure.
        EXPECT_EQ(e.values.Real("http_status"), 200) << c.what;
        EXPECT_EQ(e.values.Real("status"), c.status) << c.what;
    }
    // Of the five cases that reach state 6, only "built" and "set-up failed" get this far; the
    // deleted, cancelled and aborted ones end earlier.
    EXPECT_EQ(g_setUp, (std::vector<int>{5, 3})) << "set-up runs only for a live, wanted sprite";
}

TEST_F(TextureLoad, AHandedOverRequestLeavesItsFramesToTheSprite) {
    // Static so that the lambda, which must convert to a plain function pointer, can reach it
    // without a capture.
    static VXTPageEntry** frames = nullptr;
    g_SpriteLoadServices.setupFromRequest = [](SSpriteLoadRequest* r) {
        frames = r->m_ppFrames;  // the sprite takes them
        return true;
    };
    SSpriteLoadRequest* r = Queue(1, 6);
    // Two entries, matching the frame count Queue passes. They come from KV_ALLOC, so they must go
    // back through KV_FREE.
    r->m_ppFrames = static_cast<VXTPageEntry**>(KV_ALLOC(2 * sizeof(VXTPageEntry*)));
    r->m_ppFrames[0] = static_cast<VXTPageEntry*>(KV_ALLOC(sizeof(VXTPageEntry)));
    r->m_ppFrames[1] = static_cast<VXTPageEntry*>(KV_ALLOC(sizeof(VXTPageEntry)));
    // The request ends and is deleted within these passes. If it still freed its frames after a
    // successful set-up, the write below would touch freed memory.
    Frames(3);
    ASSERT_NE(frames, nullptr);
    frames[0]->x = 1;  // still alive (ASan would see a use after free)
    // The test plays the sprite that now owns the frames: each entry first, then the array that
    // holds them.
    KV_FREE(frames[0]);
    KV_FREE(frames[1]);
    KV_FREE(frames);
    asynctest::DeliverAll();
}

TEST_F(TextureLoad, IdsWrapToZeroAndEachKindCountsAlone) {
    // Sets all three counters at once. Drawing three texture ids (INT_MAX, 0, 1) leaves the group
    // and sprite counters at INT_MAX.
    SetNextLoadRequestIDs(INT_MAX);
    EXPECT_EQ(GetNextTextureLoadRequestID(), INT_MAX);
    EXPECT_EQ(GetNextTextureLoadRequestID(), 0);
    EXPECT_EQ(GetNextTextureLoadRequestID(), 1);
    EXPECT_EQ(GetNextTextureGroupLoadRequestID(), INT_MAX);
    // The constructor draws from the same counter as the function above, so it gets the id after
    // INT_MAX, which is 0 and not a negative number.
    STextureGroupLoadRequest group(0, false);
    EXPECT_EQ(group.m_id, 0);
    SSpriteLoadRequest sprite("x", 0, -4, 0, 0, true);
    EXPECT_EQ(sprite.m_id, INT_MAX);
    EXPECT_EQ(sprite.m_numFrames, 0) << "no frame count below 0";
}

TEST_F(TextureLoad, UnknownPagesAndLateCompletionsChangeNothing) {
    // On the stack, so it must not be left to the manager to delete. It reaches its end state
    // inside the call, with no pass of the queue.
    STextureLoadRequest request(4242, true);
    g_pTexLoadMan->ProcessTextureLoadRequest(&request, false);
    EXPECT_EQ(request.m_state.load(), 10);
    EXPECT_EQ(request.m_pEntry, nullptr);

    // Completions for ids no request has: the data is dropped, not leaked.
    TextureLoadRequestAsyncFunc(static_cast<uint8_t*>(KV_ALLOC(8)), 8, 999);
    TextureDecompressAsyncFunc(static_cast<uint8_t*>(KV_ALLOC(8)), 1, 2, 999);

    // Without a manager a missing page stays absent and nothing is queued.
    const int page = GR_Texture_Create(nullptr, 0, false, false);
    // Index 0 is what Texture_Load gives the first page of a data file, so the empty slot now
    // looks like a page that could be loaded.
    tex_textures[size_t(page)]->fileIndex = 0;
    TextureLoadManager_Destroy();
    EXPECT_FALSE(GR_Texture_Exists(page, false, true, true, true));
    EXPECT_TRUE(GR_Texture_Exists(page, true, true, true, true));
    // A new manager starts with empty queues, so the counts below come from these lookups alone.
    // TearDown also expects one to destroy.
    TextureLoadManager_Create();
    EXPECT_FALSE(GR_Texture_Exists(page, false, false, false, true)) << "queued";
    EXPECT_EQ(g_pTexLoadMan->m_TextureRequests.m_Count, 1);
    EXPECT_FALSE(GR_Texture_Exists(page, false, false, false, true));
    EXPECT_EQ(g_pTexLoadMan->m_TextureRequests.m_Count, 1) << "one request at a time";
    // Switched off before the lookup below: with automatic loading on, asking for the absent page
    // would queue it again and the count would be 1.
    g_pTexLoadMan->m_AutoLoad = 0;
    g_pTexLoadMan->AbortAllRequests();
    Frames(3);
    EXPECT_FALSE(GR_Texture_Exists(page, false, false, false, true));
    EXPECT_EQ(g_pTexLoadMan->m_TextureRequests.m_Count, 0) << "automatic loading off";
}

TEST_F(TextureLoad, TheDrawStepAdvancesTheQueuesUnlessARoomChangeIsPending) {
    auto* r = new SSpriteLoadRequest("pic.png", 1, 1, 0, 0, false);
    g_pTexLoadMan->ProcessSpriteLoadRequest(r, true);
    // Set by hand before any pass, so the one change the draw step makes is easy to see.
    r->m_state = 9;  // aborted: ends without an event
    // A global shared with other tests, so it is put back at the end. Here 2 is a pending room and
    // -1 means none.
    const int saved = New_Room;
    New_Room = 2;
    DoAStep_Draw();
    EXPECT_EQ(r->m_state.load(), 9);
    New_Room = -1;
    DoAStep_Draw();  // 9 -> 11, final: deleted by the same pass
    // Checked by count, since r was deleted by the pass and can no longer be read.
    EXPECT_EQ(g_pTexLoadMan->m_SpriteRequests.m_Count, 0);
    New_Room = saved;
}

}  // namespace
