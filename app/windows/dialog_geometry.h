#pragma once
// The plain arithmetic of the modal dialogs, the notices and the caption:
// the dialog's size and centred corner, its close box and grab area, the
// placement of its buttons, the drag limits, the days of the shift field,
// the notice's length in steps, the window caption and the narrow-window
// test. The dialogs' event code is a thin shell over these.
#include <string>
#include <string_view>

namespace tavrin::windows {

struct DialogBox {
    double x, y, w, h;
};

// A new dialog: 20 rows wide, 5 rows plus two middle rows plus 15 high,
// centred in the room (not rounded).
DialogBox NewDialog(double eventHeightMax, double heightMid, double roomWidth, double roomHeight);

// The close box: the square of side `bar` at the right end of the title
// bar, edges included.
bool InCloseBox(const DialogBox& box, double bar, double px, double py);
// The grab area: the title bar without its close box, edges included.
bool InGrabArea(const DialogBox& box, double bar, double px, double py);

// A button's corner `inset` pixels inside the right edge and 5 above the
// bottom edge (the message dialog's button and the question dialog's
// second button take 5; the first question button 10 plus the second's
// width).
struct Point {
    double x, y;
};
Point ButtonCorner(const DialogBox& box, double inset, double buttonW, double buttonH);

// The corner of a box dragged to the pointer (mx, my) with the grab offset
// kept, within the limits: `keepX` pixels stay inside horizontally (60 for a
// dialog, two middle rows for a full window), the top edge at least a row
// below the top, the title bar above the bottom.
inline constexpr double kDialogKeptX = 60;
Point DraggedCorner(const DialogBox& box, double offsetX, double offsetY, double mx, double my, double roomWidth,
                    double roomHeight, double eventHeightMax, double heightMid, double keepX = kDialogKeptX);

// The size of a window resized by its corner to the pointer (mx, my), the
// press's offset from the size kept: never below the opening size, never
// above the room less 20 pixels each way, wherever the corner lies.
struct BoxSize {
    double w, h;
};
BoxSize ResizedSize(double offsetX, double offsetY, double mx, double my, double startW, double startH,
                 double roomWidth, double roomHeight);

// The shift field's days: 0 for "" and "-", minus the number after a
// leading "-", else the number; text that is no number counts 0.
double ShiftDays(std::string_view text);

// The notice lasts five seconds of steps at `fps` steps a second.
double NoticeSteps(double fps);

// The window caption of the open account.
std::string Caption(std::string_view displayName, bool student);

// The window is narrow: fewer than ten rows wide.
bool PhoneSize(double roomWidth, double eventHeightMax);

}  // namespace tavrin::windows
