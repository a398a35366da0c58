// The crash report's lines, its UTC date line against Python, and the
// blanking of the passwords the session holds.
#include "app/start/crash_report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/start/server_requests.h"
#include "runtime/stdlib/date_time.h"
#include "tests/support/python_oracle.h"
#include "tests/tavrin_records/zone_pin.h"

namespace {

tavrin::CrashFacts Facts() {
    tavrin::CrashFacts f;
    f.now = DateFromUnix(1798761599);  // 2026-12-31 23:59:59 UTC
    f.osName = "macosx";
    f.notABrowser = true;
    f.versionText = "202661";
    f.inLoginRoom = false;
    f.accountName = "alice";
    f.roomName = "rm_calendar_month";
    f.longMessage = "ERROR in\naction number 1\nVariable not set";
    f.script = "sc_month_draw";
    f.stacktrace = "[ \"sc_month_draw (line 12)\",\"ob_month_Draw_0 (line 3)\" ]";
    f.udid = "undefined";
    return f;
}

TEST(CrashReport, Lines) {
    const std::string dashes(62, '-');
    EXPECT_EQ(tavrin::CrashReport(Facts()),
              "Fatal error\n"
              "Date Time: 2026/12/31 23:59:59\n"
              "OS: macosx\n"
              "Not a browser\n"
              "Version: 202661\n"
              "Account: alice\n"
              "Room: rm_calendar_month\n"
              "\n"
              "ERROR in\naction number 1\nVariable not set\n"
              "sc_month_draw\n"
              "[ \"sc_month_draw (line 12)\",\"ob_month_Draw_0 (line 3)\" ]\n"
              "UDID: undefined\n" +
                  dashes + "\n");
}

TEST(CrashReport, AccountLineAndBuild) {
    tavrin::CrashFacts f = Facts();
    f.inLoginRoom = true;  // accounts exist, but the login room has none open
    std::string r = tavrin::CrashReport(f);
    EXPECT_EQ(r.find("Account: "), std::string::npos);
    f.inLoginRoom = false;
    f.accountName.reset();  // no account row yet
    r = tavrin::CrashReport(f);
    EXPECT_EQ(r.find("Account: "), std::string::npos);
    EXPECT_NE(r.find("Version: 202661\nRoom: rm_calendar_month\n\n"), std::string::npos);
    f.notABrowser = false;
    EXPECT_NE(tavrin::CrashReport(f).find("OS: macosx\nBrowser\nVersion"), std::string::npos);
}

TEST(CrashReport, DateLineIsUtcAgainstPython) {
    tavrintest::ZonePin pin;
    const int64_t moments[] = {0,          86399,      951782400,
                               1709164800, 1735689599, 1735689600,
                               1798761599, 4102444800, 1767225600 + 3 * 3600 + 4 * 60 + 5};
    std::string input;
    for (const int64_t t : moments) input += std::to_string(t) + "\n";
    const std::string expected = kvtest::Python(R"(
import sys
from datetime import datetime, timezone
for line in sys.stdin:
    d = datetime.fromtimestamp(int(line), timezone.utc)
    print(f"Date Time: {d.year}/{d.month}/{d.day} {d.hour}:{d.minute}:{d.second}")
)",
                                                input);
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/Los_Angeles", "Pacific/Kiritimati"}) {
        pin.Pin(zone);
        std::string got;
        for (const int64_t t : moments) got += tavrin::CrashDateLine(DateFromUnix(t)) + "\n";
        got.pop_back();
        EXPECT_EQ(got, expected) << zone;
        // The date functions are in local time again afterwards.
        EXPECT_EQ(g_bLocalTime, 1);
    }
    // The present moment, as the handler reads it.
    const std::string now = std::to_string(int64_t(time(nullptr)));
    EXPECT_EQ(tavrin::CrashDateLine(DateFromUnix(std::stoll(now))), kvtest::Python(R"(
import sys
from datetime import datetime, timezone
d = datetime.fromtimestamp(int(sys.argv[1]), timezone.utc)
print(f"Date Time: {d.year}/{d.month}/{d.day} {d.hour}:{d.minute}:{d.second}")
)",
                                                                                   "", {now}));
}

