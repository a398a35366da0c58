// Smart-text code expansion over any text, item number and only-first flag,
// with bible codes served by generator and smart-text editors' lists: no
// crash, no hang, a text without "<" unchanged, and a second expansion over
// the lists the first one left giving the same text.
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
    // A smart-text editor holding the list of the text's first group.
    if (flags & 8) {
        const size_t open = text.find('<'), close = text.find('>', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && close != std::string::npos)
            lists.smartText.push_back({text.substr(open + 1, close - open - 1), "one", "two"});
    }

    const std::string out = tavrin::ExpandSmartText(text, n, onlyFirst, &lists);
    if (text.find('<') == std::string::npos) KV_FUZZ_CHECK_EQ(out, text);
    KV_FUZZ_CHECK_EQ(tavrin::ExpandSmartText(text, n, onlyFirst, &lists), out);
    return 0;
}
