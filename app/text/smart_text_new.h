#pragma once
// Making a smart-text object for a field, for every creator (the conversion
// of stored codes, a pasted copy, the context menu's new codes): include
// after app/code.h.
#include <string>

#include "app/code.h"

namespace tavrin::text {

struct NewSmartTextResult {
    double id = -4;      // the new ob_smart_text
    std::string marker;  // its title, to stand in the field's text
};

// A new ob_smart_text on "la_10" owned by `field` and holding `code`:
// numbered by the count of objects once it exists, or the next number no
// existing object has; its marker as its title and the marker's width in
// the current font as w_original. The field's `change` is set.
NewSmartTextResult NewSmartText(CInstance* self, CInstance* other, double field, const VXRValue& code);

// The titles of the smart-text objects that exist now, in instance order.
std::vector<std::u32string> SmartTextTitles(CInstance* self, CInstance* other);

}  // namespace tavrin::text
