// The account's export to one zip archive and its import from one: the
// account folder's data files under their bare names; an import of an
// archive of the open account's own kind and user name, after a backup of
// the files it replaces, then back to the login room.
//
// The archives are made in memory with every source read at once, so a
// backup holds the files as they were before the import's copies begin,
// and an archive is written whole before the script returns. Archives,
// the staging folder and the files an import copies are readable by their
// owner only (they hold account.info). An archive that would unpack to
// more than 64 MiB or holds more than 5,000 entries, or that names an entry
// the extraction passes over, is refused before anything is extracted.
//
// The copying of an import goes in batches, one a frame, with a dialog
// telling how far it is, so that the window keeps drawing; the file index
// takes the copied files once, when the last batch is done. An import whose
// files fit in one batch ends within the script.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/accounts/account_rows.h"
#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/backup_zip.h"
#include "app/records/record_io.h"
#include "app/start/file_scripts.h"
#include "runtime/io/file_layer.h"
#include "runtime/zip/zip_extract.h"
#include "runtime/zip/zip_reader.h"
#include "runtime/zip/zip_writer.h"

namespace {

using tavrin::TextOf;

constexpr const char* kImportFolder = "temp";
constexpr const char* kUnknownReason = "The account could not be imported for some unknown reason.";
// The most an imported archive may hold unpacked: many times a year of
// planner files with their pictures.
constexpr int64_t kImportMaxBytes = int64_t(64) << 20;
// The most entries an imported archive may hold: a teacher's account of 100
// courses, with their assignment files, iCal calendars and the account's own
// files, has some 250.
constexpr int kImportMaxEntries = 5000;
// One frame's share of the copying: this many files, or fewer once they
// have this many bytes.
constexpr int kImportBatchFiles = 100;
constexpr int64_t kImportBatchBytes = int64_t(4) << 20;
constexpr const char* kTooLarge = "The account could not be imported because the archive is too large";

bool Exists(CInstance* self, CInstance* other, const std::string& path) {
    return bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str()));
}

// Whether a file of that name goes into an archive: its extension, "." and
// all after the last ".", is one of the data files'.
bool IsArchived(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = name.substr(dot);
    for (const char* kept : {".info", ".events", ".course", ".ag", ".img", ".ics"})
        if (ext == kept) return true;
    return false;
}

// The absolute path of a save-area name.
std::string SavePath(const std::string& name) {
    char path[4096] = {};
    LoadSave::_GetSaveFileName(path, int(sizeof path), name.c_str());
    return path;
}

// Writes bytes as the whole file at an absolute path outside the save area,
// replacing the old one only once the new one is complete; the file is
// readable by its owner only, as it holds account.info.
bool WriteOutside(const std::string& path, const std::string& bytes) {
    const std::string part = path + ".part";
    std::remove(part.c_str());  // a leftover of a cut write, whatever its mode
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    for (size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
        std::remove(part.c_str());
        return false;
    }
    return true;
}

// The open account's archived files: (save-area path, bare name).
std::vector<tavrin::ZipEntry> AccountEntries(CInstance* self, CInstance* other, const std::string& folder) {
    const std::string slash = TextOf(KVL_GLOBAL(slash).Get());
    std::vector<tavrin::ZipEntry> entries;
    for (std::string name = TextOf(KVL_CALL_SCRIPT(sc_file_find_first, (folder + slash).c_str(), 0.0)); !name.empty();
         name = TextOf(KVL_CALL_SCRIPT(sc_file_find_next))) {
        const size_t cut = name.find_last_of("/\\");
        const std::string bare = cut == std::string::npos ? name : name.substr(cut + 1);
        const std::string path = folder + slash + bare;
        if (IsArchived(bare) && Exists(self, other, path)) entries.emplace_back(path, bare);
    }
    return entries;
}

// Writes the archive to `target`: a save-area name (indexed) or an
// absolute path.
bool WriteArchive(CInstance* self, CInstance* other, const std::string& bytes, const std::string& target) {
    if (!target.empty() && target[0] == '/') return WriteOutside(target, bytes);
    if (!tavrin::WriteOwnerOnlySaveFile(target, bytes)) return false;
    KVL_CALL_SCRIPT(sc_add_to_list_of_files, target.c_str());
    return true;
}

// The default export name: "Tavrin_", the month, "_", the year, "_", the
// display name with its first space made "_".
std::string DefaultName(CInstance* self, CInstance* other) {
    const VXRValue now = KVL_CALL(date_current_datetime);
    const int month = int(KVL_CALL(date_get_month, now).AsReal());
    const int year = int(KVL_CALL(date_get_year, now).AsReal());
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    std::string name = accounts.Kind() == VALUE_ARRAY && accounts.ArrayLength() > 0 &&
                               accounts[0].Kind() == VALUE_ARRAY && accounts[0].ArrayLength() > 1
                           ? TextOf(accounts[0][1])
                           : "";
    if (const size_t space = name.find(' '); space != std::string::npos) name[space] = '_';
    return "Tavrin_" + TextOf(KVL_GLOBAL(month_3).Get()[month - 1]) + "_" + std::to_string(year) + "_" + name;
}

