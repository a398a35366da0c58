#pragma once
// The course editor's rules on plain values: which tasks a committed row
// keeps, when a row counts as done, the due-date clamp and limits, and the
// time picker's 12-hour form of a custom chore time.
#include <string>
#include <vector>

namespace tavrin::course_editor {

// The indices of the tasks a row keeps: every task with a text, in order;
// none with a text keeps task 0 (a row always holds a task).
std::vector<int> RetainedTasks(const std::vector<std::string>& tasks);

// Whether every retained task's progress entry is true (1); an index
// without an entry counts as not done.
bool AllDone(const std::vector<double>& progress, const std::vector<int>& retained);

// The task texts and ticks a stored row gets from the task list's two list
// texts (outside bytes when the row came from a file): the retained tasks
// as texts (an entry of another kind is empty), each with its progress
// entry, false where the entry is missing or of another kind; both lists
// as long, at least one entry. A text the list reader refuses holds no
// tasks.
struct StoredTasks {
    std::string tasks, progress;
    bool allDone = false;
};
StoredTasks StoreTasks(const std::string& tasksText, const std::string& progressText);

// The completion date a commit writes: kept (a missing one becoming the
// planned date) while all is done and changes to done work are not
// allowed; -1 otherwise.
double CompletionDate(double completed, double planned, bool allDone, bool allowChanges);

// A due date: -1 (none) stays; any other is clamped into [start, end],
// the upper bound winning when they cross.
double ClampDue(double due, double start, double end);

// The limits of item `item`'s due date: the course's dates narrowed by the
// latest due date above and the earliest below (-1: no due date, no limit).
struct DueLimits {
    double min = 0, max = 0;
};
DueLimits DueDateLimits(const std::vector<double>& dues, int item, double courseStart, double courseEnd);

}  // namespace tavrin::course_editor
