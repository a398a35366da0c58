// Whole planning runs over seeded random school years against the Python
// oracle (oracle.py), compared bit for bit: free lists, weights, minutes
// left, plans, catch-up list, clock times and chore occurrences.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/scheduler/scheduler.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"
#include "tests/tavrin_scheduler/school_year.h"

namespace {

std::string OracleProgram() {
    std::ifstream in(std::string(KV_TEST_DIR) + "/oracle.py");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> OracleReports(const std::vector<tavrin::PlannerData>& years) {
    std::string input = "[";
    for (const tavrin::PlannerData& w : years) input += (input.size() > 1 ? "," : "") + tavrintest::YearJson(w);
    input += "]";
    const std::string out = kvtest::Python(OracleProgram(), input);
    std::vector<std::vector<std::string>> reports(1);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line == "=====")
            reports.emplace_back();
        else
            reports.back().push_back(line);
    }
    reports.pop_back();
    return reports;
}

// The first line where the two reports part, with the lines before it.
void ExpectSameReport(const std::vector<std::string>& got, const std::vector<std::string>& want, uint32_t seed) {
    const size_t n = std::min(got.size(), want.size());
    for (size_t i = 0; i < n; ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << "seed " << seed << ", line " << i << (i ? "\n after: " + got[i - 1] : "")
                          << "\n kernels: " << got[i] << "\n oracle:  " << want[i];
            return;
        }
    }
    EXPECT_EQ(got.size(), want.size()) << "seed " << seed;
}

void RunSeeds(uint32_t first, uint32_t count, const tavrintest::YearShape& shape) {
    tavrintest::ZonePin zone;
    zone.Pin("UTC");  // the oracle's dates are UTC days
    std::vector<tavrin::PlannerData> years;
    for (uint32_t s = first; s < first + count; ++s) years.push_back(tavrintest::RandomYear(s, shape));
    const auto want = OracleReports(years);
    ASSERT_EQ(want.size(), years.size());
    for (uint32_t k = 0; k < count; ++k) {
        tavrin::PlannerData w = years[k];
        ExpectSameReport(tavrintest::RunAndReport(w), want[k], first + k);
    }
}

// Seeded years of three shapes: plain ones; few rows with many events and
// chores (days without free time, open segments, searches running out of
// the range); courses of over 1,000 rows (due-date keys carry the position).
TEST(SchedulerOracle, RandomSchoolYears) {
    struct Shape {
        uint32_t first, count;
        int max_courses, min_rows, max_rows, max_events, max_chores, course_days;
    };
    const Shape shapes[] = {
        {1, 60, 5, 0, 40, 40, 6, 200},
        {1000, 40, 5, 0, 12, 150, 12, 60},
        {2000, 3, 2, 1000, 1100, 40, 6, 400},
    };
    for (const Shape& s : shapes) {
        tavrintest::YearShape shape;
        shape.max_courses = s.max_courses, shape.min_rows = s.min_rows, shape.max_rows = s.max_rows;
        shape.max_events = s.max_events, shape.max_chores = s.max_chores, shape.course_days = s.course_days;
        RunSeeds(s.first, s.count, shape);
    }
}

}  // namespace
