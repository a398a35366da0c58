#pragma once
// Which mouse cursor the persistent controller asks for each step: a fixed
// list of rules over what lies under the pointer or is being dragged, tried
// in order; the first that matches gives the code and no later rule is
// looked at (a rule over an object looks at its instances in turn, and the
// first instance that matches decides the rule).
//
//  C1. The order and codes:
//       1 smart-text field under the pointer or its open list    0
//       2 open drop-down or its list's scrollbar under it         0
//       3 context menu under the pointer                         0
//       4 side panel dragging a row                             -22
//       5 course editor dragging a row                          -22
//       6 editable single-line text field under it               -4
//       7 editable multi-line text field under it                -4
//       8 resize corner of a resizable window                    -8
//       9 a link drawn under the pointer last frame             -21
//      10 month-view event moved -22, or its start or end moved  -9
//      11 month-view assignment item moved                      -22
//      12 day-view event moved -22, or its start or end moved    -9
//      13 day-view assignment block moved                       -22
//      with no match, code 0 (the default pointer).
//  C2. Rules 1-3 match with code 0: they end the list like any other, so a
//      text field inside an open list does not show the text cursor.
//  C3. The per-instance tests below use the scripts' comparisons
//      (script_numbers.h N1) and the runtime's point_in_triangle and
//      point_in_circle.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace tavrin {

inline constexpr int kCursorDefault = 0;
inline constexpr int kCursorText = -4;
inline constexpr int kCursorResizeCorner = -8;
inline constexpr int kCursorResizeEdge = -9;
inline constexpr int kCursorLink = -21;
inline constexpr int kCursorDrag = -22;

enum class CursorRule : uint8_t {
    SmartText,
    OpenDropdown,
    ContextMenu,
    SidePanelDrag,
    CourseEditorDrag,
    TextLine,
    TextMultiline,
    WindowCorner,
    Link,
    MonthEvent,
    MonthCourseItem,
    DayEvent,
    DayCourseBlock,
};
// C1, in order.
inline constexpr std::array<CursorRule, 13> kCursorRules = {
    CursorRule::SmartText,      CursorRule::OpenDropdown,     CursorRule::ContextMenu,
    CursorRule::SidePanelDrag,  CursorRule::CourseEditorDrag, CursorRule::TextLine,
    CursorRule::TextMultiline,  CursorRule::WindowCorner,     CursorRule::Link,
    CursorRule::MonthEvent,     CursorRule::MonthCourseItem,  CursorRule::DayEvent,
    CursorRule::DayCourseBlock,
};

// What a rule found: nothing, a match, or for the event rules (10, 12) an
// event moved whole or by its start or end.
enum class CursorHit : uint8_t { None, Match, Moved, EdgeMoved };

// C1: the code of a rule's finding; nullopt for None (the next rule is tried).
std::optional<int> CursorCodeOf(CursorRule rule, CursorHit hit);

// C1: probe(rule) answers a CursorHit for each rule, asked in order and only
// until one matches, so the work of later rules is never done.
template <class Probe>
int PickCursor(Probe&& probe) {
    for (const CursorRule rule : kCursorRules)
        if (const std::optional<int> code = CursorCodeOf(rule, probe(rule))) return *code;
    return kCursorDefault;
}

// ---- Per-instance tests (C3) --------------------------------------------------

// Rule 1: over the field, or its list open and the pointer in the list's box
// x <= mx <= x + listWidth, y + h <= my <= y + h + listHeight.
bool SmartTextHit(bool overField, bool listOpen, double mouseX, double mouseY, double x, double y, double h,
                  double listWidth, double listHeight);

// Rule 3: the pointer at (x − 1, y − 1), or inside the box [bx, by, bw, bh] of
// an open level: bx <= mx <= bx + bw, by <= my < by + bh (bottom excluded).
using MenuBox = std::array<double, 4>;
bool ContextMenuHit(double mouseX, double mouseY, double x, double y, std::span<const MenuBox> openLevels);

// Rule 8, for a resizable window at (x, y) of size (w, h): the triangle
// (x + w − c, y + h), (x + w, y + h − c), (x + w, y + h) with
// c = 1.5 × event_height_min + 2, or within event_height_min of the corner.
bool WindowCornerHit(double mouseX, double mouseY, double x, double y, double w, double h, double eventHeightMin);

// Rules 10 and 12: an event moved whole (change_middle) comes first.
inline CursorHit EventDragHit(bool changeMiddle, bool changeStart, bool changeEnd) {
    if (changeMiddle) return CursorHit::Moved;
    return changeStart || changeEnd ? CursorHit::EdgeMoved : CursorHit::None;
}

}  // namespace tavrin
