#pragma once
// The engine of the string built-ins: UTF-8 texts measured, searched, cut,
// edited, formatted, split and filled by character. Nothing here reads
// script arguments or raises script errors; the built-in wrappers
// (string_functions.cpp, string_convert_functions.cpp) do that.
//
// Rules (other files refer to these by number):
//  T1. A text is a std::string_view whose bytes are followed by a zero byte
//      (script strings always are) and hold no zero byte themselves.
//  T2. Stepping by characters uses the lead-byte rule of utf8.h (rule 1)
//      without validating anything; a step never passes the end of the text,
//      so a sequence cut short by the end ends there.
//  T3. The character count of a text is the number of its bytes that are not
//      continuation bytes (10xxxxxx); on malformed text it may differ from
//      the number of steps of T2, and each operation says which it uses.
//  T4. Positions handed in and out are 1-based character positions; 0 means
//      "not found". Counts and positions are 64-bit so that no script number
//      overflows them.
//  T5. A built text never exceeds kMaxStringBytes (a string holder keeps a
//      31-bit size): growing past it throws StringTooLong, which the
//      wrappers turn into a script error. Nothing is half-written then.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/script/value/value.h"

// Longest text a script string can hold, in bytes (T5).
inline constexpr size_t kMaxStringBytes = size_t(REFSTRING_SIZE_MASK) - 1;

// Thrown when a text would grow past kMaxStringBytes (T5).
class StringTooLong : public std::length_error {
public:
    StringTooLong() : std::length_error("string too long") {}
};

// ---------------------------------------------------------------------------
// A text being built
// ---------------------------------------------------------------------------

// Bytes from the memory manager, always zero-terminated, handed whole to a
// new string holder by MoveInto (no copy). Reserve() with the final length
// makes the block exact.
class CStringOut {
public:
    CStringOut() = default;
    ~CStringOut();
    CStringOut(CStringOut&& other) noexcept;
    CStringOut& operator=(CStringOut&& other) noexcept;
    CStringOut(const CStringOut&) = delete;
    CStringOut& operator=(const CStringOut&) = delete;

    // Room for `more` further bytes (and the terminator); throws
    // StringTooLong past kMaxStringBytes.
    void Reserve(size_t more) {
        if (m_text == nullptr || m_capacity - m_length < more) Grow(more);
    }
    void Append(std::string_view s) {
        Reserve(s.size());
        if (!s.empty()) __builtin_memcpy(m_text + m_length, s.data(), s.size());
        m_length += s.size();
        m_text[m_length] = '\0';
    }
    void Append(char c) {
        Reserve(1);
        m_text[m_length++] = c;
        m_text[m_length] = '\0';
    }

    size_t Length() const { return m_length; }
    std::string_view View() const { return m_text ? std::string_view(m_text, m_length) : std::string_view(); }
    const char* c_str() const { return m_text ? m_text : ""; }

    // Makes *value a new string that takes this text over (the value's old
    // contents are released first); this object is empty afterwards.
    void MoveInto(RValue* value);

private:
    void Grow(size_t more);

    char* m_text = nullptr;  // m_capacity + 1 bytes
    size_t m_length = 0;
    size_t m_capacity = 0;
};

// ---------------------------------------------------------------------------
// Characters (T2, T3)
// ---------------------------------------------------------------------------

// Bytes of the character whose lead byte is b (utf8.h rule 1).
inline size_t Utf8LeadSize(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xF8) == 0xF0) return 4;
    return (b & 0x20) ? 3 : 2;
}

// Past the character at p, never past end (T2). p < end.
inline const char* Utf8Next(const char* p, const char* end) {
    const size_t n = Utf8LeadSize(static_cast<unsigned char>(*p));
    return size_t(end - p) < n ? end : p + n;
}

