/*
 * Splits a smart-text code into comma-separated parts and derives from its kind, and for Bible
 * codes from fields 5 and 6, what an editing panel shows. The field numbers from ControlsFor index
 * the list CodeParts returns, so a caller can overwrite those entries and rebuild the code with
 * JoinCode.
 */
#include "app/text/smart_editor.h"

#include "app/text/text_layout.h"

namespace tavrin::text {

namespace {

bool Begins(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

std::vector<std::string> CodeParts(std::string_view code) {
    std::u32string inner = FromUtf8(code);
    // A code shorter than two characters still yields one empty part, because the loop below also
    // closes a part at the end of the text.
    inner = inner.size() >= 2 ? inner.substr(1, inner.size() - 2) : std::u32string();
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i == inner.size() || inner[i] == U',') {
            parts.push_back(ToUtf8(std::u32string_view(inner).substr(from, i - from)));
            from = i + 1;
        }
    }
    return parts;
}

std::string JoinCode(const std::vector<std::string>& parts) {
    std::string out = "<";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out + ">";
}

BibleVariant VariantOf(const std::vector<std::string>& parts) {
    if (parts.empty() || parts[0] != "bible" || parts.size() < 7) return BibleVariant::None;
    if (parts[5] == "-1" && parts[6] == "-1") return BibleVariant::Range;
    // Field 5 is tested before field 6, so a code with both set counts as Chapters; "-1" and "2"
    // give Verses.
    if (parts[5] != "-1") return BibleVariant::Chapters;
    return BibleVariant::Verses;
}

std::vector<EditorControl> ControlsFor(const std::vector<std::string>& parts) {
    if (parts.empty()) return {};
    const std::string& kind = parts[0];
    // n is one more than the highest field index listed, so parts[field] stays in range for the
    // caller: a loop code needs 5 parts because it edits field 4.
    auto need = [&](size_t n, std::vector<EditorControl> c) {
        return parts.size() >= n ? c : std::vector<EditorControl>{};
    };
    if (kind == "basic") return need(4, {{false, 1}, {false, 3}});
    if (kind == "loop") return need(5, {{false, 1}, {false, 4}});
    if (kind == "range") return need(3, {{false, 1}, {false, 2}});
    switch (VariantOf(parts)) {
    case BibleVariant::Range:
        return {{true, 1}, {false, 2}, {true, 3}, {false, 4}};
    case BibleVariant::Chapters:
        return {{true, 1}, {false, 2}, {false, 5}};
    case BibleVariant::Verses:
        return {{true, 1}, {false, 2}, {false, 6}};
    case BibleVariant::None:
        break;
    }
    return {};
}

std::string HeadingFor(std::string_view code) {
    if (Begins(code, "<basic")) return "Increment";
    if (Begins(code, "<loop")) return "Loop";
    if (Begins(code, "<range")) return "Pages";
    if (Begins(code, "<bible")) return "Bible";
    return "";
}

RowLabels LabelsFor(std::string_view code) {
    const std::vector<std::string> parts = CodeParts(code);
    const std::string kind = parts.empty() ? "" : parts[0];
    if (kind == "basic") return {"Starting at: ", "Counting by: "};
    if (kind == "loop") return {"Starting at: ", "Loop size: "};
    if (kind == "range") return {"Starting at: ", "# of pages: "};
    if (kind == "bible") {
        // Reads the variant off the last seven characters, which for a seven-part code are fields
        // 5 and 6, as in VariantOf.
        const bool range = code.size() >= 7 && code.substr(code.size() - 7) == ",-1,-1>";
        return {"From: ", range ? "To: " : "Counting by: "};
    }
    return {};
}

}  // namespace tavrin::text
