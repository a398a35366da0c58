// The workload curve editor ob_path: a smooth path through up to ten points
// kept in a two-column grid (x from 0 to w, y the offset from the middle
// line, negative for more work), edited with the left button: a press grabs
// a point or adds one on the curve, holding moves it (the end points only
// up and down), a release in the zone right of the box deletes an inner
// point, a quick second click puts a point back on the middle line.
// sc_path_setup gives every curve path its shape.
//
//  C1. A row whose x is -1 is free; the path's points are the used rows in
//      row order, so path point j is the j-th used row.
//  C2. A path point and its row are matched by equal x (the script
//      tolerance); the first match wins.
#include <algorithm>
#include <cmath>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/scheduler/scheduler_types.h"
#include "app/widgets/widget_protocol.h"

namespace {

constexpr double kSpeed = 100;

double Real(const VXRValue& v) { return v.AsReal(); }
double SelfReal([[maybe_unused]] CInstance* self, const kvl::Var& v) {
    return v.Kind() == VALUE_UNSET ? 0 : tavrin::IsNumberValue(v.Get()) ? v.Get().AsReal() : 0;
}

// The editor's state read once per event (self is the editor).
struct Editor {
    CInstance* self;
    CInstance* other;
    double x, y, w, h, radius;
    int rows;
    VXRValue grid, path;
    tavrin::Tolerance t;

    Editor(CInstance* s, CInstance* o) : self(s), other(o), t(tavrin::ScriptTolerance()) {
        x = KVL_BUILTIN(x).AsReal();
        y = KVL_BUILTIN(y).AsReal();
        w = SelfReal(self, KVL_SELF(w));
        h = SelfReal(self, KVL_SELF(h));
        radius = SelfReal(self, KVL_SELF(radius));
        rows = int(SelfReal(self, KVL_SELF(points_max)));
        grid = KVL_SELF(points).Get();
        path = KVL_SELF(path).Get();
    }
    double Reach() const { return radius + 2; }
    double RowX(int r) const { return Real(KVL_CALL(ds_grid_get, grid, 0, r)); }
    double RowY(int r) const { return Real(KVL_CALL(ds_grid_get, grid, 1, r)); }
    void SetRow(int r, double px, double py) const {
        KVL_CALL(ds_grid_set, grid, 0, r, px);
        KVL_CALL(ds_grid_set, grid, 1, r, py);
    }
    bool Used(int r) const { return !t.Eq(RowX(r), -1); }
    int Points() const { return KVL_CALL(path_get_number, path).AsInt32(); }
    double PointX(int j) const { return Real(KVL_CALL(path_get_point_x, path, j)); }
    double PointY(int j) const { return Real(KVL_CALL(path_get_point_y, path, j)); }
    double Curve(double p) const { return Real(KVL_CALL(path_get_y, path, p)); }
    double MouseX() const { return KVL_BUILTIN(mouse_x).AsReal(); }
    double MouseY() const { return KVL_BUILTIN(mouse_y).AsReal(); }
    // C2.
    int PointOfX(double px) const {
        for (int j = 0, n = Points(); j < n; ++j)
            if (t.Eq(PointX(j), px)) return j;
        return -1;
    }
    int RowOfX(double px) const {
        for (int r = 0; r < rows; ++r)
            if (t.Eq(RowX(r), px)) return r;
        return -1;
    }
    int FreeRow() const {
        for (int r = 0; r < rows; ++r)
            if (!Used(r)) return r;
        return -1;
    }
    bool PointNear(double screenX, double screenY, int r, double reach) const {
        return Real(KVL_CALL(point_distance, screenX, screenY, x + RowX(r), y + h / 2 + RowY(r))) <= reach;
    }
    // A press or preview at the pointer may add a point there: on the curve
    // vertically, no point within reach horizontally, a free row left.
    bool CanAdd() const {
        const double mx = MouseX(), my = MouseY(), r = Reach();
        if (!(std::fabs(y + h / 2 + Curve((mx - x) / w) - my) < r)) return false;
        for (int row = 0; row < rows; ++row)
            if (Used(row) && std::fabs(RowX(row) - (mx - x)) <= r) return false;
        return FreeRow() >= 0;
    }
    void Rebuild() const { KVL_CALL(event_user, 0); }
    // The dragged row's range: 14 pixels (by default) from its neighbours.
    void Range(int dragging) const {
        double lo = 0, hi = w;
        for (int r = dragging - 1; r >= 0; --r)
            if (Used(r)) {
                lo = RowX(r) + (radius + 1) * 2;
                break;
            }
        for (int r = dragging + 1; r < rows; ++r)
            if (Used(r)) {
                hi = RowX(r) - (radius + 1) * 2;
                break;
            }
        KVL_SELF(min_x) = lo;
        KVL_SELF(max_x) = hi;
    }
    void Grab(int j, int row) {
        KVL_SELF(selected) = double(j);
        KVL_SELF(dragging) = double(row);
        double startX = MouseX(), startY = MouseY();
        KVL_WITH(double(assets::object::ob_gestures)) {
            startX = SelfReal(self, KVL_SELF(start_pos_x));
            startY = SelfReal(self, KVL_SELF(start_pos_y));
            break;
        }
        KVL_SELF(x_offset) = startX - PointX(j);
        KVL_SELF(y_offset) = startY - PointY(j);
        Range(row);
    }
    // Four rings around (cx, cy), radius + 0 to radius + 1.8.
    void Rings(double cx, double cy) const {
        for (double k = 0; k < 2; k += 0.6) KVL_CALL(draw_circle, cx, cy, radius + k, true);
    }
};

bool Inside(double px, double py, double left, double top, double right, double bottom) {
    return px >= left && px <= right && py >= top && py <= bottom;
}

}  // namespace

