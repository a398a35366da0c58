// Requests to Tavrin's server: the platform's HTTP client, installed by the
// platform's services with the settings file's CA file, reaches an HTTPS
// server on 127.0.0.1 that trusts only a throwaway CA, and the body it sends
// (the access key appended) arrives whole; the network trace and the
// failure report never print a body.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "app/settings/settings.h"
#include "platform/http_client.h"
#include "platform/platform.h"
#include "runtime/core/console.h"
#include "runtime/run/command_line.h"
#include "tests/support/capture_console.h"
#include "tests/support/https_test_server.h"

namespace {

constexpr const char* kKey = "Zq8-access-key-0123456789abcdefghijklmnopqrstuvwxyzABCD";

class ServerRequests : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_started = s_https.Start(); }
    static void TearDownTestSuite() { s_https.Stop(); }

    void SetUp() override {
        if (!s_started) GTEST_SKIP() << "openssl or the test server could not start";
        m_config = s_https.ca.dir + "config_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(m_config.c_str(), 0700);
        mkdir((m_config + "/tavrin").c_str(), 0700);
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
        const std::string path = tavrin::SettingsPath();
        std::ofstream(path) << "[server]\nhost = " << s_https.Host() << "\naccess_key = \"" << kKey
                            << "\"\nca_file = " << s_https.ca.CaFile() << "\n";
        chmod(path.c_str(), 0600);
        // The program's start-up, then the services the runtime's start
        // installs.
        tavrin::LoadSettings();
        kvplatform::InstallPlatformServices();
        m_saved = {dbg_csol, rel_csol};
        dbg_csol = rel_csol = &m_console;
    }
    void TearDown() override {
        if (!s_started) return;
        std::tie(dbg_csol, rel_csol) = m_saved;
        kvplatform::UninstallHttpClient();
        kvplatform::SetHttpClientDefaults({});
        g_DebugNetworkOutput = false;
        unsetenv("XDG_CONFIG_HOME");
    }

    // Posts `body` (the key appended) to `url` through the installed client
    // and waits until it was answered.
    void Post(const std::string& url, std::string body) {
        tavrin::CurrentSettings().AppendAccessKey(body);
        kvplatform::HttpClient* client = kvplatform::GetHttpClient();
        ASSERT_NE(client, nullptr);
        client->HttpPost(url.c_str(), body.c_str(), 1, 10000);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (client->Outstanding() > 0 && std::chrono::steady_clock::now() < deadline) {
            client->Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(client->Outstanding(), 0) << url;
    }

    static inline kvtest::RecordingHttpsServer s_https;
    static inline bool s_started = false;
    std::string m_config;
    kvtest::CaptureConsole m_console;
    std::pair<tagIConsole*, tagIConsole*> m_saved;
};

TEST_F(ServerRequests, BodyWithTheKeyReachesTheServerTrustedThroughTheCaFile) {
    ASSERT_TRUE(tavrin::CurrentSettings().Online());
    EXPECT_EQ(kvplatform::GetHttpClient() != nullptr, true);
    const std::string url = "https://" + tavrin::CurrentSettings().host + "/php/sync.php?";
    Post(url, "user=ann&records=3");
    const std::string recorded = s_https.Recorded();
    EXPECT_NE(recorded.find("\"path\": \"/php/sync.php?\""), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("\"body\": \"user=ann&records=3&key=" + std::string(kKey) + "\""), std::string::npos)
        << recorded;
}

TEST_F(ServerRequests, TraceAndFailureReportsNeverPrintTheBody) {
    g_DebugNetworkOutput = true;  // -networkdebug
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Answered, refused by name (the certificate is for 127.0.0.1 only), and
    // no one listening.
    Post("https://" + s_https.Host() + "/echo", "user=bob");
    Post("https://localhost:" + std::to_string(s_https.server.port) + "/echo", "user=bob");
    Post("https://127.0.0.1:1/echo", "user=bob");
    const std::string out = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(m_console.text.find("Download Error"), std::string::npos) << m_console.text;
    for (const std::string& text : {out, m_console.text}) {
        EXPECT_EQ(text.find(kKey), std::string::npos) << text;
        EXPECT_EQ(text.find("user=bob"), std::string::npos) << text;
    }
}

}  // namespace
