// ob_smart_text: the editor of one smart-text code standing as its marker
// in a text field. It binds itself to the field that holds its marker,
// keeps a box over the marker with a preview of the code's first three
// expansions, and on a click opens a panel of counters and book drop-downs
// whose changes are written back into `code` (the field's `change` is set;
// the field's owner puts `code` back in place of the marker).
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/text/field_glue.h"
#include "app/text/smart_editor.h"
#include "app/text/smart_text_show.h"

namespace {

using namespace tavrin::text;
using namespace tavrin::text::glue;
using namespace tavrin::widgets;

// Makes an owned copy, because TextView only points at the characters of a value that may be a
// temporary.
std::string Str(const VXRValue& v) { return std::string(TextView(v)); }

// A value that is not an array gives an empty list, so callers simply loop over nothing.
std::vector<double> Ids(const VXRValue& objects) {
    std::vector<double> ids;
    if (objects.Kind() != VALUE_ARRAY) return ids;
    for (int i = 0; i < objects.ArrayLength(); ++i) ids.push_back(objects[i].AsReal());
    return ids;
}

VXRValue PartsValue(const std::vector<std::string>& parts) {
    VXRValue out = kvl::Array{};
    for (size_t i = 0; i < parts.size(); ++i) out.SetElement(int(i), TextValue(parts[i]));
    return out;
}

// The panel closes: its controls destroyed, `objects` emptied.
void DropControls(CInstance* self, CInstance* other) {
    for (const double id : Ids(KVL_SELF(objects))) KVL_CALL(instance_destroy, id);
    // The creating event appends to `objects`, so ids left here would come before the new controls
    // and shift the positions that Layout and WriteBack rely on.
    KVL_SELF(objects) = kvl::Array{};
}

bool Exists(CInstance* self, CInstance* other, double id) { return bool(KVL_CALL(instance_exists, id)); }

// The width depends on the draw font current at the call, so it matches a drawn label only when
// both use the same font.
double Width(CInstance* self, CInstance* other, std::string_view s) {
    return KVL_CALL(string_width, TextValue(s)).AsReal();
}

// The chosen entry of a book drop-down.
std::string ChosenBook([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, double dropdown) {
    const VXRValue list = KVL_FIELD(dropdown, dropdown_array);
    const int index = int(Number(KVL_FIELD(dropdown, dropdown_index)));
    // A missing list or an index outside it gives an empty name instead of reading past the array.
    if (list.Kind() != VALUE_ARRAY || index < 0 || index >= list.ArrayLength()) return "";
    return Str(list[index]);
}

// A chapter counter limited to its book's chapter count (the last row of
// the book in the table).
void ClampToBook([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, double counter,
                 const std::string& book) {
    const VXRValue table = KVL_GLOBAL(bible_verses);
    if (table.Kind() != VALUE_ARRAY) return;
    // Walks backwards so that the first match is the book's last row. If that row holds 21, a
    // counter at 30 drops to 21 and one at 5 stays at 5.
    for (int i = table.ArrayLength() - 1; i >= 0; --i) {
        const VXRValue row = table[i];
        if (row.Kind() != VALUE_ARRAY || Str(row[0]) != book) continue;
        KVL_FIELD(counter, number_max) = row[1].AsReal();
        KVL_FIELD(counter, number) = std::min(Number(KVL_FIELD(counter, number)), row[1].AsReal());
        KVL_FIELD(counter, update) = true;
        return;
    }
}

std::string NumberOf(CInstance* self, CInstance* other, double control) {
    return Str(KVL_CALL(string, KVL_FIELD(control, number)));
}

// Every field of the kind written again from the controls.
void WriteBack(CInstance* self, CInstance* other, std::vector<std::string> parts, const std::vector<double>& o) {
    // `o` must follow the order of ControlsFor, since the controls are told apart only by their
    // position. Fewer controls than the code calls for means nothing is written.
    const std::vector<EditorControl> spec = ControlsFor(parts);
    if (spec.empty() || o.size() < spec.size()) return;
    // All controls are checked before any is read, so a partly destroyed panel leaves `code`
    // unchanged.
    for (size_t i = 0; i < o.size(); ++i)
        if (!Exists(self, other, o[i])) return;
    if (parts[0] == "bible") {
        const BibleVariant variant = VariantOf(parts);
        parts[1] = ChosenBook(self, other, o[0]);
        // The counter is limited before it is read on the next line, so switching to a shorter
        // book writes a chapter number within that book's limit.
        ClampToBook(self, other, o[1], parts[1]);
        parts[2] = NumberOf(self, other, o[1]);
        if (variant == BibleVariant::Range) {
            parts[3] = ChosenBook(self, other, o[2]);
            ClampToBook(self, other, o[3], parts[3]);
            parts[4] = NumberOf(self, other, o[3]);
        } else {
            // These two variants have three controls, and the third holds the step: a value of 4
            // goes into field 5 for Chapters or field 6 for Verses, while fields 3 and 4 keep
            // their old content.
            parts[variant == BibleVariant::Chapters ? 5 : 6] = NumberOf(self, other, o[2]);
        }
        // Step asks for this list only while it is empty, so a changed code has to ask for it
        // again here.
        KVL_CALL_SCRIPT(sc_bible_list_fill, PartsValue(parts));
    } else {
        // Only the fields that have a control change; in a loop code these are 1 and 4, and the
        // rest are joined back as they were.
        for (size_t i = 0; i < spec.size(); ++i) parts[size_t(spec[i].field)] = NumberOf(self, other, o[i]);
    }
    KVL_SELF(code) = TextValue(JoinCode(parts));
    const VXRValue parent = KVL_SELF(parent);
    if (Exists(self, other, parent.AsReal())) KVL_FIELD(parent, change) = true;
}

// The controls' places under the box, on the panel's two label rows.
void Layout(CInstance* self, CInstance* other, const std::vector<std::string>& parts, const std::vector<double>& o) {
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    const double x = KVL_BUILTIN(x).AsReal(), h = Number(KVL_SELF(h));
    // These heights repeat the offsets at which Paint draws the two labels. With y 100 and h and e
    // both 20, the rows are at 150 and 175, matching 50 and 75 on the surface; change both places
    // together.
    const double row1 = KVL_BUILTIN(y).AsReal() + h + e + 10, row2 = KVL_BUILTIN(y).AsReal() + h + 2 * e + 15;
    const std::vector<EditorControl> spec = ControlsFor(parts);
    if (spec.empty() || o.size() < spec.size()) return;
    for (const double id : o)
        if (!Exists(self, other, id)) return;
    auto place = [&](size_t i, double px, double py) {
        KVL_FIELD(o[i], x) = px;
        KVL_FIELD(o[i], y) = py;
    };
    // Gives the x just right of control i, with a gap of 5. It reads the position that `place` has
    // set, so control i must be placed first.
    auto right = [&](size_t i) { return KVL_FIELD(o[i], x).AsReal() + Number(KVL_FIELD(o[i], w)) + 5; };
    if (parts[0] != "bible") {
        place(0, x + Width(self, other, "Starting at: ") + 5, row1);
        // The texts must equal those of LabelsFor, because the width of the drawn label decides
        // where its control begins.
        const char* second = parts[0] == "basic"  ? "Counting by: "
                             : parts[0] == "loop" ? "Loop size: "
                                                  : "# of pages: ";
        place(1, x + Width(self, other, second), row2);
        return;
    }
    place(0, x + Width(self, other, "From: "), row1 + e);
    place(1, right(0), row1);
    if (VariantOf(parts) == BibleVariant::Range) {
        // The second book lines up under the first, and its chapter counter follows its own width.
        place(2, KVL_FIELD(o[0], x).AsReal(), row2 + e);
        place(3, right(2), row2);
    } else {
        place(2, x + Width(self, other, "Counting by: "), row2);
    }
}

// Where the marker lies in the parent field; false when it is not there.
bool Place(CInstance* self, CInstance* other) {
    const double field = KVL_SELF(parent).AsReal();
    if (!Exists(self, other, field)) return false;
    const double object = KVL_FIELD(field, object_index).AsReal();
    const std::u32string title = U32(KVL_SELF(title));
    // Searching for an empty title would succeed at offset 0 of whatever text the field holds, so
    // it is refused first.
    if (title.empty()) return false;
    // Each call starts again from the full width, so the clipping below never adds up from one
    // draw to the next.
    const double wOriginal = Number(KVL_SELF(w_original), 1);
    const double fx = KVL_FIELD(field, x).AsReal(), fy = KVL_FIELD(field, y).AsReal();
    if (object == double(assets::object::ob_text_line)) {
        const std::u32string text = U32(KVL_FIELD(field, text_actual));
        const size_t at = text.find(title);
        if (at == std::u32string::npos) return false;
        double w = wOriginal, y = fy;
        double x = fx + Number(KVL_FIELD(field, text_x)) + Width(self, other, ToUtf8(text.substr(0, at)));
        const double fw = Number(KVL_FIELD(field, w));
        // Clips the box to the field. For a field from 100 to 300 and a box 60 wide, x 80 becomes
        // x 100 with width 40, and x 270 keeps its place with width 30.
        if (x < fx) {
            w -= fx - x;
            x = fx;
        } else if (x + w > fx + fw) {
            w -= x + w - (fx + fw);
        }
        // A marker scrolled out of view is still in the text, so the editor stays bound: the box
        // shrinks to one pixel and moves to y -100, and the result is still true.
        if (w < 1) {
            w = 1;
            y = -100;
        }
        KVL_SELF(w) = w;
        KVL_BUILTIN(x) = x;
        KVL_BUILTIN(y) = y;
        return true;
    }
    if (object != double(assets::object::ob_text_multiline)) return false;
    // A wrapped row can hold the marker without its outer spaces, so rows are searched for the
    // title trimmed at both ends. `leadless` keeps the trailing space and serves to recognise a
    // row that begins with the marker.
    std::u32string trimmed = title;
    while (!trimmed.empty() && trimmed.front() == U' ') trimmed.erase(0, 1);
    const std::u32string leadless = trimmed;
    while (!trimmed.empty() && trimmed.back() == U' ') trimmed.pop_back();
    const double space = Width(self, other, " "), e = KVL_GLOBAL(event_height_max).AsReal();
    bool found = false;
    const std::vector<WrappedLine> rows = RowsOf(KVL_FIELD(field, line));
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t at = rows[i].text.find(trimmed);
        if (at == std::u32string::npos) continue;
        // At the start of a row the leading space is gone, so the box is one space narrower and is
        // not shifted. With a full width of 60 and a space of 4 it is 56 wide at the row's start;
        // elsewhere it is 60 wide and begins 4 left of the match.
        const bool broken = rows[i].text.compare(0, leadless.size(), leadless) == 0;
        const double w = broken ? wOriginal - space : wOriginal;
        KVL_SELF(w) = w;
        KVL_BUILTIN(x) = fx + Width(self, other, ToUtf8(rows[i].text.substr(0, at))) - (broken ? 0 : space);
        KVL_BUILTIN(y) = fy + e * double(i);
        found = true;
    }
    return found;
}

// Draws the box and, when open, the panel below it onto the editor's own surface, which
// ShowSmartTexts later puts in place. Coordinates here are relative to the box's corner. Draw
// calls it after Place, which sets the width used here.
void Paint(CInstance* self, CInstance* other) {
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    const double w = Number(KVL_SELF(w), 1), h = Number(KVL_SELF(h), e);
    const double wd = Number(KVL_SELF(w_dropdown)), hd = Number(KVL_SELF(h_dropdown));
    // One surface serves both parts: it is as wide as the wider one, and its height includes the
    // panel even while that is closed.
    const double wt = std::max(w, wd), ht = h + hd;
    KVL_SELF(w_total) = wt;
    KVL_SELF(h_total) = ht;
    DropResizedSurface(self, other, wt, ht);
    EnsureSurface(self, other, std::max(wt, 1.0), std::max(ht, 1.0));
    const bool open = Flag(KVL_SELF(dropdown));
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear_alpha, c_white, 0);
    const VXRValue accent = KVL_GLOBAL(accent), primary = KVL_GLOBAL(primary), inverse = KVL_GLOBAL(primary_inverse);
    const bool lit = open || (MouseOverSelf(self) && MouseInOwner(self, other));
    KVL_CALL(draw_set_colour,
             lit ? VXRValue(KVL_CALL(merge_color, accent, primary, KVL_GLOBAL(alpha_highlight).AsReal() * 2)) : accent);
    KVL_CALL(draw_rectangle, 1, 2, w - 2, h - 2, false);
    KVL_CALL(draw_set_colour, KVL_CALL_SCRIPT(sc_text_color, accent));
    KVL_CALL(draw_set_halign, fa_center);
    const VXRValue code = KVL_SELF(code);
    std::string preview;
    // The code is expanded for the numbers 1 to 3, and the joined text is then clipped to the box
    // width less e.
    for (int n = 1; n <= 3; ++n)
        preview += Str(KVL_CALL_SCRIPT(sc_assignment_generator_filter_text, code, n, true)) + (n < 3 ? ", " : "...");
    KVL_CALL(draw_text, std::floor(w / 2), 0, KVL_CALL_SCRIPT(sc_text_clip, TextValue(preview), w - e));
    KVL_CALL(draw_set_halign, fa_left);
    if (open) {
        KVL_CALL(draw_set_colour, primary);
        KVL_CALL(draw_rectangle, 0, h, wd, h + hd, false);
        KVL_CALL(draw_set_colour, 0x808080);
        KVL_CALL(draw_rectangle, 1, h, wd - 2, h + hd - 2, true);
        KVL_CALL(draw_set_colour, inverse);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main_bold));
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_text, std::floor(wd / 2), h + 5, KVL_SELF(header_text));
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        const RowLabels labels = LabelsFor(Str(code));
        if (!labels.first.empty()) {
            KVL_CALL(draw_text, 5, h + e + 10, TextValue(labels.first));
            KVL_CALL(draw_text, 5, h + 2 * e + 15, TextValue(labels.second));
        }
    }
    // The target is reset before the controls run their own events below, so they do not run with
    // this surface as their target.
    KVL_CALL(surface_reset_target);
    if (!open) return;
    for (const double id : Ids(KVL_SELF(objects))) {
        // A control may be gone while its id is still listed, and so may a drop-down's scrollbar,
        // so each is checked before use.
        if (!Exists(self, other, id)) continue;
        KVL_WITH(id) KVL_CALL(event_perform, 8, 0);
        if (KVL_FIELD(id, object_index).AsReal() != double(assets::object::ob_dropdown)) continue;
        const VXRValue bar = KVL_FIELD(id, scrollbar_id);
        if (Exists(self, other, bar.AsReal())) KVL_WITH(bar) KVL_CALL(event_perform, 8, 0);
    }
}

}  // namespace

