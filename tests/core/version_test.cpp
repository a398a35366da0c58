#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/version.h"

namespace {
class CaptureConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char* format, ...) override
    {
        char text[512];
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(text, sizeof text, format, ap);
        va_end(ap);
        out += text;
    }
    std::string out;
};
} // namespace

TEST(Version, BannerGoesToTheReleaseConsole)
{
    CaptureConsole capture;
    tagIConsole* saved = rel_csol;
    rel_csol = &capture;
    PrintVersionBanner();
    rel_csol = saved;
    EXPECT_EQ(capture.out,
              "\n***************************************\n *     Kelvane v2026.0.0.32908    *\n"
              "***************************************\n");
}
