// The course bundle's reader (course_bundle.h B1-B4).
#include "app/courses/course_bundle.h"

#include <charconv>

#include "app/records/data_file.h"
#include "app/records/server_text.h"

namespace tavrin::courses {

namespace {

// Only a text is changed; a number or a missing cell passes through as it came.
Cell Unescaped(Cell c) {
    if (std::string* text = std::get_if<std::string>(&c)) *text = SafeForServerReverse(*text);
    return c;
}

// B2, B3: the preview row of one stored row, or nullopt for a damaged one.
std::optional<PreviewRow> PreviewRowOf(const FileListView& r) {
    const size_t n = r.Size();
    // Past this check values 0-8 exist, and the skips below keep the loop from asking for a value
    // at or beyond n.
    if (n < 9) return std::nullopt;
    PreviewRow row;
    for (size_t i = 0; i < 11; ++i) {
        // With n = 9, i = 7, 9 and 10 are skipped, so a stored value 7 is ignored while value 8
        // still lands in item 8; with n = 10 only i = 10 is.
        if ((n == 9 && (i == 7 || i == 9)) || (n <= 10 && i == 10)) continue;
        row[i] = CellOf(r, i);
    }
    if (n == 9) row[7] = 0.0;
    for (const size_t i : {0, 1})
        if (!IsTextCell(row[i])) return std::nullopt;
    for (const size_t i : {2, 3, 4})
        if (std::holds_alternative<std::monostate>(row[i])) return std::nullopt;
    if (n > 10 && !IsTextCell(row[10])) return std::nullopt;
    for (const size_t i : {0, 1, 8}) row[i] = Unescaped(std::move(row[i]));
    return row;
}

}  // namespace

CourseBundle ReadCourseBundle(std::string_view text) {
    CourseBundle bundle;
    std::vector<std::string_view> parts;
    // The loop ends only after pushing the tail, so even an empty text gives one part and parts[0]
    // below is valid.
    for (size_t start = 0;;) {
        const size_t cut = text.find(kNextFile, start);
        parts.push_back(text.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + kNextFile.size();
    }
    if (parts.size() == 2) bundle.generator = std::string(parts[1]);

    const FileReader file(parts[0]);
    bundle.json = file.IsJson();
    if (const std::optional<FileObjectView> content = file.Object("content")) {
        // Emplaced before the loop, so a table without usable rows gives an empty list, not
        // nullopt.
        std::vector<PreviewRow>& rows = bundle.rows.emplace();
        // A 64-bit k has at most 20 digits, so to_chars cannot run out of room; it writes no
        // terminator, hence the explicit length below.
        char key[24];
        // Keys "0" and "2" give size 2: "0" is read, "1" is counted in leftOut, and "2" is never
        // looked up.
        for (size_t k = 0; k < content->Size(); ++k) {
            const auto [end, ec] = std::to_chars(key, key + sizeof key, k);
            std::optional<PreviewRow> row;
            if (const std::optional<FileListView> stored = content->List(std::string_view(key, size_t(end - key))))
                row = PreviewRowOf(*stored);
            if (row)
                rows.push_back(std::move(*row));
            else
                ++bundle.leftOut;
        }
    }
    if (const std::optional<FileObjectView> settings = file.Object("settings")) {
        if (const std::optional<FileListView> main = settings->List("main")) {
            BundleSettings& s = bundle.settings.emplace();
            if (std::optional<std::string> name = main->Text(0)) s.name = SafeForServerReverse(*name);
            if (std::optional<std::string> description = main->Text(1))
                s.description = SafeForServerReverse(*description);
            // The kind is tested first because std::get throws on any other alternative.
            if (const Cell start = CellOf(*main, 2); IsNumberCell(start)) s.start = std::get<double>(start);
            if (const Cell end = CellOf(*main, 3); IsNumberCell(end)) s.end = std::get<double>(end);
        }
    }
    return bundle;
}

}  // namespace tavrin::courses
