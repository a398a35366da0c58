#pragma once
// What the grades area's files share (include after app/code.h): the rows of
// a grade table and the range test of the grade lookup.
#include "runtime/kvl/kvl.h"

namespace tavrin::grades {

// The rows of a grade table: its length, 0 for a value that is no array
// (also one never set).
inline int RowCount(const VXRValue& table) { return table.Kind() == VALUE_ARRAY ? table.ArrayLength() : 0; }

// lowest <= percentage <= highest by the script comparison with its epsilon;
// false for a pair that cannot be compared.
bool InRange(const VXRValue& percentage, const VXRValue& lowest, const VXRValue& highest);

}  // namespace tavrin::grades
