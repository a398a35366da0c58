// The cursor rules (cursor_rules.h C1-C3).
#include "app/start/cursor_rules.h"

#include <cmath>

#include "app/script_numbers.h"
#include "runtime/core/triangle.h"

namespace tavrin {

// None leaves before the switch, so the rules below only ever map a real finding, and a code of 0
// stays distinct from no match.
std::optional<int> CursorCodeOf(CursorRule rule, CursorHit hit) {
    if (hit == CursorHit::None) return std::nullopt;
    switch (rule) {
    case CursorRule::SmartText:
    case CursorRule::OpenDropdown:
    case CursorRule::ContextMenu:
        return kCursorDefault;
    case CursorRule::TextLine:
    case CursorRule::TextMultiline:
        return kCursorText;
    case CursorRule::WindowCorner:
        return kCursorResizeCorner;
    case CursorRule::Link:
        return kCursorLink;
    case CursorRule::MonthEvent:
    case CursorRule::DayEvent:
        // Only the two event rules look at which finding it was: EdgeMoved gives -9, Moved or a
        // plain Match gives -22.
        return hit == CursorHit::EdgeMoved ? kCursorResizeEdge : kCursorDrag;
    case CursorRule::SidePanelDrag:
    case CursorRule::CourseEditorDrag:
    case CursorRule::MonthCourseItem:
    case CursorRule::DayCourseBlock:
        return kCursorDrag;
    }
    return std::nullopt;
}

bool SmartTextHit(bool overField, bool listOpen, double mouseX, double mouseY, double x, double y, double h,
                  double listWidth, double listHeight) {
    if (overField) return true;
    // All four edges count. With x 10, y 20, h 30 and a list of 100 by 200, the box runs from 10
    // to 110 across and from 50 to 250 down.
    return listOpen && NumberAtMost(x, mouseX) && NumberAtMost(mouseX, x + listWidth) && NumberAtMost(y + h, mouseY) &&
           NumberAtMost(mouseY, y + h + listHeight);
}

bool ContextMenuHit(double mouseX, double mouseY, double x, double y, std::span<const MenuBox> openLevels) {
    if (NumberEquals(mouseX, x - 1) && NumberEquals(mouseY, y - 1)) return true;
    for (const MenuBox& b : openLevels)
        if (NumberAtMost(b[0], mouseX) && NumberAtMost(mouseX, b[0] + b[2]) && NumberAtMost(b[1], mouseY) &&
            NumberLess(mouseY, b[1] + b[3]))
            return true;
    return false;
}

bool WindowCornerHit(double mouseX, double mouseY, double x, double y, double w, double h, double eventHeightMin) {
    // With eventHeightMin 20, c is 32, and the slanted side passes about 22.6 from the corner.
    // Inside the window the triangle therefore covers the whole circle of radius 20; the circle
    // adds the points beyond the window's edges.
    const double cx = x + w, cy = y + h, c = 1.5 * eventHeightMin + 2;
    if (Point_In_Triangle(mouseX, mouseY, cx - c, cy, cx, cy - c, cx, cy)) return true;
    // point_in_circle works in single precision.
    const float dx = float(mouseX) - float(cx), dy = float(mouseY) - float(cy);
    return float(eventHeightMin) >= std::sqrt(dx * dx + dy * dy);
}

}  // namespace tavrin
