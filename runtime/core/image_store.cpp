/*
 * Draws a small set of images in code and serves them by index from one block of memory.
 * BuildStore collects the entries in a fixed order, 0 a white square, 1 to 14 the particle shapes,
 * 15 the debug font and 16 the cursor, and packs them behind a directory of sizes and offsets.
 * Converting g_RomDisk to a pointer builds that block once; RomDisk::Init takes such a pointer,
 * and Load, Size and MemoryInRomDisk then answer from it, finding nothing before Init. The glyph
 * patterns feed both the compile-time glyph table and the font image, so the two agree on where
 * each glyph lies.
 */
#include "runtime/core/image_store.h"

#include <zlib.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/core/memory_manager.h"

// ---- the debug font --------------------------------------------------------

namespace {

// Glyphs of codes 32 to 136, 5 columns wide, rows top to bottom separated by
// "|": 7 rows down to the baseline, then up to 2 rows of descender.
constexpr const char* kGlyphs[kDebugFontGlyphCount] = {
    "",                                                       // space
    "..#..|..#..|..#..|..#..|..#..|.....|..#..",              // !
    ".#.#.|.#.#.|.#.#.",                                      // "
    ".#.#.|.#.#.|#####|.#.#.|#####|.#.#.|.#.#.",              // #
    "..#..|.####|#.#..|.###.|..#.#|####.|..#..",              // $
    "##...|##..#|...#.|..#..|.#...|#..##|...##",              // %
    ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#",              // &
    "..#..|..#..|..#..",                                      // '
    "...#.|..#..|.#...|.#...|.#...|..#..|...#.",              // (
    ".#...|..#..|...#.|...#.|...#.|..#..|.#...",              // )
    ".....|..#..|#.#.#|.###.|#.#.#|..#..|.....",              // *
    ".....|..#..|..#..|#####|..#..|..#..|.....",              // +
    ".....|.....|.....|.....|.....|..#..|..#..|.#...",        // ,
    ".....|.....|.....|#####|.....|.....|.....",              // -
    ".....|.....|.....|.....|.....|.....|..#..",              // .
    "....#|....#|...#.|..#..|.#...|#....|#....",              // /
    ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.",              // 0
    "..#..|.##..|..#..|..#..|..#..|..#..|.###.",              // 1
    ".###.|#...#|....#|...#.|..#..|.#...|#####",              // 2
    "#####|...#.|..#..|...#.|....#|#...#|.###.",              // 3
    "...#.|..##.|.#.#.|#..#.|#####|...#.|...#.",              // 4
    "#####|#....|####.|....#|....#|#...#|.###.",              // 5
    "..##.|.#...|#....|####.|#...#|#...#|.###.",              // 6
    "#####|....#|...#.|..#..|.#...|.#...|.#...",              // 7
    ".###.|#...#|#...#|.###.|#...#|#...#|.###.",              // 8
    ".###.|#...#|#...#|.####|....#|...#.|.##..",              // 9
    ".....|..#..|.....|.....|.....|..#..|.....",              // :
    ".....|..#..|.....|.....|.....|..#..|..#..|.#...",        // ;
    "...#.|..#..|.#...|#....|.#...|..#..|...#.",              // <
    ".....|.....|#####|.....|#####|.....|.....",              // =
    ".#...|..#..|...#.|....#|...#.|..#..|.#...",              // >
    ".###.|#...#|....#|...#.|..#..|.....|..#..",              // ?
    ".###.|#...#|#.###|#.#.#|#.###|#....|.####",              // @
    ".###.|#...#|#...#|#####|#...#|#...#|#...#",              // A
    "####.|#...#|#...#|####.|#...#|#...#|####.",              // B
    ".###.|#...#|#....|#....|#....|#...#|.###.",              // C
    "###..|#..#.|#...#|#...#|#...#|#..#.|###..",              // D
    "#####|#....|#....|####.|#....|#....|#####",              // E
    "#####|#....|#....|####.|#....|#....|#....",              // F
    ".###.|#...#|#....|#.###|#...#|#...#|.####",              // G
    "#...#|#...#|#...#|#####|#...#|#...#|#...#",              // H
    ".###.|..#..|..#..|..#..|..#..|..#..|.###.",              // I
    "..###|...#.|...#.|...#.|...#.|#..#.|.##..",              // J
    "#...#|#..#.|#.#..|##...|#.#..|#..#.|#...#",              // K
    "#....|#....|#....|#....|#....|#....|#####",              // L
    "#...#|##.##|#.#.#|#.#.#|#...#|#...#|#...#",              // M
    "#...#|#...#|##..#|#.#.#|#..##|#...#|#...#",              // N
    ".###.|#...#|#...#|#...#|#...#|#...#|.###.",              // O
    "####.|#...#|#...#|####.|#....|#....|#....",              // P
    ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#",              // Q
    "####.|#...#|#...#|####.|#.#..|#..#.|#...#",              // R
    ".####|#....|#....|.###.|....#|....#|####.",              // S
    "#####|..#..|..#..|..#..|..#..|..#..|..#..",              // T
    "#...#|#...#|#...#|#...#|#...#|#...#|.###.",              // U
    "#...#|#...#|#...#|#...#|#...#|.#.#.|..#..",              // V
    "#...#|#...#|#...#|#.#.#|#.#.#|#.#.#|.#.#.",              // W
    "#...#|#...#|.#.#.|..#..|.#.#.|#...#|#...#",              // X
    "#...#|#...#|.#.#.|..#..|..#..|..#..|..#..",              // Y
    "#####|....#|...#.|..#..|.#...|#....|#####",              // Z
    ".###.|.#...|.#...|.#...|.#...|.#...|.###.",              // [
    "#....|#....|.#...|..#..|...#.|....#|....#",              // backslash
    ".###.|...#.|...#.|...#.|...#.|...#.|.###.",              // ]
    "..#..|.#.#.|#...#",                                      // ^
    ".....|.....|.....|.....|.....|.....|.....|#####",        // _
    ".#...|..#..",                                            // `
    ".....|.....|.###.|....#|.####|#...#|.####",              // a
    "#....|#....|####.|#...#|#...#|#...#|####.",              // b
    ".....|.....|.###.|#....|#....|#...#|.###.",              // c
    "....#|....#|.####|#...#|#...#|#...#|.####",              // d
    ".....|.....|.###.|#...#|#####|#....|.###.",              // e
    "..##.|.#..#|.#...|###..|.#...|.#...|.#...",              // f
    ".....|.....|.####|#...#|#...#|.####|....#|#...#|.###.",  // g
    "#....|#....|####.|#...#|#...#|#...#|#...#",              // h
    "..#..|.....|.##..|..#..|..#..|..#..|.###.",              // i
    "...#.|.....|..##.|...#.|...#.|...#.|...#.|#..#.|.##..",  // j
    "#....|#....|#..#.|#.#..|##...|#.#..|#..#.",              // k
    ".##..|..#..|..#..|..#..|..#..|..#..|.###.",              // l
    ".....|.....|##.#.|#.#.#|#.#.#|#.#.#|#.#.#",              // m
    ".....|.....|####.|#...#|#...#|#...#|#...#",              // n
    ".....|.....|.###.|#...#|#...#|#...#|.###.",              // o
    ".....|.....|####.|#...#|#...#|#...#|####.|#....|#....",  // p
    ".....|.....|.####|#...#|#...#|#...#|.####|....#|....#",  // q
    ".....|.....|#.##.|##..#|#....|#....|#....",              // r
    ".....|.....|.####|#....|.###.|....#|####.",              // s
    ".#...|.#...|###..|.#...|.#...|.#..#|..##.",              // t
    ".....|.....|#...#|#...#|#...#|#..##|.##.#",              // u
    ".....|.....|#...#|#...#|#...#|.#.#.|..#..",              // v
    ".....|.....|#...#|#...#|#.#.#|#.#.#|.#.#.",              // w
    ".....|.....|#...#|.#.#.|..#..|.#.#.|#...#",              // x
    ".....|.....|#...#|#...#|#...#|.####|....#|#...#|.###.",  // y
    ".....|.....|#####|...#.|..#..|.#...|#####",              // z
    "...#.|..#..|..#..|.#...|..#..|..#..|...#.",              // {
    "..#..|..#..|..#..|..#..|..#..|..#..|..#..",              // |
    ".#...|..#..|..#..|...#.|..#..|..#..|.#...",              // }
    ".....|.....|.#...|#.#.#|...#.|.....|.....",              // ~
    "#####|#####|#####|#####|#####|#####|#####",              // 127 block
    "..#..|.###.|#.#.#|..#..|..#..|..#..|..#..",              // 128 arrow up
    "..#..|..#..|..#..|..#..|#.#.#|.###.|..#..",              // 129 arrow down
    ".....|..#..|.#...|#####|.#...|..#..|.....",              // 130 arrow left
    ".....|..#..|...#.|#####|...#.|..#..|.....",              // 131 arrow right
    ".....|....#|...#.|#.#..|.#...|.....|.....",              // 132 check mark
    ".....|#...#|.#.#.|..#..|.#.#.|#...#|.....",              // 133 cross
    ".....|.....|.###.|.###.|.###.|.....|.....",              // 134 bullet
    ".##..|#..#.|.##..",                                      // 135 degree sign
    ".....|.....|.....|.....|.....|.....|#.#.#",              // 136 ellipsis
};

// Glyph rows of the image: 16 glyphs a row, 16 texels apart.
constexpr int kGlyphRowV[7] = {2, 17, 32, 48, 65, 81, 97};
// Each row's v plus its height stays below the next row's v (48 + 15 = 63, next 65), and the last
// ends at 97 + 13 = 110 in the 128-texel image. Keep it so when changing either table, or
// neighbouring glyph cells overlap.
constexpr int kGlyphRowH[7] = {13, 13, 13, 15, 14, 15, 13};
constexpr int kGlyphTop = 1;  // pattern rows start this far below v

// Advance width: one column past the rightmost set column, 4 for a blank glyph.
constexpr int GlyphAdvance(const char* p) {
    // The rightmost set column is taken over all rows, so the column restarts at each bar. For A
    // it is column 4, which gives 6: five columns and one blank. For ! it is column 2, which gives
    // 4.
    int col = 0, right = -1;
    for (; *p; ++p) {
        if (*p == '|') {
            col = 0;
            continue;
        }
        if (*p == '#') right = std::max(right, col);
        ++col;
    }
    return right < 0 ? 4 : right + 2;
}

// Places glyph i by its column i % 16 and its row i / 16. A is code 65, so i = 33: u = 16, v = 32,
// w = 6, h = 13. The largest u is 240, so every field fits a byte.
constexpr std::array<DebugFontGlyph, kDebugFontGlyphCount> BuildGlyphTable() {
    std::array<DebugFontGlyph, kDebugFontGlyphCount> t{};
    for (int i = 0; i < kDebugFontGlyphCount; ++i) {
        t[i].u = static_cast<uint8_t>((i % 16) * 16);
        t[i].v = static_cast<uint8_t>(kGlyphRowV[i / 16]);
        t[i].w = static_cast<uint8_t>(GlyphAdvance(kGlyphs[i]));
        t[i].h = static_cast<uint8_t>(kGlyphRowH[i / 16]);
    }
    return t;
}

}  // namespace

