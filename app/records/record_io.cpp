// The records area's shared file and account helpers (record_io.h R1, R2).
#include "app/records/record_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/code.h"
#include "app/start/safe_path.h"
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
        return false;
    }
    KVL_CALL(file_text_write_string, file, std::string(text).c_str());
    const bool written = bool(KVL_CALL(file_text_close, file));
    ProtectSavedFile(self, other, path);
    if (!written) LogLine(self, other, "Could not write " + path);
    return written;
}

void ProtectSavedFile([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const std::string& path) {
    Protect(path, O_NOFOLLOW, 0600);
    const std::string slash = TextOf(KVL_GLOBAL(slash));
    const size_t cut = slash.empty() ? std::string::npos : path.rfind(slash);
    if (cut != std::string::npos && cut > 0) Protect(path.substr(0, cut), O_DIRECTORY, 0700);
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

std::optional<std::string> ReadAccountFile(CInstance* self, CInstance* other, std::string_view name) {
    const std::optional<std::string> path = AccountFile(self, other, name);
    if (!path || !KVL_CALL_SCRIPT(sc_file_exists, path->c_str())) return std::nullopt;
    return ReadFirstLine(self, other, *path);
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
