// The planning part of a scheduler run, in the pipeline's order.
#include "app/scheduler/scheduler.h"

namespace tavrin {

// Refreshes the minutes left, plans the panel's courses in turn, so that minutes a manual course
// takes are gone for the next, and places clock times last.
bool Replan(PlannerData& w, bool free_time, bool replan) {
    const Tolerance& t = w.tolerance;
    if (free_time)
        ComputeFreeTime(w);
    else if (replan)
        ComputeTimeLeft(w);
    if (replan) w.catch_up.clear();
    if (t.Eq(w.earliest, -1) || t.Eq(w.latest, -1) || !replan) return false;
    bool unplanned = false;
    for (int ci : w.panel) {
        if (ci < 0 || size_t(ci) >= w.courses.size()) continue;
        Course& c = w.courses[size_t(ci)];
        if (c.Automatic())
            PlanAutomatic(w, c);
        else
            PlanManual(w, c);
        // Rows beyond a partly filled plan keep their earlier planned date; only a course with
        // rows but no date at all sets the flag.
        for (size_t j = 0; j < c.content.size(); ++j) {
            if (j < c.plan.dates.size())
                c.content[j].planned = c.plan.dates[j];
            else if (c.plan.dates.empty())
                unplanned = true;
        }
        CatchUp(w, c, ci);
    }
    SetTimes(w);
    return unplanned;
}

}  // namespace tavrin