// constinit makes the compiler reject a table that needs run-time initialisation, so other static
// initialisers can read it whatever their order.
constinit const std::array<DebugFontGlyph, kDebugFontGlyphCount> g_DebugFontGlyphs = BuildGlyphTable();

// ---- image generators ------------------------------------------------------

namespace {

// Side in pixels of the white square, the shapes and the cursor. The radii and widths in
// ShapeAlpha are plain pixel numbers chosen around a centre of 32; they do not scale when this
// changes.
constexpr int kShapeSize = 64;
constexpr float kPi = 3.14159265358979f;

using Bytes = std::vector<uint8_t>;

// Stores the low byte first whatever the host's byte order; Get32 reads the same layout back.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Appends the high byte first, the order PNG uses for its numbers. The shift counter must stay
// signed, since the loop ends when it reaches -8.
void PutBE32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The clamp comes before the conversion because a value outside 0 to 1 would not fit the byte.
// Halves round up: 0.5 gives 127.5 and so 128.
uint8_t ToByte(float a) { return uint8_t(std::lround(std::clamp(a, 0.0f, 1.0f) * 255.0f)); }

// A raw entry of white pixels whose alpha comes from alpha(x, y), x and y
// being the pixel centre.
template <class F>
Bytes RawWhite(int w, int h, F alpha) {
    // A 16-byte header (tag, width, height and a zero word) and then four bytes a pixel, row by
    // row from the top. A 64 x 64 image takes 16 + 16384 = 16400 bytes.
    Bytes out(16 + size_t(w) * h * 4);
    std::memcpy(out.data(), "RAW ", 4);
    Put32(&out[4], uint32_t(w));
    Put32(&out[8], uint32_t(h));
    Put32(&out[12], 0);
    uint8_t* p = &out[16];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = p[1] = p[2] = 255;
            p[3] = ToByte(alpha(x + 0.5f, y + 0.5f));
        }
    return out;
}

