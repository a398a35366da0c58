// Two course files compared (the bytes before the first 0 byte the one,
// the rest the other): nothing fails; a file is the same as itself unless it
// is no JSON object (a NaN in it included); the comparison names the same
// categories either way round.
#include <string>
#include <string_view>

#include "app/sync/course_compare.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t cut = all.find('\0');
    const std::string_view a = all.substr(0, cut);
    const std::string_view b = cut == std::string_view::npos ? a : all.substr(cut + 1);
    const std::string unknown = "Differences are unknown:";
    for (const std::string_view file : {a, b}) {
        const std::string self = tavrin::sync::CourseDifferences(file, file);
        KV_FUZZ_CHECK(self.empty() || self == unknown);
    }
    const std::string ab = tavrin::sync::CourseDifferences(a, b);
    KV_FUZZ_CHECK_EQ(ab, tavrin::sync::CourseDifferences(b, a));
    return 0;
}
