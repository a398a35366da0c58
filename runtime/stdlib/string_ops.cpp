// The engine of the string built-ins (rules T1-T5 in string_ops.h).
#include "runtime/stdlib/string_ops.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/memory_manager.h"
#include "runtime/core/utf8.h"
#include "runtime/script/value/string.h"

namespace {

using Byte = unsigned char;

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

inline Byte At(const char* p) { return static_cast<Byte>(*p); }
inline bool IsContinuation(const char* p) { return (At(p) & 0xC0) == 0x80; }

// Number of bytes of `marks` (only bit 7 of a byte set) that are marked; no
// popcount instruction is assumed.
inline int CountMarks(uint64_t marks) { return int(((marks >> 7) * 0x0101010101010101ULL) >> 56); }

inline uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bit 7 of each byte that leads a character of at least two, three and
// four bytes (T2; continuation bytes lead nothing here).
struct SLeadMarks {
    uint64_t two, three, four;
};
inline SLeadMarks LeadMarks(uint64_t w) {
    const uint64_t two = w & (w << 1) & kHighBits;       // 11xxxxxx
    const uint64_t three = two & (w << 2);               // 111xxxxx
    const uint64_t four = three & (w << 3) & ~(w << 4);  // 11110xxx
    return {two, three, four};
}

// Walks from `at` (a place of the walk, T2) until reaching or passing
// `stop` or having taken `maxSteps` steps, adding the steps to *walked.
//
// Fast path: words of eight bytes in a row whose bytes are continuation
// bytes exactly where the lead bytes since `at` ask for one (up to three
// bytes on, across words: `carry`). Over such a run the walk steps onto
// exactly the non-continuation bytes, so the steps are counted eight bytes
// at a time and no word waits for the one before it. A lead near the end of
// the run is stepped over blindly, as the walk does, to the byte after its
// last asked-for byte. Anything else goes one character at a time.
#if defined(__SSE2__)
// The fast path sixteen bytes at a time: the same test as the word loop of
// Walk below on a whole vector, the leads of one block asking for bytes of
// the next through `carry`. Each block adds 16 steps at once; the
// continuation bytes, counted per byte lane, are taken off before a lane
// could overflow and at the end. Returns the carry for the eight bytes after
// the run (bit 7 of each asked-for byte), as the word loop keeps it.
inline uint64_t WalkBlocks(const char*& at, const char* stop, int64_t maxSteps, int64_t& steps) {
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero, continuations = zero;
    int counted = 0;  // blocks in `continuations`
    auto takeOff = [&] {
        const __m128i sums = _mm_sad_epu8(continuations, zero);
        steps -= _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        continuations = zero;
        counted = 0;
    };
    bool carrying = false;
    while (stop - at >= 16 && maxSteps - steps >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if (!carrying && _mm_movemask_epi8(v) == 0) {  // plain ASCII
            at += 16;
            steps += 16;
            continue;
        }
        const __m128i high = _mm_cmplt_epi8(v, zero);                                      // 1xxxxxxx
        const __m128i continuation = _mm_cmplt_epi8(v, _mm_set1_epi8(-64));                // 10xxxxxx
        const __m128i two = _mm_andnot_si128(continuation, high);                          // 11xxxxxx
        const __m128i three = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-33)), high);  // 111xxxxx
        const __m128i four =
            _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(-17)), _mm_cmplt_epi8(v, _mm_set1_epi8(-8)));  // 11110xxx
        const __m128i asked = _mm_or_si128(_mm_or_si128(carry, _mm_slli_si128(two, 1)),
                                           _mm_or_si128(_mm_slli_si128(three, 2), _mm_slli_si128(four, 3)));
        if (_mm_movemask_epi8(_mm_xor_si128(asked, continuation)) != 0) break;
        carry =
            _mm_or_si128(_mm_srli_si128(two, 15), _mm_or_si128(_mm_srli_si128(three, 14), _mm_srli_si128(four, 13)));
        carrying = _mm_movemask_epi8(carry) != 0;
        continuations = _mm_sub_epi8(continuations, continuation);  // +1 in each continuation byte's lane
        steps += 16;
        at += 16;
        if (++counted == 255) takeOff();
    }
    takeOff();
    return uint64_t(_mm_cvtsi128_si64(carry)) & kHighBits;
}
#endif

