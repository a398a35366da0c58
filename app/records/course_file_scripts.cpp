// The course files: "<unique_id>.course" in the account folder, one per
// course record, with its share flag, its item table and its settings; and
// the single-course pair the dashboard uses for a student's course.
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "app/code.h"
#include "app/records/account_files.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"
#include "app/start/safe_path.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/value/string.h"

namespace {

using tavrin::Cell;
using tavrin::FileList;
using tavrin::FileValueOf;

constexpr const char* kCourseEnd = ".course";

// The file of the course record self: stamp, share, rows, settings. With
// fullRows every row is written with columns 0 to 13; otherwise columns 0
// to 10, 11 where the row has 12 columns, 12 and 13 where it has 14. The
// rows are those of `given` when there are, else the record's own.
std::string CourseFileText(CInstance* self, CInstance* other, bool fullRows, const VXRValue* given = nullptr) {
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    file.Add("share", {FileValueOf(KVL_SELF(share))});
    std::vector<FileList> rows;
    const VXRValue content = given != nullptr ? *given : VXRValue(KVL_SELF(course_content));
    for (int k = 0, n = content.Kind() == VALUE_ARRAY ? content.ArrayLength() : 0; k < n; ++k) {
        const VXRValue row = content[k];
        const int columns = row.Kind() == VALUE_ARRAY ? row.ArrayLength() : 0;
        int written = 11;
        if (fullRows || columns >= 14)
            written = 14;
        else if (columns >= 12)
            written = 12;
        FileList list;
        list.reserve(size_t(written));
        for (int c = 0; c < written; ++c) list.push_back(c < columns ? FileValueOf(row[c]) : tavrin::FileValue());
        rows.push_back(std::move(list));
    }
    file.AddTable("content", std::move(rows));
    FileList main = {FileValueOf(KVL_SELF(course_name)),
                     FileValueOf(KVL_SELF(course_description)),
                     FileValueOf(KVL_SELF(course_start)),
                     FileValueOf(KVL_SELF(course_end)),
                     FileValueOf(KVL_SELF(course_assignments_per_day)),
                     FileValueOf(KVL_SELF(schedule_type)),
                     FileValueOf(KVL_SELF(days_to_get_back_on_track)),
                     tavrin::ListTextOf(self, other, KVL_SELF(course_weekdays)),
                     FileValueOf(KVL_SELF(course_start_time)),
                     FileValueOf(KVL_SELF(course_end_time))};
    file.AddObject("settings", {{"main", std::move(main)}});
    return file.Text();
}

// A text column of a row: through the server escapes' reversal; "" for one
// that is no text.
VXRValue Unescaped(const Cell& c) { return VXRValue(tavrin::SafeForServerReverse(tavrin::TextOrEmpty(c)).c_str()); }

// A list-text column: as stored, the text of an empty list for one that is
// missing or no text.
VXRValue ListTextColumn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const Cell& c) {
    if (tavrin::IsTextCell(c)) return tavrin::ValueOfCell(c);
    return KVL_GLOBAL(blank_ds_list_string).Get();
}