// A new editor is unbound: with `parent` at noone Draw does nothing, and Step looks for a field
// only once `title` is no longer empty. The 1.0 widths stand until Place works out a real one.
KVL_EVENT(ob_smart_text, Create, 0) {
    KVL_ENTER_EVENT();
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    KVL_SELF(code) = "";
    KVL_SELF(title) = "";
    KVL_SELF(w_original) = 1.0;
    KVL_SELF(parent) = double(noone);
    KVL_SELF(header_text) = "";
    KVL_SELF(w) = 1.0;
    KVL_SELF(h) = e;
    KVL_SELF(w_dropdown) = 200.0;
    KVL_SELF(h_dropdown) = 60.0;
    KVL_SELF(w_total) = 200.0;
    KVL_SELF(h_total) = e + 60;
    KVL_SELF(dropdown) = false;
    KVL_SELF(objects) = kvl::Array{};
    KVL_SELF(bible_list) = kvl::Array{};
    KVL_SELF(surface) = -1.0;
    KVL_SELF(update) = true;
    KVL_SELF(draw_to_surface) = double(assets::object::ob_assignment_generator);
    // The heading is left to the alarm because `code` is still empty here and would give none.
    KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

KVL_EVENT(ob_smart_text, Alarm, 0) {
    KVL_ENTER_EVENT();
    const std::string heading = HeadingFor(Str(KVL_SELF(code)));
    if (!heading.empty()) KVL_SELF(header_text) = TextValue(heading);
}

KVL_EVENT(ob_smart_text, Step, 0) {
    KVL_ENTER_EVENT();
    const std::string code = Str(KVL_SELF(code));
    const VXRValue bibleList = KVL_SELF(bible_list);
    // Only a Bible code needs the list. The request is repeated on later steps for as long as the
    // list is empty or not an array.
    if (code.rfind("<bible,", 0) == 0 && (bibleList.Kind() != VALUE_ARRAY || bibleList.ArrayLength() == 0))
        KVL_CALL_SCRIPT(sc_bible_list_fill, PartsValue(CodeParts(code)));
    const std::u32string title = U32(KVL_SELF(title));
    // Runs only while unbound. Single-line fields are searched first and multi-line ones only if
    // none of those holds the title; the field found gets `change` set as well.
    if (Number(KVL_SELF(parent), double(noone)) == double(noone) && !title.empty()) {
        // Taken before the loops, because inside them `self` is the field being visited.
        const double me = KVL_BUILTIN(id).AsReal();
        double found = noone;
        KVL_WITH(double(assets::object::ob_text_line)) {
            if (U32(KVL_SELF(text_actual)).find(title) != std::u32string::npos) {
                found = KVL_BUILTIN(id).AsReal();
                KVL_SELF(change) = true;
                break;
            }
        }
        if (found == double(noone)) {
            std::u32string leadless = title;
            while (!leadless.empty() && leadless.front() == U' ') leadless.erase(0, 1);
            KVL_WITH(double(assets::object::ob_text_multiline)) {
                for (const WrappedLine& row : RowsOf(KVL_SELF(line))) {
                    // A row matches if it holds the whole title or begins with the title less its
                    // leading spaces, the same wrapped case that Place handles.
                    if (row.text.find(title) != std::u32string::npos ||
                        row.text.compare(0, leadless.size(), leadless) == 0) {
                        found = KVL_BUILTIN(id).AsReal();
                        KVL_SELF(change) = true;
                        break;
                    }
                }
            }
        }
        if (found != double(noone)) KVL_FIELD(me, parent) = found;
    }
    if (!Flag(KVL_SELF(dropdown))) return;
    const std::vector<std::string> parts = CodeParts(code);
    const std::vector<double> o = Ids(KVL_SELF(objects));
    // The controls are placed first because the panel width below is worked out from their x.
    Layout(self, other, parts, o);
    const double x = KVL_BUILTIN(x).AsReal();
    // The panel is at least as wide as the box and grows to its rightmost control plus 5: with x
    // 100, a control at 180 that is 60 wide needs 145.
    KVL_SELF(w_dropdown) = KVL_SELF(w);
    bool changed = false;
    for (const double id : o) {
        if (!Exists(self, other, id)) continue;
        KVL_SELF(w_dropdown) =
            std::max(Number(KVL_SELF(w_dropdown)), KVL_FIELD(id, x).AsReal() + Number(KVL_FIELD(id, w)) - x + 5);
        // Each flag is cleared as it is read, so one change is handled once, and several changes
        // in the same step share a single WriteBack.
        if (Flag(KVL_FIELD(id, change))) {
            KVL_FIELD(id, change) = false;
            changed = true;
        }
    }
    if (changed) WriteBack(self, other, parts, o);
}

// The click: on the box the panel opens or closes; elsewhere it closes,
// unless the click belongs to the panel, another open editor or an open
// book list.
KVL_EVENT(ob_smart_text, Other, 21) {
    KVL_ENTER_EVENT();
    const double mx = MouseX(self), my = MouseY(self);
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), h = Number(KVL_SELF(h));
    // A click inside the panel's area is left to the controls there and neither toggles nor closes
    // the editor.
    if (InRect(mx, my, x, y + h, Number(KVL_SELF(w_dropdown)), Number(KVL_SELF(h_dropdown)))) return;
    const double me = KVL_BUILTIN(id).AsReal();
    bool blocked = false;
    KVL_WITH(double(assets::object::ob_smart_text)) {
        if (KVL_BUILTIN(id).AsReal() != me && Flag(KVL_SELF(dropdown))) blocked = true;
    }
    // An open book list or its scrollbar can reach beyond the panel's rectangle; without this
    // test, picking a book there would count as a click elsewhere and destroy the list.
    KVL_WITH(double(assets::object::ob_dropdown)) {
        if (Flag(KVL_SELF(dropdown)) && MouseOverSelf(self)) blocked = true;
        const VXRValue bar = KVL_SELF(scrollbar_id);
        if (bar.Kind() != VALUE_UNSET && PointerOver(self, other, bar)) blocked = true;
    }
    if (blocked) return;
    if (MouseOverSelf(self) && MouseInOwner(self, other)) {
        // The flag is flipped first and then decides: opening runs user event 0, which is the
        // Other 10 event below, and closing destroys the controls.
        KVL_SELF(dropdown) = !Flag(KVL_SELF(dropdown));
        if (Flag(KVL_SELF(dropdown)))
            KVL_CALL(event_user, 0);
        else
            DropControls(self, other);
        return;
    }
    // Also reached when the panel is already closed; `objects` is then empty and nothing is
    // destroyed.
    KVL_SELF(dropdown) = false;
    DropControls(self, other);
}

