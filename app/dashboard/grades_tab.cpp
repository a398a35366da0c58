// The Grades tab: every course's average grade and graded count (the
// builder); per student a large gauge of the student's average and rows of
// course gauges (the drawer, each gauge a progress circle); a course's
// graded count on hover.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/tab_figures.h"
#include "app/dashboard/tabs_shared.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace {

using namespace tavrin::dashboard;
using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using tavrin::windows::Text;

// The side panel's colour of the student `user` (the last match), black
// when none matches.
VXRValue StudentColour(CInstance* self, CInstance* other, const std::string& user) {
    VXRValue colour = 0.0;
    const VXRValue selector = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
    // Without a live selector there is no list to read, so the colour stays black.
    if (!Live(self, other, selector)) return colour;
    const VXRValue list = TAVRIN_FIELD_OR(selector, list, kvl::Array{});
    for (int i = 0, n = Length(list); i < n; ++i) {
        // The record is element 2 of a list entry; one that is not live is passed over before its
        // fields are read.
        const VXRValue record = Elem(Elem(list, i), 2);
        if (Live(self, other, record) && Text(TAVRIN_FIELD_OR(record, username, "")) == user)
            colour = TAVRIN_FIELD_OR(record, color, 0.0);
    }
    return colour;
}

// Draws one gauge as two arcs that end at share and at 1.0: the first in the given colour, the
// second filling the rest of the turn with the track. A share of 0.25 colours the first quarter
// from the top, and the track takes the other three.
void Circle(CInstance* self, CInstance* other, double x, double y, double r, double share, const VXRValue& colour,
            const VXRValue& track, const std::string& label) {
    KVL_CALL_SCRIPT(sc_draw_progress_circle, x, y, r, kvl::Array{share, 1.0}, kvl::Array{colour, track}, label.c_str());
}

}  // namespace

// The Grades tab's rows, on its panel: grades_array (average, -1 none
// graded, -2 none counts), grades_username, grades_name,
// grades_course_name, grades_color and grades_count ([graded, counted]).
KVL_SCRIPT(sc_dashboard_grades_data) {
    KVL_ENTER_SCRIPT();
    VXRValue averages = kvl::Array{}, users = kvl::Array{}, names = kvl::Array{}, courses = kvl::Array{},
             colours = kvl::Array{}, counts = kvl::Array{};
    // One index serves all six arrays, so entry k of each belongs to the same course. The drawer
    // and the tooltip rely on this when they carry a course index from one array to another.
    int n = 0;
    ForEachCourse(self, other, [&](const CourseFile& c) {
        const CourseGrade g = GradeOf(GradeItemsOf(tavrin::StoredCourseItems(tavrin::FileReader(c.text))));
        colours(n) = c.colour;
        users(n) = c.student.folder.c_str();
        names(n) = TAVRIN_FIELD_OR(c.student.record, name, "");
        courses(n) = c.name.c_str();
        // Graded comes first and counted second, the order in which the tooltip reads them.
        counts(n) = kvl::Array{double(g.graded), double(g.counted)};
        averages(n) = g.average;
        ++n;
    });
    KVL_SELF(grades_array) = averages;
    KVL_SELF(grades_username) = users;
    KVL_SELF(grades_name) = names;
    KVL_SELF(grades_course_name) = courses;
    KVL_SELF(grades_color) = colours;
    KVL_SELF(grades_count) = counts;
    return result;
}

