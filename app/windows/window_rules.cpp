/*
 * Computes the window's layout sizes, settings values and request texts from the arguments alone;
 * the code here keeps no state between calls, so the caller applies each result. The size
 * functions take one set of metrics: SizeForRoom caps a window to the room, and the about-box
 * functions then work from the height that was really granted. The picker, break, curve and grade
 * functions turn edited values into values that can be stored or shown. The id and name functions
 * build their text first and test the finished result last, so what was joined on is tested too.
 */
#include "app/windows/window_rules.h"

#include <algorithm>
#include <cmath>

#include "app/accounts/login_rules.h"
#include "app/records/server_text.h"

namespace tavrin::windows {

// The height without any cap. With M = 40 and E = 20 it is 441, and the extra lines outside a
// browser add 55, giving 496.
double AboutHeight(const WindowMetrics& m) {
    double h = std::floor(m.M + kAboutPicture + 5 + 5 * m.E + 40);
    if (m.notABrowser) h += std::floor(2 * m.E + 10 + 5);
    return h;
}

namespace {
// The picture's side the window's height leaves it.
double SideForHeight(double windowH, const WindowMetrics& m) {
    // Only the picture gives way when height is short: a full height of 496 in a window of 450
    // lacks 46, so the side is 210. The inner max keeps a taller window from enlarging the
    // picture, the outer one stops the side at 0.
    return std::max(0.0, kAboutPicture - std::max(0.0, AboutHeight(m) - windowH));
}
}  // namespace

double AboutPictureSide(double windowW, double windowH, const WindowMetrics& m) {
    return std::max(0.0, std::min(SideForHeight(windowH, m), std::floor(windowW - 10)));
}

double AboutLineTop(double windowH, const WindowMetrics& m) {
    return m.M + SideForHeight(windowH, m) + 5 + 3 * m.E + 20;
}

std::optional<WindowSize> SizeForRoom(int room, const WindowMetrics& m) {
    const double E = m.E, M = m.M;
    // Kept inside the room at every font size, a row clear of its top and
    // bottom, so the close cross and the footer buttons stay in sight.
    const double standardH = std::min(M + 3 * m.S + 18 * E + 5, m.roomH - 2 * E);
    const double wideW = std::min(5 * m.permissionsTextW, m.roomW - 20);
    // The small windows are capped to the room alike: a window at a large
    // font size in a small room keeps its close cross and footer in sight.
    const auto capped = [&](double w, double h) {
        return WindowSize{std::min(w, m.roomW - 20), std::min(h, m.roomH - 2 * E), false};
    };
    switch (room) {
        case kRoomAbout: return capped(m.aboutTextW, AboutHeight(m));
        case kRoomAddCalendars: return capped(30 * E, 19 * E);
        case kRoomAddStudent: return capped(32 * E, 20 * E);
        case kRoomAccount: return capped(30 * E, std::floor(M + 100 + 20 + 2 * M + 10));
        case kRoomChoreEditor: return WindowSize{std::min(43 * E, m.roomW - 20), standardH, true};
        case kRoomCourseEditor:
            return WindowSize{std::min(std::floor(59 * E), m.roomW - 20), std::min(std::floor(35 * E), m.roomH - 2 * E),
                              true};
        case kRoomCatchUp:
        case kRoomPrint: return WindowSize{wideW, standardH, true};
        case kRoomSettings:
            // The caption line is added before the cap. Adding it to standardH, which is already
            // capped, could push the window past the room.
            return WindowSize{wideW, std::min(M + 3 * m.S + 18 * E + 5 + m.captionH, m.roomH - 2 * E), false};
        default: return std::nullopt;
    }
}

WelcomeFit FitWelcome(double top, double below, double rowsH, double rowH, double windowY, const WindowMetrics& m) {
    // The second bound is the tighter one once the window's top lies more than a row down: with
    // roomH 600, E 20 and windowY 100, the bounds are 560 and 480.
    const double most = std::min(m.roomH - 2 * m.E, m.roomH - m.E - windowY);
    double field = rowsH;
    // With most 480, top 100, below 80 and rows of 25, 300 is left, so 400 of rows shrink to 12
    // whole rows. One row is kept even when less is left, and then the window is higher than
    // `most`. The test on rowH also guards the division.
    if (top + rowsH + below > most && rowH > 0)
        field = std::min(rowsH, std::max(rowH, std::floor((most - top - below) / rowH) * rowH));
    return {field, top + field + below};
}

Corner CentredCorner(double w, double h, double roomW, double roomH, double eventHeightMax) {
    return {std::max(0.0, std::floor((roomW - w) / 2)), std::max(eventHeightMax, std::floor((roomH - h) / 2))};
}

// A student loaded from the teacher gets the teacher's pages except Grading, which depends on
// `student` alone. The texts equal the kPage constants in window_shared.h, so a change of wording
// belongs in both.
std::vector<std::string> SettingsPages(const PageListInputs& in) {
    const bool teacherSide = !in.student || in.loadedStudentFromTeacher;
    std::vector<std::string> pages{"User interface"};
    if (teacherSide || in.permission3) pages.emplace_back("Global time settings");
    if (teacherSide || in.permission4) pages.emplace_back("Skew workload");
    if (!in.student) pages.emplace_back("Grading");
    if (in.panelRows) pages.emplace_back("Share Calendar");
    if (teacherSide) pages.emplace_back("Student Permissions");
    return pages;
}

SchoolHours StartPickerMoved(double s, double start, double end) {
    SchoolHours r{start, end};
    if (s == start) return r;
    r.start = s;
    // The end is pushed so that 15 minutes remain, and at the day's last minute the start gives
    // way too: s = 1430 would need an end of 1445, so the result is 1424 to 1439. writeStart is
    // set only there, because otherwise the start picker already shows its value.
    if (s + 15 > r.end) {
        r.end = s + 15;
        if (r.end > 1439) {
            r.end = 1439;
            r.start = 1424;
            r.writeStart = true;
        }
        r.writeEnd = true;
    }
    return r;
}

SchoolHours EndPickerMoved(double e, double start, double end) {
    SchoolHours r{start, end};
    if (e == end) return r;
    r.end = e;
    // The mirror of the start picker, stopped at midnight: e = 10 with a start of 60 would need a
    // start of -5, so the result is 0 to 15 and both pickers are written.
    if (e - 15 < r.start) {
        r.start = e - 15;
        if (r.start < 0) {
            r.start = 0;
            r.end = 15;
            r.writeEnd = true;
        }
        r.writeStart = true;
    }
    return r;
}

std::vector<double> StoredBreaks(const std::vector<BreakRow>& rows) {
    std::vector<std::pair<double, double>> pairs;
    for (const BreakRow& r : rows)
        if (r.enabled) pairs.emplace_back(r.start, r.start + r.duration);
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<double> out;
    for (const auto& [s, e] : pairs) {
        // The last element is the end of the last kept pair, and comparing with it alone is enough
        // because the pairs are sorted by start. Breaks 600-630, 620-650 and 700-710 give 600,
        // 650, 700, 710. The max keeps a short break inside a longer one from cutting the longer
        // one's end.
        if (!out.empty() && s <= out.back()) {
            out.back() = std::max(out.back(), e);
            continue;
        }
        out.push_back(s);
        out.push_back(e);
    }
    return out;
}

std::string CourseWord(std::string_view typed) {
    if (typed.empty()) return "Course";
    std::string word(typed);
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    word[0] = upper(word[0]);
    for (size_t i = 1; i < word.size(); ++i) word[i] = lower(word[i]);
    return word;
}

std::vector<std::pair<double, double>> CurveRows(const std::optional<std::vector<std::pair<double, double>>>& stored,
                                                 double w, int pointsMax) {
    std::vector<std::pair<double, double>> rows;
    // Both end points need a row, so fewer than two rows give an empty result even for a stored
    // curve.
    if (pointsMax < 2) return rows;
    if (stored && !stored->empty() && stored->back().first != 0) {
        // The scale comes from the last stored point, even when that point is beyond pointsMax and
        // is dropped. Stored x of 0, 50, 200 with w = 400 load as 0, 100, 400. A short curve is
        // not filled up to pointsMax.
        const double scale = w / stored->back().first;
        for (size_t i = 0; i < stored->size() && int(i) < pointsMax; ++i)
            rows.emplace_back((*stored)[i].first * scale, (*stored)[i].second);
        return rows;
    }
    rows.emplace_back(0, 0);
    for (int r = 1; r < pointsMax - 1; ++r) rows.emplace_back(-1, 0);
    rows.emplace_back(w, 0);
    return rows;
}

std::string GradeConflictWarning(const std::vector<GradeRow>& rows) {
    const std::string head = "Warning:\n";
    std::string text = head;
    // Both bounds count as inside, so 80 - 90 below 90 - 100 is a conflict. A missing number in
    // any of the three makes the test false.
    const auto within = [](const std::optional<double>& v, const GradeRow& r) {
        return v && r.low && r.high && *v >= *r.low && *v <= *r.high;
    };
    for (size_t i = 1; i < rows.size(); ++i) {
        const GradeRow &row = rows[i], &above = rows[i - 1];
        if (within(row.low, above) || within(row.high, above))
            text += "The range " + row.lowText + " - " + row.highText + " is in conflict with " + above.lowText +
                    " - " + above.highText + "\n";
    }
    return text == head ? std::string() : text;
}

std::string VersionLine(std::string_view t) {
    std::string line = "Version ";
    line += t.substr(0, 4);
    line += ".";
    // The size test is needed because substr throws when its start lies past the end of the text.
    // "2024112" becomes "Version 2024.1.12", and "20245" becomes "Version 2024.5".
    const std::string_view rest = t.size() > 4 ? t.substr(4) : std::string_view();
    if (rest.size() > 1) {
        line += rest.substr(0, 1);
        line += ".";
        line += rest.substr(1);
    } else {
        line += rest;
    }
    return line;
}

bool IsSafeFileStem(std::string_view id) {
    if (id.empty() || id.front() == '.') return false;
    if (id.find("..") != std::string_view::npos) return false;
    // Without the cast, bytes above 127 would be negative where char is signed, count as control
    // bytes, and refuse names with non-ASCII letters.
    for (const char c : id)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) return false;
    return true;
}