// Shapes a curve path: smooth, open, precision 2.
KVL_SCRIPT(sc_path_setup) {
    KVL_ENTER_SCRIPT();
    const VXRValue path = KVL_ARG(0);
    KVL_CALL(path_set_kind, path, 1);
    KVL_CALL(path_set_closed, path, false);
    KVL_CALL(path_set_precision, path, 2);
    return result;
}

KVL_EVENT(ob_path, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(path) = KVL_CALL(path_add);
    KVL_CALL_SCRIPT(sc_path_setup, KVL_SELF(path).Get());
    KVL_SELF(w) = 300.0;
    KVL_SELF(h) = KVL_GLOBAL(skew_h).Get();
    KVL_SELF(points_max) = 10.0;
    KVL_SELF(points) = KVL_CALL(ds_grid_create, 2, 10);
    for (int r = 0; r < 10; ++r) {
        KVL_CALL(ds_grid_set, KVL_SELF(points).Get(), 0, r, -1);
        KVL_CALL(ds_grid_set, KVL_SELF(points).Get(), 1, r, 0);
    }
    KVL_SELF(radius) = 6.0;
    KVL_SELF(dragging) = -1.0;
    KVL_SELF(selected) = -1.0;
    KVL_SELF(x_offset) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(min_x) = 0.0;
    KVL_SELF(max_x) = 0.0;
    KVL_SELF(y_axis) = "";
    KVL_SELF(x_axis_start) = "";
    KVL_SELF(x_axis_middle) = "";
    KVL_SELF(x_axis_end) = "";
    KVL_SELF(x_axis_ticks) = 1.0;
    KVL_SELF(color_accent) = KVL_GLOBAL(accent).Get();
}

// The path again from the used rows, in row order (C1).
KVL_EVENT(ob_path, Other, 10) {
    KVL_ENTER_EVENT();
    Editor e(self, other);
    KVL_CALL(path_clear_points, e.path);
    for (int r = 0; r < e.rows; ++r)
        if (e.Used(r)) KVL_CALL(path_add_point, e.path, e.RowX(r), e.RowY(r), kSpeed);
}

