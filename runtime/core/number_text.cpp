#include "runtime/core/number_text.h"

#include <utf8proc.h>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// A double's exact decimal expansion has at most 767 significant digits, so
// asking for more only adds zeros that the layout drops anyway.
constexpr int kMaxUsefulDigits = 800;

// Bounded writer: every Put checks the room left (one byte kept for the NUL).
struct TextOut {
    char* p;
    char* end;  // last usable byte is end - 1, reserved for the NUL
    bool ok = true;

    void Put(char c) {
        if (p < end)
            *p++ = c;
        else
            ok = false;
    }
    void Put(const char* s, size_t n) {
        for (size_t i = 0; i < n; ++i) Put(s[i]);
    }
    void Zeros(long n) {
        for (long i = 0; i < n; ++i) Put('0');
    }
    char* Finish() {
        if (!ok) return nullptr;
        *p = '\0';
        return p;
    }
};

char* Literal(char* buffer, size_t size, const char* text) {
    size_t n = std::strlen(text);
    if (n + 1 > size) return nullptr;
    std::memcpy(buffer, text, n + 1);
    return buffer + n;
}

}  // namespace

char* g_dfmt(char* buffer, const double* value, int digitCount, size_t bufferSize) {
    if (digitCount < 0) digitCount = 0;
    if (!buffer || !value || bufferSize < static_cast<size_t>(digitCount) + 10) return nullptr;

    double v = *value;
    bool negative = std::signbit(v);
    if (std::isnan(v)) return Literal(buffer, bufferSize, "NaN");
    if (std::isinf(v)) return Literal(buffer, bufferSize, negative ? "-Infinity" : "Infinity");
    if (v == 0.0) return Literal(buffer, bufferSize, negative ? "-0" : "0");

    // Digits and exponent from the scientific form "d[.ddd]e[+-]x".
    char sci[kMaxUsefulDigits + 32];
    std::to_chars_result r = digitCount == 0
                                 ? std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific)
                                 : std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific,
                                                 std::min(digitCount, kMaxUsefulDigits) - 1);
    if (r.ec != std::errc()) return nullptr;
    *r.ptr = '\0';
    char digits[kMaxUsefulDigits + 2];
    int n = 0;
    const char* s = sci;
    for (; *s && *s != 'e'; ++s)
        if (*s != '.') digits[n++] = *s;
    int exponent = std::atoi(s + 1);
    while (n > 1 && digits[n - 1] == '0') --n;
    long decpt = exponent + 1;

    if (bufferSize < static_cast<size_t>(n) + 6) return nullptr;
    TextOut out{buffer, buffer + bufferSize - 1};
    if (negative) out.Put('-');
    if (decpt < -5 || decpt > n + 20) {
        out.Put(digits[0]);
        if (n > 1) {
            out.Put('.');
            out.Put(digits + 1, static_cast<size_t>(n - 1));
        }
        out.Put('e');
        out.Put(decpt > 0 ? '+' : '-');
        char expText[16];
        auto e = std::to_chars(expText, expText + sizeof expText, decpt > 0 ? decpt - 1 : 1 - decpt);
        out.Put(expText, static_cast<size_t>(e.ptr - expText));
    } else if (decpt <= 0) {
        out.Put("0.", 2);
        out.Zeros(-decpt);
        out.Put(digits, static_cast<size_t>(n));
    } else if (decpt < n) {
        out.Put(digits, static_cast<size_t>(decpt));
        out.Put('.');
        out.Put(digits + decpt, static_cast<size_t>(n - decpt));
    } else {
        out.Put(digits, static_cast<size_t>(n));
        out.Zeros(decpt - n);
    }
    return out.Finish();
}

int utf8_tolower(int codepoint) { return utf8proc_tolower(codepoint); }
int utf8_toupper(int codepoint) { return utf8proc_toupper(codepoint); }

const char radixChars[37] = "0123456789abcdefghijklmnopqrstuvwxyz";
const char upperRadixChars[37] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

int getRadixChar(int ch, int radix) {
    int value;
    if (ch >= '0' && ch <= '9')
        value = ch - '0';
    else if (ch >= 'a' && ch <= 'z')
        value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'Z')
        value = ch - 'A' + 10;
    else
        return -1;
    return value < radix ? value : -1;
}

bool isValidRadixChar(int ch, int radix) {
    if (radix <= 0) return false;
    return getRadixChar(ch, radix > 36 ? 36 : radix) >= 0;
}

int CodepointToUTF16(int codepoint, uint16_t* first, uint16_t* second) {
    uint32_t c = static_cast<uint32_t>(codepoint);
    if (c <= 0xFFFF) {
        *first = static_cast<uint16_t>(c);
        return 1;
    }
    c -= 0x10000;
    *first = static_cast<uint16_t>(0xD800 + ((c >> 10) & 0x3FF));
    *second = static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
    return 2;
}
