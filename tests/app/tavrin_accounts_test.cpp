// The local accounts in the running program: account.info written and read
// back, the table built from the save area's folders, forgotten folders
// deleted, an account opened and closed, the account menu's picture, the
// Account window and a student's first-run wizard.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/accounts/account_rows.h"
#include "app/records/server_text.h"
#include "app/records/text_cipher.h"
#include "platform/png_file.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "tests/app/calendar_run.h"
#include "tests/app/online_capture.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/fifo_watchdog.h"
#include "tests/support/https_test_server.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;

struct AccountsRun : CalendarRun {
    void Begin(const apptest::HarnessOptions& options = {}) {
        ASSERT_TRUE(Start(options));
        ASSERT_TRUE(h.StepFrames(2));
    }
    // Row 0 of `accounts` set to `row` and saved.
    void Save(const OwnedValue& row) {
        SetGlobal("accounts", OwnedValue::Array({row}));
        h.CallScript("sc_save_account");
    }
    // A file written through the program, so that the file index has it.
    void Put(const std::string& path, const char* text) {
        const OwnedValue file = h.CallScript("sc_file_text_open_write", {path});
        h.CallBuiltin("file_text_write_string", {file, text});
        h.CallBuiltin("file_text_close", {file});
    }
    OwnedValue Row(int i) { return At(h.Global("accounts"), i); }
    // Frames while a picked picture of `id` loads (decoded on a worker), at most 5 s.
    void WhileLoading(double id) {
        for (int i = 0; i < 500 && Num(id, "save_loading") > 0.5; ++i) {
            ASSERT_TRUE(h.StepFrames(1));
            usleep(10000);
        }
    }
    std::string Text(const OwnedValue& v) { return v.Text(); }
    bool FileThere(const std::string& path) {
        struct stat st {};
        return stat((h.SaveArea() + path).c_str(), &st) == 0;
    }
    // The permission bits of a save-area path (or an absolute one); -1 when missing.
    int Mode(const std::string& path) {
        struct stat st {};
        const std::string full = !path.empty() && path[0] == '/' ? path : h.SaveArea() + path;
        return stat(full.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }
};

class LocalAccounts : public ::testing::Test, protected AccountsRun {};

TEST_F(LocalAccounts, SavedAccountsAreListedByTheirFoldersWithTheirKind) {
    Begin();
    Save(OwnedValue::Array(
        {OwnedValue::Bool(false), "Ann", OwnedValue::Bool(false), "ann", "p&w=1", OwnedValue::Bool(true)}));
    Save(OwnedValue::Array({"1", "Bob", OwnedValue::Bool(true), "bob", "", "0"}));
    Save(
        OwnedValue::Array({OwnedValue::Bool(false), "Cy", OwnedValue::Bool(false), "cy", "x", OwnedValue::Bool(true)}));
    Put("cy/noaccess.txt", "");          // a student folder a teacher holds
    Put("dee/notes.txt", "no account");  // no account.info
    Put("top.txt", "a file at the top");
    EXPECT_EQ(Text(h.CallScript("sc_account_type", {"ann"})), "teacher");
    EXPECT_EQ(Text(h.CallScript("sc_account_type", {"bob"})), "student");
    EXPECT_EQ(Text(h.CallScript("sc_account_type", {"dee"})), "");
    // An account file that is no JSON, has no "main", or whose "main" stops
    // before the user name is no account.
    for (const char* text : {"not json", "{\"sync_time\":[1.0]}", "{\"main\":[]}", "{\"main\":[\"0\",\"Eve\"]}",
                             "{\"main\":[\"0\",\"Eve\",\"\",null]}"}) {
        Put("eve/account.info", text);
        EXPECT_EQ(Text(h.CallScript("sc_account_type", {"eve"})), "") << text;
    }
    h.CallScript("sc_file_delete", {"eve/account.info"});
    h.CallScript("sc_load_accounts_from_file");
    const OwnedValue accounts = h.Global("accounts");
    ASSERT_EQ(Length(accounts), 2);
    std::string users;
    for (int i = 0; i < 2; ++i) users += Text(At(Row(i), 3)) + " ";
    EXPECT_EQ(users, "ann bob ");
    const int ann = Text(At(Row(0), 3)) == "ann" ? 0 : 1;
    EXPECT_EQ(R(At(Row(ann), 2)), 0);  // teacher by the kind rule
    EXPECT_EQ(Text(At(Row(ann), 4)), "p&w=1");
    EXPECT_EQ(Text(At(Row(ann), 0)), "0");
    EXPECT_EQ(Text(At(Row(ann), 5)), "1");
    EXPECT_NE(R(At(Row(1 - ann), 2)), 0);
    // The file holds the password enciphered, never in clear.
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann/account.info").find("p&w=1"), std::string::npos);
    // Rebuilding gives the same table; after the marker goes, cy is listed.
    h.CallScript("sc_file_delete", {"cy/noaccess.txt"});
    h.CallScript("sc_load_accounts_from_file");
    EXPECT_EQ(Length(h.Global("accounts")), 3);
}

TEST_F(LocalAccounts, DamagedFilesAreSkippedAndForgottenFoldersDeleted) {
    Begin();
    Save(OwnedValue::Array(
        {OwnedValue::Bool(false), "Ann", OwnedValue::Bool(false), "ann", "pw", OwnedValue::Bool(true)}));
    Put("eve/account.info", "{\"main\": [tru");
    Put("fay/account.info", "plain text");
    Put("temp/account.info", "{}");  // an unfinished import
    h.CallScript("sc_load_accounts_from_file");
    ASSERT_EQ(Length(h.Global("accounts")), 1);
    EXPECT_FALSE(FileThere("temp/account.info"));
    // A damaged account file is kept aside beside where it was.
    const auto kept = [&](const char* folder) {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(h.SaveArea() + folder))
            n += e.path().filename().string().starts_with("account.info.damaged-");
        return n;
    };
    for (const char* folder : {"eve", "fay"}) {
        EXPECT_FALSE(FileThere(std::string(folder) + "/account.info")) << folder;
        EXPECT_EQ(kept(folder), 1) << folder;
    }
    Put("ann/delete.info", "");
    h.CallScript("sc_clean_accounts");
    EXPECT_FALSE(FileThere("ann/account.info"));
    EXPECT_EQ(kept("fay"), 1);
}

// A FIFO at an account's file, which nothing writes to, is a file that
// cannot be read: the accounts are listed at once, without it.
TEST_F(LocalAccounts, AFifoAtAnAccountFileDoesNotHoldUpTheList) {
    Begin();
    Save(OwnedValue::Array({"0", "Bob", OwnedValue::Bool(true), "bob", "pw", "0"}));
    Put("alice/notes.txt", "the folder is indexed");
    kvtest::FifoWatchdog fifo(h.SaveArea() + "alice/account.info");
    ASSERT_TRUE(fifo.Made());
    h.CallScript("sc_add_to_list_of_files", {"alice/account.info"});
    h.CallScript("sc_load_accounts_from_file");
    EXPECT_FALSE(fifo.Fired()) << "the list waited for a writer";
    ASSERT_EQ(Length(h.Global("accounts")), 1);
    EXPECT_EQ(Text(At(Row(0), 3)), "bob");
}

