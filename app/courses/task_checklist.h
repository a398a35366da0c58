#pragma once
// The task checklist's rows and height (task_checklist.cpp T1, T2), and the
// reading of its ds_list texts.
#include <vector>

#include "runtime/kvl/kvl.h"

namespace tavrin::courses {

// T1: the tasks with a row, split by their flag (1 = ticked), each part in
// task order.
void SplitByTicks(const std::vector<double>& flags, int tasks, std::vector<int>* open, std::vector<int>* ticked);
// T2: the height of rows of lines[i] wrapped lines each, `rowHeight` a line.
double ChecklistHeight(const std::vector<int>& lines, double rowHeight);
// The item the details pop-up of `popupObject` shows, or noone.
VXRValue ShownBy(CInstance* self, CInstance* other, double popupObject);
// The entries of a ds_list text, as an array; none for anything else.
VXRValue ListOf(CInstance* self, CInstance* other, const VXRValue& text);
// A checklist that goes leaves no waiting rows behind (task_checklist_draw.cpp).
void ForgetWaitingRows(double checklist);

}  // namespace tavrin::courses
