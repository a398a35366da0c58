#pragma once
// The toast notification: a pill centred across the window three quarters of
// the way down, holding the text, faded in and out over its five seconds.
//
//  T1. The toast lives 5 × fps steps (fps = steps per second); T is what is
//      left of it. Its strength a is 1, except in the first second
//      (T > 4 × fps), where a = clamp(1 − (T − 4 × fps) / fps, 0, 1), and in
//      the last (T < fps), where a = clamp(T / fps, 0, 1). So a is 0 at
//      T = 5 × fps, 1 from 4 × fps down to fps, and T / fps below fps.
//  T2. Geometry, with h = 2 × height_mid, the pill sprite sw wide and the
//      text w wide in the button bold font: scale s = h / sw; the text's left
//      edge x = (room width − w) / 2; the centre line y = floor(0.75 × room
//      height). Pieces (origin at the sprite's centre): the end cap (frame 0)
//      at (x, y) scaled s; the middle (frame 1) at (room width / 2, y) scaled
//      s × (w − sw × s) / h across and s down; the end cap at (x + w, y)
//      scaled s, turned 180 degrees.
//  T3. The pieces are drawn in primary_inverse with alpha
//      (1 − 2 × alpha_highlight) × a; the text in primary with alpha a,
//      centred and middle-aligned at (floor(room width / 2), y).
#include <array>

namespace tavrin {

inline constexpr double kToastSeconds = 5;

// T1; fps must be above 0.
double ToastAlpha(double stepsLeft, double fps);

struct ToastInputs {
    double roomWidth, roomHeight;
    double textWidth;  // string_width of the text in font_button_bold
    double heightMid;  // the layout metric
    double pillWidth;  // sprite_get_width of the pill sprite
    double alphaHighlight;
    double stepsLeft;  // alarm 10
    double fps;        // game_get_speed(gamespeed_fps)
};

struct ToastPiece {
    int frame;
    double x, y, xscale, yscale, rotation;
};

struct ToastLayout {
    double alpha;            // T1: the text's alpha
    double backgroundAlpha;  // T3: the pieces' alpha
    std::array<ToastPiece, 3> pieces;
    double textX, textY;
};
// T1-T3.
ToastLayout LayoutToast(const ToastInputs& in);

}  // namespace tavrin
