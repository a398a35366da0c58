// The local accounts: account.info written and read (account_rows.h), the
// table `accounts` built from the save area's account folders or from the
// side panel's students, forgotten folders deleted, and an account opened
// and closed.
#include <string>
#include <vector>

#include "app/accounts/account_lock.h"
#include "app/accounts/account_rows.h"
#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"
#include "app/records/text_cipher.h"
#include "app/settings/settings.h"
#include "app/start/safe_path.h"
#include "app/start/server_requests.h"

namespace {

using namespace tavrin::accounts;
using tavrin::TextOf;

std::string Slash([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other) {
    return TextOf(KVL_GLOBAL(slash).Get());
}

bool Exists(CInstance* self, CInstance* other, const std::string& path) {
    return bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str()));
}

// The value's text as the server escaping takes it: a boolean "1" or "0", a
// whole number its digits, anything else "".
std::string ValueText(CInstance* self, CInstance* other, const VXRValue& v) {
    if (v.Kind() == VALUE_BOOL) return v.AsReal() != 0 ? "1" : "0";
    if (tavrin::IsTextValue(v)) return TextOf(v);
    if (!tavrin::IsNumberValue(v)) return "";
    return TextOf(KVL_CALL(string, v));
}

// The top-level folders of the save area, in the file index's order.
std::vector<std::string> Folders(CInstance* self, CInstance* other) {
    std::vector<std::string> out;
    for (std::string name = TextOf(KVL_CALL_SCRIPT(sc_file_find_first, "", 16.0)); !name.empty();
         name = TextOf(KVL_CALL_SCRIPT(sc_file_find_next)))
        if (bool(KVL_CALL_SCRIPT(sc_directory_exists, name.c_str()))) out.push_back(name);
    return out;
}

// Asks the server for the password of `user`; offline nothing is sent. The
// reply comes to the persistent controller as "PASSWORD:" user " " password.
void RequestPassword(CInstance* self, CInstance* other, const std::string& user) {
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    if (!settings.Online()) return;
    const std::string body = tavrin::KeyedBody(PasswordRequestBody(user), settings);
    const std::string address = tavrin::ServerAddress(settings, kSecurityEndpoint);
    KVL_CALL(http_post_string, address.c_str(), body.c_str());
}

// data_file.h F6 for account.info: its lists are lists.
bool AccountFileDecodes(std::string_view text) {
    static constexpr std::string_view kLists[] = {"sync_time", "main"};
    return tavrin::FileDecodes(text, {}, kLists);
}

// Element i of a row, undefined past its end.
VXRValue RowElement(const VXRValue& row, int i) { return i < row.ArrayLength() ? row[i] : VXRValue(); }

VXRValue RowOf(const StoredAccount& a) {
    return kvl::Array{a.picture.c_str(), a.name.c_str(),     a.student,
                      a.user.c_str(),    a.password.c_str(), a.origin.c_str()};
}

}  // namespace

// Writes row 0 of `accounts` to its account.info and queues the file.
KVL_SCRIPT(sc_save_account) {
    KVL_ENTER_SCRIPT();
    const VXRValue accounts = KVL_GLOBAL(accounts).Get();
    if (accounts.Kind() != VALUE_ARRAY || accounts.ArrayLength() == 0) return result;
    const VXRValue row = accounts[0];
    if (row.Kind() != VALUE_ARRAY) return result;
    const std::optional<std::string> path = tavrin::AccountFile(self, other, kAccountFile);
    if (!path) {
        tavrin::LogLine(self, other, "account.info not written: the user name is no plain folder name");
        return result;
    }
    const std::string user = ValueText(self, other, RowElement(row, 3));
    const VXRValue kind = RowElement(row, 2);
    const bool student = !((kind.Kind() == VALUE_BOOL || tavrin::IsNumberValue(kind)) && kind.AsReal() == 0);
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    file.Add("main", {tavrin::FileValueOf(RowElement(row, 0)), tavrin::FileValueOf(RowElement(row, 1)),
                      TeacherProof(student, user), tavrin::SafeForServer(user),
                      tavrin::SafeForServer(tavrin::Encipher(ValueText(self, other, RowElement(row, 4)))),
                      tavrin::SafeForServer(ValueText(self, other, RowElement(row, 5)))});
    tavrin::WriteWholeFile(self, other, *path, file.Text());
    tavrin::QueueUpload(self, other, kAccountFile);
    return result;
}

