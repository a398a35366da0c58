// The account lock (account_lock.h K1-K4).
#include "app/accounts/account_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "app/code.h"
#include "app/records/record_io.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/save_access.h"

namespace tavrin::accounts {

namespace {

// The lock this program holds: its descriptor and the lock file's real path
// (a folder of the same name in another save area is another lock).
struct HeldLock {
    SaveFd fd;
    std::string path;
};

HeldLock& Held() {
    static HeldLock held;
    return held;
}

// The real path of a save-area name, nullopt when the file layer does not
// map it into the save area.
std::optional<std::string> RealPath(const std::string& name) {
    char real[4096];
    if (!LoadSave::ResolveForWrite(name.c_str(), real, int(sizeof(real)))) return std::nullopt;
    return std::string(real);
}

std::optional<std::string> LockPath(const std::string& folder) { return RealPath(folder + "/" + kAccountLockFile); }

// The lock file opened (made when `make`), not yet locked; -1 when there is
// none or it cannot be opened.
SaveFd OpenLockFile(const std::string& folder, bool make) {
    const std::optional<std::string> path = LockPath(folder);
    if (!path) return SaveFd();
    if (make) {
        const std::optional<std::string> real = RealPath(folder);
        if (!real || !SaveMakeFolders(real->c_str())) return SaveFd();
    }
    // O_NONBLOCK: a FIFO put at the name is not waited on.
    return SaveFd(SaveOpen(path->c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | (make ? O_CREAT : 0), 0600));
}

}  // namespace

AccountLock LockAccountFolder(const std::string& folder) {
    const std::optional<std::string> path = LockPath(folder);
    if (!path) return AccountLock::kNoLock;
    HeldLock& held = Held();
    if (held.fd && held.path == *path) return AccountLock::kHeld;
    SaveFd fd = OpenLockFile(folder, true);
    if (!fd) return AccountLock::kNoLock;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? AccountLock::kOpenElsewhere : AccountLock::kNoLock;
    held.fd = std::move(fd);  // the old descriptor closes: its lock goes (K2)
    held.path = *path;
    return AccountLock::kHeld;
}

void UnlockAccountFolder() {
    HeldLock& held = Held();
    held.fd = SaveFd();
    held.path.clear();
}

bool AccountOpenElsewhere(const std::string& folder) {
    const std::optional<std::string> path = LockPath(folder);
    HeldLock& held = Held();
    if (!path || (held.fd && held.path == *path)) return false;
    const SaveFd fd = OpenLockFile(folder, false);
    if (!fd) return false;
    // A shared lock probe: refused only while an exclusive one is held.
    if (flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
    (void)flock(fd.Get(), LOCK_UN);
    return false;
}

void RemoveAccountLock(const std::string& folder) {
    if (LockAccountFolder(folder) != AccountLock::kHeld) return;
    if (const std::optional<std::string> path = LockPath(folder)) (void)SaveUnlink(path->c_str());
    UnlockAccountFolder();
}

namespace {

// A refused opening's dialog waits for the login room.
bool g_refusalWaits = false;

void TellRefusal(CInstance* self, CInstance* other) {
    const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
    KVL_FIELD(dialog, title) = "Account already open";
    KVL_FIELD(dialog, text) =
        "This account is open in another Tavrin window on this computer. Close it there first, then open it here.";
}

}  // namespace

void TellRefusedOpening(CInstance* self, CInstance* other) {
    if (!g_refusalWaits) return;
    g_refusalWaits = false;
    TellRefusal(self, other);
}

bool ClaimOpenAccount(CInstance* self, CInstance* other, bool later) {
    const std::optional<std::string> folder = AccountFolder(self, other, 0);
    if (!folder) return true;  // no folder: nothing of it is written (record_io.h R2)
    const AccountLock lock = LockAccountFolder(*folder);
    if (lock == AccountLock::kNoLock) LogLine(self, other, "The account " + *folder + " opens without its lock");
    if (lock != AccountLock::kOpenElsewhere) return true;
    LogLine(self, other, "Not opened: the account " + *folder + " is open in another program");
    if (later)
        g_refusalWaits = true;
    else
        TellRefusal(self, other);
    return false;
}

}  // namespace tavrin::accounts
