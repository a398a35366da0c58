// The convex hull of a sprite frame's opaque pixels: the hull and its
// reduction on small frames, the cases that give nothing, the built-in's
// arguments, and random Pillow-made frames against a monotone-chain hull
// computed in Python.
#include "runtime/draw/sprite/sprite_hull.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/value/arguments.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"
#include "tests/support/test_sprites.h"

namespace {

using V = kvtest::OwnedValue;
using Pixels = std::vector<std::pair<int, int>>;

constexpr uint32_t kOpaque = 0x01FFFFFF;       // alpha 1: the least that counts
// Has the same colour bits as kOpaque, so only the alpha in the top byte can decide whether a
// pixel counts.
constexpr uint32_t kTransparent = 0x00FFFFFF;  // white, alpha 0

// A bitmap sprite whose frame bitmaps hold the given RGBA words (w x h each).
int SpriteOfBitmaps(int w, int h, const std::vector<std::vector<uint32_t>>& frames, int ox = 0, int oy = 0) {
    // Filling in the frame bitmaps directly means the hull can be taken without any texture page.
    // The bitmap count must match the array, and the returned index is what GenConvHull takes.
    CSprite& s = testsprites::Add();
    s.m_width = w;
    s.m_height = h;
    s.m_xOrigin = ox;
    s.m_yOrigin = oy;
    s.m_numFrames = int(frames.size());
    s.m_ppBitmaps = new CBitmap32*[frames.size()];
    for (size_t f = 0; f < frames.size(); ++f) s.m_ppBitmaps[f] = new CBitmap32(frames[f].data(), w, h, 0, 0, w, h);
    s.m_numBitmaps = int(frames.size());
    return s.m_index;
}

// One frame, opaque at the listed pixels.
int SpriteOfPixels(int w, int h, const Pixels& opaque, int ox = 0, int oy = 0) {
    std::vector<uint32_t> words(size_t(w * h), kTransparent);
    // Pixels are stored row by row: in a frame 9 wide, (4, 3) is word 3 * 9 + 4 = 31. The
    // coordinates are not checked, so they must lie inside the frame.
    for (auto [x, y] : opaque) words[size_t(y * w + x)] = kOpaque;
    return SpriteOfBitmaps(w, h, {words}, ox, oy);
}

// Lists x and y in turn and drops the point's third member, so a hull can be compared with a plain
// list of numbers.
std::vector<float> Flat(const std::vector<HullPt>& hull) {
    std::vector<float> out;
    for (const HullPt& p : hull) out.insert(out.end(), {p.x, p.y});
    return out;
}

class SpriteHull : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kvtest::LoadGame()); }  // the game's variable tables
    void TearDown() override {
        testsprites::Clear();
        kvtest::UnloadGame();
        Code_Variable_Shutdown();
        FreeAllArrays();
    }
};

