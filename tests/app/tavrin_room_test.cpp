// The program's first room on screen: a kvpack room of sprite instances, a
// tile map, backgrounds and two views drawn by `tavrin` in an X server of its
// own, captured from outside (`import -window root`) and compared with the
// same frame drawn in this process on the surfaceless EGL context.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/run_room_fixture.h"
#include "tests/support/test_manifest.h"
#include "tests/support/xvfb_program.h"
#include "tools/kvpack/png_encode.h"

namespace {

using kvtest::SImage;

// The platform's host without code of its own (tests/support/plain_host_main.cpp):
// Tavrin runs only its own game, so data files of a test's own run here.
const std::string kHost = std::string(KV_BINARY_DIR) + "/tests/kv_plain_host";
constexpr int kWindowWidth = 160, kWindowHeight = 120;

// The tile page: five 8 x 8 tiles side by side, tile 0 clear, the others
// each their own colour with a sloped edge (so mirrored and flipped tiles
// differ from plain ones).
std::vector<uint8_t> TilePage() {
    std::vector<uint8_t> rgba(40 * 8 * 4, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 40; ++x) {
            const int tile = x / 8, u = x % 8;
            uint8_t* p = &rgba[size_t(y * 40 + x) * 4];
            const bool lit = u >= y;
            p[0] = uint8_t(tile & 1 ? 230 : 40);
            p[1] = uint8_t(lit ? 60 * tile : 20);
            p[2] = uint8_t(tile & 2 ? 220 : 50);
            p[3] = 255;
        }
    return rgba;
}

// Map cells: a band of tiles across the middle of the room (one row of them
// mirrored, one flipped), clear elsewhere.
std::string Cells() {
    std::string cells;
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 20; ++x) {
            uint32_t word = (y >= 4 && y < 11 && (x + y) % 4 != 0) ? uint32_t(1 + (x + y) % 4) : 0;
            if (word && y == 6) word |= 0x10000000u;  // mirrored
            if (word && y == 8) word |= 0x20000000u;  // flipped
            cells += (cells.empty() ? "" : ", ") + std::to_string(word);
        }
    return cells;
}

// The options' window colour (0xBBGGRR), seen in the gap between the ports.
constexpr uint32_t kWindowColour = 0x30C0FF;

// One room: a colour fill, a sprite background strip, the tile map and
// three instances (one scaled, one tinted) seen through two views, the
// second a close-up, with a gap of 4 pixels between their ports.
std::string Manifest(const std::string& tilePageFile) {
    return R"({"header": {"name": "Rooms", "display_name": "Rooms", "width": 160, "height": 120, "speed": 60},
  "options": {"window_colour": "#FFC030"},
  "textures": [{"file": ")" + tilePageFile + R"(", "width": 40, "height": 8}],
  "pages": [[0, 0, 40, 8, 0, 0, 40, 8, 40, 8, 0]],
  "sprites": [{"name": "spr_box", "generate": {"width": 12, "height": 20}, "origin": [6, 10]},
              {"name": "spr_disc", "generate": {"width": 16, "height": 16, "shape": "circle"}},
              {"name": "spr_back", "generate": {"width": 10, "height": 6, "frames": 2}}],
  "tilesets": [{"name": "ts", "page": 0, "tile_width": 8, "tile_height": 8, "columns": 5, "tile_count": 5,
                "frames_per_tile": 1, "frames": [0, 1, 2, 3, 4]}],
  "objects": [{"name": "ob_box", "sprite": "spr_box", "visible": true}, {"name": "ob_disc", "sprite": "spr_disc", "visible": true}],
  "rooms": [{"name": "rm", "width": 160, "height": 120, "speed": 60, "enable_views": true,
    "clear_viewport_background": true, "clear_display_buffer": true,
    "views": [{"visible": true, "view": [0, 0, 80, 120], "port": [0, 0, 80, 120]},
              {"visible": true, "view": [40, 30, 40, 60], "port": [84, 0, 76, 120]}],
    "instances": [{"id": 100001, "object": "ob_box", "x": 30, "y": 40},
                  {"id": 100002, "object": "ob_disc", "x": 50, "y": 60, "scale": [1.5, 1.5]},
                  {"id": 100003, "object": "ob_box", "x": 66, "y": 48, "colour": "#FFFF00FF"}],
    "layers": [
      {"name": "Instances", "type": "instances", "depth": 0, "instances": [100001, 100002, 100003]},
      {"name": "Tiles", "type": "tilemap", "depth": 100, "tileset": "ts", "width": 20, "height": 15,
       "cells": [)" + Cells() + R"(]},
      {"name": "Strip", "type": "background", "depth": 200, "y": 100,
       "background": {"sprite": "spr_back", "htiled": 1, "image_index": 1, "colour": "#FFFFFFFF"}},
      {"name": "Fill", "type": "background", "depth": 300, "background": {"sprite": null, "colour": "#FF402040"}}]}]
})";
}

// The window's part of a root screenshot, when it reads whole.
std::optional<SImage> WindowPart(const std::string& shot, const apptest::WindowInfo& w) {
    kvplatform::SRgbaImage root;
    if (!kvplatform::ReadPngFile(shot.c_str(), &root) || w.x < 0 || w.y < 0 || w.x + w.width > root.width ||
        w.y + w.height > root.height)
        return std::nullopt;
    SImage part(w.width, w.height, kvtest::kBlack);
    for (int y = 0; y < w.height; ++y)
        std::copy_n(&root.pixels[(size_t(w.y + y) * size_t(root.width) + size_t(w.x)) * 4], size_t(w.width) * 4,
                    part.At(0, y));
    return part;
}

