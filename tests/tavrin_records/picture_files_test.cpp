// The open dialog's filter as the browser build's accept list.
#include "app/records/picture_files.h"

#include <gtest/gtest.h>

namespace {

TEST(BrowserAcceptList, KeepsTheExtensionsAfterTheFirstBar) {
    const std::pair<const char*, const char*> cases[] = {
        {"Image|*.jpg;*.png", ".jpg,.png"},
        {"*.txt", ".txt"},           // no "|": the whole filter
        {"A|B|*.x;*.y", "B|.x,.y"},  // only up to the first "|"
        {"Image|", ""},
        {"", ""},
    };
    for (const auto& [filter, accept] : cases) EXPECT_EQ(tavrin::BrowserAcceptList(filter), accept) << filter;
}

}  // namespace