std::string RepairedAddress(std::string_view typed) {
    std::string t(typed);
    const size_t at = t.find("%40");
    if (at != std::string::npos) t.replace(at, 3, "@");
    return t;
}

std::optional<std::string> GoogleCalendarId(std::string_view t, std::string_view feedHost) {
    if (feedHost.empty() || t.empty()) return std::nullopt;
    const std::string prefix = "https://" + std::string(feedHost) + "/calendar/ical/";
    constexpr std::string_view suffix = "/public/basic.ics";
    if (t.size() < prefix.size() || t.substr(0, prefix.size()) != prefix) return std::nullopt;
    if (t.size() < suffix.size() || t.substr(t.size() - suffix.size()) != suffix) return std::nullopt;
    std::string id(t.substr(prefix.size()));
    // The prefix and the suffix may share characters (".../ical/public/basic.ics"):
    // then the rest holds no whole suffix to remove.
    if (const size_t at = id.find(suffix); at != std::string::npos) id.erase(at, suffix.size());
    id = "g_" + id;
    // A slash left in the calendar's part, as in the shared-characters case above, is refused
    // here.
    if (!IsSafeFileStem(id)) return std::nullopt;
    return id;
}

std::optional<std::string> ListedCalendarId(std::string_view g, std::string_view slash) {
    std::string id(g);
    // An empty separator is kept from rfind, which would match at the end of the text and make the
    // erase below remove everything. With "/" as separator, "lists/holidays.en.ics" gives
    // "holidays"; a name without a dot becomes empty and is refused.
    const size_t cut = slash.empty() ? std::string::npos : id.rfind(slash);
    if (cut != std::string::npos) id.erase(0, cut + slash.size());
    const size_t dot = id.find('.');
    id = dot == std::string::npos ? std::string() : id.substr(0, dot);
    if (!IsSafeFileStem(id)) return std::nullopt;
    return id;
}