// Global left press: grab the point under the pointer, or add one on the
// curve and go on dragging it.
KVL_EVENT(ob_path, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (tavrin::widgets::DialogOpen(self, other) || !tavrin::widgets::PointerInBand(self)) return;
    KVL_SELF(selected) = -1.0;
    Editor e(self, other);
    const double mx = e.MouseX(), my = e.MouseY(), r = e.Reach();
    if (!Inside(mx, my, e.x - r, e.y - r, e.x + e.w + r, e.y + e.h + r)) return;
    for (int row = 0; row < e.rows; ++row) {
        if (!e.Used(row) || !e.PointNear(mx, my, row, r)) continue;
        const int j = e.PointOfX(e.RowX(row));
        if (j >= 0) e.Grab(j, row);
        return;
    }
    if (!e.CanAdd()) return;
    const double px = mx - e.x;
    e.SetRow(e.FreeRow(), px, e.Curve(px / e.w));
    KVL_CALL(ds_grid_sort, e.grid, 0, true);
    e.Rebuild();
    const int j = e.PointOfX(px);
    if (j >= 0) e.Grab(j, e.RowOfX(px));
}

// Global left held: the dragged point follows the pointer (an end point
// only vertically), snapping to the middle line within 6 pixels.
KVL_EVENT(ob_path, Mouse, 50) {
    KVL_ENTER_EVENT();
    const int dragging = int(SelfReal(self, KVL_SELF(dragging)));
    if (dragging < 0) return;
    Editor e(self, other);
    const int selected = int(SelfReal(self, KVL_SELF(selected)));
    double px = e.RowX(dragging);
    if (selected != 0 && selected != e.Points() - 1)
        px = std::min(std::max(e.MouseX() - SelfReal(self, KVL_SELF(x_offset)), SelfReal(self, KVL_SELF(min_x))),
                      SelfReal(self, KVL_SELF(max_x)));
    double py = std::min(std::max(e.MouseY() - SelfReal(self, KVL_SELF(y_offset)), -e.h / 2), e.h / 2);
    if (std::fabs(py) <= 6) py = 0;
    KVL_CALL_SCRIPT(sc_show_debug_message, KVL_CALL(string, py));
    e.SetRow(dragging, px, py);
    e.Rebuild();
}

// Global left release: an inner point released in the delete zone goes.
KVL_EVENT(ob_path, Mouse, 56) {
    KVL_ENTER_EVENT();
    Editor e(self, other);
    if (e.MouseX() >= e.x + e.w + 5) {
        if (tavrin::widgets::DialogOpen(self, other)) return;
        const int selected = int(SelfReal(self, KVL_SELF(selected)));
        if (selected > 0 && selected != e.Points() - 1) {
            const int row = e.RowOfX(e.PointX(selected));
            if (row >= 0) {
                KVL_CALL(ds_grid_set, e.grid, 0, row, -1);
                e.Rebuild();
            }
        }
    }
    KVL_SELF(selected) = -1.0;
    KVL_SELF(dragging) = -1.0;
}

// User event 12, a quick second click: the point under the pointer back on
// the middle line.
KVL_EVENT(ob_path, Other, 22) {
    KVL_ENTER_EVENT();
    KVL_SELF(selected) = -1.0;
    if (!tavrin::widgets::PointerInBand(self)) return;
    Editor e(self, other);
    const double mx = e.MouseX(), my = e.MouseY();
    if (!Inside(mx, my, e.x - 5, e.y - 5, e.x + e.w + 5, e.y + e.h + 5)) return;
    for (int row = 0; row < e.rows; ++row) {
        if (!e.Used(row) || !e.PointNear(mx, my, row, 6)) continue;
        const int j = e.PointOfX(e.RowX(row));
        if (j >= 0) {
            KVL_SELF(selected) = double(j);
            KVL_CALL(ds_grid_set, e.grid, 1, row, 0);
            e.Rebuild();
        }
        return;
    }
}

