// The login room's rules: which typed user names become folders, what a
// typed login leads to, and the escaped request bodies.
#include <gtest/gtest.h>

#include <string>

#include "app/accounts/login_rules.h"

namespace {

namespace ac = tavrin::accounts;

TEST(LoginRules, AUserNameIsAnAddressThatIsOnePlainFolderName) {
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"ann@school.org", true},
        {"#ann@school.org", true},
        {"a@b@c.d", true},
        {"@.", true},
        {"ann.lee@x", false},          // the "." only before the "@"
        {"ann@school", false},         // no "." after the "@"
        {"../ann@school.org", false},  // climbs out of the save area
        {"a/b@school.org", false},
        {"a\\b@school.org", false},
        {".ann@school.org", false},  // a hidden folder
        {"ann@school..org", false},
        {std::string("ann@sc\0hool.org", 15), false},
        {"ann lee@school.org", false},
        {"ann+1@school.org", false},
        {"ann&b@school.org", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ac::IsAccountUserName(c.text), c.taken) << c.text;
}

TEST(LoginRules, ALocalAccountOpensOnlyWithItsOwnPassword) {
    using ac::TypedLogin;
    struct Case {
        bool local, matches, online;
        TypedLogin result;
    } cases[] = {
        {true, true, false, TypedLogin::kOpenLocal},      {true, true, true, TypedLogin::kOpenLocal},
        {true, false, false, TypedLogin::kWrongPassword}, {true, false, true, TypedLogin::kWrongPassword},
        {false, false, true, TypedLogin::kAskServer},     {false, false, false, TypedLogin::kNotHere},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ac::DecideTypedLogin(c.local, c.matches, c.online), c.result) << c.local << c.matches << c.online;
}

TEST(LoginRules, BodiesEscapeEveryValueAndLeaveTheKeyToTheCaller) {
    EXPECT_EQ(ac::LoginBody("ann@x.org", "p&w=1+2%"),
              "action=login&user=ann@x.org&password=pFqFtDq[SMX]wVpJqGq[GXRVDY]1XeQjUb[OKXZ]2TjQkMb[WOULNPF]");
    EXPECT_EQ(ac::RegisterBody("ann@x.org", "pw", "Ann & Bo"),
              "action=register&user=ann@x.org&password=pw&name=Ann FqFtDq[SMX] Bo");
    EXPECT_EQ(ac::RecoverBody("ann@x.org"), "action=recover_password&user=ann@x.org");
    EXPECT_EQ(ac::DisplayName(" Ann ", ""), "Ann");
    EXPECT_EQ(ac::DisplayName("Ann", " Lee Smith "), "Ann Lee Smith");
    EXPECT_EQ(ac::DisplayName("  ", "Lee"), "");  // the first name is needed
}

TEST(LoginRules, ALoginOkCarriesATeachersWelcomeAfterALineBreak) {
    struct Case {
        const char* rest;
        const char* word;
        const char* welcome;  // nullptr: a plain reply
    } cases[] = {
        {"OK", "OK", nullptr},
        {"WRONG", "WRONG", nullptr},
        {"OK\n", "OK", ""},
        {"OK\nHi FqFtDq[SMX] VpJqGq[GXRVDY] XeQjUb[OKXZ] 5TjQkMb[WOULNPF]\nline two", "OK", "Hi & = + 5%\nline two"},
        {"OKAY\nx", "OKAY", "x"},  // the word is compared whole by the room
    };
    for (const Case& c : cases) {
        const ac::LoginAnswer a = ac::ReadLoginAnswer(c.rest);
        EXPECT_EQ(a.word, c.word) << c.rest;
        EXPECT_EQ(a.welcome.has_value(), c.welcome != nullptr) << c.rest;
        if (c.welcome && a.welcome) {
            EXPECT_EQ(*a.welcome, c.welcome) << c.rest;
        }
    }
}

}  // namespace