TEST_F(LocalAccounts, OpeningTakesTheKindFromTheFileAndClosingGivesUpTheRecords) {
    Begin();
    Save(OwnedValue::Array(
        {OwnedValue::Bool(false), "Bob", OwnedValue::Bool(true), "bob", "pw", OwnedValue::Bool(true)}));
    // The caller believes bob is a teacher; his file says student.
    SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", OwnedValue::Bool(false), "bob", "pw"})}));
    h.CallScript("sc_load_account");
    EXPECT_NE(R(At(Row(0), 2)), 0);
    EXPECT_EQ(Text(At(Row(0), 1)), "Bob");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object("ob_persistent_events")})), 1);
    EXPECT_GT(R(h.CallBuiltin("instance_number", {Object("ob_calendar")})), 0);
    h.CallScript("sc_close_account_now");
    ASSERT_TRUE(h.StepFrames(1));
    for (const char* object : {"ob_persistent_events", "ob_calendar", "ob_course", "ob_student"})
        EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object(object)})), 0) << object;
    EXPECT_EQ(Text(h.CallScript("sc_account_type", {"bob"})), "student");
}

TEST_F(LocalAccounts, AccountInfoIsJsonThatPythonReadsAndThatReadsBackFromPython) {
    Begin();
    struct Case {
        OwnedValue row;
        std::string user, password;
        bool student;
        std::string kinds, picture, origin;
    } cases[] = {
        {OwnedValue::Array({OwnedValue::Bool(false), "Ann \"A\" \\ Lee \xc3\xa9", OwnedValue::Bool(false),
                            "a&b=c+d@x.org", "p&w=o+r%d \\x\"", OwnedValue::Bool(true)}),
         "a&b=c+d@x.org", "p&w=o+r%d \\x\"", false, "bool str str str str str", "false", "1"},
        // Flags as the texts a read row holds.
        {OwnedValue::Array({"1", "Bob", OwnedValue::Bool(true), "bob@x.org", "", "0"}), "bob@x.org", "", true,
         "str str str str str str", "\"1\"", "0"},
    };
    // Python reads the file, prints its keys, the kinds of "main" and its
    // elements, then writes it back as one line of its own form (keys in
    // the other order, no blanks, non-ASCII as \u escapes).
    const char* program = R"(import sys, json
path = sys.argv[1]
d = json.loads(open(path, encoding='utf-8').readline())
m = d['main']
stamp = d['sync_time'][0]
print(' '.join(sorted(d)), isinstance(stamp, (int, float)) and not isinstance(stamp, bool))
print(' '.join(type(x).__name__ for x in m))
print(json.dumps(m[0]))
for x in m[1:]: print(x)
open(path, 'w').write(json.dumps(dict(reversed(list(d.items()))), separators=(',', ':')))
)";
    for (const Case& c : cases) {
        Save(c.row);
        const std::string name = Text(At(c.row, 1));
        std::istringstream lines(kvtest::Python(program, "", {h.SaveArea() + c.user + "/account.info"}));
        std::vector<std::string> got;
        for (std::string line; std::getline(lines, line);) got.push_back(line);
        const std::vector<std::string> want = {"main sync_time True",
                                               c.kinds,
                                               c.picture,
                                               name,
                                               tavrin::accounts::TeacherProof(c.student, c.user),
                                               tavrin::SafeForServer(c.user),
                                               tavrin::SafeForServer(tavrin::Encipher(c.password)),
                                               c.origin};
        EXPECT_EQ(got, want) << c.user;
    }
    // The files as Python wrote them give the same rows.
    h.CallScript("sc_load_accounts_from_file");
    ASSERT_EQ(Length(h.Global("accounts")), 2);
    for (const Case& c : cases) {
        int k = 0;
        while (k < 2 && Text(At(Row(k), 3)) != c.user) ++k;
        ASSERT_LT(k, 2) << c.user;
        EXPECT_EQ(Text(At(Row(k), 0)), c.picture == "false" ? "0" : "1") << c.user;
        EXPECT_EQ(Text(At(Row(k), 1)), Text(At(c.row, 1))) << c.user;
        EXPECT_EQ(R(At(Row(k), 2)) != 0, c.student) << c.user;
        EXPECT_EQ(Text(At(Row(k), 4)), c.password) << c.user;
        EXPECT_EQ(Text(At(Row(k), 5)), c.origin) << c.user;
    }
}

// The entries of a zip archive, sorted, as Python's zipfile reads them.
std::string ZipNames(const std::string& path) {
    return kvtest::Python("import sys, zipfile\nprint(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))\n", "",
                          {path});
}

class AccountArchives : public ::testing::Test, protected AccountsRun {
protected:
    kvtest::FakeZenity zenity;
    void Teacher(const char* user, const char* name) {
        Save(OwnedValue::Array(
            {OwnedValue::Bool(false), name, OwnedValue::Bool(false), user, "pw", OwnedValue::Bool(true)}));
    }
    // Teacher ann imports her own archive with 250 course files more
    // (kArchiveMaker's "courses"), more than one frame copies.
    void StartALongImport();
};

TEST_F(AccountArchives, ExportTakesTheDataFilesUnderTheirBareNames) {
    Begin();
    Teacher("ann", "Ann Lee Smith");
    Put("ann/preferences.info", "{}");
    Put("ann/x.ics", "BEGIN:VCALENDAR");
    Put("ann/profile.png", "raw");
    Put("ann/notes.txt", "left out");
    h.CallScript("sc_zip_account", {"exported"});
    EXPECT_EQ(ZipNames(h.SaveArea() + "exported.zip"), "account.info preferences.info x.ics");
    // The dialog offers the default name; a cancelled dialog writes nothing.
    zenity.Answer("1");
    h.CallScript("sc_zip_account");
    ASSERT_EQ(zenity.Runs(), 1);
    bool named = false;
    for (const std::string& a : zenity.Args(1))
        named |= a.find("Tavrin_") != std::string::npos && a.find("_Ann_Lee Smith") != std::string::npos;
    EXPECT_TRUE(named);
    const std::string chosen = h.SaveArea() + "../chosen.zip";
    zenity.Answer("0", chosen);
    h.CallScript("sc_zip_account");
    EXPECT_EQ(ZipNames(chosen), "account.info preferences.info x.ics");
}

