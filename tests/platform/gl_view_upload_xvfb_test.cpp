// Upload contexts of the game view's SDL window context in a virtual X
// server (GLX, as the program runs): textures made on worker threads while
// the main thread presents frames are seen whole by the view's context, and
// the contexts go with the view; and the channel order the view reports for
// the window.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "runtime/core/job_manager.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/upload_contexts.h"
#include "tests/support/window_fixture.h"

namespace kp = kvplatform;

namespace {

class UploadContextsX : public windowtest::WindowTest {
protected:
    // Video stays up for the process, as the game view's tests keep it.
    static void SetUpTestSuite() {
        WindowTest::SetUpTestSuite();
        s_video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(s_video) << SDL_GetError();
        kp::GLView_SetWindowAttributes();
        m_window = SDL_CreateWindow("uploads", 0, 0, 320, 200, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        m_jobs.Init(4);
        m_savedJobs = g_pJobMan;  // a start-up's, earlier in the process
        g_pJobMan = &m_jobs;
    }
    void TearDown() override {
        kp::GLView_Destroy();
        g_pJobMan = m_savedJobs;
        m_jobs.Terminate();
        if (m_window != nullptr) SDL_DestroyWindow(m_window);
        WindowTest::TearDown();
    }
    static inline bool s_video = false;
    SDL_Window* m_window = nullptr;
    JobManager m_jobs;
    JobManager* m_savedJobs = nullptr;
};

TEST_F(UploadContextsX, WorkersUploadWhileTheMainThreadPresents) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    ASSERT_NE(g_GLUploadContextHooks.create, nullptr);
    ASSERT_TRUE(UploadContexts_Reserve(3));
    EXPECT_EQ(UploadContexts_Count(), 2) << "never more than the job workers";
    EXPECT_EQ(SDL_GL_GetCurrentContext(), kp::GetOglContext()) << "the view's context stays current";

    constexpr int kSide = 64, kUploads = 12;
    auto image = [](int n) {
        std::vector<uint32_t> pixels(kSide * kSide);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | (uint32_t(i * 2654435761u >> 8) ^ uint32_t(n));
        return pixels;
    };
    std::vector<uint32_t> back(kSide * kSide);
    // Both ways of making the level: with the whole image, and (where the
    // context has it, as the capability probe records) fixed storage filled.
    const bool probed = g_SupportTextureStorage;
    for (const bool storage : {false, true}) {
        SCOPED_TRACE(storage ? "fixed storage" : "glTexImage2D");
        g_SupportTextureStorage = storage && SDL_GL_GetProcAddress("glTexStorage2D") != nullptr;
        std::vector<uint32_t> names(kUploads, 0);
        std::atomic<int> finished{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 2; ++w)
            workers.emplace_back([&, w] {
                for (int n = w; n < kUploads; n += 2) {
                    const std::vector<uint32_t> pixels = image(n);
                    names[size_t(n)] = UploadContexts_UploadRGBA8(pixels.data(), kSide, kSide);
                }
                finished.fetch_add(1);
            });
        kp::GLView_SetWaitForVBlank(false);
        while (finished.load() < 2) {
            kp::GLView_BeginRender(false);
            glClearColor(0, 0, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            kp::GLView_EndRender(0, 0, true, true);
        }
        for (std::thread& t : workers) t.join();

        for (int n = 0; n < kUploads; ++n) {
            ASSERT_NE(names[size_t(n)], 0u) << n;
            glBindTexture(GL_TEXTURE_2D, names[size_t(n)]);
            GLint immutable = -1;
            glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
            EXPECT_EQ(immutable, g_SupportTextureStorage ? 1 : 0) << n;
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, back.data());
            EXPECT_EQ(back, image(n)) << n;
            GLuint name = names[size_t(n)];
            glDeleteTextures(1, &name);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    EXPECT_NE(SDL_GL_GetProcAddress("glTexStorage2D"), nullptr) << "Mesa's GLX context has it";
    g_SupportTextureStorage = probed;

    kp::GLView_Destroy();
    EXPECT_EQ(UploadContexts_Count(), 0);
    EXPECT_EQ(g_GLUploadContextHooks.create, nullptr);
    EXPECT_EQ(UploadContexts_UploadRGBA8(back.data(), kSide, kSide), 0u) << "no context left";
}

// The view's context is made current again at a frame's beginning whatever
// the upload hooks made current on this thread in between (none, another,
// the view's own once the other went).
TEST_F(UploadContextsX, AFrameBeginsOnTheViewsContextAfterTheHooksChangedIt) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    const SGLUploadContextHooks hooks = g_GLUploadContextHooks;
    ASSERT_NE(hooks.create, nullptr);
    void* other = hooks.create();
    ASSERT_NE(other, nullptr);
    const struct {
        const char* what;
        void (*change)(const SGLUploadContextHooks&, void*);
    } cases[] = {
        {"released", [](const SGLUploadContextHooks& h, void*) { h.makeCurrent(nullptr); }},
        {"another current", [](const SGLUploadContextHooks& h, void* c) { h.makeCurrent(c); }},
        {"nothing", [](const SGLUploadContextHooks&, void*) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kp::GLView_BeginRender(false);
        kp::GLView_EndRender(0, 0, true, true);
        c.change(hooks, other);
        kp::GLView_BeginRender(false);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), kp::GetOglContext());
        EXPECT_EQ(SDL_GL_GetCurrentWindow(), m_window);
        kp::GLView_EndRender(0, 0, true, true);
    }
    hooks.destroy(other);
    kp::GLView_BeginRender(false);
    EXPECT_EQ(SDL_GL_GetCurrentContext(), kp::GetOglContext()) << "after the other went";
    kp::GLView_EndRender(0, 0, true, true);
}

// An X window's 24- and 32-bit visuals keep blue, green, red, alpha: the
// view says so while it lives (surfaces then copy onto it as memory).
TEST_F(UploadContextsX, TheWindowsChannelOrderIsKnownWhileTheViewLives) {
    ASSERT_TRUE(kp::GLView_Create(m_window, 320, 200));
    EXPECT_TRUE(g_WindowStoresBGRA) << SDL_GetPixelFormatName(SDL_GetWindowPixelFormat(m_window));
    kp::GLView_Destroy();
    EXPECT_FALSE(g_WindowStoresBGRA);
}

}  // namespace
