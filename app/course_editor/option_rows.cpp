// The option buttons fitted into the chore's row (option_rows.h O1, O2).
#include "app/course_editor/option_rows.h"

#include <algorithm>
#include <cmath>

namespace tavrin::course_editor {

std::vector<double> OptionRowWidths(const std::vector<double>& labels, double padding, double overlap, double room) {
    const double n = double(labels.size());
    double text = 0;
    for (const double l : labels) text += l;
    // Three buttons meet at two joints; an empty row would otherwise count -1 of them.
    const double shared = n > 1 ? (n - 1) * overlap : 0;
    double pad = padding;
    // Solves text + n * pad - shared = room for pad, rounded down: labels 80, 70, 50 with padding
    // 40, overlap 1 and room 260 give floor(62 / 3) = 20. With n at 0 the division must not be
    // reached.
    if (n > 0 && text + n * padding - shared > room)
        pad = std::max(kLeastPadding, std::min(padding, std::floor((room + shared - text) / n)));
    std::vector<double> widths;
    for (const double l : labels) widths.push_back(l + pad);
    return widths;
}

}  // namespace tavrin::course_editor
