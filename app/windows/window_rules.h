#pragma once
// The plain rules of the full window (ob_window in its window rooms): its
// size and corner per room, the settings page list, the time pickers'
// minutes, the school-hours clamps, the breaks the commit stores, the
// curves the workload editors load, the grade-range warning, the version
// line, and what the add-student and add-calendars windows accept and send.
// The window's event code is a shell over these.
//
//  W1. Sizes: E the row height, M the middle height, S the curve height,
//      H = M + 3S + 18E + 5. Every window room caps the width at the
//      room's width less 20 and the height at the room's height less 2E, so
//      that at a large font size the footer stays in the room; a capped
//      window lays its content out for the size it got (the about box's
//      picture is as much smaller as the window is lower; the settings
//      pages scroll). The settings window is a caption
//      line higher (5 + the height of a line of the main font), so that the
//      captions under its last curve keep clear of the footer buttons.
//  W2. The corner: x = max(0, floor((room w - w) / 2)), y = max(E,
//      floor((room h - h) / 2)): a window wider than the room starts at its
//      left edge, and one higher than the room starts a row below its top.
//  W3. Breaks: the enabled rows' pairs [start, start + duration] ordered by
//      start (rows with equal starts keep their row order), then swept once:
//      a pair that starts at or before the end of the pair kept before it
//      is joined to it, so every overlap is merged, however the rows lie.
//  W4. A calendar id names the file {user}/{id}_new.ics: it is refused when
//      empty, when it holds "/", "\", "..", a NUL or a control byte, or when
//      it starts with ".".
//  W5. The create-student body escapes every value it carries but the
//      address, which the e-mail test already keeps free of the four
//      escaped characters; the account stays in its path form
//      user(password), both parts escaped.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::windows {

// The window rooms, by their index in the data file.
inline constexpr int kRoomAbout = 0;
inline constexpr int kRoomAddCalendars = 2;
inline constexpr int kRoomAddStudent = 3;
inline constexpr int kRoomAccount = 5;
inline constexpr int kRoomChoreEditor = 8;
inline constexpr int kRoomCourseEditor = 9;
inline constexpr int kRoomCatchUp = 11;
inline constexpr int kRoomSettings = 13;
inline constexpr int kRoomPrint = 14;

struct WindowMetrics {
    double E = 0, M = 0, S = 0;
    double roomW = 0, roomH = 0;
    double aboutTextW = 0;      // string_width of 17 capital M
    double permissionsTextW = 0;  // string_width("Student Permissions")
    double captionH = 0;          // 5 + string_height("M"): a curve's caption line under it
    bool notABrowser = true;
};

struct WindowSize {
    double w = 0, h = 0;
    bool keepsStart = false;  // w_start, h_start are kept (rooms 8, 9, 11, 14)
};

// W1; nullopt for a room that is no window room.
std::optional<WindowSize> SizeForRoom(int room, const WindowMetrics& m);

// The about box: its picture's side in a window of its full height, the
// full height, and the side in a window of w x h (W1: smaller by what the
// window lacks of its full height, and never wider than the window less 10).
inline constexpr double kAboutPicture = 256;
double AboutHeight(const WindowMetrics& m);
double AboutPictureSide(double windowW, double windowH, const WindowMetrics& m);
// The version line's distance below the window's top: under the picture of
// the side the window's height leaves it, so a window of its full height
// shows it where it stands however narrow the window makes the picture.
double AboutLineTop(double windowH, const WindowMetrics& m);

// The add-student window fitted to its welcome field, which starts `top`
// below the window's top and keeps `below` under it: the field as high as
// its rows (`rowsH`, rows of `rowH`), the window to the field. The window
// keeps within the room and a row clear of its bottom (`roomH`, with the
// window's top at `windowY`) and never higher than the cap of W1; a field
// whose rows need more than that holds as many whole rows as the window
// has room for (one at the least) and scrolls the others.
struct WelcomeFit {
    double field = 0, window = 0;
};
WelcomeFit FitWelcome(double top, double below, double rowsH, double rowH, double windowY, const WindowMetrics& m);

struct Corner {
    double x, y;
};
// W2.
Corner CentredCorner(double w, double h, double roomW, double roomH, double eventHeightMax);

// The settings pages offered, in their order.
struct PageListInputs {
    bool student = false;
    bool loadedStudentFromTeacher = false;
    bool permission3 = false;
    bool permission4 = false;
    bool panelRows = false;  // the side panel's ordered rows hold at least one
};
std::vector<std::string> SettingsPages(const PageListInputs& in);

// The school hours after the user moved one picker; `writeStart` and
// `writeEnd` say which pickers are written back.
struct SchoolHours {
    double start, end;
    bool writeStart = false, writeEnd = false;
};
// The start picker reads `s` (a change when it differs from `start`).
SchoolHours StartPickerMoved(double s, double start, double end);
// The end picker reads `e`.
SchoolHours EndPickerMoved(double e, double start, double end);

// W3.
struct BreakRow {
    bool enabled;
    double start, duration;
};
std::vector<double> StoredBreaks(const std::vector<BreakRow>& rows);

// The course word as the window keeps it: first character upper case, the
// rest lower case (ASCII letters: the field takes letters only); "Course"
// when empty.
std::string CourseWord(std::string_view typed);

// The grid rows a curve editor of width `w` with `pointsMax` rows loads
// from a stored curve: x scaled so the last point lies at w, y as stored.
// A curve that is no array (`stored` nullopt), an empty one, or one whose
// last x is 0 loads the flat default: (0, 0), free rows (-1, 0), (w, 0).
// Points beyond the editor's rows are dropped.
std::vector<std::pair<double, double>> CurveRows(const std::optional<std::vector<std::pair<double, double>>>& stored,
                                                 double w, int pointsMax);

// The grade-range warning: "" when no neighbouring rows conflict. Each row
// is its low and high bound (nullopt where the cell is no number: its
// comparisons are false) with their texts.
struct GradeRow {
    std::optional<double> low, high;
    std::string lowText, highText;
};
std::string GradeConflictWarning(const std::vector<GradeRow>& rows);

// "Version " and the version text split as year.minor.patch.
std::string VersionLine(std::string_view versionText);

// W4 (also the stems of other files the window names).
bool IsSafeFileStem(std::string_view id);
// The typed address with its first "%40" made "@".
std::string RepairedAddress(std::string_view typed);
// The id of a typed public-feed address ("g_" + the calendar's part), or
// nullopt when it is no such address of `feedHost` (offline: an empty host
// accepts none) or its id is refused (W4).
std::optional<std::string> GoogleCalendarId(std::string_view address, std::string_view feedHost);
// The id of a listed public calendar's file path: the name after the last
// `slash`, cut before its first "."; nullopt when refused (W4).
std::optional<std::string> ListedCalendarId(std::string_view filePath, std::string_view slash);

// The new student's name: the address when `validEmail`, else
// {teacher}#{typed} when the typed name is letters and digits only; ""
// (refused) otherwise and for a name the login room would not take
// (login_rules.h R1: one safe folder name, no "..").
std::string StudentName(std::string_view typed, bool validEmail, std::string_view teacher);
// W5: without its key.
std::string CreateStudentBody(std::string_view name, std::string_view teacher, std::string_view password,
                              std::string_view welcome, bool noEmail);
inline constexpr std::string_view kCalendarsEndpoint = "/php/calendars.php?";

// The address rule of a typed e-mail address: none of "&", "=", "+", "%",
// an "@" with a "." somewhere after the first one, and no space.
bool ValidEmail(std::string_view text);

}  // namespace tavrin::windows
