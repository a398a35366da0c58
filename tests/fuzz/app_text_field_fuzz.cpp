// Typing, pasting and editing keys on a text field that holds smart-text
// markers, with any bytes typed or on the clipboard: no crash, both caret
// ends inside the text, the text within its limit and valid characters
// (its UTF-8 reads back the same), a single-line field never scrolled right
// of its start, and a multi-line field's rows covering its text.
#include <cstdint>
#include <string>
#include <vector>

#include "app/text/smart_markers.h"
#include "app/text/text_field.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavrin::text;

namespace {

// Stops early when the input runs out, so the result can be shorter than n. The bytes are raw and
// need not be valid UTF-8.
std::string Take(kvfuzz::Input& in, int n) {
    std::string out;
    for (int i = 0; i < n && !in.Empty(); ++i) out += char(in.Byte());
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const uint8_t flags = in.Byte();
    static const char* const kTypes[] = {"all", "letters", "digits", "lettersdigits", "password"};
    FieldState f;
    f.multiline = flags & 1;
    // The type uses every bit above bit 0, so bit 4 takes part here as well as below: flags 16
    // gives 8 % 5 = 3, "lettersdigits", together with "negative_digits".
    f.type = kTypes[(flags >> 1) % 5];
    if (flags & 16) f.typeSpecific = "negative_digits";
    // The limit is 0 to 255 and may be shorter than the starting text built below; the length
    // check after each key run holds for that case too.
    f.maximum = int64_t(in.Byte());
    f.w = double(in.Byte());
    std::vector<std::u32string> titles;
    const int markers = in.Byte() % 4;
    for (int i = 0; i < markers; ++i) {
        const std::u32string m = FromUtf8(MarkerFor(int64_t(in.Byte()) * 5 + 1));
        titles.push_back(m);
        f.text += m;
        f.text += U"ab";
    }
    UnitMeasure unit;
    FieldEnv env;
    env.measure = &unit;
    std::string clipboard;
    env.clipboardGet = [&] { return clipboard; };
    env.clipboardSet = [&](const std::string& s) { clipboard = s; };
    // Gives the first occurrence of each known marker a new number and records it in titles. With
    // two titles, both found, the new numbers are 302 and 303. The loop walks a copy because
    // push_back on titles would invalidate its iterators.
    env.renumber = [&](const std::u32string& s) {
        std::u32string out = s;
        const std::vector<std::u32string> before = titles;
        for (const std::u32string& t : before) {
            const size_t at = out.find(t);
            if (at == std::u32string::npos) continue;
            const std::u32string fresh = FromUtf8(MarkerFor(int64_t(titles.size()) + 300));
            titles.push_back(fresh);
            out.replace(at, t.size(), fresh);
        }
        return out;
    };
    env.wrap = [&](const std::u32string& t) { return WrapText(t, f.w, false, unit).lines; };
    // The rows must exist before the first operation, since placing the carets and running keys
    // both read them.
    if (f.multiline) f.rows = env.wrap(f.text);
    while (!in.Empty()) {
        // Rebuilt each round because a key run can add markers to titles through renumber.
        env.markers = Markers(titles);
        const uint8_t op = in.Byte();
        KeyInput k;
        std::u32string typed;
        switch (op % 16) {
        case 0: typed = FromUtf8(Take(in, in.Byte() % 40)); break;
        case 1:
            clipboard = Take(in, in.Byte() % 80);
            k.paste = true;
            break;
        case 2: k.backspace = true; break;
        case 3: k.del = true; break;
        case 4: k.left = true; break;
        case 5: k.right = true; break;
        case 6: k.up = true; break;
        case 7: k.down = true; break;
        case 8: k.enter = true; break;
        case 9: k.selectAll = true; break;
        case 10: k.cut = true; break;
        case 11: k.copy = true; break;
        case 12: {
            // One more than the length, so a caret can land behind the last character and the
            // modulo is not by zero on an empty text.
            const int64_t n = int64_t(f.text.size()) + 1;
            f.p1 = env.markers.Skip(f.text, f.multiline ? &f.rows : nullptr, int64_t(in.Byte()) % n);
            f.p2 = env.markers.Skip(f.text, f.multiline ? &f.rows : nullptr, int64_t(in.Byte()) % n);
            f.columnIdeal = in.Byte();
            continue;
        }
        case 13: SelectWord(f, f.multiline ? f.text : f.Drawn()); continue;
        // Operations 14 and 15 extend the selection: bit 4 picks left over right and bit 5 adds
        // up. Op 62 is 14 with both bits set, so shift, left and up.
        default:
            k.shift = true;
            k.left = op & 16;
            k.right = !k.left;
            k.up = op & 32;
            break;
        }
        RunKeys(f, k, typed, env);
        if (f.multiline) f.rows = env.wrap(f.text);  // the next draw wraps again
        // Typed text is set by case 0 alone, which presses no arrow, so there RunKeys must have
        // emptied the string it was given.
        KV_FUZZ_CHECK(typed.empty() || k.left || k.right || k.up || k.down);
        const int64_t n = int64_t(f.text.size());
        KV_FUZZ_CHECK(f.p1 >= 0 && f.p1 <= n && f.p2 >= 0 && f.p2 <= n);
        KV_FUZZ_CHECK(n <= std::max<int64_t>(f.maximum, 0));
        KV_FUZZ_CHECK(FromUtf8(ToUtf8(f.text)) == f.text);
        KV_FUZZ_CHECK(f.textX <= 0);
        if (f.multiline) {
            // env.wrap runs with labels off, so the row lengths must add up to the whole text,
            // line breaks included.
            size_t joined = 0;
            for (const WrappedLine& r : f.rows) joined += r.text.size();
            KV_FUZZ_CHECK(joined == f.text.size());
        }
    }
    return 0;
}