// The kind of the account in a save-area folder: "teacher", "student", or
// "" without a readable account file.
KVL_SCRIPT(sc_account_type) {
    KVL_ENTER_SCRIPT();
    const std::string path = TextOf(KVL_ARG(0)) + "/" + std::string(kAccountFile);
    if (!Exists(self, other, path)) KVL_RETURN("");
    KVL_RETURN(KindOfAccountText(tavrin::ReadFirstLine(self, other, path)).c_str());
}

// `accounts` from the account folders of the save area: every folder with an
// account.info and without noaccess.txt, in the listing's order; the import
// staging folder removed first.
KVL_SCRIPT(sc_load_accounts_from_file) {
    KVL_ENTER_SCRIPT();
    if (bool(KVL_CALL_SCRIPT(sc_directory_exists, "temp"))) KVL_CALL_SCRIPT(sc_directory_destroy, "temp");
    const std::string slash = Slash(self, other);
    VXRValue accounts = kvl::Array{};
    int n = 0;
    for (const std::string& folder : Folders(self, other)) {
        if (Exists(self, other, folder + slash + "noaccess.txt")) continue;
        // A damaged account.info is kept aside (record_io.h R3), and what it
        // still holds of the account taken.
        const std::optional<std::string> text =
            tavrin::LoadFileText(self, other, folder + slash + std::string(kAccountFile), AccountFileDecodes);
        if (!text) continue;
        const tavrin::FileReader reader(*text);
        if (reader.Failed()) {
            // Not even decoded: no map to read the account from.
            tavrin::ReportCorrupt(self, other, "failed account load event");
            continue;
        }
        const std::optional<tavrin::FileListView> main = reader.List("main");
        if (!main) continue;
        const std::optional<StoredAccount> account = AccountOfMain(*main);
        if (!account) {
            tavrin::LogLine(self, other, "account passed over: its user name is no plain folder name");
            continue;
        }
        accounts(n) = RowOf(*account);
        KVL_GLOBAL(accounts) = accounts;
        if (Exists(self, other, folder + slash + "profile.img")) KVL_CALL_SCRIPT(sc_load_image, double(n));
        ++n;
    }
    KVL_GLOBAL(accounts) = accounts;
    return result;
}

// `accounts` from the side panel's students that have a folder here, each
// from the first panel row naming it; a student without a password here has
// it asked of the server.
KVL_SCRIPT(sc_load_student_accounts_from_file) {
    KVL_ENTER_SCRIPT();
    const VXRValue panel = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
    const VXRValue list =
        tavrin::IsLiveInstance(self, other, panel) ? TAVRIN_FIELD_OR(panel, list, VXRValue()) : VXRValue();
    const int rows = list.Kind() == VALUE_ARRAY ? list.ArrayLength() : 0;
    VXRValue accounts = kvl::Array{};
    int n = 0;
    for (const std::string& folder : Folders(self, other)) {
        for (int i = 0; i < rows; ++i) {
            const VXRValue row = list[i];
            if (row.Kind() != VALUE_ARRAY || row.ArrayLength() < 3) continue;
            const VXRValue record = row[2];
            if (!tavrin::IsLiveInstance(self, other, record) ||
                KVL_FIELD(record, object_index).AsReal() != double(assets::object::ob_student) ||
                TextOf(TAVRIN_FIELD_OR(record, username, "")) != folder)
                continue;
            const std::string password = TextOf(TAVRIN_FIELD_OR(record, password, ""));
            accounts(n++) = kvl::Array{false, row[0], true, folder.c_str(), password.c_str(), false};
            if (password.empty()) RequestPassword(self, other, folder);
            break;
        }
    }
    KVL_GLOBAL(accounts) = accounts;
    return result;
}

