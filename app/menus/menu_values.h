#pragma once
// Script values as the menus' calculations take them (include after
// app/code.h): texts (any other kind reads as ""), menu lists, boxes and
// paths, and back.
#include <string>
#include <vector>

#include "app/menus/menu_geometry.h"
#include "app/text/script_text.h"
#include "app/widgets/widget_protocol.h"

namespace tavrin::menus {

inline bool IsArray(const VXRValue& v) { return v.Kind() == VALUE_ARRAY; }
inline int LengthOf(const VXRValue& v) { return IsArray(v) ? v.ArrayLength() : 0; }

// A text value's text; "" for anything else.
inline std::string TextOf(const VXRValue& v) {
    return v.Kind() == VALUE_STRING ? std::string(text::TextView(v)) : std::string();
}
inline VXRValue TextValue(const std::string& s) { return text::TextValue(s); }

inline std::vector<Menu> MenusOf(const VXRValue& list) {
    std::vector<Menu> menus;
    for (int m = 0, n = LengthOf(list); m < n; ++m) {
        Menu menu;
        const VXRValue entries = list[m];
        for (int j = 0, k = LengthOf(entries); j < k; ++j) menu.push_back(TextOf(entries[j]));
        menus.push_back(std::move(menu));
    }
    return menus;
}

inline std::vector<Box> BoxesOf(const VXRValue& list) {
    std::vector<Box> boxes;
    for (int m = 0, n = LengthOf(list); m < n; ++m) {
        Box b{0, 0, 0, 0};
        const VXRValue row = list[m];
        for (int k = 0; k < 4 && k < LengthOf(row); ++k) b[size_t(k)] = row[k].AsReal();
        boxes.push_back(b);
    }
    return boxes;
}

inline std::vector<int> PathOf(const VXRValue& list) {
    std::vector<int> path;
    for (int i = 0, n = LengthOf(list); i < n; ++i) path.push_back(int(list[i].AsReal()));
    return path;
}

inline VXRValue PathValue(const std::vector<int>& path) {
    VXRValue v = kvl::Array{};
    for (size_t i = 0; i < path.size(); ++i) v(int(i)) = double(path[i]);
    return v;
}

// Opens an overlay window room with `title` in the accent colour, after
// saving every course (the toolbars' window entries).
void OpenWindowRoom(CInstance* self, CInstance* other, const char* title, double room);

}  // namespace tavrin::menus
