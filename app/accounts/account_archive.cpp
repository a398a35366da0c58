// The account's export to one zip archive and its import from one: the
// account folder's data files under their bare names; an import of an
// archive of the open account's own kind and user name, every file it holds
// copied into the account folder after a backup of the account's files
// (its data files, and every other file a copy replaces), then back to the
// login room.
//
// The archives are made in memory with every source read at once, so a
// backup holds the files as they were before the import's copies begin,
// and an archive is written whole before the script returns. Archives,
// the staging folder and the files an import copies are readable by their
// owner only (they hold account.info). The archive is opened once, and
// what is checked of it is what is extracted: one that would unpack to
// more than 64 MiB or holds more than 5,000 entries is refused before
// anything is extracted, and no more than that is extracted; an entry the
// extraction passes over (named outside the folder it is extracted into, a
// link) is left out and the rest goes on.
//
// The copying of an import goes in batches, one a frame, with a dialog
// telling how far it is, so that the window keeps drawing. Each copy is
// written beside the file it replaces, and all take their places together
// once the last is written (file_layer.h StagedSaveFiles): an import that
// could not write a file changes nothing in the account and says which; one
// cut short by a killed process leaves the account as it was. The game's end
// finishes an import still copying. The file index takes the copied files
// once, at the end. An import whose files fit in one batch ends within the
// script.
//
// An import is refused, with the file and the cause, when the staging folder
// is a link that leads out of the save area, when a file could not be taken
// out of the archive, or when the backup could not read a file of the
// account or be written: in each case before anything of the account
// changes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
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
#include "runtime/io/filesystem.h"
#include "runtime/io/save_access.h"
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
constexpr const char* kBecause = "The account could not be imported because ";
// The account's files are as they were before the import.
constexpr const char* kUnchanged = "Nothing was changed.";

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
// readable by its owner only, as it holds account.info. The bytes go first
// to a new file of a short name of its own beside it, so that a name of any
// legal length can be written.
bool WriteOutside(const std::string& path, const std::string& bytes) {
    const size_t slash = path.find_last_of('/');
    std::string part = path.substr(0, slash + 1) + ".tavrin-export-XXXXXX";
    const int fd = mkostemp(part.data(), O_CLOEXEC);  // mode 0600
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

// In a planner room, the records on screen are saved first, so that the
// files hold what is shown.
void SaveShownRecords(CInstance* self, CInstance* other) {
    const double room = KVL_BUILTIN(room).AsReal();
    for (const double planner : {double(assets::room::rm_day_week), double(assets::room::rm_month),
                                 double(assets::room::rm_year), double(assets::room::rm_dashboard)})
        if (room == planner) {
            KVL_CALL_SCRIPT(sc_save_calendars);
            KVL_CALL_SCRIPT(sc_save_courses);
            KVL_CALL_SCRIPT(sc_save_view);
            break;
        }
}

// The rest of a refusal (after kBecause) naming files: `before` the file
// (or "these files"), `after` it, the cause (one for all, or each file's own
// write failure when `cause` is ""), and the files listed when there are
// several.
std::string NamingFiles(const std::string& before, const std::string& after, const std::vector<std::string>& files,
                        const std::string& cause) {
    const auto join = [](std::string a, const std::string& b) {
        if (!b.empty()) a += (a.empty() ? "" : " ") + b;
        return a;
    };
    const bool own = cause.empty();
    if (files.size() == 1)
        return join(join(join(before, files[0]), after), own ? tavrin::UnsavedCause(files[0]) : cause) + ". " +
               kUnchanged;
    std::string text = join(join(join(before, "these files"), after), cause) + ". " + kUnchanged;
    text.back() = ':';
    for (const std::string& file : files) text += "\n" + join(file, own ? tavrin::UnsavedCause(file) : "");
    return text;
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

// Why the open archive is refused before anything is extracted (nullptr:
// it is not): its entries announce more than kImportMaxBytes unpacked (an
// entry never delivers more than it announces), or there are more than
// kImportMaxEntries of them.
const char* RefusedBeforeExtracting(zip* za) {
    const char* refused = zip_get_num_files(za) > kImportMaxEntries ? kTooLarge : nullptr;
    int64_t total = 0;
    for (int i = 0, n = zip_get_num_files(za); i < n && refused == nullptr; ++i) {
        struct zip_stat st;
        if (zip_stat_index(za, i, 0, &st) == 0 && st.size > 0) total += st.size;
        if (total > kImportMaxBytes) refused = kTooLarge;
    }
    return refused;
}

struct ZipCloser {
    void operator()(zip* za) const { zip_close(za); }
};

// The staging folder is made, protected and removed through the save area's
// descriptors (save_access.h), so a link put in its place meanwhile is never
// followed.
void RemoveImportFolder() { Directory_Destroy(kImportFolder); }

// A new, empty staging folder, its owner's alone (the extracted account.info
// is, as in the account folder).
bool MakeImportFolder() {
    RemoveImportFolder();  // each import starts from an empty folder
    char path[4096];
    if (!LoadSave::ResolveForWrite(kImportFolder, path, int(sizeof path)) || !SaveMakeFolders(path)) return false;
    const SaveFd folder(SaveOpen(path, O_RDONLY | O_DIRECTORY));
    return folder && fchmod(folder.Get(), 0700) == 0;
}

void Refuse(CInstance* self, CInstance* other, const std::string& text) {
    RemoveImportFolder();
    const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
    KVL_FIELD(dialog, title) = "Import account";
    KVL_FIELD(dialog, text) = text.c_str();
}

// An import past its checks and its backup: the extracted files still to
// copy into the account's folder.
struct PendingImport {
    std::string folder;                      // the open account's
    std::vector<std::string> names;          // of the files in the staging folder
    size_t next = 0;                         // the first not yet copied
    std::unique_ptr<StagedSaveFiles> files;  // the copies, until they take their places
    std::vector<std::string> staged;         // their targets
    std::vector<std::string> unwritten;      // the targets that could not be written
    VXRValue dialog;                         // the progress dialog, once shown
};

std::optional<PendingImport>& Pending() {
    static std::optional<PendingImport> pending;
    return pending;
}

// Restamps and writes beside its target the next batch of files; true when
// none is left, or a file of the batch could not be written (the import
// ends there).
bool CopyBatch(CInstance* self, CInstance* other, PendingImport& import) {
    const std::string slash = TextOf(KVL_GLOBAL(slash).Get());
    if (!import.files) import.files = std::make_unique<StagedSaveFiles>();
    int64_t bytes = 0;
    for (int n = 0; import.next < import.names.size() && n < kImportBatchFiles && bytes < kImportBatchBytes; ++n) {
        const std::string& name = import.names[import.next++];
        const std::string source = std::string(kImportFolder) + "/" + name;
        KVL_CALL_SCRIPT(sc_update_sync_time, source.c_str());
        const std::string target = import.folder + slash + name;
        size_t size = 0;
        char* data = File_ReadSaveFile(source.c_str(), &size);
        // The account's files are its owner's alone (record_io.h R1).
        if (data != nullptr && import.files->Stage(target.c_str(), data, size, 0600))
            import.staged.push_back(target);
        else
            import.unwritten.push_back(target);
        KV_FREE(data);
        bytes += int64_t(size);
    }
    return import.next == import.names.size() || !import.unwritten.empty();
}

// The import's end once its last batch is written. With every copy written,
// they take their places and are indexed (a file that could not take its
// place after all is told as a save that failed, record_io.h R4), the
// staging folder goes, the account is forgotten and, unless the game is
// ending, the login room comes next. With a copy unwritten, none is made
// and the open account stays as it was: the message names the files. True
// when the account's files changed.
bool FinishImport(CInstance* self, CInstance* other, PendingImport& import, bool gameEnding) {
    if (import.dialog.Kind() != VALUE_UNSET && bool(KVL_CALL(instance_exists, import.dialog)))
        KVL_CALL(instance_destroy, import.dialog);
    if (!import.unwritten.empty()) {
        import.files.reset();  // the copies written so far are removed
        tavrin::LogLine(self, other, "the account import could not write " + import.unwritten[0]);
        if (!gameEnding)
            Refuse(self, other, kBecause + NamingFiles("Tavrin could not write", "", import.unwritten, ""));
        else
            RemoveImportFolder();
        return false;
    }
    const size_t failedBefore = import.files ? import.files->Failed().size() : 0;
    if (import.files) import.files->Commit();
    std::vector<std::string> copied;
    for (const std::string& target : import.staged) {
        char real[4096];
        const bool placed = LoadSave::ResolveForWrite(target.c_str(), real, int(sizeof real)) &&
                            std::find(import.files->Failed().begin() + std::ptrdiff_t(failedBefore),
                                      import.files->Failed().end(), std::string(real)) == import.files->Failed().end();
        if (placed) {
            copied.push_back(target);
            tavrin::ProtectSavedFile(self, other, target);
        } else {
            tavrin::NoteUnsaved(self, other, target);
        }
    }
    import.files.reset();
    tavrin::IndexAll(self, other, copied);
    RemoveImportFolder();
    KVL_GLOBAL(accounts) = kvl::Array{};
    tavrin::accounts::GiveUpRecords(self, other);
    KVL_CALL_SCRIPT(sc_load_accounts_from_file);
    if (!gameEnding) KVL_CALL(room_goto, double(assets::room::rm_login));
    return true;
}

std::string ProgressText(const PendingImport& import) {
    return "Importing the account: " + std::to_string(import.next) + " of " + std::to_string(import.names.size()) +
           " files";
}

// What the backup holds: the account's archived files, and every other file
// of the account folder that a copy of the import replaces (one the file
// index lacks, or of another extension). A folder in a copy's place is not
// replaced (that copy fails).
std::vector<tavrin::ZipEntry> BackupEntries(CInstance* self, CInstance* other, const std::string& folder,
                                            const std::vector<std::string>& replacing) {
    std::vector<tavrin::ZipEntry> entries = AccountEntries(self, other, folder);
    const std::string slash = TextOf(KVL_GLOBAL(slash).Get());
    for (const std::string& name : replacing) {
        if (std::any_of(entries.begin(), entries.end(), [&](const tavrin::ZipEntry& e) { return e.second == name; }))
            continue;
        const std::string path = folder + slash + name;
        const std::string real = SavePath(path);
        struct stat st {};
        if (!real.empty() && SaveStat(real.c_str(), &st) && !S_ISDIR(st.st_mode)) entries.emplace_back(path, name);
    }
    return entries;
}

// Why the import stops before anything of the account changes ("" when it
// goes on): a file the archive could not give, or the backup of the files
// the copies of `names` replace.
std::string RefusedAfterExtracting(CInstance* self, CInstance* other, const std::vector<std::string>& unextracted,
                                   const std::string& folder, const std::vector<std::string>& names) {
    if (!unextracted.empty()) {
        std::vector<std::string> bare;
        for (const std::string& path : unextracted) bare.push_back(path.substr(path.find_last_of('/') + 1));
        return kBecause + NamingFiles("Tavrin could not take", "out of the archive", bare,
                                      "(the archive may be damaged, or the disk full)");
    }
    // The backup holds the files as they were before the copies begin; a
    // file it could not read would be lost.
    SaveShownRecords(self, other);
    const std::string backup = "backup_" + folder + ".zip";
    std::vector<std::string> unread;
    const std::optional<std::string> bytes = tavrin::ZipOfSaveFiles(BackupEntries(self, other, folder, names), &unread);
    if (!unread.empty())
        return kBecause + NamingFiles("Tavrin could not read", "for the backup it makes first", unread,
                                      "(it is not a plain file, or not readable)");
    if (bytes && !WriteArchive(self, other, *bytes, backup))
        return kBecause + NamingFiles("Tavrin could not write the backup", "", {backup}, "");
    return "";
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
    PendingImport import = std::move(*pending);
    pending.reset();
    FinishImport(self, other, import, false);
}

bool tavrin::accounts::FinishImportAtGameEnd(CInstance* self, CInstance* other) {
    std::optional<PendingImport>& pending = Pending();
    if (!pending) return false;
    PendingImport import = std::move(*pending);
    pending.reset();
    while (!CopyBatch(self, other, import)) {}
    return FinishImport(self, other, import, true);
}

// Exports the open account's data files: to base_path + ".zip" when given,
// else where the save dialog says (nothing when it is cancelled).
KVL_SCRIPT(sc_zip_account) {
    KVL_ENTER_SCRIPT();
    SaveShownRecords(self, other);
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
    if (!WriteArchive(self, other, *bytes, target)) {
        tavrin::LogLine(self, other, "the account archive was not written");
        // A backup that was not made is told: the user would count on it.
        const VXRValue dialog =
            KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        KVL_FIELD(dialog, title) = "Export account (Backup)";
        KVL_FIELD(dialog, text) = ("The account could not be exported because Tavrin could not write " + target + " " +
                                   tavrin::UnsavedCause(target) + ".")
                                      .c_str();
    }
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
    if (File_SaveNameLeadsOut(kImportFolder)) {
        Refuse(self, other,
               std::string(kBecause) + "Tavrin unpacks it into the folder " + kImportFolder +
                   ", which is a link that leads out of Tavrin's folder. " + kUnchanged);
        return result;
    }
    // The archive is opened once: what is checked of it is what is extracted.
    int error = 0;
    std::unique_ptr<zip, ZipCloser> za(zip_open(archive.c_str(), 0, &error));
    if (const char* refused = za ? RefusedBeforeExtracting(za.get()) : nullptr) {
        Refuse(self, other, refused);
        return result;
    }
    std::vector<std::string> unextracted;
    // An archive that could not be opened extracts nothing: refused as no
    // account below.
    if (MakeImportFolder() && za)
        Command_UnzipArchive(za.get(), SavePath(kImportFolder).c_str(), kImportMaxBytes, &unextracted);
    za.reset();
    const std::string type = TextOf(KVL_CALL_SCRIPT(sc_account_type, kImportFolder));
    const bool student = OpenIsStudent(self, other);
    if (unextracted.empty() && !((type == "teacher" && !student) || (type == "student" && student))) {
        Refuse(
            self, other,
            type == "teacher"   ? "The account could not be imported because you are trying to import a teacher account"
            : type == "student" ? "The account could not be imported because you are trying to import a student account"
                                : kUnknownReason);
        return result;
    }
    // An archive of another account would put that user's account.info into
    // this folder: the account list would then name the other user for it,
    // whose files are opened from that user's own folder, so neither this
    // account nor the imported files could be opened again. Refused.
    if (unextracted.empty() && ImportedUser(self, other) != *folder) {
        Refuse(self, other, "The account could not be imported because it belongs to another account");
        return result;
    }
    PendingImport import;
    import.folder = *folder;
    std::error_code listed;
    for (const auto& entry : std::filesystem::directory_iterator(SavePath(kImportFolder), listed)) {
        if (!entry.is_regular_file()) continue;
        import.names.push_back(entry.path().filename().string());
    }
    if (const std::string refused = RefusedAfterExtracting(self, other, unextracted, *folder, import.names);
        !refused.empty()) {
        Refuse(self, other, refused);
        return result;
    }
    if (!CopyBatch(self, other, import)) {
        // The rest in the next frames, a batch each (StepImport).
        import.dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(assets::object::ob_window_statement));
        KVL_FIELD(import.dialog, title) = "Import account";
        KVL_FIELD(import.dialog, text) = ProgressText(import).c_str();
        Pending() = std::move(import);
        return result;
    }
    FinishImport(self, other, import, false);
    return result;
}