inline const char* Walk(const char* at, const char* stop, const char* end, int64_t maxSteps, int64_t* walked) {
    int64_t steps = 0;
    while (at < stop && steps < maxSteps) {
        // Bytes of this word asked for by leads of the last one.
#if defined(__SSE2__)
        uint64_t carry = WalkBlocks(at, stop, maxSteps, steps);
#else
        uint64_t carry = 0;
#endif
        while (stop - at >= 8 && maxSteps - steps >= 8) {
            const uint64_t cur = Load8(at);
            if ((cur & kHighBits) == 0 && carry == 0) {
                // Plain ASCII: one step a byte, 32 bytes at a time while it lasts.
                int64_t run = 8;
                while (stop - at >= run + 24 && maxSteps - steps >= run + 24 &&
                       ((Load8(at + run) | Load8(at + run + 8) | Load8(at + run + 16)) & kHighBits) == 0)
                    run += 24;
                at += run;
                steps += run;
                continue;
            }
            const SLeadMarks c = LeadMarks(cur);
            const uint64_t asked = carry | c.two << 8 | c.three << 16 | c.four << 24;
            const uint64_t continuation = cur & ~(cur << 1) & kHighBits;
            if (asked != continuation) break;
            carry = (c.two >> 56) | (c.three >> 48) | (c.four >> 40);
            steps += 8 - CountMarks(continuation);
            at += 8;
        }
        if (carry != 0) {
            // The last lead's step (already counted) ends after the highest
            // byte it asks for in this word.
            const int past = (63 - std::countl_zero(carry)) / 8 + 1;
            at = end - at < past ? end : at + past;
            continue;
        }
        if (at >= stop || steps >= maxSteps) break;
        at = Utf8Next(at, end);
        ++steps;
    }
    *walked += steps;
    return at;
}

inline bool MatchAt(const char* p, const char* end, std::string_view sub) {
    return size_t(end - p) >= sub.size() && (sub.empty() || std::memcmp(p, sub.data(), sub.size()) == 0);
}

// Character count (T3) of the n bytes at p, eight at a time; with
// kZeroCheck, -1 when one of them is a zero byte.
template <bool kZeroCheck>
int64_t CountChars(const char* p, size_t n) {
    int64_t count = 0;
    uint64_t zero = 0;
    size_t i = 0;
    // A continuation byte has bit 7 set and bit 6 clear; shifting left by
    // one moves each byte's bit 6 under its bit 7.
    for (; i + 8 <= n; i += 8) {
        const uint64_t w = Load8(p + i);
        count += 8 - CountMarks(w & ~(w << 1) & kHighBits);
        if constexpr (kZeroCheck) zero |= (w - 0x0101010101010101ULL) & ~w & kHighBits;
    }
    for (; i < n; ++i) {
        count += !IsContinuation(p + i);
        if constexpr (kZeroCheck) zero |= p[i] == 0;
    }
    return zero != 0 ? -1 : count;
}

