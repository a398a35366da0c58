// The texture load manager on a real context with real job workers: a page
// loaded frame by frame while it borrows the fallback texture, dynamic
// groups loaded synchronously and asynchronously, a missing page file,
// aborts, pages that already have their texture, and pages uploaded by the
// workers that decoded them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/job_manager.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/upload_contexts.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/texture_group_chunks.h"

namespace {

using kvtest::kGreen;
using kvtest::kRed;
using kvtest::kBlue;

// The fixture adds a game folder, four job workers and a load manager to the GL context. Its
// helpers write page files, build the page and group tables, and step or wait for requests, so
// that a test can stop between the main thread's work and the workers'.
class TextureLoadGL : public kvtest::GLPixelFixture {
protected:
    void SetUp() override {
        GLPixelFixture::SetUp();
        ASSERT_TRUE(m_folders.CreateFolders("kvtexload"));
        m_jobs = new JobManager();
        m_jobs->Init(4);
        // The manager hands its decodes to the global job manager, so that is in place before the
        // manager is created.
        g_pJobMan = m_jobs;
        TextureLoadManager_Create();
    }
    void TearDown() override {
        // The load manager goes first, while the workers its requests may still be waiting for
        // exist. The job manager is terminated and deleted after that, and the global pointer is
        // then cleared.
        TextureLoadManager_Destroy();
        m_jobs->Terminate();
        delete m_jobs;
        g_pJobMan = nullptr;
        // A test may point this at an entry on its own stack, so it must not be carried over into
        // the next test.
        g_pFallbackTexture = nullptr;
        GR_Texture_FreeGameData();
        m_folders.RemoveFolders();
        GLPixelFixture::TearDown();
    }

