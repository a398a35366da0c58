/*
 * Decodes, encodes, measures, compares and searches zero-terminated UTF-8 text. Reading goes
 * through Decode, which yields a code and the bytes it took; the comparisons, stepping and
 * searches build on it, and Encode is its counterpart for writing. Decoding is lenient: the lead
 * byte alone sets the length and continuation bytes are masked, not checked. The terminator
 * decodes as 0 with size 0, so stepping cannot move past it.
 */
#include "runtime/core/utf8.h"

#include <climits>
#include <cstring>

#include "runtime/core/number_text.h"

namespace {

using Byte = unsigned char;

constexpr int kReplacement = 0xFFFD;

inline int LeadSize(Byte b) {
    if (b < 0x80) return 1;
    // Tested before bit 0x20, which four-byte leads also have set. Of the rest, 0xE2 has that bit
    // and gives 3, 0xC3 lacks it and gives 2.
    if ((b & 0xF8) == 0xF0) return 4;
    return (b & 0x20) ? 3 : 2;
}

// Decodes at p without passing the terminator; *size gets the bytes taken
// (0 at the terminator itself).
int Decode(const Byte* p, int* size) {
    Byte b = p[0];
    if (b == 0) {
        *size = 0;
        return 0;
    }
    int n = LeadSize(b);
    if (n == 1) {
        *size = 1;
        return b;
    }
    for (int k = 1; k < n; ++k)
        if (p[k] == 0) {  // cut short by the terminator
            *size = k;
            // The size stops at the terminator, so the next decode reports the end of the text.
            return kReplacement;
        }
    *size = n;
    switch (n) {
    case 2:
        return (b & 0x1F) << 6 | (p[1] & 0x3F);
    case 3:
        // For example, E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
        return (b & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
    default:
        return (b & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
    }
}

inline const Byte* AsBytes(const char* s) { return reinterpret_cast<const Byte*>(s); }

// Writes one to four bytes and no terminator, so the caller needs room for them and must end the
// text itself. A negative code becomes a large unsigned value and takes the four-byte form.
int Encode(char* out, int code) {
    uint32_t c = static_cast<uint32_t>(code);
    auto put = [&](int i, uint32_t v) { out[i] = static_cast<char>(static_cast<Byte>(v)); };
    if (c < 0x80) {
        put(0, c);
        return 1;
    }
    if (c < 0x800) {
        put(0, 0xC0 | c >> 6);
        put(1, 0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        put(0, 0xE0 | c >> 12);
        put(1, 0x80 | ((c >> 6) & 0x3F));
        put(2, 0x80 | (c & 0x3F));
        return 3;
    }
    put(0, 0xF0 | ((c >> 18) & 0x07));
    put(1, 0x80 | ((c >> 12) & 0x3F));
    put(2, 0x80 | ((c >> 6) & 0x3F));
    put(3, 0x80 | (c & 0x3F));
    return 4;
}

// Shared body of the comparisons: at most `limit` characters; a stop at the
// end of only one text (possible when the other holds an encoded U+0000)
// orders the shorter text first.
int Compare(const char* a, const char* b, int limit, bool foldCase) {
    const Byte* pa = AsBytes(a);
    const Byte* pb = AsBytes(b);
    for (int i = 0; i < limit; ++i) {
        int sa, sb;
        int ca = Decode(pa, &sa), cb = Decode(pb, &sb);
        bool same = ca == cb || (foldCase && utf8_tolower(ca) == utf8_tolower(cb));
        // Folding decides only whether two characters match; the result is the difference of the
        // unfolded codes.
        if (!same) return ca - cb;
        bool endA = sa == 0, endB = sb == 0;
        // Both codes are equal here, but a 0 may be the real end (size 0) or the encoded form C0
        // 80 (size 2), so the sizes tell them apart.
        if (endA || endB) return endA == endB ? 0 : (endA ? -1 : 1);
        pa += sa;
        pb += sb;
    }
    return 0;
}

bool IsSpace(int c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0) return true;
    if (c < 0x1680) return false;
    // Zero-width characters such as U+200B and U+FEFF count as space too.
    return c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200D) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

}  // namespace

int utf8_strlen(const char* text) {
    int count = 0;
    // Counts the bytes that are not continuation bytes, without decoding.
    for (const Byte* p = AsBytes(text); *p; ++p) count += (*p & 0xC0) != 0x80;
    return count;
}

// Uses the same limits as Encode, so it gives the room a code will need.
int utf8_char_size(int code) {
    uint32_t c = static_cast<uint32_t>(code);
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

int utf8_char_size(const char* text) { return LeadSize(AsBytes(text)[0]); }

int utf8_get_char(const char* text) {
    int size;
    return Decode(AsBytes(text), &size);
}

int utf8_extract_char(const char** text) {
    int size;
    int c = Decode(AsBytes(*text), &size);
    *text += size;
    return c;
}

void utf8_next_char(const char** text) {
    int size;
    Decode(AsBytes(*text), &size);
    *text += size;
}

void utf8_add_char(char** out, int code) { *out += Encode(*out, code); }

int utf8_set_char(char* out, int code) { return Encode(out, code); }

// The extra byte is the terminator; memmove allows the two buffers to overlap.
void utf8_strcpy(char* dest, const char* source) { std::memmove(dest, source, std::strlen(source) + 1); }

int utf8_strcmp(const char* a, const char* b) { return Compare(a, b, INT_MAX, false); }
int utf8_stricmp(const char* a, const char* b) { return Compare(a, b, INT_MAX, true); }
// At least one character is compared, even for a count of 0 or less.
int utf8_strncmp(const char* a, const char* b, int n) { return Compare(a, b, n > 0 ? n : 1, false); }

const char* utf8_strstr(const char* haystack, const char* needle) {
    int needleLength = utf8_strlen(needle);
    int positions = utf8_strlen(haystack);
    const char* p = haystack;
    for (int i = 0; i < positions && *p; ++i) {
        // An empty needle is never found: the one-character minimum compares its terminator with a
        // real character.
        if (utf8_strncmp(p, needle, needleLength) == 0) return p;
        utf8_next_char(&p);
    }
    return nullptr;
}

const char* utf8_strrchr(const char* text, int x, int y) {
    // Only codes 0 to 127 can match: a value such as 0xE9 turns negative here, and decoded codes
    // are never negative.
    const signed char tx = static_cast<signed char>(x), ty = static_cast<signed char>(y);
    const Byte* start = AsBytes(text);
    // The search starts on the terminator, so looking for 0 returns the end of the text.
    const Byte* p = start + std::strlen(text);
    for (;;) {
        int c;
        if (*p < 0x80) {
            c = *p;
        } else {
            int size;
            c = Decode(p, &size);
        }
        if (c == tx || c == ty) return reinterpret_cast<const char*>(p);
        if (p == start) return nullptr;
        // Steps back one byte, then over continuation bytes, so that decoding starts on a lead
        // byte.
        --p;
        while (p > start && (*p & 0xC0) == 0x80) --p;
    }
}

bool utf8_is_space(const char* text) { return IsSpace(utf8_get_char(text)); }
