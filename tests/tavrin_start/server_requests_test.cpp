// The start-up request bodies, the update address check and the server
// paths of files to upload again.
#include "app/start/server_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/server_text.h"
#include "app/settings/settings.h"

namespace {

TEST(ServerRequests, Bodies) {
    EXPECT_EQ(tavrin::UpdateCheckBody("202661", "macosx", "KEY"),
              "action=update_check&version=202661&os=macosx&key=KEY");
    // The expected text goes through SafeForServer as well, so this fixes where the conversion is
    // applied, not what it yields.
    EXPECT_EQ(tavrin::CrashReportBody("a&b=c\n", "KEY"),
              "action=error&text=" + tavrin::SafeForServer("a&b=c\n") + "&key=KEY");
}

// The key field is filled from the settings alone; the address is https on
// the settings' host.
TEST(ServerRequests, KeyAndAddressFromTheSettings) {
    std::vector<std::string> warnings;
    // The quotes around the key are syntax and do not reach the value, while the # inside them
    // stays part of it: the body ends in key=k#1.
    const tavrin::Settings keyed =
        tavrin::Settings::Parse("[server]\nhost = 127.0.0.1:8443\naccess_key = \"k#1\"\n", &warnings);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(tavrin::KeyedBody(tavrin::UpdateCheckBody("202661", "macosx", ""), keyed),
              "action=update_check&version=202661&os=macosx&key=k#1");
    // The port written in the host setting is carried into the address.
    EXPECT_EQ(tavrin::ServerAddress(keyed, tavrin::kUpdateEndpoint), "https://127.0.0.1:8443/php/update.php?");
    // Without a key: no key field.
    const tavrin::Settings bare = tavrin::Settings::Parse("[server]\nhost = planner.example.org\n", &warnings);
    EXPECT_EQ(tavrin::KeyedBody(tavrin::CrashReportBody("x", ""), bare), "action=error&text=x");
}

TEST(ServerRequests, OfferableUpdateAddress) {
    const std::pair<std::string, bool> cases[] = {
        {"https://example.org/tavrin/update.dmg", true},
        {"https://example.org/a?b=c&d=%20", true},
        {"https://", false},
        {"http://example.org/update", false},
        {"HTTPS://example.org/update", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://example.org/a b", false},
        {"https://example.org/a\tb", false},
        {"https://example.org/\n", false},
        {"https://example.org/\x7f", false},
        {std::string("https://example.org/\0x", 22), false},
        {" https://example.org/", false},
        {"", false},
    };
    for (const auto& [address, ok] : cases) EXPECT_EQ(tavrin::IsOfferableUpdateAddress(address), ok) << address;
}

// The first folder must equal the user name in full, so "alice2" is no match for "alice", and a
// bare "alice" with nothing below it gives no path. On a match that folder becomes name(password),
// with the password's & unchanged, and the rest of the path is kept.
TEST(ServerRequests, ReuploadPaths) {
    struct Case {
        std::string entry;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"alice/calendar.events", "alice(pw&1)/calendar.events"},
        {"alice/courses/Maths.course", "alice(pw&1)/courses/Maths.course"},
        {"alice2/calendar.events", std::nullopt},
        {"bob/calendar.events", std::nullopt},
        {"alice", std::nullopt},
        {"state.info", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tavrin::ReuploadPath(c.entry, "alice", "pw&1", "/"), c.path) << c.entry;
}

}  // namespace
