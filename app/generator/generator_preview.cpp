// The generator preview ob_assignment_generator_preview: a copy of every
// type's templates and weights (`name`, `description`, `tasks`,
// `time_weight`, `mark_weight`, one element per type), the number of
// assignments (`item_count`) and the type of each (`indent`, never
// shortened). User event 0 rebuilds from them the preview list: `list`[i]
// [name, description, tasks wrapped for display, minutes, mark weight]
// with every code expanded for the item's number within its type,
// `list_tasks_no_wrap`[i][2] the tasks unwrapped, and `list_h`[i] the
// height of the item's full entry. Every task opens with the marker
// "QwErTy[DASH]". The step takes the side panel's Collapse All and Expand
// All presses.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/code.h"
#include "app/generator/generator_shared.h"
#include "app/text/font_measure.h"
#include "app/text/text_layout.h"

namespace {

using namespace tavrin::generator;
using namespace assets::object;

// `text` expanded for item n; a text without a "<" holds no code.
std::string Filter(CInstance* self, CInstance* other, const std::string& text, double n) {
    if (text.find('<') == std::string::npos) return text;
    return Text(KVL_CALL_SCRIPT(sc_assignment_generator_filter_text, text.c_str(), n, false));
}

// The wraps of one rebuild, as sc_text_multiline makes them in the current
// font (with links), kept by text: the items of a type share most texts.
class Wraps {
public:
    explicit Wraps(double width) : m_width(width) {}
    const std::vector<std::string>& Of(const std::string& text) {
        auto it = m_lines.find(text);
        if (it != m_lines.end()) return it->second;
        std::vector<std::string> lines;
        for (const tavrin::text::WrappedLine& line :
             tavrin::text::WrapText(tavrin::text::FromUtf8(text), m_width, true, m_measure).lines)
            lines.push_back(tavrin::text::ToUtf8(line.text));
        return m_lines.emplace(text, std::move(lines)).first->second;
    }

private:
    double m_width;
    tavrin::text::FontMeasure m_measure;
    std::unordered_map<std::string, std::vector<std::string>> m_lines;
};

// `text` without its first three characters (string_delete(text, 1, 3)).
std::string WithoutBullet(const std::string& text) {
    const std::u32string chars = tavrin::text::FromUtf8(text);
    return tavrin::text::ToUtf8(std::u32string_view(chars).substr(std::min<size_t>(3, chars.size())));
}

// The side panel's button `which` takes a press: true once, the press cleared.
bool TakePress(CInstance* self, CInstance* other, const VXRValue& button) {
    if (!Live(self, other, button) || !Truth(TAVRIN_FIELD_OR(button, pressed, false))) return false;
    KVL_FIELD(button, pressed) = false;
    return true;
}

}  // namespace

KVL_EVENT(ob_assignment_generator_preview, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = 100.0;
    KVL_SELF(h) = 500.0;
    KVL_SELF(item_count) = 20.0;
    KVL_SELF(name) = kvl::Array{""};
    KVL_SELF(description) = kvl::Array{""};
    KVL_SELF(tasks) = kvl::Array{KVL_GLOBAL(one_blank_entry_ds_list_string).Get()};
    KVL_SELF(time_weight) = kvl::Array{KVL_CALL(string, KVL_GLOBAL(default_time_weight))};
    KVL_SELF(mark_weight) = kvl::Array{KVL_CALL(string, KVL_GLOBAL(default_mark_weight))};
    KVL_SELF(collapse) = true;
    KVL_SELF(tiers) = KVL_GLOBAL(default_tiers).Get();
    KVL_SELF(list_h) = kvl::Array{};
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface) = -1.0;
    KVL_SELF(surface_total_h) = 0.0;
    KVL_SELF(update) = true;
    KVL_SELF(scrollbar_id) = MakeScrollbar(self, other);
    KVL_SELF(indent) = kvl::Array{0.0};
    KVL_CALL(event_user, 0);
    KVL_SELF(hover) = false;
    KVL_SELF(line) = kvl::Array{};
}

