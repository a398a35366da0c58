// Generate: the generator preview's list becomes the item table of the
// course editor's working copy (the controller's `course_content`), one
// complete 14-column row per preview entry with its name, description,
// minutes, mark weight and tasks, every due date, progress, completion and
// grade reset and every row collapsed; then the side panel shows the Edit
// tab, whose course editor builds its items from the working copy. No file
// is written here: the course editor's commit does that.
#include <string>

#include "app/code.h"
#include "app/generator/generator_shared.h"

using namespace tavrin::generator;

KVL_SCRIPT(sc_button_generate_assignmnets) {
    KVL_ENTER_SCRIPT();
    using namespace assets::object;
    KVL_WITH(double(ob_view_picker)) {
        // A panel whose preview is gone (its tab left while the question was
        // open) has nothing to generate from: the working copy stays.
        const VXRValue preview = KVL_SELF(assignment_preview_id).Get();
        if (!Live(self, other, preview)) continue;
        const VXRValue persistent = FirstOf(self, other, ob_persistent);
        const bool keep = Live(self, other, persistent);
        if (keep) {
            KVL_FIELD(persistent, course_content) = kvl::Array{};
            KVL_FIELD(persistent, dropdown) = 0.0;
        }
        const VXRValue scratch = KVL_CALL(ds_list_create);
        for (int i = 0; i < Length(KVL_FIELD(preview, list).Get()); ++i) {
            const VXRValue entry = Elem(KVL_FIELD(preview, list).Get(), i);
            const VXRValue tasks = Elem(Elem(KVL_FIELD(preview, list_tasks_no_wrap).Get(), i), 2);
            VXRValue row = kvl::Array{Elem(entry, 0), Elem(entry, 1), KVL_CALL(real, Elem(entry, 3)), -1.0,
                                      KVL_CALL(real, Elem(entry, 4))};
            const VXRValue pieces = KVL_CALL(string_split, tasks, kTaskMarker);
            for (int p = 0; p < Length(pieces); ++p)
                if (!Text(Elem(pieces, p)).empty()) KVL_CALL(ds_list_add, scratch, Elem(pieces, p));
            const VXRValue taskText = KVL_CALL(ds_list_write, scratch);
            for (int j = 0, n = int(Num(KVL_CALL(ds_list_size, scratch))); j < n; ++j)
                KVL_CALL(ds_list_set, scratch, j, false);
            row(5) = KVL_CALL(ds_list_write, scratch);
            KVL_CALL(ds_list_clear, scratch);
            row(6) = -1.0;
            row(7) = 0.0;
            row(8) = "";
            row(9) = -1.0;
            row(10) = taskText;
            row(11) = 0.0;
            row(12) = 0.0;
            row(13) = 0.0;
            if (keep) {
                KVL_FIELD(persistent, course_content)[i] = row;
                KVL_FIELD(persistent, dropdown)[i] = 0.0;
            }
        }
        KVL_CALL(ds_list_destroy, scratch);
        if (keep) KVL_FIELD(persistent, load_course_from_temporary) = true;
        KVL_SELF(selection_was) = KVL_SELF(selection).Get();
        KVL_SELF(selection) = 0.0;
        KVL_CALL(event_user, 1);
    }
    return result;
}
