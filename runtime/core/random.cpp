#include "runtime/core/random.h"

#include <array>

namespace {
using Words = std::array<uint32_t, 16>;

constexpr Words SeedWords(int32_t seed) {
    Words w{};
    uint32_t x = uint32_t(seed);
    for (auto& word : w) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    return w;
}

Words state = SeedWords(0);
}  // namespace

int32_t g_RndIndex = 0;
int32_t g_nRandSeed = 0;

int32_t InitRandom(int32_t seed) {
    g_nRandSeed = seed;
    state = SeedWords(seed);
    g_RndIndex = 0;
    return seed;
}

int32_t InitRandomExt(int32_t seed) {
    g_nRandSeed = seed;
    uint32_t x = uint32_t(seed);
    for (auto& word : state) {
        x = x * 214013u + 2531011u;
        word = x & 0x7FFFFFFFu;
    }
    g_RndIndex = 0;
    return seed;
}

void GetRndState(RndState& out) {
    for (int i = 0; i < 16; ++i) out.state[i] = state[i];
    out.index = g_RndIndex;
    out.seed = g_nRandSeed;
}

void SetRndState(const RndState& in) {
    for (int i = 0; i < 16; ++i) state[i] = in.state[i];
    g_RndIndex = in.index & 15;
    g_nRandSeed = in.seed;
}

uint32_t VXRandom() {
    uint32_t i = uint32_t(g_RndIndex) & 15;
    uint32_t a = state[i];
    uint32_t c = state[(i + 13) & 15];
    uint32_t b = a ^ (a << 16) ^ c ^ (c << 15);
    c = state[(i + 9) & 15];
    c ^= c >> 11;
    a = state[i] = b ^ c;
    i = (i + 15) & 15;
    uint32_t d = state[i];
    state[i] = c ^ d ^ ((a << 5) & 0xDA442D20u) ^ (d << 2) ^ (b << 18) ^ (c << 28);
    g_RndIndex = int32_t(i);
    return state[i];
}

int32_t iVXRandom() { return int32_t(VXRandom() & 0x7FFFFFFFu); }

double fVXRandom(double limit) {
    double r = double(VXRandom()) * (1.0 / 4294967296.0);
    return limit == 1.0 ? r : r * limit;
}

int32_t VXRandom(int32_t n) {
    if (n == 0) return 0;
    uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    return int32_t(VXRandom() % m);
}
