#include "app/text/text_field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/text/smart_markers.h"

namespace tavrin::text {

namespace {

using u32 = std::u32string;

int64_t Len(const u32& s) { return int64_t(s.size()); }

// The first n characters (n clamped to the text).
u32 Prefix(const u32& s, int64_t n) { return s.substr(0, size_t(std::clamp<int64_t>(n, 0, Len(s)))); }

int64_t Lower(const FieldState& f) { return std::min(f.p1, f.p2); }
int64_t Upper(const FieldState& f) { return std::max(f.p1, f.p2); }
int64_t SelLength(const FieldState& f) { return std::llabs(f.p2 - f.p1); }

u32 Selected(const u32& s, const FieldState& f) {
    const int64_t lo = std::clamp<int64_t>(Lower(f), 0, Len(s));
    return s.substr(size_t(lo), size_t(std::min(SelLength(f), Len(s) - lo)));
}

void DeleteSelection(FieldState& f) {
    const int64_t lo = std::clamp<int64_t>(Lower(f), 0, Len(f.text));
    f.text.erase(size_t(lo), size_t(std::min(SelLength(f), Len(f.text) - lo)));
}

double Width(Measure& m, const u32& s) { return double(m.Width(std::u32string_view(s))); }

bool IsLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

u32 Keep(const u32& s, bool letters, bool digits) {
    u32 out;
    for (const char32_t c : s)
        if ((letters && IsLetter(c)) || (digits && IsDigit(c))) out += c;
    return out;
}

// The decimal form of a number as string() writes it: whole numbers bare,
// others with two decimals.
u32 NumberText(double v) {
    char buf[64];
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.2f", v);
    return FromUtf8(buf);
}

// Line breaks of a clipboard text: "\r\n", then "\r", become `to`; with
// `lineFeedToo` every "\n" as well.
u32 Breaks(const u32& s, const u32& to, bool lineFeedToo) {
    u32 out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U'\r') {
            if (i + 1 < s.size() && s[i + 1] == U'\n') ++i;
            out += to;
        } else if (s[i] == U'\n' && lineFeedToo) {
            out += to;
        } else {
            out += s[i];
        }
    }
    return out;
}

void Cut(u32& s, int64_t n) {
    if (n <= 0)
        s.clear();
    else if (Len(s) > n)
        s.resize(size_t(n));
}

const std::vector<WrappedLine>* RowsFor(const FieldState& f) { return f.multiline ? &f.rows : nullptr; }

std::optional<MarkerSpan> Inside(const FieldState& f, const FieldEnv& env, int64_t p) {
    auto span = env.markers.At(f.text, RowsFor(f), p);
    if (span && span->start < p) return span;  // the offset is not the marker's own start
    return std::nullopt;
}

int64_t Skip(const FieldState& f, const FieldEnv& env, int64_t p) { return env.markers.Skip(f.text, RowsFor(f), p); }

// The row for Up and Down: the last whose start is at most pos (row 0 if none).
size_t RowAtOrBefore(const std::vector<WrappedLine>& rows, int64_t pos) {
    size_t r = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].start <= pos) r = i;
    return r;
}

void MoveUp(FieldState& f, const KeyInput& k, const FieldEnv& env) {
    const auto& rows = f.rows;
    const int64_t n = int64_t(rows.size());
    const int64_t pos = k.shift ? f.p2 : f.p1;
    const size_t cur = RowAtOrBefore(rows, pos);
    int64_t target = 0;
    if (cur != 0) {
        int64_t holding = -1;
        for (int64_t i = 0; i < n; ++i) {
            const int64_t end = i + 1 < n ? rows[size_t(i + 1)].start : Len(f.text);
            if (rows[size_t(i)].start <= f.p2 && f.p2 <= end) holding = i;
        }
        if (holding < 0) holding = int64_t(cur);  // rows out of step with the text
        const int64_t r = std::max<int64_t>(holding - 1, 0);
        const WrappedLine& row = rows[size_t(r)];
        target = row.start + std::max<int64_t>(0, std::min(f.columnIdeal, Len(row.text) - 1));
        target = Skip(f, env, std::clamp<int64_t>(target, 0, Len(f.text)));
    }
    target = std::clamp<int64_t>(target, 0, Len(f.text));
    f.p2 = target;
    if (!k.shift) f.p1 = target;
}

