// The GIF built-ins over fake surfaces, their files read back by two
// independent readers: Pillow (frames, delays, loop, palette, indices,
// colours) and gifsicle (its --info summary).
#include "runtime/buffer/gif_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/gif_functions.h"
#include "tests/support/buffer_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

using buftest::Call;
using buftest::ErrorOf;
using buftest::Value;

// Drives the GIF built-ins by name and checks the files they write. A test paints a fake surface
// into g_Surfaces and gets back a reference made from this tag and the surface's id. The built-ins
// then find its size, format and pixels through three hooks the fixture installs in
// g_BufferGraphics. Saving ends a writer and frees its handle, so frames must be added first. The
// saved file goes to Pillow for exact values and to gifsicle for a second opinion, or its bytes
// are examined in a script buffer.
constexpr uint32_t kSurfaceTag = 0x8000004;

// Surfaces by id: their size, colour format and 32-bit pixels (red lowest).
struct FakeSurface {
    int width = 0, height = 0, format = 6;
    std::vector<uint32_t> pixels;
};
// Shared by the three hooks and MakeSurface, and cleared in TearDown so that ids can be reused
// from test to test.
std::map<int, FakeSurface> g_Surfaces;

bool SurfaceGet(int id, SBufferSurface* out) {
    auto it = g_Surfaces.find(id);
    if (it == g_Surfaces.end()) return false;
    out->width = it->second.width;
    out->height = it->second.height;
    out->colourTexture = id;  // one texture per surface, same number
    return true;
}
// The count check comes first because operator[] on an unknown id would insert an empty surface
// with format 6 and make it look valid.
int TextureFormat(int texture) { return g_Surfaces.count(texture) ? g_Surfaces[texture].format : -1; }
// Expects a request for the whole surface whatever offset the script gave, so shifting and
// clipping to the canvas are left to the writer. The pixels go out in a fresh KV_ALLOC block that
// is not released here; the stored surface stays unchanged for later frames.
unsigned char* GrabRect(int texture, int x, int y, int width, int height) {
    const FakeSurface& s = g_Surfaces[texture];
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(width, s.width);
    EXPECT_EQ(height, s.height);
    auto* block = static_cast<unsigned char*>(KV_ALLOC(s.pixels.size() * 4));
    std::memcpy(block, s.pixels.data(), s.pixels.size() * 4);
    return block;
}

// Red sits in the lowest byte and alpha is full: Rgb(200, 30, 30) gives 0xFF1E1EC8. Channels are
// not masked, so a value above 255 runs into the next one.
uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u; }

// A surface whose pixel (x, y) is paint(x, y).
template <class Paint>
Value MakeSurface(int id, int width, int height, Paint paint, int format = 6) {
    FakeSurface s{width, height, format, {}};
    // Rows are the outer loop, so pixel (x, y) lands at y * width + x, the order in which the
    // tests later walk the decoded canvas.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) s.pixels.push_back(paint(x, y));
    // An id already in use is replaced, which lets a loop repaint surface 1 on every pass.
    g_Surfaces[id] = s;
    return buftest::Ref(kSurfaceTag, id);
}

// Python reading a GIF at argv[1] with Pillow; prints one line per fact.
const char* kPillowReader = R"(
import sys
from PIL import Image, GifImagePlugin
im = Image.open(sys.argv[1])
print("frames", im.n_frames)
print("size", im.size[0], im.size[1])
print("loop", im.info.get("loop"))
print("background", im.info.get("background"))
for i in range(im.n_frames):
    im.seek(i)
    print("duration", i, im.info.get("duration"))
im.seek(0)
print("palette", ",".join(str(v) for v in im.getpalette()[:768]))
print("indices", ",".join(str(v) for v in im.getdata()))
for i in range(im.n_frames):
    im.seek(i)
    print("rgb", i, ",".join("%d.%d.%d" % p for p in im.convert("RGB").getdata()))
)";

