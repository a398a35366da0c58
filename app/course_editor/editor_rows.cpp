// The course editor's rules on plain values (editor_rows.h).
#include "app/course_editor/editor_rows.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_list.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"

namespace tavrin::course_editor {

// {"", "a", "", "b"} gives {1, 3}. An empty list gives {0} too, an index that is then not in it,
// so callers must check the range.
std::vector<int> RetainedTasks(const std::vector<std::string>& tasks) {
    std::vector<int> kept;
    for (size_t j = 0; j < tasks.size(); ++j)
        if (!tasks[j].empty()) kept.push_back(int(j));
    if (kept.empty()) kept.push_back(0);
    return kept;
}

bool AllDone(const std::vector<double>& progress, const std::vector<int>& retained) {
    for (const int j : retained)
        if (j < 0 || size_t(j) >= progress.size() || progress[size_t(j)] != 1) return false;
    return true;
}

namespace {

bool IsNumberKind(const RValue* v) {
    return v != nullptr && (v->kind == VALUE_REAL || v->kind == VALUE_INT32 || v->kind == VALUE_INT64 || v->kind == VALUE_BOOL);
}

// The written text has to be freed here, so it is copied first.
std::string Written(CDS_List& list) {
    const char* text = nullptr;
    list.WriteToString(text);
    std::string out = text != nullptr ? text : "";
    MemoryManager::Free(const_cast<char*>(text));
    return out;
}

}  // namespace

StoredTasks StoreTasks(const std::string& tasksText, const std::string& progressText) {
    CDS_List tasks, progress;
    // Clearing drops whatever a refused text may have left in the list.
    if (!tasks.ReadFromString(tasksText.c_str(), false)) tasks.Clear();
    if (!progress.ReadFromString(progressText.c_str(), false)) progress.Clear();
    std::vector<std::string> texts;
    for (int j = 0; j < tasks.Size(); ++j) {
        const RValue* v = tasks.GetValue(j);
        const char* t = v != nullptr && v->kind == VALUE_STRING ? RValueText(v) : nullptr;
        // Entries that are not text stay as empty strings, so that task and progress indices keep
        // matching.
        texts.emplace_back(t != nullptr ? t : "");
    }
    std::vector<double> flags;
    for (int j = 0; j < progress.Size(); ++j) {
        const RValue* v = progress.GetValue(j);
        flags.push_back(IsNumberKind(v) ? v->val : 0);
    }
    // Tasks ["", "read"] with progress [1, 0] keep index 1 only: the row stores "read" with 0 and
    // is not done.
    const std::vector<int> kept = RetainedTasks(texts);
    CDS_List keptTasks, keptProgress;
    for (const int j : kept) {
        // Index 0 is kept even when there are no tasks at all, hence the range test.
        const VXRValue text(size_t(j) < texts.size() ? texts[size_t(j)].c_str() : "");
        keptTasks.Add(&text);
        const RValue* v = progress.GetValue(j);
        const VXRValue tick = IsNumberKind(v) ? VXRValue(*v) : VXRValue(false);
        keptProgress.Add(&tick);
    }
    return {Written(keptTasks), Written(keptProgress), AllDone(flags, kept)};
}

double CompletionDate(double completed, double planned, bool allDone, bool allowChanges) {
    if (!allDone || allowChanges) return -1;
    return completed == -1 ? planned : completed;
}

double ClampDue(double due, double start, double end) {
    // Tested first, as clamping would lift -1 to the start date.
    if (due == -1) return -1;
    return std::min(end, std::max(start, due));
}

// Dues {10, -1, 30} for item 1 in a course from 0 to 100 give 10 to 30. The item's own date is not
// looked at. Dates out of order can make the limits cross; ClampDue then yields the upper one.
DueLimits DueDateLimits(const std::vector<double>& dues, int item, double courseStart, double courseEnd) {
    DueLimits l{courseStart, courseEnd};
    for (int j = 0; j < item && size_t(j) < dues.size(); ++j)
        if (dues[size_t(j)] != -1) l.min = std::max(l.min, dues[size_t(j)]);
    for (size_t j = size_t(std::max(item + 1, 0)); j < dues.size(); ++j)
        if (dues[j] != -1) l.max = std::min(l.max, dues[j]);
    return l;
}

}  // namespace tavrin::course_editor
