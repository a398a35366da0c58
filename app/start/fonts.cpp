// Font choice and layout metrics (fonts.h M1-M3).
#include "app/start/fonts.h"

#include <cmath>

namespace tavrin {

namespace {

constexpr std::array<FontRow, kFontRows> MakeFontTable() {
    std::array<FontRow, kFontRows> rows{};
    // Size 13 is row 3 and gives 6, 7, 10, 11; the last row's button faces reach asset 17.
    for (int r = 0; r < kFontRows; ++r) rows[size_t(r)] = {2 * r, 2 * r + 1, 2 * r + 4, 2 * r + 5};
    return rows;
}

}  // namespace

const std::array<FontRow, kFontRows> kFontTable = MakeFontTable();

int FontSizeFor(std::optional<double> setting) {
    // NaN has to leave here: it fails both range comparisons below and would reach the int
    // conversion, which is undefined for it.
    if (!setting || std::isnan(*setting)) return kFontSizeDefault;
    const double v = *setting;
    if (v <= kFontSizeMin) return kFontSizeMin;
    if (v >= kFontSizeMax) return kFontSizeMax;
    return int(v);  // the scripts index the table by truncation
}

// Clamping again keeps the index inside the table for any int: 20 becomes 16, row 6.
const FontRow& FontsOfSize(int fontSize) { return kFontTable[size_t(FontSizeFor(double(fontSize)) - kFontSizeMin)]; }

LayoutMetrics MetricsForMHeight(double mHeight) {
    LayoutMetrics m{};
    m.eventHeightMax = std::floor(mHeight);
    m.eventHeightMin = std::floor(m.eventHeightMax / 2);
    // Built on the floored height in floating point, so 20.7 gives 20, then 26.67, then 26.
    m.heightMid = std::floor(m.eventHeightMax * 4 / 3);
    m.defaultButtonWidth = m.eventHeightMax * 4;
    m.courseSelectorWidth = m.heightMid * 10;
    m.courseSelectorShowRoomWidth = m.eventHeightMax * 43;
    m.viewPickerShowYearRoomWidth = m.eventHeightMax * 33;
    m.viewPickerShowRoomWidth = m.eventHeightMax * 31;
    m.generalHeaderHeight = m.heightMid;
    m.recordEventHeightBar = m.eventHeightMin;
    // Doubling the floored half loses an odd pixel: a maximum of 21 gives bars of 10 and items of
    // 22.
    m.recordEventHeightOriginal = m.recordEventHeightBar * 2 + 2;
    m.recordEventHeight = m.recordEventHeightOriginal;
    return m;
}

}  // namespace tavrin
