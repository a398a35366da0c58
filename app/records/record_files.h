#pragma once
// The readers of the settings files of an account (preferences.info,
// view.info, icals.info, profile.img) and of the installation (state.info),
// from the file's bytes to the values they hold, and the preferences file's
// outer form. Each reader follows data_file.h F3: what a file does not hold,
// in the right kind, is absent here and the setting keeps its value.
//
//  P1. preferences.info is the JSON text enciphered (text_cipher.h) and then
//      escaped (server_text.h); reading undoes both before decoding.
//  P2. "ui" of exactly four elements is the older layout [accent, font size,
//      gamify, course word]; any other length the current one [accent, font
//      size, gamify, dark mode, course word]. Elements are read by position:
//      one missing or of the wrong kind leaves its setting alone, and so do
//      the elements "time" lacks.
//  P3. "breaks", the three curves, "grade_ranges" and "permissions" are taken
//      only when every element has its kind (numbers; grade rows number,
//      number, text); otherwise the key counts as missing. A curve keeps its
//      whole points (x, y) and the grade table its whole rows: a trailing
//      part of a point or row is dropped.
//  V1. view.info's "view" names a start room by its name (the caller checks
//      that it is one of the view rooms); "days" and the view date are
//      numbers, the display types texts, "show courses" a number.
//  W1. state.info's "window" is taken only when it holds four numbers and the
//      width and height are above 0. "version" and "color" are numbers, the
//      sync id a text or a number.
//  C1. icals.info's ids are its text elements, in order; others are passed
//      over.
//  D1. Each reader's `damaged` (or ...Decodes) is data_file.h F6 for its
//      file: another kind under a key it takes, or an element (not null) of
//      a kind P2, P3, V1 or C1 does not take: a value the reader leaves.
//  G1. profile.img: the text of "main" element 0 when the file is a JSON
//      object; a file that is no JSON object is the older layout, the whole
//      line being the picture text. An object without such a text holds no
//      picture. The picture text is still escaped (server_text.h).
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tavrin {

// P1.
std::string PreferencesFileText(std::string_view json);
std::string PreferencesJson(std::string_view fileText);

struct GradeRange {
    double lower = 0, upper = 0;
    std::string text;
};
using CurvePoints = std::vector<std::pair<double, double>>;

struct PreferencesRead {
    bool failed = false;   // data_file.h FileReader::Failed: nothing read
    bool damaged = false;  // D1
    bool hasUi = false, uiOlderLayout = false;
    std::optional<double> accent, fontSize, gamify, darkMode;
    std::optional<std::string> terminology;
    // "time": weekday flags 0-6, school start, end, shortest slot.
    bool hasTime = false;
    std::array<std::optional<double>, 10> time;
    std::optional<std::vector<double>> breaks;
    std::optional<CurvePoints> skewYear, skewCourse, skewWeek;
    std::optional<std::vector<GradeRange>> gradeRanges;
    std::optional<std::vector<double>> permissions;
};
// P1-P3 over the file's bytes.
PreferencesRead ReadPreferences(std::string_view fileText);

struct ViewRead {
    bool failed = false;   // data_file.h FileReader::Failed: nothing read
    bool damaged = false;  // D1
    bool hasView = false;
    std::optional<std::string> roomName;
    std::optional<double> days, viewDate;
    std::optional<std::string> dayDisplayType, yearDisplayType;
    std::optional<double> showYearCourses;
};
// V1.
ViewRead ReadView(std::string_view fileText);

using NumberOrText = std::variant<double, std::string>;
struct StateRead {
    std::optional<std::array<double, 4>> window;  // x, y, width, height
    std::optional<double> version, darkMode;
    std::optional<NumberOrText> syncId;
};
// W1.
StateRead ReadState(std::string_view fileText);

// C1: nullopt when the file has no "icals" list.
std::optional<std::vector<std::string>> ReadIcalIds(std::string_view fileText);
// D1.
bool IcalsFileDecodes(std::string_view fileText);

// G1.
std::optional<std::string> ReadProfilePicture(std::string_view fileText);

// The files of a backup, in the order of a breadth-first walk of the folders
// the index gives (files of a folder in index order, its subfolders after
// them): every indexed path but those whose name holds
// "backup_of_everything". The caller keeps those that exist.
std::vector<std::string> BackupPaths(const std::vector<std::string>& index, std::string_view slash);

}  // namespace tavrin