namespace {

void DrawEditor(CInstance* self, CInstance* other) {
    Editor e(self, other);
    const double x = e.x, y = e.y, w = e.w, h = e.h, mx = e.MouseX(), my = e.MouseY(), r = e.Reach();
    const double lineH = SelfReal(self, KVL_GLOBAL(event_height_max)),
                 tickH = SelfReal(self, KVL_GLOBAL(event_height_min));
    const double highlight = SelfReal(self, KVL_GLOBAL(alpha_highlight));
    const int dragging = int(SelfReal(self, KVL_SELF(dragging))), selected = int(SelfReal(self, KVL_SELF(selected)));
    const VXRValue accent = KVL_SELF(color_accent).Get();
    KVL_CALL(draw_set_colour, accent);
    const double labelW = Real(KVL_CALL(string_width, "+50%"));
    if (dragging != -1 || Inside(mx, my, x - labelW - 5, y - 5, x + w + 5, y + h + lineH + 5)) {
        KVL_CALL(draw_set_alpha, highlight);
        KVL_CALL(draw_rectangle, x, y, x + w, y + h, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    KVL_CALL(draw_line, x, y, x, y + h);
    KVL_CALL(draw_line, x, y + h, x + w, y + h);
    const double ticks = SelfReal(self, KVL_SELF(x_axis_ticks));
    for (int i = 1; i <= int(ticks); ++i) {
        const double tx = x + std::floor(w / ticks * i);
        KVL_CALL(draw_line, tx, y + h - tickH, tx, y + h);
    }
    const int points = e.Points();
    if (points > 0)
        for (int d = -1; d <= 1; ++d) KVL_CALL(draw_path, e.path, x, y + h / 2 + e.PointY(0) + d, false);
    for (int j = 0; j < points; ++j) {
        const double px = x + e.PointX(j), py = y + h / 2 + e.PointY(j);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary).Get());
        KVL_CALL(draw_circle, px, py, e.radius, false);
        KVL_CALL(draw_set_colour, accent);
        KVL_CALL(draw_circle, px, py, e.radius, true);
        if (j == selected || (std::fabs(mx - px) <= e.radius && std::fabs(my - py) <= e.radius)) e.Rings(px, py);
    }
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_text_transformed, x - lineH - 5, y + h / 2, KVL_SELF(y_axis).Get(), 1, 1, 90);
    KVL_CALL(draw_text, x + w / 2, y + h + 5, KVL_SELF(x_axis_middle).Get());
    KVL_CALL(draw_set_halign, fa_right);
    KVL_CALL(draw_text, x + w, y + h + 5, KVL_SELF(x_axis_end).Get());
    KVL_CALL(draw_text, x - 5, y, "+50%");
    KVL_CALL(draw_text, x - 5, y + h - std::floor(lineH / 2), "-50%");
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_text, x, y + h + 5, KVL_SELF(x_axis_start).Get());
    if (dragging == -1) {
        if (x + r <= mx && mx <= x + w - r && y - r <= my && my <= y + h + r && e.CanAdd()) {
            KVL_CALL(draw_set_alpha, highlight * 2);
            e.Rings(mx, y + h / 2 + e.Curve((mx - x) / w));
            KVL_CALL(draw_set_alpha, 1);
        }
        return;
    }
    if (mx >= x + w + 5) {
        KVL_CALL(draw_set_colour, 255);
        KVL_CALL(draw_set_alpha, highlight);
        KVL_CALL(draw_rectangle, x + w + 1, y, x + w + 15 + lineH, y + h, false);
        KVL_CALL(draw_set_alpha, 1);
    }
    KVL_CALL(draw_sprite_stretched_ext, double(assets::sprite::sp_delete), 0, x + w + 10, y + (h - lineH) / 2, lineH,
             lineH, 255, 1);
    if (selected >= 0 && selected < points && mx > x + e.PointX(selected) + e.radius) {
        KVL_CALL(draw_set_alpha, highlight * 2);
        e.Rings(std::min(mx, x + w + 5 + lineH), std::min(std::max(my, y), y + h));
        KVL_CALL(draw_set_alpha, 1);
    }
}

}  // namespace

// Drawn within its band where a page scrolls it (P5).
KVL_EVENT(ob_path, Draw, 0) {
    KVL_ENTER_EVENT();
    const VXRValue was = tavrin::widgets::ClipBegin(self, other);
    DrawEditor(self, other);
    tavrin::widgets::ClipEnd(self, other, was);
}

// The editor's grid and path go with it.
KVL_EVENT(ob_path, Destroy, 0) {
    KVL_ENTER_EVENT();
    const VXRValue grid = TAVRIN_SELF_OR(points, -1.0);
    if (tavrin::IsIndexValue(grid) && bool(KVL_CALL(ds_exists, grid, ds_type_grid))) KVL_CALL(ds_grid_destroy, grid);
    const VXRValue path = TAVRIN_SELF_OR(path, -1.0);
    if (tavrin::IsIndexValue(path) && bool(KVL_CALL(path_exists, path))) KVL_CALL(path_delete, path);
}
