// A student's course file as the Progress and Grades tabs read it, through
// the course readers and the tabs' arithmetic: nothing fails, the done share
// stays within 0 and 1, the span ends after the first day, the complete-until
// day never passes the partly-complete one, an average lies within the
// grades or is a marker, and the labels and the gauge's wedges stay bounded.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "app/dashboard/tab_figures.h"
#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "tests/fuzz/fuzz_check.h"

namespace dash = tavrin::dashboard;

namespace {

std::string TextOf(const tavrin::Cell& c) {
    const std::string* s = std::get_if<std::string>(&c);
    return s != nullptr ? *s : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const tavrin::CourseRead course = tavrin::ReadCourse(text, true);
    if (!course.isObject || !course.hasSettings || !course.main) return 0;
    const double first = course.main->start.value_or(0);
    std::vector<dash::ProgressItem> items;
    double lowest = 1e300, highest = -1e300;
    // Every stored item, as the builder takes them.
    for (const tavrin::StoredItem& item : tavrin::StoredCourseItems(tavrin::FileReader(text))) {
        const auto cell = [&](size_t i) { return i < item.cells.size() ? item.cells[i] : tavrin::Cell(); };
        const auto number = [&](size_t i) { return tavrin::IsNumberCell(cell(i)) ? std::get<double>(cell(i)) : 0.0; };
        dash::ProgressItem it;
        it.minutes = number(2);
        it.done = TextOf(cell(5)).size() % 2 == 0;  // the flags' truth stands apart from the reader
        if (tavrin::IsNumberCell(cell(11))) it.planned = number(11);
        items.push_back(it);
    }
    const std::vector<dash::GradeItem> grades = dash::GradeItemsOf(tavrin::StoredCourseItems(tavrin::FileReader(text)));
    for (const dash::GradeItem& it : grades)
        if (it.weight != 0 && it.grade >= 0) {
            lowest = std::min(lowest, it.grade);
            highest = std::max(highest, it.grade);
        }
    const dash::CourseProgress p = dash::ProgressOf(first, items);
    KV_FUZZ_CHECK(std::isnan(p.share) || (p.share >= 0 && p.share <= 1));
    KV_FUZZ_CHECK(!(p.end < first + 1));
    KV_FUZZ_CHECK(!(p.completeUntil > p.partly));
    const dash::CourseGrade g = dash::GradeOf(grades);
    KV_FUZZ_CHECK(g.graded <= g.counted && size_t(g.counted) <= grades.size());
    if (g.graded > 0)
        KV_FUZZ_CHECK(
            std::isnan(g.average) || std::isinf(g.average) ||
            (g.average >= lowest - 1e-6 * std::abs(lowest) && g.average <= highest + 1e-6 * std::abs(highest)));
    else
        KV_FUZZ_CHECK(g.average == (g.counted > 0 ? -1 : -2));
    KV_FUZZ_CHECK(dash::GradeLabel(g.average).size() < 400);
    const auto width = [](const std::string& s) { return 7.0 * double(s.size()); };
    const std::string name = TextOf(course.main->name);
    KV_FUZZ_CHECK(dash::BarLabel(name, dash::WholePercent(p.share), 80, width).size() <= name.size() + 9);
    KV_FUZZ_CHECK(dash::CircleName(name, 60, width).size() <= std::max<size_t>(name.size(), 3) + 3);
    KV_FUZZ_CHECK(dash::RingWedges({g.average / 100, 1}, 1e-5).size() <= 25);
    return 0;
}
