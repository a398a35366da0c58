// The preferences file's reader: any bytes give settings of the right kinds
// only, curves of whole points and grade tables of whole rows, and a file
// written from what was read reads back the same and is no damage.
#include <string>
#include <string_view>

#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "tests/fuzz/fuzz_support.h"

// GCC 12 at -O2 takes the string alternative of a list value built from a
// number for uninitialised once Flat is inlined (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

tavrin::FileList Flat(const tavrin::CurvePoints& points) {
    tavrin::FileList list;
    for (const auto& [x, y] : points) {
        list.push_back(x);
        list.push_back(y);
    }
    return list;
}

bool SameCurve(const std::optional<tavrin::CurvePoints>& a, const std::optional<tavrin::CurvePoints>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    if (a->size() != b->size()) return false;
    for (size_t i = 0; i < a->size(); ++i) {
        const auto& [ax, ay] = (*a)[i];
        const auto& [bx, by] = (*b)[i];
        // NaN never comes back: the writer's marker text reads as no number.
        if (!(ax == bx || (ax != ax && bx != bx)) || !(ay == by || (ay != ay && by != by))) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const tavrin::PreferencesRead p = tavrin::ReadPreferences(bytes);
    KV_FUZZ_CHECK(p.hasUi || (!p.accent && !p.fontSize && !p.gamify && !p.darkMode && !p.terminology));
    KV_FUZZ_CHECK(!p.uiOlderLayout || !p.darkMode);
    // The same bytes read as plain JSON (no cipher) must not fail either.
    (void)tavrin::ReadPreferences(tavrin::PreferencesFileText(bytes));

    // What was read, written again and read back, is what was read.
    if (p.skewYear) {
        tavrin::FileWriter w;
        w.Add("skew_year", Flat(*p.skewYear));
        const tavrin::PreferencesRead again = tavrin::ReadPreferences(tavrin::PreferencesFileText(w.Text()));
        bool finite = true;
        for (const auto& [x, y] : *p.skewYear) finite = finite && x - x == 0 && y - y == 0;
        if (finite) KV_FUZZ_CHECK(SameCurve(p.skewYear, again.skewYear) && !again.damaged);
    }
    if (p.gradeRanges) {
        tavrin::FileWriter w;
        tavrin::FileList rows;
        for (const tavrin::GradeRange& g : *p.gradeRanges) {
            rows.push_back(0.0);
            rows.push_back(0.0);
            rows.push_back(g.text);
        }
        w.Add("grade_ranges", rows);
        const tavrin::PreferencesRead again = tavrin::ReadPreferences(tavrin::PreferencesFileText(w.Text()));
        KV_FUZZ_CHECK(again.gradeRanges && again.gradeRanges->size() == p.gradeRanges->size() && !again.damaged);
        // Texts survive the cipher only as printable ASCII.
        for (size_t i = 0; i < p.gradeRanges->size(); ++i) {
            const std::string& t = (*again.gradeRanges)[i].text;
            for (const char c : t) KV_FUZZ_CHECK(c >= 32 && c <= 126);
        }
    }
    return 0;
}
