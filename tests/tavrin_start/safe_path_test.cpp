// The checked path builder: plain names pass, anything that could leave its
// folder or hide a file is refused.
#include "app/start/safe_path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A part is refused when it is empty, starts with a dot, or holds a slash, a backslash or a NUL.
// Only the leading dot counts: "x." and "a.b.c" pass. The NUL cases give their length, since a
// plain literal would end at the NUL.
TEST(SafePath, Parts) {
    const std::pair<std::string, bool> cases[] = {
        {"alice", true},
        {"calendar.events", true},
        {"a.b.c", true},
        {"Jürgen Müller", true},
        {"name with spaces", true},
        {"x.", true},
        {"-", true},
        {"", false},
        {".", false},
        {"..", false},
        {".hidden", false},
        {"a/b", false},
        {"/abs", false},
        {"trail/", false},
        {"a\\b", false},
        {"..\\x", false},
        {std::string("a\0b", 3), false},
        {std::string("\0", 1), false},
    };
    for (const auto& [part, ok] : cases) EXPECT_EQ(tavrin::IsSafePathPart(part), ok) << "'" << part << "'";
}

TEST(SafePath, Joining) {
    EXPECT_EQ(tavrin::CheckedPath({"alice", "calendar.events"}), "alice/calendar.events");
    EXPECT_EQ(tavrin::CheckedPath({"state.info"}), "state.info");
    EXPECT_EQ(tavrin::CheckedPath({"alice", "courses", "Maths.course"}), "alice/courses/Maths.course");
    // The second argument joins the parts and is not itself checked as one, so a backslash is
    // accepted here though no part may contain it.
    EXPECT_EQ(tavrin::CheckedPath({"a", "b"}, "\\"), "a\\b");
    // One refused part refuses the whole path.
    EXPECT_EQ(tavrin::CheckedPath({"..", "bob", "account.info"}), std::nullopt);
    EXPECT_EQ(tavrin::CheckedPath({"alice", "../bob"}), std::nullopt);
    EXPECT_EQ(tavrin::CheckedPath({"alice", ""}), std::nullopt);
    EXPECT_EQ(tavrin::CheckedPath({"", "x.txt"}), std::nullopt);
    // No parts at all is a refusal, not an empty path.
    EXPECT_EQ(tavrin::CheckedPath({}), std::nullopt);
}

TEST(SafePath, WholePaths) {
    EXPECT_TRUE(tavrin::IsSafePath("list_of_files.txt"));
    EXPECT_TRUE(tavrin::IsSafePath("alice/courses/Maths.course"));
    // The rule for parts holds between the slashes, so a leading, trailing or doubled slash fails
    // through the empty part it leaves.
    for (const char* path : {"", "/", "/abs", "trail/", "a//b", "../x", "alice/../bob", "a/./b", ".hidden", "a\\b"})
        EXPECT_FALSE(tavrin::IsSafePath(path)) << path;
    // Length 5 takes in the NUL and the "c" behind it; a check that stopped at the NUL would see
    // only "a/b".
    EXPECT_FALSE(tavrin::IsSafePath(std::string("a/b\0c", 5)));
}

}  // namespace
