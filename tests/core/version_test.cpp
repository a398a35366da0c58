/*
 * Prints the version banner into a local capture that stands in for rel_csol, puts the saved
 * console back, and then compares the captured text exactly.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/console.h"
#include "runtime/core/version.h"
#include "tests/support/capture_console.h"

using kvtest::CaptureConsole;

TEST(Version, BannerGoesToTheReleaseConsole) {
    CaptureConsole capture;
    tagIConsole* saved = rel_csol;
    rel_csol = &capture;
    PrintVersionBanner();
    rel_csol = saved;
    EXPECT_EQ(capture.text,
              "\n***************************************\n *     Kelvane v2026.0.0.32908    *\n"
              "***************************************\n");
}