// (panel, start y) The Grades tab's content; the y below it.
KVL_SCRIPT(sc_draw_dashboard_grades) {
    KVL_ENTER_SCRIPT();
    // The start is kept so that the end of the script can tell whether any student moved y.
    const double y0 = Num(KVL_ARG(1));
    double y = y0;
    const double w = LAYOUT_SELF(w), hm = Mid(self), eh = E(self), shownH = LAYOUT_SELF(h);
    // Only what reaches the visible area is drawn; the layout and
    // area_drawn take in everything.
    const auto seen = [&](double top, double bottom) { return bottom >= 0 && top <= shownH; };
    const double large = 2.5 * hm, Rs = 2 * hm, G = 2 * eh;
    const VXRValue grades = TAVRIN_SELF_OR(grades_array, kvl::Array{});
    const VXRValue users = TAVRIN_SELF_OR(grades_username, kvl::Array{});
    const VXRValue names = TAVRIN_SELF_OR(grades_name, kvl::Array{});
    const VXRValue courses = TAVRIN_SELF_OR(grades_course_name, kvl::Array{});
    const VXRValue colours = TAVRIN_SELF_OR(grades_color, kvl::Array{});
    const VXRValue track = KVL_CALL(merge_color, KVL_GLOBAL(primary), KVL_GLOBAL(accent), KVL_GLOBAL(alpha_highlight));
    const int N = Length(grades);
    const auto grade = [&](int k) { return Num(Elem(grades, k)); };
    const auto user = [&](int k) { return Text(KVL_CALL(string, Elem(users, k))); };
    const auto width = [&](const std::string& s) { return Num(KVL_CALL(string_width, s.c_str())); };
    VXRValue area = kvl::Array{};
    int hovers = 0;
    // The student whose block is open. The circle of that student is drawn only on the pass that
    // meets the next one, from shown, B and rowCount as they were left.
    std::string previous;
    std::vector<int> shown;
    size_t rowCount = 0;
    double B = y;
    // One pass more than there are courses: pass N has no course and only closes the last
    // student's block.
    for (int i = 0; i <= N; ++i) {
        const std::string u = i < N ? user(i) : std::string();
        // A student's further courses were gathered on the pass of the first one, so they are
        // skipped. This needs the courses of one student to stand next to each other; a student
        // who came back later in the arrays would get a second block.
        if (i > 0 && u == previous) continue;
        if (!shown.empty()) {
            // The student circle.
            double sum = 0;
            // Courses with -1 stay out of both sum and count, so grades of 80, -1 and 90 average
            // 170 / 2 = 85. Courses with -2 were kept out of shown.
            int count = 0;
            for (int k : shown)
                if (grade(k) != -1) {
                    sum += grade(k);
                    ++count;
                }
            double r = large;
            std::string title = "Average Grade";
            // With a single course the student's circle stands for that course: the small radius,
            // the course's name as title, and a hover area, which the large average circle does
            // not get.
            if (shown.size() == 1) {
                r = Rs;
                title = Text(KVL_CALL(string, Elem(courses, shown[0])));
                area(hovers++) = kvl::Array{std::floor(w / 2), B + r, Rs, double(shown[0])};
            }
            if (seen(B, B + 2 * r + 5 + eh)) {
                const std::string label =
                    count == 0 ? (r == large ? "No grades\nyet" : "No\ngrades\nyet") : GradeLabel(sum / count);
                Circle(self, other, std::floor(w / 2), B + r, r, count == 0 ? 0.0 : sum / count / 100,
                       StudentColour(self, other, previous), track, label);
                // Drawing the gauge leaves left alignment, the main font and the inverse colour
                // set, so the title only has to set its alignment again.
                KVL_CALL(draw_set_halign, fa_center);
                KVL_CALL(draw_text, std::floor(w / 2), B + 2 * r + 5, title.c_str());
                KVL_CALL(draw_set_halign, fa_left);
            }
            // y still stands at B here, because the course rows were laid out with their own Y. It
            // now moves past the circle, its title and the rows, seen or not, so the returned
            // height does not depend on what was visible.
            y += (2 * r + 5 + eh + 5) + double(rowCount) * (2 * Rs + 5 + eh + 5);
        }
        // Reset for each student, since one with a single course or none adds no rows and would
        // otherwise inherit the count of the student before.
        rowCount = 0;
        if (i == N) break;
        shown.clear();
        previous = u;
        if (i != 0) {
            KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
            if (seen(y, y + hm))
                KVL_CALL(draw_line_width, 2 * hm, std::floor(y + hm / 2), w - 2 * hm, std::floor(y + hm / 2), 3);
            y += hm;
        }
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
        if (seen(y, y + eh)) KVL_CALL(draw_text, std::floor(w / 2), y, Elem(names, i));
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_left);
        y += eh + 5;
        B = y;
        // Courses with -2 are left out altogether. A student who has no others keeps the name
        // line, but shown stays empty and the next pass draws no circle.
        for (int j = i; j < N && user(j) == u; ++j)
            if (grade(j) != -2) shown.push_back(j);
        // A single course is drawn by the next pass as the student's circle, so it needs no row.
        if (shown.size() == 1) continue;

        // The course rows.
        double Y = B + 2 * large + 5 + eh + 5 + Rs;
        // At least one per row, or first would not advance in a very narrow panel. With w = 1000,
        // a radius of 80 and a gap of 40, 990 / 200 = 4.95 gives 4 circles.
        const size_t perRow = size_t(std::max(std::floor((w - 10) / (2 * Rs + G)), 1.0));
        for (size_t first = 0; first < shown.size(); first += perRow) {
            const size_t c = std::min(perRow, shown.size() - first);
            ++rowCount;
            // The free width is shared by the c + 1 gaps before, between and after the circles.
            // Four circles of radius 80 in w = 1000 leave 990 - 640 = 350, so 70 for each gap; a
            // shorter last row gets wider gaps.
            const double s = (w - 10 - double(c) * 2 * Rs) / double(c + 1);
            double x = 0;
            for (size_t q = first; q < first + c; ++q) {
                const int k = shown[q];
                x += s;
                const double cx = std::floor(x + Rs);
                // The area goes in ahead of the visibility test; moved below it, courses out of
                // view would drop out of area_drawn.
                area(hovers++) = kvl::Array{cx, Y, Rs, double(k)};
                x += 2 * Rs;
                if (!seen(Y - Rs, Y + Rs + 5 + eh)) continue;
                std::string label = GradeLabel(grade(k));
                if (label == "-1%") label = "No\ngrades\nyet";
                Circle(self, other, cx, Y, Rs, grade(k) / 100, Elem(colours, k), track, label);
                KVL_CALL(draw_set_halign, fa_center);
                // Neighbouring centres in a row are 2 * Rs + s apart; the room passed for the name
                // is 10 less than that.
                const std::string name =
                    CircleName(Text(KVL_CALL(string, Elem(courses, k))), 2 * Rs + s - 10, width);
                KVL_CALL(draw_text, cx, Y + Rs + 5, name.c_str());
                KVL_CALL(draw_set_halign, fa_left);
            }
            Y += 2 * Rs + 5 + eh + 5;
        }
    }
    KVL_SELF(area_drawn) = area;
    // y is unchanged only when there were no entries, because each student adds at least a name
    // line.
    if (y == y0) KVL_CALL_SCRIPT(sc_draw_dashboard_nothing);
    KVL_RETURN(y);
}

