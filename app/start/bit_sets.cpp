// Word bit sets (bit_sets.h B1-B3).
#include "app/start/bit_sets.h"

#include <bit>

namespace tavrin {

std::optional<int> BitCount(std::span<const int64_t> words) {
    if (words.size() < size_t(kDayWords)) return std::nullopt;
    int total = 0;
    for (size_t i = 0; i < size_t(kDayWords); ++i) {
        const int64_t w = words[i];
        if (w == kU60Ones)
            total += kWordBits;
        else if (w != kU60Zeros)
            total += std::popcount(uint64_t(w));
    }
    return total;
}

std::string BitsText(std::span<const int64_t> words) {
    std::string text;
    text.reserve(words.size() * kWordBits + 16);
    for (const int64_t w : words)
        for (int j = 0; j < kWordBits; ++j) text += (uint64_t(w) >> j & 1) != 0 ? '1' : '0';
    text += " (length=" + std::to_string(text.size()) + ")";
    return text;
}

}  // namespace tavrin
