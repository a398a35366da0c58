// The smart-text codes of edited texts: stored codes become markers with a
// smart-text object each (sc_convert_to_smart_text), the caret steps over
// markers (sc_skip_smart_text) and a pasted marker of an existing object
// gets a copy of its own (sc_smart_text_check_for_duplicates). Every new
// object is numbered by one routine, NewSmartText.
#include <string>
#include <vector>

#include "app/code.h"
#include "app/text/field_glue.h"
#include "app/text/script_text.h"
#include "app/text/smart_markers.h"
#include "app/text/text_layout.h"

namespace {

using namespace tavrin::text;
using tavrin::text::glue::RowsOf;

std::string TextOf(const VXRValue& v) { return std::string(TextView(v)); }
VXRValue Text(std::string_view text) { return TextValue(text); }

// The ids of the smart-text objects that exist now.
std::vector<double> SmartTexts(CInstance* self, CInstance* other) {
    std::vector<double> ids;
    KVL_WITH(double(assets::object::ob_smart_text)) ids.push_back(KVL_BUILTIN(id).AsReal());
    return ids;
}

std::string TitleOf([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, double id) {
    const VXRValue title = KVL_FIELD(id, title);
    return title.Kind() == VALUE_UNSET ? std::string() : TextOf(title);
}

}  // namespace

namespace tavrin::text {

NewSmartTextResult NewSmartText(CInstance* self, CInstance* other, double field, const VXRValue& code) {
    std::vector<std::string> titles;
    for (const double id : SmartTexts(self, other)) titles.push_back(TitleOf(self, other, id));
    const double made = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_smart_text)).AsReal();
    const std::string marker = MarkerFor(FreeMarkerNumber(int64_t(titles.size()) + 1, titles));
    KVL_FIELD(made, code) = code;
    KVL_FIELD(made, parent) = field;
    KVL_FIELD(made, title) = Text(marker);
    KVL_FIELD(made, w_original) = KVL_CALL(string_width, Text(marker));
    KVL_FIELD(field, change) = true;
    return {made, marker};
}

std::vector<std::u32string> SmartTextTitles(CInstance* self, CInstance* other) {
    std::vector<std::u32string> titles;
    for (const double id : SmartTexts(self, other)) {
        std::u32string t = FromUtf8(TitleOf(self, other, id));
        if (!t.empty()) titles.push_back(std::move(t));
    }
    return titles;
}

}  // namespace tavrin::text

// (field, text): the text with each valid code replaced by the marker of a
// new smart-text object of the field.
KVL_SCRIPT(sc_convert_to_smart_text) {
    KVL_ENTER_SCRIPT();
    const double field = KVL_ARG(0).AsReal();
    const std::string out = ConvertCodes(
        TextOf(KVL_ARG(1)),
        [&](std::string_view c) {
            const VXRValue code = Text(c);
            return TextOf(KVL_CALL_SCRIPT(sc_assignment_generator_filter_text, code, 1, true)) != c;
        },
        [&](std::string_view c) { return NewSmartText(self, other, field, Text(c)).marker; });
    KVL_RETURN(Text(out));
}

// (offset): the caret offset outside every marker of the calling field's
// text: the nearer edge of a marker the offset lies in.
KVL_SCRIPT(sc_skip_smart_text) {
    KVL_ENTER_SCRIPT();
    const int64_t o = int64_t(KVL_ARG(0).AsReal());
    const Markers markers(SmartTextTitles(self, other));
    if (KVL_BUILTIN(object_index).AsReal() == double(assets::object::ob_text_line))
        KVL_RETURN(double(markers.Skip(FromUtf8(TextOf(KVL_SELF(text_actual))), nullptr, o)));
    const std::vector<WrappedLine> rows = RowsOf(KVL_SELF(line));
    KVL_RETURN(double(markers.Skip(U"", &rows, o)));
}

// (text): the text about to be inserted into the calling field, each marker
// of an object that has a field replaced by the marker of a new copy of it
// owned by this field.
KVL_SCRIPT(sc_smart_text_check_for_duplicates) {
    KVL_ENTER_SCRIPT();
    std::string text = TextOf(KVL_ARG(0));
    const double field = KVL_BUILTIN(id).AsReal();
    // The objects before any copy is made: a copy's marker is in the text
    // and must not be copied again.
    for (const double id : SmartTexts(self, other)) {
        const std::string title = TitleOf(self, other, id);
        if (title.empty()) continue;
        const size_t at = text.find(title);
        if (at == std::string::npos || KVL_FIELD(id, parent).AsReal() == double(noone)) continue;
        const std::string marker = NewSmartText(self, other, field, KVL_FIELD(id, code)).marker;
        text.replace(at, title.size(), marker);
    }
    KVL_RETURN(Text(text));
}
