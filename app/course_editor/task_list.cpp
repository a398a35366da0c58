// ob_ce_list_of_tasks, the task list of one assignment in the course editor
// (and of one recurring type in the assignment generator): one multi-line
// field per task with a remove icon left of it, an add icon above the first
// row and one below every row. The tasks are kept as two ds_list texts, the
// texts (ds_list_string, smart-text codes in their code form) and the
// ticked flags (ds_progress_string, entries moved with their tasks, never
// read).
//
// The owner fills w, ds_list_string, ds_progress_string, color and
// draw_to_surface and raises user event 1 (rebuild); it raises user event 0
// (layout) when it moves the list, reads h and change, and raises user
// event 2 (collect) before it takes the strings.
//
//  L1. Rows: row 0's top is y + EH/2 + 5, each next row 10 below the one
//      before; a row is EH x its wrapped lines high and w - EH - 5 wide at
//      x + EH + 5. h = max(EH, EH/2 + 5 + sum(row h + 10)).
//  L2. Icons (EH x EH): remove of row i at (x, row top); the add icons at
//      x + w + 5, the top one at y, the one below row i at row top + row h
//      - EH/2 + 5. An icon counts as hit only with the pointer inside the
//      owner's visible box as well.
//  L3. There is always a row: a text that holds no task gives one empty
//      task, and removing the only row empties it instead.
#include <string>
#include <unordered_map>
#include <vector>

#include "app/code.h"
#include "app/course_editor/task_list.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/widgets/widget_protocol.h"
#include "app/windows/window_shared.h"

namespace tavrin::course_editor {

TaskListGeometry LayTaskRows(double x, double y, double w, double eh, const std::vector<int>& lines) {
    TaskListGeometry g;
    double top = eh / 2 + 5;
    g.addX = x + w + 5;
    g.topAdd = {g.addX, y, eh, eh};
    for (const int n : lines) {
        TaskRowBox row;
        row.field = {x + eh + 5, y + top, w - eh - 5, eh * n};
        row.remove = {x, y + top, eh, eh};
        row.addBelow = {g.addX, y + top + row.field.h - eh / 2 + 5, eh, eh};
        g.rows.push_back(row);
        top += row.field.h + 10;
    }
    g.h = std::max(eh, top);
    return g;
}

bool InBox(const Box& b, double px, double py) { return px >= b.x && px <= b.x + b.w && py >= b.y && py <= b.y + b.h; }

std::string CodesOfMarkers(std::string text, const std::vector<std::pair<std::string, std::string>>& markers) {
    for (const auto& [title, code] : markers) {
        if (title.empty()) continue;
        for (size_t at = text.find(title); at != std::string::npos; at = text.find(title, at + code.size()))
            text.replace(at, title.size(), code);
    }
    return text;
}

}  // namespace tavrin::course_editor

