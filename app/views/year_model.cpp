// The year view's arithmetic (year_model.h).
#include "app/views/year_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/start/day.h"
#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/date_time.h"

namespace tavrin::views::year {

double GridStart(int year, int month) {
    const double first = tavrin::DayOfDate(year, month, 1);
    // The weekday counts from Sunday as 0: 1 May 2024 is a Wednesday, 3, so its grid starts on 28
    // April.
    return first - DateField(first, EDateField::Weekday);
}

DayFacts FactsFrom(double start, int count) {
    DayFacts f;
    f.weekday.reserve(count);
    f.month.reserve(count);
    for (int i = 0; i < count; ++i) {
        f.weekday.push_back(int(DateField(start + i, EDateField::Weekday)));
        f.month.push_back(int(DateField(start + i, EDateField::Month)));
    }
    return f;
}

// n lanes are enough: within one week of one month a course holds a single lane, so the other n -
// 1 courses leave at least one free.
std::vector<std::vector<int>> PlaceLanes(const std::vector<CourseSpan>& courses, double viewStart,
                                         const DayFacts& facts) {
    const int n = int(courses.size());
    std::vector<std::vector<int>> lanes(kTableDays, std::vector<int>(n, -1));
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps the caller's order among courses with the same start.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return courses[a].start < courses[b].start; });
    const int known = int(std::min(facts.weekday.size(), facts.month.size()));
    for (const int c : order) {
        const double from = std::max(courses[c].start - viewStart, 0.0);
        // The end day is included, hence the + 1: a course from table day 3 to 5 gives from = 3
        // and to = 6, and fills days 3, 4 and 5.
        const double to = std::min(courses[c].end - viewStart + 1, double(kTableDays));
        // Drops courses wholly outside the table and those whose end lies before their start.
        if (!(from < to)) continue;
        const int first = int(std::ceil(from)), stop = int(std::ceil(to));
        for (int d = first; d < stop;) {
            // Days left in the week, then shortened until the last one is in the same month. A
            // Friday (5) gives 2; a Wednesday the 31st gives 4, cut to 1. Days without facts
            // become pieces of their own.
            int len = d < known ? 7 - facts.weekday[d] : 1;
            while (len > 1 && (d + len - 1 >= known || facts.month[d] != facts.month[d + len - 1])) --len;
            const int end = std::min(stop, d + len);
            for (int lane = 0; lane < n; ++lane) {
                bool free = true;
                // A lane has to be free on all days of the piece, so that the bar runs at one
                // height.
                for (int day = d; day < end && free; ++day) free = lanes[day][lane] == -1;
                if (!free) continue;
                for (int day = d; day < end; ++day) lanes[day][lane] = c;
                break;
            }
            d = end;
        }
    }
    return lanes;
}

void CountEvents(std::vector<double>& counts, const std::vector<EventSpan>& events, double viewStart) {
    const double size = double(counts.size());
    for (const EventSpan& e : events) {
        if (e.start == -1 || !(e.end >= viewStart) || !(e.start <= viewStart + kTableDays)) continue;
        // Steps of one day from the start; the first inside the table, the
        // last inside both the event and the table.
        double step = std::max(0.0, std::ceil(viewStart - e.start));
        // An event starting at 10.5 with the view start at 13 has step = 3, so d begins at 13.5
        // and index 0 is counted first.
        for (double d = e.start + step; d <= e.end && d - viewStart < size; d += 1)
            if (d - viewStart >= 0) counts[size_t(d - viewStart)] += 1;
    }
}

// A date of -1, which the caller puts in for a missing value, lies before the view start and is
// not counted.
void CountDates(std::vector<double>& counts, const std::vector<double>& dates, double viewStart) {
    const double size = double(counts.size());
    for (const double t : dates)
        if (t >= viewStart && t - viewStart < size) counts[size_t(t - viewStart)] += 1;
}

std::vector<double> NormaliseWeights(const std::vector<std::vector<double>>& perDay, double* lowest,
                                     double* highest) {
    std::vector<double> out(perDay.size(), 0.0);
    double lo = 1, hi = 0;
    for (size_t i = 0; i < perDay.size(); ++i) {
        // Days without data stay 0 and do not touch the bounds.
        if (perDay[i].empty()) continue;
        out[i] = std::accumulate(perDay[i].begin(), perDay[i].end(), 0.0) / double(perDay[i].size());
        lo = std::min(lo, out[i]);
        hi = std::max(hi, out[i]);
    }
    if (lowest) *lowest = lo;
    if (highest) *highest = hi;
    // The side further from 1 sets the scale. Means of 0.8 and 1.4 give 0.5 / 0.4 = 1.25, so they
    // become 0.75 and 1.5. With no distance from 1 the division yields infinity, which the loop
    // below turns into 0.
    const double scale = (1 - lo) <= (hi - 1) + g_KVLMathEpsilon ? 0.5 / (hi - 1) : 0.5 / (1 - lo);
    for (double& v : out) {
        // 0 means no data and has to stay 0 for HeatAmount; a mean of exactly 0 is treated the
        // same way.
        if (v == 0) continue;
        v = std::isinf(scale) ? 0 : (v - 1) * scale + 1;
    }
    return out;
}

double HeatAmount(bool events, double count, double busiest, double weight) {
    // The test avoids dividing by zero in a year without events.
    if (events) return busiest > 0 ? count / busiest : 0;
    // Shifts the weights' range of 0.5 to 1.5 down to 0 to 1: a mean of 1 is painted at 0.5.
    return weight == 0 ? 0 : weight - 0.5;
}

Hit HitTest(const Geometry& g, double mx, double my) {
    for (int m = 0; m < 12; ++m) {
        const double l = g.Left(m), t = g.GridTop(m);
        // The gaps between squares belong to no month, so a click there ends as the default Hit
        // with month -1.
        if (mx < l || mx > l + g.squareW) continue;
        if (my >= t - 2 * g.rowH && my <= t) return Hit{m, true, -1};
        if (my >= t && my <= t + g.squareH) {
            // In a square 210 wide and 180 high, a click 95 right and 70 down gives column 3 and
            // row 2, so cell 17. The right edge would give column 7, hence the min.
            const int column = std::min(int(std::floor((mx - l) / (g.squareW / 7))), 6);
            const int row = int(std::floor((my - t) / (g.squareH / 6)));
            return Hit{m, false, std::clamp(column + 7 * row, 0, kCells - 1)};
        }
    }
    return Hit{};
}

std::vector<Stroke> HatchColumn(double x0, double cw, double t1, double t2) {
    std::vector<Stroke> out;
    // Strokes fall from the right edge to the left at 45 degrees, 10 apart, and are cut at t1 and
    // t2. With cw 30, t1 0 and t2 60, t = 10 is cut at the top, t = 40 runs the full width and t =
    // 80 is cut at the bottom. Going on to t2 + cw fills the lower right corner.
    for (double t = t1; t < t2 + cw; t += 10) {
        if (t - cw < t1)
            out.push_back({x0 + (t - t1), t1, x0, t});
        else if (t <= t2)
            out.push_back({x0 + cw, t - cw, x0, t});
        else
            out.push_back({x0 + cw, t - cw, x0 + (t - t2), t2});
    }
    return out;
}

}  // namespace tavrin::views::year
