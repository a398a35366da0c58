// ob_context_menu, the text fields' pop-up menu: a root panel at the
// pointer with cascading sub-menus to the right of the entries that lead to
// them. Resting on an entry for `delay` steps opens or closes sub-menus
// (alarm 0 commits the request); a left press on a clipboard entry acts on
// the parent field, on a code label inserts a new smart-text code at the
// field's caret, and the menu closes at the next button release. A press
// outside every open panel closes it at once. An entry chosen after the
// parent field has gone does nothing.
#include <cmath>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/menus/menu_values.h"
#include "app/text/smart_text_new.h"

namespace {

using namespace tavrin;
using namespace tavrin::menus;
using tavrin::widgets::MouseX;
using tavrin::widgets::MouseY;

double RowHeight([[maybe_unused]] CInstance* self) { return KVL_GLOBAL(event_height_max).AsReal(); }

struct Model {
    std::vector<Menu> menus;
    std::vector<std::vector<std::string>> right;
    std::vector<Box> boxes;
    std::vector<int> path;
};

Model ModelOf(CInstance* self) {
    Model m;
    m.menus = MenusOf(KVL_SELF(context_menu));
    const VXRValue right = KVL_SELF(context_menu_right);
    for (int i = 0, n = LengthOf(right); i < n; ++i) {
        std::vector<std::string> row;
        for (int j = 0, k = LengthOf(right[i]); j < k; ++j) row.push_back(TextOf(right[i][j]));
        m.right.push_back(std::move(row));
    }
    m.boxes = BoxesOf(KVL_SELF(context_menu_path_sizes));
    m.path = PathOf(KVL_SELF(context_menu_path));
    return m;
}

std::string RightAt(const Model& m, int menu, int row) {
    if (menu < 0 || size_t(menu) >= m.right.size() || row < 0 || size_t(row) >= m.right[size_t(menu)].size()) return "";
    return m.right[size_t(menu)][size_t(row)];
}

// A new smart-text object of the parent field holding `code`, its marker put
// in place of the field's selection, the caret right after it.
void InsertCode(CInstance* self, CInstance* other, const std::string& code) {
    const VXRValue field = KVL_SELF(parent);
    const text::NewSmartTextResult made = text::NewSmartText(self, other, field.AsReal(), TextValue(code));
    KVL_SELF(smart_text_id) = made.id;
    const bool line = KVL_FIELD(field, object_index).AsReal() == double(assets::object::ob_text_line);
    const VXRValue textValue = widgets::FieldOr(line ? KVL_FIELD(field, text_actual) : KVL_FIELD(field, text), "");
    const int64_t c1 = int64_t(widgets::FieldOr(KVL_FIELD(field, cursor_position_1), 0.0).AsReal());
    const int64_t c2 = int64_t(widgets::FieldOr(KVL_FIELD(field, cursor_position_2), 0.0).AsReal());
    const Inserted done = InsertAtCaret(TextOf(textValue), c1, c2, made.marker);
    KVL_FIELD(field, cursor_position_1) = double(done.caret);
    KVL_FIELD(field, cursor_position_2) = double(done.caret);
    KVL_FIELD(field, active) = true;
    KVL_FIELD(field, change) = true;
    if (line)
        KVL_FIELD(field, text_actual) = TextValue(done.text);
    else
        KVL_FIELD(field, text) = TextValue(done.text);
}

// A clipboard entry: the field's flag, then its key-press event performs it.
void Clipboard(CInstance* self, CInstance* other, const std::string& entry) {
    const VXRValue field = KVL_SELF(parent);
    if (entry == "Cut") KVL_FIELD(field, cut) = true;
    if (entry == "Copy") KVL_FIELD(field, copy) = true;
    if (entry == "Paste") KVL_FIELD(field, paste) = true;
    if (entry == "Select All") KVL_FIELD(field, select_all) = true;
    KVL_WITH(field) KVL_CALL(event_perform, ev_keypress, 1);
}

// A right or middle press: outside every open panel the menu goes now.
void CloseOutside(CInstance* self, CInstance* other) {
    const Model m = ModelOf(self);
    KVL_SELF(destroy) = LevelAt(m.path, m.boxes, MouseX(self), MouseY(self)) < 0;
    if (KVL_SELF(destroy)) KVL_CALL(instance_destroy);
}

}  // namespace