TEST_F(SpriteHull, HullsAndReductions) {
    // The hull starts at the rightmost opaque pixel of the lowest row, here (4, 3), and runs
    // counter-clockwise on screen: (6, 0), (0, 0), (1, 2).
    const Pixels four = {{4, 3}, {1, 2}, {0, 0}, {6, 0}};
    // The leftmost pixel of the pivot's row closes the hull: its closing
    // edge (length 1) is the shortest, merged across the list's end.
    const Pixels closing = {{3, 4}, {4, 4}, {0, 0}, {8, 0}};
    // A target of -1 or 0, or one not below the hull's size, leaves the hull unreduced. The
    // expected points are relative to the origin (ox, oy).
    struct SCase {
        const char* what;
        Pixels opaque;
        int ox, oy, target, frame;
        std::vector<float> hull;
    };
    // Reduction replaces the shortest edge by its midpoint until the target is met. For the four
    // points the edge (0, 0)-(1, 2), length 2.24, becomes (0.5, 1). Going on to one point, (4,
    // 3)-(6, 0), length 3.61, becomes (5, 1.5), and the last two points meet at (2.75, 1.25).
    const std::vector<SCase> cases = {
        {"rows add right then left", four, 0, 0, -1, 0, {4, 3, 6, 0, 0, 0, 1, 2}},
        {"origin shifts", four, 1, 1, -1, 0, {3, 2, 5, -1, -1, -1, 0, 1}},
        {"shortest edge merged", four, 0, 0, 3, 0, {4, 3, 6, 0, 0.5f, 1}},
        {"down to one point", four, 0, 0, 1, 0, {2.75f, 1.25f}},
        {"target 0", four, 0, 0, 0, 0, {4, 3, 6, 0, 0, 0, 1, 2}},
        {"target at the size", four, 0, 0, 4, 0, {4, 3, 6, 0, 0, 0, 1, 2}},
        {"closing edge merged", closing, 0, 0, -1, 0, {4, 4, 8, 0, 0, 0, 3, 4}},
        {"closing edge merged", closing, 0, 0, 3, 0, {8, 0, 0, 0, 3.5f, 4}},
        {"single pixel", {{4, 7}}, 0, 0, -1, 0, {4, 7}},
        {"horizontal line", {{2, 0}, {3, 0}, {4, 0}, {5, 0}}, 0, 0, -1, 0, {5, 0, 2, 0}},
        {"vertical line", {{3, 0}, {3, 1}, {3, 2}, {3, 3}}, 0, 0, -1, 0, {3, 3, 3, 0}},
        // Two points on the pivot's first ray: the far one is the corner.
        {"ray ties nearest first", {{0, 4}, {1, 3}, {2, 2}, {0, 0}}, 0, 0, -1, 0, {0, 4, 2, 2, 0, 0}},
        {"collinear edge points", {{0, 3}, {3, 3}, {0, 0}, {3, 0}, {0, 1}, {3, 2}}, 0, 0, -1, 0,
         {3, 3, 3, 0, 0, 0, 0, 3}},
        {"fully transparent", {}, 0, 0, -1, 0, {}},
        {"frame past the last", four, 0, 0, -1, 1, {}},
        {"negative frame", four, 0, 0, -1, -1, {}},
    };
    for (const SCase& c : cases) {
        // A 9 x 8 frame is just large enough for all the cases: the largest x used is 8 and the
        // largest y is 7.
        const int sprite = SpriteOfPixels(9, 8, c.opaque, c.ox, c.oy);
        // Exact comparison works because the midpoints are halves and quarters, which a float
        // holds without rounding.
        EXPECT_EQ(Flat(GenConvHull(sprite, c.target, c.frame)), c.hull) << c.what << " target " << c.target;
    }
}

TEST_F(SpriteHull, NothingToOutline) {
    // As a bitmap sprite this pixel would give a hull of one point, so the empty result comes from
    // the freed bitmaps and the changed type.
    const int vector = SpriteOfPixels(4, 4, {{1, 1}});
    Sprite_Data(vector)->FreeBitmapData();
    Sprite_Data(vector)->m_type = SPRITE_TYPE_VECTOR;
    EXPECT_TRUE(GenConvHull(vector, -1, 0).empty()) << "only bitmap sprites have frame bitmaps";
    // A bitmap sprite whose frames cannot be read back (no page entries).
    CSprite& unreadable = testsprites::Add();
    EXPECT_TRUE(GenConvHull(unreadable.m_index, -1, 0).empty());
    // Indices that name no sprite give an empty hull and no error.
    EXPECT_TRUE(GenConvHull(999, -1, 0).empty());
    EXPECT_TRUE(GenConvHull(-1, -1, 0).empty());
}

TEST_F(SpriteHull, HelperFunctions) {
    // The result is a position in the list, not a distance. An empty list gives 0 as well, so a
    // caller must check the size before using it as an index.
    EXPECT_EQ(find_min_dist({}), 0);
    EXPECT_EQ(find_min_dist({3}), 0);
    EXPECT_EQ(find_min_dist({5, 2, 7, 2}), 1) << "the first smallest";
    // For these points the value equals the cross product 2 * 2 - 0 * 2 = 4, so despite the name
    // it is not an angle. Three points on one line give 0, as the next check shows.
    EXPECT_EQ(anglebetween({0, 0, 0}, {2, 0, 0}, {2, 2, 0}), 4) << "a turn down on screen is positive";
    EXPECT_EQ(anglebetween({0, 0, 0}, {1, 1, 0}, {2, 2, 0}), 0);
}

