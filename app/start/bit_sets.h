#pragma once
// Bit sets held as arrays of 60-bit words, as the day grids keep minutes:
// bit j of word i is minute 60 × i + j, 24 words a day.
//
//  B1. Only bits 0-59 of a word are used; u60_zeros is the empty word (0),
//      u60_ones the full one (2^60 − 1).
//  B2. BitCount counts the set bits of words 0-23 (0 to 1,440 for words that
//      use only their 60 low bits): a full word counts 60, an empty one 0,
//      any other the set bits of the whole 64-bit pattern.
//  B3. BitsText writes, word after word, bits 0 to 59 as "1" or "0", then
//      " (length=" the number of digits ")".
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavrin {

inline constexpr int kWordBits = 60;
inline constexpr int kDayWords = 24;
inline constexpr int64_t kU60Zeros = 0;
inline constexpr int64_t kU60Ones = (int64_t(1) << kWordBits) - 1;

// B2; nullopt when fewer than 24 words are given (the caller reports it).
std::optional<int> BitCount(std::span<const int64_t> words);
// B3.
std::string BitsText(std::span<const int64_t> words);

}  // namespace tavrin
