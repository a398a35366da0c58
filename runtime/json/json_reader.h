#pragma once
// The JSON reader: one pass over a zero-terminated text that hands each
// value to a sink as it is read, so that the runtime's values are built
// straight from the text.
//
// It reads what the lenient tokenizer the text format was defined with
// reads, and refuses what it refuses, with the same error:
//  R1. White space is space, tab, line feed and carriage return. Comments
//      (/* ... */ and // to the end of the line) may stand wherever white
//      space may. A block comment's closing "*/" counts only when the "*" is
//      not the character right after another "*" that did not close it, so
//      "/* **/" does not close (as the tokenizer has always read it).
//  R2. The literals true, false, null, NaN and Infinity in any mix of case;
//      -Infinity after a minus sign. Strings in double or single quotes,
//      control characters taken as they are. Trailing commas in arrays and
//      objects are accepted. Object names may be single-quoted too.
//  R3. Numbers are the longest run of digits, signs (a minus first, or
//      after "." or an exponent letter, a plus only there), one "." and one
//      exponent letter; inside a container the character after one must be
//      a separator, a closing bracket, white space, "/" or "i"/"I". A number
//      with "." or an exponent is a real (trailing exponent letters and
//      signs are dropped first: "1e+" is 1.0), and must then read whole as a
//      decimal real; overflow gives infinity. Other numbers are integers:
//      negative ones saturate at the int64 minimum, others at the uint64
//      maximum; leading zeros are accepted.
//  R4. Escapes \" \\ \/ \b \f \n \r \t and \uXXXX. A \u high surrogate
//      followed by a \u low one is one code point; any other surrogate, and
//      a high one followed by anything else, becomes U+FFFD. \u0000 is a
//      zero byte: the value's text (and a member's name) ends there.
//      Any other escape is "invalid string sequence". Bytes are not
//      checked for UTF-8.
//  R5. Depth: the root is level 0; a value at level JSON_MAX_DEPTH - 1 or
//      deeper is refused ("nesting too deep"), so at most JSON_MAX_DEPTH - 1
//      containers hold values (an empty one may lie one deeper).
//  R6. After the root the text may go on (the caller decides about it);
//      `end` is where the root and the white space and comments after it
//      stop. Text ending inside a comment that follows a complete value ends
//      the reading there: that value is the result (at the root as
//      anywhere: the sink's Inner() makes an inner one the root), and `end`
//      is one past the terminator.
//  R7. An error met at the terminator is "unexpected end of data", except
//      for "/" followed by the terminator right after a complete value
//      ("expected comment").
// Duplicate member names are the sink's matter (the tokenizer keeps the
// first member's place with the last value).
#include <json-c/json_tokener.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Most containers one text may nest (json.h J3).
inline constexpr int JSON_READER_MAX_DEPTH = 256;

struct JsonReadResult {
    json_tokener_error error = json_tokener_success;
    bool aborted = false;  // the sink asked to stop
    size_t end = 0;        // R6
};

// Sink: bool BeginObject(), BeginArray(), EndObject(), EndArray(),
// Key(const char*, size_t), Null(), Bool(bool), Int(int64_t), UInt(uint64_t)
// (above the int64 range), Double(double), String(const char*, size_t)
// (text and name bytes are valid only during the call), Inner() (R6: the
// value just completed, at a level below the root, is the result). Each
// returns false to stop the reading.
template <class Sink>
class JsonReader {
public:
    JsonReader(const char* text, size_t length, Sink& sink) : m_text(text), m_limit(text + length), m_sink(sink) {}

    JsonReadResult Read() {
        JsonReadResult result;
        m_p = m_text;
        const Outcome o = Root();
        result.end = size_t(m_p - m_text);
        if (o == Outcome::Abort) result.aborted = true;
        if (o == Outcome::Error) result.error = m_error;
        return result;
    }

private:
    enum class Outcome { Ok, Error, Abort, EndInComment };