    // An 8 x 8 PNG of one colour in the game folder (the bundle).
    void PageFile(const std::string& name, uint32_t colour) {
        const std::vector<uint32_t> pixels(64, colour);
        const std::string path = m_folders.game + name;
        // The name is appended to the folder as it is, so the folder must end in a slash. A name
        // may contain directories, as "pages/lvl_0.png" does, and these are created first;
        // directories that already exist are no error.
        const size_t slash = path.find_last_of('/');
        std::filesystem::create_directories(path.substr(0, slash));
        ASSERT_TRUE(WritePNGFile(path.c_str(), pixels.data(), 8, 8));
    }
    // n pages that live in their own files, group position = index.
    static void Pages(int n, const std::vector<int>& positions = {}) {
        std::vector<STextureRecord> records(size_t(n), STextureRecord{0, 0, nullptr, 0, 8, 8, 0});
        // The position becomes the number in a grouped page's file name: position 1 in "lvl" reads
        // lvl_1.png. If positions are given there must be at least n of them.
        for (int i = 0; i < n; ++i) records[size_t(i)].groupPosition = positions.empty() ? i : positions[size_t(i)];
        Texture_Load(records, {});
    }
    void Groups(const std::vector<kvtest::SGroupSpec>& groups) {
        m_chunk = kvtest::TextureGroupChunk(groups);
        ASSERT_TRUE(TextureGroupInfo_Load(m_chunk.Chunk(), m_chunk.length, m_chunk.Base(), m_chunk.bytes.size()));
        // The order matters: lists are turned into table indices first, and those indices are then
        // used to write the group into each page's entry. The pages must therefore have been made
        // before this is called.
        TextureGroupInfo_RemapIndices();
        TextureGroupInfo_UpdateTextureGroupIDs();
    }
    static int State(int id) {
        const STextureLoadRequest* r = g_pTexLoadMan->GetTextureLoadRequest(id);
        // -1 means that the manager no longer has a request with this id, which is how a finished
        // and deleted request shows. The state is read atomically because workers change it too.
        return r != nullptr ? r->m_state.load() : -1;
    }
    // Waits (bounded) for a worker's completion to move a request on.
    static void WaitFor(int id, int state) {
        // Process is not called here, so only a worker can move the request on. After 5000 sleeps
        // of a millisecond, about five seconds or more, the assertion fails and the test does not
        // hang.
        for (int i = 0; i < 5000 && State(id) != state; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(State(id), state);
    }
    // Frames (with the workers' completions between them) until no request is queued.
    static int RunFrames() {
        TextureLoadManager& m = *g_pTexLoadMan;
        int frames = 0;
        // Both lists are watched, since a group request can outlast its textures' requests.
        // Running into the limit of 2000 frames is not reported here, so callers check the
        // resulting state themselves.
        for (; frames < 2000 && (m.m_TextureRequests.m_Count || m.m_GroupRequests.m_Count); ++frames) {
            m.Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    }
    void ExpectDrawn(int texture, uint32_t colour) {
        Graphics::Clear(kvtest::kBlack, 1.0f, 0, eClear_Colour);
        // This is the ordinary lookup for drawing, with its side effects: a page without a texture
        // gets a load queued and may be lent the fallback. The clear to black makes a quad that
        // was not drawn show up as a wrong colour.
        const RTexture* entry = GR_Texture_Get(texture, false, false, false, true);
        ASSERT_NE(entry, nullptr);
        Quad(0, 0, kWidth, kHeight, 0xFFFFFFFFu, entry->texture);
        ExpectImage(kvtest::SImage(kWidth, kHeight, colour), 2);
    }

    kvtest::SaveAndGameFolders m_folders;
    JobManager* m_jobs = nullptr;
    kvtest::SChunkImage m_chunk;
};

// Each call of Process takes the request one stage further: 1 queued, 3 file read, 6 decoded by a
// worker, 8 finished on the main thread, then deleted. The fallback is green and the page red, so
// the drawn colour tells which texture was used.
TEST_F(TextureLoadGL, APageLoadsFrameByFrameWhileItBorrowsTheFallback) {
    const std::vector<uint32_t> green(64, kGreen);
    const int fallback = GR_Texture_Create_And_Fill(8, 8, green.data(), 64 * 4, 6, 0);
    Pages(1);
    PageFile("texture_0.vxtex", kRed);
    VXTPageEntry fallbackPage{};
    fallbackPage.texturePage = int16_t(fallback);
    g_pFallbackTexture = &fallbackPage;
    const int page = g_VXTextures[0];
    TextureLoadManager& m = *g_pTexLoadMan;

    const RTexture* entry = GR_Texture_Get(page, false, false, false, true);
    ASSERT_NE(entry, nullptr);
    // The entry is returned at once with the fallback's texture lent to it, so drawing does not
    // wait for the file.
    EXPECT_EQ(entry->borrowed, 1);
    const int id = m.GetTextureLoadRequestInProgress(page, true);
    ASSERT_GE(id, 0);
    EXPECT_EQ(State(id), 1) << "queued by the lookup";
    ExpectDrawn(page, kGreen);

    m.Process();
    EXPECT_EQ(State(id), 3) << "read (the bundle read completes in its call)";
    // A page in no group has a name made from its page number.
    EXPECT_STREQ(m.GetTextureLoadRequest(id)->m_pFileName, "texture_0.vxtex");
    m.Process();
    WaitFor(id, 6);  // decoded on a worker
    // The file holds a PNG under the extension .vxtex, so the decoder is chosen by the contents
    // and not by the name.
    EXPECT_EQ(m.GetTextureLoadRequest(id)->m_decoder, eDecoder_PNG);
    EXPECT_EQ(entry->borrowed, 1) << "nothing changes the entry off the main thread";
    m.Process();
    EXPECT_EQ(State(id), 8);
    EXPECT_EQ(entry->borrowed, 0);
    ASSERT_NE(entry->texture, nullptr);
    EXPECT_NE(entry->texture->flags & kTextureFlagResident, 0u) << "uploaded with the decoded pixels";
    m.Process();
    EXPECT_EQ(m.GetTextureLoadRequest(id), nullptr) << "deleted once final";
    ExpectDrawn(page, kRed);
    // The texture owns its file bytes (copied by the worker): a flushed
    // texture decodes them again.
    EXPECT_EQ(entry->texture->source, entry->texture->sourceOwned.data());
    Graphics::FlushTexture(entry->texture);
    ExpectDrawn(page, kRed);
}

TEST_F(TextureLoadGL, DynamicGroupsLoadSynchronouslyAndAsynchronously) {
    // Page 2 is the first page of the second group, so it gets position 0 and reads other_0.png,
    // not other_2.png.
    Pages(3, {0, 1, 0});
    Groups({{"lvl", "pages", ".png", 1, {0, 1}, {}, {}, {}}, {"other", "", ".png", 1, {2}, {}, {}, {}}});
    PageFile("pages/lvl_0.png", kRed);
    PageFile("pages/lvl_1.png", kBlue);
    PageFile("other_0.png", kGreen);
    TextureLoadManager& m = *g_pTexLoadMan;

    // With the last argument false the call returns only when the group is finished. Prefetching
    // was asked for, so the pages are uploaded as well and the status is 3 and not 2.
    EXPECT_TRUE(m.LoadGroup("LVL", true, false));
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 3);
    EXPECT_EQ(m.m_TextureRequests.m_Count, 0) << "a synchronous run queues nothing";
    ExpectDrawn(g_VXTextures[1], kBlue);
    EXPECT_TRUE(m.UnloadGroup("lvl"));
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 0);
    // Unloading drops the texture itself and not just its copy on the GPU, so the next use has to
    // read the file again.
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[0])->texture, nullptr);

    // A lookup of one page of a dynamic group loads the whole group.
    EXPECT_EQ(GR_Texture_Get(g_VXTextures[0], false, false, false, true), nullptr) << "no fallback";
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 1);
    EXPECT_TRUE(m.LoadGroup(1, false, true));
    // Reading, decoding, finishing and deleting each need their own frame, so a run of three
    // frames or fewer would mean that a stage was skipped.
    EXPECT_GT(RunFrames(), 3);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 3);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 2) << "loaded without prefetch: not uploaded";
    ExpectDrawn(g_VXTextures[0], kRed);
    ExpectDrawn(g_VXTextures[2], kGreen);
    EXPECT_EQ(TextureGroupInfo_GetStatus(1), 3) << "uploaded by drawing";
    // There is nothing left to do, so the call succeeds without making a request.
    EXPECT_TRUE(m.LoadGroup(0, true, true)) << "already fetched";
    EXPECT_EQ(m.m_GroupRequests.m_Count, 0);

    // A page that still has its texture while its dynamic group is not
    // loaded: the lookup by group still asks for the group.
    STextureGroupInfo* lvl = TextureGroupInfo_GetFromIndex(0);
    // Clearing the flag by hand sets up the mismatch, as the page keeps its texture.
    lvl->m_loaded = 0;
    EXPECT_NE(GR_Texture_Get(g_VXTextures[0], false, false, false, true), nullptr);
    // Either outcome is accepted: the group is marked loaded again at once, or a request for it is
    // under way.
    EXPECT_TRUE(lvl->m_loaded || m.GetTextureGroupLoadRequestInProgress(0, false) >= 0);
}

