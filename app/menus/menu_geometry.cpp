/*
 * Turns menu lists, panel boxes, pointer positions and texts into plain results, keeping no state
 * between calls and drawing nothing. For a context menu, RightTexts comes first, PanelBoxes needs
 * its result, and the boxes then feed LevelAt, PanelRow and HoverRequest. Menus, right-hand texts
 * and boxes therefore share one index, and a path lists such indexes, one for each open level. The
 * slider, grid and toolbar functions stand apart from this chain.
 */
#include "app/menus/menu_geometry.h"

#include <algorithm>
#include <cmath>

#include "app/script_numbers.h"
#include "app/text/text_layout.h"

namespace tavrin::menus {

namespace {

struct CodeRow {
    const char* label;
    const char* code;
};
// Labels are matched character for character, so a menu entry spelled differently here yields no
// code and inserts nothing.
constexpr CodeRow kCodes[] = {
    {"1, 2, 3...", "<basic,1,n,1>"},
    {"A, B, C...", "<basic,1,A,1>"},
    {"a, b, c...", "<basic,1,a,1>"},
    {"I, II, III...", "<basic,1,I,1>"},
    {"i, ii, iii...", "<basic,1,i,1>"},
    {"1A, 1B, 2A...", "<loop,1,n,A,2>"},
    {"1a, 1b, 2a...", "<loop,1,n,a,2>"},
    {"1, 1, 2...", "<loop,1,n,repeat,2>"},
    {"1, 2, 1...", "<loop,1,n,loop,2>"},
    {"Page Ranges", "<range,1,10>"},
    {"Bible Range", "<bible,Genesis,1,Revelation,22,-1,-1>"},
    {"Bible Chapters", "<bible,Genesis,1,Revelation,22,1,-1>"},
    {"Bible Verses", "<bible,Genesis,1,Revelation,22,-1,10>"},
};

bool NamesSubMenu(const std::vector<Menu>& menus, const std::string& text) {
    // Starts at 1 so that an entry repeating the root's name gets no arrow.
    for (size_t m = 1; m < menus.size(); ++m)
        if (!menus[m].empty() && menus[m][0] == text) return true;
    return false;
}

}  // namespace

std::vector<std::vector<std::string>> RightTexts(const std::vector<Menu>& menus) {
    std::vector<std::vector<std::string>> right;
    for (const Menu& menu : menus) {
        std::vector<std::string> row;
        // The title gets an element too, which keeps right[m][j] beside menus[m][j]. A sub-menu's
        // own title receives ">", but it is not shown, as measuring and drawing start at element
        // 1.
        for (const std::string& e : menu) {
            if (e == "Cut")
                row.emplace_back("Ctrl+X");
            else if (e == "Copy")
                row.emplace_back("Ctrl+C");
            else if (e == "Paste")
                row.emplace_back("Ctrl+V");
            else if (e == "Select All")
                row.emplace_back("Ctrl+A");
            else
                row.emplace_back(NamesSubMenu(menus, e) ? ">" : "");
        }
        right.push_back(std::move(row));
    }
    return right;
}

std::vector<Box> PanelBoxes(const std::vector<Menu>& menus, const std::vector<std::vector<std::string>>& right,
                            double x, double y, double eh, const MeasureFn& width) {
    std::vector<Box> boxes;
    for (size_t m = 0; m < menus.size(); ++m) {
        double w = 0;
        for (size_t j = 1; j < menus[m].size(); ++j) {
            // The extra eh is the side padding. With eh 20, a text 60 wide and a right-hand part
            // 40 wide, the row needs 120.
            double e = width(menus[m][j]) + eh;
            if (j < right[m].size() && !right[m][j].empty()) e += width("     " + right[m][j]);
            w = std::max(w, e);
        }
        // The title takes no row: four elements at eh 20 give 60. The empty case is split off
        // because size() - 1 would wrap around.
        const double h = menus[m].empty() ? 0 : double(menus[m].size() - 1) * eh;
        boxes.push_back({x, y, w, h});
    }
    // Reads the parent's box as it stands, so a parent must come before its sub-menus in the list.
    // With a root at (100, 50), 120 wide, and eh 20, the sub-menu of entry 3 lands at (220, 90).
    for (size_t i = 1; i < menus.size(); ++i) {
        if (menus[i].empty()) continue;
        bool placed = false;
        for (size_t j = 0; j < menus.size() && !placed; ++j)
            for (size_t k = 1; k < menus[j].size() && !placed; ++k)
                if (menus[j][k] == menus[i][0]) {
                    boxes[i][0] = boxes[j][0] + boxes[j][2];
                    boxes[i][1] = boxes[j][1] + double(k - 1) * eh;
                    placed = true;
                }
    }
    return boxes;
}

// Leaving out the bottom edge matters to PanelRow: in a panel of three rows that edge would count
// as row 4.
bool InPanel(const Box& b, double px, double py) {
    return NumberAtMost(b[0], px) && NumberAtMost(px, b[0] + b[2]) && NumberAtMost(b[1], py) &&
           NumberLess(py, b[1] + b[3]);
}

// With the box at y 50 and eh 20, py 95 gives floor(45 / 20) + 1 = 3. A menu holding just its
// title still yields 1, which is past its end, so callers check the size.
int PanelRow(const Box& box, double py, double eh, int count) {
    const double r = std::floor((py - box[1]) / eh) + 1;
    return int(std::clamp(r, 1.0, double(std::max(1, count - 1))));
}

// Returns a position in the path, not a menu index; the caller looks up path[level]. Where panels
// overlap, the outer level wins.
int LevelAt(const std::vector<int>& path, const std::vector<Box>& boxes, double px, double py) {
    for (size_t i = 0; i < path.size(); ++i) {
        const int m = path[i];
        if (m >= 0 && size_t(m) < boxes.size() && InPanel(boxes[size_t(m)], px, py)) return int(i);
    }
    return -1;
}

// Works on its own copy of the request. With path {0, 2} and the pointer on a root entry that
// names menu 3, the request becomes {0, 3}; on a plain entry it becomes {0}, which asks for menu 2
// to close. The loop runs on after a hit, so where panels overlap the deeper level has the last
// word.
std::vector<int> HoverRequest(const std::vector<Menu>& menus, const std::vector<Box>& boxes,
                              const std::vector<int>& path, std::vector<int> request, double px, double py, double eh) {
    for (size_t i = 0; i < path.size(); ++i) {
        const int m = path[i];
        if (m < 0 || size_t(m) >= boxes.size() || size_t(m) >= menus.size()) continue;
        if (!InPanel(boxes[size_t(m)], px, py)) continue;
        if (request.size() >= i + 1) {
            request.assign(path.begin(), path.begin() + std::ptrdiff_t(i) + 1);
        } else {
            // The request can be shorter than the open path: after {0} was asked for, moving into
            // the still open panel of menu 2 brings back {0, 2}.
            request.resize(i + 1, 0);
            request[i] = path[i];
        }
        const Menu& menu = menus[size_t(m)];
        if (menu.size() < 2) continue;
        const int r = PanelRow(boxes[size_t(m)], py, eh, int(menu.size()));
        for (size_t k = 0; k < menus.size(); ++k)
            if (!menus[k].empty() && menus[k][0] == menu[size_t(r)]) {
                // The first match grows the request by one level; a later menu of the same title
                // overwrites that slot.
                request.resize(std::max(request.size(), i + 2), 0);
                request[i + 1] = int(k);
            }
    }
    return request;
}

std::string CodeForLabel(const std::string& label) {
    for (const CodeRow& row : kCodes)
        if (label == row.label) return row.code;
    return "";
}

// Edits in UTF-32 so that one offset is one code point. "abcdef" with offsets 4 and 1 and marker
// "X" loses "bcd" and becomes "aXef", caret 2. Offsets may come in either order and are clamped to
// the text.
Inserted InsertAtCaret(const std::string& text, int64_t c1, int64_t c2, const std::string& marker) {
    std::u32string t = text::FromUtf8(text);
    const auto clampOffset = [&](int64_t o) { return std::clamp<int64_t>(o, 0, int64_t(t.size())); };
    if (c1 != c2) {
        const int64_t from = clampOffset(std::min(c1, c2));
        const int64_t count = std::min<int64_t>(std::llabs(c2 - c1), int64_t(t.size()) - from);
        t.erase(size_t(from), size_t(count));
        c1 = from;
    }
    const std::u32string m = text::FromUtf8(marker);
    c1 = clampOffset(c1);
    t.insert(size_t(c1), m);
    return {text::ToUtf8(t), c1 + int64_t(m.size())};
}

// The snap applies to the fraction, not to the value. With x 0, w 120, increment 0.05 and range
// 0.5 to 2.5, px 31 gives 0.258, snapped to 0.25, hence 1.0. Both w and increment must be
// non-zero.
double SliderValue(double px, double x, double w, double increment, double lo, double hi) {
    double f = std::clamp((px - x) / w, 0.0, 1.0);
    f = std::floor(f / increment) * increment;
    return lo + f * (hi - lo);
}

bool MasterClears(int ticked, int rows) { return NumberAtLeast(double(ticked) / double(rows), 0.5); }

// Zero is tested first, so a grid without other rows shows no mark although ticked equals rows.
int MasterMark(int ticked, int rows) {
    if (ticked == 0) return 0;
    return ticked == rows ? 1 : 2;
}

// Slots are h wide with 10 between them. For x 0, w 500 and h 30, m = 2 gives 40 and m = -1 gives
// 460, which leaves 10 free at the right end.
double SlotLeft(double m, double x, double w, double h) {
    return NumberGreater(m, 0) ? x + (h + 10) * (m - 1) : x + w - (h + 10) * (-m);
}

bool InSlot(double px, double py, double left, double y, double h) {
    return NumberAtMost(left, px) && NumberLess(px, left + h) && NumberAtMost(y, py) && NumberAtMost(py, y + h);
}

// Widths 50 and 30 from x 10 give 10 and 80. The end of the last cell is not returned.
std::vector<double> TitleCells(const std::vector<double>& widths, double x) {
    std::vector<double> cells;
    double c = x;
    for (const double w : widths) {
        cells.push_back(c);
        c += w + 20;
    }
    return cells;
}

}  // namespace tavrin::menus
