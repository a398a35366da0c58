#pragma once
// What the Assignments tab decides per row, apart from drawing: which of
// the five marking filters let a row through and how their buttons are
// titled, and the mark a row's grade field stands for.
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tavrin::dashboard
