#pragma once
// The smart-text code editor's reading of a code: its parts, the controls
// its panel holds, the panel's heading and row labels.
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::text {

// The code without its first and last character, split at every comma
// (empty parts kept, nothing trimmed). Part 0 is the kind.
std::vector<std::string> CodeParts(std::string_view code);
// "<" + the parts joined with "," + ">".
std::string JoinCode(const std::vector<std::string>& parts);

enum class BibleVariant { None, Range, Chapters, Verses };
// A Bible code's variant by its fields 5 and 6 (None for other kinds).
BibleVariant VariantOf(const std::vector<std::string>& parts);

// One control of the panel: a counter or a book drop-down and the field it
// edits.
struct EditorControl {
    bool book = false;
    int field = 0;
};
// The panel's controls in their order; none for an unknown kind (or a code
// with too few parts for its kind).
std::vector<EditorControl> ControlsFor(const std::vector<std::string>& parts);

// The heading by how the code begins ("" for none of the four kinds).
std::string HeadingFor(std::string_view code);
// The labels of the panel's two rows ("" for an unknown kind).
struct RowLabels {
    std::string first, second;
};
RowLabels LabelsFor(std::string_view code);

}  // namespace tavrin::text