std::string StudentName(std::string_view typed, bool validEmail, std::string_view teacher) {
    if (typed.empty()) return "";
    std::string name;
    if (validEmail) {
        name = typed;
    } else {
        // Tested byte by byte, so accented letters are refused as well. Teacher "T" and typed
        // "sam1" give "T#sam1".
        for (const char c : typed)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "";
        name = std::string(teacher) + "#" + std::string(typed);
    }
    // The name becomes the student's folder and the user name typed at login.
    return accounts::IsAccountUserName(name) ? name : "";
}

std::string CreateStudentBody(std::string_view name, std::string_view teacher, std::string_view password,
                              std::string_view welcome, bool noEmail) {
    std::string body = "action=create_student&email=";
    body += name;
    // The key field stays last and empty, so that a key can be appended to the finished text.
    body += "&teacher=" + SafeForServer(teacher) + "&account=" + SafeForServer(teacher) + "(" +
            SafeForServer(password) + ")&welcome=" + SafeForServer(welcome) +
            "&student_no_email=" + (noEmail ? "TRUE" : "FALSE") + "&key=";
    return body;
}

bool ValidEmail(std::string_view text) {
    if (text.find_first_of("&=+% ") != std::string_view::npos) return false;
    const size_t at = text.find('@');
    if (at == std::string_view::npos) return false;
    // The search starts after the first "@", so a dot before it does not count.
    return text.find('.', at + 1) != std::string_view::npos;
}

}  // namespace tavrin::windows