// Backward search of string_last_pos from a place v that a backward walk
// visits (a non-continuation byte, or the start): v is tested first, then
// each place the walk steps back onto. Candidates come from memrchr on the
// first byte; a candidate that is a continuation byte (not the start) is
// never visited and is passed over. Only bytes are searched: the caller
// counts characters for the place found alone. Null when none matches.
const char* BackSearchFrom(const char* begin, const char* end, const char* v, std::string_view sub) {
    if (MatchAt(v, end, sub)) return v;
    if (sub.empty()) return v;
    const char* limit = v;  // search [begin, limit)
    const int first = At(sub.data());
    while (limit > begin) {
        const void* hit = memrchr(begin, first, size_t(limit - begin));
        if (hit == nullptr) return nullptr;
        const char* c = static_cast<const char*>(hit);
        limit = c;
        if (c != begin && IsContinuation(c)) continue;
        if (MatchAt(c, end, sub)) return c;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// CStringOut
// ---------------------------------------------------------------------------

CStringOut::~CStringOut() {
    if (m_text != nullptr) KV_FREE(m_text);
}

CStringOut::CStringOut(CStringOut&& other) noexcept
    : m_text(other.m_text), m_length(other.m_length), m_capacity(other.m_capacity) {
    other.m_text = nullptr;
    other.m_length = 0;
    other.m_capacity = 0;
}

CStringOut& CStringOut::operator=(CStringOut&& other) noexcept {
    if (this != &other) {
        if (m_text != nullptr) KV_FREE(m_text);
        m_text = other.m_text;
        m_length = other.m_length;
        m_capacity = other.m_capacity;
        other.m_text = nullptr;
        other.m_length = 0;
        other.m_capacity = 0;
    }
    return *this;
}

void CStringOut::Grow(size_t more) {
    if (more > kMaxStringBytes - m_length) throw StringTooLong();
    const size_t needed = m_length + more;
    // The first reservation is exact (callers that know the length ask for
    // it once); later growth is by half.
    size_t capacity = m_capacity == 0 ? needed : std::max(needed, m_capacity + m_capacity / 2);
    capacity = std::min(capacity, kMaxStringBytes);
    m_text = static_cast<char*>(MemoryManager::ReAlloc(m_text, capacity + 1, __FILE__, __LINE__, false));
    m_text[m_length] = '\0';
    m_capacity = capacity;
}

void CStringOut::MoveInto(RValue* value) {
    if (m_text == nullptr) Grow(0);
    RefString* holder = RefString::Create(m_text, uint32_t(m_length));
    m_text = nullptr;
    m_length = 0;
    m_capacity = 0;
    FREE_RValue(value);
    value->pRefString = holder;
    value->flags = 0;
    value->kind = VALUE_STRING;
}

// ---------------------------------------------------------------------------
// Characters
// ---------------------------------------------------------------------------

size_t StringCharCount(std::string_view s) { return size_t(CountChars<false>(s.data(), s.size())); }

const char* StringWalk(const char* p, const char* end, int64_t count, int64_t* walked) {
    int64_t steps = 0;
    p = Walk(p, end, end, count, &steps);
    if (walked != nullptr) *walked = steps;
    return p;
}

int StringDecodeAt(const char* p, const char* end) {
    const Byte b = At(p);
    const size_t n = Utf8LeadSize(b);
    auto byte = [&](size_t k) -> int { return p + k < end ? At(p + k) : 0; };
    switch (n) {
    case 1:
        return b;
    case 2:
        return (b & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
        return (b & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
        return (b & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
    }
}

// ---------------------------------------------------------------------------
// Search
// ---------------------------------------------------------------------------

namespace {

// Whether the n bytes at a and b are the same: short runs (the rest of most
// needles) compared in line, longer ones by memcmp.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n > 8) return std::memcmp(a, b, n) == 0;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// First occurrence of sub (non-empty) in [from, end), or null: candidates by
// memchr on the first byte (fast when that byte is rare, as in most texts);
// after a few false candidates memmem takes over, which stays linear
// whatever the text.
const char* FindBytes(const char* from, const char* end, std::string_view sub) {
    const size_t length = sub.size();
    if (size_t(end - from) < length) return nullptr;
    const char* const last = end - length;  // last place a match may start
    const int first = At(sub.data());
    for (int misses = 0; misses < 16; ++misses) {
        const void* found = std::memchr(from, first, size_t(last - from) + 1);
        if (found == nullptr) return nullptr;
        const char* candidate = static_cast<const char*>(found);
        if (SameBytes(candidate + 1, sub.data() + 1, length - 1)) return candidate;
        from = candidate + 1;
        if (from > last) return nullptr;
    }
    return static_cast<const char*>(memmem(from, size_t(end - from), sub.data(), length));
}

}  // namespace

namespace {

// Whether a byte at q, were the walk on it, would step past p (q < p).
inline bool Reaches(const char* q, const char* p) { return q + Utf8LeadSize(At(q)) > p; }

// Whether the walk from `at` (a place it steps onto) steps onto h >= at,
// decided near h where it can be: the walk visits a place in the last four
// bytes up to h (no step is longer), so h is visited unless one of the
// three bytes before it (not before `at`) would step past it. Where one
// would, the nearest place before h that nothing before it steps past is
// visited, and a walk from there decides. That place is searched for over
// a few bytes only; past them the walk from `at` decides (its fast path
// reads whole words).
bool WalkStepsOnto(const char* at, const char* h, const char* end) {
    constexpr int kNear = 16;
    const char* s = h;
    for (int back = 0;; ++back) {
        if (s == at) break;
        bool covered = false;
        for (const char* q = s - 1; q >= at && q >= s - 3; --q)
            if (Reaches(q, s)) {
                covered = true;
                break;
            }
        if (!covered) break;
        if (back == kNear) {
            int64_t walked = 0;
            return Walk(at, h, end, INT64_MAX, &walked) == h;
        }
        --s;
    }
    while (s < h) s = Utf8Next(s, end);
    return s == h;
}

}  // namespace

const char* StringFindAtCharStart(const char* from, const char* end, std::string_view sub) {
    const char* searchFrom = from;
    while (size_t(end - searchFrom) >= sub.size()) {
        const char* hit = FindBytes(searchFrom, end, sub);
        if (hit == nullptr) return nullptr;
        if (WalkStepsOnto(from, hit, end)) return hit;
        searchFrom = hit + 1;
    }
    return nullptr;
}

const char* StringFindAtCharStart(const char* from, const char* end, std::string_view sub, int64_t* steps) {
    const size_t length = sub.size();
    const char* at = from;  // the walk: always a character start
    int64_t walked = 0;
    const char* searchFrom = from;
    while (size_t(end - searchFrom) >= length) {
        const char* hit = FindBytes(searchFrom, end, sub);
        if (hit == nullptr) return nullptr;
        at = Walk(at, hit, end, INT64_MAX, &walked);
        if (at == hit) {
            *steps = walked;
            return hit;
        }
        // The match began inside a character; no character start lies
        // between it and `at`.
        searchFrom = at;
    }
    return nullptr;
}

int64_t StringPos(std::string_view sub, std::string_view s) {
    if (s.size() < sub.size()) return 0;
    if (sub.empty()) return 1;
    int64_t steps = 0;
    const char* hit = StringFindAtCharStart(s.data(), s.data() + s.size(), sub, &steps);
    return hit != nullptr ? steps + 1 : 0;
}

int64_t StringPosExt(std::string_view sub, std::string_view s, int64_t start) {
    if (start < 0) return 0;
    const char* const end = s.data() + s.size();
    const char* p = s.data();
    int64_t position = 1;
    if (start >= 2) {
        int64_t walked = 0;
        p = StringWalk(p, end, start - 1, &walked);
        position += walked;
    }
    if (sub.empty()) return position;
    int64_t steps = 0;
    const char* hit = StringFindAtCharStart(p, end, sub, &steps);
    return hit != nullptr ? position + steps : 0;
}

// A place c that the backward walk visits from the last character has the
// position of the character count (T3) of [begin, c]: the count of the whole
// text less that of the bytes after c.
int64_t StringLastPos(std::string_view sub, std::string_view s) {
    if (s.empty() || s.size() < sub.size()) return 0;
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    const char* c = BackSearchFrom(begin, end, Utf8Prev(begin, end), sub);
    if (c == nullptr) return 0;
    return int64_t(StringCharCount(std::string_view(begin, size_t(c - begin)))) + (IsContinuation(c) ? 0 : 1);
}

int64_t StringLastPosBytes(std::string_view sub, std::string_view bytes) {
    if (sub.empty() || bytes.size() < sub.size()) return StringLastPos(sub, bytes.substr(0, std::strlen(bytes.data())));
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // Without a zero byte before it, the match found ends inside the text
    // (sub holds none), and no later place of the text matches.
    const char* c = BackSearchFrom(begin, end, Utf8Prev(begin, end), sub);
    if (c == nullptr) return 0;
    const int64_t before = CountChars<true>(begin, size_t(c - begin));
    if (before < 0) return StringLastPos(sub, bytes.substr(0, std::strlen(begin)));
    return before + (IsContinuation(c) ? 0 : 1);
}

// Here the walk starts at p (position `position`, from a forward walk), so
// a place c before it has that position less the count of (c, p).
int64_t StringLastPosExt(std::string_view sub, std::string_view s, int64_t start) {
    if (start < 0 || s.size() < sub.size()) return 0;
    const char* const begin = s.data();
    const char* const end = begin + s.size();
    if (start <= 1) return MatchAt(begin, end, sub) ? start : 0;
    int64_t walked = 0;
    const char* p = StringWalk(begin, end, start - 1, &walked);
    const int64_t position = 1 + walked;
    if (MatchAt(p, end, sub)) return position;
    if (p == begin) return 0;
    const char* c = BackSearchFrom(begin, end, Utf8Prev(begin, p), sub);
    if (c == nullptr) return 0;
    const int64_t posC = position - 1 - int64_t(StringCharCount(std::string_view(c + 1, size_t(p - c - 1))));
    return posC > 0 ? posC : 0;
}

int64_t StringCount(std::string_view sub, std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    if (sub.empty()) {
        int64_t walked = 0;
        StringWalk(p, end, INT64_MAX, &walked);
        return walked;
    }
    int64_t count = 0;
    while (const char* hit = StringFindAtCharStart(p, end, sub)) {
        ++count;
        p = Utf8Next(hit, end);
    }
    return count;
}

// ---------------------------------------------------------------------------
// Cutting and editing
// ---------------------------------------------------------------------------

bool StringComputeRun(int64_t n, int64_t index, int64_t length, SStringRun* run) {
    if (index < -n || index >= n) return false;
    run->start = index >= 0 ? std::min(index, n - 1) : std::max(index + n, int64_t(0));
    if (length >= 0) {
        run->count = std::min(length, n - run->start);
        run->backward = false;
    } else {
        // -length would overflow for the smallest 64-bit integer.
        run->count = length <= -(run->start + 1) ? run->start + 1 : -length;
        run->backward = true;
    }
    return true;
}

std::string_view StringCopy(std::string_view s, int64_t index, int64_t count) {
    const char* const end = s.data() + s.size();
    const char* p = s.data();
    if (index > 1) {
        int64_t walked = 0;
        p = StringWalk(p, end, index - 1, &walked);
        if (walked < index - 1) return {};
    }
    if (count <= 0) return {};
    const char* q = StringWalk(p, end, count);
    return std::string_view(p, size_t(q - p));
}

int StringOrdAt(std::string_view s, int64_t index) {
    const char* const end = s.data() + s.size();
    const char* p = s.data();
    if (index > 1) {
        int64_t walked = 0;
        p = StringWalk(p, end, index - 1, &walked);
        if (walked < index - 1) return -1;
    }
    return p == end ? 0 : StringDecodeAt(p, end);
}

size_t StringInsertOffset(std::string_view s, int64_t index) {
    if (index <= 1) return 0;
    return size_t(StringWalk(s.data(), s.data() + s.size(), index - 1) - s.data());
}

bool StringDeleteRange(std::string_view s, int64_t index, int64_t count, size_t* from, size_t* to) {
    const int64_t n = int64_t(StringCharCount(s));
    SStringRun run;
    if (!StringComputeRun(n, StringZeroBasedIndex(index), count, &run)) return false;
    const int64_t first = run.backward ? run.start + 1 - run.count : run.start;
    const char* const end = s.data() + s.size();
    const char* a = StringWalk(s.data(), end, first);
    const char* b = StringWalk(a, end, run.count);
    *from = size_t(a - s.data());
    *to = size_t(b - s.data());
    return true;
}

void StringReplace(std::string_view s, std::string_view find, std::string_view rep, bool all, CStringOut& out) {
    out.Reserve(s.size());
    if (find.empty()) {
        out.Append(s);
        return;
    }
    const char* const end = s.data() + s.size();
    const char* copied = s.data();
    while (const char* hit = StringFindAtCharStart(copied, end, find)) {
        out.Append(std::string_view(copied, size_t(hit - copied)));
        out.Append(rep);
        copied = hit + find.size();
        if (!all) break;
    }
    out.Append(std::string_view(copied, size_t(end - copied)));
}

void StringRepeat(std::string_view s, int64_t count, CStringOut& out) {
    if (count <= 0 || s.empty()) return;
    if (uint64_t(count) > kMaxStringBytes / s.size()) throw StringTooLong();
    const size_t total = s.size() * size_t(count);
    out.Reserve(total);
    out.Append(s);
    // Double what is there until the rest fits in one copy.
    while (out.Length() < total) out.Append(out.View().substr(0, std::min(out.Length(), total - out.Length())));
}

namespace {

template <typename Map>
void MapAscii(std::string_view s, CStringOut& out, Map map) {
    out.Reserve(s.size());
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        // Only one-byte characters change; a longer one keeps its bytes
        // (including any ASCII bytes a malformed lead byte swallows, T2).
        const char* next = Utf8Next(p, end);
        if (next == p + 1)
            out.Append(map(*p));
        else
            out.Append(std::string_view(p, size_t(next - p)));
        p = next;
    }
}

}  // namespace

void StringLower(std::string_view s, CStringOut& out) {
    MapAscii(s, out, [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; });
}

void StringUpper(std::string_view s, CStringOut& out) {
    MapAscii(s, out, [](char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; });
}

void StringFilter(std::string_view s, int keep, CStringOut& out) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end) {
        const char c = *p;
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (((keep & STRING_KEEP_LETTERS) && letter) || ((keep & STRING_KEEP_DIGITS) && digit)) out.Append(c);
        p = Utf8Next(p, end);
    }
}

void StringHashToNewline(std::string_view s, CStringOut& out) {
    out.Reserve(s.size());
    const char* p = s.data();
    const char* const end = p + s.size();
    const char* copied = p;
    while (p < end) {
        if (*p == '#') {
            out.Append(std::string_view(copied, size_t(p - copied)));
            out.Append("\r\n");
            copied = ++p;
        } else if (*p == '\\' && p + 1 < end && p[1] == '#') {
            // The backslash goes, the "#" stays as it is.
            out.Append(std::string_view(copied, size_t(p - copied)));
            copied = p + 1;
            p += 2;
        } else {
            p = Utf8Next(p, end);
        }
    }
    out.Append(std::string_view(copied, size_t(end - copied)));
}

namespace {

// White space at p, reading nothing at or past end: a sequence the view cuts
// short is no white space.
bool SpaceBefore(const char* p, const char* end) { return utf8_char_size(p) <= end - p && utf8_is_space(p); }

}  // namespace

std::string_view StringTrimSpaceStart(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p < end && SpaceBefore(p, end)) p = Utf8Next(p, end);
    return std::string_view(p, size_t(end - p));
}

std::string_view StringTrimSpaceEnd(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    const char* keepTo = p;
    while (p < end) {
        const char* next = Utf8Next(p, end);
        if (!SpaceBefore(p, end)) keepTo = next;
        p = next;
    }
    return std::string_view(s.data(), size_t(keepTo - s.data()));
}

std::string_view StringTrimStartOf(std::string_view s, const std::vector<std::string_view>& cuts) {
    for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view c : cuts)
            if (!c.empty() && s.starts_with(c)) {
                s.remove_prefix(c.size());
                cut = true;
                break;
            }
    }
    return s;
}

