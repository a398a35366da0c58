#pragma once
// The scheduler's planning kernels over PlannerData (scheduler_types.h), in
// the order a planning run uses them:
//
//  S1. ComputeFreeTime: the day range (ComputeCourseRange), the chore
//      occurrences of the range, every course's free time (the school day
//      less breaks, blocking events and chores, gaps shorter than the
//      shortest slot dropped) and day weights (year x week curves, times the
//      course curve for automatic courses), the school-wide free time and the
//      minutes left per day (ComputeTimeLeft).
//  S2. PlanAutomatic / PlanManual per course, then CatchUp; SetTimes places
//      every planned day's work at clock times. Replan runs them in the
//      pipeline's order.
//  S3. Breaks are applied in order of their start (a stable sort); a trailing
//      value without its pair is ignored.
//  S4. A curve whose rows are not two numbers reads as no curve (the flat
//      neutral curve); every other stored curve is used as it stands.
//      Curves are evaluated on a path object of the runtime's own, local to
//      the run: the path table does not grow.
//  S5. Days outside the per-day arrays have no free time and no balance:
//      nothing is read or written there, a row planned on such a day keeps
//      its date; the manual planner's search ends at the end of the range
//      or past it.
//  S6. A segment of the automatic planner whose items all have 0 minutes
//      gives every item the share 0: they finish at the first interval
//      visited (no 0/0 fraction).
//  S7. Same-date chore pairs keep table order (a stable sort).
//  S8. A manual course with every weekday off counts no date in the range's
//      walk (which would not end otherwise).
//  S9. Entries of rows the item table lacks are not placed.
//  S10. Weekdays, days of the year and of the month come from the runtime's
//      date functions (as date_get_weekday and its kin give them, in local
//      time unless switched), read once per date of the range.
#include <memory>
#include <vector>

#include "app/scheduler/scheduler_types.h"

namespace tavrin {

// Expands the chores of `user` over first..last (inclusive) into `out`.
void ExpandChores(const std::vector<ChoreRow>& chores, const std::string& user, double first, double last,
                  double school_start, double school_end, const Tolerance& t, std::vector<ChoreOccurrence>& out);
void ExpandChores(PlannerData& w, double first, double last);

// earliest and latest of the considered courses (`editing` first, then all).
void ComputeCourseRange(PlannerData& w);
// time_left from the school-wide free time; empty without a range.
void ComputeTimeLeft(PlannerData& w);
// S1; stops after the range when there is none (earlier tables stay).
void ComputeFreeTime(PlannerData& w);

// The weight of a curve at position p (0 its start, 1 its end), S4:
// (skew_h / 2 - y) / skew_h + sensitivity.
class CurveWeight {
public:
    CurveWeight(const Curve& curve, double skew_h, double sensitivity);
    ~CurveWeight();
    CurveWeight(const CurveWeight&) = delete;
    CurveWeight& operator=(const CurveWeight&) = delete;
    double Y(double p) const;
    double At(double p) const { return (m_h / 2 - Y(p)) / m_h + m_sensitivity; }

private:
    struct Path;
    std::unique_ptr<Path> m_path;
    double m_h, m_sensitivity;
};
bool CurveUsable(const Curve& curve);

void PlanAutomatic(PlannerData& w, Course& c);
void PlanManual(PlannerData& w, Course& c);
// `index`: the course's position in w.courses (for the catch-up list).
void CatchUp(PlannerData& w, Course& c, int index);
void SetTimes(PlannerData& w);

// The pipeline's planning part: free time (when `free_time`) or the minutes
// left (when only `replan`), then, when `replan`, every course of the panel
// planned, its planned dates copied to column 11 and caught up, and the
// clock times. True when some course got no planned date at all (the
// "Scheduling error" dialog).
bool Replan(PlannerData& w, bool free_time, bool replan);

}  // namespace tavrin
