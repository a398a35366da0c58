// Smart-text code expansion over any text, item number and only-first flag,
// with bible codes served by generator and smart-text editors' lists: no
// crash, no hang, a text without "<" unchanged, and with the only-first flag
// everything outside the first group kept as it was.
#include <cmath>
#include <cstdint>
#include <string>

#include "app/smart_codes/code_expansion.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/tavrin_text/reading_list_store.h"

namespace {

double ItemNumber(kvfuzz::Input& in) {
    const uint8_t kind = in.Byte();
    const int16_t whole = int16_t(in.Byte() | (in.Byte() << 8));
    switch (kind % 8) {
    case 0:
        return whole + 0.5;
    case 1:
        return std::nan("");
    case 2:
        return kind & 8 ? INFINITY : -INFINITY;
    case 3:
        return double(whole) * 1e12;
    default:
        return 1 + (whole & 0x3f);  // the items callers pass
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tavrintest::ReadingListStore lists;
    kvfuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    const bool onlyFirst = flags & 1;
    lists.generators.assign((flags >> 1) % 3, {});
    lists.smartText.clear();
    lists.itemCount = in.Byte() % 48;
    const double n = ItemNumber(in);
    const std::string text = in.Rest();
    const size_t open = text.find('<'), close = open == std::string::npos ? open : text.find('>', open);
    // A smart-text editor holding the list of the text's first group.
    if ((flags & 8) && close != std::string::npos)
        lists.smartText.push_back({text.substr(open + 1, close - open - 1), "one", "two"});

    const std::string out = tavrin::ExpandSmartText(text, n, onlyFirst, &lists);
    if (close == std::string::npos) KV_FUZZ_CHECK_EQ(out, text);
    if (onlyFirst && close != std::string::npos) {
        KV_FUZZ_CHECK_EQ(out.substr(0, open), text.substr(0, open));
        const std::string after = text.substr(close + 1);
        KV_FUZZ_CHECK(out.size() >= open + after.size());
        KV_FUZZ_CHECK_EQ(out.substr(out.size() - after.size()), after);
    }
    // Expanding again over the lists the first run left (bible codes may
    // read them differently now: a stopped fill's key serves its code).
    tavrin::ExpandSmartText(text, n, onlyFirst, &lists);
    return 0;
}