std::string_view StringTrimEndOf(std::string_view s, const std::vector<std::string_view>& cuts) {
    for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view c : cuts)
            if (!c.empty() && s.ends_with(c)) {
                s.remove_suffix(c.size());
                cut = true;
                break;
            }
    }
    return s;
}

std::string StringFormatFixed(double value, int64_t total, int64_t decimals) {
    constexpr size_t kMaxBytes = 255;
    // Every double is a multiple of 2^-1074, so with 1074 or more decimals
    // the digits are exact and further decimals are zeros: the text is made
    // with at most 1100 and the zeros added, never a field of the script's
    // (possibly huge) width.
    constexpr int64_t kExactDecimals = 1100;
    const int64_t d = std::max<int64_t>(decimals, 0);
    const int64_t width = std::max<int64_t>(total, 0) + d + (decimals > 0 ? 1 : 0);
    const int64_t exact = std::min(d, kExactDecimals);
    char digits[kExactDecimals + 400];
    const int length = std::snprintf(digits, sizeof digits, "%.*f", int(exact), value);
    const int64_t zeros = std::isfinite(value) ? d - exact : 0;
    const int64_t pad = std::max<int64_t>(width - std::max(length, 0) - zeros, 0);
    std::string text(size_t(std::min<int64_t>(pad, int64_t(kMaxBytes))), ' ');
    text.append(digits, size_t(std::max(length, 0)));
    text.append(size_t(std::min<int64_t>(zeros, int64_t(kMaxBytes))), '0');
    if (text.size() > kMaxBytes) text.resize(kMaxBytes);
    return text;
}

