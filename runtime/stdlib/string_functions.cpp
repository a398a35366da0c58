// String built-ins for characters, search and editing: each reads and checks
// its arguments, calls one engine function (string_ops.h) and writes the
// result. The registration table of all string built-ins is at the bottom.
#include "runtime/stdlib/string_functions.h"

#include <vector>

#include "runtime/core/utf8.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/stdlib/string_builtin_support.h"

namespace {

// Argument 0 as the result when it is a string, else its text.
void KeepStringResult(RValue& result, const RValue* args, std::string_view text) {
    // A string argument is passed on as it is; anything else, such as a number, has only the text
    // read from it, so a new string is made from `text`. Callers use this when an edit is refused
    // and the input must come back unchanged.
    if (KindOf(&args[0]) == VALUE_STRING)
        ShareStringResult(result, args[0]);
    else
        VXCreateString(&result, text);
}

// The trims: one argument trims white space, two trim the strings of an
// array. `countError` is the whole message for a wrong argument count.
void Trim(RValue& result, int argc, RValue* args, const char* name, const char* countError, bool start, bool end) {
    // Checked before any argument is read, since the registered count of one does not describe the
    // two-argument form. On this and the other early returns below, `result` is left as the caller
    // passed it.
    if (argc != 1 && argc != 2) {
        VXError("%s", countError);
        return;
    }
    // `s` is only a view: each trim narrows it, and characters are copied once, when the result
    // string is created.
    std::string_view s = StringArg(args, 0);
    if (argc == 1) {
        if (start) s = StringTrimSpaceStart(s);
        if (end) s = StringTrimSpaceEnd(s);
        VXCreateString(&result, s);
        return;
    }
    RefDynamicArrayOfRValue* array = VXGetArray(args, 1, false);
    if (array == nullptr) return;
    std::vector<std::string_view> cuts;
    cuts.reserve(size_t(array->length));
    for (int i = 0; i < array->length; ++i) {
        const RValue* element = &array->m_Array[i];
        // Elements are not converted: a number in the array is an error even though it has a text.
        // One bad element stops the call before anything is trimmed.
        if (element->kind != VALUE_STRING) {
            VXError("%s :: argument1 should be an array of strings", name);
            return;
        }
        // The views point into the array's own strings, so the array must stay untouched until
        // both trims below are done.
        const char* text = RValueText(element);
        cuts.emplace_back(text, std::strlen(text));
    }
    // Each round removes the first array entry that matches and then starts again from the first
    // entry, until none matches. With "ab" and "c", the text "abcab" becomes "cab", then "ab",
    // then empty. Empty entries are skipped; otherwise they would match for ever.
    if (start) s = StringTrimStartOf(s, cuts);
    if (end) s = StringTrimEndOf(s, cuts);
    VXCreateString(&result, s);
}

}  // namespace

// Takes a raw pointer and measures it itself; null counts as empty. For "abc", index 0 or 1 gives
// 97 and index 9 gives 99, the last byte.
double VXKVL_StringByteAt(const char* text, int index) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length == 0) return 0;
    // The test for less than 1 comes before the conversion, so a negative index never turns into a
    // huge unsigned offset.
    size_t at = index < 1 ? 0 : size_t(index) - 1;
    if (at >= length) at = length - 1;
    // Without the unsigned cast, bytes from 0x80 up could come out negative; 0xC3 must give 195.
    return double(static_cast<unsigned char>(text[at]));
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

void F_StringFormat(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    // A string is returned unformatted, and the width and decimals are not even read.
    if (args[0].kind == VALUE_STRING) {
        ShareStringResult(result, args[0]);
        return;
    }
    const double value = VXGetReal(args.get(), 0);
    const int32_t total = VXGetInt32(args.get(), 1);
    const int32_t decimals = VXGetInt32(args.get(), 2);
    // `total` counts the places before the point, not the whole width. For 3.14159 with 5 and 2
    // the width is 5 + 2 + 1 = 8, so "3.14" gets four leading spaces. Negative values count as 0,
    // and the text is cut at 255 bytes.
    VXCreateString(&result, StringFormatFixed(value, total, decimals));
}

