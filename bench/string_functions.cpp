// String search and replace built-ins (called as compiled code calls them,
// arguments and result values included) against std::string searches and a
// find-and-append replace loop on the same texts, in the same run. Where the
// built-in reports a position in characters (string_pos, string_last_pos)
// the reference counts the UTF-8 characters before the match too, and the
// last-position reference searches backwards with memrchr (std::string's
// rfind compares at every position). Texts: plain ASCII, and UTF-8 with two-
// and three-byte characters mixed in. Medians of 5 repetitions.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/string_functions.h"

namespace {

// A text of about `bytes` bytes made of `unit` repeated, ending with `tail`.
std::string MakeText(const std::string& unit, size_t bytes, const std::string& tail) {
    std::string s;
    while (s.size() + unit.size() + tail.size() <= bytes) s += unit;
    return s + tail;
}

const std::string kAsciiUnit = "the quick brown fox jumps over the lazy dog ";
const std::string kUtf8Unit = "h\xC3\xA9llo w\xC3\xB6rld \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E to do ";
const std::string kNeedle = "NEEDLE";

const std::string& Unit(bool utf8) { return utf8 ? kUtf8Unit : kAsciiUnit; }

// Values handed to a built-in; released at the end of the benchmark.
class Args {
public:
    explicit Args(const std::vector<std::string>& texts) {
        for (const std::string& t : texts) {
            RValue v;
            SetUndefined(&v);
            VXCreateString(&v, t.c_str());
            m_values.push_back(v);
        }
    }
    ~Args() {
        for (RValue& v : m_values) FREE_RValue(&v);
    }
    RValue* get() { return m_values.data(); }
    int count() const { return int(m_values.size()); }

private:
    std::vector<RValue> m_values;
};

using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

void RunBuiltin(benchmark::State& state, Builtin fn, Args& args) {
    RValue result;
    SetUndefined(&result);
    for (auto _ : state) {
        fn(result, nullptr, nullptr, args.count(), args.get());
        benchmark::DoNotOptimize(result);
        FREE_RValue(&result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(state.range(0)));
}

// Characters among the first `bytes` bytes of s: the bytes less the UTF-8
// continuation bytes (10xxxxxx), eight at a time.
size_t CountCharacters(const std::string& s, size_t bytes) {
    size_t continuation = 0, i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        const uint64_t marks = (w & ~(w << 1) & 0x8080808080808080ull) >> 7;  // 1 in each continuation byte
        continuation += size_t((marks * 0x0101010101010101ull) >> 56);
    }
    for (; i < bytes; ++i) continuation += (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
    return bytes - continuation;
}

// The last occurrence of needle in s: memrchr for its first byte, then a
// comparison of the rest.
size_t LastFind(const std::string& s, const std::string& needle) {
    if (needle.empty() || needle.size() > s.size()) return std::string::npos;
    size_t end = s.size() - needle.size() + 1;  // candidates lie before this
    while (end > 0) {
        const void* hit = memrchr(s.data(), needle[0], end);
        if (hit == nullptr) return std::string::npos;
        const size_t at = size_t(static_cast<const char*>(hit) - s.data());
        if (std::memcmp(s.data() + at, needle.data(), needle.size()) == 0) return at;
        end = at;
    }
    return std::string::npos;
}

// ---- first occurrence: needle at the end ----------------------------------------

void BM_Kv_Pos(benchmark::State& state, bool utf8) {
    const std::string s = MakeText(Unit(utf8), size_t(state.range(0)), kNeedle);
    Args args({kNeedle, s});
    RunBuiltin(state, F_StringPos, args);
}
void BM_Std_Pos(benchmark::State& state, bool utf8) {
    const std::string s = MakeText(Unit(utf8), size_t(state.range(0)), kNeedle);
    for (auto _ : state) {
        const size_t at = s.find(kNeedle);
        benchmark::DoNotOptimize(at == std::string::npos ? 0 : CountCharacters(s, at) + 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- last occurrence: needle at the start ---------------------------------------------

void BM_Kv_LastPos(benchmark::State& state, bool utf8) {
    const std::string s = kNeedle + MakeText(Unit(utf8), size_t(state.range(0)), "");
    Args args({kNeedle, s});
    RunBuiltin(state, F_StringLastPos, args);
}
void BM_Std_LastPos(benchmark::State& state, bool utf8) {
    const std::string s = kNeedle + MakeText(Unit(utf8), size_t(state.range(0)), "");
    for (auto _ : state) {
        const size_t at = LastFind(s, kNeedle);
        benchmark::DoNotOptimize(at == std::string::npos ? 0 : CountCharacters(s, at) + 1);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- counting a frequent substring (overlapping matches count) -------------------------

void BM_Kv_Count(benchmark::State& state, bool utf8) {
    const std::string s = MakeText(Unit(utf8), size_t(state.range(0)), "");
    Args args({"o ", s});
    RunBuiltin(state, F_StringCount, args);
}
void BM_Std_Count(benchmark::State& state, bool utf8) {
    const std::string s = MakeText(Unit(utf8), size_t(state.range(0)), "");
    for (auto _ : state) {
        size_t n = 0;
        for (size_t at = s.find("o "); at != std::string::npos; at = s.find("o ", at + 1)) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- replacing every occurrence into a new string ---------------------------------------

void BM_Kv_ReplaceAll(benchmark::State& state, bool utf8) {
    const std::string s = MakeText(Unit(utf8), size_t(state.range(0)), "");
    Args args({s, "o ", "0__"});
    RunBuiltin(state, F_StringReplaceAll, args);
}
void BM_Std_ReplaceAll(benchmark::State& state, bool utf8) {
    const std::string s = MakeText(Unit(utf8), size_t(state.range(0)), "");
    const std::string find = "o ", rep = "0__";
    for (auto _ : state) {
        std::string out;
        out.reserve(s.size());
        size_t copied = 0;
        for (size_t at = s.find(find); at != std::string::npos; at = s.find(find, copied)) {
            out.append(s, copied, at - copied).append(rep);
            copied = at + find.size();
        }
        out.append(s, copied, std::string::npos);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// ---- replacing the first occurrence, half-way in ---------------------------------------

std::string HalfwayText(bool utf8, size_t bytes) {
    return MakeText(Unit(utf8), bytes / 2, "") + kNeedle + MakeText(Unit(utf8), bytes / 2, "");
}
void BM_Kv_Replace(benchmark::State& state, bool utf8) {
    const std::string s = HalfwayText(utf8, size_t(state.range(0)));
    Args args({s, kNeedle, "x"});
    RunBuiltin(state, F_StringReplace, args);
}
void BM_Std_Replace(benchmark::State& state, bool utf8) {
    const std::string s = HalfwayText(utf8, size_t(state.range(0)));
    for (auto _ : state) {
        std::string out = s;
        const size_t at = out.find(kNeedle);
        if (at != std::string::npos) out.replace(at, kNeedle.size(), "x");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

#define KV_REPEATED ->Arg(256)->Arg(65536)->Repetitions(5)
#define KV_PAIR(name)                                                                           \
    BENCHMARK_CAPTURE(BM_Kv_##name, Ascii, false)->Name("BM_Kv_" #name "_Ascii") KV_REPEATED;   \
    BENCHMARK_CAPTURE(BM_Std_##name, Ascii, false)->Name("BM_Std_" #name "_Ascii") KV_REPEATED; \
    BENCHMARK_CAPTURE(BM_Kv_##name, Utf8, true)->Name("BM_Kv_" #name "_Utf8") KV_REPEATED;      \
    BENCHMARK_CAPTURE(BM_Std_##name, Utf8, true)->Name("BM_Std_" #name "_Utf8") KV_REPEATED

KV_PAIR(Pos);
KV_PAIR(LastPos);
KV_PAIR(Count);
KV_PAIR(ReplaceAll);
KV_PAIR(Replace);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("BM_Kv_", "BM_Std_", "built-in time / std::string time (below 1: the built-in is faster)");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