// ---------------------------------------------------------------------------
// Placeholders and splitting
// ---------------------------------------------------------------------------

std::vector<std::string> g_placeholdersCache;

void StringExpandPlaceholders(std::string_view format, const std::string_view* items, int64_t count, bool escapes,
                              CStringOut& out) {
    out.Reserve(format.size());
    if (count <= 0) {
        out.Append(format);
        return;
    }
    while (int64_t(g_placeholdersCache.size()) < count) {
        char text[16];
        std::snprintf(text, sizeof text, "{%d}", int(g_placeholdersCache.size()));
        g_placeholdersCache.emplace_back(text);
    }
    const char* p = format.data();
    const char* const end = p + format.size();
    const char* pending = p;
    while (p < end) {
        const std::string_view here(p, size_t(end - p));
        int64_t k = 0;
        while (k < count && !here.starts_with(g_placeholdersCache[size_t(k)])) ++k;
        if (k < count) {
            out.Append(std::string_view(pending, size_t(p - pending)));
            out.Append(items[k]);
            p = pending = p + g_placeholdersCache[size_t(k)].size();
            continue;
        }
        if (escapes && (*p == '{' || *p == '}') && p + 1 < end && p[1] == *p) {
            out.Append(std::string_view(pending, size_t(p - pending)));
            out.Append(*p);
            p = pending = p + 2;
            continue;
        }
        p = Utf8Next(p, end);
        while (p < end && *p != '{' && *p != '}') ++p;
    }
    out.Append(std::string_view(pending, size_t(end - pending)));
}

