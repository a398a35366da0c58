// The Progress and Grades tabs' course walk and hover box (tabs_shared.h).
#include <algorithm>

#include "app/code.h"
#include "app/dashboard/tabs_shared.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"

namespace tavrin::dashboard {

using tavrin::windows::Elem;
using tavrin::windows::Length;
using tavrin::windows::Num;
using tavrin::windows::Text;

// Walks students, then their files, reading each file only when its turn comes. The CourseFile
// given to `visit` holds references to this loop's locals, so a visitor must copy whatever it
// keeps after returning.
void ForEachCourse(CInstance* self, CInstance* other, const std::function<void(const CourseFile&)>& visit) {
    constexpr std::string_view kCourse = ".course";
    for (const Student& s : ShownStudents(self, other)) {
        const VXRValue files = KVL_CALL_SCRIPT(sc_load_ccs_files, s.folder.c_str());
        for (int i = 0, n = Length(files); i < n; ++i) {
            const std::string path = Text(Elem(files, i));
            // The size test must come first: with a path shorter than the suffix the unsigned
            // subtraction would wrap and `compare` would throw. For "a.course", 8 - 7 = 1, so the
            // comparison starts at the dot; the match is case-sensitive.
            if (path.size() < kCourse.size() || path.compare(path.size() - kCourse.size(), kCourse.size(), kCourse) != 0)
                continue;
            const std::string text = tavrin::ReadFirstLine(self, other, path);
            const tavrin::CourseRead read = tavrin::ReadCourse(text, true);
            if (!read.isObject) continue;
            // Leaves only the inner loop; the walk goes on with the next student.
            if (!read.hasSettings) break;
            // A course without `main` is still visited, with an empty name.
            const std::string name =
                read.main ? tavrin::SafeForServerReverse(tavrin::TextOrEmpty(read.main->name)) : std::string();
            const VXRValue colour = KnownColour(self, other, path).value_or(TAVRIN_FIELD_OR(s.record, color, 0.0));
            visit(CourseFile{s, path, name, colour, read, text});
        }
    }
}

namespace {

bool TooltipAllowed(CInstance* self, [[maybe_unused]] CInstance* other) {
    if (Flag(KVL_CALL(instance_exists, double(assets::object::ob_calendar_course_selector_settings)))) return false;
    if (!Flag(KVL_CALL_SCRIPT(sc_mouse))) return false;
    // Both conditions must hold to block the tooltip; a room exactly as wide as the threshold
    // still allows it.
    return !(Flag(KVL_GLOBAL(calendar_course_selector_show).Get()) &&
             KVL_BUILTIN(room_width).AsReal() < Num(KVL_GLOBAL(calendar_course_selector_show_room_width).Get()));
}

void DrawHoverBox(CInstance* self, [[maybe_unused]] CInstance* other, const HoverTip& tip) {
    const char* text = tip.text.c_str();
    const double e = E(self);
    const double bw = std::min(Num(KVL_CALL(string_width, text)) + 10, 25 * e);
    // Measured with the final width, because the wrapping decides the height. With e = 20 the cap
    // is 500: a 480 wide text gets a 490 box, a 700 wide one gets 500 and wraps.
    const double bh = Num(KVL_CALL(string_height_ext, text, -1, bw));
    // In a room 800 wide, a 200 wide box with the pointer at 700 starts at 600, not 710.
    const double bx = std::min(Num(KVL_BUILTIN(mouse_x).Get()) + 10, KVL_BUILTIN(room_width).AsReal() - bw);
    const double by = std::min(Num(KVL_BUILTIN(mouse_y).Get()) + 10, KVL_BUILTIN(room_height).AsReal() - bh);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, bx, by, bx + bw, by + bh, false);
    KVL_CALL(draw_set_colour, tip.colour);
    // The outline follows the fill, which would otherwise paint over it.
    KVL_CALL(draw_rectangle, bx, by, bx + bw, by + bh, true);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_text_ext, bx + 5, by, text, -1, bw);
}

}  // namespace

void DrawAreaTooltip(CInstance* self, CInstance* other, const HoverHit& hit,
                     const std::function<HoverTip(int row)>& tip) {
    if (!TooltipAllowed(self, other)) return;
    // Without `area_drawn` the empty array makes the loop draw nothing.
    const VXRValue area = TAVRIN_SELF_OR(area_drawn, kvl::Array{});
    const double px = KVL_BUILTIN(x).AsReal(), py = KVL_BUILTIN(y).AsReal();
    const double mx = Num(KVL_BUILTIN(mouse_x).Get()), my = Num(KVL_BUILTIN(mouse_y).Get());
    for (int k = 0, n = Length(area); k < n; ++k) {
        const int row = hit(Elem(area, k), mx, my, px, py);
        if (row < 0) continue;
        // `tip` runs only for the row that was hit, so no text is built for the other entries.
        DrawHoverBox(self, other, tip(row));
        return;
    }
}

}  // namespace tavrin::dashboard