// Fraction of a pixel's 4 x 4 sub-samples for which inside(x, y) holds.
template <class F>
float Coverage(float cx, float cy, F inside) {
    // The samples sit at -0.375, -0.125, 0.125 and 0.375 from the pixel centre on both axes. The
    // result is a multiple of 1/16, so an edge that covers half of the samples gives 0.5.
    int n = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) n += inside(cx - 0.375f + i * 0.25f, cy - 0.375f + j * 0.25f) ? 1 : 0;
    return n / 16.0f;
}

// Projects the point on the segment's line and clamps t, so that beyond an end the distance is to
// that end point. For the segment (0, 0) to (10, 0) and the point (13, 4), t = 1.3 becomes 1 and
// the distance is 5. The two ends must differ, or the division is by zero.
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Even-odd test: each edge crossed to the right of the point flips the answer. The first condition
// picks edges with ends on different sides of y, which also keeps horizontal edges away from the
// division in the second. j starts at the last vertex, so the closing edge counts without
// repeating the first point.
bool InsidePolygon(float x, float y, const float (*pts)[2], int n) {
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++) {
        if ((pts[i][1] > y) != (pts[j][1] > y) &&
            x < (pts[j][0] - pts[i][0]) * (y - pts[i][1]) / (pts[j][1] - pts[i][1]) + pts[i][0])
            in = !in;
    }
    return in;
}