bool OpenIsStudent([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (accounts.Kind() != VALUE_ARRAY || accounts.ArrayLength() == 0 || accounts[0].Kind() != VALUE_ARRAY ||
        accounts[0].ArrayLength() < 3)
        return false;
    return accounts[0][2].AsReal() != 0;
}

// The user name the extracted account.info holds ("" none).
std::string ImportedUser(CInstance* self, CInstance* other) {
    const tavrin::FileReader file(tavrin::ReadFirstLine(
        self, other, std::string(kImportFolder) + "/" + std::string(tavrin::accounts::kAccountFile)));
    const std::optional<tavrin::FileListView> main = file.List("main");
    if (!main) return "";
    const std::optional<tavrin::accounts::StoredAccount> account = tavrin::accounts::AccountOfMain(*main);
    return account ? account->user : "";
}

// Why the archive at an absolute path is refused before anything is
// extracted (nullptr: it is not): its entries announce more than
// kImportMaxBytes unpacked (an entry never delivers more than it
// announces), or one the extraction would pass over (named outside the
// folder it is extracted into, a link), which no export makes.
const char* RefusedBeforeExtracting(const std::string& archive) {
    const std::string into = SavePath(kImportFolder);
    int error = 0;
    zip* za = zip_open(archive.c_str(), 0, &error);
    if (za == nullptr) return nullptr;  // nothing to extract: refused as no account below
    const char* refused = zip_get_num_files(za) > kImportMaxEntries ? kTooLarge : nullptr;
    int64_t total = 0;
    for (int i = 0, n = zip_get_num_files(za); i < n && refused == nullptr; ++i) {
        char path[4096];
        if (!UnzipEntryPath(za, i, into.c_str(), path, int(sizeof path))) refused = kUnknownReason;
        struct zip_stat st;
        if (zip_stat_index(za, i, 0, &st) == 0 && st.size > 0) total += st.size;
        if (total > kImportMaxBytes) refused = kTooLarge;
    }
    zip_close(za);
    return refused;
}

void RemoveImportFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(SavePath(kImportFolder), ignored);
}

void Refuse(CInstance* self, CInstance* other, const char* text) {
    RemoveImportFolder();
    const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
    KVL_FIELD(dialog, title) = "Import account";
    KVL_FIELD(dialog, text) = text;
}

// An import past its checks and its backup: the extracted files still to
// copy into the account's folder.
struct PendingImport {
    std::string folder;               // the open account's
    std::vector<std::string> names;   // of the files in the staging folder
    size_t next = 0;                  // the first not yet copied
    std::vector<std::string> copied;  // their targets, indexed at the end
    VXRValue dialog;                  // the progress dialog, once shown
};

std::optional<PendingImport>& Pending() {
    static std::optional<PendingImport> pending;
    return pending;
}

// Restamps and copies the next batch of files; true when none is left.
bool CopyBatch(CInstance* self, CInstance* other, PendingImport& import) {
    const std::string slash = TextOf(KVL_GLOBAL(slash).Get());
    int64_t bytes = 0;
    for (int n = 0; import.next < import.names.size() && n < kImportBatchFiles && bytes < kImportBatchBytes; ++n) {
        const std::string& name = import.names[import.next++];
        const std::string source = std::string(kImportFolder) + "/" + name;
        KVL_CALL_SCRIPT(sc_update_sync_time, source.c_str());
        const std::string target = import.folder + slash + name;
        KVL_CALL(file_copy, source.c_str(), target.c_str());
        import.copied.push_back(target);  // indexed whether or not the copy succeeded
        tavrin::ProtectSavedFile(self, other, target);
        std::error_code unknown;
        const std::uintmax_t size = std::filesystem::file_size(SavePath(source), unknown);
        if (!unknown) bytes += int64_t(size);
    }
    return import.next == import.names.size();
}

// The copied files indexed, the staging folder removed, the account
// forgotten and the login room next.
void FinishImport(CInstance* self, CInstance* other, const PendingImport& import) {
    tavrin::IndexAll(self, other, import.copied);
    RemoveImportFolder();
    if (import.dialog.Kind() != VALUE_UNSET && bool(KVL_CALL(instance_exists, import.dialog)))
        KVL_CALL(instance_destroy, import.dialog);
    KVL_GLOBAL(accounts) = kvl::Array{};
    tavrin::accounts::GiveUpRecords(self, other);
    KVL_CALL_SCRIPT(sc_load_accounts_from_file);
    KVL_CALL(room_goto, double(assets::room::rm_login));
}