TEST_F(AccountArchives, ImportTakesOnlyTheOpenAccountsOwnArchiveAfterABackup) {
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0],\"old\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_then"});
    Put("ann/preferences.info", "{\"sync_time\":[2.0],\"new\":[1.0]}");
    // Another teacher's archive and a student's are refused; nothing changes.
    Teacher("bob", "Bob");
    h.CallScript("sc_zip_account", {"bob_archive"});
    Save(
        OwnedValue::Array({OwnedValue::Bool(false), "Cy", OwnedValue::Bool(true), "cy", "pw", OwnedValue::Bool(true)}));
    h.CallScript("sc_zip_account", {"cy_archive"});
    Teacher("ann", "Ann");
    struct Case {
        const char* archive;
        const char* message;
    } refused[] = {
        {"bob_archive.zip", "The account could not be imported because it belongs to another account"},
        {"cy_archive.zip", "The account could not be imported because you are trying to import a student account"},
    };
    for (const Case& c : refused) {
        zenity.Answer("0", h.SaveArea() + c.archive);
        h.CallScript("sc_unzip_account");
        const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
        ASSERT_GE(dialog, 0) << c.archive;
        EXPECT_EQ(Var(dialog, "text").Text(), c.message);
        h.CallBuiltin("instance_destroy", {dialog});
        EXPECT_FALSE(FileThere("temp/account.info"));
        EXPECT_NE(calendartest::ReadFile(h.SaveArea() + "ann/preferences.info").find("new"), std::string::npos);
    }
    // Its own archive: the backup holds the files as they were, the archive's
    // files replace them, and the login room comes.
    zenity.Answer("0", h.SaveArea() + "ann_then.zip");
    h.CallScript("sc_unzip_account");
    const std::string backup =
        kvtest::Python("import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('preferences.info').decode())\n",
                       "", {h.SaveArea() + "backup_ann.zip"});
    EXPECT_NE(backup.find("new"), std::string::npos);
    EXPECT_NE(calendartest::ReadFile(h.SaveArea() + "ann/preferences.info").find("old"), std::string::npos);
    EXPECT_FALSE(FileThere("temp/account.info"));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_login");
    EXPECT_EQ(Length(h.Global("accounts")), 3);
}

// Writes to argv[3] an archive made from argv[2] as argv[1] says: "climb"
// adds entries whose names leave the folder (argv[4]: an absolute name
// outside the save area), "huge" one that unpacks to 65 MiB, "many" 5,000
// more small entries (one past the entry limit), "noinfo" drops
// account.info, "extra" adds a course file and a text file, "courses" 250 course files,
// "broken" a stored course file whose bytes do not match their CRC.
const char* kArchiveMaker = R"(import sys, zipfile
mode, src, dst = sys.argv[1:4]
with zipfile.ZipFile(src) as a, zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as b:
    for n in a.namelist():
        if not (mode == 'noinfo' and n == 'account.info'): b.writestr(n, a.read(n))
    if mode == 'climb':
        for n in ['../escape.info', '../../escape.info', 'sub/../../escape.info', '..\\escape.info', sys.argv[4]]:
            b.writestr(zipfile.ZipInfo(n), b'{"main":[]}')
    if mode == 'huge':
        with b.open('big.course', 'w') as f:
            for _ in range(65): f.write(bytes(1 << 20))
    if mode == 'many':
        for i in range(5000): b.writestr('f%d.info' % i, b'{}')
    if mode == 'extra':
        b.writestr('extra.course', b'{}')
        b.writestr('notes.txt', b'kept')
    if mode == 'courses':
        for i in range(250): b.writestr('c%03d.course' % i, b'{"sync_time":[1.0],"n":[%d.0]}' % i)
    if mode == 'broken':
        b.writestr(zipfile.ZipInfo('broken.course'), b'{"sync_time":[1.0],"damaged":[1.0]}')
if mode == 'broken':  # a byte of the stored entry changed: its CRC no longer matches
    data = bytearray(open(dst, 'rb').read())
    data[data.find(b'"damaged"') + 1] ^= 0x20
    open(dst, 'wb').write(bytes(data))
)";

// Every file below a folder with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root, ignored))
        if (e.is_regular_file()) files[e.path().string().substr(root.size())] = calendartest::ReadFile(e.path());
    return files;
}

TEST_F(AccountArchives, ArchivesAndTheFilesAnImportAddsAreTheOwnersAlone) {
    umask(022);  // a new file would be 0644, a new folder 0755
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0]}");
    EXPECT_EQ(Mode("ann"), 0700);
    EXPECT_EQ(Mode("ann/account.info"), 0600);
    h.CallScript("sc_zip_account", {"exported"});
    EXPECT_EQ(Mode("exported.zip"), 0600);
    const std::string chosen = h.SaveArea() + "../chosen.zip";
    zenity.Answer("0", chosen);
    h.CallScript("sc_zip_account");
    EXPECT_EQ(Mode(chosen), 0600);
    kvtest::Python(kArchiveMaker, "", {"extra", h.SaveArea() + "exported.zip", h.SaveArea() + "extra.zip"});
    zenity.Answer("0", h.SaveArea() + "extra.zip");
    h.CallScript("sc_unzip_account");
    EXPECT_EQ(Mode("backup_ann.zip"), 0600);
    EXPECT_EQ(Mode("ann/extra.course"), 0600);  // new in the folder
    EXPECT_EQ(Mode("ann/notes.txt"), 0600);     // whatever its extension
    EXPECT_EQ(Mode("ann/preferences.info"), 0600);
    EXPECT_EQ(Mode("ann/account.info"), 0600);
    EXPECT_EQ(Mode("ann"), 0700);
}

TEST_F(AccountArchives, RefusedImportsWriteNothingAndLeaveTheOpenAccountAsItWas) {
    Begin();
    Teacher("bob", "Bob");
    h.CallScript("sc_zip_account", {"bob_archive"});
    Save(
        OwnedValue::Array({OwnedValue::Bool(false), "Cy", OwnedValue::Bool(true), "cy", "pw", OwnedValue::Bool(true)}));
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0],\"mine\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_own"});
    const std::string own = h.SaveArea() + "ann_own.zip";
    const std::string outside = h.SaveArea() + "../";
    const std::string absolute = outside + "absolute_escape.info";
    for (const char* mode : {"huge", "many", "noinfo"})
        kvtest::Python(kArchiveMaker, "", {mode, own, h.SaveArea() + mode + ".zip", absolute});
    const char* unknown = "The account could not be imported for some unknown reason.";
    struct Case {
        const char* archive;
        bool student;  // the open account: cy (student) or ann (teacher)
        const char* message;
    } cases[] = {
        {"huge.zip", false, "The account could not be imported because the archive is too large"},
        {"many.zip", false, "The account could not be imported because the archive is too large"},
        {"noinfo.zip", false, unknown},
        {"bob_archive.zip", false, "The account could not be imported because it belongs to another account"},
        {"ann_own.zip", true, "The account could not be imported because you are trying to import a teacher account"},
    };
    const OwnedValue ann = Row(0);
    for (const Case& c : cases) {
        if (c.student)
            SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array(
                                      {"0", "Cy", OwnedValue::Bool(true), "cy", "pw", OwnedValue::Bool(true)})}));
        else
            SetGlobal("accounts", OwnedValue::Array({ann}));
        const std::map<std::string, std::string> before = Tree(h.SaveArea());
        zenity.Answer("0", h.SaveArea() + c.archive);
        h.CallScript("sc_unzip_account");
        const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
        ASSERT_GE(dialog, 0) << c.archive;
        EXPECT_EQ(Var(dialog, "text").Text(), c.message) << c.archive;
        h.CallBuiltin("instance_destroy", {dialog});
        // Nothing written in the save area (no backup, no staging folder,
        // no copied file) nor beside it.
        EXPECT_TRUE(Tree(h.SaveArea()) == before) << c.archive;
        for (const std::string& escaped : {outside + "escape.info", outside + "../escape.info", absolute})
            EXPECT_FALSE(std::filesystem::exists(escaped)) << c.archive << " " << escaped;
        EXPECT_EQ(Text(At(Row(0), 3)), c.student ? "cy" : "ann") << c.archive;
        EXPECT_EQ(Length(h.Global("accounts")), 1) << c.archive;  // not reloaded, as after an import
    }
}

