// Random-number built-ins: argument reading and the integer draws over the
// shared generator. Registration at the bottom.
#include "runtime/stdlib/random_functions.h"

#include <bit>
#include <cmath>

#include "runtime/core/random.h"
#include "runtime/core/timing.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/string_builtin_support.h"

uint8_t g_randomSeedGuard = 0;

namespace {

// Index of the argument choose returns: the 32-bit draw modulo the count.
int RandomPick(int count) {
    uint32_t index = VXRandom() % uint32_t(count);
    return index > uint32_t(count - 1) ? count - 1 : int(index);
}

// Raises the read-only error while the guard is set; with errors only
// recorded the caller goes on and reseeds.
void CheckSeedWritable() {
    if (g_randomSeedGuard == 1) VXError("The random number seed is set to be read-only");
}

}  // namespace

int64_t RandomDraw63() {
    uint64_t low = VXRandom();
    uint64_t high = VXRandom() & 0x7FFFFFFFu;
    return int64_t(low | (high << 32));
}

uint32_t RandomSeedFromMicroseconds(int64_t microseconds) {
    const uint64_t t = uint64_t(microseconds);
    const uint32_t lo = uint32_t(t);
    const uint32_t hi = uint32_t(t >> 32);
    return (hi + lo) ^ std::rotl(lo, 16);
}

double VXKVL_random(double bound) { return fVXRandom(1.0) * bound; }

double VXKVL_random_range(double a, double b) {
    const double low = a < b ? a : b;
    return fVXRandom(1.0) * std::fabs(b - a) + low;
}

namespace {

// sign(bound) x (63-bit draw mod |bound|); `magnitude` is |bound|, not 0.
double SignedRemainder(bool negative, uint64_t magnitude) {
    const uint64_t r = uint64_t(RandomDraw63()) % magnitude;  // below 2^63
    return negative ? -double(int64_t(r)) : double(int64_t(r));
}

}  // namespace

double IRandom(int64_t n) {
    // |n +- 1| in unsigned arithmetic, so the ends of the 64-bit range
    // neither overflow nor divide by zero.
    const bool negative = n < 0;
    return SignedRemainder(negative, negative ? (0 - uint64_t(n)) + 1 : uint64_t(n) + 1);
}

double VXKVL_irandom(int64_t n) {
    // The bound n +- 1 in double precision, truncated back to 64 bits; at
    // +2^63 (past the largest 64-bit integer) it stays the largest.
    const double bound = n >= 0 ? double(n) + 1.0 : double(n) - 1.0;
    if (bound >= 0x1p63) return SignedRemainder(false, uint64_t(INT64_MAX));
    const int64_t m = int64_t(bound);  // at least 1, or at most -2
    return m < 0 ? SignedRemainder(true, 0 - uint64_t(m)) : SignedRemainder(false, uint64_t(m));
}

double VXKVL_irandom_range(int64_t a, int64_t b) {
    const int64_t low = a < b ? a : b;
    const int64_t high = a < b ? b : a;
    // span 0 means all 2^64 values (the +1 wrapped): every draw fits.
    const uint64_t span = uint64_t(high) - uint64_t(low) + 1;
    const uint64_t r = uint64_t(RandomDraw63());
    return double(int64_t(uint64_t(low) + (span == 0 ? r : r % span)));
}

VXRValue& VXKVL_choose(VXRValue& result, int count, VXRValue** args) {
    if (count <= 0) {
        result = 0.0;
        return result;
    }
    const VXRValue* picked = args[RandomPick(count)];
    if (picked == nullptr)
        result = VXRValue();
    else
        result = *picked;
    return result;
}

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const double draw = fVXRandom(1.0);  // taken before the argument is read
    CStringArgs<1> a(argc, args);
    VXSetReal(&result, draw * VXGetReal(a.get(), 0));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const double low = VXGetReal(a.get(), 0);
    const double high = VXGetReal(a.get(), 1);
    VXSetReal(&result, VXKVL_random_range(low, high));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<1> a(argc, args);
    VXSetReal(&result, IRandom(VXGetInt64(a.get(), 0)));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CStringArgs<2> a(argc, args);
    const int64_t low = VXGetInt64(a.get(), 0);
    const int64_t high = VXGetInt64(a.get(), 1);
    VXSetReal(&result, VXKVL_irandom_range(low, high));
}

void F_RandomSetSeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CheckSeedWritable();
    CStringArgs<1> a(argc, args);
    const int32_t seed = int32_t(VXGetUint32(a.get(), 0));
    // The registered count seeds the classic way; any other count (a call
    // through a method value) takes the full 32-bit sequence.
    if (argc == 1)
        InitRandom(seed);
    else
        InitRandomExt(seed);
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, double(uint32_t(g_nRandSeed)));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*) {
    CheckSeedWritable();
    const uint32_t seed = RandomSeedFromMicroseconds(Timing_Time() + g_TimingStart);
    InitRandomExt(int32_t(seed));
    VXSetReal(&result, double(seed));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc <= 0) {
        VXSetReal(&result, 0.0);
        return;
    }
    COPY_RValue(&result, &args[RandomPick(argc)]);
}

void InitRandomFunctions() {
    Function_Add("random", F_Random, 1, false);
    Function_Add("random_range", F_RandomRange, 2, false);
    Function_Add("irandom", F_IRandom, 1, false);
    Function_Add("irandom_range", F_IRandomRange, 2, false);
    Function_Add("random_set_seed", F_RandomSetSeed, 1, false);
    Function_Add("random_get_seed", F_RandomGetSeed, 0, false);
    Function_Add("randomize", F_Randomize, 0, false);
    Function_Add("randomise", F_Randomize, 0, false);
}
