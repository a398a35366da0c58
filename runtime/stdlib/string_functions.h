#pragma once
// The string built-ins: measuring, searching, cutting, editing and
// classifying strings (string_functions.cpp); turning values into text,
// filling placeholders, splitting, joining and per-character iteration
// (string_convert_functions.cpp). Positions are 1-based characters of UTF-8
// text (string_ops.h T2-T4).
#include "runtime/script/value/value.h"

class CInstance;

// Registers the string built-ins, in this order: string_format, chr,
// ansi_char, ord, string_length, string_pos, string_pos_ext, string_last_pos,
// string_last_pos_ext, string_copy, string_char_at, string_ord_at,
// string_byte_length, string_byte_at, string_set_byte_at, string_delete,
// string_insert, string_lower, string_upper, string_repeat, string_letters,
// string_digits, string_lettersdigits, string_replace, string_replace_all,
// string_count, string_hash_to_newline, string_ext, string_trim_start,
// string_trim_end, string_trim, string_starts_with, string_ends_with,
// string_split, string_split_ext, string_join, string_join_ext,
// string_concat, string_concat_ext, string_foreach.
void InitStringFunctions();
// Registers "string" and "@@string@@" (any number of arguments). Their place
// in the table is right after the conversion built-ins real and bool, where
// the Math family (runtime/run/builtin_registry_init.cpp) places it.
void InitStringConversionFunctions();

// string(value, items ...) with brace escapes, "@@string@@" without: the
// text of a value, or a string format filled with the items' texts.
void StringFromArguments(RValue& result, int argc, RValue* args, bool escapes);

// string_byte_at for compiled code: the byte at a 1-based byte index clamped
// to the text (0 for an empty text).
double VXKVL_StringByteAt(const char* text, int index);

// Characters, search and editing.
void F_StringFormat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Chr(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_AnsiChar(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_Ord(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPos(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLastPosExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCharAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringOrdAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteLength(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSetByteAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDelete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringInsert(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLower(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringUpper(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringRepeat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLetters(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringLettersDigits(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringReplaceAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringHashToNewline(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrimStart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrimEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringTrim(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringStartsWith(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringEndsWith(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Conversion, placeholders, split, join and iteration.
void F_String(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringInternal(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSplit(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringSplitExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringJoin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringJoinExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringConcat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringConcatExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StringForEach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