void F_Chr(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    const int32_t code = VXGetInt32(args.get(), 0);
    char bytes[4];
    // Code 0 gives the empty string, because no string holds a zero byte; `bytes` is then never
    // read. Four bytes are enough for the longest UTF-8 character.
    const int length = code == 0 ? 0 : utf8_set_char(bytes, code);
    VXCreateString(&result, std::string_view(bytes, size_t(length)));
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    // Only the low eight bits count: 321 gives 65, "A", and 256 gives 0, which becomes the empty
    // string below. The byte is stored raw, not encoded as UTF-8, so 200 yields one byte rather
    // than two.
    const char byte = char(VXGetInt32(args.get(), 0) & 0xFF);
    VXCreateString(&result, std::string_view(&byte, byte == 0 ? 0 : 1));
}

void F_Ord(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    // Gives the code point of the whole first character, not its first byte: 233 for "é". An empty
    // text gives 0.
    VXSetReal(&result, StringOrdAt(StringArg(args.get(), 0), 1));
}

void F_StringLength(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    VXSetReal(&result, double(StringCharCount(StringArg(args.get(), 0))));
}

void F_StringPos(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    // The searched-for string is argument 0 and the text argument 1, the reverse of string_copy or
    // string_starts_with. The result is a character position, 0 when nothing is found and 1 for an
    // empty `sub`.
    const std::string_view sub = StringArg(args.get(), 0);
    VXSetReal(&result, double(StringPos(sub, StringArg(args.get(), 1))));
}

void F_StringPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view sub = StringArg(args.get(), 0);
    const std::string_view s = StringArg(args.get(), 1);
    // The position returned still counts from the start of the text: "a" in "banana" from 3 gives
    // 4. A match at the start position itself counts, starts 0 and 1 both search the whole text,
    // and a negative start gives 0.
    VXSetReal(&result, double(StringPosExt(sub, s, VXGetInt32(args.get(), 2))));
}

void F_StringLastPos(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view sub = StringArg(args.get(), 0);
    // The text is passed as bytes that may include a zero byte, while `sub` must hold none.
    // StringLastPosBytes searches from the end and measures up to the first zero only when it has
    // to, which saves a pass over the text in the usual case.
    VXSetReal(&result, double(StringLastPosBytes(sub, StringArgBytes(args.get(), 1))));
}

void F_StringLastPosExt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view sub = StringArg(args.get(), 0);
    const std::string_view s = StringArg(args.get(), 1);
    // The start limits where a match may begin, not where it ends: "an" in "banana" gives 4 from
    // start 4 and 2 from start 3. Start 0 gives 0 even if the text begins with `sub`.
    VXSetReal(&result, double(StringLastPosExt(sub, s, VXGetInt32(args.get(), 2))));
}

