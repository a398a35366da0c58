// The local accounts in the running program: account.info written and read
// back, the table built from the save area's folders, forgotten folders
// deleted, and an account opened and closed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/app/calendar_run.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/python_oracle.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;

struct AccountsRun : CalendarRun {
    void Begin() {
        ASSERT_TRUE(Start());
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
    std::string Text(const OwnedValue& v) { return v.Text(); }
    bool FileThere(const std::string& path) {
        struct stat st {};
        return stat((h.SaveArea() + path).c_str(), &st) == 0;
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
    Put("ann/delete.info", "");
    h.CallScript("sc_clean_accounts");
    EXPECT_FALSE(FileThere("ann/account.info"));
    EXPECT_TRUE(FileThere("fay/account.info"));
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

class AccountSelector : public ::testing::Test, protected AccountsRun {
protected:
    double selector = -1;
    // Teacher "ann" opened in the month room.
    void Open() {
        Begin();
        Save(OwnedValue::Array({OwnedValue::Bool(false), "Ann", OwnedValue::Bool(false), "ann", "pw", OwnedValue::Bool(true)}));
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
};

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
    // "Forget account": the account's files go and the login room comes.
    PressHeader();
    Press("sign_out_id");
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.RoomName(), "rm_login");
    EXPECT_FALSE(FileThere("ann/account.info"));
    EXPECT_EQ(Length(h.Global("accounts")), 0);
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

}  // namespace
