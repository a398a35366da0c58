// Video built-ins through a fake player and fake surfaces: no player, the
// 1 x 1 surface until the size is known, a new surface when it changes,
// pause, close, opening by bundle then save area, and the pass-throughs.
#include "runtime/stdlib/video_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "runtime/buffer/buffer_graphics.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

using buftest::Call;
using buftest::Value;

namespace {

// State of the fake player, shared by the hooks and the tests. ready goes from -2 (no video yet)
// to 0 on open and -1 on close; status is 0 when stopped, 2 when playing and 3 when paused. answer
// is what the next draw returns, and shade is the byte that fills its frame.
struct FakePlayer {
    int ready = -2, status = 0, width = 0, height = 0, answer = 1, draws = 0;
    uint8_t shade = 0;
    std::string opened;
    double volume = 0, seek = -1;
    bool loop = false, closed = false;
} g_player;

// Stands in for a surface, with four bytes for each pixel, so that a test can look at what was
// uploaded.
struct FakeSurface {
    int width, height;
    bool withoutDepth;
    std::vector<uint8_t> pixels;
};
std::map<int, FakeSurface> g_surfaces;
// Not set back between tests, so an id is not used twice and a freed surface cannot be mistaken
// for a new one. Tests must take the id from Draw and not expect a fixed number.
int g_nextSurface = 10;

// Called by the tests that need a player. A test that leaves it out runs with empty hooks and so
// covers the case without a player. A frame travels from the draw hook, which fills a buffer,
// through setRect into the pixels of the surface.
void InstallFakes() {
    g_VideoPlayer.open = [](const char* path) {
        g_player.opened = path;
        g_player.ready = 0;
        g_player.status = 2;
    };
    g_VideoPlayer.close = [] {
        g_player.closed = true;
        g_player.ready = -1;
        g_player.status = 0;
    };
    g_VideoPlayer.ready = [] { return g_player.ready; };
    g_VideoPlayer.status = [] { return g_player.status; };
    g_VideoPlayer.size = [](int* w, int* h) {
        *w = g_player.width;
        *h = g_player.height;
    };
    g_VideoPlayer.draw = [](void* pixels, int w, int h) {
        ++g_player.draws;
        // Fills the whole frame, so the caller must provide width x height x 4 bytes.
        std::memset(pixels, g_player.shade, size_t(w) * h * 4);
        return g_player.answer;
    };
    g_VideoPlayer.setVolume = [](double v) { g_player.volume = v; };
    g_VideoPlayer.volume = [] { return g_player.volume; };
    g_VideoPlayer.enableLoop = [](bool loop) { g_player.loop = loop; };
    g_VideoPlayer.isLooping = [] { return g_player.loop; };
    g_VideoPlayer.seekTo = [](double ms) { g_player.seek = ms; };
    g_VideoPlayer.duration = [] { return 12000.0; };

    g_VideoSurfaces.create = [](int w, int h, int format, bool withoutDepth) {
        EXPECT_EQ(format, 6);
        g_surfaces[g_nextSurface] = {w, h, withoutDepth, std::vector<uint8_t>(size_t(w) * h * 4)};
        return g_nextSurface++;
    };
    g_VideoSurfaces.free = [](int id) { g_surfaces.erase(id); };
    g_VideoSurfaces.exists = [](int id) { return g_surfaces.count(id) > 0; };
    // Buffers copy into surfaces through the graphics seam.
    g_BufferGraphics.surfaceGet = [](int id, SBufferSurface* out) {
        if (!g_surfaces.count(id)) return false;
        out->width = g_surfaces[id].width;
        out->height = g_surfaces[id].height;
        // The surface id also serves as the texture id, which lets setRect find the surface from
        // the texture alone.
        out->colourTexture = id;
        return true;
    };
    g_BufferGraphics.textureFormat = [](int) { return 6; };
    g_BufferGraphics.setRect = [](const unsigned char* bytes, int texture, int, int, int w, int h) {
        // The position is ignored and the copy starts at the first pixel, which is right only for
        // uploads that cover the whole surface.
        std::memcpy(g_surfaces[texture].pixels.data(), bytes, size_t(w) * h * 4);
    };
}

class Video : public buftest::BufferBuiltinsTest {
protected:
    static void SetUpTestSuite() {
        BufferBuiltinsTest::SetUpTestSuite();
        // The suite setup can run again in the same process when tests are repeated, and the
        // built-ins must not be registered twice.
        static bool registered = false;
        if (!registered) InitVideoFunctions();
        registered = true;
    }
    void SetUp() override {
        BufferBuiltinsTest::SetUp();
        g_player = FakePlayer();
        g_surfaces.clear();
    }
    void TearDown() override {
        // The reset comes first, while the fake hooks are still in place; only then are the tables
        // emptied, so the next test starts without a player.
        VideoFunctions_Reset();
        g_VideoPlayer = SVXVideoPlayer();
        g_VideoSurfaces = SVXVideoSurfaces();
        g_BufferGraphics = SBufferGraphicsServices();
        buftest::EmptyBufferTable();
        BufferBuiltinsTest::TearDown();
    }
    // video_draw's three values: code, surface id, second surface id.
    static std::vector<double> Draw() {
        Value r = Call("video_draw", {});
        EXPECT_EQ(r.v.kind, VALUE_ARRAY);
        const RValue* a = r.v.pRefArray->m_Array;
        EXPECT_EQ(a[1].kind, VALUE_REF);
        EXPECT_EQ(uint32_t(a[1].v64 >> 32), 0x8000004u);
        // The surface ids come as handles with the tag in the high half. The low half is read as
        // signed, so "no surface" appears as -1.
        return {a[0].val, double(int32_t(uint32_t(a[1].v64))), double(int32_t(uint32_t(a[2].v64)))};
    }
};

TEST_F(Video, NoPlayer_ReadinessMinusTwo) {
    // Without a player its readiness, -2, becomes the code in the first value.
    EXPECT_EQ(Draw(), (std::vector<double>{-2, -1, -1}));
    EXPECT_EQ(Call("video_get_status", {}).Num(), 0);
    EXPECT_EQ(Call("video_open", {"clip.ogv"}).Num(), 0);  // nothing to open it
    // The player's entry points answer as "no player".
    uint8_t pixels[4] = {};
    EXPECT_EQ(VXVideoReady(), -2);
    EXPECT_EQ(VXVideoGetStatus(), 0);
    EXPECT_EQ(VXVideoW(), 0);
    EXPECT_EQ(VXVideoH(), 0);
    EXPECT_EQ(VXVideoDraw(pixels, 1, 1), 0);
    EXPECT_FALSE(VXVideoIsLooping());
}

TEST_F(Video, Draw_SizesPauseClose) {
    InstallFakes();
    // The hooks are in place but nothing has been opened, so the fake still reports -2 and no
    // surface may be created.
    EXPECT_EQ(Draw(), (std::vector<double>{-2, -1, -1}));  // before any video: nothing released
    EXPECT_TRUE(g_surfaces.empty());

    Call("video_open", {"clip.ogv"});
    // Opening set ready to 0 and status to 2, so the next draw fetches a frame, although width and
    // height are still 0.
    g_player.shade = 7;
    // Size not known yet: a 1 x 1 surface (with depth buffers as usual).
    std::vector<double> first = Draw();
    EXPECT_EQ(first[0], 0);
    ASSERT_EQ(g_surfaces.count(int(first[1])), 1u);
    EXPECT_EQ(g_surfaces[int(first[1])].width, 1);
    EXPECT_FALSE(g_surfaces[int(first[1])].withoutDepth);
    // The 7 has passed from the player through the buffer into the surface.
    EXPECT_EQ(g_surfaces[int(first[1])].pixels[0], 7);

    // The size becomes known: a 4 x 2 surface without depth buffers replaces it.
    g_player.width = 4;
    g_player.height = 2;
    g_player.shade = 9;
    std::vector<double> sized = Draw();
    EXPECT_EQ(g_surfaces.count(int(first[1])), 0u);
    ASSERT_EQ(g_surfaces.size(), 1u);
    const FakeSurface& s = g_surfaces[int(sized[1])];
    // Checks both sides at once: 4 * 10 + 2 is 42.
    EXPECT_EQ(s.width * 10 + s.height, 42);
    EXPECT_TRUE(s.withoutDepth);
    // 4 x 2 pixels of four bytes make 32 bytes, each holding the new shade.
    EXPECT_EQ(s.pixels, std::vector<uint8_t>(32, 9));
    EXPECT_EQ(Draw()[1], sized[1]);  // reused while the size stays

    // Paused: the last surface, no frame fetched.
    g_player.status = 3;
    // The count is noted before the paused draw, because the same surface id alone would not show
    // that no frame was fetched.
    const int draws = g_player.draws;
    EXPECT_EQ(Draw(), (std::vector<double>{0, sized[1], -1}));
    EXPECT_EQ(g_player.draws, draws);
    g_player.status = 2;

    // No frame this time.
    g_player.answer = 0;
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    g_player.answer = 1;

    // After close the next draw frees the surface and the buffer.
    Call("video_close", {});
    EXPECT_TRUE(g_player.closed);
    int highest = 0, capacity = 0;
    // Counted after the close and before the draw, so the missing buffer can be put down to the
    // draw alone.
    const int buffers = CountBuffers(highest, capacity);
    EXPECT_EQ(Draw(), (std::vector<double>{-1, -1, -1}));
    EXPECT_TRUE(g_surfaces.empty());
    EXPECT_EQ(CountBuffers(highest, capacity), buffers - 1);
}

TEST_F(Video, Open_BundleThenSaveAreaThenAsIs) {
    InstallFakes();
    // intro.ogv is in both places and must be taken from the bundle; mine.ogv is only in the save
    // area and shows the second step of the search.
    filetest::WriteAll(game + "intro.ogv", "b");
    filetest::WriteAll(save + "intro.ogv", "s");
    filetest::WriteAll(save + "mine.ogv", "s");
    Call("video_open", {"intro.ogv"});
    EXPECT_EQ(g_player.opened, game + "intro.ogv");
    Call("video_open", {"mine.ogv"});
    EXPECT_EQ(g_player.opened, save + "mine.ogv");
    Call("video_open", {"https://example.org/v.ogv"});
    EXPECT_EQ(g_player.opened, "https://example.org/v.ogv");
    EXPECT_NE(console.find("Unable to find file in bundle or save area, passing to video open as-is "
                           "(https://example.org/v.ogv)\n"),
              std::string::npos);
    // A name the player's path buffer would not hold is not opened.
    g_player.opened.clear();
    Call("video_open", {std::string(1100, 'v')});
    EXPECT_EQ(g_player.opened, "");
    EXPECT_NE(console.find("video_open :: the path is longer than 1023 bytes"), std::string::npos);
}

TEST_F(Video, PassThroughs) {
    InstallFakes();
    Call("video_set_volume", {0.25});
    EXPECT_EQ(Call("video_get_volume", {}).Num(), 0.25);
    // The number is turned into a flag with 0.5 as the lowest true value: 0.5 switches looping on
    // and 0.4 switches it off.
    Call("video_enable_loop", {0.5});
    EXPECT_EQ(Call("video_is_looping", {}).Num(), 1);
    Call("video_enable_loop", {0.4});
    EXPECT_EQ(Call("video_is_looping", {}).Num(), 0);
    Call("video_seek_to", {1500});
    EXPECT_EQ(g_player.seek, 1500);
    EXPECT_EQ(Call("video_get_duration", {}).Num(), 12000);
    // The fake sets no hook for the format, and the built-in answers 0.
    EXPECT_EQ(Call("video_get_format", {}).Num(), 0);
}

}  // namespace
