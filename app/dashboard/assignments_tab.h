#pragma once
// What the Assignments tab decides per row, apart from drawing: which of
// the five marking filters let a row through and how their buttons are
// titled, and the mark a row's grade field stands for.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::dashboard {

// The five filter keys, in the order of their buttons.
inline constexpr std::string_view kFilterKeys[] = {"all", "not_marked", "marked", "overdue", "needs_marking"};

struct MarkState {
    bool completed = false;
    bool overdue = false;
    double grade = -1;
};

// Whether filter `key` shows the row; a key that is none of the five shows
// nothing.
bool FilterPasses(std::string_view key, const MarkState& row);

// "All (3)", "Needs Marking (0)", ...; nothing for a key that is none of
// the five.
std::optional<std::string> FilterTitle(std::string_view key, long count);

// The mark of a grade field's text: -1 for an empty text, the number typed
// otherwise, a number above 100 taken as 100 (the field holds up to three
// digits); nothing for a text that is no number.
std::optional<double> FieldGrade(std::string_view text);

// What places a shown row in the drawer's list: its student's username and
// its course's text.
struct RowKeys {
    std::string student, course;
};
// Where the drawer puts a shown row, from the top of the list: its block
// starts at `top` with a separator line (a new student but the first), a
// student header (a new student) and a course bar (a new course, or a new
// student), one after another, and the row's own band starts at `y`.
struct RowPlace {
    double top = 0, y = 0;
    bool separator = false, header = false, bar = false;
};
// Each row's place, in order (separator `mid` high, header e + 5, bar and
// row e high with 5 below); `height` gets the whole list's.
std::vector<RowPlace> PlaceRows(const std::vector<RowKeys>& rows, double e, double mid, double& height);
// The places [first, last) whose blocks may reach the band (0, h) when the
// list of `height` starts at `start`: every block that reaches it, and at
// most one more at each end.
std::pair<size_t, size_t> PlacesInView(const std::vector<RowPlace>& places, double height, double start, double h);

}  // namespace tavrin::dashboard