// Rebuild: every item expanded and wrapped anew at the width of now, in
// font_main as the drawing measures, whichever font was current before.
KVL_EVENT(ob_assignment_generator_preview, Other, 10) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const int tiers = std::max(1, int(Num(KVL_SELF(tiers).Get(), 1)));
    std::vector<double> counter(size_t(tiers), 1.0);
    for (int t = 0; t < tiers; ++t) {
        if (t < Length(KVL_SELF(name).Get())) continue;
        KVL_SELF(name)[t] = "";
        KVL_SELF(description)[t] = "";
        KVL_SELF(tasks)[t] = KVL_GLOBAL(one_blank_entry_ds_list_string).Get();
        KVL_SELF(time_weight)[t] = KVL_CALL(string, KVL_GLOBAL(default_time_weight));
        KVL_SELF(mark_weight)[t] = KVL_CALL(string, KVL_GLOBAL(default_mark_weight));
    }
    KVL_SELF(list) = kvl::Array{};
    KVL_SELF(list_tasks_no_wrap) = kvl::Array{};
    if (KVL_SELF(list_h).Kind() != VALUE_ARRAY) KVL_SELF(list_h) = kvl::Array{};
    const VXRValue scratch = KVL_CALL(ds_list_create);
    const double e = E();
    Wraps wraps(Num(KVL_SELF(w).Get()) - 10);
    std::vector<std::optional<std::vector<std::string>>> taskLists(static_cast<size_t>(tiers));
    const int count = int(Num(KVL_SELF(item_count).Get()));
    // The text of the rebuild's last wrap: its lines stay in `line`, as
    // every wrap through sc_text_multiline leaves them.
    std::optional<std::string> lastWrap;
    for (int i = 0; i < count; ++i) {
        if (i >= Length(KVL_SELF(indent).Get())) KVL_SELF(indent)[i] = 0.0;
        // An entry of a deleted type takes the last type; a negative one
        // (only a damaged state file holds one) the first.
        const int t = std::clamp(int(Num(Elem(KVL_SELF(indent).Get(), i))), 0, tiers - 1);
        const double n = counter[size_t(t)];
        double height = 4 * e;
        const std::string name = Filter(self, other, Text(KVL_CALL(string, Elem(KVL_SELF(name).Get(), t))), n);
        const std::string description =
            Filter(self, other, Text(KVL_CALL(string, Elem(KVL_SELF(description).Get(), t))), n);
        lastWrap = "Description: " + description;
        height += double(wraps.Of(*lastWrap).size()) * e;
        std::string wrapped, whole;
        if (!taskLists[size_t(t)]) {
            // Each type's list read once per rebuild, through the scratch list.
            std::vector<std::string>& entries = taskLists[size_t(t)].emplace();
            KVL_CALL(ds_list_clear, scratch);
            KVL_CALL(ds_list_read, scratch, Elem(KVL_SELF(tasks).Get(), t));
            for (int j = 0, size = int(Num(KVL_CALL(ds_list_size, scratch))); j < size; ++j)
                entries.push_back(Text(KVL_CALL(string, KVL_CALL(ds_list_find_value, scratch, j))));
        }
        for (const std::string& entry : *taskLists[size_t(t)]) {
            const std::string task = Filter(self, other, " - " + entry, n);
            whole += kTaskMarker + WithoutBullet(task);
            const std::vector<std::string>& rows = wraps.Of(task);
            lastWrap = task;
            height += double(rows.size()) * e;
            for (size_t k = 0; k < rows.size(); ++k) {
                wrapped += k == 0 ? kTaskMarker + WithoutBullet(rows[k]) : rows[k];
                if (k + 1 < rows.size()) wrapped += "\n";
            }
        }
        const VXRValue time = Elem(KVL_SELF(time_weight).Get(), t), mark = Elem(KVL_SELF(mark_weight).Get(), t);
        KVL_SELF(list)[i] = kvl::Array{name.c_str(), description.c_str(), wrapped.c_str(), time, mark};
        KVL_SELF(list_tasks_no_wrap)[i] = kvl::Array{0.0, 0.0, whole.c_str()};
        KVL_SELF(list_h)[i] = height;
        counter[size_t(t)] += 1;
    }
    KVL_CALL(ds_list_destroy, scratch);
    if (lastWrap) KVL_CALL_SCRIPT(sc_text_multiline, lastWrap->c_str(), Num(KVL_SELF(w).Get()) - 10, true);
    KVL_SELF(update) = true;
}

KVL_EVENT(ob_assignment_generator_preview, Step, 0) {
    KVL_ENTER_EVENT();
    const VXRValue panel = FirstOf(self, other, ob_view_picker);
    if (TakePress(self, other, GENERATOR_FIELD(panel, collapse_all_button_id, kNoone))) {
        KVL_SELF(collapse) = true;
        KVL_SELF(update) = true;
    } else if (TakePress(self, other, GENERATOR_FIELD(panel, expand_all_button_id, kNoone))) {
        KVL_SELF(collapse) = false;
        KVL_SELF(update) = true;
    }
}

KVL_EVENT(ob_assignment_generator_preview, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreePanel(self, other);
}
