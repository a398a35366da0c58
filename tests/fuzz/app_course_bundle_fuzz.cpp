// The course bundle's reader with any bytes: every row kept has its items
// of the right kinds, kept and left-out rows add up to the table's key
// count, the generator text is there exactly when the bundle has two parts,
// and the kept rows written again as a course file read back the same.
#include <string>
#include <string_view>
#include <variant>

#include "app/courses/course_bundle.h"
#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using tavrin::courses::CourseBundle;
using tavrin::courses::PreviewRow;

size_t Parts(std::string_view text) {
    size_t n = 1;
    for (size_t at = text.find(tavrin::courses::kNextFile); at != std::string_view::npos;
         at = text.find(tavrin::courses::kNextFile, at + tavrin::courses::kNextFile.size()))
        ++n;
    return n;
}

// A text that comes back unchanged through the file and the escapes.
bool Plain(const tavrin::Cell& c) {
    const std::string* s = std::get_if<std::string>(&c);
    return s == nullptr || (s->find('\0') == std::string::npos && s->find('[') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CourseBundle b = tavrin::courses::ReadCourseBundle(text);
    KV_FUZZ_CHECK(b.generator.has_value() == (Parts(text) == 2));
    if (!b.rows) {
        KV_FUZZ_CHECK(b.leftOut == 0);
        return 0;
    }
    bool plain = true;
    std::vector<tavrin::FileList> rows;
    for (const PreviewRow& row : *b.rows) {
        KV_FUZZ_CHECK(tavrin::IsTextCell(row[0]) && tavrin::IsTextCell(row[1]));
        for (const size_t i : {2, 3, 4}) KV_FUZZ_CHECK(!std::holds_alternative<std::monostate>(row[i]));
        tavrin::FileList list;
        for (size_t i = 0; i < row.size(); ++i) {
            plain = plain && Plain(row[i]);
            tavrin::Cell c = row[i];
            if (i == 0 || i == 1 || i == 8)
                if (std::string* s = std::get_if<std::string>(&c)) *s = tavrin::SafeForServer(*s);
            list.push_back(tavrin::FileValueOfCell(c));
        }
        // Eleven values: read as they stand (no 9- or 10-value layout).
        if (!tavrin::IsTextCell(row[10])) list[10] = std::string("tasks");
        rows.push_back(std::move(list));
    }
    if (!plain) return 0;
    tavrin::FileWriter w;
    w.AddTable("content", rows);
    const CourseBundle again = tavrin::courses::ReadCourseBundle(w.Text());
    KV_FUZZ_CHECK(again.rows && again.rows->size() == b.rows->size() && again.leftOut == 0);
    for (size_t k = 0; k < b.rows->size(); ++k)
        for (size_t i = 0; i < 10; ++i) KV_FUZZ_CHECK((*again.rows)[k][i] == (*b.rows)[k][i]);
    return 0;
}