void F_StringCopy(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    const int32_t index = VXGetInt32(args.get(), 1);
    const int32_t count = VXGetInt32(args.get(), 2);
    // An index below 1 means the first character and does not shorten the count: "hello" with -2
    // and 2 gives "he". A count past the end is clipped; an index past the end or a count of 0 or
    // less gives the empty string.
    VXCreateString(&result, StringCopy(s, index, count));
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    VXCreateString(&result, StringCopy(s, VXGetInt32(args.get(), 1), 1));
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    // One position past the end gives 0 and anything further gives -1: for "abc", index 4 gives 0
    // and index 5 gives -1.
    VXSetReal(&result, StringOrdAt(s, VXGetInt32(args.get(), 1)));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    // Bytes, not characters: "é" gives 2 here and 1 from string_length.
    VXSetReal(&result, double(StringArg(args.get(), 0).size()));
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const char* text = VXGetString(args.get(), 0);
    // Shares the helper with compiled code, so both clamp the index in the same way.
    VXSetReal(&result, VXKVL_StringByteAt(text, VXGetInt32(args.get(), 1)));
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    const int32_t index = VXGetInt32(args.get(), 1);
    const int32_t byte = VXGetInt32(args.get(), 2);
    // Unlike string_byte_at, nothing is clamped: the index must be from 1 to the byte length, so
    // every index fails on an empty text. The test for less than 1 must come first, before the
    // unsigned conversion.
    if (index < 1 || size_t(index) > s.size()) {
        VXError("string_set_byte_at : index beyond end of string");
        KeepStringResult(result, args.get(), s);
        return;
    }
    // A zero byte ends the text there (no string holds one).
    const char value = char(byte & 0xFF);
    // "hello" with index 3 and byte 0 or 256 gives "he".
    if (value == 0) {
        VXCreateString(&result, s.substr(0, size_t(index) - 1));
        return;
    }
    CStringOut out;
    out.Reserve(s.size());
    out.Append(s.substr(0, size_t(index) - 1));
    out.Append(value);
    // The 1-based index is also the 0-based offset just after the replaced byte. At the last byte
    // it equals the size, for which substr gives an empty view.
    out.Append(s.substr(size_t(index)));
    // The buffer's ownership passes to the result; MoveInto frees the old value there, after all
    // reading of `s` is done.
    out.MoveInto(&result);
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    const int32_t index = VXGetInt32(args.get(), 1);
    const int32_t count = VXGetInt32(args.get(), 2);
    size_t from = 0, to = 0;
    // Works in characters and yields byte offsets. A negative count deletes backwards, including
    // the character at the index: "hello" with 4 and -2 loses both "l" and gives "heo". A run
    // beyond either end is clipped, but an index outside the text is refused, as is any index on
    // an empty text.
    if (!StringDeleteRange(s, index, count, &from, &to)) {
        VXWarning("string_delete :: index is not within the string bounds.\n");
        KeepStringResult(result, args.get(), s);
        return;
    }
    CStringOut out;
    out.Reserve(s.size() - (to - from));
    out.Append(s.substr(0, from));
    out.Append(s.substr(to));
    out.MoveInto(&result);
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view sub = StringArg(args.get(), 0);
    const std::string_view s = StringArg(args.get(), 1);
    // An index of 1 or less inserts at the front, one past the end appends: "X" into "abc" gives
    // "aXbc" at 2 and "abcX" at 10. The offset comes from a walk over characters, so an insertion
    // does not split one.
    const size_t at = StringInsertOffset(s, VXGetInt32(args.get(), 2));
    OutResult(result, "string_insert", [&](CStringOut& out) {
        // Written as a subtraction so that the sum cannot wrap before it is compared; this relies
        // on `s` itself being within the limit.
        if (sub.size() > kMaxStringBytes - s.size()) throw StringTooLong();
        out.Reserve(s.size() + sub.size());
        out.Append(s.substr(0, at));
        out.Append(sub);
        out.Append(s.substr(at));
    });
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    // Changes only ASCII A to Z; longer characters such as "É" keep their bytes.
    OutResult(result, "string_lower", [&](CStringOut& out) { StringLower(s, out); });
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    OutResult(result, "string_upper", [&](CStringOut& out) { StringUpper(s, out); });
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    const int32_t count = VXGetInt32(args.get(), 1);
    // A count of 0 or less gives the empty string. The total is checked before any copying, then
    // the text is doubled: "ab" five times grows through 2, 4, 8 and 10 bytes.
    OutResult(result, "string_repeat", [&](CStringOut& out) { StringRepeat(s, count, out); });
}

namespace {

// `keep` is a set of STRING_KEEP_ bits, and a character stays if any set bit covers it. Only ASCII
// letters and digits can qualify, so "é" is dropped. The output is never longer than the input,
// hence no OutResult here.
void Filter(RValue& result, int argc, RValue* rawArgs, int keep) {
    CStringArgs<1> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    CStringOut out;
    StringFilter(s, keep, out);
    out.MoveInto(&result);
}

void Replace(RValue& result, int argc, RValue* rawArgs, bool all) {
    CStringArgs<3> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    const std::string_view find = StringArg(args.get(), 1);
    const std::string_view rep = StringArg(args.get(), 2);
    // Goes from left to right, and neither the inserted text nor the matched bytes are searched
    // again: replacing all "aa" in "aaa" with "b" gives "ba". An empty `find` leaves the text
    // unchanged.
    OutResult(result, all ? "string_replace_all" : "string_replace",
              [&](CStringOut& out) { StringReplace(s, find, rep, all, out); });
}

}  // namespace

void F_StringLetters(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Filter(result, argc, args, STRING_KEEP_LETTERS);
}

void F_StringDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Filter(result, argc, args, STRING_KEEP_DIGITS);
}

void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The bits combine as "either": "a1-b2" gives "a1b2".
    Filter(result, argc, args, STRING_KEEP_LETTERS | STRING_KEEP_DIGITS);
}

void F_StringReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Replace(result, argc, args, false);
}

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Replace(result, argc, args, true);
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view sub = StringArg(args.get(), 0);
    // Overlapping matches count, since the search moves on by one character after each hit: "aa"
    // occurs twice in "aaa", though string_replace_all replaces it once. An empty `sub` gives the
    // number of characters.
    VXSetReal(&result, double(StringCount(sub, StringArg(args.get(), 1))));
}

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<1> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    // Each "#" becomes "\r\n" and "\#" becomes a plain "#". The text can therefore grow, which is
    // why it goes through OutResult.
    OutResult(result, "string_hash_to_newline", [&](CStringOut& out) { StringHashToNewline(s, out); });
}