    static bool IsWs(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    Outcome Fail(json_tokener_error e, bool afterValue = false) {
        // R7: at the terminator the error is the end of the data.
        m_error = (*m_p == '\0' && !afterValue) ? json_tokener_error_parse_eof : e;
        return Outcome::Error;
    }

    // White space and comments; `afterValue` when a complete value precedes.
    Outcome SkipWs(bool afterValue) {
        for (;;) {
            while (IsWs(*m_p)) ++m_p;
            if (*m_p != '/') return Outcome::Ok;
            ++m_p;
            if (*m_p == '*') {
                ++m_p;
                for (;;) {
                    const char* star = static_cast<const char*>(std::memchr(m_p, '*', size_t(m_limit - m_p)));
                    if (star == nullptr) return EndComment(afterValue);
                    m_p = star + 1;
                    if (*m_p == '/') {
                        ++m_p;
                        break;
                    }
                    if (*m_p == '\0') return EndComment(afterValue);
                    ++m_p;  // the character after a "*" is taken with it (R1)
                }
            } else if (*m_p == '/') {
                const char* eol = static_cast<const char*>(std::memchr(m_p, '\n', size_t(m_limit - m_p)));
                if (eol == nullptr) return EndComment(afterValue);
                m_p = eol + 1;
            } else {
                return Fail(json_tokener_error_parse_comment, afterValue);
            }
        }
    }

    Outcome EndComment(bool afterValue) {
        m_p = m_limit + 1;  // one past the terminator
        if (!afterValue) {
            m_error = json_tokener_error_parse_eof;
            return Outcome::Error;
        }
        return Outcome::EndInComment;
    }

    Outcome Root() {
        Outcome o = SkipWs(false);
        if (o != Outcome::Ok) return o;
        o = Value(0);
        if (o != Outcome::Ok) return o;
        o = SkipWs(true);
        if (o == Outcome::EndInComment) return Outcome::Ok;
        return o;
    }

    // A value at `level` starting at m_p (white space skipped), then the
    // white space after it.
    Outcome Value(int level) {
        switch (*m_p) {
        case '{':
            ++m_p;
            return Object(level);
        case '[':
            ++m_p;
            return Array(level);
        case '"':
        case '\'':
            return StringValue();
        case 'I':
        case 'i':
            return Infinity(false);
        case 'N':
        case 'n':
            return NullOrNaN();
        case 'T':
        case 't':
        case 'F':
        case 'f':
            return Boolean();
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return Number(level);
        default:
            return Fail(json_tokener_error_parse_unexpected);
        }
    }

    // A child value of a container at `level`: depth check, the value, the
    // white space after it (R6 inside).
    Outcome Child(int level) {
        if (level >= JSON_READER_MAX_DEPTH - 1) return Fail(json_tokener_error_depth);
        Outcome o = Value(level + 1);
        if (o != Outcome::Ok) return o;
        o = SkipWs(true);
        if (o == Outcome::EndInComment) return m_sink.Inner() ? Outcome::EndInComment : Outcome::Abort;
        return o;
    }

    Outcome Array(int level) {
        if (!m_sink.BeginArray()) return Outcome::Abort;
        Outcome o = SkipWs(false);
        if (o != Outcome::Ok) return o;
        for (;;) {
            if (*m_p == ']') {
                ++m_p;
                return m_sink.EndArray() ? Outcome::Ok : Outcome::Abort;
            }
            o = Child(level);
            if (o != Outcome::Ok) return o;
            if (*m_p == ']') {
                ++m_p;
                return m_sink.EndArray() ? Outcome::Ok : Outcome::Abort;
            }
            if (*m_p != ',') return Fail(json_tokener_error_parse_array);
            ++m_p;
            o = SkipWs(false);
            if (o != Outcome::Ok) return o;
        }
    }

    Outcome Object(int level) {
        if (!m_sink.BeginObject()) return Outcome::Abort;
        for (;;) {
            Outcome o = SkipWs(false);
            if (o != Outcome::Ok) return o;
            if (*m_p == '}') {
                ++m_p;
                return m_sink.EndObject() ? Outcome::Ok : Outcome::Abort;
            }
            if (*m_p != '"' && *m_p != '\'') return Fail(json_tokener_error_parse_object_key_name);
            const char* text = nullptr;
            size_t length = 0;
            o = StringText(&text, &length);
            if (o != Outcome::Ok) return o;
            if (!m_sink.Key(text, length)) return Outcome::Abort;
            o = SkipWs(false);
            if (o != Outcome::Ok) return o;
            if (*m_p != ':') return Fail(json_tokener_error_parse_object_key_sep);
            ++m_p;
            o = SkipWs(false);
            if (o != Outcome::Ok) return o;
            o = Child(level);
            if (o != Outcome::Ok) return o;
            if (*m_p == '}') {
                ++m_p;
                return m_sink.EndObject() ? Outcome::Ok : Outcome::Abort;
            }
            if (*m_p != ',') return Fail(json_tokener_error_parse_object_value_sep);
            ++m_p;
        }
    }

    // ---- literals --------------------------------------------------------

    static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
    // Whether the first n characters read match `word` (any case).
    static bool PrefixOf(const char* read, size_t n, const char* word) {
        for (size_t i = 0; i < n; ++i)
            if (Lower(read[i]) != word[i]) return false;
        return true;
    }

    // Two words tried a character at a time, the first preferred while it
    // matches (as the tokenizer does): 1 or 2 for the word completed, with
    // m_p on the character after it.
    Outcome Words(const char* first, size_t firstLength, const char* second, size_t secondLength, int* which,
                  json_tokener_error error) {
        const char* start = m_p;
        for (size_t k = 0;; ++k) {
            if (PrefixOf(start, std::min(k + 1, firstLength), first)) {
                if (k == firstLength) {
                    *which = 1;
                    return Outcome::Ok;
                }
            } else if (PrefixOf(start, std::min(k + 1, secondLength), second)) {
                if (k == secondLength) {
                    *which = 2;
                    return Outcome::Ok;
                }
            } else {
                return Fail(error);
            }
            // A terminator never matches, so m_p stays inside the text.
            m_p = start + k + 1;
        }
    }

    Outcome NullOrNaN() {
        int which = 0;
        const Outcome o = Words("null", 4, "nan", 3, &which, json_tokener_error_parse_null);
        if (o != Outcome::Ok) return o;
        const bool ok = which == 1 ? m_sink.Null() : m_sink.Double(std::numeric_limits<double>::quiet_NaN());
        return ok ? Outcome::Ok : Outcome::Abort;
    }

    Outcome Boolean() {
        int which = 0;
        const Outcome o = Words("true", 4, "false", 5, &which, json_tokener_error_parse_boolean);
        if (o != Outcome::Ok) return o;
        return m_sink.Bool(which == 1) ? Outcome::Ok : Outcome::Abort;
    }

    Outcome Infinity(bool negative) {
        static const char kWord[] = "infinity";
        for (int i = 0; i < 8; ++i, ++m_p)
            if (Lower(*m_p) != kWord[i]) return Fail(json_tokener_error_parse_unexpected);
        const double d = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return m_sink.Double(d) ? Outcome::Ok : Outcome::Abort;
    }

    // ---- numbers (R3) ----------------------------------------------------

    Outcome Number(int level) {
        const char* start = m_p;
        bool isDouble = false, isExponent = false, negOk = true, posOk = false;
        for (;;) {
            const char c = *m_p;
            if (c >= '0' && c <= '9') {
                negOk = posOk = false;
            } else if (!isExponent && (c == 'e' || c == 'E')) {
                isExponent = isDouble = true;
                negOk = posOk = true;
            } else if ((negOk && c == '-') || (posOk && c == '+')) {
                negOk = posOk = false;
            } else if (!isDouble && c == '.') {
                isDouble = true;
                negOk = posOk = true;
            } else {
                break;
            }
            ++m_p;
        }
        const char c = *m_p;
        if (level > 0 && c != ',' && c != ']' && c != '}' && c != '/' && c != 'I' && c != 'i' && !IsWs(c))
            return Fail(json_tokener_error_parse_number);
        size_t length = size_t(m_p - start);
        if (start[0] == '-' && length == 1 && (c == 'i' || c == 'I')) return Infinity(true);
        if (isDouble) {
            while (length > 1) {
                const char last = start[length - 1];
                if (last != 'e' && last != 'E' && last != '-' && last != '+') break;
                --length;
            }
            double d = 0;
            if (!ReadDouble(start, length, &d)) return Fail(json_tokener_error_parse_number);
            return m_sink.Double(d) ? Outcome::Ok : Outcome::Abort;
        }
        // Digits only, after an optional minus.
        const bool negative = start[0] == '-';
        const char* digits = start + (negative ? 1 : 0);
        const size_t count = size_t(m_p - digits);
        if (count == 0) return Fail(json_tokener_error_parse_number);
        if (count <= 18) {  // the small-integer path: no overflow possible
            int64_t v = 0;
            for (size_t i = 0; i < count; ++i) v = v * 10 + (digits[i] - '0');
            return m_sink.Int(negative ? -v : v) ? Outcome::Ok : Outcome::Abort;
        }
        uint64_t u = 0;
        bool overflow = false;
        for (size_t i = 0; i < count; ++i) {
            const unsigned d = unsigned(digits[i] - '0');
            if (u > (std::numeric_limits<uint64_t>::max() - d) / 10) {
                overflow = true;
                break;
            }
            u = u * 10 + d;
        }
        if (negative) {
            const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max()) + 1;
            const int64_t v = (overflow || u >= limit) ? std::numeric_limits<int64_t>::min() : -int64_t(u);
            return m_sink.Int(v) ? Outcome::Ok : Outcome::Abort;
        }
        if (overflow) u = std::numeric_limits<uint64_t>::max();
        const bool ok = u <= uint64_t(std::numeric_limits<int64_t>::max()) ? m_sink.Int(int64_t(u)) : m_sink.UInt(u);
        return ok ? Outcome::Ok : Outcome::Abort;
    }