// Fills the new course record with what the file read holds. With ownTimes
// the daily times stored are taken (a 7-value "main" leaves the school
// day's); without, the course keeps the school day its record was made with,
// so every course of an opened account follows the school day set then.
void FillCourse(CInstance* self, CInstance* other, const VXRValue& course, const tavrin::CourseRead& read,
                const std::string& id, bool ownTimes) {
    if (read.share) KVL_FIELD(course, share) = *read.share;
    if (read.content) {
        KVL_FIELD(course, unique_id) = id.c_str();
        VXRValue content = kvl::Array{};
        int k = 0;
        for (const tavrin::Row& row : read.content->rows) {
            VXRValue r = kvl::Array{};
            for (size_t c = 0; c < row.size(); ++c) {
                if (c == 0 || c == 1)
                    r(int(c)) = Unescaped(row[c]);
                else if (c == 5 || c == 10)
                    r(int(c)) = ListTextColumn(self, other, row[c]);
                else
                    r(int(c)) = tavrin::ValueOfCell(row[c]);
            }
            content(k++) = r;
        }
        KVL_FIELD(course, course_content) = content;
    }
    if (!read.main) return;
    const tavrin::CourseMain& m = *read.main;
    if (tavrin::IsTextCell(m.name)) KVL_FIELD(course, course_name) = Unescaped(m.name);
    if (tavrin::IsTextCell(m.description)) KVL_FIELD(course, course_description) = Unescaped(m.description);
    if (m.start) KVL_FIELD(course, course_start) = *m.start;
    if (m.end) KVL_FIELD(course, course_end) = *m.end;
    if (m.perDay) KVL_FIELD(course, course_assignments_per_day) = *m.perDay == -1 ? 1.0 : *m.perDay;
    if (tavrin::IsTextCell(m.scheduleType))
        KVL_FIELD(course, schedule_type) = tavrin::ValueOfCell(m.scheduleType);
    else if (tavrin::IsNumberCell(m.scheduleType) && std::get<double>(m.scheduleType) == -1)
        KVL_FIELD(course, schedule_type) = "automatic";
    KVL_FIELD(course, days_to_get_back_on_track) =
        m.daysBack ? VXRValue(*m.daysBack) : KVL_GLOBAL(days_to_get_back_on_track_default).Get();
    if (m.weekdays) {
        const VXRValue flags = tavrin::ArrayOfListText(self, other, *m.weekdays);
        if (flags.ArrayLength() >= 7) {
            VXRValue weekdays = kvl::Array{};
            for (int d = 0; d < 7; ++d) weekdays(d) = tavrin::IsNumberValue(flags[d]) ? flags[d] : VXRValue(false);
            KVL_FIELD(course, course_weekdays) = weekdays;
        }
    }
    if (!ownTimes) return;
    if (m.startTime) KVL_FIELD(course, course_start_time) = *m.startTime;
    if (m.endTime) KVL_FIELD(course, course_end_time) = *m.endTime;
}

VXRValue NewCourse(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_course));
}

// data_file.h F6 for the course loader.
bool CourseFileDecodes(std::string_view text) { return !tavrin::ReadCourse(text).damaged; }

// The course file at path, when its parts are plain names.
bool PlainPath(CInstance* self, CInstance* other, const std::string& path) {
    const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t cut = slash.empty() ? std::string::npos : path.find(slash, start);
        parts.push_back(path.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) break;
        start = cut + slash.size();
    }
    std::vector<std::string_view> views(parts.begin(), parts.end());
    if (tavrin::CheckedPath(views, slash)) return true;
    tavrin::LogLine(self, other, "Passed over the course file \"" + path + "\": not a plain path");
    return false;
}

// The values a course file is made of (those CourseFileText writes, but the
// stamp), packed without formatting: equal keys, equal files.
void PackValue(std::string& key, const VXRValue& v) {
    switch (v.Kind()) {
    case VALUE_BOOL:
        key += v.AsReal() > 0.5 ? 'T' : 'F';
        return;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        const double d = v.AsReal();
        key += 'n';
        key.append(reinterpret_cast<const char*>(&d), sizeof d);
        return;
    }
    case VALUE_STRING: {
        const char* t = RValueText(&v);
        const std::string_view text = t != nullptr ? t : "";
        const uint64_t n = text.size();
        key += 's';
        key.append(reinterpret_cast<const char*>(&n), sizeof n);
        key += text;
        return;
    }
    case VALUE_ARRAY:
        key += '[';
        for (int i = 0, n = v.ArrayLength(); i < n; ++i) PackValue(key, v[i]);
        key += ']';
        return;
    default:
        key += 'u';
    }
}
std::string CourseKey(CInstance* self, [[maybe_unused]] CInstance* other) {
    std::string key;
    PackValue(key, KVL_SELF(share));
    const VXRValue content = KVL_SELF(course_content);
    for (int k = 0, n = content.Kind() == VALUE_ARRAY ? content.ArrayLength() : 0; k < n; ++k) {
        const VXRValue& row = content[k];
        const int columns = row.Kind() == VALUE_ARRAY ? row.ArrayLength() : 0;
        const int written = columns >= 14 ? 14 : columns >= 12 ? 12 : 11;
        key += 'r';
        for (int c = 0; c < written; ++c) {
            if (c < columns && row[c].Kind() != VALUE_ARRAY)
                PackValue(key, row[c]);
            else
                key += 'u';
        }
    }
    for (const VXRValue& v : {VXRValue(KVL_SELF(course_name)), VXRValue(KVL_SELF(course_description)),
                              VXRValue(KVL_SELF(course_start)), VXRValue(KVL_SELF(course_end)),
                              VXRValue(KVL_SELF(course_assignments_per_day)), VXRValue(KVL_SELF(schedule_type)),
                              VXRValue(KVL_SELF(days_to_get_back_on_track)), VXRValue(KVL_SELF(course_weekdays)),
                              VXRValue(KVL_SELF(course_start_time)), VXRValue(KVL_SELF(course_end_time))})
        PackValue(key, v);
    return key;
}