// The panel's controls for the current code, after those already there.
KVL_EVENT(ob_smart_text, Other, 10) {
    KVL_ENTER_EVENT();
    using namespace assets::object;
    const double e = KVL_GLOBAL(event_height_max).AsReal();
    const std::vector<std::string> parts = CodeParts(Str(KVL_SELF(code)));
    std::vector<double> ids = Ids(KVL_SELF(objects));
    const double me = KVL_BUILTIN(id).AsReal();
    // The controls are created and stored in the order of ControlsFor, which Layout and WriteBack
    // use to match them to fields. A code of unknown kind, or with too few parts, adds none.
    for (const EditorControl& c : ControlsFor(parts)) {
        const std::string& field = parts[size_t(c.field)];
        if (!c.book) {
            const double id = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(ob_counter)).AsReal();
            KVL_FIELD(id, number) = KVL_CALL(real, TextValue(field));
            KVL_FIELD(id, number_min) = 1.0;
            // There is no upper limit at first; a chapter counter gets its book's limit when
            // WriteBack first runs after a change.
            KVL_FIELD(id, number_max) = std::numeric_limits<double>::infinity();
            KVL_FIELD(id, w) = 3 * e;
            KVL_FIELD(id, draw_to_surface) = me;
            ids.push_back(id);
            continue;
        }
        const double id = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(ob_dropdown)).AsReal();
        const VXRValue table = KVL_GLOBAL(bible_verses);
        std::vector<std::string> books;
        double w = Number(KVL_FIELD(id, w));
        if (table.Kind() == VALUE_ARRAY)
            for (int i = 0; i < table.ArrayLength(); ++i) {
                const std::string name = Str(table[i][0]);
                // Compares with the last name only, which relies on the rows of one book standing
                // together in the table; a name that came back later would be listed twice.
                if (!books.empty() && books.back() == name) continue;
                books.push_back(name);
                w = std::max(w, Width(self, other, name) + 10);
            }
        KVL_FIELD(id, dropdown_array) = PartsValue(books);
        KVL_FIELD(id, w) = w;
        const auto at = std::find(books.begin(), books.end(), field);
        // A book missing from the table leaves the drop-down at the index it was created with.
        if (at != books.end()) KVL_FIELD(id, dropdown_index) = double(at - books.begin());
        KVL_FIELD(id, draw_end) = true;
        ids.push_back(id);
    }
    VXRValue objects = kvl::Array{};
    for (size_t i = 0; i < ids.size(); ++i) objects.SetElement(int(i), ids[i]);
    KVL_SELF(objects) = objects;
    // The second row starts at 2 * e + 15 below the box, so a row of height e ends 5 above the
    // panel's lower edge: with e 20, at 75 of 80.
    KVL_SELF(h_dropdown) = 3 * e + 20;
}

