#pragma once
// The application's reversible text cipher: every character is shifted over
// the 95 printable ASCII characters (code points 32..126, values 0..94) by
// the value of the key character at its position.
//
// Rules (other files refer to these by number):
//  K1. The key is kCipherKey, 991 characters, each one of the 92 printable
//      characters other than space, double quote and backslash, so every key
//      value lies in 1..94 and every position is shifted. Character i of a
//      text uses key character i mod 991. The table is part of the file
//      format: files enciphered under one table read only under the same one,
//      so it never changes (a test pins its SHA-256).
//  K2. Texts are UTF-8 and counted by character as the runtime's
//      string_length counts them (bytes that are not continuation bytes).
//      A character's code point is clamped to 32..126 first: control
//      characters (tab, line feed) count as space, and every character above
//      126 (DEL and all non-ASCII ones, whatever their length) as "~".
//  K3. Enciphering appends 32 + (v + w) mod 95, deciphering
//      32 + (95 + v - w) mod 95, for text value v and key value w. The result
//      has as many characters as the input, all printable ASCII, so one byte
//      each and no line break; deciphering undoes enciphering exactly for
//      printable ASCII text.
//  K4. Both are pure functions: no state between calls.
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr int kCipherKeyLength = 991;

// The key table (K1); kCipherKey[kCipherKeyLength] is the terminating zero.
extern const char kCipherKey[kCipherKeyLength + 1];

// The enciphered text (K2, K3).
std::string Encipher(std::string_view text);
// The deciphered text (K2, K3).
std::string Decipher(std::string_view text);

}  // namespace tavrin