    // The whole run as a decimal real (strtod's reading; out of range gives
    // infinity or the nearest tiny value, as strtod does).
    static bool ReadDouble(const char* start, size_t length, double* out) {
        const auto r = std::from_chars(start, start + length, *out, std::chars_format::general);
        if (r.ec == std::errc() && r.ptr == start + length) return true;
        std::string copy(start, length);
        char* end = nullptr;
        *out = std::strtod(copy.c_str(), &end);
        return end == copy.c_str() + length;
    }

    // ---- strings (R4) ----------------------------------------------------

    Outcome StringValue() {
        const char* text = nullptr;
        size_t length = 0;
        const Outcome o = StringText(&text, &length);
        if (o != Outcome::Ok) return o;
        return m_sink.String(text, length) ? Outcome::Ok : Outcome::Abort;
    }

    // The first of the quote, a backslash or the terminator from m_p.
    const char* PlainRun(char quote) const {
        const char* p = m_p;
#if defined(__SSE2__)
        const __m128i q = _mm_set1_epi8(quote), b = _mm_set1_epi8('\\'), z = _mm_setzero_si128();
        while (m_limit - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, q), _mm_cmpeq_epi8(v, b)),
                                             _mm_cmpeq_epi8(v, z));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) return p + __builtin_ctz(unsigned(mask));
            p += 16;
        }
