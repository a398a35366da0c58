// Smart-text markers: padding, numbering past numbers in use, the caret
// rule at a marker's edges (13 and 14 characters, and the 12-character form
// of a line broken at the leading blank) and the scan over stored codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text/smart_markers.h"

using namespace tavrin::text;

// Three digits is a minimum width, not a limit: 1000 makes the marker one character longer. Both
// sizes include the blank at each end.
TEST(SmartMarkers, PaddedNumbers) {
    EXPECT_EQ(MarkerFor(1), " SmCoDe[001] ");
    EXPECT_EQ(MarkerFor(10), " SmCoDe[010] ");
    EXPECT_EQ(MarkerFor(999).size(), 13u);
    EXPECT_EQ(MarkerFor(1000), " SmCoDe[1000] ");
    EXPECT_EQ(MarkerFor(1000).size(), 14u);
}

// The search starts at the given count and moves up past markers already in use, so a count of 2
// with 2 and 3 taken gives 4. Empty texts match nothing.
TEST(SmartMarkers, NumberingTakesTheNextFreeNumber) {
    EXPECT_EQ(FreeMarkerNumber(1, {}), 1);
    EXPECT_EQ(FreeMarkerNumber(3, {MarkerFor(1), MarkerFor(2)}), 3);
    // Object 1 was destroyed: the count 2 is object 2's number.
    EXPECT_EQ(FreeMarkerNumber(2, {MarkerFor(2)}), 3);
    EXPECT_EQ(FreeMarkerNumber(2, {MarkerFor(2), MarkerFor(3), ""}), 4);
}

// An offset at the start counts as inside, one at the end does not. For 13 and 14 characters, 5 in
// goes back to the start and 6 in goes on to the end; with 12 the turn comes one earlier, as the
// leading blank is absent.
TEST(SmartMarkers, CaretSkipsToTheNearerEdge) {
    struct Row {
        int64_t offset, start, length;
        std::optional<int64_t> expected;
    } rows[] = {
        {1, 2, 13, std::nullopt}, {2, 2, 13, 2},  {7, 2, 13, 2},   {8, 2, 13, 15},
        {14, 2, 13, 15},          {15, 2, 13, std::nullopt},         {20, 20, 12, 20},
        {24, 20, 12, 20},         {25, 20, 12, 32}, {31, 20, 12, 32}, {0, 0, 14, 0},
        {5, 0, 14, 0},            {6, 0, 14, 14},   {13, 0, 14, 14},  {14, 0, 14, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(SkipInMarker(r.offset, r.start, r.length), r.expected) << r.offset;
}

// A code opens at the last "<" before its ">", so an earlier stray one stays as text. The marker
// brings its own blanks, which is why two appear after "Read".
TEST(SmartMarkers, ConversionScan) {
    const auto valid = [](std::string_view c) { return c == "<range,1,10>" || c == "<basic,1,n,1>"; };
    struct Row {
        std::string text, expected;
        int made;
    } rows[] = {
        {"Read <range,1,10> today", "Read  SmCoDe[001]  today", 1},
        {"<basic,1,n,1> and <basic,1,n,1>", " SmCoDe[001]  and  SmCoDe[002] ", 2},
        {"a <b <basic,1,n,1> c", "a <b  SmCoDe[001]  c", 1},
        {"<basic,1,n> <Basic,1,n,1>", "<basic,1,n> <Basic,1,n,1>", 0},
        {"a < b", "a < b", 0},
        {"a > b", "a > b", 0},
        {"<range,1,10> then < open", " SmCoDe[001]  then < open", 1},
        {"é<range,1,10>ü", "é SmCoDe[001] ü", 1},
    };
    for (const Row& r : rows) {
        int made = 0;
        // The callback numbers markers from left to right and runs only for accepted groups, so
        // made also shows that a rejected group used up no number.
        const std::string out = ConvertCodes(r.text, valid, [&](std::string_view) { return MarkerFor(++made); });
        EXPECT_EQ(out, r.expected) << r.text;
        EXPECT_EQ(made, r.made) << r.text;
    }
}
