// Numbers read from text: the parsers behind real(), int64(), bool() and
// every string-to-number conversion (tryParse*, ConvertStringTo*, the
// separator-aware strtol, the value accessors), and the shortest text of a
// double (g_dfmt), which must read back to the same double.
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/core/number_text.h"
#include "runtime/script/value/conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void Run(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const int base = in.Byte() % 38;  // 0, 2..36 and two that read nothing
    const int digits = in.Byte() % 24;
    const kvfuzz::ExactText text(in.Rest());

    double real = 0;
    int i32 = 0;
    long long i64 = 0;
    bool b = false, failed = false;
    const bool isReal = tryParseDouble(text.c_str(), real);
    tryParseInt32(text.c_str(), i32);
    tryParseInt64(text.c_str(), i64);
    tryParseBool(text.c_str(), b);
    ConvertStringToDouble(text.c_str(), false, &failed);
    ConvertStringToInt64(text.c_str(), false, &failed);
    ConvertStringToBool(text.c_str(), false, &failed);
    char* end = nullptr;
    underbar_strtol(text.c_str(), &end, base);
    KV_FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + std::strlen(text.c_str()));
    underbar_strtoll(text.c_str(), &end, base);
    KV_FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + std::strlen(text.c_str()));
    SkipWhiteSpaceUTF8(text.c_str());

    const kvfuzz::Value value(text.c_str());
    for (const char* name : {"real", "int64", "bool"}) kvfuzz::Call(name, {value});

    // Our writer's text of a double reads back as it.
    for (double d : {real, double(i64), double(i32)}) {
        char buffer[64];
        KV_FUZZ_CHECK(g_dfmt(buffer, &d, 0, sizeof buffer) != nullptr);
        double back = 0;
        const bool read = tryParseDouble(buffer, back);
        if (std::isnan(d)) {
            KV_FUZZ_CHECK(std::strcmp(buffer, "NaN") == 0);
            continue;
        }
        KV_FUZZ_CHECK(read);
        KV_FUZZ_CHECK(std::memcmp(&back, &d, sizeof d) == 0 || (back == 0 && d == 0 && !isReal));
        g_dfmt(buffer, &d, digits, sizeof buffer);
    }
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
