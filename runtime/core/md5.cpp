/*
 * Hashes a byte stream in 64-byte blocks. MD5Update counts the bits, keeps a partial block in the
 * context and passes full ones to Transform, which folds them into the chaining words. MD5Final
 * sends the padding and length through MD5Update too, so the context needs a new MD5Init before
 * another message.
 */
#include "runtime/core/md5.h"

#include <bit>
#include <cstring>

namespace {

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters: 01 02
// 03 04 gives 0x04030201.
inline uint32_t LoadLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void StoreLE32(unsigned char* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

// Sine-derived additive constants: floor(|sin(i + 1)| * 2^32).
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
// Per-round rotation amounts, four per round.
constexpr int kS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Transform(uint32_t state[4], const unsigned char block[64]) {
    uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = LoadLE32(block + 4 * k);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        int round = step / 16;
        uint32_t f;
        int g;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            g = step;
            break;
        case 1:
            f = (d & b) | (~d & c);
            // The odd multipliers make each round read every block word exactly once; steps 16 and
            // 17 pick words 1 and 6.
            g = (5 * step + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            g = (3 * step + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            g = (7 * step) & 15;
            break;
        }
        // Uses the old a, so it must come before the four words shift along; sums wrap modulo
        // 2^32.
        uint32_t rotated = b + std::rotl(a + f + kT[step] + x[g], kS[round][step & 3]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5_CTX* context) {
    std::memset(context, 0, sizeof(*context));
    context->buf[0] = 0x67452301u;
    context->buf[1] = 0xEFCDAB89u;
    context->buf[2] = 0x98BADCFEu;
    context->buf[3] = 0x10325476u;
}

void MD5Update(MD5_CTX* context, const void* data, unsigned int length) {
    auto p = static_cast<const unsigned char*>(data);
    // Bytes already waiting in `in`, taken before the count changes: after 70 bytes, 560 bits give
    // 70 & 63 = 6.
    unsigned used = (context->i[0] >> 3) & 63;
    uint32_t lowBits = context->i[0] + (length << 3);
    // A smaller sum means the low word wrapped, so carry one. The shift by 3 also drops the top
    // three bits of length, which the next line adds to the high word.
    if (lowBits < context->i[0]) ++context->i[1];
    context->i[1] += length >> 29;
    context->i[0] = lowBits;

    if (used) {
        // Tops up the waiting block: with 60 bytes held and 10 given, 4 complete it and the other
        // 6 start the next one.
        unsigned take = 64 - used < length ? 64 - used : length;
        std::memcpy(context->in + used, p, take);
        p += take;
        length -= take;
        if (used + take < 64) return;
        Transform(context->buf, context->in);
    }
    for (; length >= 64; p += 64, length -= 64) Transform(context->buf, p);
    if (length) std::memcpy(context->in, p, length);
}

void MD5Final(MD5_CTX* context) {
    // Saved before padding, because MD5Update counts the padding bytes as well.
    unsigned char bits[8];
    StoreLE32(bits, context->i[0]);
    StoreLE32(bits + 4, context->i[1]);
    // Pad with 0x80 then zeros to 56 bytes mod 64, then the length.
    unsigned used = (context->i[0] >> 3) & 63;
    // From 1 to 64 bytes, leaving room for the 8 length bytes: 3 used gives 53, 60 used gives 60
    // and spills into another block.
    unsigned padLen = used < 56 ? 56 - used : 120 - used;
    static const unsigned char kPadding[64] = {0x80};
    MD5Update(context, kPadding, padLen);
    // These 8 bytes complete the last block, so its Transform has run before the digest is read
    // from buf.
    MD5Update(context, bits, 8);
    for (int k = 0; k < 4; ++k) StoreLE32(context->digest + 4 * k, context->buf[k]);
}
