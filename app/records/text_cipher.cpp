// The cipher's key table and its two loops (text_cipher.h K1-K3).
#include "app/records/text_cipher.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tavrin {

// Made once from SHA-256 blocks of a fixed phrase, drawn from the 92 allowed
// characters; kept here as written since the files depend on it (K1).
constexpr char kCipherKey[kCipherKeyLength + 1] =
    "h5ZzL(orEwb5m'-Jt#},/M/N;mX1)r8s+umX9|H.Xw;>_2),}'EFg?48I)6$j*uG:TDXof5MZnib@jaAp]+vSZ~Zh.</44yAg|HA"
    "v?5&{!!tgXf<Y{E&'h`cC]@|a!14Hr7k@E)NgIk9!)70&77}rU$&>;?':gqoha%e9bF'+,qtoukMjm}zw>R.HJS+wV&';iuLHPTB"
    "v:|eZJ-'%1c3%V4lxEYzSeLf%;!A9x5^[sx%a](Dr$MI%g4wGpJgkgw^3I8N4jBeZ3g0jGe>G_=zb'9S:AyG+.f%+?f(,Mf:}hKX"
    "%OiTAeci)m[.$vB,f${^}$|1r~`L[sPk7JWoIz;4O'*Lilrx;6E6J78l8Ma%H{J~IW>_hhz9)si-YG'WT+LkxNxk]s`k5FvDXc#["
    "y<G2`wp8['2!2R[5x0.DCK/Z&oIZGX`GCWU,IBLE}KHOlNAX}u50`5;bxDg$D0-NvmJ],%54JTrv=**~bCAOw1x|@Iq{7g05)Gg)"
    "^p9~g=1GZ.;qvJC+VhjVvSZdYkg,W2Pd]Pn`<@;Q#z_;^nc0%Jk7./UEXTC:U53qPIBf^zXz%XW;okaIIG1Li+WXXE@@#cl]sR5/"
    "duupGmHt#).=k=Ro_Z[9p'%~q{x-H-mx=L&Y+$:fQ&J`DY}+NGe6bQgnr#=fOJ]o:yKun|Z3R|Wro1p.Hi=kwq0qifelsQ<0px4s"
    "Q]7mXHu3]!UNTp?F2A].%nV4Xf8]>PjHeE3XjT:oR6pzry'=(a|Qw*FU4ux4X,i<N_<J>m}o5V@i$r9g^uy6>fZ2UU0TTp|[BZM5"
    "xdZKW3Ai|8,>^Wc|xkc.U!_1kg%X&-QQnv<gThkBR?*;oQRrZHMmb@@%Y]<Y<AAxSW7>`aU0fC1ktVMO,P]he|LO+$:zmSAj{)Ws"
    "o_QgBrWGHbq]eg4WJ#P(h:>r]q~Nls2v3!KJU<y|_';+T9HihvG7jb$[^5PuVflz@Gell<L*Uk5xgUuNoCnot|YP/pE";

namespace {

constexpr bool KeyCharAllowed(char c) { return c >= 33 && c <= 126 && c != '"' && c != '\\'; }

// The amount each key position shifts by: its key value w (1..94) when
// enciphering, 95 - w when deciphering, so every sum before the remainder
// lies in 0..188 and fits a byte (K1, K3).
template <bool Encipher>
constexpr std::array<uint8_t, kCipherKeyLength> kShifts = [] {
    std::array<uint8_t, kCipherKeyLength> shifts{};
    for (int i = 0; i < kCipherKeyLength; ++i) {
        const uint8_t w = uint8_t(kCipherKey[i] - 32);
        shifts[size_t(i)] = Encipher ? w : uint8_t(95 - w);
    }
    return shifts;
}();

// 32 + (value of byte b + shift) mod 95 for a byte below 0x80 (K2, K3).
// Branch-free, so that runs of bytes go through vector instructions: the
// remainder of a sum below 190 is the smaller of the sum and the sum less
// 95, which wraps above it when the sum is below 95.
inline uint8_t ShiftAscii(uint8_t b, uint8_t shift) {
    uint8_t c = b < 32 ? 32 : b;  // control characters count as space
    c = c > 126 ? 126 : c;        // DEL as "~"
    const uint8_t sum = uint8_t(c - 32 + shift);
    const uint8_t wrapped = uint8_t(sum - 95);
    return uint8_t(32 + (wrapped < sum ? wrapped : sum));
}

// Shifts n bytes that use the consecutive shifts from `shifts`, writing one
// byte each; false when a byte of 0x80 or above was among them, whose
// output is then to be made again character by character.
inline bool ShiftAsciiRun(const uint8_t* in, size_t n, const uint8_t* shifts, uint8_t* out) {
    uint8_t high = 0;
    for (size_t i = 0; i < n; ++i) {
        high |= in[i];
        out[i] = ShiftAscii(in[i], shifts[i]);
    }
    return (high & 0x80) == 0;
}

template <bool Encipher>
std::string Shift(std::string_view text) {
    const uint8_t* const shifts = kShifts<Encipher>.data();
    std::string out;
    out.resize(text.size());  // never longer than the input (K3)
    const uint8_t* in = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = in + text.size();
    uint8_t* o = reinterpret_cast<uint8_t*>(out.data());
    // The output never runs ahead of the input, so a run may be written
    // in place of what a character-by-character pass writes afterwards.
    size_t k = 0;  // key position
    while (in < end) {
        const size_t run = std::min(size_t(end - in), size_t(kCipherKeyLength) - k);
        if (ShiftAsciiRun(in, run, shifts + k, o)) {
            in += run;
            o += run;
            k += run;
            if (k == size_t(kCipherKeyLength)) k = 0;
            continue;
        }
        // Characters one by one up to the end of this turn of the key (K2).
        while (in < end) {
            const uint8_t b = *in++;
            if ((b & 0xC0) == 0x80) continue;                   // continuation bytes belong to the character before
            *o++ = ShiftAscii(b >= 0x80 ? 126 : b, shifts[k]);  // every non-ASCII character counts as "~"
            if (++k == size_t(kCipherKeyLength)) {
                k = 0;
                break;
            }
        }
    }
    out.resize(size_t(o - reinterpret_cast<uint8_t*>(out.data())));
    return out;
}

}  // namespace

static_assert(sizeof kCipherKey == kCipherKeyLength + 1, "the key table holds 991 characters");
static_assert(
    [] {
        for (int i = 0; i < kCipherKeyLength; ++i)
            if (!KeyCharAllowed(kCipherKey[i])) return false;
        return true;
    }(),
    "every key character is printable, not space, double quote or backslash");

std::string Encipher(std::string_view text) { return Shift<true>(text); }
std::string Decipher(std::string_view text) { return Shift<false>(text); }

}  // namespace tavrin
