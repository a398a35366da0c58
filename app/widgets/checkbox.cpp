// ob_checkbox, a check box with its label to the right, and ob_checkboxes,
// a row of boxes each labelled below. A click toggles (`value` and `change`
// = true; the row's `change` = the index of the box); the boxes are painted
// into a surface only after a change, the hover highlight (and the row's
// labels) straight onto the target at every draw. Check boxes that look the
// same share one painted surface (a checklist's boxes are mostly alike, and
// a page of the day/week view makes many), so a new box of a known look
// paints nothing.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/widgets/checkbox_pictures.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

// The day/week rule: in the day/week room, right of the side panel, a
// checkbox other than the two of the event details pop-up is taken only when
// it is the "only due dates" switch, or when no event is open in the pop-up
// and the pointer lies in the day view's timed area. True when the
// ordinary test may run.
bool DayWeekAllows(CInstance* self, CInstance* other) {
    using namespace assets::object;
    if (KVL_BUILTIN(room).AsReal() != double(assets::room::rm_day_week)) return true;
    if (!NumberGreater(KVL_BUILTIN(x).AsReal(), KVL_GLOBAL(ob_calendar_course_selector_width).AsReal())) return true;
    const double id = KVL_BUILTIN(id).AsReal();
    const double details = ob_calendar_event_details;
    const auto field = [](const ::kvl::Var& v) { return FieldOr(v, double(noone)).AsReal(); };
    if (id == field(KVL_FIELD(details, all_day_id)) || id == field(KVL_FIELD(details, calendar_type_id))) return true;
    if (id == field(KVL_FIELD(double(ob_days), only_due_dates_id))) return true;
    return !KVL_CALL(instance_exists, field(KVL_FIELD(details, active_event))) &&
           PointerOver(self, other, VXRValue(double(ob_days_bottom)));
}

// The box's tick mark in the current colour, the box at (o, 0) of side h.
void Tick(CInstance* self, CInstance* other, double o, double h) {
    KVL_CALL(draw_line_width, o + 0.1 * h, 0.5 * h, o + 0.3 * h, 0.7 * h, 3);
    KVL_CALL(draw_circle, o + 0.3 * h, 0.7 * h, 1.5, false);
    KVL_CALL(draw_line_width, o + 0.3 * h, 0.7 * h, o + 0.9 * h, 0.1 * h, 3);
}

double Dx(CInstance* self) { return KVL_SELF(draw_to_surface_x).AsReal(); }
double Dy(CInstance* self) { return KVL_SELF(draw_to_surface_y).AsReal(); }

// What a check box's picture is painted from: the surface's size, the box
// side, its colours, the tick and the label in its font.
using BoxLook = std::tuple<int, int, double, double, double, double, bool, double, double, std::string>;

// The painted pictures by look. A shared surface is never freed while the
// program runs (so its id is never handed to another surface); past
// kMaxSharedLooks looks a box paints a surface of its own, as before.
constexpr size_t kMaxSharedLooks = 256;
std::map<BoxLook, VXRValue> g_lookSurfaces;
std::set<double> g_sharedIds;

bool Shared(const VXRValue& surface) { return g_sharedIds.count(surface.AsReal()) != 0; }

// The surface keeps the size it was first made at: (w + 1) x (h + 1) then.
BoxLook LookOf(CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue fill = KVL_SELF(color_background), had = KVL_SELF(surface);
    const double h = KVL_SELF(h).AsReal();
    const bool sized = bool(KVL_CALL(surface_exists, had));
    return {sized ? int(KVL_CALL(surface_get_width, had).AsReal()) : int(KVL_SELF(w).AsReal() + 1),
            sized ? int(KVL_CALL(surface_get_height, had).AsReal()) : int(h + 1),
            h,
            KVL_SELF(background).AsReal(),
            fill.AsReal() == -1 ? KVL_GLOBAL(primary).AsReal() : fill.AsReal(),
            KVL_SELF(color_accent).AsReal(),
            bool(KVL_SELF(value)),
            KVL_SELF(font).AsReal(),
            KVL_SELF(color).AsReal(),
            tavrin::TextOf(KVL_SELF(text).Get())};
}