// Deletes every account folder that holds the forget marker delete.info,
// but for one that is open in another program (account_lock.h), whose files
// that program still uses.
KVL_SCRIPT(sc_clean_accounts) {
    KVL_ENTER_SCRIPT();
    const std::string slash = Slash(self, other);
    for (const std::string& folder : Folders(self, other)) {
        if (!Exists(self, other, folder + slash + "delete.info")) continue;
        if (AccountOpenElsewhere(folder)) {
            tavrin::LogLine(self, other, "Not deleted: the account " + folder + " is open in another program");
            continue;
        }
        KVL_CALL_SCRIPT(sc_directory_destroy, folder.c_str());
    }
    return result;
}

// Opens the account of row 0: the caption, the row refreshed from its
// account.info (the kind by the kind rule), a missing password asked of the
// server, the globals set again and the per-account loader made, which
// reads the account's files and shows its saved view. An account open in
// another program is not opened (account_lock.h): the message dialog tells
// it, and the login room comes (with the accounts listed again) unless it is
// the room already.
KVL_SCRIPT(sc_load_account) {
    KVL_ENTER_SCRIPT();
    const bool inLogin = KVL_BUILTIN(room).AsReal() == double(assets::room::rm_login);
    if (!ClaimOpenAccount(self, other, !inLogin)) {
        if (!inLogin) {
            KVL_GLOBAL(accounts) = kvl::Array{};
            KVL_CALL_SCRIPT(sc_load_accounts_from_file);
            KVL_CALL(room_goto, double(assets::room::rm_login));
        }
        return result;
    }
    KVL_CALL_SCRIPT(sc_window_set_caption);
    tavrin::ProtectAccountArea(self, other);
    if (bool(KVL_CALL(instance_exists, double(assets::object::ob_persistent_events))))
        KVL_CALL_SCRIPT(sc_show_message, "obpe error");
    if (const std::optional<std::string> text =
            tavrin::LoadAccountFileText(self, other, kAccountFile, AccountFileDecodes)) {
        const tavrin::FileReader reader(*text);
        const std::optional<tavrin::FileListView> main = reader.List("main");
        const std::optional<StoredAccount> account = main ? AccountOfMain(*main) : std::nullopt;
        if (account) {
            VXRValue accounts = KVL_GLOBAL(accounts).Get();
            accounts(0) = RowOf(*account);
            KVL_GLOBAL(accounts) = accounts;
            if (account->password.empty()) RequestPassword(self, other, account->user);
        }
    }
    KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_globals));
    KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_persistent_events));
    return result;
}

namespace {

// The account's calendars, courses, side-panel lists and view saved (each
// file queued).
void SaveDataFiles(CInstance* self, CInstance* other) {
    KVL_CALL_SCRIPT(sc_save_calendars);
    KVL_CALL_SCRIPT(sc_save_courses);
    KVL_CALL_SCRIPT(sc_save_ccs);
    KVL_CALL_SCRIPT(sc_save_view);
}

}  // namespace

void tavrin::accounts::GiveUpRecords(CInstance* self, CInstance* other) {
    for (const double object : {double(assets::object::ob_persistent_events), double(assets::object::ob_calendar),
                                double(assets::object::ob_course), double(assets::object::ob_student)})
        KVL_CALL(instance_destroy, object);
}

// Saves the open account's file and data files, sends the queue now and
// gives up the account's records and its lock; the upload flush runs once
// more a step later.
KVL_SCRIPT(sc_close_account_now) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_save_account);
    SaveDataFiles(self, other);
    KVL_CALL_SCRIPT(sc_save_icals);
    KVL_CALL_SCRIPT(sc_upload_array);
    tavrin::accounts::GiveUpRecords(self, other);
    UnlockAccountFolder();
    KVL_WITH(double(assets::object::ob_persistent)) KVL_BUILTIN_AT(alarm, 2) = 1.0;
    return result;
}

// The lighter close: the data files saved and the records given up, nothing
// sent.
KVL_SCRIPT(sc_close_account) {
    KVL_ENTER_SCRIPT();
    SaveDataFiles(self, other);
    tavrin::accounts::GiveUpRecords(self, other);
    return result;
}
