#include "app/smart_codes/code_expansion.h"

#include <array>
#include <cstdint>
#include <optional>

#include "app/smart_codes/bible_readings.h"
#include "app/script_numbers.h"
#include "app/smart_codes/sequence_label.h"
#include "runtime/core/utf8.h"

namespace tavrin {

const std::string_view kOfferedSmartCodes[13] = {
    "<basic,1,n,1>",
    "<basic,1,A,1>",
    "<basic,1,a,1>",
    "<basic,1,I,1>",
    "<basic,1,i,1>",
    "<loop,1,n,A,2>",
    "<loop,1,n,a,2>",
    "<loop,1,n,repeat,2>",
    "<loop,1,n,loop,2>",
    "<range,1,10>",
    "<bible,Genesis,1,Revelation,22,-1,-1>",
    "<bible,Genesis,1,Revelation,22,1,-1>",
    "<bible,Genesis,1,Revelation,22,-1,10>",
};

namespace {

// The fields of a code text; more than kMaxFields counts as too many for
// every kind.
constexpr size_t kMaxFields = 7;
struct Fields {
    std::array<std::string_view, kMaxFields> at;
    size_t count = 0;  // kMaxFields + 1 when there are more
};

Fields Split(std::string_view code) {
    Fields f;
    size_t from = 0;
    for (;;) {
        const size_t comma = code.find(',', from);
        if (f.count == kMaxFields) {
            f.count = kMaxFields + 1;
            return f;
        }
        f.at[f.count++] = code.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        if (comma == std::string_view::npos) return f;
        from = comma + 1;
    }
}

// A numeric field holds ASCII digits only (the empty field passes, and
// then fails its conversion).
bool AllDigits(std::string_view field) {
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

// `real` of a field that passed AllDigits; nothing for the empty field (the
// conversion error). Up to 15 digits the value is exact as an integer.
std::optional<double> DigitsValue(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    if (digits.size() <= 15) {
        int64_t v = 0;
        for (char c : digits) v = v * 10 + (c - '0');
        return double(v);
    }
    return TextToNumber(std::string(digits));
}

// The style of a style field: its first character.
std::string_view Style(std::string_view field) {
    if (field.empty()) return field;
    const size_t size = size_t(utf8_char_size(field.data()));
    return field.substr(0, size < field.size() ? size : field.size());
}

// The numeric fields of a kind, tested and converted; false when one is no
// number.
template <size_t N>
bool Numbers(const Fields& f, const std::array<size_t, N>& which, std::array<double, N>& out) {
    for (size_t i = 0; i < N; ++i)
        if (!AllDigits(f.at[which[i]])) return false;
    for (size_t i = 0; i < N; ++i) {
        const std::optional<double> v = DigitsValue(f.at[which[i]]);
        if (!v) return false;
        out[i] = *v;
    }
    return true;
}

bool ExpandBasic(const Fields& f, double n, std::string& out) {
    std::array<double, 2> v;  // start, step
    if (!Numbers<2>(f, {1, 3}, v)) return false;
    AppendSequenceLabel(out, Style(f.at[2]), v[0] + (n - 1) * v[1]);
    return true;
}

bool ExpandLoop(const Fields& f, double n, std::string& out) {
    std::array<double, 2> v;  // start, loop size k
    if (!Numbers<2>(f, {1, 4}, v)) return false;
    const double start = v[0], k = v[1];
    if (NumberEquals(k, 0)) return false;
    if (f.at[3] == "repeat") {
        AppendNumberText(out, start + double(ScriptDiv(n - 1, k)));
    } else if (f.at[3] == "loop") {
        AppendNumberText(out, start + ScriptMod(n - 1, k));
    } else {
        AppendSequenceLabel(out, Style(f.at[2]), start + double(ScriptDiv(n - 1, k)));
        AppendSequenceLabel(out, Style(f.at[3]), 1 + ScriptMod(n - 1, k));
    }
    return true;
}

bool ExpandRange(const Fields& f, double n, std::string& out) {
    std::array<double, 2> v;  // start, pages p
    if (!Numbers<2>(f, {1, 2}, v)) return false;
    AppendNumberText(out, v[0] + (n - 1) * v[1]);
    out.push_back('-');
    AppendNumberText(out, v[0] + n * v[1] - 1);
    return true;
}

bool ExpandBible(const Fields& f, std::string_view code, double n, BibleListHost* host, std::string& out) {
    std::array<double, 2> chapters;
    if (!Numbers<2>(f, {2, 4}, chapters) || host == nullptr) return false;
    using Owner = BibleListHost::Owner;
    Owner owner = Owner::SmartText;
    size_t source = 0;
    const size_t editors = host->InstanceCount(Owner::SmartText);
    while (source < editors && !host->KeyedBy(Owner::SmartText, source, code)) ++source;
    if (source == editors) {
        // No smart-text editor holds this code: every generator editor whose
        // list serves another code is filled for this one.
        owner = Owner::Generator;
        source = 0;
        const size_t generators = host->InstanceCount(Owner::Generator);
        std::optional<BibleListFill> fill;
        for (size_t i = 0; i < generators; ++i) {
            if (host->KeyedBy(Owner::Generator, i, code)) continue;
            if (!fill) fill = FillBibleList(std::span(f.at.data(), f.count), host->ItemCount(), host->Table());
            host->ReplaceGeneratorList(i, fill->list);
            if (fill->error) return false;
        }
        if (generators == 0) return false;  // no instance to read
    }
    const size_t length = host->ListLength(owner, source);
    if (!NumberLess(n, double(length))) return false;
    const int32_t index = RealToInt32(n);
    if (index < 0 || size_t(index) >= length) return false;
    out.append(host->ListElement(owner, source, size_t(index)));
    return true;
}

// Appends the expansion of one code text to `out`; false (and `out` as it
// was) when the code is not expanded.
bool ExpandCode(std::string_view code, double n, BibleListHost* host, std::string& out) {
    // Every kind is a word followed by its fields: a group that starts
    // otherwise is no code, however long it is.
    if (!code.starts_with("basic,") && !code.starts_with("loop,") && !code.starts_with("range,") &&
        !code.starts_with("bible,"))
        return false;
    const Fields f = Split(code);
    const std::string_view kind = f.at[0];
    const size_t mark = out.size();
    bool expanded = false;
    if (kind == "basic" && f.count == 4)
        expanded = ExpandBasic(f, n, out);
    else if (kind == "loop" && f.count == 5)
        expanded = ExpandLoop(f, n, out);
    else if (kind == "range" && f.count == 3)
        expanded = ExpandRange(f, n, out);
    else if (kind == "bible" && f.count == 7)
        expanded = ExpandBible(f, code, n, host, out);
    if (!expanded) out.resize(mark);
    return expanded;
}

}  // namespace

std::string ExpandSmartText(std::string_view text, double n, bool onlyFirst, BibleListHost* host) {
    std::string out;
    if (text.empty()) return out;
    out.reserve(text.size() + 16);
    std::string expansion;
    size_t copied = 0;  // bytes of `text` already copied or replaced
    size_t p = text.find('<');
    // q: the first ">" at or after p, which stays that for a later p up to q.
    size_t q = std::string_view::npos;
    bool searched = false;
    while (p != std::string_view::npos) {
        if (!searched || q < p) {
            q = text.find('>', p);
            searched = true;
        }
        if (q == std::string_view::npos) break;
        const std::string_view code = text.substr(p + 1, q - p - 1);
        expansion.clear();
        // An expansion equal to the group itself changes nothing.
        if (ExpandCode(code, n, host, expansion) &&
            !(expansion.size() == code.size() + 2 && expansion.front() == '<' && expansion.back() == '>' &&
              std::string_view(expansion).substr(1, code.size()) == code)) {
            if (p > copied) out.append(text.substr(copied, p - copied));
            out.append(expansion);
            copied = q + 1;
        }
        if (onlyFirst) break;
        p = text.find('<', p + 1);
    }
    if (copied < text.size()) out.append(text.substr(copied));
    return out;
}

}  // namespace tavrin
