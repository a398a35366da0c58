#pragma once
// Walking, measuring and comparing NUL-terminated UTF-8 text by characters.
//  1. A character's length comes from its lead byte b alone: b < 0x80 one
//     byte; (b & 0xF8) == 0xF0 four; else bit 0x20 set three; else two. So a
//     stray continuation byte starts a two- or three-byte character and
//     0xF8..0xFF three-byte ones; malformed text is never an error.
//  2. The bytes after a lead byte are not checked, except that no helper ever
//     reads or steps past the terminating NUL: a character cut short by the
//     terminator decodes as U+FFFD and ends at the terminator.
//  3. A character count (utf8_strlen: bytes that are not 10xxxxxx) and a walk
//     by lead bytes may disagree on malformed text.
// Code points are ints. The extern "C" helpers are exported under these exact
// names for native modules; the rest are C++ only.
#include <cstdint>

extern "C" {
int utf8_strlen(const char* text);
// Bytes in the encoding of a code point: 1, 2, 3, or 4 (above 0xFFFF, and for
// negative values).
int utf8_char_size(int code);
int utf8_get_char(const char* text);
// Decodes the character at *text and moves *text past it (rule 2: never past
// the terminator; at the terminator it returns 0 and stays).
int utf8_extract_char(const char** text);
// Writes the encoding of `code` (no NUL) and moves *out past it. Surrogates and
// values above 0x10FFFF are encoded by the same arithmetic, unchecked.
void utf8_add_char(char** out, int code);
// Code point of a minus that of b at the first differing pair, or 0 when the
// texts are equal.
int utf8_strcmp(const char* a, const char* b);
// As utf8_strcmp, but characters whose simple lower-case mappings are equal
// count as equal; the result is the difference of the unmapped code points.
int utf8_stricmp(const char* a, const char* b);
// As utf8_strcmp over at most n characters, but at least one.
int utf8_strncmp(const char* a, const char* b, int n);
// Last character equal to x or y, searching back from the terminator (so a NUL
// target finds it); only the low byte of x and y counts, taken as a signed
// char, so only characters 0..127 can be found. Null when none.
const char* utf8_strrchr(const char* text, int x, int y);
}

// Byte length of the character at text, from its lead byte (rule 1).
int utf8_char_size(const char* text);
// Moves *text past one character (rule 2: never past the terminator).
void utf8_next_char(const char** text);
// Writes the encoding of `code` at out (no NUL); returns its byte length.
int utf8_set_char(char* out, int code);
// Copies source with its terminating NUL (the two may overlap).
void utf8_strcpy(char* dest, const char* source);
// First character position of haystack where needle starts; null for an empty
// needle or haystack.
const char* utf8_strstr(const char* haystack, const char* needle);
// White space: U+0009..000D, 0020, 0085, 00A0, 1680, 180E, 2000..200D, 2028,
// 2029, 202F, 205F, 2060, 3000 and FEFF.
bool utf8_is_space(const char* text);
