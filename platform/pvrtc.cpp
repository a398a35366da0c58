/*
 * Decodes PVRTC textures, at 2 or 4 bits per pixel, to RGBA. DecodePvr checks a file's header and
 * passes the data behind it to DecodePvrtc, which checks sides and size and then builds a Decoder.
 * That unpacks all blocks into row order once, after which each pixel is computed on its own: two
 * end colours are interpolated from the four nearest blocks and then mixed by the pixel's
 * modulation weight. The Decoder checks nothing itself and relies on those tests.
 */
#include "platform/pvrtc.h"

#include <algorithm>
#include <vector>

namespace kvplatform {

namespace {

constexpr int kMaxSide = 16384;

struct SRgba {
    int r, g, b, a;  // 0..255
};

// The two end colours of one block and its modulation word.
struct SBlock {
    SRgba a, b;
    uint32_t modulation;
    bool modeFlag;
};

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

int Expand(uint32_t value, int bits) {
    // Replicates the top bits into the low ones: 0 -> 0, all ones -> 255.
    int result = 0;
    // For 5 bits the shifts are 3 and -2: 22 (10110) gives 176 | 5 = 181. For 3 bits they are 5, 2
    // and -1: 5 (101) gives 160 | 20 | 2 = 182.
    for (int shift = 8 - bits; shift > -bits; shift -= bits) {
        result |= shift >= 0 ? int(value << shift) : int(value >> -shift);
    }
    return result & 0xFF;
}

// Colour B: the upper half-word (RGB 555 opaque, or ARGB 3444); colour A:
// bits 1..15 (RGB 554 opaque, or ARGB 3443).
SRgba UnpackColour(uint32_t half, bool isB) {
    // The top bit marks an opaque colour. Colour A has one blue bit fewer than B because bit 0 of
    // its half-word is the block's mode flag.
    if (half & 0x8000) {
        const int blue = isB ? Expand(half & 0x1F, 5) : Expand((half >> 1) & 0xF, 4);
        return {Expand((half >> 10) & 0x1F, 5), Expand((half >> 5) & 0x1F, 5), blue, 255};
    }
    const int blue = isB ? Expand(half & 0xF, 4) : Expand((half >> 1) & 0x7, 3);
    return {Expand((half >> 8) & 0xF, 4), Expand((half >> 4) & 0xF, 4), blue, Expand((half >> 12) & 0x7, 3)};
}

// Index of block (x, y) in a grid of w x h blocks (powers of two): the bits
// of y and x interleaved (y lowest) up to the smaller side, then the rest
// of the larger coordinate.
size_t MortonIndex(int x, int y, int w, int h) {
    // In a grid of 4 x 2, block (3, 1) takes one round: y sets bit 0 and x sets bit 1, giving 3.
    // The rest of x, 3 / 2 = 1, lands at bit 2, so the index is 7, the last of the eight blocks.
    size_t index = 0;
    int shift = 0;
    int bit = 1;
    for (; bit < w && bit < h; bit <<= 1, shift += 2) {
        if (y & bit) index |= size_t(1) << shift;
        if (x & bit) index |= size_t(1) << (shift + 1);
    }
    const int rest = (w > h ? x : y) / bit;
    return index | (size_t(rest) << shift);
}

class Decoder {
public:
    // Each side has at least two blocks, so a 4 x 4 image at 4 bits is read as 8 x 8. `data` must
    // hold PvrtcDataSize bytes, and the sides must be powers of two for MortonIndex to stay within
    // them.
    Decoder(const uint8_t* data, int width, int height, bool twoBit)
        : m_twoBit(twoBit),
          m_blockW(twoBit ? 8 : 4),
          m_blocksX(std::max(width, twoBit ? 16 : 8) / m_blockW),
          m_blocksY(std::max(height, 8) / 4) {
        m_blocks.resize(size_t(m_blocksX) * size_t(m_blocksY));
        for (int by = 0; by < m_blocksY; ++by) {
            for (int bx = 0; bx < m_blocksX; ++bx) {
                const uint8_t* p = data + MortonIndex(bx, by, m_blocksX, m_blocksY) * 8;
                const uint32_t colours = ReadU32(p + 4);
                SBlock& block = m_blocks[size_t(by) * size_t(m_blocksX) + size_t(bx)];
                block.modulation = ReadU32(p);
                block.modeFlag = (colours & 1) != 0;
                block.a = UnpackColour(colours & 0xFFFF, false);
                block.b = UnpackColour(colours >> 16, true);
            }
        }
    }