// Entries named outside the staging folder (climbing out of it, or
// absolute) are passed over by the extraction; the account's own files in
// the same archive are imported all the same, and nothing lands outside.
TEST_F(AccountArchives, AnImportPassesOverEntriesNamedOutsideItsFolder) {
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0],\"old\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_own"});
    Put("ann/preferences.info", "{\"sync_time\":[2.0],\"new\":[1.0]}");
    const std::string outside = h.SaveArea() + "../";
    const std::string absolute = outside + "absolute_escape.info";
    kvtest::Python(kArchiveMaker, "", {"climb", h.SaveArea() + "ann_own.zip", h.SaveArea() + "climb.zip", absolute});
    zenity.Answer("0", h.SaveArea() + "climb.zip");
    h.CallScript("sc_unzip_account");
    EXPECT_LT(R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0})), 0);
    EXPECT_NE(calendartest::ReadFile(h.SaveArea() + "ann/preferences.info").find("old"), std::string::npos);
    for (const std::string& escaped : {outside + "escape.info", outside + "../escape.info", absolute})
        EXPECT_FALSE(std::filesystem::exists(escaped)) << escaped;
    EXPECT_FALSE(FileThere("escape.info"));
    EXPECT_FALSE(FileThere("ann/escape.info"));
    EXPECT_FALSE(FileThere("temp/account.info"));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_login");
}

// An import that cannot write a file stops before anything of the account
// changes and names the file and the cause: a file the archive does not
// give whole, a folder in the place of a file it copies (which keeps its
// mode), a backup that cannot be written (a folder, or a link that leads out
// of the save area, in its place), and a staging folder that is a link
// leading out. The open account stays open, as after any refusal.
TEST_F(AccountArchives, AnImportThatCannotWriteAFileChangesNothingAndSaysWhich) {
    namespace fs = std::filesystem;
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0],\"mine\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_own"});
    const std::string own = h.SaveArea() + "ann_own.zip";
    for (const char* mode : {"broken", "extra"})
        kvtest::Python(kArchiveMaker, "", {mode, own, h.SaveArea() + mode + ".zip", ""});
    Put("ann/preferences.info", "{\"sync_time\":[2.0],\"now\":[1.0]}");
    const std::string outside = h.SaveArea() + "../outside/";
    fs::create_directories(outside);
    const std::string because = "The account could not be imported because ";
    struct Case {
        const char* archive;
        std::function<void()> before, after;
        std::string message;
    } cases[] = {
        {"broken.zip", [] {}, [] {},
         because + "Tavrin could not take broken.course out of the archive (the archive may be damaged, or the disk "
                   "full). Nothing was changed."},
        {"extra.zip", [&] { ASSERT_EQ(mkdir((h.SaveArea() + "ann/extra.course").c_str(), 0755), 0); },
         [&] {
             EXPECT_EQ(Mode("ann/extra.course"), 0755);
             fs::remove(h.SaveArea() + "ann/extra.course");
         },
         because + "Tavrin could not write ann/extra.course (the disk may be full, or the folder not writable). "
                   "Nothing was changed."},
        {"ann_own.zip",
         [&] {
             fs::remove(h.SaveArea() + "backup_ann.zip");  // the one the import before wrote
             ASSERT_EQ(mkdir((h.SaveArea() + "backup_ann.zip").c_str(), 0700), 0);
         },
         [&] { fs::remove(h.SaveArea() + "backup_ann.zip"); },
         because + "Tavrin could not write the backup backup_ann.zip (the disk may be full, or the folder not "
                   "writable). Nothing was changed."},
        {"ann_own.zip",
         [&] { ASSERT_EQ(symlink((outside + "backup.zip").c_str(), (h.SaveArea() + "backup_ann.zip").c_str()), 0); },
         [&] { fs::remove(h.SaveArea() + "backup_ann.zip"); },
         because + "Tavrin could not write the backup backup_ann.zip (it, or a folder on its way, is a link that "
                   "leads out of Tavrin's folder). Nothing was changed."},
        {"ann_own.zip", [&] { ASSERT_EQ(symlink(outside.c_str(), (h.SaveArea() + "temp").c_str()), 0); },
         [&] { fs::remove(h.SaveArea() + "temp"); },
         because + "Tavrin unpacks it into the folder temp, which is a link that leads out of Tavrin's folder. "
                   "Nothing was changed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        c.before();
        const std::map<std::string, std::string> account = Tree(h.SaveArea() + "ann/");
        zenity.Answer("0", h.SaveArea() + c.archive);
        h.CallScript("sc_unzip_account");
        const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
        ASSERT_GE(dialog, 0);
        EXPECT_EQ(Var(dialog, "text").Text(), c.message);
        h.CallBuiltin("instance_destroy", {dialog});
        EXPECT_TRUE(Tree(h.SaveArea() + "ann/") == account);
        EXPECT_FALSE(FileThere("temp/account.info"));
        EXPECT_TRUE(fs::is_empty(outside));
        EXPECT_EQ(Length(h.Global("accounts")), 1);
        EXPECT_EQ(Text(At(Row(0), 3)), "ann");
        c.after();
    }
}

