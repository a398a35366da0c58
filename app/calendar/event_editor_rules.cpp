// The details editor's plain rules (event_editor_rules.h).
#include "app/calendar/event_editor_rules.h"

#include <algorithm>
#include <cmath>

namespace tavrin::calendar::editor {

// The outer min makes hi win when lo exceeds hi, a case std::clamp leaves undefined: Clamp(50,
// 100, 80) gives 80.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

bool Inside(double px, double py, double left, double top, double right, double bottom) {
    return left <= px && px <= right && top <= py && py <= bottom;
}

std::optional<Connector> ConnectorFor(const PanelBox& p, const ItemLine& item) {
    const double bottom = item.top + item.height, middle = item.top + item.height / 2;
    // The comparisons are strict, so touching edges count as overlap and fall through to the next
    // test.
    if (p.y > bottom) return Connector{item.mid, bottom, p.x + p.w / 2, p.y};
    if (p.y + p.h < item.top) return Connector{item.mid, item.top, p.x + p.w / 2, p.y + p.h};
    if (p.x > item.right) return Connector{item.right, middle, p.x, p.y + p.h / 2};
    if (p.x + p.w < item.left) return Connector{item.left, middle, p.x + p.w, p.y + p.h / 2};
    return std::nullopt;
}

Times UntickedDefaults(bool onToday, double hour, double minute) {
    // At 14:10 this gives 840 + 30 = 870; 14:30 stays 870, and 23:40 reaches 1440, cut to 1439.
    const double start = onToday ? std::min(1439.0, hour * 60 + 30 * std::ceil(minute / 30)) : 600.0;
    // A start of 600 gives 660, raised to 960; a start of 1410 gives 1470, cut to 1439.
    return {start, std::max(960.0, std::min(1439.0, start + 60))};
}

bool LacksRight(const Account& account, const std::string& uniqueId, bool google) {
    if (!account.student || account.viewedByTeacher) return false;
    // Tested before google, so this id depends on noSchoolFlag alone, even with google set.
    if (uniqueId == "impactful") return !account.noSchoolFlag;
    if (uniqueId == "neutral" || google) return !account.notesFlag;
    return false;
}

}  // namespace tavrin::calendar::editor