// What the last save wrote to a course file: its key, and the file as it
// was then. A save of the same content over that same file (not replaced
// or touched since) writes nothing.
struct Written {
    std::string key;
    struct stat file {};
};
std::unordered_map<std::string, Written>& LastWritten() {
    static std::unordered_map<std::string, Written> written;
    return written;
}
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}
// The save-area file of a path, as it is now.
bool StatSaved(const std::string& path, struct stat* out) {
    char real[4096];
    return _TryGetSaveFilePath(path.c_str(), real, int(sizeof(real))) && lstat(real, out) == 0;
}
bool Unchanged(const std::string& path, const std::string& key) {
    const auto it = LastWritten().find(path);
    struct stat now {};
    return it != LastWritten().end() && StatSaved(path, &now) && SameFile(now, it->second.file) &&
           it->second.key == key;
}
void Remember(const std::string& path, std::string key) {
    Written w;
    if (!StatSaved(path, &w.file)) {
        LastWritten().erase(path);
        return;
    }
    w.key = std::move(key);
    LastWritten()[path] = std::move(w);
}

}  // namespace

namespace tavrin {

std::string CourseFileWithoutProgress(CInstance* self, CInstance* other, const VXRValue& course) {
    std::string text;
    if (!IsLiveInstance(self, other, course)) return text;
    KVL_WITH(course) {
        const VXRValue content = KVL_SELF(course_content);
        VXRValue rows = kvl::Array{};
        for (int k = 0, n = content.Kind() == VALUE_ARRAY ? content.ArrayLength() : 0; k < n; ++k) {
            const VXRValue row = content[k];
            VXRValue copy = kvl::Array{};
            for (int c = 0, m = row.Kind() == VALUE_ARRAY ? row.ArrayLength() : 0; c < m; ++c) copy(c) = row[c];
            // One open flag per task, no completion, no grade.
            VXRValue flags = kvl::Array{};
            const VXRValue tasks = ArrayOfListText(
                self, other, row.Kind() == VALUE_ARRAY && row.ArrayLength() > 10 ? TextOf(row[10]) : "");
            for (int t = 0, m = tasks.ArrayLength(); t < m; ++t) flags(t) = false;
            copy(5) = ListTextOf(self, other, flags).c_str();
            copy(6) = -1.0;
            copy(7) = 0.0;
            copy(9) = -1.0;
            if (row.Kind() != VALUE_ARRAY || row.ArrayLength() <= 10) copy(10) = KVL_GLOBAL(blank_ds_list_string).Get();
            rows(k) = copy;
        }
        text = CourseFileText(self, other, true, &rows);
        break;
    }
    return text;
}

}  // namespace tavrin

// Writes the file of every course record whose content changed, and queues
// the file of every course, changed or not.
KVL_SCRIPT(sc_save_courses) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(assets::object::ob_course)) {
        const std::optional<std::string> id = tavrin::IdentityText(self, other, KVL_SELF(unique_id));
        if (!id) continue;
        const std::string name = *id + kCourseEnd;
        const std::optional<std::string> path = tavrin::AccountFile(self, other, name);
        std::string key = CourseKey(self, other);
        if (path && Unchanged(*path, key)) {
            tavrin::QueueUpload(self, other, name);
            continue;
        }
        if (tavrin::SaveAccountFile(self, other, name, CourseFileText(self, other, false)) && path)
            Remember(*path, std::move(key));
        else if (path)
            LastWritten().erase(*path);
    }
    return result;
}