// Pixels with a colour channel off by more than `bound`.
long PixelsOff(const SImage& a, const SImage& b, int bound) {
    if (a.width != b.width || a.height != b.height) return long(a.width) * a.height + 1;
    long off = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(a.At(x, y)[c]) - int(b.At(x, y)[c])) > bound) {
                    ++off;
                    break;
                }
    return off;
}

// Both draw through the same software rasteriser with unfiltered sprites
// and a 1:1 presentation, so the bound is exact: every colour channel of
// every window pixel equals the fixture's (alpha is the window's own).
constexpr int kBound = 0;

// The pixel fixture's context at the window's size, opened inside the test.
struct GlContext : kvtest::GLPixelFixture {
    void Open(int width, int height) { OpenContext(width, height); }
    void Close() { TearDown(); }
    void TestBody() override {}
    using GLPixelFixture::CompareImages;
    using GLPixelFixture::ReadBack;
};

class TavrinRoom : public runtest::RunRoom {
protected:
    void TearDown() override {
        if (m_open) {
            LeaveRoom();
            g_CM.Clean();
            GR_Surface_FreeAll();
            m_gl.Close();
        }
        RunRoom::TearDown();
    }

    // The data file (with its tile page beside it while written); returns
    // its path and keeps the bytes.
    std::string WriteGame() {
        const std::string folder = ::testing::TempDir();
        const std::vector<uint8_t> page = TilePage();
        std::vector<uint8_t> png;
        EXPECT_TRUE(kvpack::EncodePngRGBA(page.data(), 40, 8, png));
        const std::string pageName = "tiles_" + std::to_string(getpid()) + ".png", pagePath = folder + "/" + pageName;
        FILE* f = std::fopen(pagePath.c_str(), "wb");
        EXPECT_TRUE(f);
        if (f) std::fwrite(png.data(), 1, png.size(), f), std::fclose(f);
        m_image = kvpack::WriteGame(kvtest::ReadTestManifest(Manifest(pageName), folder));
        std::remove(pagePath.c_str());
        return SaveImage("app_room_" + std::to_string(getpid()) + ".ios");
    }

    // The first frame of the room as the frame loop draws it, on the EGL
    // context: the room started as the room change starts it (cameras from
    // the views, the application surface's size), then one Draw_Room.
    SImage FixtureFrame(int width, int height) {
        m_gl.Open(width, height);
        m_open = true;
        if (::testing::Test::HasFatalFailure()) return {};
        InstallRuntimeServices();
        SetLoggingCode({});
        EXPECT_TRUE(LoadImage()) << gamedata::g_GameData.loadError;
        // The device's switches the program's start passes from the header.
        g_InterpolatePixels = (gamedata::g_GameData.screenFlags & 8) != 0;
        g_KeepAspectRatio = (gamedata::g_GameData.screenFlags & 16) != 0;
        gamedata::Script_Prepare();
        gamedata::Object_Prepare();
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        CreateDefaultCamera();
        GuiSpace_Reset(width, height);
        EnterRoom(0);
        g_CM.StartRoom();
        Draw_Room_SetSize();
        Draw_Room();
        return GlContext::ReadBack(width, height);
    }

    // Runs `argv` (tavrin) held at its third frame and compares the window
    // in root screenshots with `expected` until it matches or the limit
    // passes; ends the program.
    void ExpectOnScreen(const std::vector<std::string>& argv, const SImage& expected) {
        apptest::XvfbProgram program;
        ASSERT_TRUE(program.Start(argv)) << program.Output();
        ASSERT_TRUE(program.WaitForLine("kv-hold frame 3")) << program.Output();
        const std::optional<apptest::WindowInfo> window = apptest::FindWindow(program);
        ASSERT_TRUE(window) << program.Output();
        ASSERT_EQ(window->width, expected.width);
        ASSERT_EQ(window->height, expected.height);
        // The presented frame reaches the screen in its own time.
        const std::string shot = apptest::TempPath("room") + "_" + std::to_string(getpid()) + ".png";
        std::optional<SImage> seen;
        const auto deadline = apptest::Clock::now() + apptest::Seconds(30);
        do {
            const apptest::CommandResult taken = program.X("import -window root " + apptest::ShellQuote(shot));
            ASSERT_EQ(taken.status, 0) << taken.out;
            seen = WindowPart(shot, *window);
        } while ((!seen || PixelsOff(*seen, expected, kBound) != 0) && apptest::Clock::now() < deadline);
        ASSERT_TRUE(seen) << "no whole screenshot holding the window: " << shot;
        m_gl.CompareImages(*seen, expected, kBound, false);
        if (!HasFailure()) std::remove(shot.c_str());
        ASSERT_TRUE(program.Signal(SIGTERM));
        EXPECT_EQ(program.WaitExit(), std::optional<int>(0)) << program.Output();
    }

    GlContext m_gl;
    bool m_open = false;
};

TEST_F(TavrinRoom, FirstRoomOnScreenMatchesTheFixtureFrame) {
    const std::string game = WriteGame();
    const SImage expected = FixtureFrame(kWindowWidth, kWindowHeight);
    ASSERT_FALSE(HasFatalFailure());
    // The frame is the room's: the fill, the strip and the window colour
    // between the ports (the options' colour reaches the window).
    EXPECT_EQ(expected.Pixel(1, 1), 0xFF402040u);
    EXPECT_EQ(expected.Pixel(1, 103), 0xFF991C64u) << "pixel (1, 3) of the strip sprite's second frame";
    EXPECT_EQ(expected.Pixel(82, 60), 0xFF000000u | kWindowColour);
    ExpectOnScreen({kHost, "-runTest", "--kv-hold", "3", "-game", game}, expected);
    std::remove(game.c_str());
}

}  // namespace