TEST_F(TextureLoadGL, AMissingPageFileFailsItsGroup) {
    Pages(2);
    // The file half_1.png is never written, so page 1 of "half" cannot load. The group "ghost"
    // lists page 7777 although there are only two pages.
    Groups({{"half", "", ".png", 1, {0, 1}, {}, {}, {}}, {"ghost", "", ".png", 1, {7777}, {}, {}, {}}});
    PageFile("half_0.png", kRed);
    TextureLoadManager& m = *g_pTexLoadMan;

    EXPECT_TRUE(m.LoadGroup("half", false, true));
    RunFrames();
    const STextureGroupInfo* g = TextureGroupInfo_GetFromIndex(0);
    EXPECT_EQ(g->m_failed, 1);
    EXPECT_EQ(g->m_loaded, 0);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 0);
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[1])->loadFailed, -1);
    EXPECT_NE(GR_Texture_Get_NoLoad(g_VXTextures[0])->texture, nullptr) << "the other page loaded";
    // The file is still missing, so trying again synchronously fails as well, and it must return
    // rather than wait.
    EXPECT_FALSE(m.LoadGroup("half", false, false));

    // Synchronously, a group whose textures all ended without making it
    // loaded or failed ends too (its list names no table entry).
    EXPECT_FALSE(m.LoadGroup("ghost", false, false));
    // A group request left behind here would block later loads of the same group.
    EXPECT_EQ(m.m_GroupRequests.m_Count, 0);
}

