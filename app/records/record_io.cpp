// The records area's shared file and account helpers (record_io.h R1, R2).
#include "app/records/record_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/code.h"
#include "app/start/safe_path.h"
#include "app/text/font_measure.h"
#include "runtime/game/game_scripts.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/save_access.h"
#include "runtime/script/value/string.h"

namespace tavrin {

namespace {

// R1: the mode of a save-area file (or folder) written here.
void Protect(const std::string& relative, int openFlags, mode_t mode) {
    char real[4096];
    if (!_TryGetSaveFilePath(relative.c_str(), real, int(sizeof(real)))) return;
    const int fd = SaveOpen(real, openFlags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fchmod(fd, mode);
    close(fd);
}

constexpr const char* kDamaged = "damaged";
constexpr const char* kUnsaved = "unsaved";
// The longest name a folder of the file system takes, in bytes.
constexpr size_t kLongestName = 255;

// R5: the waiting notices (none while the global was never set).
VXRValue Notices([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    if (KVL_GLOBAL(file_notices).Kind() == VALUE_UNSET) return kvl::Array{};
    const VXRValue notices = KVL_GLOBAL(file_notices).Get();
    return notices.Kind() == VALUE_ARRAY ? notices : VXRValue(kvl::Array{});
}

// R5: a notice waits, once for each kind and path.
void QueueNotice([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const char* kind,
                 const std::string& path, const std::string& aside) {
    VXRValue notices = Notices(self, other);
    const int n = notices.ArrayLength();
    for (int i = 0; i < n; ++i)
        if (TextOf(notices[i][0]) == kind && TextOf(notices[i][1]) == path) return;
    notices(n) = kvl::Array{kind, path.c_str(), aside.c_str()};
    KVL_GLOBAL(file_notices) = notices;
}

// The local date and time as the damaged copy's name carries it (R3).
std::string FindingTime(CInstance* self, CInstance* other) {
    const VXRValue now = KVL_CALL(date_current_datetime);
    const auto part = [&](VXRValue v) { return int(v.AsReal()); };
    char text[32];
    std::snprintf(text, sizeof(text), "%04d%02d%02d-%02d%02d%02d", part(KVL_CALL(date_get_year, now)),
                  part(KVL_CALL(date_get_month, now)), part(KVL_CALL(date_get_day, now)),
                  part(KVL_CALL(date_get_hour, now)), part(KVL_CALL(date_get_minute, now)),
                  part(KVL_CALL(date_get_second, now)));
    return text;
}

// The message of the notices of one kind.
std::string NoticeText(const char* kind, const std::vector<std::pair<std::string, std::string>>& files) {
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
    if (files.size() == 1)
        return "Tavrin could not save " + files[0].first +
               " (the disk may be full, or the folder not writable). The last saved copy is kept.";
    text =
        "Tavrin could not save these files (the disk may be full, or the folder not writable). The last saved "
        "copies are kept:";
    for (const auto& file : files) text += "\n" + file.first;
    return text;
}

}  // namespace

std::string TextOf(const VXRValue& v) {
    if (v.Kind() != VALUE_STRING) return std::string();
    const char* t = RValueText(&v);
    return t != nullptr ? std::string(t) : std::string();
}

bool IsNumberValue(const VXRValue& v) {
    const uint32_t k = v.Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

bool IsTextValue(const VXRValue& v) { return v.Kind() == VALUE_STRING; }

bool IsIndexValue(const VXRValue& v) { return IsNumberValue(v) || v.Kind() == VALUE_REF; }

bool IsLiveInstance(CInstance* self, CInstance* other, const VXRValue& v) {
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
        return FileValue();
    }
}

std::string ReadFirstLine(CInstance* self, CInstance* other, const std::string& path) {
    const VXRValue file = KVL_CALL(file_text_open_read, path.c_str());
    if (file.AsReal() == -1) return std::string();
    const std::string line = TextOf(KVL_CALL(file_text_read_string, file));
    KVL_CALL(file_text_close, file);
    return line;
}

bool WriteWholeFile(CInstance* self, CInstance* other, const std::string& path, std::string_view text) {
    const VXRValue file = KVL_CALL_SCRIPT(sc_file_text_open_write, path.c_str());
    if (file.AsReal() == -1) {
        LogLine(self, other, "Could not write " + path);
        QueueNotice(self, other, kUnsaved, path, "");
        return false;
    }
    KVL_CALL(file_text_write_string, file, std::string(text).c_str());
    const bool written = bool(KVL_CALL(file_text_close, file));
    ProtectSavedFile(self, other, path);
    if (!written) {
        LogLine(self, other, "Could not write " + path);
        QueueNotice(self, other, kUnsaved, path, "");
    }
    return written;
}

void ProtectSavedFile([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const std::string& path) {
    Protect(path, O_NOFOLLOW, 0600);
    const std::string slash = TextOf(KVL_GLOBAL(slash));
    const size_t cut = slash.empty() ? std::string::npos : path.rfind(slash);
    if (cut != std::string::npos && cut > 0) Protect(path.substr(0, cut), O_DIRECTORY, 0700);
}

void ProtectAccountArea(CInstance* self, CInstance* other) {
    char index[4096];
    if (LoadSave::ResolveForWrite("list_of_files.txt", index, int(sizeof(index)))) {
        const std::string root = std::string(index).substr(0, std::string(index).rfind('/') + 1);
        const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            (void)fchmod(fd, 0700);
            close(fd);
        }
    }
    Protect("list_of_files.txt", O_NOFOLLOW, 0600);
    const std::optional<std::string> folder = AccountFolder(self, other);
    char real[4096];
    if (!folder || !_TryGetSaveFilePath(folder->c_str(), real, int(sizeof(real)))) return;
    Protect(*folder, O_DIRECTORY, 0700);
    SaveVisitFiles(real, [](int at, const char* name) {
        const int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        (void)fchmod(fd, 0600);
        close(fd);
    });
}

bool WriteOwnerOnlySaveFile(const std::string& path, std::string_view bytes) {
    char real[4096];
    bool made = false;
    if (_TryGetSaveFilePath(path.c_str(), real, int(sizeof(real)))) {
        const int fd = SaveOpen(real, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        made = fd >= 0;
        if (made) close(fd);
    }
    Protect(path, O_NOFOLLOW, 0600);  // a file that was there already
    const bool written = File_WriteSaveFile(path.c_str(), bytes.data(), bytes.size());
    if (!written && made) SaveUnlink(real);
    Protect(path, O_NOFOLLOW, 0600);  // one the writer had to make itself
    return written;
}

std::optional<std::string> AccountFolder(CInstance* self, CInstance* other, int row) {
    const VXRValue accounts = KVL_GLOBAL(accounts);
    if (row < 0 || row >= accounts.ArrayLength()) return std::nullopt;
    const VXRValue r = accounts[row];
    if (r.ArrayLength() <= 3) return std::nullopt;
    const std::string name = TextOf(r[3]);
    if (!IsSafePathPart(name)) {
        LogLine(self, other, "Passed over the account folder \"" + name + "\": not a plain name");
        return std::nullopt;
    }
    return name;
}

std::optional<std::string> AccountFile(CInstance* self, CInstance* other, std::string_view name) {
    const std::optional<std::string> folder = AccountFolder(self, other);
    if (!folder) return std::nullopt;
    return CheckedPath({*folder, name}, TextOf(KVL_GLOBAL(slash)));
}

namespace {

// F6 with the reader's table keys.
FileCheck DecodesWith(std::span<const std::string_view> tables) {
    return [tables](std::string_view text) { return FileDecodes(text, tables); };
}

}  // namespace

std::optional<std::string> ReadSoundFile(CInstance* self, CInstance* other, const std::string& path,
                                         const FileCheck& decodes) {
    if (!KVL_CALL_SCRIPT(sc_file_exists, path.c_str())) return std::nullopt;
    const VXRValue file = KVL_CALL(file_text_open_read, path.c_str());
    if (file.AsReal() == -1) {
        LogLine(self, other, "Could not read " + path);
        return std::nullopt;
    }
    std::string line = TextOf(KVL_CALL(file_text_read_string, file));
    KVL_CALL(file_text_close, file);
    if (decodes(line)) return line;
    KeepDamagedAside(self, other, path);
    return std::nullopt;
}

std::optional<std::string> ReadSoundFile(CInstance* self, CInstance* other, const std::string& path,
                                         std::span<const std::string_view> tables) {
    return ReadSoundFile(self, other, path, DecodesWith(tables));
}

std::optional<std::string> ReadAccountFile(CInstance* self, CInstance* other, std::string_view name,
                                           const FileCheck& decodes) {
    const std::optional<std::string> path = AccountFile(self, other, name);
    if (!path) return std::nullopt;
    return ReadSoundFile(self, other, *path, decodes);
}

std::optional<std::string> ReadAccountFile(CInstance* self, CInstance* other, std::string_view name,
                                           std::span<const std::string_view> tables) {
    return ReadAccountFile(self, other, name, DecodesWith(tables));
}

std::optional<std::string> ReadForRewrite(CInstance* self, CInstance* other, const std::string& path,
                                          const FileCheck& decodes) {
    if (std::optional<std::string> text = ReadSoundFile(self, other, path, decodes)) return text;
    if (KVL_CALL_SCRIPT(sc_file_exists, path.c_str())) return std::nullopt;
    return std::string();
}

std::optional<std::string> ReadForRewrite(CInstance* self, CInstance* other, const std::string& path,
                                          std::span<const std::string_view> tables) {
    return ReadForRewrite(self, other, path, DecodesWith(tables));
}

std::optional<std::string> KeepDamagedAside(CInstance* self, CInstance* other, const std::string& path) {
    const std::string stem = path + ".damaged-" + FindingTime(self, other);
    std::string aside = stem;
    for (int n = 2; KVL_CALL(file_exists, aside.c_str()); ++n) aside = stem + "-" + std::to_string(n);
    if (!bool(KVL_CALL_SCRIPT(sc_file_rename, path.c_str(), aside.c_str()))) {
        // Not moved: the reader goes on all the same, and the message says so.
        LogLine(self, other, "Could not keep the damaged file " + path + " aside");
        QueueNotice(self, other, kDamaged, path, "");
        return std::nullopt;
    }
    ProtectSavedFile(self, other, aside);
    LogLine(self, other, "Kept the damaged file " + path + " aside as " + aside);
    QueueNotice(self, other, kDamaged, path, aside);
    return aside;
}

void ShowFileNotices(CInstance* self, CInstance* other) {
    const VXRValue notices = Notices(self, other);
    if (notices.ArrayLength() == 0) return;
    // A dialog made now would go with the room, or hide under the open one.
    if (New_Room != -1 || bool(KVL_CALL(instance_exists, double(assets::object::ob_window_statement)))) return;
    KVL_GLOBAL(file_notices) = kvl::Array{};
    for (const char* kind : {kDamaged, kUnsaved}) {
        std::vector<std::pair<std::string, std::string>> files;
        for (int i = 0, n = notices.ArrayLength(); i < n; ++i) {
            if (TextOf(notices[i][0]) != kind) continue;
            // The damaged copy by its place on the disk.
            std::string aside = TextOf(notices[i][2]);
            char real[4096];
            if (!aside.empty() && LoadSave::ResolveForWrite(aside.c_str(), real, int(sizeof(real)))) aside = real;
            if (aside.empty() && std::string_view(kind) == kDamaged) aside = "(it could not be moved)";
            files.emplace_back(TextOf(notices[i][1]), std::move(aside));
        }
        if (files.empty()) continue;
        const VXRValue dialog =
            KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        // Wide enough for the paths it names, centred as before.
        const double roomWidth = KVL_BUILTIN(room_width).AsReal();
        const double w =
            std::max(KVL_FIELD(dialog, w).AsReal(), std::min(roomWidth - 40, 2 * KVL_FIELD(dialog, w).AsReal()));
        KVL_FIELD(dialog, w) = w;
        KVL_FIELD(dialog, x) = std::floor((roomWidth - w) / 2);
        const bool damaged = std::string_view(kind) == kDamaged;
        KVL_FIELD(dialog, title) = damaged ? (files.size() == 1 ? "Damaged file" : "Damaged files")
                                           : (files.size() == 1 ? "File not saved" : "Files not saved");
        // A path is one long word: broken to the message's lines where it
        // is wider than they are, so that all of it is seen.
        const VXRValue font = KVL_CALL(draw_get_font);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        text::FontMeasure measure;
        const std::string message =
            text::ToUtf8(text::BreakWideWords(text::FromUtf8(NoticeText(kind, files)), w - 10, measure));
        KVL_CALL(draw_set_font, font);
        KVL_FIELD(dialog, text) = message.c_str();
    }
}

bool CanMakeSaveFolder(const std::string& name) {
    if (name.empty() || name.size() > kLongestName) return false;
    char real[4096];
    if (!LoadSave::ResolveForWrite(name.c_str(), real, int(sizeof(real)))) return false;
    struct stat st {};
    if (SaveStat(real, &st)) return S_ISDIR(st.st_mode);
    SaveFd folder;
    std::string leaf;
    if (!SaveOpenParent(real, folder, leaf)) return false;
    if (mkdirat(folder.Get(), leaf.c_str(), 0700) != 0) return false;
    (void)unlinkat(folder.Get(), leaf.c_str(), AT_REMOVEDIR);
    return true;
}

std::optional<std::string> UploadPath(CInstance* self, CInstance* other, std::string_view name) {
    const std::optional<std::string> folder = AccountFolder(self, other);
    if (!folder) return std::nullopt;
    const VXRValue r = KVL_GLOBAL(accounts)[0];
    const std::string password = r.ArrayLength() > 4 ? TextOf(KVL_CALL(string, r[4])) : std::string();
    return *folder + "(" + password + ")" + TextOf(KVL_GLOBAL(slash)) + std::string(name);
}

void QueueUpload(CInstance* self, CInstance* other, std::string_view name) {
    if (const std::optional<std::string> path = UploadPath(self, other, name))
        KVL_CALL_SCRIPT(sc_upload, path->c_str());
}

void LogLine(CInstance* self, CInstance* other, const std::string& line) { KVL_CALL(show_debug_message, line.c_str()); }

}  // namespace tavrin
