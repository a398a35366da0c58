// sc_push_grade_to_student: a mark typed or ticked on the Assignments tab
// written into the student's copy of the course and queued for the
// student's server folder. The upload queue holds the student's server
// path, password included, as every queued path does; nothing here logs it.
#include "app/dashboard/grade_push.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/records/account_files.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/sync_stamp.h"
#include "app/start/safe_path.h"
#include "app/sync/sync_protocol.h"

namespace tavrin::dashboard {

namespace {

constexpr std::string_view kCourseEnd = ".course";

// A number as the planner files write it (data_file.h F1).
json_object* FileNumber(double d) {
    char text[40];
    const auto r = std::to_chars(text, text + sizeof(text), d, std::chars_format::general, 17);
    std::string digits(text, size_t(r.ptr - text));
    if (digits.find_first_of(".e") == std::string::npos) digits += ".0";
    return json_object_new_double_s(d, digits.c_str());
}

// Every finite real of a read tree written as the planner files write it
// (json-c's own form of a double is F1's), not echoed as its source text:
// the reader takes a real written out of form ("09e" reads as 9) whose
// text, echoed, would read back as another value or kind ("09", an
// integer). A real beyond the doubles keeps its text ("1e400").
void WriteRealsInFileForm(json_object* value) {
    switch (json_object_get_type(value)) {
    case json_type_double:
        if (const double d = json_object_get_double(value); std::isfinite(d)) json_object_set_double(value, d);
        break;
    case json_type_array:
        for (size_t i = 0, n = json_object_array_length(value); i < n; ++i)
            WriteRealsInFileForm(json_object_array_get_idx(value, i));
        break;
    case json_type_object: {
        json_object_object_foreach(value, key, member) {
            (void)key;
            WriteRealsInFileForm(member);
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

std::optional<std::string> PushTarget(std::string_view courseFile, std::string_view user, std::string_view slash) {
    if (slash.empty() || !IsSafePathPart(user) || courseFile.size() <= user.size() + slash.size() ||
        courseFile.substr(0, user.size()) != user || courseFile.substr(user.size(), slash.size()) != slash)
        return std::nullopt;
    const std::string_view name = courseFile.substr(user.size() + slash.size());
    if (!IsSafePathPart(name) || name.size() <= kCourseEnd.size() || !name.ends_with(kCourseEnd)) return std::nullopt;
    return std::string(name);
}

std::optional<double> PushedGrade(double grade) {
    if (!std::isfinite(grade)) return std::nullopt;
    if (grade > 100) return 100.0;
    if (grade < 0) return -1.0;
    return grade;
}

std::optional<std::string> CourseTextWithGrade(std::string_view text, long item, double grade, double stamp) {
    if (item < 0) return std::nullopt;
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, text.data(), int(text.size()));
    json_tokener_free(tokener);
    if (root == nullptr) return std::nullopt;
    std::optional<std::string> out;
    json_object *content = nullptr, *row = nullptr;
    if (json_object_get_type(root) == json_type_object && json_object_object_get_ex(root, "content", &content) &&
        json_object_get_type(content) == json_type_object &&
        json_object_object_get_ex(content, std::to_string(item).c_str(), &row) &&
        json_object_get_type(row) == json_type_array) {
        const size_t n = json_object_array_length(row);
        if (n >= 9) {
            WriteRealsInFileForm(root);
            json_object_array_put_idx(row, n == 9 ? 8 : 9, FileNumber(grade));
            json_object* time = json_object_new_array();
            json_object_array_add(time, FileNumber(stamp));
            json_object_object_add(root, "sync_time", time);
            out = json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN);
        }
    }
    json_object_put(root);
    return out;
}

}  // namespace tavrin::dashboard

namespace {

// The password of the student record of `user` (not the teacher's own).
std::optional<std::string> StudentPassword(CInstance* self, CInstance* other, const std::string& user) {
    std::optional<std::string> password;
    KVL_WITH(double(assets::object::ob_student)) {
        if (password || bool(TAVRIN_SELF_OR(teacher, false))) continue;
        if (tavrin::TextOf(KVL_CALL(string, TAVRIN_SELF_OR(username, ""))) != user) continue;
        password = tavrin::TextOf(KVL_CALL(string, TAVRIN_SELF_OR(password, "")));
    }
    return password;
}

}  // namespace

// (course file, item index, grade, user name) The mark written into the
// student's course file (stamped, replaced whole) and the file queued for
// the student's server folder. True when written and queued; false, with
// nothing written or sent, for a refused target (G1, G2), a student without
// a record, or a file without that item.
KVL_SCRIPT(sc_push_grade_to_student) {
    KVL_ENTER_SCRIPT();
    const std::string path = tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)));
    const std::string user = tavrin::TextOf(KVL_CALL(string, KVL_ARG(3)));
    const std::string slash = tavrin::TextOf(KVL_CALL(string, KVL_GLOBAL(slash)));
    const VXRValue item = KVL_ARG(1), mark = KVL_ARG(2);
    const std::optional<std::string> name = tavrin::dashboard::PushTarget(path, user, slash);
    const std::optional<double> grade =
        tavrin::IsNumberValue(mark) ? tavrin::dashboard::PushedGrade(mark.AsReal()) : std::nullopt;
    const bool wholeItem =
        tavrin::IsNumberValue(item) && std::floor(item.AsReal()) == item.AsReal() && std::abs(item.AsReal()) < 1e9;
    if (!name || !grade || !wholeItem) {
        tavrin::LogLine(self, other, "A mark was not sent: its target is no course file of a student folder");
        KVL_RETURN(VXRValue(false));
    }
    const std::optional<std::string> password = StudentPassword(self, other, user);
    if (!password || !bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str()))) {
        tavrin::LogLine(self, other, "A mark was not sent: no student or course file " + path);
        KVL_RETURN(VXRValue(false));
    }
    // A damaged course file is kept aside (and told), never marked over.
    const std::optional<std::string> current = tavrin::ReadSoundFile(
        self, other, path, [](std::string_view t) { return !tavrin::ReadCourse(t, true).damaged; });
    if (!current) {
        tavrin::LogLine(self, other, "A mark was not sent: " + path + " could not be read");
        KVL_RETURN(VXRValue(false));
    }
    const std::optional<std::string> text =
        tavrin::dashboard::CourseTextWithGrade(*current, long(item.AsReal()), *grade, tavrin::SyncStampNow());
    if (!text) {
        tavrin::LogLine(self, other, "A mark was not sent: " + path + " holds no such assignment");
        KVL_RETURN(VXRValue(false));
    }
    if (!tavrin::WriteWholeFile(self, other, path, *text)) KVL_RETURN(VXRValue(false));
    const std::string queued = tavrin::sync::AccountFolderOf(user, *password) + slash + *name;
    KVL_CALL_SCRIPT(sc_upload, queued.c_str());
    KVL_RETURN(VXRValue(true));
}
