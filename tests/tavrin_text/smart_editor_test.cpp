// How the smart-text editor reads a code: its parts (empty ones kept), the
// controls of each kind and Bible variant, the heading and the row labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/text/smart_editor.h"

using namespace tavrin::text;

// Each expected control is a pair: whether it picks a book, and the index of the part it edits,
// with the kind at index 0. In the loop code, fields 1 and 4 are the start and the loop size.
TEST(SmartEditorCode, PartsControlsAndLabels) {
    // The empty style must stay as a part, or the final "1" would move from index 3 to 2.
    EXPECT_EQ(CodeParts("<basic,1,,1>"), (std::vector<std::string>{"basic", "1", "", "1"}));
    EXPECT_EQ(JoinCode({"loop", "1", "n", "A", "3"}), "<loop,1,n,A,3>");
    struct Case {
        const char* code;
        std::vector<std::pair<bool, int>> controls;
        const char *heading, *second;
    } cases[] = {
        {"<basic,1,n,1>", {{false, 1}, {false, 3}}, "Increment", "Counting by: "},
        {"<loop,1,n,A,2>", {{false, 1}, {false, 4}}, "Loop", "Loop size: "},
        {"<range,1,10>", {{false, 1}, {false, 2}}, "Pages", "# of pages: "},
        {"<bible,Genesis,1,Revelation,22,-1,-1>", {{true, 1}, {false, 2}, {true, 3}, {false, 4}}, "Bible", "To: "},
        {"<bible,Genesis,1,Revelation,22,2,-1>", {{true, 1}, {false, 2}, {false, 5}}, "Bible", "Counting by: "},
        {"<bible,Genesis,1,Revelation,22,-1,10>", {{true, 1}, {false, 2}, {false, 6}}, "Bible", "Counting by: "},
        {"<Basic,1,n,1>", {}, "", ""},
        {"<basic,1>", {}, "Increment", "Counting by: "},
    };
    // For Bible codes the second control follows parts 5 and 6: both -1 gives the end book and
    // chapter, otherwise the part that is not -1 is edited. A basic code with too few parts keeps
    // its heading and label but gets no controls.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        std::vector<std::pair<bool, int>> got;
        for (const EditorControl& e : ControlsFor(CodeParts(c.code))) got.push_back({e.book, e.field});
        EXPECT_EQ(got, c.controls);
        EXPECT_EQ(HeadingFor(c.code), c.heading);
        EXPECT_EQ(LabelsFor(c.code).second, c.second);
    }
}
