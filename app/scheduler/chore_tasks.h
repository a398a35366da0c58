#pragma once
// The task texts of a chore occurrence, for a task list: the ds_list text
// of the names of its chores (rows of the chores table) and of their done
// flags, a chore being done when the open account's user's first completion
// record holds the date.
#include "runtime/kvl/kvl.h"

namespace tavrin {

void ChoreTaskTexts(CInstance* self, CInstance* other, const VXRValue& table, const VXRValue& items, double date,
                    VXRValue* names, VXRValue* flags);
// The share of the occurrence's chores done by the open account's user on
// `date` (0 for an occurrence of no chores).
double ChoreDoneShare(CInstance* self, CInstance* other, const VXRValue& table, const VXRValue& items, double date);

}  // namespace tavrin