// The box's picture painted into the target surface.
void PaintBox(CInstance* self, CInstance* other, const VXRValue& surface) {
    const double h = KVL_SELF(h).AsReal();
    KVL_CALL(surface_set_target, surface);
    KVL_CALL(draw_clear_alpha, KVL_SELF(background), 1);
    const VXRValue fill = KVL_SELF(color_background);
    KVL_CALL(draw_set_colour, fill.AsReal() == -1 ? VXRValue(KVL_GLOBAL(primary)) : fill);
    KVL_CALL(draw_rectangle, 0, 0, h, h, false);
    KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
    KVL_CALL(draw_rectangle, 1, 1, h - 1, h - 1, true);
    if (KVL_SELF(value)) Tick(self, other, 0, h);
    // The label on one line, centred on the box's middle line; what runs
    // past the surface's right edge is cut off.
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_font, KVL_SELF(font));
    KVL_CALL(draw_set_colour, KVL_SELF(color));
    KVL_CALL(draw_text, std::floor(h + 5), std::floor(h / 2), KVL_SELF(text));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(surface_reset_target);
}

// After a change (or when its picture is gone) the box takes the shared
// picture of its look, painting it when the look is new.
void TakePicture(CInstance* self, CInstance* other) {
    const VXRValue own = KVL_SELF(surface);
    const BoxLook look = LookOf(self, other);
    if (KVL_CALL(surface_exists, own) && !Shared(own)) KVL_CALL(surface_free, own);
    auto found = g_lookSurfaces.find(look);
    if (found != g_lookSurfaces.end() && KVL_CALL(surface_exists, found->second)) {
        KVL_SELF(surface) = found->second;
        return;
    }
    const VXRValue made = KVL_CALL(surface_create, std::get<0>(look), std::get<1>(look));
    if (found != g_lookSurfaces.end() || g_lookSurfaces.size() < kMaxSharedLooks) {
        g_lookSurfaces[look] = made;
        g_sharedIds.insert(made.AsReal());
    }
    KVL_SELF(surface) = made;
    PaintBox(self, other, made);
}

// What an owner last drew of a box into its surface: the picture and where.
struct OnOwner {
    double owner = 0, surface = -1, x = 0, y = 0;
};
std::unordered_map<double, OnOwner> g_onOwner;
// The owners a box drew itself into since they last asked.
std::unordered_set<double> g_drewOnOwner;
// The owners holding their picture back (HoldBoxesOnOwner).
std::unordered_set<double> g_heldOwners;

// Whether the box's picture may be left to its owner: one of one look
// shared, drawn at full strength, with no label (a label's smoothed edges
// are not opaque, so drawing the picture again over itself would change
// them).
bool OwnerPaints(CInstance* self, [[maybe_unused]] CInstance* other) {
    return KVL_SELF(alpha).AsReal() == 1 && tavrin::TextOf(KVL_SELF(text).Get()).empty() && !KVL_SELF(disabled);
}

// The pointer's highlight is drawn over the box.
bool Highlighted(CInstance* self, CInstance* other) {
    return !DialogOpen(self, other) && DayWeekAllows(self, other) && !KVL_SELF(readonly) && MouseOverSelf(self) &&
           MouseInOwner(self, other);
}

}  // namespace

