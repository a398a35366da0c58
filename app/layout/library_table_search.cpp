#include "app/layout/library_table_search.h"

#include "app/layout/library_table_model.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace tavrin::layout {

namespace {

bool CellHas(const RValue* cell, std::string_view needle) {
    if (needle.empty()) return true;
    const uint32_t kind = KindOf(cell);
    if (kind == VALUE_STRING) {
        const char* text = RValueText(cell);
        return text != nullptr && ContainsLowered(text, needle);
    }
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL) {
        char text[kRealTextSize];
        const size_t n = RealText(REAL_RValue_Ex(cell), text);
        return ContainsLowered(std::string_view(text, n), needle);
    }
    const VXValueText text(*cell);
    return ContainsLowered(std::string_view(text.c_str(), size_t(text.length())), needle);
}

}  // namespace

std::vector<bool> KeepRows(const CDS_Grid& grid, int shown, int extra, std::string_view needle) {
    const int width = grid.Width(), height = grid.Height();
    std::vector<bool> keep(size_t(height > 0 ? height : 0), false);
    if (width < 1) return keep;
    for (int row = 0; row < height; ++row) {
        bool hit = false;
        for (int column = 0; column < shown && column < width && !hit; ++column)
            hit = CellHas(grid.Cell(column, row), needle);
        if (!hit && extra >= 0 && extra < width) hit = CellHas(grid.Cell(extra, row), needle);
        // An empty search text is in every cell, even one past the width.
        if (!hit && needle.empty()) hit = true;
        keep[size_t(row)] = hit;
    }
    return keep;
}

}  // namespace tavrin::layout