KVL_EVENT(ob_smart_text, Draw, 0) {
    KVL_ENTER_EVENT();
    if (Number(KVL_SELF(parent), double(noone)) == double(noone)) return;
    // The marker has left the field's text, so the editor unbinds, closes its panel and moves off
    // to x -1000. The title is kept, so Step can bind it again if the marker turns up in a field.
    if (!Place(self, other)) {
        KVL_SELF(parent) = double(noone);
        KVL_SELF(w) = 1.0;
        KVL_BUILTIN(x) = -1000.0;
        KVL_SELF(dropdown) = false;
        DropControls(self, other);
    }
    Paint(self, other);
}

// Draws in two passes so that an open panel lies over the other editors' boxes: the first draws
// closed editors and remembers an open one, the second draws that one. `left` and `top` are the
// origin of the picture being drawn to, so a box at x 340 with left 300 lands at 40.
void tavrin::text::ShowSmartTexts(CInstance* self, CInstance* other, double left, double top) {
    using namespace assets::object;
    double open = double(noone);
    KVL_WITH(double(ob_smart_text)) {
        if (Flag(KVL_SELF(dropdown))) {
            open = KVL_BUILTIN(id).AsReal();
        } else if (KVL_CALL(surface_exists, KVL_SELF(surface))) {
            KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x).AsReal() - left, KVL_BUILTIN(y).AsReal() - top);
        }
    }
    if (open == double(noone)) return;
    KVL_WITH(open) {
        if (KVL_CALL(surface_exists, KVL_SELF(surface)))
            KVL_CALL(draw_surface, KVL_SELF(surface), KVL_BUILTIN(x).AsReal() - left, KVL_BUILTIN(y).AsReal() - top);
    }
}

// Neither the controls nor the surface go away with this instance by themselves, so both are
// released here. Controls already gone are skipped.
KVL_EVENT(ob_smart_text, Destroy, 0) {
    KVL_ENTER_EVENT();
    for (const double id : Ids(KVL_SELF(objects)))
        if (Exists(self, other, id)) KVL_CALL(instance_destroy, id);
    FreeSurface(self, other);
}