// "key rest" lines of the reader's output, the rest by key (frame lines keyed
// "duration 0", "rgb 1", ...).
std::map<std::string, std::string> ReadWithPillow(const std::string& path) {
    std::map<std::string, std::string> facts;
    std::istringstream lines(kvtest::Python(kPillowReader, "", {path}));
    std::string line;
    while (std::getline(lines, line)) {
        // The line "duration 0 50" first splits into "duration" and "0 50", then becomes key
        // "duration 0" with value "50". Each line needs a space after its first word, otherwise
        // the second substr throws.
        std::string key = line.substr(0, line.find(' '));
        std::string rest = line.substr(key.size() + 1);
        if (key == "duration" || key == "rgb") {
            key += " " + rest.substr(0, rest.find(' '));
            rest = rest.substr(rest.find(' ') + 1);
        }
        facts[key] = rest;
    }
    return facts;
}

// Empty text gives an empty list, so a fact missing from the reader's output shows up as a wrong
// size in the caller. An item that does not start with a number makes stoi throw.
std::vector<int> Numbers(const std::string& text, char separator = ',') {
    std::vector<int> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, separator)) out.push_back(std::stoi(item));
    return out;
}

std::string Gifsicle(const std::string& path) {
    std::string out;
    // Error output is merged in, so a complaint from gifsicle or the shell appears in the failure
    // message. The pipe is read to its end before pclose, whose result must be 0; a machine
    // without gifsicle therefore fails the test instead of skipping it.
    if (FILE* p = popen(("gifsicle --info '" + path + "' 2>&1").c_str(), "r")) {
        char chunk[4096];
        size_t n;
        while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
        EXPECT_EQ(pclose(p), 0) << out;
    }
    return out;
}

class GifWriter : public buftest::BufferBuiltinsTest {
protected:
    static void SetUpTestSuite() {
        buftest::BufferBuiltinsTest::SetUpTestSuite();
        // The flag outlives the suite's setup, so running the suite again in the same process does
        // not register the built-ins twice.
        static bool registered = false;
        if (!registered) InitGifFunctions();
        registered = true;
    }
    void SetUp() override {
        buftest::BufferBuiltinsTest::SetUp();
        g_BufferGraphics.surfaceGet = SurfaceGet;
        g_BufferGraphics.textureFormat = TextureFormat;
        g_BufferGraphics.grabRect = GrabRect;
    }
    void TearDown() override {
        // Drops writers a test left open, so the next test's first gif_open can expect handle 0.
        // The base class is torn down last, the reverse of SetUp.
        gif::CloseAll();
        g_Surfaces.clear();
        g_BufferGraphics = SBufferGraphicsServices();
        buftest::EmptyBufferTable();
        buftest::BufferBuiltinsTest::TearDown();
    }
    // Saves handle `gif` as `name` in the save area; its full path.
    std::string Save(const Value& gif, const char* name) {
        // EXPECT is used because ASSERT cannot return from a function with a result. The save also
        // releases the handle, so a GIF can be saved once.
        EXPECT_EQ(Call("gif_save", {gif, name}).Num(), 0);
        return SaveName(name);
    }
};

TEST_F(GifWriter, Handles_ReusedAfterSave_CanvasLimits) {
    EXPECT_EQ(Call("gif_open", {4, 4}).Num(), 0);
    EXPECT_EQ(Call("gif_open", {4, 4}).Num(), 1);
    // Frees slot 0 while handle 1 stays open. The next open must therefore return 0, and the one
    // after it 2. A GIF without frames still saves successfully.
    Save(Value(0), "a.gif");
    EXPECT_EQ(Call("gif_open", {4, 4}).Num(), 0);
    EXPECT_EQ(Call("gif_open", {8, 8}).Num(), 2);  // the table doubled to 4
    EXPECT_EQ(Call("gif_open", {8, 8}).Num(), 3);

    // The format's 16-bit fields bound the canvas.
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, 4}, {65536, 1}, {1, 70000}})
        EXPECT_EQ(Call("gif_open", {w, h}).Num(), -1) << w << "x" << h;
    EXPECT_EQ(ErrorOf([] { Call("gif_open", {4}); }), "gif_open: must specify dimensions for gif");

    // Bad handles.
    EXPECT_EQ(Call("gif_save", {9, "x.gif"}).Num(), -1);
    EXPECT_EQ(Call("gif_save_buffer", {-1}).Num(), -1);
    Value surface = MakeSurface(1, 4, 4, [](int, int) { return Rgb(0, 0, 0); });
    // The surface is valid here, so the handle alone causes the refusal. In the next check handle
    // 0 is open and surface id 5 was never made, so SurfaceGet returns false.
    EXPECT_EQ(Call("gif_add_surface", {7, surface, 1}).Num(), -1);
    EXPECT_EQ(Call("gif_add_surface", {0, buftest::Ref(kSurfaceTag, 5), 1}).Num(), -1);
}