// Scrambles a lattice point and a seed into a value from 0 to 1, both included. The arithmetic is
// unsigned and wraps, so negative coordinates are fine, and equal inputs give equal values: the
// noise shapes come out the same on every run. The 24 bits kept fit a float exactly.
float Hash(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// Blends the values of the four lattice points around (x, y). floor, not truncation, keeps the
// fraction in 0 to 1 for negative input: -0.3 lies in cell -1 with fraction 0.7. The cubic weights
// flatten at the cell borders, so no creases show there. The result stays within 0 to 1.
float ValueNoise(float x, float y, uint32_t seed) {
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    float fx = x - ix, fy = y - iy;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}

// Adds four layers of noise, each at twice the frequency and half the strength of the one before,
// with its own seed. The strengths add up to 0.5 + 0.25 + 0.125 + 0.0625 = 0.9375, so the division
// brings the sum back to 0 to 1. A change in the number of layers needs a new divisor.
float Fbm(float x, float y, uint32_t seed) {
    float sum = 0, amp = 0.5f, freq = 1;
    for (int o = 0; o < 4; ++o, amp *= 0.5f, freq *= 2) sum += amp * ValueNoise(x * freq, y * freq, seed + o);
    return sum / 0.9375f;
}

// Smooth ramp from 0 at edge0 to 1 at edge1. edge0 may be the larger one, which makes the ramp
// fall as x grows: Smooth(31, 24, x) is 1 up to 24, 0.5 at 27.5 and 0 from 31 on. The edges must
// not be equal.
float Smooth(float edge0, float edge1, float x) {
    float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Particle shape k (shape-number order: pixel, disk, square, line, star,
// circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow) as the
// alpha at (x, y).
float ShapeAlpha(int shape, float x, float y) {
    // BuildStore asks for one value at each pixel centre, so dx and dy run from -31.5 to 31.5 in
    // whole steps and are never 0. Shapes with hard edges go through Coverage to smooth them; the
    // soft ones use the centre value directly.
    const float c = kShapeSize / 2.0f;
    float dx = x - c, dy = y - c, r = std::hypot(dx, dy);
    switch (shape) {
    case 0:  // pixel: a small dot
        // The offsets 0.5 and 1.5 pass on either side, which makes a block of 4 x 4 pixels.
        return std::abs(dx) < 2 && std::abs(dy) < 2 ? 1.0f : 0.0f;
    case 1:  // disk
        // The distance is taken again at each sub-sample, since r holds only for the pixel centre
        // and would leave a jagged rim.
        return Coverage(x, y, [&](float sx, float sy) { return std::hypot(sx - c, sy - c) < 30; });
    case 2:  // square
        return 1.0f;
    case 3:  // line: a thin horizontal bar, faded at its ends
        return Coverage(x, y, [&](float, float sy) { return std::abs(sy - c) < 2; }) * Smooth(31, 24, std::abs(dx));
    case 4: {  // star: five points
        struct SStar {
            float pts[10][2];
        };
        // Computed on the first call and kept, as this runs for every pixel. Corners follow at 36
        // degree steps, alternating between radius 30 and 12, and begin straight up at (32, 2)
        // because y grows downwards.
        static const SStar kStar = [c] {
            SStar star;
            for (int i = 0; i < 10; ++i) {
                float a = -kPi / 2 + i * kPi / 5, rr = (i % 2) ? 12.0f : 30.0f;
                star.pts[i][0] = c + rr * std::cos(a);
                star.pts[i][1] = c + rr * std::sin(a);
            }
            return star;
        }();
        return Coverage(x, y, [&](float sx, float sy) { return InsidePolygon(sx, sy, kStar.pts, 10); });
    }
    case 5:  // circle: an outline
        // Covers radii 27.5 to 30.5, a line three pixels wide.
        return Coverage(x, y, [&](float sx, float sy) { return std::abs(std::hypot(sx - c, sy - c) - 29) < 1.5f; });
    case 6:  // ring: a soft band
        // Strongest at radius 22 and down to about 0.37 five pixels to either side.
        return std::exp(-((r - 22) / 5) * ((r - 22) / 5));
    case 7:  // sphere: bright centre fading to the rim
        return Smooth(31, 0, r);
    case 8: {  // flare: a glow with a cross of rays
        // Each ray keeps its full strength along its whole axis, so without the fade it would be
        // cut off hard at the image border. Taking the larger of glow and rays, not their sum,
        // keeps the alpha at 1 or below.
        float glow = std::exp(-r / 7);
        float fade = Smooth(32, 4, r);
        float rays = std::max(std::exp(-std::abs(dx) / 1.2f), std::exp(-std::abs(dy) / 1.2f)) * fade;
        return std::max(glow, rays);
    }
    case 9: {  // spark: a sharp four-pointed star with faint diagonals
        float fade = Smooth(32, 0, r);
        float axis = std::max(std::exp(-std::abs(dx) / 0.7f), std::exp(-std::abs(dy) / 0.7f));
        // dx - dy and dx + dy are 0 along the two diagonals, so these are rays turned by 45
        // degrees, at half strength.
        float diag = std::max(std::exp(-std::abs(dx - dy) / 0.7f), std::exp(-std::abs(dx + dy) / 0.7f)) * 0.5f;
        return std::max(std::max(axis, diag) * fade, std::exp(-r / 2.5f));
    }
    case 10: {  // explosion: a ragged blob
        // The radius where the blob ends depends on the direction, from 22 to 30, which makes the
        // rim ragged yet keeps it inside the image. Within the rim the second noise varies the
        // alpha between 0.55 and 1.
        float a = std::atan2(dy, dx);
        float edge = 22 + 8 * ValueNoise(a * 2.5f + 10, 0.5f, 7);
        return Smooth(edge, edge - 6, r) * (0.55f + 0.45f * Fbm(x / 8, y / 8, 11));
    }
    case 11:  // cloud: soft lumps
        // Noise below 0.3 is fully clear and above 0.7 fully opaque, which opens gaps between the
        // lumps.
        return Smooth(31, 12, r) * Smooth(0.3f, 0.7f, Fbm(x / 14, y / 14, 23));
    // The noise term keeps the alpha between 0.25 and 0.75 before the fade, so no pixel is opaque.
    case 12:  // smoke: a faint haze
        return Smooth(31, 4, r) * (0.25f + 0.5f * Fbm(x / 10, y / 10, 37));
    case 13: {  // snow: six arms with side branches
        // Each arm, then its branches: segments from (x0, y0) to (x1, y1).
        struct SSnow {
            float segments[30][4];
        };
        // Six arms of one segment plus two branches at each of two places make 6 * (1 + 2 * 2) =
        // 30 segments, exactly the size of the array. Adding arms or branches needs a larger
        // array. Like the star, it is built once.
        static const SSnow kSnow = [c] {
            SSnow snow;
            int n = 0;
            for (int k = 0; k < 6; ++k) {
                float a = kPi / 2 + k * kPi / 3, ca = std::cos(a), sa = std::sin(a);
                const float arm[4] = {c, c, c + 28 * ca, c + 28 * sa};
                std::copy_n(arm, 4, snow.segments[n++]);
                for (float at : {12.0f, 20.0f}) {
                    float bx = c + at * ca, by = c + at * sa, len = at < 15 ? 7.0f : 5.0f;
                    for (float side : {-1.0f, 1.0f}) {
                        float ba = a + side * kPi / 4;
                        const float branch[4] = {bx, by, bx + len * std::cos(ba), by + len * std::sin(ba)};
                        std::copy_n(branch, 4, snow.segments[n++]);
                    }
                }
            }
            return snow;
        }();
        // The nearest segment decides: opaque up to a distance of 1, then fading to clear at 2.
        float d = 1e9f;
        for (const float* s : kSnow.segments) d = std::min(d, SegmentDistance(x, y, s[0], s[1], s[2], s[3]));
        return std::clamp(2.0f - d, 0.0f, 1.0f);
    }
    default:
        return 0.0f;
    }
}

// Walks the patterns with the same row and column rules as GlyphAdvance and places them by the
// glyph table. The top row of A begins at texel (16, 33), so its first set column, 1, lands at
// index 33 * 256 + 17 = 8465.
Bytes DebugFontImage() {
    std::vector<uint8_t> alpha(256 * 128, 0);
    for (int i = 0; i < kDebugFontGlyphCount; ++i) {
        const DebugFontGlyph& g = g_DebugFontGlyphs[size_t(i)];
        int row = 0, col = 0;
        for (const char* p = kGlyphs[i]; *p; ++p) {
            if (*p == '|') {
                ++row;
                col = 0;
                continue;
            }
            if (*p == '#') alpha[size_t(g.v + kGlyphTop + row) * 256 + size_t(g.u + col)] = 255;
            ++col;
        }
    }
    // RawWhite passes pixel centres; the conversion to size_t drops the half and gives the texel's
    // index back.
    return RawWhite(256, 128, [&](float x, float y) { return alpha[size_t(y) * 256 + size_t(x)] / 255.0f; });
}

// Packs w * h pixels of four bytes into a PNG file in memory. Every row is preceded by its own
// filter byte, so 64 x 64 pixels become 64 * 257 = 16448 bytes before compression.
Bytes EncodePNG(const uint8_t* rgba, int w, int h) {
    Bytes raw;
    raw.reserve(size_t(h) * (1 + size_t(w) * 4));
    for (int y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), rgba + size_t(y) * w * 4, rgba + size_t(y + 1) * w * 4);
    }
    // zlen goes in as the room available, the worst case for this input, and comes back as the
    // size really used; the buffer is then cut to it.
    uLongf zlen = compressBound(uLong(raw.size()));
    Bytes z(zlen);
    compress2(z.data(), &zlen, raw.data(), uLong(raw.size()), 9);
    z.resize(zlen);

    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The length counts the data alone, while the checksum covers type and data. That is why start
    // is taken after the length has been written. An empty chunk still gets a checksum, over its
    // type.
    auto chunk = [&out](const char* type, const Bytes& data) {
        PutBE32(out, uint32_t(data.size()));
        size_t start = out.size();
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        PutBE32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
    };
    Bytes ihdr;
    PutBE32(ihdr, uint32_t(w));
    PutBE32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, no filter choice, no interlace
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", {});
    return out;
}

// An arrow pointer: white with a black rim, tip at the top-left corner.
Bytes CursorImage() {
    static const float kArrow[7][2] = {{1, 1}, {1, 34}, {9, 27}, {15, 40}, {21, 37.5f}, {15, 25}, {25, 25}};
    // True within 1.6 pixels of any of the seven edges, on both sides of the outline, so the rim
    // also reaches outside the polygon. The box below depends on this width and on the points of
    // the arrow: change them together.
    auto rim = [](float x, float y) {
        float d = 1e9f;
        for (int i = 0, j = 6; i < 7; j = i++)
            d = std::min(d, SegmentDistance(x, y, kArrow[j][0], kArrow[j][1], kArrow[i][0], kArrow[i][1]));
        return d < 1.6f;
    };
    // Pixels two or more past the arrow's box (x, y up to 25, 40) have every
    // sample farther than the rim from it: they stay clear.
    constexpr int kCoveredWidth = 28, kCoveredHeight = 43;
    Bytes rgba(size_t(kShapeSize) * kShapeSize * 4, 0);
    for (int y = 0; y < kCoveredHeight; ++y)
        for (int x = 0; x < kCoveredWidth; ++x) {
            // Of the 16 samples, inside counts those on the arrow or its rim and white those off
            // the rim. Colour is averaged over the covered samples only and coverage goes to alpha
            // alone: 8 covered with 2 white gives grey 63 and alpha 127. A pixel with none covered
            // skips the division.
            int inside = 0, white = 0;
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) {
                    float sx = x + 0.125f + i * 0.25f, sy = y + 0.125f + j * 0.25f;
                    bool onRim = rim(sx, sy);
                    if (!InsidePolygon(sx, sy, kArrow, 7) && !onRim) continue;
                    ++inside;
                    white += onRim ? 0 : 1;
                }
            uint8_t* p = &rgba[(size_t(y) * kShapeSize + x) * 4];
            uint8_t grey = inside ? uint8_t(255 * white / inside) : 0;
            p[0] = p[1] = p[2] = grey;
            p[3] = uint8_t(255 * inside / 16);
        }
    return EncodePNG(rgba.data(), kShapeSize, kShapeSize);
}

