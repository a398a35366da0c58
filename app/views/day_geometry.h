#pragma once
// The day/week view's arithmetic, free of the runtime: which days are shown,
// the header's title and hour axis, the rows of the calendar-event blocks in
// the all-day strip, the hours outside school and the hatching of a band.
//
//  G1. A view shows one day or seven: any other count (a damaged view file)
//      is taken as seven.
//  G2. A school day of zero or negative length cannot be a scale: the view
//      is then shown and laid out as the whole day (zoom "24").
//  G3. A band or interval of no width is drawn as nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::views {

// G1.
int ShownDays(double days);

// The first shown day: the Monday on or before `day` in the week view, the
// day itself in the day view. `day` is a whole day number, `weekday` its
// weekday (0 = Sunday).
double FirstShownDay(double day, int weekday, int days);

// Whether the single-day axis is the whole day: zoom "24", or G2.
bool WholeDayAxis(bool zoom24, double schoolStart, double schoolEnd);

// The number as the runtime's string() writes it: plain digits when whole,
// two decimals otherwise.
std::string NumberText(double v);

// The layout order key of a calendar-event block: the number start +
// 0.9 / length + order * 100 as text, then the title.
std::string EventSortKey(double startDate, double endDate, double order, std::string_view title);

// One drawn part of a calendar-event block (the entries of draw_array).
struct EventPart {
    double x = -1, y = 0, w = 0;
    bool left = false, right = false;
    double row = 0, first = 0, last = 0;
};

struct RowGeometry {
    int days = 7;
    double viewStart = 0;
    double width = 950;      // the strip's w
    double minuteW = 0;      // the strip's minute_w (single day)
    double heightMin = 10;   // event_height_min
    double heightMax = 20;   // event_height_max
    int itemsMax = 24;
    bool wholeDay = true;    // the single-day axis spans 1440 minutes
    double schoolStart = 480, schoolEnd = 900;
};

// The week layout of one block over the occupancy masks (one per shown day,
// bit r = row r taken); `thin` blocks take one row, others two.
std::vector<EventPart> LayoutWeek(double startDate, double endDate, bool thin, const RowGeometry& g,
                                  std::vector<uint64_t>& fill);

// An event of the single-day layout: its dates and minutes and its part
// (row < 0: none yet).
struct DayEvent {
    double startDate = 0, endDate = 0, startTime = 0, endTime = 0;
    bool barsOnly = false;
    bool placed = false;
    double row = 0;
};

// The minutes of an event on `date`.
void MinutesOn(const DayEvent& e, double date, double* t0, double* t1);

// The single-day layout of `e` against the events laid out before it.
std::vector<EventPart> LayoutSingle(const DayEvent& e, const std::vector<const DayEvent*>& earlier,
                                    const RowGeometry& g);

// The day/week title: the first wording that fits `free` (measured by
// `width` in the title font), else the last one tried. `fields` are the
// names of the start and end days.
struct TitleNames {
    std::string month_s, month_e, month3_s, weekday_s, weekday3_s;
    int day_s = 1, day_e = 1, year_s = 2000, year_e = 2000;
};
std::vector<std::string> TitleWordings(const TitleNames& n, bool week);
std::string ChooseTitle(const std::vector<std::string>& wordings, double free,
                        const std::function<double(const std::string&)>& width);

// One hour label of the single-day header.
struct HourLabel {
    int hour = 0;
    std::string text;
    int align = 1;  // 0 left, 1 centre, 2 right
    double px = 0;
};
std::string HourText(int hour);
// The labels over [h0, h1] hours along x .. x + w; `labelW` is the width of
// "12PM" in the label font.
std::vector<HourLabel> HourLabels(double x, double w, double h0, double h1, double labelW);

// The intervals outside school in minutes, [a0, b0, a1, b1, ...], from the
// school day and the breaks [s, e, s, e ...].
std::vector<double> NonSchoolIntervals(double schoolStart, double schoolEnd, const std::vector<double>& breaks);

// A hatching line of a band.
struct Line {
    double x0, y0, x1, y1;
};
// The 45 degree lines of the band x0 .. x0 + bw over 0 .. hh, 10 apart (G3).
std::vector<Line> HatchLines(double x0, double bw, double hh);

}  // namespace tavrin::views