TEST_F(GifWriter, FixedPalette_FramesDelaysLoopPaletteIndices) {
    // Canvas 20 x 12, background pure red (index 224); the first frame is a
    // 16 x 10 surface shown from (x + 3, y + 1), the second the same surface
    // at its origin without quantising through the 6-argument form.
    const int W = 20, H = 12, SW = 16, SH = 10;
    auto paint = [](int x, int y) { return Rgb(x * 16, y * 25, (x * y * 7) & 0xFF); };
    Value surface = MakeSurface(3, SW, SH, paint);
    Value gif = Call("gif_open", {W, H, 0x0000FF});
    EXPECT_EQ(Call("gif_add_surface", {gif, surface, 5, 3, 1, 0}).Num(), 0);
    EXPECT_EQ(Call("gif_add_surface", {gif, surface, 10, 0, 0, 0}).Num(), 0);
    const std::string path = Save(gif, "fixed.gif");

    auto facts = ReadWithPillow(path);
    EXPECT_EQ(facts["frames"], "2");
    EXPECT_EQ(facts["size"], "20 12");
    EXPECT_EQ(facts["loop"], "0");  // forever
    EXPECT_EQ(facts["background"], "224");
    EXPECT_EQ(facts["duration 0"], "50");
    EXPECT_EQ(facts["duration 1"], "100");

    std::vector<int> palette = Numbers(facts["palette"]);
    // Must stop the test on a short palette, since the loop below indexes up to entry 767.
    ASSERT_EQ(palette.size(), 768u);
    for (int i = 0; i < 256; ++i) {
        uint8_t r, g, b;
        gif::FixedColour(i, r, g, b);
        ASSERT_EQ(palette[i * 3], r) << i;
        ASSERT_EQ(palette[i * 3 + 1], g) << i;
        ASSERT_EQ(palette[i * 3 + 2], b) << i;
    }
    // These literals check the palette independently of gif::FixedColour, which the loop above
    // relies on. 239 is the middle of 224 to 255 and 223 the middle of 192 to 255, both rounded
    // down.
    EXPECT_EQ(palette[7 * 32 * 3], 239);  // the red level 7
    EXPECT_EQ(palette[255 * 3 + 2], 223);

    std::vector<int> indices = Numbers(facts["indices"]);
    ASSERT_EQ(indices.size(), size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Canvas pixel (0, 0) shows surface pixel (3, 1), painted Rgb(48, 25, 21). The surface
            // runs out after canvas column 12 and row 8, so everything to the right and below must
            // hold background index 224.
            const int sx = x + 3, sy = y + 1;
            int expected = 224;
            if (sx < SW && sy < SH) {
                const uint32_t p = paint(sx, sy);
                expected = gif::FixedIndex(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
            }
            ASSERT_EQ(indices[y * W + x], expected) << x << "," << y;
        }

    const std::string info = Gifsicle(path);
    EXPECT_NE(info.find("2 images"), std::string::npos) << info;
    EXPECT_NE(info.find("logical screen 20x12"), std::string::npos) << info;
    EXPECT_NE(info.find("global color table [256]"), std::string::npos) << info;
    EXPECT_NE(info.find("background 224"), std::string::npos) << info;
    EXPECT_NE(info.find("loop forever"), std::string::npos) << info;
    EXPECT_NE(info.find("delay 0.05s"), std::string::npos) << info;
    EXPECT_NE(info.find("delay 0.10s"), std::string::npos) << info;
}

TEST_F(GifWriter, BackgroundIndexOfColours) {
    Value surface = MakeSurface(1, 2, 2, [](int, int) { return 0u; });
    // The colour has red in its low byte, while the index has red in its top three bits, then
    // three of green and two of blue. Full red gives 7 * 32 = 224, full green 7 * 4 = 28, full
    // blue 3, and white their sum, 255.
    for (auto [colour, index] : {std::pair{0x0000FF, 224}, {0xFFFFFF, 255}, {0, 0}, {0xFF0000, 3}, {0x00FF00, 28}}) {
        Value gif = Call("gif_open", {2, 2, colour});
        // The last argument turns quantising off, which a canvas of 4 pixels needs.
        Call("gif_add_surface", {gif, surface, 1, 0, 0, 0});
        const std::string info = Gifsicle(Save(gif, "bg.gif"));
        EXPECT_NE(info.find("background " + std::to_string(index)), std::string::npos) << colour << info;
    }
}

// Mean and largest per-channel difference between the source canvas and what
// Pillow decoded for one frame.
void ExpectClose(const std::string& decoded, const std::vector<uint32_t>& source, double meanLimit, int maxLimit) {
    std::vector<std::string> pixels;
    std::istringstream in(decoded);
    std::string item;
    while (std::getline(in, item, ',')) pixels.push_back(item);
    // A mismatch returns from this helper alone; the calling test carries on with its next check.
    ASSERT_EQ(pixels.size(), source.size());
    double total = 0;
    int largest = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        std::vector<int> rgb = Numbers(pixels[i], '.');
        // Alpha is ignored, so a source value of plain 0 stands for black.
        const int want[3] = {int(source[i] & 0xFF), int((source[i] >> 8) & 0xFF), int((source[i] >> 16) & 0xFF)};
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(rgb[c] - want[c]);
            total += d;
            largest = std::max(largest, d);
        }
    }
    EXPECT_LE(total / (source.size() * 3), meanLimit);
    EXPECT_LE(largest, maxLimit);
}

