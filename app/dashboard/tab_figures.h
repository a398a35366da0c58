#pragma once
// The arithmetic of the Progress and Grades tabs, apart from drawing: a
// course's time-weighted progress, a course's average grade, the gauge's
// label and wedges, and the shortening of bar and circle labels to a width.
//  T1. A course's span runs from its first day to the day after the latest
//      planned day of its items (never before the first day + 1).
//  T2. The complete-until day is taken over the completed items before the
//      first incomplete one (in item order), counting only those planned
//      strictly before that item's planned day; it never moves after.
//  T3. A course with no expected time has a done share and both days 0.
//  T4. An item without a planned day counts its time but moves no day; if
//      it is the first incomplete one it closes the run where it stands.
//  T5. Averages are plain means of the grades of the counted, graded items
//      (mark weight not 0, grade 0 or more); -1 when counted items exist but
//      none is graded, -2 when none counts.
//  T6. A course's items as stored decide their marks by the script's
//      comparisons: a mark weight that is no number (a text, or none in a
//      short row) is not 0, so the item counts; a grade that is no number is
//      not 0 or more, so the item is not graded.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/records/account_files.h"

namespace tavrin::dashboard {

struct ProgressItem {
    // Expected time; negative (only a damaged or hand-made file holds one)
    // taken as 0, or the done share would leave 0 to 1.
    double minutes = 0;
    bool done = false;
    std::optional<double> planned;  // the planned day
};
struct CourseProgress {
    double share = 0;          // 0 to 1
    double completeUntil = 0;  // exclusive day, or 0
    double partly = 0;         // exclusive day, or 0
    double end = 0;            // exclusive end of the span
};
// T1-T4.
CourseProgress ProgressOf(double firstDay, const std::vector<ProgressItem>& items);

struct GradeItem {
    double weight = 0;
    double grade = -1;
};
struct CourseGrade {
    double average = -2;  // T5
    int graded = 0, counted = 0;
};
CourseGrade GradeOf(const std::vector<GradeItem>& items);
// T6: each item's mark weight (value 4) and grade (value 9).
std::vector<GradeItem> GradeItemsOf(const std::vector<tavrin::StoredItem>& items);

// The label of an average: rounded to one tenth (halves to the even tenth),
// a whole result without decimals ("87%"), else one decimal ("87.5%").
std::string GradeLabel(double v);

// A done share as the whole percent its label shows: floor(share * 100),
// 0 for a share that is no number (a course whose times overflow), kept
// within 0 to 100.
int WholePercent(double share);

using TextWidth = std::function<double(const std::string&)>;
// A course bar's label "<title> <p>%", the title cut from its end (then
// trimmed and followed by "... ") while the label is wider than limit; an
// empty title gives "<p>%"; a title used up stops the cutting.
std::string BarLabel(const std::string& title, int percent, double limit, const TextWidth& width);
// A course circle's name, cut from its end and trimmed with "..." after it
// while wider than limit; "..." once the name is used up.
std::string CircleName(const std::string& name, double limit, const TextWidth& width);

// One wedge of a gauge: the arc it belongs to and its angles in degrees
// (0 at the top, clockwise).
struct Wedge {
    size_t arc = 0;
    double from = 0, to = 0;
};
// The wedges of arcs ending at values (fractions of a turn), each at most 15
// degrees, one running angle for all arcs, none past a whole turn; a value
// not beyond the running angle (by more than epsilon) or not a number draws
// nothing.
std::vector<Wedge> RingWedges(const std::vector<double>& values, double epsilon);

// The runtime's text trim: spaces, tabs and line breaks off both ends.
std::string Trimmed(const std::string& s);

}  // namespace tavrin::dashboard
