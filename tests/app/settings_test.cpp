// Tavrin's settings file: the forms of its values, the warnings of refused
// ones, the key kept out of every text but a request body, and the file's
// place and permissions.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings/settings.h"
#include "platform/http_client.h"

namespace {

using tavrin::Settings;

// It holds only letters, digits, "-" and "_", so the body check further down can compare it
// verbatim, and it is distinctive enough that finding it in a warning can only mean a leak.
constexpr const char* kKey = "k3y-Secret_0123456789abcdefghijklmnopqrstuvwxyzABCDEFG";

// The value goes in verbatim, so a case may bring its own quotes: Ini("host", "a:1") gives
// "[server]\nhost = a:1\n".
std::string Ini(const std::string& key, const std::string& value) { return "[server]\n" + key + " = " + value + "\n"; }

struct FormCase {
    const char* key;
    const char* value;
    // True: the field equals the value and nothing is warned. False: the field is left empty and
    // exactly one warning names the key.
    bool kept;
};

TEST(TavrinSettings, ValuesOfTheirFormKeptOthersRefusedWithOneWarning) {
    const FormCase cases[] = {
        {"host", "planner.example.org", true},
        {"host", "127.0.0.1:8443", true},
        {"host", "a:1", true},
        {"host", "a:65535", true},
        {"host", "https://planner.example.org", false},
        {"host", "planner.example.org/php", false},
        {"host", "planner example.org", false},
        {"host", "planner.example.org:0", false},
        {"host", "planner.example.org:65536", false},
        {"host", "planner.example.org:", false},
        {"host", ":8443", false},
        {"host", "planner.example.org:84x", false},
        {"public_feed_host", "feeds.example.org:443", true},
        {"public_feed_host", "webcal://feeds.example.org", false},
        {"website_url", "https://planner.example.org/", true},
        {"website_url", "http://planner.example.org/", false},
        {"website_url", "https://planner.example.org", false},
        {"website_url", "https://", false},
        {"website_url", "\"https://planner example.org/\"", false},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.value);
        // A new list for each case, so the count of one below belongs to this value alone.
        std::vector<std::string> warnings;
        const Settings s = Settings::Parse(Ini(c.key, c.value), &warnings);
        const std::string key = c.key;
        // Any key but the first two falls through to publicFeedHost; a case for a further key
        // needs its own branch here.
        const std::string& got = key == "host" ? s.host : key == "website_url" ? s.websiteUrl : s.publicFeedHost;
        if (c.kept) {
            EXPECT_EQ(got, c.value);
            // The streamed text is evaluated only when the check fails, so warnings[0] is not
            // touched while the list is empty.
            EXPECT_TRUE(warnings.empty()) << warnings[0];
        } else {
            EXPECT_EQ(got, "");
            // Fatal, because the next line indexes the list; a miscount therefore ends the whole
            // test and the remaining cases are not run.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find(c.key), std::string::npos) << warnings[0];
        }
        // Only these cases put a host in the file, so only for them does Online() follow from
        // whether the value was kept.
        if (key == "host") {
            EXPECT_EQ(s.Online(), c.kept) << "a refused host is offline";
        }
    }
}

TEST(TavrinSettings, EmptyHostIsOfflineAndTheKeyOnlyReachesABody) {
    std::vector<std::string> warnings;
    // A host left empty is a choice and not a mistake: it gives the same offline state as a
    // refused one, but without a warning.
    const Settings offline = Settings::Parse("[server]\nhost =\naccess_key = \"" + std::string(kKey) + "\"\n", &warnings);
    EXPECT_FALSE(offline.Online());
    EXPECT_TRUE(warnings.empty());

    // The http website_url is refused on purpose: it brings about the one warning in which the key
    // is then searched for.
    const std::string text = "[server]\nhost = 127.0.0.1:9\naccess_key = \"" + std::string(kKey) +
                             "\"\nclient_id = desk-1\nca_file = /tmp/ca.pem\nwebsite_url = http://x/\n";
    const Settings s = Settings::Parse(text, &warnings);
    EXPECT_TRUE(s.Online());
    EXPECT_TRUE(s.HasAccessKey());
    EXPECT_EQ(s.clientId, "desk-1");
    EXPECT_EQ(s.caFile, "/tmp/ca.pem");
    // The body already holds a field, so the key has to be joined to it with "&".
    std::string body = "user=ann";
    s.AppendAccessKey(body);
    EXPECT_EQ(body, "user=ann&key=" + std::string(kKey));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].find(kKey), std::string::npos) << "a warning never shows the key";

    std::string none = "user=ann";
    // Without a key the body stays untouched; not even an empty "&key=" is added.
    Settings{}.AppendAccessKey(none);
    EXPECT_EQ(none, "user=ann");
}

