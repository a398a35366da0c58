#pragma once
// Where the side panel, its menu button and its add buttons stand until the
// rooms' own layout places them.
#include "app/code.h"

namespace tavrin::calendar {

void PlacePanel(CInstance* self, CInstance* other);

}  // namespace tavrin::calendar
