#pragma once
// Script strings for the text area's scripts: a value's text ("" for any
// other kind) and a new string value.
#include <string>
#include <string_view>

#include "runtime/script/value/string.h"

namespace tavrin::text {

inline std::string_view TextView(const VXRValue& v) {
    const char* t = RValueText(&v);
    return t ? std::string_view(t) : std::string_view();
}

inline VXRValue TextValue(std::string_view text) {
    VXRValue v;
    VXCreateString(&v, text);
    return v;
}

}  // namespace tavrin::text