// Layout: the entry count, then a size and an offset for each entry, then the entries. An entry's
// index is its place in the order of these pushes, so inserting one shifts the index of all that
// follow.
const uint8_t* BuildStore() {
    std::vector<Bytes> entries;
    entries.push_back(RawWhite(kShapeSize, kShapeSize, [](float, float) { return 1.0f; }));
    for (int shape = 0; shape < 14; ++shape)
        entries.push_back(
            RawWhite(kShapeSize, kShapeSize, [shape](float x, float y) { return ShapeAlpha(shape, x, y); }));
    entries.push_back(DebugFontImage());
    entries.push_back(CursorImage());

    const size_t n = entries.size();
    std::vector<size_t> offsets(n);
    size_t at = 4 + 8 * n;
    for (size_t i = 0; i < n; ++i) {
        // Rounds up to the next multiple of 128, counted from the start of the store. With 17
        // entries the directory ends at 4 + 136 = 140, so the first entry starts at 256; it ends
        // at 16656 and the second starts at 16768.
        at = (at + 127) & ~size_t(127);
        offsets[i] = at;
        at += entries[i].size();
    }
    auto* store = static_cast<uint8_t*>(MemoryManager::Alloc(at, __FILE__, __LINE__, true));
    Put32(store, uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
        Put32(store + 4 + 8 * i, uint32_t(entries[i].size()));
        Put32(store + 8 + 8 * i, uint32_t(offsets[i]));
        std::memcpy(store + offsets[i], entries[i].data(), entries[i].size());
    }
    return store;
}

