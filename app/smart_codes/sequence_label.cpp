#include "app/smart_codes/sequence_label.h"

#include <cstdint>

#include "app/script_numbers.h"
#include "runtime/core/utf8.h"

namespace tavrin {

namespace {

// The numerals of the digits 1 to 9 of one decimal position; the thousands
// have 1 to 3 only.
constexpr std::string_view kHundreds[] = {"C", "CC", "CCC", "CD", "D", "DC", "DCC", "DCCC", "CM"};
constexpr std::string_view kTens[] = {"X", "XX", "XXX", "XL", "L", "LX", "LXX", "LXXX", "XC"};
constexpr std::string_view kUnits[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX"};
constexpr std::string_view kThousands[] = {"M", "MM", "MMM"};

// The numeral of a digit that equals one of 1 .. count within the epsilon
// (a fractional digit matches nothing); null when none does.
const std::string_view* Numeral(const std::string_view* table, int count, double digit) {
    for (int k = 1; k <= count; ++k)
        if (NumberEquals(digit, double(k))) return &table[k - 1];
    return nullptr;
}

void AppendDigit(std::string& out, const std::string_view* table, double digit) {
    if (const std::string_view* numeral = Numeral(table, 9, digit)) out.append(*numeral);
}

// `chr` of a code point: truncated into 32 bits, code 0 gives nothing.
void AppendChr(std::string& out, double code) {
    const int32_t c = RealToInt32(code);
    if (c == 0) return;
    char bytes[8];
    out.append(bytes, size_t(utf8_set_char(bytes, c)));
}

void AppendCase(std::string& out, size_t from, bool upper) {
    for (size_t i = from; i < out.size(); ++i) {
        char& c = out[i];
        if (upper && c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
}

void AppendLetters(std::string& out, double value, bool upper) {
    const size_t from = out.size();
    if (NumberGreater(value, 26)) AppendChr(out, 97 + double(ScriptDiv(value - 1, 26)));
    AppendChr(out, 97 + ScriptMod(value - 1, 26));
    AppendCase(out, from, upper);
}

void AppendRoman(std::string& out, double value, bool upper) {
    const size_t from = out.size();
    if (NumberAtLeast(value, 1000)) {
        const std::string_view* numeral = Numeral(kThousands, 3, double(ScriptDiv(value, 1000) % 1000));
        out.append(numeral ? *numeral : "?");
    }
    if (NumberAtLeast(value, 100)) AppendDigit(out, kHundreds, double(ScriptDiv(value, 100) % 10));
    if (NumberAtLeast(value, 10)) AppendDigit(out, kTens, double(ScriptDiv(value, 10) % 10));
    AppendDigit(out, kUnits, ScriptMod(value, 10));
    AppendCase(out, from, upper);
}

}  // namespace

void AppendSequenceLabel(std::string& out, std::string_view style, double value) {
    if (style == "n")
        AppendNumberText(out, value);
    else if (style == "a" || style == "A")
        AppendLetters(out, value, style == "A");
    else if (style == "i" || style == "I")
        AppendRoman(out, value, style == "I");
}

std::string SequenceLabel(std::string_view style, double value) {
    std::string out;
    AppendSequenceLabel(out, style, value);
    return out;
}

}  // namespace tavrin
