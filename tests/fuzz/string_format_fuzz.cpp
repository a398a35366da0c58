// The string format built-ins: string() and string_ext() with "{n}"
// placeholders, string_format() of a number with a width and decimals, the
// text of values (string()) of what the input describes, and the UTF-8
// readers of the string built-ins over the format text (lengths, characters
// at places, case, trimming, searching, splitting). Input: the width and
// decimals (a byte each), a format text, then up to 8 items, each ended by
// a 0x01 byte.
#include <string>
#include <vector>

#include "runtime/script/value/conversion.h"
#include "tests/fuzz/fuzz_support.h"

using kvfuzz::Call;
using kvfuzz::Value;

namespace {

void Run(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const int width = int8_t(in.Byte()), decimals = int8_t(in.Byte());
    const std::string format = in.Until('\x01');
    std::vector<Value> items;
    while (!in.Empty() && items.size() < 8) {
        const std::string item = in.Until('\x01');
        double number = 0;
        // Items that read as numbers are passed as numbers, the rest as text.
        if (!item.empty() && tryParseDouble(item.c_str(), number))
            items.emplace_back(number);
        else
            items.emplace_back(item);
    }

    std::vector<Value> args{Value(format)};
    args.insert(args.end(), items.begin(), items.end());
    Value text;
    Call("string", args, &text);
    Value array;
    Call("array_create", {Value(0.0)}, &array);
    std::vector<Value> withArray{array};
    for (const Value& item : items) {
        Value length;
        Call("array_length", {array}, &length);
        Call("array_insert", {array, length, item});
    }
    Call("string_ext", {Value(format), array});
    for (const Value& item : items) {
        Call("string", {item});
        Call("string_format", {item, Value(double(width)), Value(double(decimals))});
        Call("string_format", {item, Value(double(width) * 1e6), Value(double(decimals) * 100)});
    }
    Call("string", {array});

    // The format text as outside UTF-8.
    const Value source(format);
    const Value first = items.empty() ? Value("") : items[0];
    const Value place = Value(double(width)), count = Value(double(decimals));
    for (const char* name :
         {"string_length", "string_byte_length", "string_upper", "string_lower", "string_trim", "string_letters",
          "string_digits", "string_lettersdigits", "ord", "string_hash_to_newline"})
        Call(name, {source});
    for (const char* name : {"string_char_at", "string_ord_at", "string_byte_at"}) Call(name, {source, place});
    Call("string_copy", {source, place, count});
    Call("string_delete", {source, place, count});
    Call("string_insert", {first, source, place});
    Call("string_pos_ext", {first, source, place});
    Call("string_last_pos_ext", {first, source, place});
    Call("string_count", {first, source});
    Call("string_replace_all", {source, first, Value("<>")});
    Value parts;
    Call("string_split", {source, first}, &parts);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