namespace {

using namespace tavrin::course_editor;
using tavrin::windows::Elem;
using tavrin::windows::kNoone;
using tavrin::windows::Length;
using tavrin::windows::Live;
using tavrin::windows::Num;
using namespace assets::object;

double Eh([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return Num(KVL_GLOBAL(event_height_max).Get());
}

std::vector<double> Rows(CInstance* self, [[maybe_unused]] CInstance* other) {
    std::vector<double> ids;
    const VXRValue a = TAVRIN_SELF_OR(ds_list_ids, kvl::Array{});
    for (int i = 0, n = Length(a); i < n; ++i) ids.push_back(Num(Elem(a, i), kNoone));
    return ids;
}

// The entries of a list text as values (texts and scalars only).
std::vector<VXRValue> Entries(CInstance* self, CInstance* other, const VXRValue& text) {
    std::vector<VXRValue> out;
    if (!tavrin::IsTextValue(text)) return out;
    const VXRValue a = tavrin::ArrayOfListText(self, other, tavrin::TextOf(text));
    for (int i = 0, n = Length(a); i < n; ++i) out.push_back(Elem(a, i));
    return out;
}
VXRValue ListText(CInstance* self, CInstance* other, const std::vector<VXRValue>& entries) {
    VXRValue a = kvl::Array{};
    for (size_t i = 0; i < entries.size(); ++i) a(int(i)) = entries[i];
    return VXRValue(tavrin::ListTextOf(self, other, a).c_str());
}

// The smart-text markers with their codes, by the field that owns them (one
// look over the smart texts for all the rows).
using Markers = std::vector<std::pair<std::string, std::string>>;
std::unordered_map<double, Markers> MarkersByField(CInstance* self, CInstance* other) {
    std::unordered_map<double, Markers> out;
    KVL_WITH(double(ob_smart_text)) {
        out[Num(TAVRIN_SELF_OR(parent, kNoone), kNoone)].emplace_back(tavrin::TextOf(TAVRIN_SELF_OR(title, "")),
                                                                       tavrin::TextOf(TAVRIN_SELF_OR(code, "")));
    }
    return out;
}
std::string CodeText([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, double id,
                     const std::unordered_map<double, Markers>& markers) {
    const auto owned = markers.find(id);
    return CodesOfMarkers(tavrin::TextOf(TAVRIN_FIELD_OR(id, text, "")), owned != markers.end() ? owned->second : Markers{});
}

// The wrapped line count of field `id`'s text at its width, and its h.
int WrapField(CInstance* self, CInstance* other, double id, double eh) {
    int lines = 1;
    KVL_WITH(id) {
        KVL_CALL_SCRIPT(sc_text_multiline, TAVRIN_SELF_OR(text, ""), TAVRIN_SELF_OR(w, 0.0), false);
        lines = std::max(1, Length(TAVRIN_SELF_OR(line, kvl::Array{})));
        KVL_SELF(h) = eh * lines;
    }
    return lines;
}

TaskListGeometry Geometry(CInstance* self, CInstance* other) {
    std::vector<int> lines;
    const double eh = Eh(self, other);
    for (const double id : Rows(self, other))
        lines.push_back(Live(self, other, id) ? std::max(1, int(Num(TAVRIN_FIELD_OR(id, h, eh), eh) / eh + 0.5)) : 1);
    return LayTaskRows(KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), Num(TAVRIN_SELF_OR(w, 0.0)), eh, lines);
}

// L2: the pointer on box b and inside the owner's visible box.
bool Hot(CInstance* self, CInstance* other, const Box& b) {
    return InBox(b, KVL_BUILTIN(mouse_x).AsReal(), KVL_BUILTIN(mouse_y).AsReal()) &&
           tavrin::widgets::MouseInOwner(self, other);
}

void Layout(CInstance* self, CInstance* other) {
    const double eh = Eh(self, other), old = Num(TAVRIN_SELF_OR(h, eh), eh);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = Num(TAVRIN_SELF_OR(w, 0.0));
    double top = eh / 2 + 5;
    for (const double id : Rows(self, other)) {
        if (!Live(self, other, id)) continue;
        KVL_FIELD(id, x) = x + eh + 5;
        KVL_FIELD(id, y) = y + top;
        KVL_FIELD(id, w) = w - eh - 5;
        top += eh * WrapField(self, other, id, eh) + 10;
        KVL_FIELD(id, update) = true;
    }
    const double h = std::max(eh, top);
    KVL_SELF(h) = h;
    if (h != old) KVL_SELF(change) = true;
}

void Collect(CInstance* self, CInstance* other) {
    std::vector<VXRValue> texts;
    const auto markers = MarkersByField(self, other);
    for (const double id : Rows(self, other))
        if (Live(self, other, id)) texts.emplace_back(CodeText(self, other, id, markers).c_str());
    KVL_SELF(ds_list_string) = ListText(self, other, texts);
    KVL_SELF(change) = true;
}

void Rebuild(CInstance* self, CInstance* other) {
    std::vector<std::string> tasks;
    for (const VXRValue& e : Entries(self, other, TAVRIN_SELF_OR(ds_list_string, "")))
        tasks.push_back(tavrin::IsTextValue(e) ? tavrin::TextOf(e) : tavrin::TextOf(KVL_CALL(string, e)));
    if (tasks.empty()) tasks.emplace_back();  // L3
    for (const double id : Rows(self, other))
        if (Live(self, other, id)) KVL_CALL(instance_destroy, id);
    KVL_SELF(ds_list_ids) = kvl::Array{};
    const double eh = Eh(self, other);
    const VXRValue colour = TAVRIN_SELF_OR(color, 0.0), owner = TAVRIN_SELF_OR(draw_to_surface, kNoone);
    const double activate = Num(TAVRIN_SELF_OR(activate_index, -1.0), -1);
    for (size_t i = 0; i < tasks.size(); ++i) {
        const double field = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_text_multiline)).AsReal();
        KVL_SELF(ds_list_ids)[int(i)] = field;
        const VXRValue shown = KVL_CALL_SCRIPT(sc_convert_to_smart_text, field, tasks[i].c_str());
        KVL_FIELD(field, text) = shown;
        KVL_FIELD(field, text_initial) = "Task";
        KVL_FIELD(field, color_accent) = colour;
        KVL_FIELD(field, draw_to_surface) = owner;
        WrapField(self, other, field, eh);
        if (double(i) == activate) {
            KVL_SELF(activate_index) = -1.0;
            KVL_FIELD(field, active) = true;
        }
    }
    Collect(self, other);
    Layout(self, other);
    if (tavrin::widgets::InCourseEditor(self)) {
        const VXRValue panel = KVL_CALL(instance_find, double(ob_view_picker), 0);
        if (Live(self, other, panel) && Num(TAVRIN_FIELD_OR(panel, selection, -1.0), -1) == 0) {
            KVL_SELF(update) = true;
            KVL_WITH(double(ob_course_editor)) KVL_SELF(update) = true;
        }
    }
}

