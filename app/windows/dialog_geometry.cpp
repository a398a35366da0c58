/*
 * Turns plain numbers and texts passed in by the event code into positions, sizes and captions,
 * and keeps no state between calls. The box from NewDialog is what the hit tests and ButtonCorner
 * measure against. During a move, the offset stored at the press goes into DraggedCorner, whose
 * result becomes the box's next corner.
 */
#include "app/windows/dialog_geometry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace tavrin::windows {

DialogBox NewDialog(double eventHeightMax, double heightMid, double roomWidth, double roomHeight) {
    const double w = eventHeightMax * 20;
    // With rows of 30 and middle rows of 24 the box is 600 by 213.
    const double h = eventHeightMax * 5 + heightMid * 2 + 15;
    return {(roomWidth - w) / 2, (roomHeight - h) / 2, w, h};
}

bool InCloseBox(const DialogBox& box, double bar, double px, double py) {
    return box.x + box.w - bar <= px && px <= box.x + box.w && box.y <= py && py <= box.y + bar;
}

bool InGrabArea(const DialogBox& box, double bar, double px, double py) {
    return box.x <= px && px <= box.x + box.w - bar && box.y <= py && py <= box.y + bar;
}

Point ButtonCorner(const DialogBox& box, double inset, double buttonW, double buttonH) {
    return {box.x + box.w - inset - buttonW, box.y + box.h - 5 - buttonH};
}

namespace {
// The runtime's clamp: lo below lo, hi above hi (lo wins when they cross).
double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

Point DraggedCorner(const DialogBox& box, double offsetX, double offsetY, double mx, double my, double roomWidth,
                    double roomHeight, double eventHeightMax, double heightMid, double keepX) {
    // A 600 wide box with keepX 60 may go left to x = -540.
    return {Clamp(mx - offsetX, keepX - box.w, roomWidth - keepX),
            Clamp(my - offsetY, eventHeightMax, roomHeight - heightMid)};
}

BoxSize ResizedSize(double offsetX, double offsetY, double mx, double my, double startW, double startH,
                 double roomWidth, double roomHeight) {
    return {Clamp(mx - offsetX, startW, roomWidth - 20), Clamp(my - offsetY, startH, roomHeight - 20)};
}

namespace {
// The number a text reads as: its leading number, 0 when it has none.
double Number(std::string_view text) {
    const std::string s(text);
    // strtod leaves errno alone on success, so an old ERANGE would otherwise reject a good number.
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || errno == ERANGE) return 0;
    return v;
}
}  // namespace

double ShiftDays(std::string_view text) {
    if (text.empty() || text == "-") return 0;
    // The rest is parsed with its own sign, so "-3" gives -3 but "--3" gives 3.
    if (text.front() == '-') return -Number(text.substr(1));
    return Number(text);
}

double NoticeSteps(double fps) { return 5 * fps; }

std::string Caption(std::string_view displayName, bool student) {
    std::string c(displayName);
    c += student ? " (student account)" : " (teacher account)";
    c += " - Tavrin";
    return c;
}

// With rows of 30, a width of 299 is narrow and 300 is not.
bool PhoneSize(double roomWidth, double eventHeightMax) { return roomWidth < eventHeightMax * 10; }

}  // namespace tavrin::windows