double tavrin::widgets::CheckboxRowHeight([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other,
                                          const VXRValue& box) {
    // Read off the box's variables: a box scrolled out of its page is
    // deactivated, and measured all the same.
    return FieldOr(KVL_FIELD(box, h), 0.0).AsReal();
}

void tavrin::widgets::PaintBoxesOnOwner(CInstance* self, CInstance* other, const VXRValue& boxes, double ox,
                                        double oy) {
    const double owner = KVL_BUILTIN(id).AsReal();
    const VXRValue alpha = KVL_CALL(draw_get_alpha), colour = KVL_CALL(draw_get_colour);
    for (int i = 0, n = boxes.ArrayLength(); i < n; ++i) {
        const VXRValue box = boxes[i];
        if (!KVL_CALL(instance_exists, box)) continue;
        KVL_WITH(box) {
            if (!OwnerPaints(self, other) || KVL_SELF(draw_to_surface).AsReal() != owner) continue;
            if (KVL_SELF(update) || !KVL_CALL(surface_exists, KVL_SELF(surface))) {
                TakePicture(self, other);
                KVL_SELF(update) = false;
            }
            const double x = KVL_BUILTIN(x).AsReal() - ox, y = KVL_BUILTIN(y).AsReal() - oy;
            KVL_CALL(draw_set_alpha, 1);
            KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
            g_onOwner[KVL_BUILTIN(id).AsReal()] = {owner, KVL_SELF(surface).AsReal(), x, y};
        }
    }
    KVL_CALL(draw_set_alpha, alpha);
    KVL_CALL(draw_set_colour, colour);
}

bool tavrin::widgets::BoxesDrewOnOwner(CInstance* self, [[maybe_unused]] CInstance* other) {
    return g_drewOnOwner.erase(KVL_BUILTIN(id).AsReal()) != 0;
}

void tavrin::widgets::HoldBoxesOnOwner(double owner, bool held) {
    if (held)
        g_heldOwners.insert(owner);
    else
        g_heldOwners.erase(owner);
}

// ---- ob_checkbox ------------------------------------------------------------

KVL_EVENT(ob_checkbox, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(value) = false;
    KVL_SELF(change) = false;
    KVL_SELF(text) = "";
    KVL_SELF(font) = KVL_GLOBAL(font_main);
    KVL_SELF(color) = KVL_GLOBAL(primary_inverse);
    KVL_SELF(color_accent) = 0.0;
    KVL_SELF(color_background) = -1.0;
    KVL_SELF(background) = KVL_GLOBAL(primary);
    KVL_SELF(w) = 100.0;
    KVL_SELF(h) = KVL_GLOBAL(event_height_max);
    KVL_SELF(alpha) = 1.0;
    KVL_SELF(readonly) = false;
    KVL_SELF(disabled) = false;
    KVL_SELF(draw_rule) = "";
    ProtocolDefaults(self, true);
}

// The click: ignored while a dialog is open, then the day/week rule, then
// the toggle test.
KVL_EVENT(ob_checkbox, Other, 21) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other) || !DayWeekAllows(self, other)) return;
    if (KVL_SELF(disabled) || KVL_SELF(readonly) || !MouseOverSelf(self) || !MouseInOwner(self, other)) return;
    KVL_SELF(value) = !KVL_SELF(value);
    KVL_SELF(change) = true;
    KVL_SELF(update) = true;
}

KVL_EVENT(ob_checkbox, Draw, 0) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(disabled)) return;
    const double h = KVL_SELF(h).AsReal();
    if (KVL_SELF(update) || !KVL_CALL(surface_exists, KVL_SELF(surface))) {
        TakePicture(self, other);
        KVL_SELF(update) = false;
    }
    // Unchanged on the owner's surface since the owner drew it there: the
    // offsets as the compositing sets them, and nothing drawn.
    const VXRValue ownerId = KVL_SELF(draw_to_surface);
    if (auto kept = g_onOwner.find(KVL_BUILTIN(id).AsReal());
        kept != g_onOwner.end() && kept->second.owner == ownerId.AsReal() && KVL_CALL(instance_exists, ownerId)) {
        const double dx = -KVL_FIELD(ownerId, x).AsReal(), dy = -KVL_FIELD(ownerId, y).AsReal();
        if (OwnerPaints(self, other) && kept->second.surface == KVL_SELF(surface).AsReal() &&
            kept->second.x == KVL_BUILTIN(x).AsReal() + dx && kept->second.y == KVL_BUILTIN(y).AsReal() + dy &&
            !Highlighted(self, other)) {
            KVL_SELF(draw_to_surface_x) = dx;
            KVL_SELF(draw_to_surface_y) = dy;
            return;
        }
    }
    g_onOwner.erase(KVL_BUILTIN(id).AsReal());
    // The owner paints this box itself when its held picture is painted, and
    // shows nothing of its surface until then.
    if (!g_heldOwners.empty() && g_heldOwners.count(ownerId.AsReal()) && OwnerPaints(self, other) &&
        KVL_CALL(instance_exists, ownerId)) {
        KVL_SELF(draw_to_surface_x) = -KVL_FIELD(ownerId, x).AsReal();
        KVL_SELF(draw_to_surface_y) = -KVL_FIELD(ownerId, y).AsReal();
        return;
    }
    const bool owner = CompositeBegin(self, other);
    if (owner) g_drewOnOwner.insert(ownerId.AsReal());
    const double alpha = KVL_SELF(alpha).AsReal();
    const double x = KVL_BUILTIN(x).AsReal() + Dx(self), y = KVL_BUILTIN(y).AsReal() + Dy(self);
    KVL_CALL(draw_set_alpha, alpha);
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    if (Highlighted(self, other)) {
        KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
        KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
        KVL_CALL(draw_rectangle, x, y, x + h, y + h, false);
        KVL_CALL(draw_set_alpha, alpha);
    }
    KVL_CALL(draw_set_alpha, 1);
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_checkbox, Draw, 73) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(draw_rule) == "draw_end") KVL_CALL(event_perform, ev_draw, 0);
}