// A new empty, unticked task at position `at`, focused.
void Insert(CInstance* self, CInstance* other, size_t at) {
    Collect(self, other);
    std::vector<VXRValue> tasks = Entries(self, other, KVL_SELF(ds_list_string).Get());
    tasks.insert(tasks.begin() + long(std::min(at, tasks.size())), VXRValue(""));
    KVL_SELF(ds_list_string) = ListText(self, other, tasks);
    std::vector<VXRValue> ticks = Entries(self, other, TAVRIN_SELF_OR(ds_progress_string, ""));
    ticks.insert(ticks.begin() + long(std::min(at, ticks.size())), VXRValue(false));
    KVL_SELF(ds_progress_string) = ListText(self, other, ticks);
    KVL_SELF(activate_index) = double(at);
    Rebuild(self, other);
}

void Remove(CInstance* self, CInstance* other, size_t row) {
    const std::vector<double> rows = Rows(self, other);
    if (rows.size() <= 1) {
        if (!rows.empty() && Live(self, other, rows[0])) {
            KVL_FIELD(rows[0], text) = "";
            KVL_FIELD(rows[0], change) = true;
            KVL_FIELD(rows[0], update) = true;
        }
        KVL_SELF(ds_progress_string) = KVL_GLOBAL(one_false_entry_ds_list_string).Get();
        Collect(self, other);
        return;
    }
    const auto markers = MarkersByField(self, other);
    for (const double id : rows)
        if (Live(self, other, id)) KVL_FIELD(id, text) = CodeText(self, other, id, markers).c_str();
    Collect(self, other);
    std::vector<VXRValue> tasks;
    for (size_t i = 0; i < rows.size(); ++i)
        if (i != row && Live(self, other, rows[i])) tasks.push_back(TAVRIN_FIELD_OR(rows[i], text, ""));
    KVL_SELF(ds_list_string) = ListText(self, other, tasks);
    std::vector<VXRValue> ticks = Entries(self, other, TAVRIN_SELF_OR(ds_progress_string, ""));
    if (row < ticks.size()) ticks.erase(ticks.begin() + long(row));
    KVL_SELF(ds_progress_string) = ListText(self, other, ticks);
    Rebuild(self, other);
}

// A press on an open smart-text editing panel.
bool OnSmartPanel(CInstance* self, CInstance* other) {
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    bool on = false;
    KVL_WITH(double(ob_smart_text)) {
        if (tavrin::windows::Num(TAVRIN_SELF_OR(dropdown, false)) > 0.5) {
            const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal() + Num(TAVRIN_SELF_OR(h, 0.0));
            if (InBox({x, y, Num(TAVRIN_SELF_OR(w_dropdown, 0.0)), Num(TAVRIN_SELF_OR(h_dropdown, 0.0))}, mx, my))
                on = true;
        }
    }
    return on;
}

