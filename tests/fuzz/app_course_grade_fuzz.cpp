// A student's course file as a pushed mark rewrites it (the first byte the
// item index, the second the mark, the rest the file): nothing fails, a
// rewritten file is one line that reads back as an object holding the mark
// in the item's row and the new stamp, and rewriting it again with the same
// mark and stamp gives the same text.
#include <optional>
#include <string>
#include <string_view>

#include "app/dashboard/grade_push.h"
#include "app/records/data_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const long item = data[0] % 8;
    const double grade = *tavrin::dashboard::PushedGrade(double(data[1]) - 1);
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const double stamp = 2026123456.0;
    const std::optional<std::string> out = tavrin::dashboard::CourseTextWithGrade(text, item, grade, stamp);
    if (!out) return 0;
    KV_FUZZ_CHECK(out->find('\n') == std::string::npos);
    const tavrin::FileReader file(*out);
    KV_FUZZ_CHECK(file.IsObject());
    const std::optional<tavrin::FileListView> time = file.List("sync_time");
    KV_FUZZ_CHECK(time && time->Number(0) == stamp);
    const std::optional<tavrin::FileObjectView> content = file.Object("content");
    KV_FUZZ_CHECK(content.has_value());
    const std::optional<tavrin::FileListView> row = content->List(std::to_string(item));
    KV_FUZZ_CHECK(row && row->Size() >= 9);
    KV_FUZZ_CHECK(row->Number(row->Size() == 9 ? 8 : 9) == grade);
    KV_FUZZ_CHECK(tavrin::dashboard::CourseTextWithGrade(*out, item, grade, stamp) == out);
    return 0;
}
