#pragma once
// What the accounts area's scripts share (include after app/code.h).
#include "runtime/kvl/kvl.h"

namespace tavrin::accounts {

// The open account's loader and records destroyed: its loader, calendars,
// courses and students.
void GiveUpRecords(CInstance* self, CInstance* other);

}  // namespace tavrin::accounts
