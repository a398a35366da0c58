#pragma once
// The fonts of a font size and the layout metrics derived from the height of
// "M" in the main font, on which every room layout is built.
//
//  M1. The font table has a row per font size 10-16 (row = size − 10) of
//      four font assets: main, main bold, button, button bold; assets 2k and
//      2k + 1 are the regular and bold face of size step k, and the button
//      fonts of a size are the main fonts two steps on.
//  M2. A font-size setting outside 10-16 is clamped into it and a fraction
//      dropped; a value that is not a number (NaN, text, undefined) gives 13.
//      So a damaged preferences file cannot pick a row the table lacks.
//  M3. From the height of "M": event_height_max = floor(height);
//      event_height_min = floor(max / 2); height_mid = floor(max × 4 / 3);
//      default_button_width = max × 4; side panel width = mid × 10; the side
//      panel folds below a room width of max × 43; "Year" is offered from
//      max × 33; the course editor's panel threshold is max × 31; the header
//      is mid high. Every record then draws bars min high and items
//      min × 2 + 2 high.
#include <array>
#include <optional>

namespace tavrin {

inline constexpr int kFontSizeMin = 10;
inline constexpr int kFontSizeMax = 16;
inline constexpr int kFontSizeDefault = 13;

// One row of the font table (M1).
struct FontRow {
    int main, mainBold, button, buttonBold;
};
inline constexpr int kFontRows = kFontSizeMax - kFontSizeMin + 1;
extern const std::array<FontRow, kFontRows> kFontTable;

// M2: the font size to use for a setting; nullopt stands for a value that is
// not a number. The caller stores the result back as the setting.
int FontSizeFor(std::optional<double> setting);
// M1 for a size of 10-16 (FontSizeFor's result).
const FontRow& FontsOfSize(int fontSize);

// M3, in pixels.
struct LayoutMetrics {
    double eventHeightMax;
    double eventHeightMin;
    double heightMid;
    double defaultButtonWidth;
    double courseSelectorWidth;          // ob_calendar_course_selector_width
    double courseSelectorShowRoomWidth;  // calendar_course_selector_show_room_width
    double viewPickerShowYearRoomWidth;  // calendar_view_picker_show_year_room_width
    double viewPickerShowRoomWidth;      // calendar_view_picker_show_room_width
    double generalHeaderHeight;
    // The height fields of every chores, course and calendar record.
    double recordEventHeightBar;
    double recordEventHeightOriginal;
    double recordEventHeight;
};
LayoutMetrics MetricsForMHeight(double mHeight);

}  // namespace tavrin
