// The clipboard without SDL's video (headless): a text of this process,
// reached through the built-ins once the platform's services are installed.
#include "platform/clipboard.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"
#include "runtime/stdlib/window_functions.h"
#include "tests/support/builtin_call_support.h"

namespace {

using kvtest::OwnedValue;

TEST(Clipboard, HeadlessKeepsTheTextInProcess) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    const SVXWindowServices saved = g_WindowServices;
    kvplatform::InstallPlatformServices();
    ASSERT_EQ(g_WindowServices.clipboardGetText, kvplatform::ClipboardGetText);

    auto has = [] {
        OwnedValue r;
        F_ClipboardHasText(r.v, nullptr, nullptr, 0, nullptr);
        return r.Num();
    };
    // The text, or none when the result was left as it was set.
    auto get = [] {
        OwnedValue r;
        F_ClipboardGetText(r.v, nullptr, nullptr, 0, nullptr);
        return r.v.kind == VALUE_STRING ? std::optional<std::string>(r.Text()) : std::nullopt;
    };
    auto set = [](OwnedValue v) {
        OwnedValue r;
        F_ClipboardSetText(r.v, nullptr, nullptr, 1, &v.v);
    };
    EXPECT_EQ(has(), 0);
    EXPECT_EQ(get(), std::nullopt);
    set("planner ✓");
    EXPECT_EQ(has(), 1);
    EXPECT_EQ(get(), "planner ✓");
    set(42);  // texts of other values, as the runtime reads them
    EXPECT_EQ(get(), "42");
    set("");
    EXPECT_EQ(has(), 0);
    EXPECT_EQ(get(), std::nullopt);
    g_WindowServices = saved;
}

}  // namespace
