// A surface drawn at a draw alpha below 1 in a Draw event of compiled code,
// run by the program's own start-up on a kvpack data file with a window of
// SDL's offscreen video driver: it blends over the room's white background
// into the application surface exactly as a rectangle of the same colour
// and alpha beside it does.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/kvl/kvl.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/loaded_game.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace paint {

#define PAINT_VARIABLES(X) X(canvas)
#define PAINT_BUILTINS(X)                                                                                  \
    X(surface_exists) X(surface_create) X(surface_set_target) X(surface_reset_target) X(draw_clear)      \
        X(draw_set_alpha) X(draw_surface) X(draw_surface_ext) X(draw_set_colour) X(draw_rectangle)
#define PAINT_CODE(SCRIPT, FUNCTION, EVENT) EVENT(ob_paint, Create, 0) EVENT(ob_paint, Draw, 0)
KVL_APPLICATION(PAINT_VARIABLES, PAINT_BUILTINS, PAINT_CODE);

inline KVL_EVENT(ob_paint, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_GLOBAL(canvas) = -1.0;
}

// An 8 x 8 surface filled red, drawn at (8, 8) at alpha 0.5 and at (8, 24)
// grey at alpha 1; a red rectangle at alpha 0.5 at (24, 8).
inline KVL_EVENT(ob_paint, Draw, 0) {
    KVL_ENTER_EVENT();
    if (!KVL_CALL(surface_exists, KVL_GLOBAL(canvas))) KVL_GLOBAL(canvas) = KVL_CALL(surface_create, 8, 8);
    KVL_CALL(surface_set_target, KVL_GLOBAL(canvas));
    KVL_CALL(draw_clear, 0x0000FF);
    KVL_CALL(surface_reset_target);
    KVL_CALL(draw_set_alpha, 0.5);
    KVL_CALL(draw_surface, KVL_GLOBAL(canvas), 8, 8);
    KVL_CALL(draw_set_colour, 0x0000FF);
    KVL_CALL(draw_rectangle, 24, 8, 31, 15, false);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_surface_ext, KVL_GLOBAL(canvas), 8, 24, 1, 1, 0, 0x808080, 1);
}

inline constexpr const char* kManifest = R"({
  "header": {"name": "Paint", "display_name": "Paint", "width": 64, "height": 48, "speed": 60},
  "objects": [{"name": "ob_paint", "events": [{"event": "Create"}, {"event": "Draw"}]}],
  "rooms": [{"name": "rm_paint", "width": 64, "height": 48, "speed": 60,
             "instances": [{"id": 100001, "object": "ob_paint", "x": 0, "y": 0}],
             "layers": [{"name": "Instances", "type": "instances", "depth": 0, "instances": [100001]},
                        {"name": "Background", "type": "background", "depth": 100,
                         "background": {"colour": "#FFFFFF"}}]}]
})";

}  // namespace paint

namespace {

class DrawAlpha : public testing::Test {
protected:
    void SetUp() override {
        SetEnv("SDL_VIDEODRIVER", "offscreen");
        SetEnv("XDG_CONFIG_HOME", testing::TempDir() + "draw_alpha_no_settings");
    }
    void TearDown() override {
        if (m_run) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            while (m_run->Turn()) {
            }
            EXPECT_EQ(m_run->Finish(), 0);
            m_run.reset();
        }
        for (auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    // The game run to the end of its `frames`-th frame.
    bool Run(int frames) {
        m_game = kvtest::SaveGameImage(
            "draw_alpha.ios", kvpack::WriteGame(kvpack::ReadManifest(paint::kManifest, ".",
                                                                     kvpack::ParseLinkTable(paint::kvl_linkTable))));
        const char* argv[] = {"paint", "-game", m_game.c_str(), "--kv-virtual-clock"};
        m_run = std::make_unique<kvplatform::HostRun>(int(std::size(argv)), argv, paint::kvl_InitLLVM);
        while (kvplatform::HostFramesRun() < frames)
            if (!m_run->Turn()) return false;
        return true;
    }
    // Pixel (x, y) of the application surface as 0xAABBGGRR.
    static uint32_t Pixel(int x, int y) {
        const int surface = g_BuiltinOwnerHooks.applicationSurface ? g_BuiltinOwnerHooks.applicationSurface() : -1;
        std::vector<kvtest::OwnedValue> args = {surface, x, y};
        return uint32_t(kvtest::CallBuiltin("surface_getpixel_ext", args).Real());
    }
    static int Channel(uint32_t pixel, int i) { return int(pixel >> (8 * i) & 0xFF); }

    void SetEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::string m_game;
    std::unique_ptr<kvplatform::HostRun> m_run;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(DrawAlpha, ASurfaceBlendsIntoTheApplicationSurfaceAsARectangleDoes) {
    ASSERT_TRUE(Run(2));
    ASSERT_EQ(Pixel(40, 40), 0xFFFFFFFFu) << "the white background";
    const uint32_t rectangle = Pixel(27, 11), surface = Pixel(11, 11), grey = Pixel(11, 27);
    // Red at half alpha over white: red kept, green and blue halved.
    EXPECT_EQ(Channel(rectangle, 0), 255);
    EXPECT_NEAR(Channel(rectangle, 1), 128, 2);
    EXPECT_NEAR(Channel(rectangle, 2), 128, 2);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Channel(surface, i), Channel(rectangle, i), 2) << "channel " << i;
    // Red times grey, opaque.
    EXPECT_NEAR(Channel(grey, 0), 128, 2);
    EXPECT_EQ(Channel(grey, 1), 0);
    EXPECT_EQ(Channel(grey, 2), 0);
    EXPECT_EQ(Channel(grey, 3), 255);
}

}  // namespace
