// A course file's rows of one day (course_day.h).
#include "app/dashboard/course_day.h"

#include <optional>

#include "app/records/data_file.h"

namespace tavrin::dashboard {

CourseDay ReadCourseDay(std::string_view text, double day) {
    CourseDay read;
    const FileReader file(text);
    read.isObject = file.IsObject();
    if (!read.isObject) return read;
    const std::optional<FileObjectView> settings = file.Object("settings");
    read.hasSettings = settings.has_value();
    if (!settings) return read;
    if (const std::optional<FileListView> main = settings->List("main"))
        if (main->IsText(0)) read.name = main->Text(0).value_or("");
    const std::optional<FileObjectView> content = file.Object("content");
    read.hasContent = content.has_value();
    if (!content) return read;
    for (size_t k = 0, n = content->Size(); k < n; ++k) {
        const std::optional<FileListView> list = content->List(std::to_string(k));
        // The day first: most rows are of other days.
        if (!list || list->Number(11) != day) continue;
        // Only the name, the tasks and the times are read: values of other
        // kinds elsewhere in the row (a grade typed as text) keep its block.
        Row row(14);
        for (size_t c = 0; c < 14; ++c) row[c] = CellOf(*list, c);
        for (size_t c = 12; c < 14; ++c)
            if (!IsNumberCell(row[c])) row[c] = std::monostate{};
        read.rows.push_back(std::move(row));
    }
    return read;
}

}  // namespace tavrin::dashboard