TEST_F(SpriteHull, BuiltinArguments) {
    // Frame 0 is opaque at (0, 0) and (2, 0), frame 1 only at (1, 1). With the origin at x = 1
    // these become (-1, 0), (1, 0) and (0, 1).
    const int sprite = SpriteOfBitmaps(3, 2, {{kOpaque, 0, kOpaque, 0, 0, 0}, {0, 0, 0, 0, kOpaque, 0}}, 1, 0);
    auto call = [](std::vector<V> args) {
        std::vector<RValue> raw;
        for (V& a : args) raw.push_back(a.v);
        V result;
        F_SpriteGetConvexHull(result.v, nullptr, nullptr, int(raw.size()), raw.data());
        return result;
    };
    // Returns early when the value is not an array, since its array pointer must not be read then.
    // The result is empty in that case too, so the check on the kind is what tells an empty array
    // from undefined.
    auto reals = [](const V& array) {
        std::vector<double> out;
        EXPECT_EQ(array.Kind(), uint32_t(VALUE_ARRAY));
        if (array.Kind() != VALUE_ARRAY) return out;
        for (int i = 0; i < array.v.pRefArray->length; ++i) {
            EXPECT_EQ(KindOf(&array.v.pRefArray->m_Array[i]), uint32_t(VALUE_REAL));
            out.push_back(array.v.pRefArray->m_Array[i].val);
        }
        return out;
    };
    V ref;
    VXSetRef(&ref.v, 0x1000001, sprite);
    EXPECT_EQ(reals(call({ref})), (std::vector<double>{1, 0, -1, 0}));
    EXPECT_EQ(reals(call({ref, V(), V()})), (std::vector<double>{1, 0, -1, 0})) << "undefined takes the default";
    // The second argument is the target size: the two points of frame 0 merge into their midpoint,
    // (0, 0). The third argument is the frame.
    EXPECT_EQ(reals(call({ref, 1})), (std::vector<double>{0, 0}));
    EXPECT_EQ(reals(call({ref, V(), 1})), (std::vector<double>{0, 1}));
    EXPECT_EQ(reals(call({ref, -1, 2})), std::vector<double>{}) << "an empty array, not undefined";
    EXPECT_EQ(reals(call({sprite + 40})), std::vector<double>{}) << "the range is not checked";
    // These are the counts just outside the accepted range of 1 to 3.
    for (int count : {0, 4})
        EXPECT_EQ(kvtest::ErrorOf([&] { call(std::vector<V>(size_t(count), V(ref))); }),
                  "sprite_get_convex_hull takes 1,2 or 3 parameters, called with " + std::to_string(count) + "\n");
}

// A sprite of the data file keeps its frames on texture pages: the hull
// reads the frame bitmaps back first, the trimmed image at its crop offset.
class PageSpriteHull : public kvtest::GfxNoOpFixture {
protected:
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
    }
    void TearDown() override {
        // The sprites refer to texture pages by index, so they are removed while the texture table
        // still exists.
        testsprites::Clear();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
};

TEST_F(PageSpriteHull, ReadsTheFramesBackFromTheirPage) {
    // An 8 x 8 page (CPU-side pixels) opaque at (2, 1), (5, 1) and (3, 4).
    Texture* texture = Graphics::CreateTexture(8, 8, 0, kTextureFlagRecordOnly, 6);
    texture->pixels.assign(8 * 8 * 4, 0);
    // Each pixel has four bytes with alpha last, so only the alpha is set: for (2, 1) that is byte
    // (1 * 8 + 2) * 4 + 3 = 43.
    for (auto [x, y] : Pixels{{2, 1}, {5, 1}, {3, 4}}) texture->pixels[size_t(y * 8 + x) * 4 + 3] = 0xFF;
    const int page = GR_Texture_Add(texture, 8, 8);
    ASSERT_GE(page, 0);
    // The 6 x 4 source at (1, 1) lies at (2, 3) of a 10 x 10 frame.
    VXTPageEntry entry{1, 1, 6, 4, 2, 3, 6, 4, 10, 10, int16_t(page)};
    // No frame bitmaps are given to this sprite, only a page entry, so GenConvHull has to read the
    // pixels back from the page.
    CSprite& s = testsprites::Add();
    s.m_width = s.m_height = 10;
    s.m_xOrigin = s.m_yOrigin = 1;
    s.m_numFrames = s.m_numTPE = 1;
    s.m_ppTPE = new VXTPageEntry*[1]{&entry};
    // Page pixel (2, 1) less the source corner (1, 1), plus the crop offset (2, 3), is (3, 3) in
    // the frame, and less the origin (1, 1) it is (2, 2). In the same way (5, 1) becomes (5, 2)
    // and (3, 4) becomes (3, 5).
    EXPECT_EQ(Flat(GenConvHull(s.m_index, -1, 0)), (std::vector<float>{3, 5, 5, 2, 2, 2}));
    EXPECT_EQ(s.m_numBitmaps, 1) << "the bitmaps stay for the next call";
}

// Frames drawn by Pillow (ellipses, polygons, lines and points of alpha 0, 1,
// 128 and 255, partly outside the frame), each with its hull by monotone
// chain over the opaque pixels, given in this hull's order.
constexpr const char* kReferenceFrames = R"PY(
import random, sys
from PIL import Image, ImageDraw
random.seed(int(sys.argv[1]))