TEST_F(TextureLoadGL, AnAbortedGroupEndsWithoutTouchingItsPages) {
    Pages(1);
    Groups({{"lvl", "", ".png", 1, {0}, {}, {}, {}}});
    PageFile("lvl_0.png", kRed);
    TextureLoadManager& m = *g_pTexLoadMan;
    ASSERT_TRUE(m.LoadGroup(0, true, true));
    // Both ids are fetched before the abort, so the requests can still be followed by id
    // afterwards.
    const int texture = m.GetTextureLoadRequestInProgress(g_VXTextures[0], false);
    const int group = m.GetTextureGroupLoadRequestInProgress(0, false);
    m.AbortTextureGroupLoadRequests(0, true);
    m.Process();
    // For a texture request 9 means aborted, as against 8 for finished. The abort came before the
    // first Process, so the file was not read.
    EXPECT_EQ(State(texture), 9);
    EXPECT_EQ(m.GetTextureGroupLoadRequest(group)->m_state, 3) << "aborted ends as a loaded group does";
    RunFrames();
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[0])->texture, nullptr);
    // An abort is not a failure: loadFailed stays 0 and the group is not marked as failed.
    EXPECT_EQ(GR_Texture_Get_NoLoad(g_VXTextures[0])->loadFailed, 0);
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), 0);
}

TEST_F(TextureLoadGL, APageThatHasItsTextureReadsNothing) {
    const std::vector<uint32_t> green(64, kGreen);
    const int texture = GR_Texture_Create_And_Fill(8, 8, green.data(), 64 * 4, 6, 0);
    TextureLoadManager& m = *g_pTexLoadMan;
    // This request is processed directly and stays the caller's, so it can live on the stack. The
    // queued one below is allocated with new because the manager deletes it when it is done.
    STextureLoadRequest now(texture, true);
    m.ProcessTextureLoadRequest(&now, false);
    EXPECT_EQ(now.m_state.load(), 10);
    // No file name was even put together, which shows that the request ended before the reading
    // stage.
    EXPECT_EQ(now.m_pFileName, nullptr);

    auto* later = new STextureLoadRequest(texture, false);
    // The id is copied now because the request object is deleted by the second Process below.
    const int id = later->m_id;
    m.ProcessTextureLoadRequest(later, true);
    m.Process();
    EXPECT_EQ(State(id), 8);
    m.Process();
    EXPECT_EQ(State(id), -1);
}