// Each byte is widened to unsigned before its shift, as a byte of 128 or more shifted by 24 would
// not fit a signed int.
int32_t Get32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Being 0 without a store, it makes the range checks in Load and Size turn down every index before
// Init.
int32_t EntryCount() { return RomDisk::ms_pRomDiskBase ? Get32(RomDisk::ms_pRomDiskBase) : 0; }

}  // namespace

// ---- the store -------------------------------------------------------------

const RomDiskImage g_RomDisk;

RomDiskImage::operator const void*() const {
    // The first conversion builds the store and later ones return the same pointer. C++ runs the
    // initialiser of a local static once even if several threads arrive together.
    static const uint8_t* store = BuildStore();
    return store;
}

// Points at the memory given to Init, which is not copied and must stay valid as long as entries
// are in use.
const uint8_t* RomDisk::ms_pRomDiskBase = nullptr;
uint32_t RomDisk::ms_nRomDiskSize = 0;

// Measures the store from its own directory: the size is the furthest end of an entry, since
// adding up the sizes would miss the gaps left by alignment. A null store gives no entries and
// size 0.
void RomDisk::Init(const void* store) {
    ms_pRomDiskBase = static_cast<const uint8_t*>(store);
    ms_nRomDiskSize = 0;
    int32_t n = EntryCount();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* e = ms_pRomDiskBase + 4 + 8 * size_t(i);
        uint32_t end = uint32_t(Get32(e + 4)) + uint32_t(Get32(e));
        ms_nRomDiskSize = std::max(ms_nRomDiskSize, end);
    }
}

// Returns a pointer into the store itself, so the caller must not free it. An index out of range
// gives null, and Size gives 0 for the same index.
const void* RomDisk::Load(int i) {
    if (i < 0 || i >= EntryCount()) return nullptr;
    return ms_pRomDiskBase + Get32(ms_pRomDiskBase + 8 + 8 * size_t(i));
}

int RomDisk::Size(int i) {
    if (i < 0 || i >= EntryCount()) return 0;
    return Get32(ms_pRomDiskBase + 4 + 8 * size_t(i));
}

// The range covers the directory and the gaps as well as the entries, and excludes the end.
// Addresses are compared as integers because ordering pointers to unrelated objects has no
// specified result.
bool RomDisk::MemoryInRomDisk(const void* address) {
    auto a = reinterpret_cast<uintptr_t>(address), base = reinterpret_cast<uintptr_t>(ms_pRomDiskBase);
    return ms_pRomDiskBase && a >= base && a < base + ms_nRomDiskSize;
}
