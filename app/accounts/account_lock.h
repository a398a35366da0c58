#pragma once
// One program an account: while an account is open in a program, that
// program holds the lock of its folder, and no other program opens it.
//
//  K1. The lock is an flock (exclusive, never waited for) on the file
//      "open.lock" in the account folder, opened close-on-exec so that a
//      helper program started meanwhile (a file dialog, a browser) does not
//      inherit it. The kernel lets it go when the program ends, however it
//      ends: a killed program leaves no stale lock behind.
//  K2. A program holds one account lock at most. Taking another folder's
//      lock lets the first go once the new one is held; a refused one leaves
//      the lock held as it was.
//  K3. The lock file is made with the folder's own means (not the file
//      scripts): it is never indexed, so never listed, exported or uploaded.
//  K4. A program that cannot make the lock file (a folder it may not write,
//      a link at its name) opens the account as before: it could not write
//      over another program's files there either.
#include <string>

#include "runtime/kvl/kvl.h"

namespace tavrin::accounts {

inline constexpr const char* kAccountLockFile = "open.lock";

enum class AccountLock {
    kHeld,           // this program holds it now
    kOpenElsewhere,  // another program holds it
    kNoLock,         // K4
};

// Takes the lock of the account folder `folder` (a plain save-area folder
// name), making the folder when it is not there yet. K2.
AccountLock LockAccountFolder(const std::string& folder);
// Lets the held lock go (nothing when none is held).
void UnlockAccountFolder();
// Whether another program holds the lock of `folder`.
bool AccountOpenElsewhere(const std::string& folder);
// The lock file of a forgotten account's folder removed, while this program
// holds its lock (so that no other program holds one on the file that
// goes); the lock is let go after.
void RemoveAccountLock(const std::string& folder);

// The lock of row 0's folder of `accounts` taken for an opening; false when
// the account is open in another program, and then nothing may write the
// account's files. The message dialog tells it now, or, when `later` (the
// room is about to change, which would take the dialog with it), once the
// login room has come (TellRefusedOpening).
bool ClaimOpenAccount(CInstance* self, CInstance* other, bool later = false);
// The message dialog of a refused opening that waits for the login room.
void TellRefusedOpening(CInstance* self, CInstance* other);

}  // namespace tavrin::accounts