TEST(CrashReport, PasswordBlanked) {
    tavrin::CrashFacts f = Facts();
    f.passwords = {"p&ss=1"};
    const std::string escaped = tavrin::SafeForServer("p&ss=1");
    ASSERT_NE(escaped, "p&ss=1");
    const std::string message = "upload of alice(p&ss=1)/calendar.events failed; body user=alice(" + escaped + ")";
    f.longMessage = message;
    const std::string r = tavrin::CrashReport(f);
    EXPECT_EQ(r.find("p&ss=1"), std::string::npos);
    EXPECT_EQ(r.find(escaped), std::string::npos);
    EXPECT_NE(r.find("upload of alice()/calendar.events failed; body user=alice()\n"), std::string::npos);
    // What is sent is the blanked report, escaped: no form of it leaks.
    const std::string body = tavrin::CrashReportBody(r, "k");
    EXPECT_EQ(body.find(escaped), std::string::npos);
    // An empty password blanks nothing.
    f.passwords = {""};
    EXPECT_NE(tavrin::CrashReport(f).find(message), std::string::npos);
    // Every password the session holds, each in every form.
    f.passwords = {"p&ss=1", "st\"u", ""};
    const std::string forms = "a p%26ss%3d1 b st%22u c " + tavrin::JsonEscaped(tavrin::SafeForServer("st\"u")) + " d";
    f.longMessage = forms;
    EXPECT_NE(tavrin::CrashReport(f).find("\na  b  c  d\n"), std::string::npos) << tavrin::CrashReport(f);
    EXPECT_EQ(tavrin::BlankPassword("abcabc", "b"), "acac");
}

// Bytes, not characters, and again where a removal made another occurrence.
TEST(CrashReport, PasswordBlankedByteWiseUntilNoneIsLeft) {
    const struct {
        std::string text, password, blanked;
    } cases[] = {
        {"caf\xe9 hunter2!", "hunter2", "caf\xe9 !"},  // a Latin-1 byte before it
        {"\xe9hunter2", "hunter2", "\xe9"},
        {"\xc3hunter2", "hunter2", "\xc3"},  // a cut lead byte
        {"\xe2\x82hunter2x", "hunter2", "\xe2\x82x"},
        {"huhuhunter2nter2nter2", "hunter2", ""},  // nested repeats
        {"ahuhunter2nter2b", "hunter2", "ab"},
        {"aabb", "ab", ""},                       // "ab" again once one went
        {"x aaVpJqGq[GXRVDY]= y", "a=", "x  y"},  // the escaped form, then the plain one it joined
        {"\xe9hunter2", "\xe9h", "unter2"},       // a password of malformed bytes
        // As json_stringify writes it inside a JSON string.
        {R"({"password":"q\"uo\\te\/d\t1\u0001"})", "q\"uo\\te/d\t1\x01", R"({"password":""})"},
        // A row's JSON text written out again as a JSON string.
        {R"(row "{\"password\":\"q\\\"uo\\\\te\\\/d\\t1\\u0001\"}")", "q\"uo\\te/d\t1\x01",
         R"(row "{\"password\":\"\"}")"},
        // That again inside a JSON string; the server form inside a JSON
        // string and the JSON form escaped for the server.
        {"x" + tavrin::JsonEscaped(tavrin::JsonEscaped(tavrin::JsonEscaped("\"a\""))) + "y", "\"a\"", "xy"},
        {"x" + tavrin::JsonEscaped(tavrin::SafeForServer("a&\"")) + "y", "a&\"", "xy"},
        {"x" + tavrin::SafeForServer(tavrin::JsonEscaped("&\"")) + "y", "&\"", "xy"},
        // Percent-encoded, either case of hex digits.
        {"u=p%26ss%3D1&v=p%26ss%3d1", "p&ss=1", "u=&v="},
        {"%C3%A9t%C3%A9 %c3%a9t%c3%a9", "\xc3\xa9t\xc3\xa9", " "},
    };
    for (const auto& c : cases) EXPECT_EQ(tavrin::BlankPassword(c.text, c.password), c.blanked) << c.text;
    // The inputs that kept the password before: a length byte, the password,
    // the text.
    for (const char* name : {"latin1_before_password", "nested_password"}) {
        std::ifstream in(
            std::string(KV_SOURCE_DIR) + "/tests/fuzz/corpus/app_crash_report/crash_report_" + name + ".bin",
            std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(input.size(), 1u) << name;
        const std::string password = input.substr(1, uint8_t(input[0]));
        const std::string blanked = tavrin::BlankPassword(input.substr(1 + password.size()), password);
        EXPECT_EQ(blanked.find(password), std::string::npos) << name << ": " << blanked;
    }
}

TEST(CrashReport, StoreFailureGoesToStderr) {
    testing::internal::CaptureStderr();
    tavrin::TellCrashStoreFailure("crash.txt could not be opened");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Tavrin could not store the crash report: crash.txt could not be opened\n");
}

}  // namespace