// The backup holds every file of the account that the import replaces, also
// one the file index does not know and one of an extension an export leaves
// out, as they were before.
TEST_F(AccountArchives, AnImportBacksUpEveryFileItReplaces) {
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_own"});
    kvtest::Python(kArchiveMaker, "", {"extra", h.SaveArea() + "ann_own.zip", h.SaveArea() + "extra.zip", ""});
    // Written beside the program: not in its file index.
    std::ofstream(h.SaveArea() + "ann/extra.course") << "{\"mine\":[1.0]}";
    std::ofstream(h.SaveArea() + "ann/notes.txt") << "my notes";
    zenity.Answer("0", h.SaveArea() + "extra.zip");
    h.CallScript("sc_unzip_account");
    EXPECT_LT(R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0})), 0);
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann/notes.txt"), "kept");  // imported
    const std::string backup = h.SaveArea() + "backup_ann.zip";
    EXPECT_EQ(ZipNames(backup), "account.info extra.course notes.txt preferences.info");
    EXPECT_EQ(kvtest::Python("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                             "print(z.read('extra.course').decode(), z.read('notes.txt').decode())\n",
                             "", {backup}),
              "{\"mine\":[1.0]} my notes");
}

// An export to a name of the longest legal length is written; one that
// cannot be written is told.
TEST_F(AccountArchives, ExportToALongNameIsWrittenAndOneThatFailsIsTold) {
    Begin();
    Teacher("ann", "Ann");
    const std::string longest = h.SaveArea() + "../" + std::string(251, 'n') + ".zip";  // 255 bytes
    zenity.Answer("0", longest);
    h.CallScript("sc_zip_account");
    EXPECT_EQ(ZipNames(longest), "account.info");
    EXPECT_EQ(Mode(longest), 0600);
    EXPECT_LT(R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0})), 0) << "nothing to tell";
    const std::string nowhere = h.SaveArea() + "../no_such_folder/backup.zip";
    zenity.Answer("0", nowhere);
    h.CallScript("sc_zip_account");
    const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
    ASSERT_GE(dialog, 0) << "a failed export was not told";
    EXPECT_EQ(Var(dialog, "title").Text(), "Export account (Backup)");
    EXPECT_EQ(Var(dialog, "text").Text(), "The account could not be exported because Tavrin could not write " +
                                              nowhere + " (the disk may be full, or the folder not writable).");
}

// Swaps two paths as fast as it can until it is destroyed, while the imports
// run: `step` runs before each swap.
class Swapper {
public:
    Swapper(std::string a, std::string b, std::function<void()> step = [] {})
        : a_(std::move(a)), b_(std::move(b)), step_(std::move(step)), thread_([this] {
              while (!stop_) {
                  step_();
                  renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
              }
          }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }

private:
    std::string a_, b_;
    std::function<void()> step_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// An archive swapped for another while it is imported: what was checked of
// it is what is extracted, so one too large never comes in after a small
// one passed the check.
TEST_F(AccountArchives, TheArchiveCheckedIsTheArchiveExtracted) {
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_own"});
    const std::string chosen = h.SaveArea() + "chosen.zip", other = h.SaveArea() + "other.zip";
    std::filesystem::copy_file(h.SaveArea() + "ann_own.zip", chosen);
    kvtest::Python(kArchiveMaker, "", {"huge", h.SaveArea() + "ann_own.zip", other, ""});
    int refused = 0;
    {
        Swapper swapper(chosen, other);
        // (An import of the large one would still be copying its files.)
        const auto largeCameIn = [&] { return FileThere("temp/big.course") || FileThere("ann/big.course"); };
        for (int i = 0; i < 40 && !largeCameIn(); ++i) {
            Teacher("ann", "Ann");
            zenity.Answer("0", chosen);
            h.CallScript("sc_unzip_account");
            const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
            if (dialog >= 0) {
                ++refused;  // the large one was checked
                h.CallBuiltin("instance_destroy", {dialog});
            }
        }
    }
    EXPECT_FALSE(FileThere("temp/big.course") || FileThere("ann/big.course"))
        << "the archive extracted was not the one checked";
    EXPECT_GT(refused, 0) << "the swap never showed";
}

// The staging folder swapped for a link that leads out of the save area
// while imports run: the folder it leads to is never changed.
TEST_F(AccountArchives, TheStagingFolderNeverFollowsALinkPutInItsPlace) {
    namespace fs = std::filesystem;
    Begin();
    Teacher("ann", "Ann");
    h.CallScript("sc_zip_account", {"ann_own"});
    const std::string outside = h.SaveArea() + "../outside";
    fs::create_directories(outside);
    chmod(outside.c_str(), 0755);
    const std::string temp = h.SaveArea() + "temp", away = h.SaveArea() + "away";
    {
        // Keeps a link to `outside` at one of the two names.
        Swapper swapper(temp, away, [&] {
            struct stat a {}, b {};
            const bool hasTemp = lstat(temp.c_str(), &a) == 0, hasAway = lstat(away.c_str(), &b) == 0;
            if ((hasTemp && S_ISLNK(a.st_mode)) || (hasAway && S_ISLNK(b.st_mode))) return;
            std::error_code ignored;
            if (hasAway) fs::remove_all(away, ignored);
            symlink(outside.c_str(), away.c_str());
        });
        for (int i = 0; i < 60 && Mode(outside) == 0755; ++i) {
            Teacher("ann", "Ann");
            zenity.Answer("0", h.SaveArea() + "ann_own.zip");
            h.CallScript("sc_unzip_account");
            const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
            if (dialog >= 0) h.CallBuiltin("instance_destroy", {dialog});
        }
    }
    EXPECT_EQ(Mode(outside), 0755);
    EXPECT_TRUE(fs::is_empty(outside));
}

void AccountArchives::StartALongImport() {
    Begin();
    Teacher("ann", "Ann");
    Put("ann/preferences.info", "{\"sync_time\":[1.0]}");
    h.CallScript("sc_zip_account", {"ann_own"});
    kvtest::Python(kArchiveMaker, "", {"courses", h.SaveArea() + "ann_own.zip", h.SaveArea() + "courses.zip"});
    zenity.Answer("0", h.SaveArea() + "courses.zip");
    h.CallScript("sc_unzip_account");
}

// The window closed while an import copies: the game's end finishes it, so
// the account is never left half imported.
TEST_F(AccountArchives, AnImportTheWindowClosesOnIsFinished) {
    StartALongImport();
    ASSERT_TRUE(FileThere("temp/account.info"));  // still being copied
    EXPECT_EQ(h.Finish(), 0);
    EXPECT_FALSE(FileThere("temp"));
    const std::string index = calendartest::ReadFile(h.SaveArea() + "list_of_files.txt");
    for (int c = 0; c < 250; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "ann/c%03d.course", c);
        const std::string file = calendartest::ReadFile(h.SaveArea() + name);
        EXPECT_NE(file.find("\"n\":[" + std::to_string(c)), std::string::npos) << name;
        EXPECT_EQ(file.find("\"sync_time\":[1.0]"), std::string::npos) << "restamped: " << name;
        EXPECT_NE(index.find(std::string(name) + "\r\n"), std::string::npos) << name;
    }
}

