// The account file's rows: the kind rule, the escaped and enciphered fields
// read back, the kind of a file's text, and the password request's body.
#include <gtest/gtest.h>

#include <string>

#include "app/accounts/account_rows.h"
#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/records/text_cipher.h"

namespace {

namespace ac = tavrin::accounts;
using tavrin::FileList;
using tavrin::FileReader;
using tavrin::FileWriter;

// account.info's text for a row, written as the saver writes it.
std::string FileOf(const tavrin::FileValue& picture, const std::string& name, bool student, const std::string& user,
                   const std::string& password, const std::string& origin) {
    FileWriter file;
    file.Stamp(2025100);
    file.Add("main", {picture, name, ac::TeacherProof(student, user), tavrin::SafeForServer(user),
                      tavrin::SafeForServer(tavrin::Encipher(password)), tavrin::SafeForServer(origin)});
    return file.Text();
}

std::optional<ac::StoredAccount> Read(const std::string& text) {
    const FileReader file(text);
    const std::optional<tavrin::FileListView> main = file.List("main");
    if (!main) return std::nullopt;
    return ac::AccountOfMain(*main);
}

TEST(AccountRows, RowsComeBackWithTheirKindAndEscapedFields) {
    struct Case {
        const char* what;
        tavrin::FileValue picture;
        bool student;
        std::string user, password;
        std::string picture_read;
    } cases[] = {
        {"teacher with a boolean flag", true, false, "ann@school.org", "pw", "1"},
        {"student, text flag", std::string("0"), true, "bob", "", "0"},
        {"reserved characters in name and password", false, false, "a&b=c+d%e", "p&w=o+r%d x", "0"},
    };
    for (const Case& c : cases) {
        const std::optional<ac::StoredAccount> a =
            Read(FileOf(c.picture, "Name & Co", c.student, c.user, c.password, "1"));
        ASSERT_TRUE(a) << c.what;
        EXPECT_EQ(a->student, c.student) << c.what;
        EXPECT_EQ(a->user, c.user) << c.what;
        EXPECT_EQ(a->password, c.password) << c.what;
        EXPECT_EQ(a->picture, c.picture_read) << c.what;
        EXPECT_EQ(a->name, "Name & Co") << c.what;
        EXPECT_EQ(a->origin, "1") << c.what;
        EXPECT_EQ(ac::KindOfAccountText(FileOf(c.picture, "n", c.student, c.user, c.password, "1")),
                  c.student ? "student" : "teacher")
            << c.what;
    }
}

TEST(AccountRows, TheKindRuleComparesTheProofWithTheStoredUserName) {
    // A teacher's file edited to another user name reads as a student's.
    FileWriter edited;
    edited.Add("main", {true, "n", ac::TeacherProof(false, "ann"), "eve", "", "1"});
    EXPECT_EQ(ac::KindOfAccountText(edited.Text()), "student");
    EXPECT_TRUE(ac::IsTeacher(ac::TeacherProof(false, "ann"), "ann"));
    EXPECT_FALSE(ac::IsTeacher("", "ann"));
    EXPECT_FALSE(ac::IsTeacher(ac::TeacherProof(false, "Ann"), "ann"));  // case counts
    EXPECT_EQ(ac::TeacherProof(true, "ann"), "");
}

TEST(AccountRows, TextsThatAreNoAccountFileHaveNoKind) {
    for (const char* text : {"", "not json", "{\"main\": 3}", "[1, 2]", "{\"sync_time\": [1.0]}", "{\"main\": [tr"})
        EXPECT_EQ(ac::KindOfAccountText(text), "") << text;
}

TEST(AccountRows, AUserNameThatIsNoPlainFolderNameGivesNoRow) {
    for (const char* user : {"../x", "a/b", ".hidden", "", "a\\b"})
        EXPECT_FALSE(Read(FileOf(true, "n", false, user, "pw", "1"))) << user;
}

TEST(AccountRows, NumbersAndBooleansReadAsTheirDigits) {
    const FileReader file(R"({"main": [true, false, 12.0, 2.5, "x"]})");
    const tavrin::FileListView main = *file.List("main");
    EXPECT_EQ(ac::ElementText(main, 0), "1");
    EXPECT_EQ(ac::ElementText(main, 1), "0");
    EXPECT_EQ(ac::ElementText(main, 2), "12");
    EXPECT_EQ(ac::ElementText(main, 3), "2.5");
    EXPECT_EQ(ac::ElementText(main, 4), "x");
    EXPECT_EQ(ac::ElementText(main, 9), "");
}

TEST(AccountRows, ThePasswordRequestEscapesTheUserName) {
    EXPECT_EQ(ac::PasswordRequestBody("a&key=b"),
              "action=get_password&account=" + tavrin::SafeForServer("a&key=b") + "&key=");
    EXPECT_EQ(ac::PasswordRequestBody("a&key=b").find("&key=b"), std::string::npos);
}

}  // namespace