void F_StringTrimStart(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The arguments go to Trim unwrapped so that it sees the real count. The count message is
    // passed whole because its spacing differs between the trims.
    Trim(result, argc, args, "string_trim_start", "string_trim_start:: function expects either 1 or 2 arguments", true,
         false);
}

void F_StringTrimEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Trim(result, argc, args, "string_trim_end", "string_trim_end :: function expects either 1 or 2 arguments", false,
         true);
}

void F_StringTrim(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Trim(result, argc, args, "string_trim", "string_trim :: function expects either 1 or 2 arguments", true, true);
}

void F_StringStartsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    // A plain byte comparison, case-sensitive; an empty prefix matches every text.
    VXSetBool(&result, s.starts_with(StringArg(args.get(), 1)));
}

void F_StringEndsWith(RValue& result, CInstance*, CInstance*, int argc, RValue* rawArgs) {
    CStringArgs<2> args(argc, rawArgs);
    const std::string_view s = StringArg(args.get(), 0);
    VXSetBool(&result, s.ends_with(StringArg(args.get(), 1)));
}

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

void InitStringFunctions() {
    // Keep the order in step with the list above InitStringFunctions in the header, which promises
    // it.
    Function_Add("string_format", F_StringFormat, 3, false);
    Function_Add("chr", F_Chr, 1, false);
    Function_Add("ansi_char", F_AnsiChar, 1, false);
    Function_Add("ord", F_Ord, 1, false);
    Function_Add("string_length", F_StringLength, 1, false);
    Function_Add("string_pos", F_StringPos, 2, false);
    Function_Add("string_pos_ext", F_StringPosExt, 3, false);
    Function_Add("string_last_pos", F_StringLastPos, 2, false);
    Function_Add("string_last_pos_ext", F_StringLastPosExt, 3, false);
    Function_Add("string_copy", F_StringCopy, 3, false);
    Function_Add("string_char_at", F_StringCharAt, 2, false);
    Function_Add("string_ord_at", F_StringOrdAt, 2, false);
    Function_Add("string_byte_length", F_StringByteLength, 1, false);
    Function_Add("string_byte_at", F_StringByteAt, 2, false);
    Function_Add("string_set_byte_at", F_StringSetByteAt, 3, false);
    Function_Add("string_delete", F_StringDelete, 3, false);
    Function_Add("string_insert", F_StringInsert, 3, false);
    Function_Add("string_lower", F_StringLower, 1, false);
    Function_Add("string_upper", F_StringUpper, 1, false);
    Function_Add("string_repeat", F_StringRepeat, 2, false);
    Function_Add("string_letters", F_StringLetters, 1, false);
    Function_Add("string_digits", F_StringDigits, 1, false);
    Function_Add("string_lettersdigits", F_StringLettersDigits, 1, false);
    Function_Add("string_replace", F_StringReplace, 3, false);
    Function_Add("string_replace_all", F_StringReplaceAll, 3, false);
    Function_Add("string_count", F_StringCount, 2, false);
    Function_Add("string_hash_to_newline", F_StringHashToNewline, 1, false);
    Function_Add("string_ext", F_StringExt, 2, false);
    // The trims take one or two arguments but are registered with one.
    Function_Add("string_trim_start", F_StringTrimStart, 1, false);
    Function_Add("string_trim_end", F_StringTrimEnd, 1, false);
    Function_Add("string_trim", F_StringTrim, 1, false);
    Function_Add("string_starts_with", F_StringStartsWith, 2, false);
    Function_Add("string_ends_with", F_StringEndsWith, 2, false);
    // The functions from here on, like F_StringExt above, are defined in
    // string_convert_functions.cpp.
    Function_Add("string_split", F_StringSplit, -1, false);
    Function_Add("string_split_ext", F_StringSplitExt, -1, false);
    Function_Add("string_join", F_StringJoin, -1, false);
    Function_Add("string_join_ext", F_StringJoinExt, -1, false);
    Function_Add("string_concat", F_StringConcat, -1, false);
    Function_Add("string_concat_ext", F_StringConcatExt, -1, false);
    Function_Add("string_foreach", F_StringForEach, -1, false);
}