// An import of more files than one frame copies: a dialog tells how far it
// is while the frames go on drawing, a batch a frame; then every file is
// there, restamped, the index holds each once (and its file says the same),
// and the login room comes.
TEST_F(AccountArchives, ALongImportCopiesOverFramesWithItsProgressShown) {
    StartALongImport();
    const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
    ASSERT_GE(dialog, 0);
    EXPECT_EQ(Var(dialog, "title").Text(), "Import account");
    EXPECT_EQ(Var(dialog, "text").Text(), "Importing the account: 100 of 252 files");
    EXPECT_TRUE(FileThere("temp/account.info"));  // still being copied
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Var(dialog, "text").Text(), "Importing the account: 200 of 252 files");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_EQ(h.RoomName(), "rm_login");
    EXPECT_LT(R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0})), 0);
    EXPECT_FALSE(FileThere("temp"));
    const std::string last = calendartest::ReadFile(h.SaveArea() + "ann/c249.course");
    EXPECT_NE(last.find("\"n\":[249"), std::string::npos) << last;
    EXPECT_EQ(last.find("\"sync_time\":[1.0]"), std::string::npos) << "restamped: " << last;
    const OwnedValue index = h.Global("list_of_files");
    std::map<std::string, int> seen;
    for (int i = 0; i < Length(index); ++i) ++seen[Text(At(index, i))];
    for (int c = 0; c < 250; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "ann/c%03d.course", c);
        EXPECT_EQ(seen[name], 1) << name;
    }
    EXPECT_EQ(seen["ann/preferences.info"], 1);
    std::string listed;
    for (int i = 0; i < Length(index); ++i) listed += Text(At(index, i)) + "\r\n";
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "list_of_files.txt"), listed);
}

class AccountSelector : public ::testing::Test, protected AccountsRun {
protected:
    double selector = -1;
    // Teacher "ann" opened in the month room.
    void Open() {
        Begin();
        Save(OwnedValue::Array(
            {OwnedValue::Bool(false), "Ann", OwnedValue::Bool(false), "ann", "pw", OwnedValue::Bool(true)}));
        h.CallScript("sc_load_account");
        ASSERT_TRUE(h.StepFrames(3));
        h.CallBuiltin("room_goto", {Object("rm_month")});
        ASSERT_TRUE(h.StepFrames(3));
        ASSERT_EQ(h.RoomName(), "rm_month");
        selector = R(h.CallBuiltin("instance_find", {Object("ob_account_selector"), 0}));
        ASSERT_GE(selector, 0);
    }
    void PressHeader() {
        h.Click(int(Num(selector, "x") + Num(selector, "w") / 2), int(Num(selector, "y") + Num(selector, "h") / 2));
        ASSERT_TRUE(h.StepFrames(1));
    }
    void Press(const char* button) {
        Set(Num(selector, button), "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(1));
    }
    void PressBigPicture() {
        h.Click(int(Num(selector, "x") + Num(selector, "center_x")),
                int(Num(selector, "y") + Num(selector, "center_y")));
        ASSERT_TRUE(h.StepFrames(1));
    }
    OwnedValue Picture() { return At(At(Var(selector, "list"), 0), 0); }
    // The control `b` clicked at its drawn centre, in window pixels.
    void ClickCentre(double b) {
        int sw = 0, sh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &sw, &sh);
        const double roomW = rooms::Run_Room->m_width, roomH = rooms::Run_Room->m_height;
        h.Click(int(std::lround((Num(b, "x") + Num(b, "w") / 2) * sw / roomW)),
                int(std::lround((Num(b, "y") + Num(b, "h") / 2) * sh / roomH)));
    }
    void UserEvent(double id, int n) {
        CInstance* inst = CInstance::Find(int(id));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 10 + n);
    }
    // The toolbar's Help > Account, as a choice in its menu hands it over.
    double OpenAccountWindow() {
        const double toolbar = R(h.CallBuiltin("instance_find", {Object("ob_toolbar_text"), 0}));
        Set(toolbar, "selected_1", 2);
        Set(toolbar, "selected_2", 1);
        UserEvent(toolbar, 0);
        for (int i = 0; i < 6 && h.RoomName() != "rm_account"; ++i) EXPECT_TRUE(h.StepFrames(1));
        EXPECT_TRUE(h.StepFrames(1));
        return R(h.CallBuiltin("instance_find", {Object("ob_window"), 0}));
    }
};

// An opaque 8 x 8 PNG of one colour outside the save area.
std::string SolidPng(const std::string& path, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = 255;
    EXPECT_TRUE(kvplatform::WritePngFile(path.c_str(), 8, 8, pixels.data()));
    return path;
}

