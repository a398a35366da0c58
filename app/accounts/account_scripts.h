#pragma once
// What the accounts area's scripts share (include after app/code.h).
#include <string_view>

#include "runtime/kvl/kvl.h"

namespace tavrin::accounts {

// The open account's loader and records destroyed: its loader, calendars,
// courses and students.
void GiveUpRecords(CInstance* self, CInstance* other);

// The open account forgotten: closed (its files saved and sent), its
// folder emptied by the forget marker, and the login room with the accounts
// listed again.
void ForgetOpenAccount(CInstance* self, CInstance* other);

// The picture of row i of `accounts`: its profile.png made a new sprite when
// the row says it has one and the file is there, else the default picture.
VXRValue AccountPicture(CInstance* self, CInstance* other, int i);

// A reply of security.php ("login", "register" or "recover") for the login
// room, which takes it only while it waits for that kind.
void LoginReplyArrived(CInstance* self, CInstance* other, const char* kind, std::string_view rest);

// An account import's next batch of copies (one a frame, from the
// persistent controller's step), and its end once the last is done.
void StepImport(CInstance* self, CInstance* other);
// At the game's end: an import still copying copies the rest at once and
// ends as it would in a step, without the room change. True when it changed
// the account's files (the open account's records are then gone).
bool FinishImportAtGameEnd(CInstance* self, CInstance* other);

}  // namespace tavrin::accounts