def cross(o, a, b):
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

def chain(points):
    out = []
    for p in points:
        while len(out) >= 2 and cross(out[-2], out[-1], p) <= 0:
            out.pop()
        out.append(p)
    return out

def hull(points):
    points = sorted(set(points))
    if len(points) <= 1:
        return points
    return chain(points)[:-1] + chain(points[::-1])[:-1]

for _ in range(int(sys.argv[2])):
    w, h = random.randint(1, 40), random.randint(1, 40)
    image = Image.new('RGBA', (w, h), (0, 0, 0, 0))
    draw = ImageDraw.Draw(image)
    def px(n, extra):
        return random.randint(-extra, n - 1 + extra)
    for _ in range(random.randint(0, 5)):
        colour = tuple(random.randint(0, 255) for _ in range(3)) + (random.choice([0, 1, 128, 255, 255]),)
        kind = random.choice(['ellipse', 'polygon', 'line', 'point'])
        if kind == 'ellipse':
            x0, x1 = sorted((px(w, 4), px(w, 4)))
            y0, y1 = sorted((px(h, 4), px(h, 4)))
            draw.ellipse([x0, y0, x1, y1], fill=colour)
        elif kind == 'polygon':
            draw.polygon([(px(w, 3), px(h, 3)) for _ in range(random.randint(3, 6))], fill=colour)
        elif kind == 'line':
            draw.line([(px(w, 2), px(h, 2)), (px(w, 2), px(h, 2))], fill=colour, width=random.randint(1, 3))
        else:
            draw.point((px(w, 0), px(h, 0)), fill=colour)
    ox, oy = random.randint(-4, w + 4), random.randint(-4, h + 4)
    pixels = image.load()
    found = hull([(x, y) for y in range(h) for x in range(w) if pixels[x, y][3] > 0])
    found.reverse()  # counter-clockwise on screen, rows growing down
    if found:
        start = found.index(max(found, key=lambda p: (p[1], p[0])))
        found = found[start:] + found[:start]
    print(w, h, ox, oy, image.tobytes().hex(), ' '.join('%d %d' % (x - ox, y - oy) for x, y in found))
)PY";

TEST_F(SpriteHull, RandomFramesEqualTheReference) {
    constexpr int kFrames = 300;
    // The script takes a seed and a frame count. The seed is fixed, so a failing frame number can
    // be found again on the next run.
    std::istringstream lines(kvtest::Python(kReferenceFrames, "", {"7", std::to_string(kFrames)}));
    std::string line;
    int checked = 0, empty = 0, small = 0;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        int w = 0, h = 0, ox = 0, oy = 0;
        std::string hex;
        in >> w >> h >> ox >> oy >> hex;
        // Four bytes per pixel make eight hex digits. The substr calls below rely on this length.
        ASSERT_EQ(hex.size(), size_t(w * h * 8)) << line;
        std::vector<uint32_t> words(size_t(w * h));
        for (size_t i = 0; i < words.size(); ++i) {
            uint32_t word = 0;
            // The bytes come in the order R, G, B, A and the first goes into the lowest bits, so
            // ff000001 becomes 0x010000FF with the alpha on top.
            for (int b = 0; b < 4; ++b) word |= uint32_t(std::stoul(hex.substr(i * 8 + size_t(b) * 2, 2), nullptr, 16)) << (8 * b);
            words[i] = word;
        }
        std::vector<float> expected;
        // The rest of the line is the hull. A frame with no opaque pixel has nothing there, which
        // leaves the expected list empty.
        for (float v; in >> v;) expected.push_back(v);
        const int sprite = SpriteOfBitmaps(w, h, {words}, ox, oy);
        // The order of the points is compared too, so the script turns its hull to the same
        // direction and starting point. All the coordinates are whole numbers and compare exactly.
        ASSERT_EQ(Flat(GenConvHull(sprite, -1, 0)), expected) << "frame " << checked << ": " << w << " x " << h;
        empty += expected.empty();
        // Four numbers or fewer are one or two points.
        small += expected.size() > 0 && expected.size() <= 4;
        ++checked;
    }
    // Without this check a script that printed nothing would let the test pass with no frame
    // compared.
    EXPECT_EQ(checked, kFrames);
    EXPECT_GT(empty, 0) << "some frames draw nothing opaque";
    EXPECT_GT(small, 0) << "some hulls are a point or a segment";
}

}  // namespace