TEST_F(AccountSelector, APickedPictureBecomesTheAccountsProfilePicture) {
    kvtest::FakeZenity zenity;
    Open();
    const double fallback = R(Picture());
    PressHeader();
    // A cancelled dialog changes nothing.
    zenity.Answer("1");
    PressBigPicture();
    ASSERT_EQ(zenity.Runs(), 1);
    bool filtered = false;
    for (const std::string& a : zenity.Args(1)) filtered |= a.find("*.png") != std::string::npos;
    EXPECT_TRUE(filtered);
    EXPECT_EQ(R(Picture()), fallback);
    EXPECT_FALSE(FileThere("ann/profile.png"));
    // A picture: it loads, then profile.png, profile.img and the flag are saved.
    zenity.Answer("0", SolidPng(h.SaveArea() + "../picked.png", 250, 10, 10));
    PressBigPicture();
    ASSERT_EQ(zenity.Runs(), 2);
    EXPECT_NE(R(Picture()), fallback);
    WhileLoading(selector);
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_TRUE(Num(selector, "dropdown") > 0.5);  // the press on the picture kept the menu open
    const std::string png = calendartest::ReadFile(h.SaveArea() + "ann/profile.png");
    ASSERT_EQ(png.size(), 100u * 100u * 4u);            // the raw pixels of the picture surface
    EXPECT_EQ(uint8_t(png[0]) + uint8_t(png[2]), 260);  // red, whichever the channel order
    EXPECT_EQ(uint8_t(png[3]), 255);
    EXPECT_TRUE(FileThere("ann/profile.img"));
    struct stat st {};
    ASSERT_EQ(stat((h.SaveArea() + "ann/profile.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    h.CallScript("sc_load_accounts_from_file");
    EXPECT_EQ(Text(At(Row(Length(h.Global("accounts")) - 1), 0)), "1");
    // The next selector shows it.
    h.CallBuiltin("room_goto", {Object("rm_year")});
    ASSERT_TRUE(h.StepFrames(3));
    selector = R(h.CallBuiltin("instance_find", {Object("ob_account_selector"), 0}));
    ASSERT_GE(selector, 0);
    EXPECT_NE(R(Picture()), fallback);
}

TEST_F(AccountSelector, TheMenuRenamesTheAccountAndForgetsIt) {
    Open();
    EXPECT_EQ(Text(At(At(Var(selector, "list"), 0), 1)), "Ann");
    PressHeader();
    ASSERT_TRUE(Num(selector, "dropdown") > 0.5);
    // A teacher outside the dashboard: the first button returns to it.
    EXPECT_EQ(Var(Num(selector, "switch_user_id"), "text").Text(), "Return to dashboard");
    EXPECT_EQ(Var(Num(selector, "sign_out_id"), "text").Text(), "Forget account");
    Press("edit_account_name_id");
    const double field = Num(selector, "account_name_text_id");
    ASSERT_TRUE(Exists(field));
    EXPECT_EQ(Var(field, "text_actual").Text(), "Ann");
    Set(field, "text_actual", "Annie");
    Set(field, "change", OwnedValue::Bool(true));
    ASSERT_TRUE(h.StepFrames(1));
    EXPECT_EQ(Text(At(At(Var(selector, "list"), 0), 1)), "Annie");
    // Closing the menu commits the name to the account and its file.
    PressHeader();
    EXPECT_FALSE(Exists(field));
    EXPECT_EQ(Num(selector, "switch_user_id"), -4);
    EXPECT_EQ(Text(At(Row(0), 1)), "Annie");
    h.CallScript("sc_load_accounts_from_file");
    EXPECT_EQ(Text(At(Row(0), 1)), "Annie");
    // "Forget account" of an account no server keeps asks first: "No"
    // keeps everything, "Yes" deletes the account's files and the login
    // room comes.
    for (const char* answer : {"button_1", "button_0"}) {
        SCOPED_TRACE(answer);
        PressHeader();
        Press("sign_out_id");
        EXPECT_FALSE(Num(selector, "dropdown") > 0.5) << "the menu stays open over the question";
        const double question = R(h.CallBuiltin("instance_find", {Object("ob_window_question"), 0}));
        ASSERT_GE(question, 0);
        EXPECT_EQ(Var(question, "title").Text(), "Forget account");
        EXPECT_EQ(Var(question, "text").Text(),
                  "This account is kept on this computer alone: no server holds a copy of it. Forgetting it deletes "
                  "its calendars, courses and settings for good. Forget it?");
        EXPECT_EQ(h.RoomName(), "rm_month");
        EXPECT_TRUE(FileThere("ann/account.info"));
        const double b = Num(question, answer);
        EXPECT_EQ(Var(b, "text").Text(), std::string(answer) == "button_0" ? "Yes" : "No");
        // (A dialog takes clicks once it has been on the screen a moment.)
        ASSERT_TRUE(h.StepFrames(30));
        ClickCentre(b);
        for (int i = 0; i < 6 && Exists(question); ++i) ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(2));
        EXPECT_FALSE(Exists(question));
        if (std::string(answer) == "button_1") {
            EXPECT_EQ(h.RoomName(), "rm_month");
            EXPECT_TRUE(FileThere("ann/account.info"));
            EXPECT_EQ(Length(h.Global("accounts")), 1);
        }
    }
    EXPECT_EQ(h.RoomName(), "rm_login");
    EXPECT_FALSE(FileThere("ann/account.info"));
    EXPECT_FALSE(FileThere("ann/open.lock"));
    EXPECT_EQ(Length(h.Global("accounts")), 0);
}

// Help > Account opens a window of its frame alone: its caption and its
// footer buttons over a body of the plain window colour, no field in the
// room; OK and Cancel, clicked where they are drawn, close it and the
// account keeps its name and its file. (The account is renamed in the
// account menu.)
TEST_F(AccountSelector, TheAccountWindowIsItsFrameAloneAndChangesNothing) {
    Open();
    const std::string file = calendartest::ReadFile(h.SaveArea() + "ann/account.info");
    ASSERT_FALSE(file.empty());
    for (const char* button : {"button_0", "button_1"}) {
        const double window = OpenAccountWindow();
        ASSERT_EQ(h.RoomName(), "rm_account");
        ASSERT_GE(window, 0);
        EXPECT_EQ(Var(window, "title").Text(), "Account");
        EXPECT_LT(R(h.CallBuiltin("instance_find", {Object("ob_text_line"), 0})), 0) << "a field in the window";
        const double ok = Num(window, "button_0"), cancel = Num(window, "button_1");
        EXPECT_EQ(Var(ok, "text").Text(), "OK");
        EXPECT_EQ(Var(cancel, "text").Text(), "Cancel");
        // The body, between the header and the footer buttons, all of the
        // window colour.
        const double x = Num(window, "x"), y = Num(window, "y"), w = Num(window, "w");
        const double top = y + Num(window, "header_h") + 3, bottom = std::min(Num(ok, "y"), Num(cancel, "y")) - 3;
        ASSERT_GT(bottom, top);
        const std::string ink = apptest::SurfacePython(
            h, "account_window_body",
            "x0, y0, x1, y1 = (int(float(v)) for v in sys.argv[2:6])\n"
            "p = int(sys.argv[6])\nref = (p & 255, (p >> 8) & 255, (p >> 16) & 255)\npx = img.load()\n"
            "print(sum(max(abs(px[u, v][k] - ref[k]) for k in range(3)) > 8\n"
            "          for v in range(y0, y1) for u in range(x0, x1)))\n",
            {std::to_string(x + 3), std::to_string(top), std::to_string(x + w - 3), std::to_string(bottom),
             std::to_string(int64_t(R(h.Global("primary"))))});
        EXPECT_EQ(ink, "0") << "pixels drawn in the body of the window";
        ClickCentre(Num(window, button));
        for (int i = 0; i < 6 && h.RoomName() == "rm_account"; ++i) ASSERT_TRUE(h.StepFrames(1));
        EXPECT_EQ(h.RoomName(), "rm_month") << button;
        EXPECT_EQ(Text(At(Row(0), 1)), "Ann") << button;
        EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann/account.info"), file) << button;
    }
}

TEST_F(AccountSelector, TheFirstButtonTakesATeacherToTheDashboardAndFromThereToTheLogin) {
    Open();
    PressHeader();
    Press("switch_user_id");
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_dashboard");
    selector = R(h.CallBuiltin("instance_find", {Object("ob_account_selector"), 0}));
    ASSERT_GE(selector, 0);
    PressHeader();
    EXPECT_EQ(Var(Num(selector, "switch_user_id"), "text").Text(), "Switch Users");
    Press("switch_user_id");
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_login");
    EXPECT_TRUE(FileThere("ann/account.info"));
    EXPECT_EQ(Length(h.Global("accounts")), 1);
}

class StudentWizard : public ::testing::Test, protected AccountsRun {
protected:
    kvtest::FakeZenity zenity;
    double wizard = -1;
    // A student's first opening, as the end of its download leads to it:
    // the account opened, then the wizard's room with the teacher's text.
    void FirstOpening() {
        Begin();
        Save(OwnedValue::Array(
            {OwnedValue::Bool(false), "", OwnedValue::Bool(true), "ann#kim", "pw", OwnedValue::Bool(true)}));
        SetGlobal("student_wizard", OwnedValue::Bool(true));
        SetGlobal("student_wizard_text", "Welcome to our class, Kim!");
        CInstance* persistent = CInstance::Find(int(R(h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}))));
        ASSERT_NE(persistent, nullptr);
        persistent->SetTimer(1, 30000);  // the download under way
        h.CallScript("sc_done_downloading");
        for (int i = 0; i < 6 && h.RoomName() != "rm_student_wizard"; ++i) ASSERT_TRUE(h.StepFrames(1));
        ASSERT_EQ(h.RoomName(), "rm_student_wizard");
        ASSERT_TRUE(h.StepFrames(1));
        wizard = R(h.CallBuiltin("instance_find", {Object("ob_student_wizard"), 0}));
        ASSERT_GE(wizard, 0);
    }
    void Finish() {
        Set(Num(wizard, "finish_id"), "pressed", OwnedValue::Bool(true));
        ASSERT_TRUE(h.StepFrames(1));
        for (int i = 0; i < 6 && h.RoomName() == "rm_student_wizard"; ++i) ASSERT_TRUE(h.StepFrames(1));
    }
};