#endif
        while (*p != quote && *p != '\\' && *p != '\0') ++p;
        return p;
    }

    static int Hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    void PutUtf8(uint32_t cp) {
        if (cp < 0x80) {
            m_scratch += char(cp);
        } else if (cp < 0x800) {
            m_scratch += char(0xC0 | (cp >> 6));
            m_scratch += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            m_scratch += char(0xE0 | (cp >> 12));
            m_scratch += char(0x80 | ((cp >> 6) & 0x3F));
            m_scratch += char(0x80 | (cp & 0x3F));
        } else {
            m_scratch += char(0xF0 | ((cp >> 18) & 0x07));
            m_scratch += char(0x80 | ((cp >> 12) & 0x3F));
            m_scratch += char(0x80 | ((cp >> 6) & 0x3F));
            m_scratch += char(0x80 | (cp & 0x3F));
        }
    }
    void PutReplacement() {
        static const char kReplacement[3] = {char(0xEF), char(0xBF), char(0xBD)};
        m_scratch.append(kReplacement, 3);
    }

    // Four hex digits after "\u" at m_p.
    Outcome Hex4(uint32_t* out) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            const int h = Hex(*m_p);
            if (h < 0) return Fail(json_tokener_error_parse_string);
            v = (v << 4) | uint32_t(h);
        }
        *out = v;
        return Outcome::Ok;
    }

    // A quoted text at m_p (the quote included): its bytes up to the first
    // zero byte (R4), valid until the next string is read.
    Outcome StringText(const char** text, size_t* length) {
        const char quote = *m_p++;
        const char* run = m_p;
        m_p = PlainRun(quote);
        if (*m_p == quote) {  // no escapes: the text itself
            *text = run;
            *length = size_t(m_p - run);
            ++m_p;
            return Outcome::Ok;
        }
        m_scratch.assign(run, size_t(m_p - run));
        for (;;) {
            if (*m_p == '\0') return Fail(json_tokener_error_parse_eof);
            if (*m_p == quote) {
                ++m_p;
                break;
            }
            if (*m_p != '\\') {
                const char* from = m_p;
                m_p = PlainRun(quote);
                m_scratch.append(from, size_t(m_p - from));
                continue;
            }
            ++m_p;  // the backslash
            Outcome o = Escape();
            if (o != Outcome::Ok) return o;
        }
        *text = m_scratch.data();
        *length = std::strlen(m_scratch.c_str());
        return Outcome::Ok;
    }

    // The escape after a backslash at m_p.
    Outcome Escape() {
        const char c = *m_p;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            m_scratch += c;
            ++m_p;
            return Outcome::Ok;
        case 'b':
            m_scratch += '\b';
            ++m_p;
            return Outcome::Ok;
        case 'n':
            m_scratch += '\n';
            ++m_p;
            return Outcome::Ok;
        case 'r':
            m_scratch += '\r';
            ++m_p;
            return Outcome::Ok;
        case 't':
            m_scratch += '\t';
            ++m_p;
            return Outcome::Ok;
        case 'f':
            m_scratch += '\f';
            ++m_p;
            return Outcome::Ok;
        case 'u':
            ++m_p;
            return Unicode();
        default:
            return Fail(json_tokener_error_parse_string);
        }
    }

    // \uXXXX at m_p (after the "u"), with a following low surrogate.
    Outcome Unicode() {
        uint32_t cp = 0;
        Outcome o = Hex4(&cp);
        if (o != Outcome::Ok) return o;
        while (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate: a low one must follow as "\uXXXX".
            if (*m_p != '\\') {
                PutReplacement();
                return Outcome::Ok;
            }
            ++m_p;
            if (*m_p != 'u') {
                PutReplacement();
                return Escape();  // the other escape as usual
            }
            ++m_p;
            uint32_t next = 0;
            o = Hex4(&next);
            if (o != Outcome::Ok) return o;
            if (next >= 0xDC00 && next <= 0xDFFF) {
                PutUtf8(0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00));
                return Outcome::Ok;
            }
            PutReplacement();  // the high one alone; the next is taken as itself
            cp = next;
        }
        if (cp >= 0xDC00 && cp <= 0xDFFF)
            PutReplacement();
        else
            PutUtf8(cp);
        return Outcome::Ok;
    }

    const char* const m_text;
    const char* const m_limit;  // the terminator
    Sink& m_sink;
    const char* m_p = nullptr;
    json_tokener_error m_error = json_tokener_success;
    std::string m_scratch;
};

// Reads a zero-terminated text of `length` bytes into the sink.
// A text longer than the tokenizer takes (2 GB) is refused unread.
template <class Sink>
JsonReadResult JsonRead(const char* text, size_t length, Sink& sink) {
    if (length > size_t(std::numeric_limits<int32_t>::max())) {
        JsonReadResult refused;
        refused.error = json_tokener_error_size;
        return refused;
    }
    return JsonReader<Sink>(text, length, sink).Read();
}
