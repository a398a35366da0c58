// The toast's fade and geometry (toast.h T1-T3), in the order and with the
// comparisons of the drawing event.
#include "app/start/toast.h"

#include <cmath>

#include "app/script_numbers.h"
#include "runtime/stdlib/math_functions.h"

namespace tavrin {

// Works out the toast's fade from its remaining steps and places its three pill pieces and its
// text on one centre line. LayoutToast scales both of its alphas by the strength ToastAlpha
// returns.
double ToastAlpha(double stepsLeft, double fps) {
    if (!(fps > 0)) return 1;
    const double life = kToastSeconds * fps;
    double a = 1;
    // At 60 fps life is 300, so 270 steps left give 1 - 30 / 60 = 0.5.
    if (NumberGreater(stepsLeft, life - fps)) a = MathClamp(1 - (stepsLeft - life + fps) / fps, 0, 1);
    if (NumberLess(stepsLeft, fps)) a = MathClamp(stepsLeft / fps, 0, 1);
    return a;
}

ToastLayout LayoutToast(const ToastInputs& in) {
    ToastLayout t{};
    const double h = 2 * in.heightMid;
    const double s = h / in.pillWidth;
    const double w = in.textWidth;
    const double x = (in.roomWidth - w) / 2;
    const double y = std::floor(0.75 * in.roomHeight);
    t.alpha = ToastAlpha(in.stepsLeft, in.fps);
    t.backgroundAlpha = (1 - 2 * in.alphaHighlight) * t.alpha;
    t.pieces[0] = {0, x, y, s, s, 0};
    // With h 40, pillWidth 100 and w 200, s is 0.4 and the middle stretches by 0.4 * 160 / 40 =
    // 1.6.
    t.pieces[1] = {1, in.roomWidth / 2, y, s * (w - in.pillWidth * s) / h, s, 0};
    t.pieces[2] = {0, x + w, y, s, s, 180};
    t.textX = std::floor(in.roomWidth / 2);
    t.textY = y;
    return t;
}

}  // namespace tavrin
