// The bunnymark on the runtime: an SDL window of 1280 x 800 through the
// platform's game view, vsync off, N bouncing 32 x 32 alpha-blended bunnies
// of one page entry drawn with GR_Texture_Draw and presented each frame.
// Stops at SIGINT or SIGTERM. Prints the mean
// ms/frame over the measured frames and the batch draw calls per frame.
// Usage: kv_bunnymark N [measured frames (300)] [warm-up frames (60)]
#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/gl_view.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

constexpr int kWidth = 1280, kHeight = 800, kSide = 32;

struct Bunny {
    float x, y, vx, vy;
};

// A round, soft-edged bunny-coloured blob with alpha.
std::vector<uint32_t> BunnyPixels() {
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float dx = float(x) - 15.5f, dy = float(y) - 15.5f;
            const float d = dx * dx + dy * dy;
            const uint32_t alpha = d < 200 ? 255u : d < 256 ? 128u : 0u;
            pixels[size_t(y) * kSide + size_t(x)] = alpha << 24 | 0xE0E0F0u;
        }
    return pixels;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int measured = argc > 2 ? std::atoi(argv[2]) : 300;
    const int warmup = argc > 3 ? std::atoi(argv[3]) : 60;
    MemoryManager::Init();
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "no video: %s\n", SDL_GetError());
        return 1;
    }
    kvplatform::GLView_SetWindowAttributes();
    SDL_Window* window = SDL_CreateWindow("bunnymark", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (window == nullptr || !kvplatform::GLView_Create(window, kWidth, kHeight)) {
        std::fprintf(stderr, "no window or context\n");
        return 1;
    }
    kvplatform::InstallGLViewServices();
    g_Sync = 0;
    kvplatform::GLView_SetWaitForVBlank(false);
    // Bilinear filtering (the interpolation bit), as the reference draws.
    constexpr int kInterpolate = 8;
    if (!GR_D3D_Init(window, kWidth, kHeight, kInterpolate)) {
        std::fprintf(stderr, "no graphics\n");
        return 1;
    }
    const std::vector<uint32_t> pixels = BunnyPixels();
    const int texture = GR_Texture_Create_And_Fill(kSide, kSide, pixels.data(), uint32_t(pixels.size() * 4), 6, 0);
    VXTPageEntry page{0, 0, kSide, kSide, 0, 0, kSide, kSide, kSide, kSide, int16_t(texture)};
    GR_Texture_RegisterPageEntry(&page);

    std::vector<Bunny> bunnies(static_cast<size_t>(count));
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (Bunny& b : bunnies) b = {rnd() * (kWidth - kSide), rnd() * (kHeight - kSide), rnd() * 10 - 5, rnd() * 10 - 5};

    using Clock = std::chrono::steady_clock;
    Clock::time_point start{};
    // Draw calls: those the ended scenes counted, and each frame's last
    // batch, which is flushed after its scene has ended and counted.
    int64_t counted = 0, flushedLast = 0;
    for (int frame = 0; frame < warmup + measured; ++frame) {
        if (frame == warmup) {
            start = Clock::now();
            counted = GraphicsPerf::ms_drawCalls;
        }
        // SDL turns SIGINT and SIGTERM into a quit event: stop on it.
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT) {
                std::fprintf(stderr, "stopped after %d frames\n", frame);
                SDL_Quit();
                return 1;
            }
        }
        kvplatform::GLView_BeginRender(false);
        GR_D3D_Start_Frame();
        Graphics::Clear(0xFF402020u, 1.0f, 0, eClear_Colour);
        for (Bunny& b : bunnies) {
            b.x += b.vx;
            b.y += b.vy;
            b.vy += 0.75f;
            if (b.x < 0 || b.x > kWidth - kSide) b.vx = -b.vx;
            if (b.y > kHeight - kSide) {
                b.vy *= -0.85f;
                b.y = float(kHeight - kSide);
            }
            if (b.y < 0) b.vy = 0, b.y = 0;
            GR_Texture_Draw(&page, 0, 0, b.x, b.y, 1, 1, 0, 0xFFFFFF, 1.0f);
        }
        GR_D3D_Finish_Frame(true);
        if (frame >= warmup) flushedLast += g_numVertexBatches;
        kvplatform::GLView_EndRender(kWidth, kHeight, true, true);  // presents, as love does
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / measured;
    std::printf("bunnies %d ms/frame %.3f draw_calls/frame %.1f\n", count, ms, 
                double(GraphicsPerf::ms_drawCalls - counted + flushedLast) / measured);
    GR_D3D_End();
    kvplatform::GLView_Destroy();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
