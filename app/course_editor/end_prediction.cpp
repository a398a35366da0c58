// The predicted last day of the course being edited (the side panel and the
// editor window show it): the live editor stashed into the scratch copy,
// then the scheduler run over the courses in side-panel order with the
// scratch copy in the edited record's place; nothing is saved. A course
// that got no planned date shows the end date it has. "" for an empty
// editor, a course planned automatically (its last day is its end date,
// chosen by the user), or an error inside the planning (an entry of the
// side-panel order that is no live course record).
#include <string>

#include "app/course_editor/editor_shared.h"
#include "app/scheduler/scheduler_predict.h"

KVL_SCRIPT(sc_get_manual_end_date_text_for_ce) {
    KVL_ENTER_SCRIPT();
    using namespace tavrin::course_editor;
    using namespace assets::object;
    try {
        const VXRValue editor = KVL_CALL(instance_find, double(ob_course_editor), 0);
        if (Live(self, other, editor)) {
            if (Length(TAVRIN_FIELD_OR(editor, list, kvl::Array{})) == 0) KVL_RETURN("");
            KVL_WITH(editor) KVL_CALL(event_user, 4);
        }
        const VXRValue persistent = KVL_CALL(instance_find, double(ob_persistent), 0);
        if (!Live(self, other, persistent)) KVL_RETURN("");
        if (tavrin::TextOf(TAVRIN_FIELD_OR(persistent, schedule_type, "")) == "automatic") KVL_RETURN("");
        const std::optional<double> end =
            tavrin::PredictEnd(self, other, persistent, TAVRIN_FIELD_OR(persistent, course_id, kNoone),
                               TAVRIN_FIELD_OR(persistent, list_of_courses_in_order, kvl::Array{}));
        if (!end) KVL_RETURN("");
        KVL_FIELD(persistent, course_end) = *end;
        const int m = KVL_CALL(date_get_month, *end).AsInt32();
        const std::string text = tavrin::TextOf(Elem(KVL_GLOBAL(month_3).Get(), m - 1)) + " " +
                                 tavrin::TextOf(KVL_CALL(string, KVL_CALL(date_get_day, *end))) + ", " +
                                 tavrin::TextOf(KVL_CALL(string, KVL_CALL(date_get_year, *end)));
        KVL_RETURN(text.c_str());
    } catch (const VXKVLException&) {
        KVL_RETURN("");
    }
}