    void Pixel(int x, int y, uint8_t* out) const {
        // End colours bilinearly from the four blocks around the pixel, each
        // block's colour sitting at its centre; the grid wraps.
        const int px = x - m_blockW / 2, py = y - 2;
        // Rounds down, also below zero. At 4 bits, x = 0 gives px = -2, block -1 and u = 2:
        // halfway between the last block, by wrapping, and block 0. Plain division would give
        // block 0 and a negative weight.
        const int bx0 = FloorDiv(px, m_blockW), by0 = FloorDiv(py, 4);
        const int u = px - bx0 * m_blockW, v = py - by0 * 4;
        const int weights[4] = {(m_blockW - u) * (4 - v), u * (4 - v), (m_blockW - u) * v, u * v};
        int sumA[4] = {0, 0, 0, 0}, sumB[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const SBlock& block = At(bx0 + (i & 1), by0 + (i >> 1));
            Accumulate(sumA, block.a, weights[i]);
            Accumulate(sumB, block.b, weights[i]);
        }
        bool punchThrough = false;
        const int weight = Modulation(x, y, &punchThrough);  // 0..8
        // The four weights add up to m_blockW * 4 and the modulation to 8, so the divisor is 128
        // or 256. Adding half of it rounds to nearest and keeps the result within 0..255.
        const int total = 8 * m_blockW * 4;
        const int channels[4] = {0, 1, 2, 3};
        for (int c : channels) out[c] = uint8_t((sumA[c] * (8 - weight) + sumB[c] * weight + total / 2) / total);
        if (punchThrough) out[3] = 0;
    }

private:
    static int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

    static void Accumulate(int* sum, const SRgba& colour, int weight) {
        sum[0] += colour.r * weight;
        sum[1] += colour.g * weight;
        sum[2] += colour.b * weight;
        sum[3] += colour.a * weight;
    }

    const SBlock& At(int bx, int by) const {
        // The % operator keeps the sign, so the size is added before a second %: with 8 blocks, -1
        // becomes 7.
        bx = (bx % m_blocksX + m_blocksX) % m_blocksX;
        by = (by % m_blocksY + m_blocksY) % m_blocksY;
        return m_blocks[size_t(by) * size_t(m_blocksX) + size_t(bx)];
    }

    // Weight of colour B (0..8) at image pixel (x, y), any integers (wraps).
    int Modulation(int x, int y, bool* punchThrough) const {
        static const int kLevels[4] = {0, 3, 5, 8};
        const int bx = FloorDiv(x, m_blockW), by = FloorDiv(y, 4);
        const SBlock& block = At(bx, by);
        const int lx = x - bx * m_blockW, ly = y - by * 4;
        if (!m_twoBit) {
            // Two bits per pixel, row by row from bit 0: pixel (1, 2) of the block is in bits 18
            // and 19.
            const int value = int(block.modulation >> (2 * (ly * 4 + lx))) & 3;
            // With the mode flag set, values 1 and 2 both mix the colours evenly, and 2 also makes
            // the pixel transparent.
            if (!block.modeFlag) return kLevels[value];
            *punchThrough = value == 2;
            return value == 0 ? 0 : value == 3 ? 8 : 4;
        }
        if (!block.modeFlag) return (block.modulation >> (ly * 8 + lx)) & 1 ? 8 : 0;
        // Interpolated mode: 2-bit values on the even squares of a
        // checkerboard, the odd squares from their neighbours. Bit 0 (and
        // bit 20 when bit 0 is set) choose how, and read as copies of the
        // bits above them.
        if (((lx + ly) & 1) == 0) return kLevels[StoredValue(block, lx, ly)];
        const uint32_t bits = block.modulation;
        const bool horizontal = (bits & 1) == 0 || (bits & (1u << 20)) == 0;
        const bool vertical = (bits & 1) == 0 || (bits & (1u << 20)) != 0;
        // The recursion goes one level deep. Block sides are even, so a neighbour of an odd square
        // is an even one in whichever block it falls, and that returns a stored weight or a plain
        // 0 or 8. Neighbours of 3, 5, 8 and 8 give (24 + 2) / 4 = 6.
        int sum = 0, count = 0;
        bool unused = false;
        if (horizontal) {
            sum += Modulation(x - 1, y, &unused) + Modulation(x + 1, y, &unused);
            count += 2;
        }
        if (vertical) {
            sum += Modulation(x, y - 1, &unused) + Modulation(x, y + 1, &unused);
            count += 2;
        }
        return (sum + count / 2) / count;
    }