void DrawIcon(CInstance* self, CInstance* other, double sprite, const Box& b, double dx, double dy, const VXRValue& colour) {
    KVL_CALL(draw_sprite_stretched_ext, sprite, 0, b.x + dx, b.y + dy, b.w, b.h, colour, Hot(self, other, b) ? 1.0 : 0.5);
}

}  // namespace

KVL_EVENT(ob_ce_list_of_tasks, Create, 0) {
    KVL_ENTER_EVENT();
    const double eh = Eh(self, other);
    KVL_SELF(ds_list_string) = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
    KVL_SELF(ds_progress_string) = KVL_GLOBAL(one_false_entry_ds_list_string).Get();
    KVL_SELF(ds_list_ids) = kvl::Array{};
    KVL_SELF(draw_to_surface) = kNoone;
    KVL_SELF(color) = 0.0;
    KVL_SELF(w) = 100 + 2 * eh;
    KVL_SELF(h) = eh;
    KVL_SELF(tier) = 0.0;
    KVL_SELF(change) = false;
    KVL_SELF(activate_index) = -1.0;
    KVL_SELF(update) = false;
}

KVL_EVENT(ob_ce_list_of_tasks, Destroy, 0) {
    KVL_ENTER_EVENT();
    for (const double id : Rows(self, other))
        if (Live(self, other, id)) KVL_CALL(instance_destroy, id);
}

// User event 0: lay out the rows and report the height (L1).
KVL_EVENT(ob_ce_list_of_tasks, Other, 10) {
    KVL_ENTER_EVENT();
    Layout(self, other);
}

// User event 1: rebuild the rows from ds_list_string.
KVL_EVENT(ob_ce_list_of_tasks, Other, 11) {
    KVL_ENTER_EVENT();
    Rebuild(self, other);
}

// User event 2: collect the rows into ds_list_string, codes for markers.
KVL_EVENT(ob_ce_list_of_tasks, Other, 12) {
    KVL_ENTER_EVENT();
    Collect(self, other);
}

// Any left press: add or remove a task (L2), the first hit acting.
KVL_EVENT(ob_ce_list_of_tasks, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (tavrin::widgets::DialogOpen(self, other) || OnSmartPanel(self, other)) return;
    const TaskListGeometry g = Geometry(self, other);
    if (Hot(self, other, g.topAdd)) return Insert(self, other, 0);
    for (size_t i = 0; i < g.rows.size(); ++i) {
        if (Hot(self, other, g.rows[i].addBelow)) return Insert(self, other, i + 1);
        if (Hot(self, other, g.rows[i].remove)) return Remove(self, other, i);
    }
}

// The icons, into the owner's surface on every frame.
KVL_EVENT(ob_ce_list_of_tasks, Draw, 0) {
    KVL_ENTER_EVENT();
    const VXRValue owner = TAVRIN_SELF_OR(draw_to_surface, kNoone);
    if (!Live(self, other, owner) || !KVL_CALL(surface_exists, TAVRIN_FIELD_OR(owner, surface, -1.0))) return;
    const double dx = -KVL_FIELD(owner, x).AsReal(), dy = -KVL_FIELD(owner, y).AsReal();
    const VXRValue colour = TAVRIN_SELF_OR(color, 0.0);
    const TaskListGeometry g = Geometry(self, other);
    KVL_CALL(surface_set_target, KVL_FIELD(owner, surface));
    KVL_CALL(draw_set_colour, colour);
    DrawIcon(self, other, double(assets::sprite::sp_add), g.topAdd, dx, dy, colour);
    for (const TaskRowBox& row : g.rows) {
        DrawIcon(self, other, double(assets::sprite::sp_delete), row.remove, dx, dy, 255.0);
        DrawIcon(self, other, double(assets::sprite::sp_add), row.addBelow, dx, dy, colour);
    }
    KVL_CALL(surface_reset_target);
}