// The Grades tab's tooltip: the course name and graded count of the course
// circle under the pointer.
KVL_SCRIPT(sc_draw_dashboard_grades_end) {
    KVL_ENTER_SCRIPT();
    // Area entries do not include the offset px, py, so it is added before the test. The result is
    // the course index stored as element 3, or -1 for a miss.
    const auto hit = [&](const VXRValue& e, double mx, double my, double px, double py) {
        const bool in = Flag(KVL_CALL(point_in_circle, mx, my, px + Num(Elem(e, 0)), py + Num(Elem(e, 1)), Num(Elem(e, 2))));
        return in ? int(Num(Elem(e, 3))) : -1;
    };
    DrawAreaTooltip(self, other, hit, [&](int g) {
        const VXRValue count = Elem(TAVRIN_SELF_OR(grades_count, kvl::Array{}), g);
        const auto text = [&](const VXRValue& v) { return Text(KVL_CALL(string, v)); };
        return HoverTip{text(Elem(TAVRIN_SELF_OR(grades_course_name, kvl::Array{}), g)) + "\n" + text(Elem(count, 0)) +
                            " out of " + text(Elem(count, 1)) + " graded",
                        Elem(TAVRIN_SELF_OR(grades_color, kvl::Array{}), g)};
    });
    return result;
}

// (x, y, r, values, colours, text) One gauge: a ring of arcs ending at the
// values (fractions of a turn, clockwise from the top) in their colours,
// painted into a picture that the ring shader keeps to the disc of radius
// r, and the text in its middle.
KVL_SCRIPT(sc_draw_progress_circle) {
    KVL_ENTER_SCRIPT();
    const double x = Num(KVL_ARG(0)), y = Num(KVL_ARG(1)), r = Num(KVL_ARG(2));
    const VXRValue values = KVL_ARG(3), colours = KVL_ARG(4), text = KVL_ARG(5);
    // t is the ring's thickness and R the reach of the wedges, half a thickness beyond r. The
    // outer edge of a wedge is a straight chord that dips inside R between its corners, and the
    // extra reach makes room for that dip. For r = 80, t is 16 and R is 88.
    const double t = std::floor(r / 5), R = r + t / 2;
    const VXRValue picture = KVL_CALL(surface_create, std::trunc(2 * r), std::trunc(2 * r));
    KVL_CALL(surface_set_target, picture);
    KVL_CALL(draw_clear, KVL_GLOBAL(primary));
    std::vector<double> ends;
    for (int i = 0, n = Length(values); i < n; ++i) ends.push_back(Num(Elem(values, i), std::nan("")));
    // Turns an angle in degrees into a coordinate at distance R from the picture's centre. Taking
    // off 90 puts 0 at the top, and as y grows downwards the angle runs clockwise: 0 gives (r, r -
    // R), 90 gives (r + R, r).
    const auto at = [&](double a, bool cosine) {
        const double rad = (a - 90) * M_PI / 180;
        return r + (cosine ? std::cos(rad) : std::sin(rad)) * R;
    };
    // A start value that is no index into the colours, so that the first wedge sets its colour.
    size_t arc = size_t(-1);
    for (const Wedge& wedge : RingWedges(ends, Num(KVL_CALL(math_get_epsilon)))) {
        if (wedge.arc != arc) {
            arc = wedge.arc;
            KVL_CALL(draw_set_colour, Elem(colours, int(arc)));
        }
        KVL_CALL(draw_triangle, r, r, at(wedge.from, true), at(wedge.from, false), at(wedge.to, true), at(wedge.to, false),
                 false);
    }
    // The wedges reach the centre, so a disc in the background colour has to follow them to cover
    // their inner part and leave the ring.
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_circle, r - 1, r - 1, r - t, false);
    // The picture must stop being the target before it can be drawn itself.
    KVL_CALL(surface_reset_target);
    KVL_CALL(shader_set, double(assets::shader::sh_progress_ring));
    KVL_CALL(draw_surface, picture, std::floor(x - r) + 1, std::floor(y - r) + 1);
    KVL_CALL(shader_reset);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, x, y, text);
    // Alignment and font are state shared with later draw calls, so they are put back; the Grades
    // tab's own drawing counts on it.
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    // A surface is not released by itself, and one is created for each gauge drawn, so without
    // this call memory use would grow with each draw.
    KVL_CALL(surface_free, picture);
    return result;
}
