#pragma once
// The due date an assignment may take while it is dragged: between the
// nearest dated assignments before and after it in its course, not before
// the course's first day and, unless the course is planned by hand, not
// after its last day.
#include <vector>

namespace tavrin::views {

// `due` holds the due date of every row of the course (-1: none; compared
// within `epsilon`); `index` is the dragged row, whose own date plays no
// part. When the bounds cross, the upper one wins.
double DueDateClamp(double date, double courseStart, double courseEnd, bool manual, const std::vector<double>& due,
                    int index, double epsilon);

}  // namespace tavrin::views
