#pragma once
// The runtime's one pseudo-random generator (WELL512a over sixteen 32-bit
// words) behind every script-visible random number. Process-wide state, main
// thread only. Saving and restoring it through RndState reproduces the exact
// sequence (the rollback layer does so every frame).
#include <cstdint>

// The saved form of the generator.
struct RndState {
    uint32_t state[16];
    int32_t index;  // 0..15
    int32_t seed;
};

extern int32_t g_RndIndex;   // current word, 0..15
extern int32_t g_nRandSeed;  // last seed given (random_get_seed)

// Seeds through x = (x * 214013 + 2531011) >> 16 per word; returns the seed.
// The start-up state is InitRandom(0)'s.
int32_t InitRandom(int32_t seed);
// Seeds with the full 32-bit sequence x = x * 214013 + 2531011, each word
// masked to 31 bits; returns the seed.
int32_t InitRandomExt(int32_t seed);

void GetRndState(RndState& out);
// The index is taken modulo 16.
void SetRndState(const RndState& in);

// Next 32-bit output.
uint32_t VXRandom();
// Next output & 0x7FFFFFFF.
int32_t iVXRandom();
// Next output * 2^-32 * limit: in [0, limit) (in [0, 1) for limit 1).
double fVXRandom(double limit);
// Next output modulo |n|, in 0..|n|-1. For n = 0 (an empty choice) the
// result is 0 and nothing is drawn.
int32_t VXRandom(int32_t n);
