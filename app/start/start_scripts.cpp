// The start area's global scripts over its plain calculations: the palette
// (sc_dark_mode), the fonts and layout metrics (sc_fonts_set), the highlight
// shades of item colours, the safe array length, the word bit-set count and
// listing, and the two predicate methods of the array functions.
#include <optional>
#include <vector>

#include "app/code.h"
#include "app/start/bit_sets.h"
#include "app/start/fonts.h"
#include "app/start/palette.h"

namespace {

bool IsNumber(const VXRValue& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

}  // namespace

// The palette of the dark-mode setting, the accent keeping only its hue; in
// dark mode the current room's "Background" layer takes the primary colour.
KVL_SCRIPT(sc_dark_mode) {
    KVL_ENTER_SCRIPT();
    const bool dark = bool(KVL_GLOBAL(dark_mode));
    const tavrin::Palette p = tavrin::PaletteFor(dark, KVL_GLOBAL(accent).AsInt32());
    KVL_GLOBAL(primary) = double(p.primary);
    KVL_GLOBAL(primary_inverse) = double(p.primaryInverse);
    KVL_GLOBAL(accent_saturation) = p.accentSaturation;
    KVL_GLOBAL(accent_value) = p.accentValue;
    KVL_GLOBAL(accent) = double(p.accent);
    KVL_GLOBAL(blue) = double(p.blue);
    KVL_GLOBAL(alpha_highlight) = p.alphaHighlight;
    if (p.tintBackground) {
        const VXRValue layer = KVL_CALL(layer_get_id, "Background");
        if (layer.AsReal() != -1) {
            const VXRValue background = KVL_CALL(layer_background_get_id, layer);
            if (background.AsReal() != -1) KVL_CALL(layer_background_blend, background, KVL_GLOBAL(primary));
        }
    }
    return result;
}

// The fonts of the font-size setting and the metrics built on the height of
// "M" in the main font. A setting outside 10-16 is clamped into it and one
// that is no number becomes 13, and the setting keeps the size used, so a
// damaged preferences file cannot pick a row the font table lacks.
KVL_SCRIPT(sc_fonts_set) {
    KVL_ENTER_SCRIPT();
    const VXRValue setting = KVL_GLOBAL(font_size);
    const int size = tavrin::FontSizeFor(IsNumber(setting) ? std::optional<double>(setting.AsReal()) : std::nullopt);
    KVL_GLOBAL(font_size) = double(size);
    const int r = size - tavrin::kFontSizeMin;
    KVL_GLOBAL(font_main) = KVL_GLOBAL(fonts)[r][0];
    KVL_GLOBAL(font_main_bold) = KVL_GLOBAL(fonts)[r][1];
    KVL_GLOBAL(font_button) = KVL_GLOBAL(fonts)[r][2];
    KVL_GLOBAL(font_button_bold) = KVL_GLOBAL(fonts)[r][3];
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const tavrin::LayoutMetrics m = tavrin::MetricsForMHeight(KVL_CALL(string_height, "M").AsReal());
    KVL_GLOBAL(event_height_max) = m.eventHeightMax;
    KVL_GLOBAL(event_height_min) = m.eventHeightMin;
    KVL_GLOBAL(height_mid) = m.heightMid;
    KVL_GLOBAL(default_button_width) = m.defaultButtonWidth;
    KVL_GLOBAL(ob_calendar_course_selector_width) = m.courseSelectorWidth;
    KVL_GLOBAL(calendar_course_selector_show_room_width) = m.courseSelectorShowRoomWidth;
    KVL_GLOBAL(calendar_view_picker_show_year_room_width) = m.viewPickerShowYearRoomWidth;
    KVL_GLOBAL(calendar_view_picker_show_room_width) = m.viewPickerShowRoomWidth;
    KVL_GLOBAL(general_header_height) = m.generalHeaderHeight;
    // Every chores, course and calendar record draws at the new heights.
    for (const int object : {assets::object::ob_chores, assets::object::ob_course, assets::object::ob_calendar}) {
        KVL_WITH(double(object)) {
            KVL_SELF(event_height_bar) = m.recordEventHeightBar;
            KVL_SELF(event_height_original) = m.recordEventHeightOriginal;
            KVL_SELF(event_height) = m.recordEventHeight;
        }
    }
    if (KVL_BUILTIN(room).AsReal() == double(assets::room::rm_dashboard)) KVL_CALL(room_restart);
    return result;
}

// The highlight shade of an item colour, and its darker shade.
KVL_SCRIPT(sc_color_selected) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(double(tavrin::ColorSelected(KVL_ARG(0).AsInt32())));
}
KVL_SCRIPT(sc_color_selected_darker) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(double(tavrin::ColorSelectedDarker(KVL_ARG(0).AsInt32())));
}

// The length of an array; 0 for any other value.
KVL_SCRIPT(sc_array_length) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(double(KVL_ARG(0).ArrayLength()));
}

// The set bits of the 24 words of a day's bit set.
KVL_SCRIPT(sc_bit_count) {
    KVL_ENTER_SCRIPT();
    const VXRValue& words = KVL_ARG(0);
    std::vector<int64_t> w;
    for (int i = 0; i < words.ArrayLength(); ++i) w.push_back(words[i].AsInt64());
    const std::optional<int> count = tavrin::BitCount(w);
    if (!count) KVL_THROW("sc_bit_count: a day's bit set has 24 words");
    KVL_RETURN(double(*count));
}

// The bits of every word, bit 0 first, and the count of digits: a message
// of debug runs.
KVL_SCRIPT(sc_show_bits) {
    KVL_ENTER_SCRIPT();
    const VXRValue words = KVL_ARG(0);
    std::vector<int64_t> w;
    for (int i = 0, n = KVL_CALL_SCRIPT(sc_array_length, words).AsInt32(); i < n; ++i) w.push_back(words[i].AsInt64());
    KVL_CALL_SCRIPT(sc_show_message, tavrin::BitsText(w).c_str());
    return result;
}

// Whether the first two values of a are the caller's `elements`.
KVL_SCRIPT(_f1) {
    KVL_ENTER_SCRIPT();
    const VXRValue a = KVL_ARG(0);
    const VXRValue elements = KVL_SELF(elements);
    KVL_RETURN(a[0] == elements[0] && a[1] == elements[1]);
}

// Whether the fourth value of a lies after the caller's `verse_at`.
KVL_SCRIPT(_f2) {
    KVL_ENTER_SCRIPT();
    const VXRValue a = KVL_ARG(0);
    KVL_RETURN(a[3] > VXRValue(KVL_SELF(verse_at)));
}

// The top-level code of the array functions: the two predicates as method
// values in the globals of their names, called in the caller's scope.
KVL_SCRIPT(sc_array_functions) {
    KVL_ENTER_SCRIPT();
    KVL_GLOBAL(_f1) = KVL_CALL(method, VXRValue(), KVL_SCRIPT_INDEX(_f1));
    KVL_GLOBAL(_f2) = KVL_CALL(method, VXRValue(), KVL_SCRIPT_INDEX(_f2));
    return result;
}