// One course record per readable course file of the list of paths, in its
// order: missing files and files that hold no JSON object are passed over.
// The stored daily times are not read: each course takes the school day.
KVL_SCRIPT(sc_load_courses) {
    KVL_ENTER_SCRIPT();
    const VXRValue list = KVL_ARG(0);
    if (!tavrin::IsIndexValue(list) || !KVL_CALL(ds_exists, list, ds_type_list)) return result;
    const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
    for (int i = 0, n = KVL_CALL(ds_list_size, list).AsInt32(); i < n; ++i) {
        const std::string path = tavrin::TextOf(KVL_CALL(ds_list_find_value, list, i));
        if (path.empty() || !PlainPath(self, other, path)) continue;
        const std::optional<std::string> text = tavrin::LoadFileText(self, other, path, CourseFileDecodes);
        if (!text) continue;
        const tavrin::CourseRead read = tavrin::ReadCourse(*text);
        // A damaged file without its table holds no course to take (and no
        // identity to write it under again).
        if (!read.isObject || (read.damaged && !read.content)) continue;
        // The identity: the file name without ".course".
        std::string id = path.size() >= 7 ? path.substr(0, path.size() - 7) : std::string();
        if (const size_t cut = slash.empty() ? std::string::npos : id.rfind(slash); cut != std::string::npos)
            id = id.substr(cut + slash.size());
        FillCourse(self, other, NewCourse(self, other), read, id, false);
    }
    return result;
}

// Writes the course record named by the controller's course_id to the path
// in its course_file, every row with 14 columns; nothing is queued.
KVL_SCRIPT(sc_save_course_for_dashboard) {
    KVL_ENTER_SCRIPT();
    const VXRValue controller = KVL_CALL(instance_find, double(assets::object::ob_persistent), 0);
    if (!tavrin::IsLiveInstance(self, other, controller)) return result;
    const VXRValue course = TAVRIN_FIELD_OR(controller, course_id, VXRValue());
    const std::string path = tavrin::TextOf(TAVRIN_FIELD_OR(controller, course_file, ""));
    if (!tavrin::IsLiveInstance(self, other, course) || path.empty() || !PlainPath(self, other, path)) return result;
    std::string text;
    KVL_WITH(course) text = CourseFileText(self, other, true);
    tavrin::WriteWholeFile(self, other, path, text);
    return result;
}

// Reads one course file into a new course record, reporting each part the
// file lacks; its daily times are its own.
KVL_SCRIPT(sc_load_course_for_dashboard) {
    KVL_ENTER_SCRIPT();
    const std::string path = tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)));
    if (!PlainPath(self, other, path)) return result;
    const std::optional<std::string> text = tavrin::LoadFileText(
        self, other, path, [](std::string_view t) { return !tavrin::ReadCourse(t, true).damaged; });
    const tavrin::CourseRead read = tavrin::ReadCourse(text ? *text : std::string(), true);
    if (!read.isObject) {
        tavrin::ReportCorrupt(self, other, "failed course load event");
        return result;
    }
    const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
    std::string id = path;
    if (const size_t cut = slash.empty() ? std::string::npos : id.find(slash); cut != std::string::npos)
        id = id.substr(cut + slash.size());
    if (const size_t end = id.find(kCourseEnd); end != std::string::npos) id = id.substr(0, end);
    const VXRValue course = NewCourse(self, other);
    if (!read.content)
        tavrin::ReportCorrupt(self, other, "course " + path + " load main");
    else
        for (size_t i = 0; i < read.content->missingKeys; ++i)
            tavrin::ReportCorrupt(self, other, "course " + path + " load event");
    if (!read.hasSettings) tavrin::ReportCorrupt(self, other, "course settings " + path + " load main");
    FillCourse(self, other, course, read, id, true);
    return result;
}
