#include <gtest/gtest.h>
#include <string>

#include "runtime/core/version.h"

TEST(Version, BannerNamesTheRuntime)
{
    EXPECT_EQ(std::string(kv::RuntimeBanner()).rfind("Kelvane runtime", 0), 0u);
}
