#pragma once
// The task list's geometry (task_list.cpp L1, L2) as plain numbers, and the
// turning of a field's smart-text markers back into their codes.
#include <string>
#include <utility>
#include <vector>

namespace tavrin::course_editor {

struct Box {
    double x = 0, y = 0, w = 0, h = 0;
};
// Both ends inclusive.
bool InBox(const Box& b, double px, double py);

struct TaskRowBox {
    Box field, remove, addBelow;
};
struct TaskListGeometry {
    Box topAdd;
    std::vector<TaskRowBox> rows;
    double addX = 0;
    double h = 0;
};

// The rows of a list at (x, y), w wide, rows of lines[i] wrapped lines each.
TaskListGeometry LayTaskRows(double x, double y, double w, double eh, const std::vector<int>& lines);

// text with every marker (title) replaced by its code.
std::string CodesOfMarkers(std::string text, const std::vector<std::pair<std::string, std::string>>& markers);

}  // namespace tavrin::course_editor
