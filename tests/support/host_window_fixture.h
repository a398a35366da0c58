#pragma once
// Whole runs through the program's entry in a window with a GL context, on
// an X server of the test suite's own (surfaces, views and passes are drawn).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/support/host_run_fixture.h"
#include "tests/support/window_fixture.h"

namespace hosttest {

class HostRunWindow : public HostRun {
protected:
    static void SetUpTestSuite() {
        windowtest::HoldSdlXLibrariesOpen();
        s_server = std::make_unique<xvfbtest::XvfbServer>();
    }
    static void TearDownTestSuite() { s_server.reset(); }
    void SetUp() override {
        HostRun::SetUp();
        ASSERT_TRUE(s_server && s_server->Ok()) << "Xvfb did not start";
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override {
        HostRun::TearDown();
        unsetenv("SDL_VIDEODRIVER");
    }
    static inline std::unique_ptr<xvfbtest::XvfbServer> s_server;
};

}  // namespace hosttest
