// CRC-32, two engines with the same result as the byte-at-a-time definition
// in crc32.h:
// - slicing: sixteen bytes per step through sixteen tables, where table k holds
//   the CRC of a byte followed by k zero bytes (any CPU, short inputs);
// - carry-less multiply folding on x86-64 CPUs that have it (long inputs).
#include "runtime/core/crc32.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;
constexpr int kSlices = 16;

using CrcTables = std::array<std::array<uint32_t, 256>, kSlices>;

constexpr uint32_t ByteEntry(uint32_t n) {
    for (int bit = 0; bit < 8; ++bit) n = (n & 1) ? (n >> 1) ^ kPolynomial : n >> 1;
    return n;
}

constexpr CrcTables BuildTables() {
    CrcTables t{};
    for (uint32_t n = 0; n < 256; ++n) t[0][n] = ByteEntry(n);
    for (int k = 1; k < kSlices; ++k)
        for (uint32_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables g_crcTables = BuildTables();
static_assert(g_crcTables[0][1] == 0x77073096u && g_crcTables[0][255] == 0x2D02EF8Du);

inline uint32_t Load32(const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

uint32_t UpdateSliced(uint32_t crc, const unsigned char* p, size_t n) {
    const auto& t = g_crcTables;
    while (n >= 16) {
        uint32_t a = Load32(p) ^ crc, b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
              t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^
              t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^ t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^
              t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFF];
    return crc;
}

#if defined(__x86_64__)
// Folding works on polynomials over GF(2) in the reflected bit order of this
// CRC: in a 128-bit block loaded little-endian, bit k is the coefficient of
// x^(127-k). A block A is congruent (mod P) to A's first qword times x^64 plus
// its second qword, so A * x^n folds into two 64x32-bit carry-less products
// with the constants x^(n+64) mod P and x^n mod P. Those are kept pre-shifted
// for the reflected product (which carries one extra factor x): the constant
// for x^n is reflect64(x^(n-1) mod P).
constexpr uint64_t kPolyNormal = 0x104C11DB7ull;  // P(x) with its x^32 term

constexpr uint32_t XPowModP(int n) {
    uint64_t r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) r ^= kPolyNormal;
    }
    return static_cast<uint32_t>(r);
}

constexpr uint64_t FoldConstant(int n) {
    uint64_t r = XPowModP(n - 1), out = 0;
    for (int e = 0; e < 32; ++e)
        if (r & (1ull << e)) out |= 1ull << (63 - e);
    return out;
}

// Folding distances: 4 blocks (512 bits) in the main loop, 1 block after it.
constexpr uint64_t kFold512Lo = FoldConstant(512 + 64), kFold512Hi = FoldConstant(512);
constexpr uint64_t kFold128Lo = FoldConstant(128 + 64), kFold128Hi = FoldConstant(128);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i a, __m128i k, __m128i next) {
    __m128i lo = _mm_clmulepi64_si128(a, k, 0x00);
    __m128i hi = _mm_clmulepi64_si128(a, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

// n >= 64. Folds every whole 16-byte block into one, then lets the table
// engine take the CRC of that block (from 0) and of the tail.
__attribute__((target("pclmul,sse2"))) uint32_t UpdateFolded(uint32_t crc, const unsigned char* p, size_t n) {
    auto load = [](const unsigned char* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i a0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i a1 = load(p + 16), a2 = load(p + 32), a3 = load(p + 48);
    p += 64;
    n -= 64;
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(kFold512Hi), static_cast<long long>(kFold512Lo));
    while (n >= 64) {
        a0 = Fold(a0, k512, load(p));
        a1 = Fold(a1, k512, load(p + 16));
        a2 = Fold(a2, k512, load(p + 32));
        a3 = Fold(a3, k512, load(p + 48));
        p += 64;
        n -= 64;
    }
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(kFold128Hi), static_cast<long long>(kFold128Lo));
    __m128i a = Fold(Fold(Fold(a0, k128, a1), k128, a2), k128, a3);
    while (n >= 16) {
        a = Fold(a, k128, load(p));
        p += 16;
        n -= 16;
    }
    unsigned char block[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(block), a);
    return UpdateSliced(UpdateSliced(0, block, 16), p, n);
}

// Static initialisers may run before libgcc's own CPU probe: probe here first.
const bool g_haveClmul = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
}();
#endif

uint32_t Update(uint32_t crc, const unsigned char* p, size_t n) {
#if defined(__x86_64__)
    if (n >= 64 && g_haveClmul) return UpdateFolded(crc, p, n);
#endif
    return UpdateSliced(crc, p, n);
}

// Text: walk byte by byte to the terminator (texts are short; no strlen pass).
uint32_t UpdateText(uint32_t crc, const char* text) {
    if (!text) return crc;
    const auto& t = g_crcTables[0];
    for (auto p = reinterpret_cast<const unsigned char*>(text); *p; ++p) crc = (crc >> 8) ^ t[(crc ^ *p) & 0xFF];
    return crc;
}

}  // namespace

// Nothing to build at run time: the tables are constants.
void InitFastCRC() {}

bool CheckFastCRC() {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t e = n;
        for (int bit = 0; bit < 8; ++bit) e = (e & 1) ? (e >> 1) ^ kPolynomial : e >> 1;
        if (g_crcTables[0][n] != e) return false;
    }
    return true;
}

uint32_t CalcCRC(const char* text) { return UpdateText(0xFFFFFFFFu, text); }
uint32_t CalcCRC(const char* text, uint32_t start) { return UpdateText(start, text); }
uint32_t CalcCRC_string(const char* text) { return UpdateText(0xFFFFFFFFu, text); }

uint32_t CalcCRC(const void* data, int64_t length) { return CalcCRC(data, length, 0xFFFFFFFFu); }

uint32_t CalcCRC(const void* data, int64_t length, uint32_t start) {
    if (length <= 0) return start;
    return Update(start, static_cast<const unsigned char*>(data), static_cast<size_t>(length));
}

uint32_t CalcCRC(int32_t value) {
    unsigned char b[4];
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(static_cast<uint32_t>(value) >> (8 * i));
    return Update(0xFFFFFFFFu, b, 4);
}

uint32_t CalcCRC(int64_t value) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
    return Update(0xFFFFFFFFu, b, 8);
}
