// The settings files' readers (record_files.h P1-P3, V1, W1, C1, G1).
#include "app/records/record_files.h"

#include <deque>
#include <initializer_list>
#include <set>
#include <span>

#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/records/text_cipher.h"
#include "app/start/file_index.h"

namespace tavrin {

namespace {

// D1: element i is there, not null, and not of the kind asked for.
bool NotNumber(const FileListView& list, size_t i) { return !list.IsNull(i) && !list.IsNumber(i); }
bool NotText(const FileListView& list, size_t i) { return !list.IsNull(i) && !list.IsText(i); }

// F6 for the keys of a reader.
bool KindsDamaged(const FileReader& file, std::initializer_list<std::string_view> lists) {
    // The span only views the caller's braced list, which lives until the full call ends, so
    // HoldsKinds may use these names during the call but not keep them.
    return !file.HoldsKinds({}, std::span(lists.begin(), lists.size()));
}

// All or nothing: a missing key gives nullopt and leaves `damaged` as it was, while one element
// that is no number gives nullopt and raises the flag. The flag is never lowered here, so one
// variable can serve several keys in turn.
std::optional<std::vector<double>> Numbers(const FileReader& file, std::string_view key, bool& damaged) {
    const std::optional<FileListView> list = file.List(key);
    if (!list) return std::nullopt;
    if (!list->AllNumbers()) {
        damaged = true;
        return std::nullopt;
    }
    std::vector<double> out(list->Size());
    // Number(i) is dereferenced unchecked because AllNumbers has already held for the whole list.
    for (size_t i = 0; i < out.size(); ++i) out[i] = *list->Number(i);
    return out;
}

std::optional<CurvePoints> Curve(const FileReader& file, std::string_view key, bool& damaged) {
    const std::optional<std::vector<double>> n = Numbers(file, key, damaged);
    if (!n) return std::nullopt;
    damaged = damaged || n->size() % 2 != 0;  // half a point
    CurvePoints points;
    // Five numbers give points (0, 1) and (2, 3): k = 2 would need index 5, and 5 < 5 fails. The
    // fifth number is dropped, and the odd count has raised `damaged`.
    for (size_t k = 0; 2 * k + 1 < n->size(); ++k) points.emplace_back((*n)[2 * k], (*n)[2 * k + 1]);
    return points;
}

// Every element is checked before a row is built, so a wrong kind anywhere refuses the whole table
// rather than one row.
std::optional<std::vector<GradeRange>> Grades(const FileReader& file, bool& damaged) {
    const std::optional<FileListView> list = file.List("grade_ranges");
    if (!list) return std::nullopt;
    std::vector<GradeRange> rows;
    for (size_t i = 0; i < list->Size(); ++i) {
        // Positions 0 and 1 of each three are the bounds, position 2 the text: index 5 is a text,
        // index 6 starts the third row.
        const bool text = i % 3 == 2;
        if (text ? !list->IsText(i) : !list->IsNumber(i)) {
            damaged = true;
            return std::nullopt;
        }
    }
    damaged = damaged || list->Size() % 3 != 0;  // part of a row
    // Seven elements give two rows: k = 1 ends at index 5, k = 2 would end at index 8. The seventh
    // element is left out and the file counts as damaged.
    for (size_t k = 0; 3 * k + 2 < list->Size(); ++k)
        rows.push_back({*list->Number(3 * k), *list->Number(3 * k + 1), *list->Text(3 * k + 2)});
    return rows;
}

}  // namespace

// Escaping is the outer layer, so PreferencesJson has to take it off before it deciphers. A change
// to the order here needs the same change there, or saved files no longer load.
std::string PreferencesFileText(std::string_view json) { return SafeForServer(Encipher(json)); }
std::string PreferencesJson(std::string_view fileText) { return Decipher(SafeForServerReverse(fileText)); }

PreferencesRead ReadPreferences(std::string_view fileText) {
    const FileReader file(PreferencesJson(fileText));
    PreferencesRead r;
    r.failed = file.Failed();
    // Assigned before the keys are read; everything below only adds to the flag. Moved further
    // down, this line would wipe out what the element checks found.
    r.damaged = KindsDamaged(file, {"sync_time", "ui", "time", "breaks", "skew_year", "skew_course", "skew_week",
                                    "grade_ranges", "permissions"});
    if (const std::optional<FileListView> ui = file.List("ui")) {
        r.hasUi = true;
        r.uiOlderLayout = ui->Size() == 4;
        // The course word is the last element of either layout, so its index also ends the kind
        // check below: 3 in the older layout, 4 in the current one. Elements after it are not
        // looked at.
        const size_t text = r.uiOlderLayout ? 3 : 4;
        for (size_t i = 0; i <= text; ++i) r.damaged = r.damaged || (i == text ? NotText(*ui, i) : NotNumber(*ui, i));
        r.accent = ui->Number(0);
        r.fontSize = ui->Number(1);
        r.gamify = ui->Number(2);
        if (r.uiOlderLayout) {
            r.terminology = ui->Text(3);
        } else {
            // Only the current layout sets darkMode. In the older one index 3 is the course word,
            // and sc_load_preferences skips the dark mode step by uiOlderLayout.
            r.darkMode = ui->Number(3);
            r.terminology = ui->Text(4);
        }
    }
    if (const std::optional<FileListView> time = file.List("time")) {
        r.hasTime = true;
        for (size_t i = 0; i < r.time.size(); ++i) {
            r.damaged = r.damaged || NotNumber(*time, i);
            r.time[i] = time->Number(i);
        }
    }
    // From here on r.damaged goes in by reference, so a fault under any of these keys marks the
    // whole result, though the other keys are still taken.
    r.breaks = Numbers(file, "breaks", r.damaged);
    r.skewYear = Curve(file, "skew_year", r.damaged);
    r.skewCourse = Curve(file, "skew_course", r.damaged);
    r.skewWeek = Curve(file, "skew_week", r.damaged);
    r.gradeRanges = Grades(file, r.damaged);
    r.permissions = Numbers(file, "permissions", r.damaged);
    return r;
}

ViewRead ReadView(std::string_view fileText) {
    const FileReader file(fileText);
    ViewRead r;
    r.failed = file.Failed();
    r.damaged = KindsDamaged(file, {"sync_time", "view", "day", "year"});
    if (const std::optional<FileListView> view = file.List("view")) {
        r.hasView = true;
        r.damaged = r.damaged || NotText(*view, 0) || NotNumber(*view, 1) || NotNumber(*view, 2);
        r.roomName = view->Text(0);
        r.days = view->Number(1);
        r.viewDate = view->Number(2);
    }
    if (const std::optional<FileListView> day = file.List("day")) {
        r.damaged = r.damaged || NotText(*day, 0);
        r.dayDisplayType = day->Text(0);
    }
    if (const std::optional<FileListView> year = file.List("year")) {
        r.damaged = r.damaged || NotText(*year, 0) || NotNumber(*year, 1);
        r.yearDisplayType = year->Text(0);
        r.showYearCourses = year->Number(1);
    }
    return r;
}

StateRead ReadState(std::string_view fileText) {
    const FileReader file(fileText);
    StateRead r;
    if (const std::optional<FileListView> w = file.List("window")) {
        std::array<double, 4> rect{};
        bool whole = true;
        // Stops at the first element that is no number, so a rectangle is never made of stored
        // values mixed with the zeros it started with.
        for (size_t i = 0; i < 4 && whole; ++i) {
            const std::optional<double> n = w->Number(i);
            whole = n.has_value();
            if (whole) rect[i] = *n;
        }
        // Sizes above 0 only; the comparison also refuses NaN.
        if (whole && rect[2] > 0 && rect[3] > 0) r.window = rect;
    }
    if (const std::optional<FileListView> v = file.List("version")) r.version = v->Number(0);
    if (const std::optional<FileListView> c = file.List("color")) r.darkMode = c->Number(0);
    if (const std::optional<FileListView> s = file.List("sync_id")) {
        // The text is tried first and the number second; with neither, syncId stays empty.
        if (const std::optional<std::string> t = s->Text(0))
            r.syncId = *t;
        else if (const std::optional<double> n = s->Number(0))
            r.syncId = *n;
    }
    return r;
}

std::optional<std::vector<std::string>> ReadIcalIds(std::string_view fileText) {
    const FileReader file(fileText);
    const std::optional<FileListView> list = file.List("icals");
    if (!list) return std::nullopt;
    std::vector<std::string> ids;
    for (size_t i = 0; i < list->Size(); ++i)
        if (std::optional<std::string> id = list->Text(i)) ids.push_back(std::move(*id));
    return ids;
}

// Stricter than ReadIcalIds, which passes over an element of the wrong kind: here one such element
// refuses the file. Null elements are accepted by both, and a missing "icals" list is no fault.
bool IcalsFileDecodes(std::string_view fileText) {
    const FileReader file(fileText);
    if (KindsDamaged(file, {"sync_time", "icals"})) return false;
    const std::optional<FileListView> list = file.List("icals");
    // Without a list n is 0, so the body that dereferences it never runs.
    for (size_t i = 0, n = list ? list->Size() : 0; i < n; ++i)
        if (NotText(*list, i)) return false;
    return true;
}

std::optional<std::string> ReadProfilePicture(std::string_view fileText) {
    const FileReader file(fileText);
    if (!file.IsObject()) return std::string(fileText);
    const std::optional<FileListView> main = file.List("main");
    if (!main) return std::nullopt;
    return main->Text(0);
}

std::vector<std::string> BackupPaths(const std::vector<std::string>& index, std::string_view slash) {
    std::vector<std::string> files;
    std::set<std::string> seen;
    // A queue, not a stack: the empty prefix stands for the top, and folders found wait behind
    // those already queued. That gives the breadth-first order.
    std::deque<std::string> folders{""};
    while (!folders.empty()) {
        const std::string prefix = folders.front();
        folders.pop_front();
        for (const std::string& name : ListingOf(index, prefix, kListFilesAndFolders, slash)) {
            const std::string path = prefix + name;
            if (DirectoryExists(index, path, slash)) {
                // The slash is added here so that prefix + name is a whole path when the folder's
                // turn comes.
                folders.push_back(path + std::string(slash));
                continue;
            }
            // Tested after the folder branch, so it leaves out files only; a folder with such a
            // name is still walked.
            if (name.find("backup_of_everything") != std::string::npos) continue;
            // A path the index gives twice is kept at its first place only.
            if (seen.insert(path).second) files.push_back(path);
        }
    }
    return files;
}

}  // namespace tavrin