TEST_F(StudentWizard, FinishKeepsTheNameAndPictureAndOpensTheAccount) {
    FirstOpening();
    const double field = Num(wizard, "name_id");
    ASSERT_TRUE(Exists(field));
    EXPECT_EQ(Var(field, "text_actual").Text(), "");
    EXPECT_EQ(Var(Num(wizard, "finish_id"), "text").Text(), "Finish");
    // The picture, centred over the name field: a press on it, a picked
    // file that loads.
    const double side = 100, e = Global("event_height_max");
    const double top = Num(field, "y") - e - 20 - e - side;
    zenity.Answer("0", SolidPng(h.SaveArea() + "../kim.png", 10, 10, 250));
    h.Click(int(Num(field, "x") + Num(field, "w") / 2), int(top + side / 2));
    ASSERT_TRUE(h.StepFrames(1));
    ASSERT_EQ(zenity.Runs(), 1);
    WhileLoading(wizard);
    EXPECT_GT(Num(wizard, "picture_ready"), 0.5);
    Set(field, "text_actual", "Kim Park");
    Finish();
    EXPECT_NE(h.RoomName(), "rm_student_wizard");
    EXPECT_EQ(R(h.Global("student_wizard")), 0);
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object("ob_persistent_events")})), 1);
    EXPECT_EQ(Text(At(Row(0), 1)), "Kim Park");
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann#kim/profile.png").size(), 100u * 100u * 4u);
    EXPECT_TRUE(FileThere("ann#kim/profile.img"));
    h.CallScript("sc_load_accounts_from_file");
    const OwnedValue saved = Row(Length(h.Global("accounts")) - 1);
    EXPECT_EQ(Text(At(saved, 1)), "Kim Park");
    EXPECT_EQ(Text(At(saved, 0)), "1");
    EXPECT_NE(R(At(saved, 2)), 0);  // still a student
}

TEST_F(StudentWizard, FinishWithNothingChosenKeepsTheAccountAsItWas) {
    FirstOpening();
    Finish();
    EXPECT_NE(h.RoomName(), "rm_student_wizard");
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object("ob_persistent_events")})), 1);
    EXPECT_FALSE(FileThere("ann#kim/profile.png"));
    EXPECT_EQ(Text(h.CallScript("sc_account_type", {"ann#kim"})), "student");
}

// Sign-in tokens signed by python3-jwt with a new RSA key, whose public PEM
// goes to argv[1]; one "name token" a line.
constexpr const char* kTokenMaker = R"PY(
import sys, time, jwt
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa
key, other = (rsa.generate_private_key(public_exponent=65537, key_size=2048) for _ in range(2))
open(sys.argv[1], "w").write(key.public_key().public_bytes(serialization.Encoding.PEM,
    serialization.PublicFormat.SubjectPublicKeyInfo).decode())
now = int(time.time())
def token(email, verified=True, signer=key):
    return jwt.encode({"iss": "https://id.example.org", "aud": "client-1.apps", "exp": now + 600, "iat": now,
                       "email": email, "email_verified": verified}, signer, algorithm="RS256")
print("unverified", token("kim@example.org", False))
print("not_a_folder", token("../kim@example.org"))
print("other_key", token("kim@example.org", signer=other))
print("good", token("a&b=c@example.org"))
)PY";

TEST(SignInCallback, OnlyAVerifiedTokenKeepsTheAddressAndAsksTheServer) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    const std::string keys = ::testing::TempDir() + "sign_in_callback.pem";
    std::istringstream lines(kvtest::Python(kTokenMaker, "", {keys}));
    std::map<std::string, std::string> tokens;
    for (std::string name, token; lines >> name >> token;) tokens[name] = token;
    ASSERT_EQ(tokens.size(), 4u);
    apptest::OnlineCapture capture;
    {
        AccountsRun run;
        apptest::HarnessOptions options;
        options.settings = https.Settings("\nclient_id = client-1.apps\nsign_in_keys = " + keys +
                                          "\nsign_in_issuer = https://id.example.org");
        run.Begin(options);
        capture.Attach();
        ASSERT_EQ(run.h.RoomName(), "rm_login");
        const double login = R(run.h.CallBuiltin("instance_find", {run.Object("ob_login"), 0}));
        ASSERT_GE(login, 0);
        run.Set(login, "username_hold_for_google", "before");
        for (const char* refused : {"unverified", "not_a_folder", "other_key"}) {
            run.h.CallScript("kv_callback_google_login", {tokens[refused]});
            EXPECT_EQ(run.Var(login, "username_hold_for_google").Text(), "before") << refused;
        }
        run.h.CallScript("kv_callback_google_login", {"no-dots-at-all"});
        run.h.CallScript("kv_callback_google_login", {tokens["good"]});
        EXPECT_EQ(run.Var(login, "username_hold_for_google").Text(), "a&b=c@example.org");
        for (int i = 0; i < 600 && https.Recorded().find("login_from_google") == std::string::npos; ++i) {
            ASSERT_TRUE(run.h.StepFrames(1));
            usleep(5000);
        }
        EXPECT_EQ(run.h.Finish(), 0);
    }
    const std::string printed = capture.Finish();
    const std::string recorded = https.Recorded();
    https.Stop();
    const std::string want =
        "action=login_from_google&email=" + tavrin::SafeForServer("a&b=c@example.org") + "&key=k-0123456789";
    const size_t at = recorded.find(want);
    EXPECT_NE(at, std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("login_from_google", at + want.size()), std::string::npos);  // the one request
    EXPECT_NE(recorded.find("/php/login.php"), std::string::npos);
    std::vector<std::string> secrets;
    for (const auto& [name, token] : tokens) secrets.push_back(token);
    apptest::ExpectNoSecrets(printed, secrets);
}

}  // namespace