KVL_EVENT(ob_context_menu, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(context_menu) = kvl::Array{};
    KVL_SELF(context_menu_right) = kvl::Array{};
    KVL_SELF(context_menu_path) = kvl::Array{0};
    KVL_SELF(context_menu_path_new) = kvl::Array{0};
    KVL_SELF(context_menu_path_new_2) = kvl::Array{0};
    KVL_SELF(context_menu_path_sizes) = kvl::Array{};
    KVL_SELF(delay) = std::floor(KVL_CALL(game_get_speed, 0 /* gamespeed_fps */).AsReal() / 4);
    KVL_SELF(color_accent) = KVL_GLOBAL(dark_mode) ? 4210752.0 : 12632256.0;
    KVL_SELF(parent) = double(noone);
    KVL_SELF(destroy) = false;
    KVL_SELF(smart_text_id) = double(noone);
    KVL_WITH(double(assets::object::ob_smart_text)) KVL_SELF(dropdown) = false;
}

// Layout: the right-hand texts and every panel's box.
KVL_EVENT(ob_context_menu, Other, 10) {
    KVL_ENTER_EVENT();
    const std::vector<Menu> menus = MenusOf(KVL_SELF(context_menu));
    const auto right = RightTexts(menus);
    const auto boxes = PanelBoxes(menus, right, KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), RowHeight(self),
                                  [&](const std::string& s) { return KVL_CALL(string_width, TextValue(s)).AsReal(); });
    VXRValue rightValue = kvl::Array{}, sizes = kvl::Array{};
    for (size_t m = 0; m < menus.size(); ++m) {
        VXRValue row = kvl::Array{};
        for (size_t j = 0; j < right[m].size(); ++j) row(int(j)) = TextValue(right[m][j]);
        rightValue(int(m)) = row;
        sizes(int(m)) = kvl::Array{boxes[m][0], boxes[m][1], boxes[m][2], boxes[m][3]};
    }
    KVL_SELF(context_menu_right) = rightValue;
    KVL_SELF(context_menu_path_sizes) = sizes;
}

// Choosing: a sub-menu entry opens at the next step, any other entry acts
// now and the menu closes at the release; outside every panel it closes now.
KVL_EVENT(ob_context_menu, Mouse, 53) {
    KVL_ENTER_EVENT();
    KVL_SELF(destroy) = true;
    const Model m = ModelOf(self);
    const double mx = MouseX(self), my = MouseY(self);
    const int level = LevelAt(m.path, m.boxes, mx, my);
    if (level < 0) {
        KVL_CALL(instance_destroy);
        return;
    }
    const int menu = m.path[size_t(level)];
    const int row = PanelRow(m.boxes[size_t(menu)], my, RowHeight(self), int(m.menus[size_t(menu)].size()));
    const std::string entry = size_t(row) < m.menus[size_t(menu)].size() ? m.menus[size_t(menu)][size_t(row)] : "";
    KVL_SELF(destroy) = RightAt(m, menu, row) != ">";
    if (!KVL_SELF(destroy)) {
        KVL_BUILTIN_AT(alarm, 0) = 1.0;
        return;
    }
    if (!KVL_CALL(instance_exists, KVL_SELF(parent))) return;  // the field has gone: nothing to act on
    if (entry == "Cut" || entry == "Copy" || entry == "Paste" || entry == "Select All") {
        Clipboard(self, other, entry);
        return;
    }
    const std::string code = CodeForLabel(entry);
    if (!code.empty()) InsertCode(self, other, code);
}

KVL_EVENT(ob_context_menu, Mouse, 54) {
    KVL_ENTER_EVENT();
    CloseOutside(self, other);
}

KVL_EVENT(ob_context_menu, Mouse, 55) {
    KVL_ENTER_EVENT();
    CloseOutside(self, other);
}