TEST_F(TextureLoadGL, DecodingWorkersUploadWhatTheMainThreadWouldHave) {
    // The same group loaded (prefetched, asynchronously) with upload contexts,
    // without them, and with levels wanted (the main thread's work): the same
    // pages drawn, levels only in the last run.
    Pages(3);
    Groups({{"lvl", "", ".png", 1, {0, 1, 2}, {}, {}, {}}});
    const uint32_t colours[3] = {kRed, kGreen, kBlue};
    for (int p = 0; p < 3; ++p) PageFile("lvl_" + std::to_string(p) + ".png", colours[p]);
    TextureLoadManager& m = *g_pTexLoadMan;
    // The hooks are kept so that the runs can switch them off and on and the end of the test can
    // put them back.
    const SGLUploadContextHooks hooks = g_GLUploadContextHooks;
    ASSERT_NE(hooks.create, nullptr) << "the EGL context fills the hooks";
    struct SRun {
        bool contexts;
        uint32_t mipEnable;
    };
    for (const SRun run : {SRun{true, 0}, SRun{false, 0}, SRun{true, 1}}) {
        SCOPED_TRACE(testing::Message() << "contexts " << run.contexts << ", mipenable " << run.mipEnable);
        // With empty hooks no worker can get a context, so the decoded pixels must be uploaded on
        // the main thread.
        g_GLUploadContextHooks = run.contexts ? hooks : SGLUploadContextHooks{};
        g_States.SetSamplerState(0, eSamp_MipEnable, run.mipEnable);
        ASSERT_TRUE(m.LoadGroup(0, true, true));
        std::vector<int> ids;
        // The ids are collected while the requests are still queued; the checks after the second
        // frame need them.
        for (int p = 0; p < 3; ++p) ids.push_back(m.GetTextureLoadRequestInProgress(g_VXTextures[p], true));
        m.Process();  // the pages read
        m.Process();  // their decodes started
        for (int id : ids) {
            const STextureLoadRequest* r = m.GetTextureLoadRequest(id);
            ASSERT_NE(r, nullptr);
            // Whether the worker uploads is settled when its decode starts, so it can be read now.
            // Only the run with contexts and without levels gives 1.
            EXPECT_EQ(r->m_workerUpload, run.contexts && run.mipEnable == 0 ? 1 : 0);
        }
        RunFrames();
        EXPECT_EQ(TextureGroupInfo_GetStatus(0), 3);
        for (int p = 0; p < 3; ++p) {
            const Texture* t = GR_Texture_Get_NoLoad(g_VXTextures[p])->texture;
            ASSERT_NE(t, nullptr);
            EXPECT_NE(t->flags & kTextureFlagResident, 0u);
            EXPECT_EQ(t->flags & kTextureFlagMipsGenerated, run.mipEnable ? kTextureFlagMipsGenerated : 0u);
            EXPECT_EQ(t->width, 8);
            ExpectDrawn(g_VXTextures[p], colours[p]);
        }
        if (run.contexts && run.mipEnable == 0) {
            // A worker's texture has fixed storage where the context offers
            // it; levels wanted later re-upload it into a new texture.
            for (int p = 0; p < 3; ++p) {
                const Texture* t = GR_Texture_Get_NoLoad(g_VXTextures[p])->texture;
                GLint immutable = -1;
                glBindTexture(GL_TEXTURE_2D, t->texture);
                glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
                EXPECT_EQ(immutable, g_SupportTextureStorage ? 1 : 0);
            }
            // The glBindTexture calls above went past the renderer's record of what is bound.
            // Marking it dirty makes the next draw bind its texture again.
            SetLastTextureDirty();
            g_States.SetSamplerState(0, eSamp_MipEnable, 1);
            for (int p = 0; p < 3; ++p) {
                ExpectDrawn(g_VXTextures[p], colours[p]);
                // The texture is looked up again after drawing, since the upload with levels has
                // replaced the GL texture.
                const Texture* t = GR_Texture_Get_NoLoad(g_VXTextures[p])->texture;
                EXPECT_EQ(t->flags & kTextureFlagMipsGenerated, kTextureFlagMipsGenerated);
            }
            // Respecifying a texture with fixed storage raises a GL error, so a clean result
            // confirms that a new one was made.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            g_States.SetSamplerState(0, eSamp_MipEnable, 0);
        }
        // The next run must start from the files again, or LoadGroup would find the group fetched
        // and queue nothing.
        EXPECT_TRUE(m.UnloadGroup(0));
    }
    g_GLUploadContextHooks = hooks;
    g_States.SetSamplerState(0, eSamp_MipEnable, 0);
    // At least one worker made a context in the first run. The upper limit is the 4 given to Init
    // in SetUp, as a worker needs one at most.
    EXPECT_GE(UploadContexts_Count(), 1);
    EXPECT_LE(UploadContexts_Count(), 4) << "never more than the job workers";
}

}  // namespace
