// The course editor's rules on plain values (editor_rows.h).
#include "app/course_editor/editor_rows.h"

#include <algorithm>
#include <cmath>

namespace tavrin::course_editor {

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

double CompletionDate(double completed, double planned, bool allDone, bool allowChanges) {
    if (!allDone || allowChanges) return -1;
    return completed == -1 ? planned : completed;
}

double ClampDue(double due, double start, double end) {
    if (due == -1) return -1;
    return std::min(end, std::max(start, due));
}

DueLimits DueDateLimits(const std::vector<double>& dues, int item, double courseStart, double courseEnd) {
    DueLimits l{courseStart, courseEnd};
    for (int j = 0; j < item && size_t(j) < dues.size(); ++j)
        if (dues[size_t(j)] != -1) l.min = std::max(l.min, dues[size_t(j)]);
    for (size_t j = size_t(std::max(item + 1, 0)); j < dues.size(); ++j)
        if (dues[j] != -1) l.max = std::min(l.max, dues[j]);
    return l;
}

TwelveHour ToTwelveHour(double minutes) {
    const double hh = std::floor(minutes / 60);
    TwelveHour t;
    t.hour = std::fmod(hh + 11, 12) + 1;
    t.minute = std::fmod(minutes, 60);
    t.pm = hh >= 12;
    return t;
}

double FromTwelveHour(double hour, double minute, bool pm) { return std::fmod(hour, 12) * 60 + minute + (pm ? 720 : 0); }

}  // namespace tavrin::course_editor
