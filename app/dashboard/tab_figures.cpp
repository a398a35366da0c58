// The Progress and Grades tabs' arithmetic (tab_figures.h).
#include "app/dashboard/tab_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tavrin::dashboard {

// Computes the numbers and shortened texts for the two tabs, keeping nothing between calls.
// GradeItemsOf turns stored rows into the input of GradeOf, whose average GradeLabel can format.
// ProgressOf depends on item order, because the first unfinished item closes the run of finished
// work. The label functions measure with the caller's width function and cut one character at a
// time.
CourseProgress ProgressOf(double firstDay, const std::vector<ProgressItem>& items) {
    CourseProgress out;
    double end = firstDay, total = 0, done = 0, complete = 0, partly = 0;
    bool open = true;
    std::vector<double> runDays;
    for (const ProgressItem& it : items) {
        const double t = std::max(0.0, it.minutes);
        if (it.planned) end = std::max(end, *it.planned);
        total += t;
        if (it.done) {
            if (it.planned) {
                const double next = *it.planned + 1;
                if (open) {
                    complete = std::max(complete, next);
                    runDays.push_back(next);
                }
                // Unlike complete, this also takes done items that come after the run has closed.
                partly = std::max(partly, next);
            }
            done += t;
        } else if (open) {
            open = false;
            if (it.planned) {  // T2; without a planned day the run ends where it stands (T4)
                const double limit = *it.planned + 1;
                // With days 10 and 14 done and 12 the first not done, runDays holds 11 and 15 and
                // limit is 13, so complete falls back from 15 to 11 while partly stays 15.
                complete = 0;
                for (double d : runDays)
                    if (d < limit) complete = std::max(complete, d);
            }
        }
    }
    out.end = end + 1;
    if (total > 0) {
        out.share = done / total;
        out.completeUntil = complete;
        out.partly = partly;
    }
    return out;
}

CourseGrade GradeOf(const std::vector<GradeItem>& items) {
    CourseGrade out;
    double sum = 0;
    for (const GradeItem& it : items) {
        // The weight only decides whether an item counts; it does not scale the grade.
        if (it.weight == 0) continue;
        ++out.counted;
        if (it.grade >= 0) {
            sum += it.grade;
            ++out.graded;
        }
    }
    if (out.graded > 0)
        out.average = sum / out.graded;
    else
        out.average = out.counted > 0 ? -1 : -2;
    return out;
}

std::vector<GradeItem> GradeItemsOf(const std::vector<tavrin::StoredItem>& items) {
    std::vector<GradeItem> out;
    out.reserve(items.size());
    for (const tavrin::StoredItem& item : items) {
        const auto number = [&](size_t i) -> std::optional<double> {
            if (i < item.cells.size() && tavrin::IsNumberCell(item.cells[i])) return std::get<double>(item.cells[i]);
            return std::nullopt;
        };
        // A weight that is no number stands for any weight but 0 (T6).
        out.push_back(GradeItem{number(4).value_or(1), number(9).value_or(-1)});
    }
    return out;
}

std::string GradeLabel(double v) {
    const double r = std::nearbyint(v * 10) / 10;  // the default rounding: halves to even
    char text[64];
    // Tested after rounding, so 86.96 becomes 87 and prints as "87%".
    if (std::isfinite(r) && r == std::floor(r))
        std::snprintf(text, sizeof text, "%.0f%%", r);
    else
        std::snprintf(text, sizeof text, "%.1f%%", r);
    return text;
}

std::string Trimmed(const std::string& s) {
    const char* space = " \t\r\n";
    const size_t a = s.find_first_not_of(space);
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(space) - a + 1);
}

namespace {

// Drops the last character (a whole UTF-8 sequence) of s.
void DropLast(std::string& s) {
    // On an empty string, size() - 1 would wrap round to a huge index.
    if (s.empty()) return;
    size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    s.erase(n);
}

}  // namespace

int WholePercent(double share) {
    // Clamping lets a NaN through, and converting one to int is undefined, so it is caught first.
    if (std::isnan(share)) return 0;
    return int(std::clamp(std::floor(share * 100), 0.0, 100.0));
}

std::string BarLabel(const std::string& title, int percent, double limit, const TextWidth& width) {
    const std::string tail = std::to_string(percent) + "%";
    std::string t = title, label = t + " " + tail;
    while (width(label) > limit) {
        // Only a title empty from the start returns here. One used up by cutting leaves at the
        // break below, even if its label is still too wide.
        if (t.empty()) return tail;
        DropLast(t);
        label = Trimmed(t) + "... " + tail;
        if (t.empty()) break;
    }
    return label;
}

std::string CircleName(const std::string& name, double limit, const TextWidth& width) {
    std::string n = name, shown = name;
    while (width(shown) > limit && !n.empty()) {
        DropLast(n);
        // Only the shown text is trimmed: "Art 2" loses its last character and shows as "Art...".
        shown = Trimmed(n) + "...";
    }
    return shown;
}

std::vector<Wedge> RingWedges(const std::vector<double>& values, double epsilon) {
    std::vector<Wedge> out;
    // The angle carries over between arcs: values 0.1 and 0.25 give arc 0 three wedges up to 36
    // degrees and arc 1 four more from 36 to 90.
    double a = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        // Past a whole turn nothing more shows: a huge value cannot run away.
        const double target = std::min(values[i], 1.0) * 360;
        // epsilon must not be negative, or the loop would go on after a has reached target. A NaN
        // target fails the test at once.
        while (a < target - epsilon) {
            const double from = a;
            a = std::min(from + 15, target);
            out.push_back(Wedge{i, from, a});
        }
    }
    return out;
}

}  // namespace tavrin::dashboard
