#pragma once
// Number text and character tables used by the script object model:
// shortest round-trip text of a double (g_dfmt), simple case mapping of code
// points (from utf8proc's property database), radix digits, UTF-16 units.
#include <cstddef>
#include <cstdint>

// Writes the text of *value into buffer and returns a pointer to its
// terminating NUL, or null when the buffer is too small (fewer than
// digitCount + 10 bytes, or too small for the laid-out text).
// digitCount <= 0: the shortest text that reads back to the same double;
// digitCount > 0: that many significant digits, correctly rounded, trailing
// zeros dropped.
// Layout (digits d1..dn, value 0.d1d2..dn x 10^decpt): exponent form
// "d1.d2..dne+X" when decpt < -5 or decpt > n + 20, else plain ("0.000ddd",
// "dd.ddd", "ddd000"). NaN gives "NaN", infinities "Infinity"/"-Infinity",
// zeros "0"/"-0".
char* g_dfmt(char* buffer, const double* value, int digitCount, size_t bufferSize);

// Simple one-to-one case mappings; the code point itself when it has none
// (also for values outside 0..0x10FFFF).
int utf8_tolower(int codepoint);
int utf8_toupper(int codepoint);

// "0123456789abcdefghijklmnopqrstuvwxyz" and its upper-case twin; a digit's
// value is its position.
extern const char radixChars[37];
extern const char upperRadixChars[37];

// Digit value 0..radix-1 of ch (either case), or -1.
int getRadixChar(int ch, int radix);
// False for radix <= 0; else whether ch is among the first `radix` digits of
// either table (radixes above 36 allow all 36).
bool isValidRadixChar(int ch, int radix);

// 1 (first = the code point) up to 0xFFFF, else 2 (a surrogate pair of the
// code point less 0x10000: bits 10-19 in first, bits 0-9 in second).
int CodepointToUTF16(int codepoint, uint16_t* first, uint16_t* second);
