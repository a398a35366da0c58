#pragma once
// The time picker's plain calculations: the 12-hour value and minutes after
// midnight, the dial's snapping of a pointer direction to hours and
// minutes, the hand's direction, the label table and the dial's places.
//  T1. (hour, minute, pm) is (hour mod 12) * 60 + minute minutes after
//      midnight, plus 720 for pm; t loads as hour ((t div 60) + 11) mod 12
//      + 1, minute t mod 60, pm t div 60 >= 12. The end of the day, 1440,
//      loads as 12:00 AM marked `endOfDay` and reads back as 1440 while the
//      mark stands (a midnight end is not turned into noon by opening it).
//  T2. Directions are degrees from the centre to the pointer, 0 right, 90
//      up, in [0, 360); a snap rounds d / step to the nearest whole number,
//      halves to even, times step (0..360).
//  T3. Hour of a 30-degree snap s: ((12 - s/30 + 2) mod 12) + 1; minute of
//      a snap s: (60 - s/6 + 15) mod 60. The hand of an hour is 90 - 30 h,
//      of a minute 90 - 6 m.
//  T4. Label row k belongs to the position k steps clockwise from the top:
//      hour text ((k + 11) mod 12) + 1, minute text 5k in two digits.
//  T5. Places (room pixels, edges inside): the dial box centred under the
//      text row with a gap, the face a circle of radius w/2 at the foot of
//      the box, the AM and PM click boxes 30 x 20 beside the face's axis at
//      the box's top.
#include <string>

namespace tavrin::pickers {

struct ClockTime {
    double hour, minute;
    bool pm, endOfDay;
};
ClockTime TimeOfMinutes(double t);                                         // T1
double MinutesOfTime(double hour, double minute, bool pm, bool endOfDay);  // T1

double Direction(double cx, double cy, double px, double py);  // T2
double Snap(double direction, double step);                    // T2
double HourOfSnap(double s);                                   // T3
double MinuteOfSnap(double s);                                 // T3
inline double HandOfHour(double hour) { return 90 - 30 * hour; }
inline double HandOfMinute(double minute) { return 90 - 6 * minute; }
std::string DialLabel(int k, bool minutes);  // T4

struct DialLayout {
    double x0, y0, w, h, cx, cy;
};
DialLayout DialLayoutFor(double x, double y, double wMin, double hMin, double gap, double w, double h);  // T5
bool InDialBox(const DialLayout& l, double px, double py);
bool OnFace(const DialLayout& l, double px, double py);
bool InAmBox(const DialLayout& l, double px, double py);
bool InPmBox(const DialLayout& l, double px, double py);
// Within `radius` of (cx, cy), the boundary included.
bool WithinRadius(double px, double py, double cx, double cy, double radius);

}  // namespace tavrin::pickers