void MoveDown(FieldState& f, const KeyInput& k, const FieldEnv& env) {
    const auto& rows = f.rows;
    const int64_t n = int64_t(rows.size());
    const int64_t pos = k.shift ? f.p2 : f.p1;
    const size_t cur = RowAtOrBefore(rows, pos);
    int64_t target;
    if (int64_t(cur) == n - 1) {
        target = rows[size_t(n - 1)].start + Len(rows[size_t(n - 1)].text);
    } else {
        int64_t holding = -1;
        for (int64_t i = n - 1; i >= 0; --i) {
            const WrappedLine& row = rows[size_t(i)];
            if (row.start <= f.p2 && f.p2 <= row.start + Len(row.text)) {
                holding = i;
                break;
            }
        }
        if (holding < 0) holding = int64_t(cur);  // rows out of step with the text
        const int64_t r = std::min(holding + 1, n - 1);
        const WrappedLine& row = rows[size_t(r)];
        target = row.start + std::min(f.columnIdeal, Len(row.text));
        if (!k.shift && r < n - 1) target = std::min(target, rows[size_t(r + 1)].start - 1);
        target = Skip(f, env, std::clamp<int64_t>(target, 0, Len(f.text)));
    }
    target = std::clamp<int64_t>(target, 0, Len(f.text));
    f.p2 = target;
    if (!k.shift) f.p1 = target;
}

void ColumnOfCaret(FieldState& f, int64_t p) {
    if (f.rows.empty()) {
        f.columnIdeal = p;
        return;
    }
    f.columnIdeal = p - f.rows[RowOfCaret(f.rows, p)].start;
}

}  // namespace

std::optional<MarkerSpan> Markers::At(std::u32string_view text, const std::vector<WrappedLine>* rows,
                                      int64_t offset) const {
    std::u32string_view hay = text;
    int64_t base = 0;
    if (rows) {
        if (rows->empty()) return std::nullopt;
        const size_t r = RowAtOrBefore(*rows, offset);
        hay = (*rows)[r].text;
        base = (*rows)[r].start;
    }
    for (const u32& title : titles_) {
        std::u32string_view t = title;
        size_t at = hay.find(t);
        if (at == std::u32string_view::npos && rows && t.size() > 1) {
            t.remove_prefix(1);  // a row broken at the marker's leading blank
            at = hay.find(t);
        }
        if (at == std::u32string_view::npos) continue;
        const int64_t start = int64_t(at) + base, length = int64_t(t.size());
        if (offset >= start && offset <= start + length - 1) return MarkerSpan{start, length};
    }
    return std::nullopt;
}

int64_t Markers::Skip(std::u32string_view text, const std::vector<WrappedLine>* rows, int64_t offset) const {
    const auto span = At(text, rows, offset);
    if (!span) return offset;
    return SkipInMarker(offset, span->start, span->length).value_or(offset);
}