TEST_F(GifWriter, Quantised_ColoursCloseAndUncoveredBlack) {
    // A smooth picture of 160 x 120 and one of eight flat colour bands; both
    // canvases are larger than the surface by 4 columns, which stay black.
    const int SW = 160, SH = 120, W = 164;
    // Stays within a byte over the whole surface: red reaches 254, green 238, and blue runs from
    // 69 to 207.
    auto smooth = [](int x, int y) { return Rgb(x * 8 / 5, y * 2, 128 + (x - y) / 2); };
    const uint32_t bands[8] = {Rgb(200, 30, 30),  Rgb(30, 200, 30), Rgb(30, 30, 200),   Rgb(250, 250, 10),
                               Rgb(10, 250, 250), Rgb(120, 60, 0),  Rgb(128, 128, 128), Rgb(255, 120, 200)};
    auto banded = [&](int x, int) { return bands[x / 20]; };
    Value smoothSurface = MakeSurface(1, SW, SH, smooth);
    Value bandSurface = MakeSurface(2, SW, SH, banded);
    Value gif = Call("gif_open", {W, SH});
    EXPECT_EQ(Call("gif_add_surface", {gif, smoothSurface, 4, 0, 0, 1}).Num(), 0);
    EXPECT_EQ(Call("gif_add_surface", {gif, bandSurface, 4}).Num(), 0);  // quantised by default
    const std::string path = Save(gif, "quant.gif");

    // Builds the expected canvas. The x < SW test must come before paint is called, because column
    // 160 would make banded read bands[8], one past the end.
    auto canvasOf = [&](auto paint) {
        std::vector<uint32_t> c;
        for (int y = 0; y < SH; ++y)
            for (int x = 0; x < W; ++x) c.push_back(x < SW ? paint(x, y) : 0);
        return c;
    };
    auto facts = ReadWithPillow(path);
    EXPECT_EQ(facts["frames"], "2");
    ExpectClose(facts["rgb 0"], canvasOf(smooth), 8.0, 64);  // 256 cells over a 2-D colour sheet
    // Much tighter than for the smooth picture, since eight colours and black fit easily into 256
    // entries.
    ExpectClose(facts["rgb 1"], canvasOf(banded), 1.0, 6);

    // A quantised frame brings its own palette, unlike the fixed-palette frames, which use the
    // global table.
    const std::string info = Gifsicle(path);
    EXPECT_NE(info.find("local color table [256]"), std::string::npos) << info;
}