    static int StoredValue(const SBlock& block, int lx, int ly) {
        uint32_t bits = block.modulation;
        const bool flag = (bits & 1) != 0;
        // Bits 0 and 20 are the low bits of the squares (0, 0) and (4, 2). Copying the bit above
        // makes such a value 0 or 3, so the weight there is 0 or 8. Bit 20 is replaced only when
        // the flag gives it a second meaning.
        bits = (bits & ~1u) | ((bits >> 1) & 1);
        if (flag) bits = (bits & ~(1u << 20)) | ((bits >> 1) & (1u << 20));
        return int(bits >> (2 * (ly * 4 + lx / 2))) & 3;
    }

    bool m_twoBit;
    int m_blockW, m_blocksX, m_blocksY;
    std::vector<SBlock> m_blocks;
};

}  // namespace

// The smallest texture takes 32 bytes in either format: 8 x 8 at 4 bits, or 16 x 8 at 2 bits.
size_t PvrtcDataSize(int width, int height, bool twoBit) {
    const size_t w = size_t(std::max(width, twoBit ? 16 : 8)), h = size_t(std::max(height, 8));
    return w * h * (twoBit ? 2 : 4) / 8;
}

bool DecodePvrtc(const uint8_t* data, size_t size, int width, int height, bool twoBit, uint8_t* out) {
    // `out` must have room for width * height * 4 bytes. Data longer than needed is accepted and
    // the excess ignored.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > kMaxSide || height > kMaxSide) return false;
    if (data == nullptr || size < PvrtcDataSize(width, height, twoBit)) return false;
    const Decoder decoder(data, width, height, twoBit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) decoder.Pixel(x, y, out + (size_t(y) * size_t(width) + size_t(x)) * 4);
    }
    return true;
}

bool DecodePvr(const void* data, size_t size, SRgbaImage* out) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size < kPvrHeaderBytes || ReadU32(bytes + 44) != 0x21525650u) return false;  // "PVR!"
    const uint32_t offset = ReadU32(bytes), height = ReadU32(bytes + 4), width = ReadU32(bytes + 8);
    const bool twoBit = ReadU32(bytes + 24) == 2;
    // Compared while still unsigned, so a huge side can't turn negative in the casts below. The
    // offset test also keeps size - offset from wrapping around.
    if (offset > size || width == 0 || height == 0 || width > uint32_t(kMaxSide) || height > uint32_t(kMaxSide)) {
        return false;
    }
    // Tested before the pixel buffer is allocated, so a short file with large sides in its header
    // costs no memory.
    if (size - offset < PvrtcDataSize(int(width), int(height), twoBit)) return false;
    if (!IsPowerOfTwo(int(width)) || !IsPowerOfTwo(int(height))) return false;
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    if (!DecodePvrtc(bytes + offset, size - offset, int(width), int(height), twoBit, pixels.data())) return false;
    // `out` is written only from here on, so a failure leaves it as it was.
    out->width = int(width);
    out->height = int(height);
    out->pixels = std::move(pixels);
    return true;
}

}  // namespace kvplatform