std::u32string CleanText(std::u32string_view s) {
    u32 out;
    out.reserve(s.size());
    for (const char32_t c : s) out += (c == 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? U'\uFFFD' : c;
    return out;
}

void TypeText(FieldState& f, std::u32string& typed, FieldEnv& env) {
    f.p1 = std::clamp<int64_t>(f.p1, 0, Len(f.text));
    f.p2 = std::clamp<int64_t>(f.p2, 0, Len(f.text));
    if (f.p1 != f.p2) {
        const int64_t a = Lower(f);
        DeleteSelection(f);
        f.p1 = a;
    }
    u32 s = CleanText(typed);
    if (!f.multiline) {
        if (f.type == "lettersdigits")
            s = Keep(s, true, true);
        else if (f.type == "letters")
            s = Keep(s, true, false);
        else if (f.type == "digits")
            s = Keep(s, false, true);
        if (f.typeSpecific == "negative_digits") {
            const bool signed_ = !f.text.empty() && f.text[0] == U'-';
            if (signed_ || !(s == U"-" && f.p1 == 0)) s = Keep(s, false, true);
            if (!signed_ && Len(f.text) == f.maximum - 1 && s != U"-") s.clear();
        }
    }
    if (env.renumber && !s.empty()) s = env.renumber(s);
    f.text.insert(size_t(f.p1), s);
    if (f.multiline && env.wrap) f.rows = env.wrap(f.text);
    f.p1 += Len(s);
    if (!f.multiline && f.type == "digits" && !f.text.empty()) {
        if (std::strtod(ToUtf8(f.text).c_str(), nullptr) > f.digitsMax) {
            f.text = NumberText(f.digitsMax);
            f.p1 = Len(f.text);
        }
    }
    f.p2 = f.p1;
    if (f.multiline) ColumnOfCaret(f, f.p1);
    typed.clear();
}

bool RunKeys(FieldState& f, const KeyInput& keys, std::u32string& typed, FieldEnv& env) {
    Measure& m = *env.measure;
    f.p1 = std::clamp<int64_t>(f.p1, 0, Len(f.text));
    f.p2 = std::clamp<int64_t>(f.p2, 0, Len(f.text));
    const u32 text0 = f.text;
    const int64_t p10 = f.p1, p20 = f.p2;
    KeyInput k = keys;
    if (k.command) {
        if (k.a)
            k.selectAll = true;
        else if (k.x)
            k.cut = true;
        else if (k.c)
            k.copy = true;
        else if (k.v)
            k.paste = true;
    }
    const bool multi = f.multiline;
    if (k.selectAll) {
        f.p1 = 0;
        f.p2 = Len(f.text);
        typed.clear();
    } else if (k.cut) {
        if (f.p1 != f.p2) {
            if (env.clipboardSet) env.clipboardSet(ToUtf8(Selected(f.Drawn(), f)));
            env.cleared.push_back(88);
            if (multi) {
                ColumnOfCaret(f, Lower(f));
            } else if (f.textX < 0) {
                f.textX = std::min(f.textX + Width(m, Selected(f.text, f)), 0.0);
            }
            const int64_t lo = Lower(f);
            DeleteSelection(f);
            f.p1 = f.p2 = lo;
            f.change = true;
        }
        typed.clear();
    } else if (k.copy) {
        if (f.p1 != f.p2) {
            if (env.clipboardSet) env.clipboardSet(ToUtf8(Selected(f.Drawn(), f)));
            env.cleared.push_back(67);
        }
        typed.clear();
    } else if (k.paste) {
        u32 clip = CleanText(FromUtf8(env.clipboardGet ? env.clipboardGet() : std::string()));
        clip = multi ? Breaks(clip, U"\n", false) : Breaks(clip, U" ", true);
        Cut(clip, multi ? f.maximum - Len(f.text) : f.maximum - Len(f.text) + SelLength(f));
        typed = clip;
        env.cleared.push_back(86);
        f.change = true;
    }
    if (k.left || k.right || k.up || k.down) typed.clear();

    bool typedRun = false;
    if (!typed.empty()) {
        Cut(typed, multi ? f.maximum - Len(f.text) : f.maximum + SelLength(f) - Len(f.text));
        TypeText(f, typed, env);
        f.change = true;
        typedRun = true;
    } else if (k.backspace) {
        if (f.p1 == f.p2 && f.p1 > 0)
            if (const auto span = Inside(f, env, std::max<int64_t>(f.p1 - 1, 0))) f.p1 = span->start;
        if (f.p1 != f.p2) {
            if (!multi && f.textX < 0) f.textX = std::min(f.textX + Width(m, Selected(f.text, f)), 0.0);
            const int64_t lo = Lower(f);
            DeleteSelection(f);
            f.p1 = lo;
        } else if (f.p1 > 0) {
            if (!multi && f.textX < 0) f.textX = std::min(f.textX + Width(m, f.text.substr(size_t(f.p1 - 1), 1)), 0.0);
            f.text.erase(size_t(f.p1 - 1), 1);
            f.p1 = std::max<int64_t>(f.p1 - 1, 0);
        }
        f.p2 = f.p1;
        env.cleared.push_back(8);
        f.change = true;
    } else if (k.del) {
        if (f.p1 == f.p2 && f.p1 != Len(f.text))
            if (const auto span = Inside(f, env, f.p1 + 1)) f.p2 = span->start + span->length;
        if (f.p1 != f.p2) {
            const int64_t lo = Lower(f);
            DeleteSelection(f);
            f.p1 = f.p2 = lo;
        } else if (f.p1 != Len(f.text)) {
            f.text.erase(size_t(f.p1), 1);
        }
        env.cleared.push_back(46);
        f.change = true;
    } else if (multi && k.enter) {
        if (Len(f.text) < f.maximum) {  // a full field takes no line break
            if (f.p1 != f.p2) {
                const int64_t lo = Lower(f);
                DeleteSelection(f);
                f.p1 = f.p2 = lo;
            }
            f.text.insert(size_t(f.p1), U"\n");
            f.p1 += 1;
            f.p2 = f.p1;
            env.cleared.push_back(13);
            f.change = true;
        }
    } else if (k.left || k.right) {
        const int64_t n = Len(f.text);
        if (k.left) {
            if (!multi) env.trace.push_back("left 1");
            if (k.shift) {
                const int64_t p = std::max<int64_t>(f.p2 - 1, 0);
                const auto span = Inside(f, env, p);
                f.p2 = span ? span->start : p;
                if (!multi) env.trace.push_back("left 2");
            } else {
                const int64_t p = std::max<int64_t>(Lower(f) - 1, 0);
                if (f.p1 == f.p2)
                    if (const auto span = Inside(f, env, p)) f.p1 = span->start;
                if (f.p1 != f.p2)
                    f.p1 = f.p2 = Lower(f);
                else
                    f.p1 = f.p2 = std::max<int64_t>(Lower(f) - 1, 0);
                if (!multi) env.trace.push_back("left 3");
            }
        } else {
            if (k.shift) {
                const int64_t p = std::min(f.p2 + 1, n);
                const auto span = Inside(f, env, p);
                f.p2 = span ? std::min(span->start + span->length, n) : p;
            } else {
                const int64_t p = std::min(Upper(f) + 1, n);
                if (f.p1 == f.p2)
                    if (const auto span = Inside(f, env, p)) f.p1 = std::min(span->start + span->length, n);
                if (f.p1 != f.p2)
                    f.p1 = f.p2 = Upper(f);
                else
                    f.p1 = f.p2 = std::min(Upper(f) + 1, n);
            }
        }
        if (multi) {
            ColumnOfCaret(f, f.p2);
            env.trace.push_back((k.left ? "A " : "B ") + std::to_string(f.columnIdeal));
        }
        env.cleared.push_back(k.left ? 37 : 39);
    } else if (multi && k.up && !f.rows.empty()) {
        MoveUp(f, k, env);
        env.cleared.push_back(38);
    } else if (multi && k.down && !f.rows.empty()) {
        MoveDown(f, k, env);
        env.cleared.push_back(40);
    }

    if (!multi) {
        const u32 drawn = f.Drawn();
        const double caret = Width(m, Prefix(drawn, f.p2));
        if (!typedRun && f.textX + caret < 1) f.textX = -Width(m, Prefix(drawn, f.p2 - 1));
        if (f.textX + caret > f.w) f.textX = f.w - caret;
        f.textX = std::min(f.textX, 0.0);
    }
    if (Len(f.text) > f.maximum) f.text.resize(size_t(std::max<int64_t>(f.maximum, 0)));
    f.p1 = std::clamp<int64_t>(f.p1, 0, Len(f.text));
    f.p2 = std::clamp<int64_t>(f.p2, 0, Len(f.text));
    return f.text != text0 || f.p1 != p10 || f.p2 != p20;
}

int64_t CaretAt(std::u32string_view s, double target, Measure& measure) {
    Measure::Pen pen;
    for (size_t i = 0; i < s.size(); ++i) {
        const double prefix = measure.Width(pen);
        const double half = measure.Width(s.substr(i, 1)) / 2.0;
        if (prefix + half > target) return int64_t(i);
        measure.Add(pen, s[i]);
    }
    return int64_t(s.size());
}

size_t RowOfCaret(const std::vector<WrappedLine>& rows, int64_t p) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].start <= p && p < rows[i].start + Len(rows[i].text)) return i;
    return rows.empty() ? 0 : rows.size() - 1;
}

void SelectWord(FieldState& f, std::u32string_view t) {
    auto sep = [&](char32_t c) { return c == U' ' || (f.multiline && c == U'\n'); };
    const int64_t n = int64_t(t.size());
    f.p1 = std::clamp<int64_t>(f.p1, 0, n);
    while (f.p1 > 0 && !sep(t[size_t(f.p1 - 1)])) --f.p1;
    f.p2 = f.p1;
    while (f.p2 < n && !sep(t[size_t(f.p2)])) ++f.p2;
    if (f.multiline) ColumnOfCaret(f, f.p2);
}

}  // namespace tavrin::text