// Back one character: one byte, then back over continuation bytes, never
// before begin. p > begin.
inline const char* Utf8Prev(const char* begin, const char* p) {
    --p;
    while (p > begin && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
    return p;
}

// Character count (T3), eight bytes at a time.
size_t StringCharCount(std::string_view s);

// Walks up to `count` characters from p (T2), eight bytes at a time where
// the text allows; *walked (optional) gets the steps taken, fewer than count
// only when the end was reached.
const char* StringWalk(const char* p, const char* end, int64_t count, int64_t* walked = nullptr);

// Code point of the character at p (p < end): no validation; bytes missing
// before end count as 0.
int StringDecodeAt(const char* p, const char* end);

// ---------------------------------------------------------------------------
// Search (T4)
// ---------------------------------------------------------------------------

// First place at or after `from` that a walk from `from` steps onto (T2)
// where `sub` (non-empty) starts; *steps gets the steps from `from` to it.
// Null when none.
const char* StringFindAtCharStart(const char* from, const char* end, std::string_view sub, int64_t* steps);
// The same place, when the steps are not wanted: decided near each match
// found, without walking the whole text before it.
const char* StringFindAtCharStart(const char* from, const char* end, std::string_view sub);

int64_t StringPos(std::string_view sub, std::string_view s);
int64_t StringPosExt(std::string_view sub, std::string_view s, int64_t start);
int64_t StringLastPos(std::string_view sub, std::string_view s);
// StringLastPos of the bytes up to the first zero byte (or all of them),
// found without measuring them first: the search runs from the end and
// only the bytes before the match are counted. bytes.data()[bytes.size()]
// is a zero byte; sub holds none.
int64_t StringLastPosBytes(std::string_view sub, std::string_view bytes);
int64_t StringLastPosExt(std::string_view sub, std::string_view s, int64_t start);
// Matches at every character start, overlapping ones included; an empty sub
// counts every character.
int64_t StringCount(std::string_view sub, std::string_view s);

// ---------------------------------------------------------------------------
// Cutting and editing
// ---------------------------------------------------------------------------

// A run of elements picked by (index, length) over n elements: index >= 0
// from the front, negative from the back; length >= 0 forward from start,
// negative backward from it (start included).
struct SStringRun {
    int64_t start = 0;  // 0-based
    int64_t count = 0;  // elements taken
    bool backward = false;
};
// False when index < -n or index >= n (always for n = 0).
bool StringComputeRun(int64_t n, int64_t index, int64_t length, SStringRun* run);
// A script's 1-based position made 0-based: positive p gives p - 1, 0 and
// negative values stay (0 is the first element, -1 the last).
inline int64_t StringZeroBasedIndex(int64_t p) { return p > 0 ? p - 1 : p; }

// Up to `count` characters from position `index` (index <= 1: the first).
std::string_view StringCopy(std::string_view s, int64_t index, int64_t count);
// Code point at position `index` (<= 1: the first); 0 exactly one past the
// end, -1 further out.
int StringOrdAt(std::string_view s, int64_t index);
// Byte offset before position `index` (<= 1: 0; past the end: the length).
size_t StringInsertOffset(std::string_view s, int64_t index);
// Bytes [*from, *to) to remove for string_delete(s, index, count); false
// when index lies outside the string.
bool StringDeleteRange(std::string_view s, int64_t index, int64_t count, size_t* from, size_t* to);

// string_replace (all = false) and string_replace_all; an empty find copies s.
void StringReplace(std::string_view s, std::string_view find, std::string_view rep, bool all, CStringOut& out);
// s count times (nothing for count <= 0); StringTooLong before allocating
// anything when the result would be too long.
void StringRepeat(std::string_view s, int64_t count, CStringOut& out);
// ASCII case mapping; every other character keeps its bytes.
void StringLower(std::string_view s, CStringOut& out);
void StringUpper(std::string_view s, CStringOut& out);

// Classes kept by StringFilter; multi-byte characters never pass.
enum : int { STRING_KEEP_LETTERS = 1, STRING_KEEP_DIGITS = 2 };
void StringFilter(std::string_view s, int keep, CStringOut& out);

// "#" becomes "\r\n"; a backslash before "#" is dropped and the "#" kept.
void StringHashToNewline(std::string_view s, CStringOut& out);

// White space (utf8_is_space) removed from the start / the end.
std::string_view StringTrimSpaceStart(std::string_view s);
std::string_view StringTrimSpaceEnd(std::string_view s);
// Any of `cuts` (tried in order, again from the first after each cut)
// removed from the start / the end; empty cuts are ignored.
std::string_view StringTrimStartOf(std::string_view s, const std::vector<std::string_view>& cuts);
std::string_view StringTrimEndOf(std::string_view s, const std::vector<std::string_view>& cuts);

// Fixed-point text of value in a field of `total` + decimals (+1 for the
// point) characters with max(decimals, 0) decimals, padded with spaces on
// the left; at most 255 bytes (cut there).
std::string StringFormatFixed(double value, int64_t total, int64_t decimals);

// ---------------------------------------------------------------------------
// Placeholders and splitting
// ---------------------------------------------------------------------------

// Placeholder k ("{k}") at element k, made on demand up to the largest item
// count seen; it never shrinks. Main thread only.
extern std::vector<std::string> g_placeholdersCache;
// Fills "{0}" ... "{count-1}" in format with items[k]: at each place the
// placeholders are tried in item order. With escapes "{{" and "}}" give one
// brace. count 0 leaves the format as it is (no escapes).
void StringExpandPlaceholders(std::string_view format, const std::string_view* items, int64_t count, bool escapes,
                              CStringOut& out);

// Cuts s at the delimiters (tried in order at each place; empty ones never
// match) until maxSplits cuts were made; empty pieces are left out with
// removeEmpty (their cuts still count). Pieces point into s.
void StringSplit(std::string_view s, const std::vector<std::string_view>& delimiters, bool removeEmpty,
                 double maxSplits, std::vector<std::string_view>& pieces);
