#pragma once
// The "Account" window (opened from the toolbar's Help menu): the open
// account's picture, a field with its name, its user name and its kind.
// OK renames the account when the field holds a name other than the one
// it has: row 0 of `accounts` and account.info (sc_save_account), so the
// saved accounts list it; an empty field keeps the name.
#include "app/windows/course_pages.h"
#include "runtime/kvl/kvl.h"

namespace tavrin::windows {

// The window's controls and picture (user event 0).
void BuildAccountWindow(CInstance* self, CInstance* other, const VXRValue& accent);
// Their places in the window at `w` (user event 3).
void ArrangeAccountWindow(CInstance* self, CInstance* other, const WindowRect& w);
// The picture and the texts beside the name field.
void DrawAccountWindow(CInstance* self, CInstance* other, const WindowRect& w);
// OK: the rename, when there is one.
void CommitAccountWindow(CInstance* self, CInstance* other);
// The picture given back when the window goes.
void FreeAccountWindow(CInstance* self, CInstance* other);

}  // namespace tavrin::windows