KVL_EVENT(ob_checkbox, Destroy, 0) {
    KVL_ENTER_EVENT();
    g_onOwner.erase(KVL_BUILTIN(id).AsReal());
    if (!Shared(KVL_SELF(surface))) FreeSurface(self, other);
}

// ---- ob_checkboxes --------------------------------------------------------

KVL_EVENT(ob_checkboxes, Create, 0) {
    KVL_ENTER_EVENT();
    {
        VXRValue boxes = kvl::Array{};  // one box (a one-element literal of a literal would copy it)
        boxes(0) = kvl::Array{false, "", 0.0};
        KVL_SELF(boxes) = boxes;
    }
    KVL_SELF(change) = -1.0;
    KVL_SELF(w) = 300.0;
    KVL_SELF(h) = KVL_GLOBAL(event_height_max);
    KVL_SELF(w_gap) = 5.0;
    KVL_SELF(alpha) = 1.0;
    KVL_SELF(readonly) = false;
    KVL_SELF(color_background) = -1.0;
    ProtocolDefaults(self, true);
}

// The click toggles the first box under the pointer.
KVL_EVENT(ob_checkboxes, Other, 21) {
    KVL_ENTER_EVENT();
    const int i = RowBoxAt(MouseX(self), MouseY(self), KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(),
                           KVL_SELF(h).AsReal(), KVL_SELF(w_gap).AsReal(), KVL_SELF(boxes).Get().ArrayLength());
    if (i < 0) return;
    KVL_SELF(boxes)[i][0] = !KVL_SELF(boxes)[i][0];
    KVL_SELF(change) = double(i);
    KVL_SELF(update) = true;
}

KVL_EVENT(ob_checkboxes, Draw, 0) {
    KVL_ENTER_EVENT();
    const double h = KVL_SELF(h).AsReal(), gap = KVL_SELF(w_gap).AsReal();
    const VXRValue boxes = KVL_SELF(boxes);
    const int count = boxes.ArrayLength();
    EnsureSurface(self, other, KVL_SELF(w).AsReal() + 1, h + 1);
    if (KVL_SELF(update)) {
        KVL_CALL(surface_set_target, KVL_SELF(surface));
        const VXRValue fill = KVL_SELF(color_background);
        KVL_CALL(draw_clear, fill.AsReal() == -1 ? VXRValue(KVL_GLOBAL(primary)) : fill);
        for (int i = 0; i < count; ++i) {
            const double o = i * (h + gap);
            KVL_CALL(draw_set_colour, boxes[i][2]);
            KVL_CALL(draw_rectangle, o + 1, 1, o + h - 1, h - 1, true);
            if (boxes[i][0]) Tick(self, other, o, h);
        }
        KVL_CALL(surface_reset_target);
        KVL_SELF(update) = false;
    }
    const bool owner = CompositeBegin(self, other);
    const double alpha = KVL_SELF(alpha).AsReal();
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), dx = Dx(self), dy = Dy(self);
    KVL_CALL(draw_set_alpha, alpha);
    KVL_CALL(draw_surface, KVL_SELF(surface), x + dx, y + dy);
    KVL_CALL(draw_set_halign, fa_center);
    const bool highlight = !KVL_SELF(readonly) && MouseInOwner(self, other);
    for (int i = 0; i < count; ++i) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        KVL_CALL(draw_text, x + (i + 0.5) * h + i * gap + dx, y + h + dy, boxes[i][1]);
        KVL_CALL(draw_set_colour, boxes[i][2]);
        if (highlight && InRect(MouseX(self), MouseY(self), x + i * (h + gap), y, h, h)) {
            KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
            const double left = x + i * (h + gap);
            KVL_CALL(draw_rectangle, left + 1 + dx, y + 1 + dy, left + h - 1 + dx, y + h - 1 + dy, false);
            KVL_CALL(draw_set_alpha, alpha);
        }
    }
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_alpha, 1);
    CompositeEnd(self, other, owner);
}

KVL_EVENT(ob_checkboxes, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
}
