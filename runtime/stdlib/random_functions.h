#pragma once
// Random-number built-ins over the runtime's one generator (core/random.h):
// uniform reals and integers, a pick among arguments, and the seed. Main
// thread only. Every draw advances the shared state, so a seeded script
// repeats exactly: random, random_range and choose take one 32-bit output a
// call, irandom and irandom_range two (a 63-bit draw).
#include <cstdint>

#include "runtime/script/value/value.h"

class CInstance;
class VXRValue;

// While 1 the seed is read-only: random_set_seed and randomize raise an
// error. The rollback layer sets and clears it; nothing here writes it.
extern uint8_t g_randomSeedGuard;

// Registers random, random_range, irandom, irandom_range, random_set_seed,
// random_get_seed, randomize and randomise, in that order. choose (F_Choose)
// has its own place in the maths table and is not registered here.
void InitRandomFunctions();

// A non-negative 63-bit draw: the first 32-bit output gives bits 0-31, the
// low 31 bits of the second give bits 32-62.
int64_t RandomDraw63();
// The seed randomize derives from a wall-clock time in microseconds since
// 1970: (hi + lo) xor (lo rotated left by 16), over the two 32-bit halves.
uint32_t RandomSeedFromMicroseconds(int64_t microseconds);

// Direct forms for compiled code (plain numbers in and out).
// A real in [0, bound) (in (bound, 0] for a negative bound).
double VXKVL_random(double bound);
// A real in [min(a, b), max(a, b)).
double VXKVL_random_range(double a, double b);
// irandom's integer from 0 to n inclusive (n to 0 for a negative n); exact
// over the whole 64-bit range.
double IRandom(int64_t n);
// The same with the bound n + 1 (n - 1 for a negative n) formed in double
// precision and truncated back to 64 bits, so bounds beyond 2^53 lose
// precision.
double VXKVL_irandom(int64_t n);
// An integer from min(a, b) to max(a, b) inclusive; exact over the whole
// 64-bit range.
double VXKVL_irandom_range(int64_t a, int64_t b);
// A copy of one of the `count` values, picked at random; the real 0 when
// count is 0. Returns result.
VXRValue& VXKVL_choose(VXRValue& result, int count, VXRValue** args);

void F_Random(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IRandom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_IRandomRange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomSetSeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RandomGetSeed(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Randomize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Choose(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
