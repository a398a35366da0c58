// The task checklist's row order and height, on their own.
#include <gtest/gtest.h>

#include <vector>

#include "app/courses/task_checklist.h"

namespace {

using tavrin::courses::ChecklistHeight;
using tavrin::courses::SplitByTicks;

TEST(TaskChecklistRows, OpenRowsComeFirstAndOnlyTasksWithAFlagHaveARow) {
    struct Case {
        std::vector<double> flags;
        int tasks;
        std::vector<int> open, ticked;
    };
    const Case cases[] = {
        {{1, 0, 1}, 3, {1}, {0, 2}},
        {{0, 0, 0}, 3, {0, 1, 2}, {}},
        {{1, 1}, 3, {}, {0, 1}},        // task 2 has no flag: no row
        {{0, 1, 1, 0}, 2, {0}, {1}},    // flags beyond the tasks: no row
        {{2, 0.5, 1}, 3, {0, 1}, {2}},  // only 1 means ticked
        {{}, 0, {}, {}},
    };
    for (const Case& k : cases) {
        std::vector<int> open = {9}, ticked = {9};
        SplitByTicks(k.flags, k.tasks, &open, &ticked);
        EXPECT_EQ(open, k.open);
        EXPECT_EQ(ticked, k.ticked);
    }
}

TEST(TaskChecklistRows, TheHeightIsTheLinesFivePixelsApartPlusOne) {
    EXPECT_EQ(ChecklistHeight({1, 1, 1}, 20), 71);
    EXPECT_EQ(ChecklistHeight({2, 1}, 20), 66);
    EXPECT_EQ(ChecklistHeight({}, 20), -4);
}

}  // namespace