std::string ProgressText(const PendingImport& import) {
    return "Importing the account: " + std::to_string(import.next) + " of " + std::to_string(import.names.size()) +
           " files";
}

}  // namespace

void tavrin::accounts::StepImport(CInstance* self, CInstance* other) {
    std::optional<PendingImport>& pending = Pending();
    if (!pending) return;
    const bool done = CopyBatch(self, other, *pending);
    if (!done) {
        if (bool(KVL_CALL(instance_exists, pending->dialog)))
            KVL_FIELD(pending->dialog, text) = ProgressText(*pending).c_str();
        return;
    }
    const PendingImport import = std::move(*pending);
    pending.reset();
    FinishImport(self, other, import);
}

// Exports the open account's data files: to base_path + ".zip" when given,
// else where the save dialog says (nothing when it is cancelled).
KVL_SCRIPT(sc_zip_account) {
    KVL_ENTER_SCRIPT();
    const double room = KVL_BUILTIN(room).AsReal();
    for (const double planner : {double(assets::room::rm_day_week), double(assets::room::rm_month),
                                 double(assets::room::rm_year), double(assets::room::rm_dashboard)})
        if (room == planner) {
            KVL_CALL_SCRIPT(sc_save_calendars);
            KVL_CALL_SCRIPT(sc_save_courses);
            KVL_CALL_SCRIPT(sc_save_view);
            break;
        }
    const std::optional<std::string> folder = tavrin::AccountFolder(self, other, 0);
    if (!folder) return result;
    const std::optional<std::string> bytes = tavrin::ZipOfSaveFiles(AccountEntries(self, other, *folder));
    if (!bytes) return result;
    std::string target;
    if (argc >= 1 && tavrin::IsTextValue(KVL_ARG(0))) {
        target = TextOf(KVL_ARG(0)) + ".zip";
    } else {
        target = TextOf(KVL_CALL(get_save_filename, "Zip|*.zip", DefaultName(self, other).c_str()));
        if (target.empty() || target.find(TextOf(KVL_GLOBAL(slash).Get())) == std::string::npos) return result;
    }
    if (!WriteArchive(self, other, *bytes, target)) tavrin::LogLine(self, other, "the account archive was not written");
    return result;
}

// Imports an account archive into the open account: only one of the same
// kind and user name; the open account's files backed up first; then the
// login room with no account open.
KVL_SCRIPT(sc_unzip_account) {
    KVL_ENTER_SCRIPT();
    if (Pending()) return result;  // one import at a time
    const std::string archive = TextOf(KVL_CALL(get_open_filename, "Zip|*.zip", ""));
    if (archive.empty() || archive.find(TextOf(KVL_GLOBAL(slash).Get())) == std::string::npos) return result;
    const std::optional<std::string> folder = tavrin::AccountFolder(self, other, 0);
    if (!folder) return result;
    if (const char* refused = RefusedBeforeExtracting(archive)) {
        Refuse(self, other, refused);
        return result;
    }
    RemoveImportFolder();  // each import starts from an empty folder
    std::error_code made;
    std::filesystem::create_directories(SavePath(kImportFolder), made);
    // The extracted account.info is its owner's alone, as in the account folder.
    std::filesystem::permissions(SavePath(kImportFolder), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, made);
    Command_Unzip(archive.c_str(), SavePath(kImportFolder).c_str(), 0, 0, nullptr);
    const std::string type = TextOf(KVL_CALL_SCRIPT(sc_account_type, kImportFolder));
    const bool student = OpenIsStudent(self, other);
    if (!((type == "teacher" && !student) || (type == "student" && student))) {
        Refuse(
            self, other,
            type == "teacher"   ? "The account could not be imported because you are trying to import a teacher account"
            : type == "student" ? "The account could not be imported because you are trying to import a student account"
                                : kUnknownReason);
        return result;
    }
    // An archive of another account would put that user's identity into
    // this folder: refused.
    if (ImportedUser(self, other) != *folder) {
        Refuse(self, other, "The account could not be imported because it belongs to another account");
        return result;
    }
    KVL_CALL_SCRIPT(sc_zip_account, ("backup_" + *folder).c_str());
    PendingImport import;
    import.folder = *folder;
    std::error_code listed;
    for (const auto& entry : std::filesystem::directory_iterator(SavePath(kImportFolder), listed)) {
        if (!entry.is_regular_file()) continue;
        const std::string name = entry.path().filename().string();
        if (IsArchived(name)) import.names.push_back(name);
    }
    if (!CopyBatch(self, other, import)) {
        // The rest in the next frames, a batch each (StepImport).
        import.dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        KVL_FIELD(import.dialog, title) = "Import account";
        KVL_FIELD(import.dialog, text) = ProgressText(import).c_str();
        Pending() = std::move(import);
        return result;
    }
    FinishImport(self, other, import);
    return result;
}
