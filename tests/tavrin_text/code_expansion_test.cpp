// Smart-text code expansion: a table of codes per kind over several items,
// the grammar's failures, the scan's handling of stray and nested brackets,
// and bible codes served from the reading lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/smart_codes/code_expansion.h"
#include "tests/tavrin_text/reading_list_store.h"

using tavrin::ExpandSmartText;
using tavrintest::ReadingListStore;

namespace {

struct ItemsRow {
    const char* text;
    std::vector<std::string> items;  // for n = 1, 2, 3 ...
};

void ExpectItems(const ItemsRow& row, tavrin::BibleListHost* host = nullptr) {
    for (size_t i = 0; i < row.items.size(); ++i)
        EXPECT_EQ(ExpandSmartText(row.text, double(i + 1), false, host), row.items[i]) << row.text << " n=" << i + 1;
}

TEST(SmartTextExpansion, CodesOfEveryKind) {
    const ItemsRow rows[] = {
        {"Assignment <basic,1,n,1>", {"Assignment 1", "Assignment 2", "Assignment 3"}},
        {"<basic,1,A,1>", {"A", "B", "C"}},
        {"<basic,1,I,1>", {"I", "II", "III", "IV"}},
        {"<basic,1,i,1>", {"i", "ii", "iii"}},
        {"<basic,5,n,10>", {"5", "15", "25"}},
        {"<basic,0,n,0>", {"0", "0"}},
        {"<basic,1,numbers,1>", {"1", "2"}},
        {"<loop,1,n,a,2>", {"1a", "1b", "2a", "2b", "3a"}},
        {"<loop,1,n,A,2>", {"1A", "1B", "2A", "2B"}},
        {"<loop,1,I,i,3>", {"Ii", "Iii", "Iiii", "IIi"}},
        {"<loop,1,n,repeat,2>", {"1", "1", "2", "2", "3"}},
        {"<loop,1,n,loop,2>", {"1", "2", "1", "2", "1"}},
        {"<loop,1,i,repeat,3>", {"1", "1", "1", "2"}},
        {"<loop,7,x,loop,3>", {"7", "8", "9", "7"}},
        {"<range,1,10>", {"1-10", "11-20", "21-30"}},
        {"pages <range,5,1>.", {"pages 5-5.", "pages 6-6."}},
        // An unknown or empty style gives nothing, so the code is removed.
        {"[<basic,1,x,1>]", {"[]", "[]"}},
        {"[<basic,1,,1>]", {"[]"}},
        {"[<loop,1,,,2>]", {"[]"}},
        {"<basic,1,n,1> and <range,1,10>!", {"1 and 1-10!", "2 and 11-20!"}},
    };
    for (const ItemsRow& row : rows) ExpectItems(row);
}

TEST(SmartTextExpansion, GroupsThatAreNoCodeStayAsTyped) {
    const char* unchanged[] = {
        "<Basic,1,n,1>", "< basic,1,n,1>", "<basic ,1,n,1>", "<basic,,n,1>", "<basic,-1,n,1>", "<basic, 1,n,1>",
        "<basic,1.5,n,1>", "<basic,1,n,>", "<basic,1,n,x>", "<basic,1,n>", "<basic,1,n,1,1>", "<loop,1,n,a>",
        "<loop,1,n,a,0>", "<loop,1,n,repeat,0>", "<loop,1,n,loop,000>", "<loop,,n,a,2>", "<loop,1,n,a,2,>",
        "<range,1>", "<range,1,10,1>", "<range,a,10>", "<range,1,+10>", "<>", "<,>", "<bible>",
        "plain text", "a > b", "text with < and no close", "",
    };
    for (const char* text : unchanged)
        for (double n : {1.0, 2.0, 7.0}) EXPECT_EQ(ExpandSmartText(text, n, false), text) << text;
}

TEST(SmartTextExpansion, StrayAndNestedBrackets) {
    EXPECT_EQ(ExpandSmartText("a < b <basic,1,n,1>", 1, false), "a < b 1");
    EXPECT_EQ(ExpandSmartText("<basic,<basic,1,n,1>,n,1>", 1, false), "<basic,1,n,1>");
    EXPECT_EQ(ExpandSmartText("x > <basic,1,n,1> > y", 3, false), "x > 3 > y");
    EXPECT_EQ(ExpandSmartText("<basic,1,n,1> <basic,1,n,1", 2, false), "2 <basic,1,n,1");
    EXPECT_EQ(ExpandSmartText("<<<basic,1,n,1>>>", 2, false), "<<2>>");
    // An expansion that holds brackets is not scanned again.
    EXPECT_EQ(ExpandSmartText("<basic,1,n,1><range,1,2>", 1, false), "11-2");
}

TEST(SmartTextExpansion, OnlyFirstExaminesTheFirstBracket) {
    const char* text = "<basic,1,n,1> and <basic,1,n,1>";
    EXPECT_EQ(ExpandSmartText(text, 2, true), "2 and <basic,1,n,1>");
    EXPECT_EQ(ExpandSmartText(text, 2, false), "2 and 2");
    // The first "<" opens a group that is no code: nothing else is examined.
    EXPECT_EQ(ExpandSmartText("a < b <basic,1,n,1>", 1, true), "a < b <basic,1,n,1>");
    // The text-field conversion's test of one group.
    EXPECT_NE(ExpandSmartText("<range,1,10>", 1, true), "<range,1,10>");
    EXPECT_EQ(ExpandSmartText("<range,1,x>", 1, true), "<range,1,x>");
}

TEST(SmartTextExpansion, EveryOfferedCodeExpands) {
    ReadingListStore lists;
    lists.generators.resize(1);
    for (std::string_view code : tavrin::kOfferedSmartCodes)
        EXPECT_NE(ExpandSmartText(code, 1, true, &lists), code) << code;
}

const char* kVersesCode = "<bible,Genesis,1,Revelation,22,-1,10>";
const char* kVersesKey = "bible,Genesis,1,Revelation,22,-1,10";

TEST(SmartTextExpansion, BibleCodeFillsTheGeneratorListOnce) {
    ReadingListStore lists;
    lists.generators = {{"bible,other"}, {}};
    lists.itemCount = 3;
    ExpectItems({kVersesCode, {"Genesis 1:1-10", "Genesis 1:11-20", "Genesis 1:21-30", kVersesCode}}, &lists);
    EXPECT_EQ(lists.fills, 2);  // both editors, at the first item only
    ASSERT_EQ(lists.generators[1].size(), 4u);
    EXPECT_EQ(lists.generators[1][0], kVersesKey);
}

TEST(SmartTextExpansion, BibleCodeReadsASmartTextListFirst) {
    ReadingListStore lists;
    lists.smartText = {{"bible,other", "wrong"}, {kVersesKey, "first", "second"}};
    lists.generators = {{}};
    ExpectItems({kVersesCode, {"first", "second", kVersesCode}}, &lists);
    EXPECT_EQ(lists.fills, 0);
    // A generator list keyed by the code serves it whatever it holds.
    lists.smartText.clear();
    lists.generators = {{kVersesKey, "kept"}};
    ExpectItems({kVersesCode, {"kept", kVersesCode}}, &lists);
    EXPECT_EQ(lists.fills, 0);
}

TEST(SmartTextExpansion, BibleCodesThatStayAsTyped) {
    ReadingListStore lists;
    lists.generators = {{}};
    // No host, or no generator editor: no list to read.
    EXPECT_EQ(ExpandSmartText(kVersesCode, 1, false), kVersesCode);
    ReadingListStore none;
    EXPECT_EQ(ExpandSmartText(kVersesCode, 1, false, &none), kVersesCode);
    // Chapters that are no digits, wrong field counts: not even a fill.
    for (const char* text : {"<bible,Genesis,x,Revelation,22,-1,10>", "<bible,Genesis,1,Revelation,,-1,10>",
                             "<bible,Genesis,1,Revelation,22,-1>", "<bible,Genesis,1,Revelation,22,-1,10,1>"})
        EXPECT_EQ(ExpandSmartText(text, 1, false, &lists), text);
    EXPECT_EQ(lists.fills, 0);
    // A book the table lacks: the list keeps its key and the code stays.
    const char* psalm = "<bible,Psalm,1,Revelation,22,-1,10>";
    EXPECT_EQ(ExpandSmartText(psalm, 1, false, &lists), psalm);
    EXPECT_EQ(lists.generators[0], tavrintest::List{"bible,Psalm,1,Revelation,22,-1,10"});
    // No preview (count 0): the list holds only its key.
    lists.itemCount = 0;
    EXPECT_EQ(ExpandSmartText(kVersesCode, 1, false, &lists), kVersesCode);
    EXPECT_EQ(lists.generators[0], tavrintest::List{kVersesKey});
}

TEST(SmartTextExpansion, TwoBibleCodesRebuildInTurn) {
    ReadingListStore lists;
    lists.generators = {{}};
    lists.itemCount = 2;
    EXPECT_EQ(ExpandSmartText("<bible,Genesis,1,Revelation,22,1,-1>; <bible,Exodus,1,Revelation,22,1,-1>", 2, false,
                              &lists),
              "Genesis 2; Exodus 2");
    EXPECT_EQ(lists.fills, 2);
}

}  // namespace