// Gives each test a config folder of its own through XDG_CONFIG_HOME. The variable and the HTTP
// client's defaults belong to the whole process, so TearDown puts them back for the tests that run
// after.
class TavrinSettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string at once, as the pointer from getenv may not outlive the setenv
        // below. Unset and empty are both remembered as "".
        m_saved = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        m_dir = ::testing::TempDir() + "settings_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        (void)std::system(("rm -rf '" + m_dir + "'").c_str());
        // mkdir makes one level at a time, so the parent comes first; the removal before it clears
        // what an interrupted run left.
        mkdir(m_dir.c_str(), 0700);
        mkdir((m_dir + "/tavrin").c_str(), 0700);
        setenv("XDG_CONFIG_HOME", m_dir.c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", m_saved.c_str(), 1);
        // A saved "" stands for a variable that was not set, so it is removed again and not left
        // behind empty.
        if (m_saved.empty()) unsetenv("XDG_CONFIG_HOME");
        kvplatform::SetHttpClientDefaults({});
        (void)std::system(("rm -rf '" + m_dir + "'").c_str());
    }
    // Needs the environment of SetUp, since the path comes from SettingsPath().
    void Write(const std::string& text, mode_t mode) {
        const std::string path = tavrin::SettingsPath();
        std::ofstream(path, std::ios::binary) << text;
        // The stream is a temporary and is closed by now. An explicit chmod is needed because the
        // umask limits the mode of a new file, and a rewritten one keeps its old mode.
        chmod(path.c_str(), mode);
    }
    std::string m_saved, m_dir;
};

TEST_F(TavrinSettingsFile, ReadFromTheConfigFolderWithTheirWarnings) {
    EXPECT_EQ(tavrin::SettingsPath(), m_dir + "/tavrin/settings.ini");
    std::vector<std::string> warnings;
    // No file: offline, nothing to say.
    EXPECT_FALSE(tavrin::ReadSettingsFile(tavrin::SettingsPath(), &warnings).Online());
    EXPECT_TRUE(warnings.empty());

    Write("[server]\nhost = 127.0.0.1:9\naccess_key = \"" + std::string(kKey) + "\"\n", 0600);
    EXPECT_TRUE(tavrin::ReadSettingsFile(tavrin::SettingsPath(), &warnings).Online());
    EXPECT_TRUE(warnings.empty()) << warnings[0];

    // Each mode adds a single read bit to 0600, the group's or the others', so either one alone
    // must warn. A failure prints them in decimal: 416 for 0640, 388 for 0604.
    for (mode_t mode : {mode_t(0640), mode_t(0604)}) {
        Write("[server]\nhost = 127.0.0.1:9\n", mode);
        warnings.clear();
        // Open permissions only warn; the host is still taken from the file.
        EXPECT_TRUE(tavrin::ReadSettingsFile(tavrin::SettingsPath(), &warnings).Online()) << "still used";
        ASSERT_EQ(warnings.size(), 1u) << mode;
        EXPECT_NE(warnings[0].find("can be read by other users"), std::string::npos) << warnings[0];
    }

    // Without XDG_CONFIG_HOME (or a relative one): HOME's .config.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // A relative XDG_CONFIG_HOME is passed over. HOME must be set where this runs.
    EXPECT_EQ(tavrin::SettingsPath(), std::string(std::getenv("HOME")) + "/.config/tavrin/settings.ini");
}

TEST_F(TavrinSettingsFile, StartUpHandsTheCaFileToTheHttpClient) {
    Write("[server]\nhost = planner.example.org\nca_file = /tmp/tavrin-test-ca.pem\n", 0600);
    ::testing::internal::CaptureStderr();
    // Reads the file at SettingsPath(), then makes it the current settings and passes ca_file on;
    // warnings go to stderr, which is why it is captured.
    tavrin::LoadSettings();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tavrin::CurrentSettings().host, "planner.example.org");
    EXPECT_EQ(kvplatform::HttpClientDefaults().caFile, "/tmp/tavrin-test-ca.pem");

    // This file has no ca_file, so the second load must also clear the path the first one handed
    // over.
    Write("[server]\nhost = http://planner.example.org\n", 0600);
    ::testing::internal::CaptureStderr();
    tavrin::LoadSettings();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warning: the setting host \"http://planner.example.org\""), std::string::npos) << err;
    EXPECT_FALSE(tavrin::CurrentSettings().Online());
    EXPECT_EQ(kvplatform::HttpClientDefaults().caFile, "");
}

}  // namespace
