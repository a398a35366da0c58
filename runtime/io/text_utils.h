#pragma once
// Small text routines of the run module: URL percent-encoding, quote removal
// and the unscrambling of stored strings.

// Percent-encodes every byte that is not an ASCII letter, digit, "-", ".",
// "_" or "~" as "%XX" (upper-case hex). A new text the caller frees with
// VXFree; "" (still a new text) for an empty or null text.
char* urlEncode(const char* text);
// Replaces every double quote of the text with a blank, in place. Returns text.
char* RemoveQuotes(char* text);

// The one-byte key with which stored strings are scrambled (exclusive or).
// Whoever scrambles strings for DecodeString uses this value.
inline constexpr unsigned char kStoredStringKey = 0x5A;
// Unscrambles a stored string into one of four static buffers of 4096 bytes
// used in rotation: the result stays valid until four more calls. Texts of
// 4096 bytes or more are cut to 4095 bytes. Main thread. Null gives "".
const char* DecodeString(const char* text);
