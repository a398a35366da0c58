// The data builders of the Progress, Grades and Assignments tabs and the
// marking filters' titles, in the form they have until those tabs are
// built: the tabs show an empty panel, every filter counts no row.
#include "app/code.h"
#include "app/dashboard/dashboard_shared.h"

// STAND-IN(dashboard): the Assignments tab's rows and controls.
KVL_SCRIPT(sc_dashboard_assignments_data) {
    KVL_ENTER_SCRIPT();
    return result;
}

// STAND-IN(dashboard): the filter buttons titled with a count of no rows,
// each as wide as its title.
KVL_SCRIPT(sc_dashboard_assignments_button_titles) {
    KVL_ENTER_SCRIPT();
    using tavrin::windows::Elem;
    using tavrin::windows::Length;
    const char* titles[] = {"All (0)", "Not marked (0)", "Marked (0)", "Overdue (0)", "Needs Marking (0)"};
    KVL_WITH(double(assets::object::ob_dashboard)) {
        const VXRValue buttons = TAVRIN_SELF_OR(filter_buttons_array, kvl::Array{});
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
        for (int i = 0; i < Length(buttons) && i < 5; ++i) {
            const VXRValue b = Elem(buttons, i);
            if (!tavrin::windows::Live(self, other, b)) continue;
            KVL_FIELD(b, text) = titles[i];
            KVL_FIELD(b, w) = KVL_CALL(string_width, titles[i]).AsReal() + 2 * tavrin::dashboard::E(self);
            KVL_FIELD(b, h) = tavrin::dashboard::Mid(self);
        }
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    }
    return result;
}
