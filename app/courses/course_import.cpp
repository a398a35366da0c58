// The import of the previewed course into the course being edited
// (sc_button_import_course): the preview's assignments replace those of the
// editor's working copy, each started over (no due date, nothing ticked,
// not completed, not graded), with the previewed name, description and
// generator state; the library counts one more import, and the side panel
// shows its Edit tab. Nothing is written to a file: the editor's commit
// does that.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/code.h"
#include "app/records/server_text.h"
#include "app/windows/question_bodies.h"
#include "app/windows/window_shared.h"

namespace {

using namespace assets::object;
using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Text;

// The number a previewed time or weight stands for: a number as it is, a
// text that is wholly a number (blanks around it allowed) as that number,
// anything else the new-assignment default.
VXRValue NumberOr(const VXRValue& v, const VXRValue& fallback) {
    if (tavrin::IsNumberValue(v)) return VXRValue(v.AsReal());
    if (v.Kind() == VALUE_STRING) {
        const std::string text = Text(v);
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double d = std::strtod(begin, &end);
        while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
        if (end != begin && end != nullptr && *end == '\0' && errno == 0 && std::isfinite(d)) return VXRValue(d);
    }
    return fallback;
}

}  // namespace

KVL_SCRIPT(sc_button_import_course) {
    KVL_ENTER_SCRIPT();
    KVL_WITH(double(ob_view_picker)) {
        const VXRValue preview = KVL_CALL(instance_find, double(ob_course_preview), 0);
        const double persistent = ob_persistent;
        if (!Live(self, other, preview) || !KVL_CALL(instance_exists, persistent)) continue;
        const VXRValue generator = TAVRIN_FIELD_OR(preview, loaded_assignment_generator, "");
        if (!Text(KVL_CALL(string, generator)).empty()) KVL_FIELD(persistent, loaded_assignment_generator) = generator;
        const VXRValue list = TAVRIN_FIELD_OR(preview, list, 0.0);
        if (list.Kind() != VALUE_ARRAY) continue;
        const VXRValue timeDefault = KVL_GLOBAL(default_time_weight).Get();
        const VXRValue markDefault = KVL_GLOBAL(default_mark_weight).Get();
        VXRValue content = kvl::Array{}, dropdown = kvl::Array{};
        int k = 0;
        for (int i = 0, n = Length(list); i < n; ++i) {
            const VXRValue r = Elem(list, i);
            if (r.Kind() != VALUE_ARRAY) continue;
            VXRValue row = kvl::Array{};
            row(0) = Elem(r, 0);
            row(1) = Elem(r, 1);
            row(2) = NumberOr(Elem(r, 2), timeDefault);
            row(3) = -1.0;
            row(4) = NumberOr(Elem(r, 4), markDefault);
            row(5) = KVL_GLOBAL(blank_ds_list_string).Get();
            row(6) = -1.0;
            row(7) = 0.0;
            row(8) = "";
            row(9) = -1.0;
            row(10) = Elem(r, 10);
            row(11) = 0.0;
            row(12) = 0.0;
            row(13) = 0.0;
            content(k) = row;
            dropdown(k++) = 0.0;
        }
        KVL_FIELD(persistent, course_content) = content;
        KVL_FIELD(persistent, dropdown) = dropdown;
        KVL_FIELD(persistent, course_name) = TAVRIN_FIELD_OR(preview, course_name, "");
        KVL_FIELD(persistent, course_description) = TAVRIN_FIELD_OR(preview, course_description, "");
        KVL_FIELD(persistent, load_course_from_temporary) = 1.0;
        const std::string id = Text(KVL_CALL(string, TAVRIN_FIELD_OR(preview, course_server_name_for_increment, "")));
        tavrin::windows::PostToServer(self, other, tavrin::windows::kLibraryEndpoint,
                                      "action=library_increment&course_id=" + tavrin::SafeForServer(id) + "&key=");
        KVL_SELF(selection_was) = KVL_SELF(selection).Get();
        KVL_SELF(selection) = 0.0;
        KVL_CALL(event_user, 1);
    }
    return result;
}