// Canvases of 503 to 2999 pixels learn after every sample; fewer than 503
// cannot be quantised.
TEST_F(GifWriter, Quantised_SmallCanvases) {
    for (auto [w, h] : {std::pair{503, 1}, {40, 20}, {59, 50}}) {
        Value surface = MakeSurface(1, w, h, [](int x, int y) { return Rgb(x * 5, y * 9, 77); });
        Value gif = Call("gif_open", {w, h});
        EXPECT_EQ(Call("gif_add_surface", {gif, surface, 1, 0, 0, 1}).Num(), 0) << w << "x" << h;
        Value buffer = Call("gif_save_buffer", {gif});
        // Stops before a failed save's -1 is used to look up a buffer.
        ASSERT_GE(buffer.Num(), 0);
        EXPECT_EQ(std::memcmp(GetIBuffer(int(buffer.Num()))->m_pData, "GIF89a", 6), 0);
        Call("buffer_delete", {buffer});
    }
    // 20 x 25 is 500 pixels, three short of the minimum. The three-argument call quantises by
    // default and so raises the error, yet the same GIF still accepts a fixed-palette frame
    // afterwards.
    Value surface = MakeSurface(1, 20, 25, [](int, int) { return Rgb(1, 2, 3); });
    Value gif = Call("gif_open", {20, 25});
    EXPECT_EQ(ErrorOf([&] { Call("gif_add_surface", {gif, surface, 1}); }), "Gif too small");
    EXPECT_EQ(Call("gif_add_surface", {gif, surface, 1, 0, 0, 0}).Num(), 0);  // the fixed palette needs none
}

TEST_F(GifWriter, SurfaceOfAnotherFormat_Refused) {
    Value surface = MakeSurface(
        1, 8, 8, [](int, int) { return 0u; }, 12);
    Value gif = Call("gif_open", {8, 8});
    // At 64 pixels this canvas is also too small to quantise, so getting -1 instead of the "Gif
    // too small" error shows that the format is checked first.
    EXPECT_EQ(Call("gif_add_surface", {gif, surface, 1}).Num(), -1);
    EXPECT_NE(console.find("gif_add_surface - can't add surface with format surface_r8unorm, must be "
                           "surface_rgba8unorm\n"),
              std::string::npos)
        << console;
}

TEST_F(GifWriter, SaveBuffer_BelongsToTheScript) {
    Value surface = MakeSurface(1, 4, 4, [](int x, int) { return Rgb(x * 60, 0, 0); });
    Value gif = Call("gif_open", {4, 4});
    Call("gif_add_surface", {gif, surface, 2, 0, 0, 0});
    Value buffer = Call("gif_save_buffer", {gif});
    ASSERT_GE(buffer.Num(), 0);
    IBuffer* b = GetIBuffer(int(buffer.Num()));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b->m_pData), 6), "GIF89a");
    EXPECT_EQ(b->m_pData[b->m_usedSize - 1], ';');        // the trailer
    // The variable still holds the old handle number, but saving to a buffer released that slot,
    // just as saving to a file does.
    EXPECT_EQ(Call("gif_save_buffer", {gif}).Num(), -1);  // the writer is gone
    // A second writer takes the slot while the first file lives on.
    EXPECT_EQ(Call("gif_open", {2, 2}).Num(), gif.Num());
    Call("buffer_delete", {buffer});
}

}  // namespace
