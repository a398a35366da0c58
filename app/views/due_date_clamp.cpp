// sc_due_date_clamp(date, course, row): the due date a dragged assignment
// may take, from its course's dates and rows.
#include "app/views/due_date_clamp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/code.h"
#include "app/views/views_shared.h"

namespace tavrin::views {

double DueDateClamp(double date, double courseStart, double courseEnd, bool manual, const std::vector<double>& due,
                    int index, double epsilon) {
    // A row without a date sets no bound, so both searches step over it.
    const auto dated = [&](double d) { return !(std::fabs(d - -1) <= epsilon); };
    const int n = int(due.size());
    double lo = courseStart;
    // An index past the end starts at the last row; with index -1 this loop does not run and the
    // course start stays the bound.
    for (int i = std::min(index, n) - 1; i >= 0; --i)
        if (dated(due[size_t(i)])) {
            lo = due[size_t(i)];
            break;
        }
    double hi = manual ? std::numeric_limits<double>::infinity() : courseEnd;
    // With index -1 the search starts at row 0, so the first dated row becomes the upper bound.
    for (int i = std::max(index + 1, 0); i < n; ++i)
        if (dated(due[size_t(i)])) {
            hi = due[size_t(i)];
            break;
        }
    // The outer min lets the upper bound win: with bounds 20 and 10 and a date of 15, max gives 20
    // and min then 10.
    return std::min(hi, std::max(lo, date));
}

}  // namespace tavrin::views

KVL_SCRIPT(sc_due_date_clamp) {
    KVL_ENTER_SCRIPT();
    using namespace tavrin::views;
    const double date = argc > 0 ? Num(KVL_ARG(0)) : 0;
    const VXRValue course = argc > 1 ? VXRValue(KVL_ARG(1)) : VXRValue(kNoone);
    const int index = argc > 2 ? int(std::floor(Num(KVL_ARG(2), -1))) : -1;
    // Without a live course there are no bounds, so the date comes back unchanged.
    if (!Live(self, other, course)) KVL_RETURN(date);
    const VXRValue rows = TAVRIN_FIELD_OR(course, course_content, kvl::Array{});
    std::vector<double> due;
    due.reserve(size_t(std::max(Length(rows), 0)));
    // Column 3 is the due date; a row lacking it counts as undated (-1) but keeps its place, so
    // `index` still matches.
    for (int i = 0, n = Length(rows); i < n; ++i) due.push_back(Num(Elem(Elem(rows, i), 3), -1));
    const bool manual = Text(TAVRIN_FIELD_OR(course, schedule_type, "")) == "manual";
    const double epsilon = Num(KVL_CALL(math_get_epsilon));
    KVL_RETURN(DueDateClamp(date, VIEWS_NUM(course, course_start, 0), VIEWS_NUM(course, course_end, 0), manual, due,
                            index, epsilon));
}
