// The cipher's key table and its two loops (text_cipher.h K1-K3).
#include "app/records/text_cipher.h"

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

// Key values 1..94, one a position (K1).
constexpr std::array<uint8_t, kCipherKeyLength> kKeyValues = [] {
    std::array<uint8_t, kCipherKeyLength> values{};
    for (int i = 0; i < kCipherKeyLength; ++i) values[size_t(i)] = uint8_t(kCipherKey[i] - 32);
    return values;
}();

// Value 0..94 of a character's first byte (K2); only called on bytes that
// start a character.
inline uint32_t TextValue(uint8_t b) {
    if (b >= 0x80) return 94;                   // a non-ASCII character, any length
    const uint32_t clamped = b < 32 ? 32 : b;  // DEL (127) is above 126 too
    return (clamped > 126 ? 126 : clamped) - 32;
}

// One loop for both directions: `shift` of key value w is w (enciphering) or
// 95 - w (deciphering), so the sum before the remainder lies in 0..188.
template <bool Encipher>
std::string Shift(std::string_view text) {
    std::string out;
    out.resize(text.size());  // never longer than the input (K3)
    char* o = out.data();
    int k = 0;
    for (const char c : text) {
        const uint8_t b = uint8_t(c);
        if ((b & 0xC0) == 0x80) continue;  // continuation bytes belong to the character before (K2)
        const uint32_t w = kKeyValues[size_t(k)];
        uint32_t r = TextValue(b) + (Encipher ? w : 95 - w);
        if (r >= 95) r -= 95;
        *o++ = char(32 + r);
        if (++k == kCipherKeyLength) k = 0;
    }
    out.resize(size_t(o - out.data()));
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
