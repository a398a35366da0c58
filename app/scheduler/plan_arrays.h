#pragma once
// Writes into plan arrays that grow as script arrays do (holes 0 or empty),
// and day indices that stay inside a per-day array.
#include <cstddef>
#include <vector>

namespace tavrin::plan {

template <class T>
T& At(std::vector<T>& v, size_t i) {
    if (i >= v.size()) v.resize(i + 1);
    return v[i];
}

// The index of `day` in an array of `days` elements starting at `first`;
// false outside it.
inline bool DayIndex(double day, double first, size_t days, size_t* index) {
    const double d = day - first;
    if (!(d >= 0 && d < double(days))) return false;
    *index = size_t(d);
    return true;
}

}  // namespace tavrin::plan