// The delayed end, then the hover tracking.
KVL_EVENT(ob_context_menu, Step, 0) {
    KVL_ENTER_EVENT();
    if (KVL_SELF(destroy) && KVL_CALL(mouse_check_button_released, mb_any)) {
        const VXRValue editor = KVL_SELF(smart_text_id);
        if (KVL_CALL(instance_exists, editor)) {
            KVL_FIELD(editor, dropdown) = true;
            KVL_WITH(editor) KVL_CALL(event_user, 0);
        }
        KVL_CALL(instance_destroy);
        return;
    }
    const Model m = ModelOf(self);
    const std::vector<int> before = PathOf(KVL_SELF(context_menu_path_new));
    KVL_SELF(context_menu_path_new_2) = PathValue(before);
    const std::vector<int> request =
        HoverRequest(m.menus, m.boxes, m.path, before, MouseX(self), MouseY(self), RowHeight(self));
    KVL_SELF(context_menu_path_new) = PathValue(request);
    if (m.path == request) return;
    const double delay = KVL_SELF(delay).AsReal();
    if (KVL_BUILTIN_AT(alarm, 0).AsReal() == -1) KVL_BUILTIN_AT(alarm, 0) = delay;
    if (request != before) KVL_BUILTIN_AT(alarm, 0) = delay;
}

// Commits the requested path.
KVL_EVENT(ob_context_menu, Alarm, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(context_menu_path) = PathValue(PathOf(KVL_SELF(context_menu_path_new)));
}

KVL_EVENT(ob_context_menu, Draw, 74) {
    KVL_ENTER_EVENT();
    const Model m = ModelOf(self);
    const std::vector<int> pending = PathOf(KVL_SELF(context_menu_path_new));
    const double eh = RowHeight(self), half = std::floor(eh / 2), mx = MouseX(self), my = MouseY(self);
    const VXRValue accent = KVL_SELF(color_accent);
    KVL_CALL(draw_set_alpha, 1);
    for (size_t i = 0; i < m.path.size(); ++i) {
        const int at = m.path[i];
        if (at < 0 || size_t(at) >= m.menus.size() || m.menus[size_t(at)].empty()) continue;
        // The first menu of that title.
        size_t mi = size_t(at);
        for (size_t k = 0; k < m.menus.size(); ++k)
            if (!m.menus[k].empty() && m.menus[k][0] == m.menus[size_t(at)][0]) {
                mi = k;
                break;
            }
        if (mi >= m.boxes.size()) continue;
        const Menu& menu = m.menus[mi];
        const auto [px, py, pw, ph] = m.boxes[mi];
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
        KVL_CALL(draw_rectangle, px, py, px + pw, py + ph, false);
        KVL_CALL(draw_set_colour, 0x808080);
        KVL_CALL(draw_rectangle, px, py, px + pw, py + ph, true);
        const std::string next = i + 1 < pending.size() && pending[i + 1] >= 0 &&
                                         size_t(pending[i + 1]) < m.menus.size() &&
                                         !m.menus[size_t(pending[i + 1])].empty()
                                     ? m.menus[size_t(pending[i + 1])][0]
                                     : std::string();
        const bool hasNext = i + 1 < pending.size();
        for (size_t j = 1; j < menu.size(); ++j) {
            const double top = py + double(j - 1) * eh, bottom = py + double(j) * eh;
            const bool over =
                NumberAtMost(px, mx) && NumberAtMost(mx, px + pw) && NumberAtMost(top, my) && NumberLess(my, bottom);
            if ((hasNext && menu[j] == next) || over) {
                KVL_CALL(draw_set_colour, accent);
                KVL_CALL(draw_rectangle, px, top, px + pw, bottom, false);
            }
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            KVL_CALL(draw_text, px + half, top, TextValue(menu[j]));
            KVL_CALL(draw_set_halign, fa_right);
            KVL_CALL(draw_text, px + pw - half, top, TextValue(RightAt(m, int(mi), int(j))));
            KVL_CALL(draw_set_halign, fa_left);
        }
    }
}

KVL_EVENT(ob_context_menu, Destroy, 0) {
    KVL_ENTER_EVENT();
    const VXRValue field = KVL_SELF(parent);
    if (KVL_CALL(instance_exists, field)) KVL_FIELD(field, update) = true;
}
