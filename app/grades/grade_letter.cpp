// sc_grade_letter(percentage): the grade text of the first row of
// `grade_ranges` whose range holds the percentage, "" when none does.
//  G1. The table's length is read again before every row; a table that is
//      no array has no rows, and a row that is no array (or is short)
//      matches nothing.
//  G2. Both bounds are inclusive, compared as the script comparison does:
//      VXCompareVal with the script epsilon, so numbers closer than the
//      epsilon count as equal. A pair that cannot be compared (undefined,
//      an array) never matches, and nothing raises.
//  G3. The earliest matching row wins; a row whose lowest percentage lies
//      above its highest matches nothing. The table is only read.
#include "app/code.h"
#include "app/grades/grades_shared.h"

namespace tavrin::grades {

bool InRange(const VXRValue& percentage, const VXRValue& lowest, const VXRValue& highest) {
    const int low = VXCompareVal(percentage, lowest, g_KVLMathEpsilon, false);
    if (low != 0 && low != 1) return false;
    const int high = VXCompareVal(percentage, highest, g_KVLMathEpsilon, false);
    return high == 0 || high == -1;
}

}  // namespace tavrin::grades

namespace {

// The global table, or undefined while it was never set.
VXRValue Table([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return KVL_GLOBAL(grade_ranges).Kind() == VALUE_UNSET ? VXRValue() : VXRValue(KVL_GLOBAL(grade_ranges).Get());
}

}  // namespace

KVL_SCRIPT(sc_grade_letter) {
    KVL_ENTER_SCRIPT();
    const VXRValue percentage = KVL_ARG(0);
    for (int i = 0; i < tavrin::grades::RowCount(Table(self, other)); ++i) {
        const VXRValue row = Table(self, other)[i];
        if (row.Kind() != VALUE_ARRAY || row.ArrayLength() < 3) continue;
        if (tavrin::grades::InRange(percentage, row[0], row[1])) KVL_RETURN(VXRValue(row[2]));
    }
    KVL_RETURN(VXRValue(""));
}
