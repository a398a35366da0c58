#pragma once
// The side panel's content geometry, shared by its drawing and its pointer
// handling (include after app/code.h): the view entries, the "Return to
// dashboard" entry and the rows stacked from the scroll offset down, and
// who may reorder the rows.
#include "app/pickers/view_picker_shared.h"

namespace tavrin::calendar {

struct PanelGeometry {
    double x = 0, y = 0, w = 0, h = 0;  // the panel in room pixels
    double ih = 0;                      // height of an entry or a row
    double g = 0;                       // gap between the sections
    double o = 0;                       // scroll offset, 0 or negative
    int nv = 0;                         // view entries
    int n = 0;                          // rows
    bool back = false;                  // the "Return to dashboard" entry is shown

    // Height of the entries above the rows.
    double Header() const { return nv * ih + (nv > 0 ? g : 0) + (back ? ih + g : 0); }
    // Surface y of the top of the return entry and of row i.
    double BackTop() const { return o + nv * ih + (nv > 0 ? g : 0); }
    double RowTop(int i) const { return o + Header() + i * ih; }
    // The room point lies across the panel's width (edges included).
    bool Across(double px) const { return px >= x && px <= x + w; }
    // The row holding room y `py` (top edge in, bottom edge out), or -1.
    int RowAt(double px, double py) const {
        if (!Across(px)) return -1;
        for (int i = 0; i < n; ++i)
            if (py >= y + RowTop(i) && py < y + RowTop(i) + ih) return i;
        return -1;
    }
};

inline PanelGeometry ReadGeometry(CInstance* self, [[maybe_unused]] CInstance* other) {
    using namespace tavrin::pickers::panel;
    PanelGeometry g;
    g.x = KVL_BUILTIN(x).AsReal();
    g.y = KVL_BUILTIN(y).AsReal();
    g.w = Num(TAVRIN_SELF_OR(w, 0.0));
    g.h = Num(TAVRIN_SELF_OR(h, 0.0));
    g.ih = Num(TAVRIN_SELF_OR(item_height, 0.0));
    g.g = Num(TAVRIN_SELF_OR(section_gap, 0.0));
    g.o = Num(TAVRIN_SELF_OR(draw_y_offset, 0.0));
    g.nv = Length(TAVRIN_SELF_OR(views, ::kvl::Array{}));
    g.n = Length(TAVRIN_SELF_OR(list, ::kvl::Array{}));
    g.back = Num(TAVRIN_SELF_OR(return_to_dashboard, false)) > 0.5;
    return g;
}

// A teacher, a teacher viewing a student, a student with the order
// permission, or anyone in the dashboard may reorder the rows.
inline bool MayReorder(CInstance* self, [[maybe_unused]] CInstance* other) {
    using namespace tavrin::pickers::panel;
    const bool student = Num(Elem(Elem(KVL_GLOBAL(accounts).Get(), 0), 2)) > 0.5;
    return !student || Num(KVL_GLOBAL(loaded_student_from_teacher).Get()) > 0.5 ||
           Num(Elem(KVL_GLOBAL(permissions).Get(), 8)) > 0.5 ||
           KVL_BUILTIN(room).AsReal() == double(assets::room::rm_dashboard);
}

}  // namespace tavrin::calendar
