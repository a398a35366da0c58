#pragma once
// What the online application tests share around a run that talks to the
// recording HTTPS server: the console and the standard streams captured
// while the program runs, the process's HTTP client taken down after it,
// and the check that nothing printed holds a secret.
//
// Made before the harness starts; Attach() once it runs (its start-up sets
// the consoles); Finish() after the harness is gone gives all that was
// printed.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/records/server_text.h"
#include "platform/http_client.h"
#include "runtime/core/console.h"
#include "tests/support/capture_console.h"

namespace apptest {

class OnlineCapture {
public:
    OnlineCapture() : m_saved(dbg_csol, rel_csol) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
    }
    void Attach() { dbg_csol = rel_csol = &m_console; }
    std::string Finish() {
        std::tie(dbg_csol, rel_csol) = m_saved;
        // The run's HTTP client lives on in the process: it goes with the test.
        kvplatform::UninstallHttpClient();
        kvplatform::SetHttpClientDefaults({});
        return ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr() + "\n" +
               m_console.text;
    }

private:
    kvtest::CaptureConsole m_console;
    std::pair<tagIConsole*, tagIConsole*> m_saved;
};

// No secret, as typed or as escaped for the server, in `printed`.
inline void ExpectNoSecrets(const std::string& printed, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets)
        for (const std::string& form : {secret, tavrin::SafeForServer(secret)})
            EXPECT_EQ(printed.find(form), std::string::npos) << form;
}

// A run that asked the server to remove one file: the recorded requests
// hold `body` and no second "action=remove" request, none holds `absent`,
// and nothing printed holds a secret.
inline void ExpectOneRemoval(const std::string& recorded, const std::string& printed, const std::string& body,
                             const std::string& absent, const std::vector<std::string>& secrets) {
    EXPECT_NE(recorded.find(body), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find(absent), std::string::npos) << recorded;
    EXPECT_EQ(recorded.find("action=remove", recorded.find("action=remove") + 1), std::string::npos) << recorded;
    ExpectNoSecrets(printed, secrets);
}

}  // namespace apptest
