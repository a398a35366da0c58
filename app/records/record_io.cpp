// The records area's shared file and account helpers (record_io.h R1, R2).
#include "app/records/record_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "app/code.h"
#include "app/start/safe_path.h"
#include "app/text/font_measure.h"
#include "runtime/game/game_scripts.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/save_access.h"
#include "runtime/script/value/string.h"

namespace tavrin {

namespace {

// Only logged, not queued as a notice: the file itself was saved or read as usual, and just its
// mode was left alone.
void LogLink(CInstance* self, CInstance* other, const std::string& path) {
    LogLine(
        self, other,
        "Left the mode of " + path + " as it was: the file has more than one link, and a change would reach them all");
}

// R1, R7: the mode of a save-area file or folder (`folder`) written here; a
// file only when it is a plain one of a single link.
void Protect(CInstance* self, CInstance* other, const std::string& relative, bool folder, mode_t mode) {
    char real[4096];
    if (!_TryGetSaveFilePath(relative.c_str(), real, int(sizeof(real)))) return;
    // O_NONBLOCK: a FIFO at the name is opened without waiting, and passed over.
    const int fd = SaveOpen(real, (folder ? O_DIRECTORY : O_NOFOLLOW | O_NONBLOCK) | O_RDONLY | O_CLOEXEC);
    // O_NOFOLLOW makes the open fail when the file's own name is a symbolic link, so such a name
    // ends here with its target's mode unchanged.
    if (fd < 0) return;
    struct stat st {};
    // The check and the change both go through the open descriptor, so they concern the same file
    // even when the name is given to another one in between.
    if (fstat(fd, &st) == 0 && (folder || S_ISREG(st.st_mode))) {
        // A mode belongs to the file and not to its name, so with a second hard link the change
        // would show under that name too. A folder's link count says nothing of the sort and is
        // not asked.
        if (folder || st.st_nlink == 1)
            (void)fchmod(fd, mode);
        else
            LogLink(self, other, relative);
    }
    close(fd);
}

// The kinds are stored as text in the file_notices global and compared by content. A new kind also
// needs a place in the list ShowFileNotices goes through, or its notices are dropped when the
// global is emptied there.
constexpr const char* kDamaged = "damaged";
constexpr const char* kUnread = "unread";
constexpr const char* kUnsaved = "unsaved";
constexpr const char* kLeadsOut = "leads_out";
constexpr const char* kChanged = "changed";
// Why a save did not reach the disk (R4).
constexpr const char* kFullCause = "(the disk may be full, or the folder not writable)";
constexpr const char* kLeadsOutCause = "(it, or a folder on its way, is a link that leads out of Tavrin's folder)";
// The longest name a folder of the file system takes, in bytes.
constexpr size_t kLongestName = 255;

// R5: the waiting notices (none while the global was never set).
VXRValue Notices([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    // A value of any kind but an array also counts as no notices, so callers can index the result
    // and take its length without a check.
    if (KVL_GLOBAL(file_notices).Kind() == VALUE_UNSET) return kvl::Array{};
    const VXRValue notices = KVL_GLOBAL(file_notices).Get();
    return notices.Kind() == VALUE_ARRAY ? notices : VXRValue(kvl::Array{});
}

// R5: a notice waits, once for each kind and path.
void QueueNotice([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const char* kind,
                 const std::string& path, const std::string& aside) {
    // Each entry is [kind, path, detail]. The detail depends on the kind: the new name for a
    // damaged or changed file, the reason for an unread one, empty for an unsaved one.
    VXRValue notices = Notices(self, other);
    const int n = notices.ArrayLength();
    for (int i = 0; i < n; ++i)
        if (TextOf(notices[i][0]) == kind && TextOf(notices[i][1]) == path) return;
    // n is the present length, so this appends.
    notices(n) = kvl::Array{kind, path.c_str(), aside.c_str()};
    KVL_GLOBAL(file_notices) = notices;
}

// The local date and time as the damaged copy's name carries it (R3).
std::string FindingTime(CInstance* self, CInstance* other) {
    // The clock is read once and all six parts come from that value; reading it for each part
    // could mix two different seconds in one name.
    const VXRValue now = KVL_CALL(date_current_datetime);
    const auto part = [&](VXRValue v) { return int(v.AsReal()); };
    char text[32];
    // Zero-filled to fixed widths, so month 4 is written 04 and names with the same stem sort by
    // time. The text has 15 characters: eight digits, a dash and six digits.
    std::snprintf(text, sizeof(text), "%04d%02d%02d-%02d%02d%02d", part(KVL_CALL(date_get_year, now)),
                  part(KVL_CALL(date_get_month, now)), part(KVL_CALL(date_get_day, now)),
                  part(KVL_CALL(date_get_hour, now)), part(KVL_CALL(date_get_minute, now)),
                  part(KVL_CALL(date_get_second, now)));
    return text;
}

// The message of the unread files (R6), each with why.
std::string UnreadNoticeText(const std::vector<std::pair<std::string, std::string>>& files) {
    if (files.size() == 1)
        return "Tavrin could not read " + files[0].first + " (" + files[0].second +
               "). The file is left as it is: Tavrin does not save over it or upload it, and goes on without what "
               "it could not read.";
    std::string text =
        "Tavrin could not read these files. Each is left as it is: Tavrin does not save over them or upload them, "
        "and goes on without what it could not read:";
    for (const auto& [path, why] : files) text += "\n" + path + " (" + why + ")";
    return text;
}

// The message of the notices of one kind.
std::string NoticeText(const char* kind, const std::vector<std::pair<std::string, std::string>>& files) {
    // The string_view makes this a comparison of characters; two bare const char pointers would be
    // compared by address. `files` pairs each path with the notice's detail, so an unread file
    // brings its reason here.
    if (std::string_view(kind) == kUnread) return UnreadNoticeText(files);
    std::string text;
    if (std::string_view(kind) == kDamaged) {
        if (files.size() == 1) {
            const auto& [path, aside] = files[0];
            return "The file " + path + " could not be read. It was kept aside as " + aside +
                   ", and Tavrin goes on without what it held.";
        }
        text = "These files could not be read. Each was kept aside, and Tavrin goes on without what they held:";
        for (const auto& [path, aside] : files) text += "\n" + path + ", kept as " + aside;
        return text;
    }
    if (std::string_view(kind) == kChanged) {
        if (files.size() == 1) {
            const auto& [path, aside] = files[0];
            return "The file " + path + " was changed by another program after Tavrin read it. That copy was kept as " +
                   aside + ", and Tavrin saved its own.";
        }
        text =
            "These files were changed by another program after Tavrin read them. Each copy was kept aside, and "
            "Tavrin saved its own:";
        for (const auto& [path, aside] : files) text += "\n" + path + ", kept as " + aside;
        return text;
    }
    if (std::string_view(kind) == kLeadsOut) {
        if (files.size() == 1)
            return "Tavrin could not save " + files[0].first + " " + kLeadsOutCause + ". Nothing was written there.";
        text =
            "Tavrin could not save these files (each, or a folder on its way, is a link that leads out of Tavrin's "
            "folder). Nothing was written there:";
        for (const auto& file : files) text += "\n" + file.first;
        return text;
    }
    // What is left is kUnsaved. Any kind without a branch above would get this message about a
    // full disk.
    if (files.size() == 1)
        return "Tavrin could not save " + files[0].first + " " + kFullCause + ". The last saved copy is kept.";
    text = std::string("Tavrin could not save these files ") + kFullCause + ". The last saved copies are kept:";
    for (const auto& file : files) text += "\n" + file.first;
    return text;
}

// R8: the files as they were on the disk when last read or written here,
// by their real paths (a save area's name means another file in the next).
struct SeenFile {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime;
};

// One table for the whole run, made at the first call. NoteSeen fills it and ChangedSinceSeen asks
// it; a path that was never noted has no entry.
std::unordered_map<std::string, SeenFile>& SeenFiles() {
    static std::unordered_map<std::string, SeenFile> seen;
    return seen;
}

// Declared early because the definition stands further down. Both blocks are the same unnamed
// namespace of this file, so this is the same function.
std::optional<std::string> SavePathOf(const std::string& name);

// R8: the file at path noted as it is now (forgotten when nothing is there).
// Only the files of account folders: a file at the top of the save area
// (state.info) is every program's, the last one to write it wins.
void NoteSeen(const std::string& path) {
    if (path.find('/') == std::string::npos) return;
    const std::optional<std::string> real = SavePathOf(path);
    if (!real) return;
    struct stat st {};
    // Without this erase, an old entry would make a file that appears at the path later look
    // changed by someone else.
    if (!SaveStat(real->c_str(), &st)) {
        SeenFiles().erase(*real);
        return;
    }
    SeenFiles()[*real] = {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// R8: whether the file at path is there and other than when it was noted.
bool ChangedSinceSeen(const std::string& path) {
    const std::optional<std::string> real = SavePathOf(path);
    if (!real) return false;
    const auto found = SeenFiles().find(*real);
    struct stat st {};
    // False for a file never noted and for one that is gone: there is nothing to compare, or
    // nothing to lose, so the caller does not try to move a copy aside.
    if (found == SeenFiles().end() || !SaveStat(real->c_str(), &st)) return false;
    const SeenFile& seen = found->second;
    // A program that saves by renaming a new file into place changes the inode even when the size
    // is equal; one that writes in place changes the time. Nanoseconds count, so two writes within
    // one second can be told apart where the file system records them.
    return st.st_dev != seen.dev || st.st_ino != seen.ino || st.st_size != seen.size ||
           st.st_mtim.tv_sec != seen.mtime.tv_sec || st.st_mtim.tv_nsec != seen.mtime.tv_nsec;
}

std::optional<std::string> KeepAside(CInstance* self, CInstance* other, const std::string& path, const char* why,
                                     const char* kind);

}  // namespace

// Does not convert: the number 5 gives an empty string, not "5". Comparisons of paths and kinds
// therefore simply fail to match on a value that is no text.
std::string TextOf(const VXRValue& v) {
    if (v.Kind() != VALUE_STRING) return std::string();
    const char* t = RValueText(&v);
    return t != nullptr ? std::string(t) : std::string();
}

// Booleans count as numbers here, while FileValueOf keeps them apart so that they are written to a
// file as booleans.
bool IsNumberValue(const VXRValue& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

bool IsTextValue(const VXRValue& v) { return v.Kind() == VALUE_STRING; }

bool IsIndexValue(const VXRValue& v) { return IsNumberValue(v) || v.Kind() == VALUE_REF; }

bool IsLiveInstance(CInstance* self, CInstance* other, const VXRValue& v) {
    // Negative values are refused before the runtime is asked, so a -1 that stands for no instance
    // ends here. The order matters as well: AsReal is only reached for a number or a reference.
    if (!IsIndexValue(v) || v.AsReal() < 0) return false;
    return bool(KVL_CALL(instance_exists, v));
}

FileValue FileValueOf(const VXRValue& v) {
    switch (v.Kind()) {
    case VALUE_BOOL:
        return FileValue(v.AsReal() > 0.5);
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        return FileValue(v.AsReal());
    case VALUE_STRING:
        return FileValue(TextOf(v));
    default:
        // Anything else, such as an array or an unset value, becomes the empty FileValue instead
        // of an error.
        return FileValue();
    }
}

// Keeps apart what ReadFirstLine merges: nullopt means the file could not be opened, an empty
// string that it was opened and gave no text on its first line. FindFile needs the difference,
// because an unopened file must be held.
std::optional<std::string> TryReadFirstLine(CInstance* self, CInstance* other, const std::string& path) {
    const VXRValue file = KVL_CALL(file_text_open_read, path.c_str());
    if (file.AsReal() == -1) return std::nullopt;
    // TextOf copies the text into `line`, so it no longer depends on the runtime's value once the
    // file is closed.
    std::string line = TextOf(KVL_CALL(file_text_read_string, file));
    KVL_CALL(file_text_close, file);
    return line;
}

std::string ReadFirstLine(CInstance* self, CInstance* other, const std::string& path) {
    return TryReadFirstLine(self, other, path).value_or(std::string());
}

// The order is the protection: a held file is refused, a file changed elsewhere is moved aside,
// and only then is the path opened for writing. False means the new text did not reach the file,
// and the user is told through a notice, either queued now or when the file was first held.
bool WriteWholeFile(CInstance* self, CInstance* other, const std::string& path, std::string_view text) {
    if (IsHeldFile(self, other, path)) {
        LogLine(self, other, "Not written: " + path + " is left as it is");
        return false;
    }
    // KeepAside runs only for a changed file, and its rename clears the path for the new one. When
    // it fails, the file is held instead of overwritten, so later saves stop at the check above.
    if (ChangedSinceSeen(path) && !KeepAside(self, other, path, "changed", kChanged)) {
        HoldFile(self, other, path, "another program changed it, and its copy could not be kept aside");
        return false;
    }
    const VXRValue file = KVL_CALL_SCRIPT(sc_file_text_open_write, path.c_str());
    bool written = false;
    if (file.AsReal() != -1) {
        // A string_view need not end in a zero byte, so it is copied first; the temporary string
        // lives until the call is over.
        KVL_CALL(file_text_write_string, file, std::string(text).c_str());
        // The answer of the close decides whether the save counts; the result of the write call is
        // not looked at.
        written = bool(KVL_CALL(file_text_close, file));
    }
    if (written) {
        ProtectSavedFile(self, other, path);
        // Noted after the write, so that the next save compares with this state. Without it, the
        // program's own save would look like another program's change and be moved aside.
        NoteSeen(path);
    } else {
        LogLine(self, other, "Could not write " + path);
        NoteUnsaved(self, other, path);
    }
    return written;
}

// Queues only; the text is made later by NoticeText. Repeated failures of one path give one
// waiting notice for each kind.
void NoteUnsaved(CInstance* self, CInstance* other, const std::string& path) {
    QueueNotice(self, other, File_SaveNameLeadsOut(path.c_str()) ? kLeadsOut : kUnsaved, path, "");
}

std::string UnsavedCause(const std::string& path) {
    return File_SaveNameLeadsOut(path.c_str()) ? kLeadsOutCause : kFullCause;
}

// The file becomes readable and writable by its owner only, and the folder directly around it can
// be entered by its owner only. "acct/view.info" is cut at 4, giving the folder "acct"; a path
// without a slash, or with it in front, has no folder to change.
void ProtectSavedFile(CInstance* self, CInstance* other, const std::string& path) {
    Protect(self, other, path, false, 0600);
    const std::string slash = TextOf(KVL_GLOBAL(slash));
    const size_t cut = slash.empty() ? std::string::npos : path.rfind(slash);
    if (cut != std::string::npos && cut > 0) Protect(self, other, path.substr(0, cut), true, 0700);
}

// Covers files that were there before this run as well as new ones: first the top folder and its
// index, then the account's folder and the plain files directly reported for it. Each step passes
// over what it cannot open.
void ProtectAccountArea(CInstance* self, CInstance* other) {
    char index[4096];
    if (LoadSave::ResolveForWrite("list_of_files.txt", index, int(sizeof(index)))) {
        // Keeps everything up to and including the last '/'. Without one, npos + 1 wraps to 0, the
        // root is empty and the open below fails, so nothing is changed.
        const std::string root = std::string(index).substr(0, std::string(index).rfind('/') + 1);
        const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)fchmod(fd, 0700);
            close(fd);
        }
    }
    Protect(self, other, "list_of_files.txt", false, 0600);
    const std::optional<std::string> folder = AccountFolder(self, other);
    char real[4096];
    // The index and the top folder are already done at this point; without an account only the
    // account's part is left out.
    if (!folder || !_TryGetSaveFilePath(folder->c_str(), real, int(sizeof(real)))) return;
    Protect(self, other, *folder, true, 0700);
    const std::string slash = TextOf(KVL_GLOBAL(slash));
    std::vector<std::string> linked;
    SaveVisitFiles(real, [&](int at, const char* name) {
        // Opened relative to the folder's descriptor and not by a full path, so the name is looked
        // up in the folder being walked. The flags are those of Protect: no link followed at the
        // name, no waiting on a FIFO.
        const int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // The same single-link rule as in Protect. Names with more links are collected here
            // and logged once the walk is over.
            if (st.st_nlink == 1)
                (void)fchmod(fd, 0600);
            else
                linked.push_back(name);
        }
        close(fd);
    });
    for (const std::string& name : linked) LogLink(self, other, *folder + slash + name);
}

// Goes straight to the file layer: unlike WriteWholeFile it asks neither for a hold nor for a
// change by another program, queues no notice and does not note the file as seen. A caller has to
// act on the result itself.
bool WriteOwnerOnlySaveFile(const std::string& path, std::string_view bytes) {
    return File_WriteSaveFile(path.c_str(), bytes.data(), bytes.size(), 0600);
}

std::optional<std::string> AccountFolder(CInstance* self, CInstance* other, int row) {
    const VXRValue accounts = KVL_GLOBAL(accounts);
    if (row < 0 || row >= accounts.ArrayLength()) return std::nullopt;
    const VXRValue r = accounts[row];
    // The folder name is element 3 of the account's row, so a row needs at least four elements.
    if (r.ArrayLength() <= 3) return std::nullopt;
    const std::string name = TextOf(r[3]);
    // The name becomes part of every path of the account, so it is checked here, before any path
    // is built. An element that is no text arrives as an empty string and takes the same check.
    if (!IsSafePathPart(name)) {
        LogLine(self, other, "Passed over the account folder \"" + name + "\": not a plain name");
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> AccountFile(CInstance* self, CInstance* other, std::string_view name) {
    const std::optional<std::string> folder = AccountFolder(self, other);
    if (!folder) return std::nullopt;
    // The parts are joined by CheckedPath and not by hand, so callers must expect nullopt even
    // when the account has a folder.
    return CheckedPath({*folder, name}, TextOf(KVL_GLOBAL(slash)));
}

namespace {

// F6 with the reader's table keys.
FileCheck DecodesWith(std::span<const std::string_view> tables) {
    // The lambda copies the span, not the keys behind it. The caller's array must outlive the
    // returned check, which holds for the uses below: they are finished with it before they
    // return.
    return [tables](std::string_view text) { return FileDecodes(text, tables); };
}

}  // namespace

namespace {

// How many names a damaged copy may try (R3).
constexpr int kAsideNames = 100;

// The save-area path of name, when the file layer maps it.
std::optional<std::string> SavePathOf(const std::string& name) {
    // The lookups for comparing, renaming and explaining all use this path for writing, so they
    // agree on which file a name means.
    char real[4096];
    if (!LoadSave::ResolveForWrite(name.c_str(), real, int(sizeof(real)))) return std::nullopt;
    return std::string(real);
}

// R3: whether a damaged copy may take the name: the file layer maps it and
// nothing is there.
bool FreeName(const std::string& name) {
    const std::optional<std::string> real = SavePathOf(name);
    struct stat st {};
    // Only ENOENT proves that the name is free. A lookup that fails for another reason, such as a
    // folder that may not be searched, counts as taken, so that a rename cannot land on something
    // unseen. errno is read directly after the lookup, before another call can change it.
    return real && !SaveStat(real->c_str(), &st) && errno == ENOENT;
}

// Each entry is [path, reason]. As in Notices, an unset global or one that is no array counts as
// an empty list.
VXRValue HeldFiles([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    if (KVL_GLOBAL(held_files).Kind() == VALUE_UNSET) return kvl::Array{};
    const VXRValue held = KVL_GLOBAL(held_files).Get();
    return held.Kind() == VALUE_ARRAY ? held : VXRValue(kvl::Array{});
}

// R6: a file read sound again is held no more.
void LetGo(CInstance* self, CInstance* other, const std::string& path) {
    const VXRValue held = HeldFiles(self, other);
    VXRValue kept = kvl::Array{};
    int k = 0;
    for (int i = 0, n = held.ArrayLength(); i < n; ++i)
        if (TextOf(held[i][0]) != path) kept(k++) = held[i];
    // The global is written only when an entry was dropped; for the usual file that was never
    // held, nothing changes.
    if (k != held.ArrayLength()) KVL_GLOBAL(held_files) = kept;
}

// kUnread means something is at the path and its text could not be had, and the file is then held.
// kDamaged means the text was read but failed the check; the file is then moved aside or, if that
// fails, held.
enum class Found { kMissing, kUnread, kSound, kDamaged };

// R3, R6: the file at path and its first line.
Found FindFile(CInstance* self, CInstance* other, const std::string& path, const FileCheck& decodes,
               std::string& line) {
    // Not being a file is not the same as being absent. Treating a folder at the path as missing
    // would let a later save go ahead as if the name were free.
    if (!KVL_CALL_SCRIPT(sc_file_exists, path.c_str())) {
        // A folder or another thing the file layer does not take as a file.
        if (!IsSomethingAt(path)) return Found::kMissing;
        HoldFile(self, other, path, WhyUnread(path));
        return Found::kUnread;
    }
    std::optional<std::string> text = TryReadFirstLine(self, other, path);
    if (!text) {
        HoldFile(self, other, path, WhyUnread(path));
        return Found::kUnread;
    }
    // Filled for a sound and for a damaged file, since LoadFileText returns both; in the other
    // cases the caller's string is left as it was.
    line = std::move(*text);
    // Noted even before the text is checked. If the file then proves damaged and is moved aside,
    // the old entry does no harm: nothing is at the path any more, so ChangedSinceSeen gives
    // false.
    NoteSeen(path);
    if (decodes(line)) {
        LetGo(self, other, path);
        return Found::kSound;
    }
    // The hold is lifted only when the rename worked. When it failed, KeepDamagedAside has just
    // placed the hold, and letting go here would allow the next save to write over the damaged
    // file.
    if (KeepDamagedAside(self, other, path)) LetGo(self, other, path);
    return Found::kDamaged;
}

}  // namespace

// A damaged file gives nullopt although its text was read, which suits callers that can use only a
// whole file; LoadFileText is the one that passes such text on.
std::optional<std::string> ReadSoundFile(CInstance* self, CInstance* other, const std::string& path,
                                         const FileCheck& decodes) {
    std::string line;
    if (FindFile(self, other, path, decodes, line) != Found::kSound) return std::nullopt;
    return line;
}

std::optional<std::string> ReadSoundFile(CInstance* self, CInstance* other, const std::string& path,
                                         std::span<const std::string_view> tables) {
    return ReadSoundFile(self, other, path, DecodesWith(tables));
}

std::optional<std::string> LoadFileText(CInstance* self, CInstance* other, const std::string& path,
                                        const FileCheck& decodes) {
    std::string line;
    const Found found = FindFile(self, other, path, decodes, line);
    // The text of a damaged file is returned as well, so the caller must bear wrong values in it.
    // sc_load_preferences does: it parses the text again and takes the settings that have the
    // right kind.
    if (found != Found::kSound && found != Found::kDamaged) return std::nullopt;
    return line;
}

std::optional<std::string> LoadAccountFileText(CInstance* self, CInstance* other, std::string_view name,
                                               const FileCheck& decodes) {
    const std::optional<std::string> path = AccountFile(self, other, name);
    if (!path) return std::nullopt;
    return LoadFileText(self, other, *path, decodes);
}

// An empty string and nullopt tell the caller different things: the first means start a new file,
// since nothing is in the way, the second means do not write, since a file that could not be read
// or moved is still there.
std::optional<std::string> ReadForRewrite(CInstance* self, CInstance* other, const std::string& path,
                                          const FileCheck& decodes) {
    std::string line;
    switch (FindFile(self, other, path, decodes, line)) {
    case Found::kSound:
        return line;
    case Found::kMissing:
        return std::string();
    case Found::kDamaged:
        // Moved aside, or held.
        if (IsHeldFile(self, other, path)) return std::nullopt;
        return std::string();
    case Found::kUnread:
        break;
    }
    return std::nullopt;
}

std::optional<std::string> ReadForRewrite(CInstance* self, CInstance* other, const std::string& path,
                                          std::span<const std::string_view> tables) {
    return ReadForRewrite(self, other, path, DecodesWith(tables));
}

namespace {

// R3, R8: the file at path renamed to path + "." + why + "-" + the finding's
// time (a free name), indexed, and its notice queued; nullopt when it could
// not be renamed.
std::optional<std::string> KeepAside(CInstance* self, CInstance* other, const std::string& path, const char* why,
                                     const char* kind) {
    // For "acct/view.info" and the reason "damaged" the stem is "acct/view.info.damaged-" and the
    // time. The copy stays in the same folder, so it belongs to the same account.
    const std::string stem = path + "." + why + "-" + FindingTime(self, other);
    std::optional<std::string> aside;
    for (int n = 1; n <= kAsideNames && !aside; ++n) {
        // The first try is the bare stem, the second ends in "-2" and the last in "-100". This
        // matters when the same file is moved aside twice within one second.
        const std::string name = n == 1 ? stem : stem + "-" + std::to_string(n);
        if (FreeName(name)) aside = name;
    }
    // With all names taken `aside` is empty, and the first test keeps it from being dereferenced.
    // The log line covers this case and a failed rename alike.
    if (!aside || !bool(KVL_CALL_SCRIPT(sc_file_rename, path.c_str(), aside->c_str()))) {
        LogLine(self, other, "Could not keep the " + std::string(why) + " file " + path + " aside");
        return std::nullopt;
    }
    ProtectSavedFile(self, other, *aside);
    LogLine(self, other, "Kept the " + std::string(why) + " file " + path + " aside as " + *aside);
    // Queued only after the rename, so the message never names a copy that was not made.
    QueueNotice(self, other, kind, path, *aside);
    return aside;
}

}  // namespace

std::optional<std::string> KeepDamagedAside(CInstance* self, CInstance* other, const std::string& path) {
    std::optional<std::string> aside = KeepAside(self, other, path, "damaged", kDamaged);
    // With the damaged file still in place, the hold is what keeps WriteWholeFile from replacing
    // it.
    if (!aside) HoldFile(self, other, path, "it is damaged, and could not be kept aside");
    return aside;
}

bool IsSomethingAt(const std::string& path) {
    const std::optional<std::string> real = SavePathOf(path);
    struct stat st {};
    // True for a folder or a device as well as for a file; FindFile relies on this to tell an odd
    // thing at the path from nothing at all.
    return real && SaveStat(real->c_str(), &st);
}

bool IsHeldFile(CInstance* self, CInstance* other, const std::string& path) {
    const VXRValue held = HeldFiles(self, other);
    for (int i = 0, n = held.ArrayLength(); i < n; ++i)
        if (TextOf(held[i][0]) == path) return IsSomethingAt(path);
    // A hold counts only while something is at the path: once the user removes or moves the file,
    // saving works again although the entry is still in the list.
    return false;
}

void HoldFile(CInstance* self, CInstance* other, const std::string& path, const std::string& why) {
    // Told when it is first held; every later read that finds it unread
    // leaves it as it is without a word.
    VXRValue held = HeldFiles(self, other);
    // The first reason given for a path stays; a second call with another reason changes nothing
    // and tells nobody.
    const int n = held.ArrayLength();
    for (int i = 0; i < n; ++i)
        if (TextOf(held[i][0]) == path) return;
    held(n) = kvl::Array{path.c_str(), why.c_str()};
    KVL_GLOBAL(held_files) = held;
    LogLine(self, other, "Left " + path + " as it is: " + why);
    QueueNotice(self, other, kUnread, path, why);
}

// Runs after the failure and finds the reason by looking at the path again, so it describes the
// present state. The tests go from what is there to whether it opens, because a folder or a device
// needs no trial opening.
std::string WhyUnread(const std::string& path) {
    const std::optional<std::string> real = SavePathOf(path);
    struct stat st {};
    if (!real || !SaveStat(real->c_str(), &st)) return "it could not be opened";
    if (S_ISDIR(st.st_mode)) return "it is a folder";
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return "it is no plain file";
    // O_NONBLOCK keeps this trial from waiting, should the thing at the path have become a FIFO
    // since the lookup.
    const int fd = SaveOpen(real->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The open works, so permission is not the cause and the wording stays general.
    if (fd >= 0) {
        close(fd);
        return "it could not be read";
    }
    // errno still belongs to the failed SaveOpen; a call placed in between could replace it and
    // give the wrong reason.
    return errno == EACCES || errno == EPERM ? "Tavrin is not allowed to read it" : "it could not be opened";
}

// Can be called again and again: with nothing waiting it returns at once, and while a room change
// is due or a statement window is open the notices stay in the global for a later call.
void ShowFileNotices(CInstance* self, CInstance* other) {
    const VXRValue notices = Notices(self, other);
    if (notices.ArrayLength() == 0) return;
    // A dialog made now would go with the room, or hide under the open one.
    if (New_Room != -1 || bool(KVL_CALL(instance_exists, double(assets::object::ob_window_statement)))) return;
    // Emptied before the dialogs are made, while the loop goes on with the local list. A notice
    // queued in the meantime lands in the new array and waits for the next call.
    KVL_GLOBAL(file_notices) = kvl::Array{};
    // One dialog for each kind that has files, so several failures of one kind share a message.
    for (const char* kind : {kDamaged, kUnread, kUnsaved, kLeadsOut, kChanged}) {
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0, n = notices.ArrayLength(); i < n; ++i) {
            if (TextOf(notices[i][0]) != kind) continue;
            // The damaged copy by its place on the disk.
            std::string aside = TextOf(notices[i][2]);
            char real[4096];
            // Only these two kinds carry a file name as their detail. For an unread file it is a
            // sentence, which must not be resolved as a path. When the name cannot be resolved,
            // the relative one is shown.
            if (!aside.empty() && (std::string_view(kind) == kDamaged || std::string_view(kind) == kChanged) &&
                LoadSave::ResolveForWrite(aside.c_str(), real, int(sizeof(real))))
                aside = real;
            files.emplace_back(TextOf(notices[i][1]), std::move(aside));
        }
        if (files.empty()) continue;
        const VXRValue dialog =
            KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        // Wide enough for the paths it names, centred as before.
        const double roomWidth = KVL_BUILTIN(room_width).AsReal();
        // At most twice the dialog's own width, 20 short of the room on each side, and never
        // narrower than it was. In a room of 1000 a width of 300 becomes 600 and x is 200; in a
        // room of 400 a width of 380 stays, since 360 is less, and x is 10.
        const double w =
            std::max(KVL_FIELD(dialog, w).AsReal(), std::min(roomWidth - 40, 2 * KVL_FIELD(dialog, w).AsReal()));
        KVL_FIELD(dialog, w) = w;
        KVL_FIELD(dialog, x) = std::floor((roomWidth - w) / 2);
        const bool damaged = std::string_view(kind) == kDamaged;
        const bool unread = std::string_view(kind) == kUnread;
        const bool changed = std::string_view(kind) == kChanged;
        // The last pair of titles serves both kUnsaved and kLeadsOut; their messages give the
        // different causes.
        KVL_FIELD(dialog, title) = damaged   ? (files.size() == 1 ? "Damaged file" : "Damaged files")
                                   : unread  ? (files.size() == 1 ? "File not read" : "Files not read")
                                   : changed ? (files.size() == 1 ? "File changed" : "Files changed")
                                             : (files.size() == 1 ? "File not saved" : "Files not saved");
        // A path is one long word: broken to the message's lines where it
        // is wider than they are, so that all of it is seen.
        const VXRValue font = KVL_CALL(draw_get_font);
        // The message's font is set while the text is broken into lines, and the font saved above
        // is put back afterwards, so that other drawing is not changed by the measuring.
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        text::FontMeasure measure;
        const std::string message =
            text::ToUtf8(text::BreakWideWords(text::FromUtf8(NoticeText(kind, files)), w - 10, measure));
        KVL_CALL(draw_set_font, font);
        KVL_FIELD(dialog, text) = message.c_str();
    }
}

// Finds out by trying: the folder is made and removed again, so that the file system itself judges
// the name, the rights and the space. Nothing is left behind for a new name, and the caller still
// has to make the folder.
bool CanMakeSaveFolder(const std::string& name) {
    // Measured in bytes, not letters: a name of 128 two-byte letters has 256 bytes and is refused.
    if (name.empty() || name.size() > kLongestName) return false;
    char real[4096];
    if (!LoadSave::ResolveForWrite(name.c_str(), real, int(sizeof(real)))) return false;
    struct stat st {};
    // Something is there already: a folder can be used as it is, anything else blocks the name.
    if (SaveStat(real, &st)) return S_ISDIR(st.st_mode);
    SaveFd folder;
    std::string leaf;
    // The parent is opened once, and both the making and the removing go through its descriptor,
    // so they act in the same folder.
    if (!SaveOpenParent(real, folder, leaf)) return false;
    if (mkdirat(folder.Get(), leaf.c_str(), 0700) != 0) return false;
    (void)unlinkat(folder.Get(), leaf.c_str(), AT_REMOVEDIR);
    return true;
}

std::optional<std::string> UploadPath(CInstance* self, CInstance* other, std::string_view name) {
    const std::optional<std::string> folder = AccountFolder(self, other);
    if (!folder) return std::nullopt;
    const VXRValue r = KVL_GLOBAL(accounts)[0];
    // Element 4 may be a number or a text, so the runtime's `string` turns it into text first;
    // TextOf alone would make a number empty. A row without the element leaves the brackets empty.
    const std::string password = r.ArrayLength() > 4 ? TextOf(KVL_CALL(string, r[4])) : std::string();
    return *folder + "(" + password + ")" + TextOf(KVL_GLOBAL(slash)) + std::string(name);
}

// Without a usable account folder nothing is queued and nothing is returned, so the caller cannot
// tell; AccountFolder logs the case of a refused name.
void QueueUpload(CInstance* self, CInstance* other, std::string_view name) {
    if (const std::optional<std::string> path = UploadPath(self, other, name))
        KVL_CALL_SCRIPT(sc_upload, path->c_str());
}

void LogLine(CInstance* self, CInstance* other, const std::string& line) { KVL_CALL(show_debug_message, line.c_str()); }

std::function<double(const std::string&)> ScriptZoneMinutes(CInstance* self, CInstance* other) {
    // Holds the two instance pointers and not the instances, so the function may be called only
    // while both still exist. A zone for which the script gives no number counts as 0 minutes.
    return [self, other](const std::string& name) {
        const VXRValue minutes = KVL_CALL_SCRIPT(sc_timezone_text_to_value, name.c_str());
        return IsNumberValue(minutes) ? minutes.AsReal() : 0.0;
    };
}

}  // namespace tavrin