void StringSplit(std::string_view s, const std::vector<std::string_view>& delimiters, bool removeEmpty,
                 double maxSplits, std::vector<std::string_view>& pieces) {
    std::vector<std::string_view> active;
    for (std::string_view d : delimiters)
        if (!d.empty()) active.push_back(d);
    const char* const end = s.data() + s.size();
    const char* cut = s.data();
    auto piece = [&](const char* to) {
        if (to != cut || !removeEmpty) pieces.emplace_back(cut, size_t(to - cut));
    };
    int64_t splits = 0;
    if (active.size() == 1) {
        const std::string_view d = active[0];
        int64_t steps = 0;
        while (double(splits) < maxSplits) {
            const char* hit = StringFindAtCharStart(cut, end, d, &steps);
            if (hit == nullptr) break;
            piece(hit);
            ++splits;
            cut = hit + d.size();
        }
    } else if (!active.empty()) {
        const char* p = cut;
        while (double(splits) < maxSplits) {
            bool fits = false;
            size_t matched = 0;
            for (std::string_view d : active) {
                if (size_t(end - p) < d.size()) continue;
                fits = true;
                if (std::memcmp(p, d.data(), d.size()) == 0) {
                    matched = d.size();
                    break;
                }
            }
            if (!fits) break;
            if (matched == 0) {
                p = Utf8Next(p, end);
                continue;
            }
            piece(p);
            ++splits;
            p = cut = p + matched;
        }
    }
    piece(end);
}
