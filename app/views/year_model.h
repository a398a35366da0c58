#pragma once
// The year view's arithmetic, apart from the script values: the grids of
// the twelve month squares, the per-day tables (course lanes, busy counts,
// workload weights) and the geometry the drawing and the click share.
//  G1. A month square's grid starts at the day number (app/start/day.h) of
//      the Sunday on or before the month's 1st; January's is the year start,
//      index 0 of every per-day table.
//  T1. Every table has 372 days. A calendar event adds 1 to each of its
//      days inside the table; only those days are walked, so an event with
//      a far end date costs no more than one that ends in the year.
//  T2. A course's days are cut at each week end and month end; each piece
//      takes the lowest lane free over its days, courses in order of start.
//  T3. A day's weight is the mean of its courses' weights; the weights are
//      then spread so that the one furthest from 1 lands on 0.5 or 1.5.
//      When no day is away from 1 every weight is 0.
#include <vector>

namespace tavrin::views::year {

inline constexpr int kTableDays = 372;
inline constexpr int kCells = 42;

// G1: cell 0 of month `month` (1-12) of `year`.
double GridStart(int year, int month);
inline double YearStart(int year) { return GridStart(year, 1); }

// The weekday (0 Sunday) and month (1-12) of `count` days from `start`.
struct DayFacts {
    std::vector<int> weekday, month;
};
DayFacts FactsFrom(double start, int count);

// A shown course's first and last day.
struct CourseSpan {
    double start = 0, end = 0;
};
// T2: per table day its lanes, each the index into `courses` of the course
// using it or -1; every day has courses.size() lanes.
std::vector<std::vector<int>> PlaceLanes(const std::vector<CourseSpan>& courses, double viewStart,
                                         const DayFacts& facts);

// T1: adds the events [start, end] (start -1: no event) to `counts`.
struct EventSpan {
    double start = 0, end = 0;
};
void CountEvents(std::vector<double>& counts, const std::vector<EventSpan>& events, double viewStart);
// Adds each planned date inside the table to `counts`.
void CountDates(std::vector<double>& counts, const std::vector<double>& dates, double viewStart);

// T3: per day the weights of its courses (empty: no data) to the day's
// normalised weight; `lowest`, `highest` get the means' bounds (from 1, 0).
std::vector<double> NormaliseWeights(const std::vector<std::vector<double>>& perDay, double* lowest = nullptr,
                                     double* highest = nullptr);

// How far from the background toward the strongest colour a day's cell is
// painted (0 to 0.5 of the way to the accent).
double HeatAmount(bool events, double count, double busiest, double weight);

// The squares' geometry in room coordinates.
struct Geometry {
    double x = 0, y = 0, squareW = 0, squareH = 0, gap = 0, rowH = 0;  // rowH: event_height_max
    double Left(int m) const { return x + (m % 4) * (squareW + gap); }
    double GridTop(int m) const { return y + (m / 4) * (squareH + gap + 2 * rowH) + 2 * rowH; }
};
// A click: the month's title band (checked first, edges inclusive) or one
// of its 42 cells (right edge the seventh column, bottom edge cell 41).
struct Hit {
    int month = -1;
    bool title = false;
    int cell = -1;
};
Hit HitTest(const Geometry& g, double mx, double my);

// The hatching strokes of one weekday column from t1 to t2, cw wide.
struct Stroke {
    double x0, y0, x1, y1;
};
std::vector<Stroke> HatchColumn(double x0, double cw, double t1, double t2);

}  // namespace tavrin::views::year
