// The full window, ob_window, in its window rooms: the overlay request that
// enters a window room over a picture of the screen left, the window's
// creation (size and corner per room, footer buttons, the settings page
// list, the requests sent on opening), its size and corner again when the
// room changes size (window_refit.h), its page switch, recolouring and
// arrangement (user events 1, 2 and 3), and its drawing: the dimmed
// picture, the frame with its title bar and close box, and the texts of
// each room's pages. The page controls are built in window_pages.cpp,
// polled in window_step.cpp and committed in window_commit.cpp.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/layout/published_list_request.h"
#include "app/records/server_text.h"
#include "app/text/text_layout.h"
#include "app/widgets/checkbox_pictures.h"
#include "app/windows/course_pages.h"
#include "app/windows/question_bodies.h"
#include "app/windows/window_refit.h"
#include "app/windows/window_shared.h"

namespace {

using namespace tavrin::windows;
using assets::object::ob_persistent;

constexpr double kCloseHover = 200;      // red
constexpr double kCatchUpPanel = 200;    // red
constexpr double kGripColor = 0x404040;  // dark grey
// The width a page keeps clear at its right for its scroll bar (the bar's
// 20 and its gap), whether it scrolls or not.
constexpr double kPageBarRoom = 24;

double E() { return Num(::kvl::Global(kvlv_event_height_max).Get()); }
double M() { return Num(::kvl::Global(kvlv_height_mid).Get()); }
int Room(CInstance* self) { return int(KVL_BUILTIN(room).AsReal()); }

// Instance `id`'s number variable, 0 while unset or when it is gone.
#define IDNUM(id, name) (Live(self, other, (id)) ? Num(TAVRIN_FIELD_OR((id), name, 0.0)) : 0.0)
// The same whether the instance is active or not (a page's control
// scrolled out of its band is deactivated).
#define PRESENTNUM(id, name) (Present(id) ? Num(TAVRIN_FIELD_OR((id), name, 0.0)) : 0.0)
#define SELFID(name) VXRValue(TAVRIN_SELF_OR(name, kNoone))

void Place(CInstance* self, CInstance* other, const VXRValue& id, double x, double y) {
    if (!Live(self, other, id)) return;
    KVL_FIELD(id, x) = x;
    KVL_FIELD(id, y) = y;
}

// A footer button made by the window (every window room but the about box).
VXRValue MakeFooterButton(CInstance* self, CInstance* other, const char* text) {
    const VXRValue b = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_button));
    KVL_FIELD(b, text) = text;
    KVL_FIELD(b, color) = KVL_SELF(color).Get();
    KVL_FIELD(b, h) = M();
    return b;
}

// The settings page list: the pages this account is offered.
VXRValue MakePageList(CInstance* self, CInstance* other) {
    const VXRValue list = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_text_list));
    const VXRValue accounts = KVL_GLOBAL(accounts);
    const VXRValue permissions = KVL_GLOBAL(permissions);
    PageListInputs in;
    in.student = bool(Num(Elem(Elem(accounts, 0), 2)) > 0.5);
    in.loadedStudentFromTeacher = Num(KVL_GLOBAL(loaded_student_from_teacher).Get()) > 0.5;
    in.permission3 = Num(Elem(permissions, 3)) > 0.5;
    in.permission4 = Num(Elem(permissions, 4)) > 0.5;
    in.panelRows = Length(TAVRIN_FIELD_OR(double(ob_persistent), temp_list_of_ccs_ordered, 0.0)) > 0;
    const double listW = KVL_CALL(string_width, "Student Permissions").AsReal() + 10;
    const double listH = Num(KVL_SELF(h).Get()) - M() - 10;
    KVL_WITH(list) {
        KVL_SELF(w) = listW;
        KVL_SELF(h) = listH;
        int i = 0;
        for (const std::string& page : SettingsPages(in)) KVL_SELF(items)[i++] = page.c_str();
        KVL_SELF(selected) = 0.0;
    }
    return list;
}

// ---- Page switch (user event 1) ----------------------------------------------

constexpr const char* kPages[] = {kPageUi, kPageTime, kPageSkew, kPageGrading, kPageShare, kPagePermissions};

// The controls of `page`, in the order they are activated.
std::vector<VXRValue> PageControls(CInstance* self, [[maybe_unused]] CInstance* other, const std::string& page) {
    std::vector<VXRValue> ids;
    const auto all = [&](const VXRValue& array) {
        for (int i = 0, n = Length(array); i < n; ++i) ids.push_back(array[i]);
    };
    if (page == kPageUi) {
        ids = {SELFID(accent_color_id), SELFID(font_size_id), SELFID(gamify_id),
               SELFID(dark_mode_id),    SELFID(terminology_id), SELFID(terminology_info_id)};
    } else if (page == kPageTime) {
        ids = {SELFID(weekday_id), SELFID(min_time_slot_id), SELFID(min_time_slot_info_id)};
        const VXRValue enabled = SELFID(break_enabled_id), duration = SELFID(break_duration_id),
                       start = SELFID(break_start_time_id);
        for (int i = 0; i < 3; ++i) ids.insert(ids.end(), {Elem(enabled, i), Elem(duration, i), Elem(start, i)});
        ids.insert(ids.end(), {SELFID(school_start_time_id), SELFID(school_end_time_id), SELFID(school_time_info_id)});
    } else if (page == kPageSkew) {
        ids = {SELFID(skew_path_year_id), SELFID(skew_path_course_id), SELFID(skew_path_week_id),
               SELFID(skew_path_info_id)};
    } else if (page == kPageGrading) {
        const VXRValue grades = SELFID(grades_id);
        ids.push_back(grades);
        const VXRValue rows = tavrin::IsIndexValue(grades) && grades.AsReal() >= 0
                                  ? TAVRIN_FIELD_OR(grades, array_of_ranges_ids, 0.0)
                                  : VXRValue();
        for (int i = 0, n = Length(rows); i < n; ++i)
            for (int c = 0; c < 3; ++c) ids.push_back(Elem(rows[i], c));
    } else if (page == kPageShare) {
        all(SELFID(share_calendar_ids));
        ids.push_back(SELFID(share_calendar_button_id));
    } else if (page == kPagePermissions) {
        all(SELFID(permissions_id));
    }
    return ids;
}

bool IsInstanceId(const VXRValue& id) { return tavrin::IsIndexValue(id) && id.AsReal() >= 0; }

// ---- Recolouring (user event 2) ----------------------------------------------

void Recolour(CInstance* self, CInstance* other) {
    const VXRValue primary = KVL_GLOBAL(primary), inverse = KVL_GLOBAL(primary_inverse), accent = KVL_GLOBAL(accent);
    const VXRValue color = KVL_SELF(color);
    const VXRValue windowColor = TAVRIN_FIELD_OR(double(ob_persistent), window_color, accent);
    const auto each = [&](const VXRValue& id, auto&& set) {
        if (Live(self, other, id)) KVL_WITH(id) set(self);
    };
    for (const VXRValue& b : {SELFID(button_0), SELFID(button_1)})
        each(b, [&](CInstance* self) { KVL_SELF(color) = color; });
    each(SELFID(navigation_id), [&](CInstance* self) {
        KVL_SELF(color_accent) = accent;
        KVL_SELF(update) = true;
    });
    const VXRValue hue = KVL_CALL(color_get_hue, accent);
    const VXRValue saturation = KVL_GLOBAL(accent_saturation), value = KVL_GLOBAL(accent_value);
    each(SELFID(accent_color_id), [&](CInstance* self) {
        KVL_SELF(color_background) = primary;
        KVL_SELF(hue) = hue;
        KVL_SELF(saturation) = saturation;
        KVL_SELF(value) = value;
        KVL_SELF(selection_color) = inverse;
        KVL_SELF(update) = true;
    });
    const auto field = [&](CInstance* self) {  // counters and text fields
        KVL_SELF(color) = primary;
        KVL_SELF(color_accent) = accent;
        KVL_SELF(update) = true;
    };
    const auto box = [&](const VXRValue& accentOfBox) {
        return [&, accentOfBox](CInstance* self) {
            KVL_SELF(color) = inverse;
            KVL_SELF(color_accent) = accentOfBox;
            KVL_SELF(background) = primary;
            KVL_SELF(update) = true;
        };
    };
    const auto tip = [&](CInstance* self) { KVL_SELF(color) = accent; };
    const auto picker = [&](CInstance* self) {
        KVL_SELF(color) = primary;
        KVL_SELF(color_accent) = color;
    };
    each(SELFID(font_size_id), field);
    each(SELFID(gamify_id), box(windowColor));
    each(SELFID(dark_mode_id), box(windowColor));
    each(SELFID(terminology_id), [&](CInstance* self) {
        field(self);
        KVL_SELF(color_text) = inverse;
    });
    each(SELFID(terminology_info_id), tip);
    // The weekday boxes take the colours only: their ticks are the user's
    // until the window commits or closes.
    const VXRValue letters = KVL_GLOBAL(weekday_letter);
    each(SELFID(weekday_id), [&](CInstance* self) {
        for (int i = 0; i < 7; ++i) {
            KVL_SELF(boxes)[i][1] = Elem(letters, i);
            KVL_SELF(boxes)[i][2] = windowColor;
        }
        KVL_SELF(update) = true;
    });
    each(SELFID(school_start_time_id), picker);
    each(SELFID(school_end_time_id), picker);
    each(SELFID(school_time_info_id), tip);
    each(SELFID(min_time_slot_info_id), tip);
    each(SELFID(min_time_slot_id), field);
    for (int i = 0; i < 3; ++i) {
        each(Elem(SELFID(break_enabled_id), i), box(color));
        each(Elem(SELFID(break_duration_id), i), field);
        each(Elem(SELFID(break_start_time_id), i), picker);
    }
    for (const VXRValue& id : {SELFID(skew_path_year_id), SELFID(skew_path_course_id), SELFID(skew_path_week_id)})
        each(id, [&](CInstance* self) { KVL_SELF(color_accent) = accent; });
    each(SELFID(skew_path_info_id), tip);
    const VXRValue grades = SELFID(grades_id);
    const VXRValue rows = Live(self, other, grades) ? TAVRIN_FIELD_OR(grades, array_of_ranges_ids, 0.0) : VXRValue();
    for (int i = 0, n = Length(rows); i < n; ++i) {
        each(Elem(rows[i], 0), field);
        each(Elem(rows[i], 1), field);
        each(Elem(rows[i], 2), [&](CInstance* self) {
            field(self);
            KVL_SELF(color_text) = inverse;
        });
    }
    const VXRValue share = SELFID(share_calendar_ids);
    for (int i = 0, n = Length(share); i < n; ++i)
        each(share[i], [&](CInstance* self) {
            KVL_SELF(color) = inverse;
            KVL_SELF(background) = primary;
            KVL_SELF(update) = true;
        });
    each(SELFID(share_calendar_button_id), [&](CInstance* self) { KVL_SELF(color) = accent; });
    const VXRValue permissions = SELFID(permissions_id);
    for (int i = 0, n = Length(permissions); i < n; ++i) each(permissions[i], box(color));
}

// ---- Arrangement (user event 3) ----------------------------------------------

// The pages' opening paragraphs, drawn above their controls.
std::string TimeParagraph(const std::string& word) {
    return "These settings apply across all aspects of Tavrin for this student. Default values can be changed "
           "on a per-" +
           word + " basis when you edit a " + word + ".";
}
constexpr const char* kSkewParagraph =
    "Skewing your workload allows you to adjust how much work you want to do throughout the year rather "
    "than having the same amount of work every day. Here are some examples of how you can use this "
    "feature:\n - Start the week off hard but relax a bit more on Fridays\n - Decrease the amount of "
    "school work in the month of December to accommodate an inevitably busy month\n - Skew the "
    "workload towards the beginning of a course so that you won't feel as stressed towards the end";

std::string CourseWordLower(CInstance* self, CInstance* other) {
    return Text(KVL_CALL(string_lower, KVL_CALL(string, TAVRIN_SELF_OR(terminology_course, ""))));
}

struct Frame {
    double x, y, w, h;
};

constexpr const char* kPermissionsParagraph =
    "By enabling these features you are allowing the student to modify these aspects of Tavrin on their "
    "own. When they are disabled only you will have control over those features.";

constexpr const char* kSlotLabel = "Minimum time slot to do school work in minutes:";

// The height the minimum time slot's label takes at the page's width: a
// row, and the lines it wraps onto beyond its first.
double SlotLabelHeight(CInstance* self, CInstance* other, double wrap) {
    return E() + std::max(0.0, KVL_CALL(string_height_ext, kSlotLabel, -1, wrap).AsReal() -
                                   KVL_CALL(string_height, kSlotLabel).AsReal());
}

Frame WindowFrame(CInstance* self) {
    return {KVL_BUILTIN(x).AsReal(), KVL_BUILTIN(y).AsReal(), Num(KVL_SELF(w).Get()), Num(KVL_SELF(h).Get())};
}

// The pages' controls placed for the page scrolled by `o` pixels (0 or
// less): the navigation list stays, every page moves up by -o.
void PlacePages(CInstance* self, CInstance* other, const Frame& window, double o) {
    const double e = E(), m = M();
    const VXRValue nav = SELFID(navigation_id);
    Place(self, other, nav, std::floor(window.x) + 5, std::floor(window.y + m + 5));
    const Frame f{window.x, window.y + o, window.w, window.h};
    const double lx = IDNUM(nav, x), ly = IDNUM(nav, y) + o, lw = IDNUM(nav, w);

    // User interface.
    const VXRValue accent = SELFID(accent_color_id), font = SELFID(font_size_id), gamify = SELFID(gamify_id),
                   dark = SELFID(dark_mode_id), word = SELFID(terminology_id), wordInfo = SELFID(terminology_info_id);
    const double cx = std::floor(lx + lw + 5);
    Place(self, other, accent, cx, ly + 3 * e);
    Place(self, other, font, cx, IDNUM(accent, y) + IDNUM(accent, h) + e + 5);
    Place(self, other, gamify, cx, std::floor(IDNUM(font, y) + IDNUM(font, h) + 10));
    Place(self, other, dark, cx, std::floor(IDNUM(gamify, y) + IDNUM(gamify, h) + 10));
    Place(self, other, word, cx, IDNUM(dark, y) + IDNUM(dark, h) + e + 5);
    Place(self, other, wordInfo, std::floor(IDNUM(word, x) + IDNUM(word, w) + 5), IDNUM(word, y));

    // Global time settings.
    const VXRValue days = SELFID(weekday_id), start = SELFID(school_start_time_id),
                   end = SELFID(school_end_time_id), hoursInfo = SELFID(school_time_info_id),
                   slot = SELFID(min_time_slot_id), slotInfo = SELFID(min_time_slot_info_id);
    const double c = lx + lw + 5;
    // A page's first control stands below its paragraph's last line, which
    // a narrower window (capped to a small room) wraps onto more lines.
    const double barW = Num(TAVRIN_SELF_OR(page_scrolls, false)) > 0.5 ? IDNUM(SELFID(page_scrollbar_id), w) + 4 : 0.0;
    const double wrap = window.w - lw - 15 - barW;
    const auto below = [&](const std::string& paragraph) {
        return std::ceil(ly + KVL_CALL(string_height_ext, paragraph.c_str(), -1, wrap).AsReal() + e);
    };
    Place(self, other, days, c, std::max(ly + 4 * e, below(TimeParagraph(CourseWordLower(self, other)))));
    Place(self, other, start, std::floor(c + IDNUM(start, w_min) / 2), IDNUM(days, y) + IDNUM(days, h) + 2 * e + 5);
    Place(self, other, end, IDNUM(start, x) + IDNUM(start, w_min) + KVL_CALL(string_width, " - ").AsReal(),
          IDNUM(start, y));
    Place(self, other, hoursInfo, std::floor(IDNUM(end, x) + IDNUM(end, w_min) + 5), IDNUM(end, y));
    const bool open = IDNUM(start, mode) > 0 || IDNUM(end, mode) > 0;
    // The counter under its label, which wraps to the page's width.
    Place(self, other, slot, c,
          IDNUM(end, y) + IDNUM(end, h_min) + SlotLabelHeight(self, other, wrap) + 5 +
              (open ? IDNUM(end, h_gap) + IDNUM(end, h) : 0));
    Place(self, other, slotInfo, std::floor(IDNUM(slot, x) + IDNUM(slot, w) + 5), IDNUM(slot, y));
    // The break columns side by side; a column that would run past the
    // page's right edge (a window capped to a narrow room, a large font)
    // starts a row of its own under the columns before it.
    const double right = std::floor(window.x + window.w - 5 - kPageBarRoom);
    double offset = 0, rowY = IDNUM(slot, y) + IDNUM(slot, h) + e + 5, rowEnd = rowY;
    for (int i = 0; i < 3; ++i) {
        const VXRValue enabled = Elem(SELFID(break_enabled_id), i), duration = Elem(SELFID(break_duration_id), i),
                       pick = Elem(SELFID(break_start_time_id), i);
        const double columnW =
            std::max({IDNUM(pick, w_min) / 2 + IDNUM(pick, w), IDNUM(enabled, w), IDNUM(duration, w)});
        if (offset > 0 && c + offset + columnW > right) {
            offset = 0;
            rowY = rowEnd + e + 5;
        }
        Place(self, other, enabled, c + offset, rowY);
        Place(self, other, duration, c + offset, IDNUM(enabled, y) + IDNUM(enabled, h) + e + 5);
        Place(self, other, pick, c + offset + IDNUM(pick, w_min) / 2, IDNUM(duration, y) + IDNUM(duration, h) + e + 5);
        const bool opened = IDNUM(pick, mode) > 0;
        rowEnd = std::max(rowEnd, IDNUM(pick, y) + IDNUM(pick, h_min) + (opened ? IDNUM(pick, h_gap) + IDNUM(pick, h) : 0));
        offset += IDNUM(pick, w) + 10;
    }

    // Skew workload.
    const VXRValue year = SELFID(skew_path_year_id), course = SELFID(skew_path_course_id),
                   week = SELFID(skew_path_week_id), skewInfo = SELFID(skew_path_info_id);
    const double p = KVL_CALL(string_width, "+50%").AsReal();
    Place(self, other, year, std::floor(lx + lw + 10 + p), std::max(std::floor(f.y + m + 5 + 10 * e), below(kSkewParagraph)));
    Place(self, other, course, IDNUM(year, x), IDNUM(year, y) + IDNUM(year, h) + 2 * e + 10);
    Place(self, other, week, IDNUM(year, x), IDNUM(course, y) + IDNUM(course, h) + 2 * e + 10);
    Place(self, other, skewInfo, IDNUM(year, x) + IDNUM(year, w) + 5, IDNUM(year, y));

    // Grading, sharing, permissions.
    const VXRValue grades = SELFID(grades_id);
    Place(self, other, grades, lx + lw + 5, std::floor(f.y + m + 5));
    if (Live(self, other, grades)) KVL_WITH(grades) KVL_CALL(event_user, 0);
    // A check box as wide as its label and two boxes, narrowed to the page
    // where that runs past it (its label is then cut off at the page's edge).
    const auto boxAt = [&](const VXRValue& box, double x, double y) {
        if (!Live(self, other, box)) return y;
        Place(self, other, box, x, y);
        KVL_CALL(draw_set_font, TAVRIN_FIELD_OR(box, font, KVL_GLOBAL(font_main).Get()));
        const double full = KVL_CALL(string_width, TAVRIN_FIELD_OR(box, text, "")).AsReal() + 2 * IDNUM(box, h);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        const double w = std::max(IDNUM(box, h) * 3, std::min(full, std::floor(right - x)));
        if (w != IDNUM(box, w)) {
            KVL_FIELD(box, w) = w;
            KVL_FIELD(box, update) = true;
        }
        return y + std::max(e, tavrin::widgets::CheckboxRowHeight(self, other, box)) + 5;
    };
    const VXRValue share = SELFID(share_calendar_ids);
    double lastY = std::floor(f.y + m + 5 + 5 * e), nextY = lastY;
    for (int i = 0, n = Length(share); i < n; ++i) {
        lastY = nextY;
        nextY = std::floor(boxAt(share[i], lx + lw + 5, lastY));
    }
    Place(self, other, SELFID(share_calendar_button_id), lx + lw + 5, std::max(lastY + 2 * e, nextY + e - 5));
    const VXRValue permissions = SELFID(permissions_id);
    // The boxes under the paragraph, however many lines it wraps onto.
    double y = std::max(std::floor(f.y + m + 5 + 4 * e), below(kPermissionsParagraph));
    for (int i = 0, n = Length(permissions); i < n; ++i)
        y = std::floor(boxAt(permissions[i], lx + lw + 5 + (i == 1 || i == 2 ? e : 0), y));
}

// The side of the square an info icon is drawn in.
double InfoIconSide(CInstance* self, CInstance* other) {
    return KVL_CALL(sprite_get_width, double(assets::sprite::sp_info)).AsReal();
}

// The skew page's curves and info icon, which a scrolled page draws clipped
// to its band (widget_protocol.h P5): band from `top` to `bottom`, none
// when both are 0.
void BandSkewControls(CInstance* self, [[maybe_unused]] CInstance* other, double top, double bottom) {
    for (const VXRValue& id : {SELFID(skew_path_year_id), SELFID(skew_path_course_id), SELFID(skew_path_week_id),
                               SELFID(skew_path_info_id)}) {
        if (!Present(id)) continue;
        KVL_FIELD(id, clip_top) = top;
        KVL_FIELD(id, clip_bottom) = bottom;
    }
}

// The height a control of a page takes: a closed picker its field, a curve
// its captions' line below it too, an info icon its picture.
double TakenHeight(CInstance* self, CInstance* other, const VXRValue& id) {
    const CInstance* inst = CInstance::Find(int(id.AsReal()));
    const bool path = inst->i_objectindex == assets::object::ob_path;
    const double hMin = Num(TAVRIN_FIELD_OR(id, h_min, kNoone), kNoone);
    double h = hMin != kNoone && !(PRESENTNUM(id, mode) > 0) ? hMin : PRESENTNUM(id, h);
    if (path) h += 5 + KVL_CALL(string_height, "M").AsReal();
    // (an info icon's w and h are those of its tip's box)
    if (inst->i_objectindex == assets::object::ob_info) h = InfoIconSide(self, other);
    if (inst->i_objectindex == assets::object::ob_checkbox) h = tavrin::widgets::CheckboxRowHeight(self, other, id);
    return h;
}

void ArrangeSettings(CInstance* self, CInstance* other, const Frame& f) {
    const double m = M();
    // The page's band: from the navigation list's top to 5 pixels above the
    // footer buttons. A page taller than that scrolls in it, by the bar at
    // the window's right edge or the wheel over the window.
    const double top = std::floor(f.y + m + 5), bottom = f.y + f.h - m - 10;
    double o = std::min(0.0, Num(TAVRIN_SELF_OR(draw_y_offset, 0.0)));
    PlacePages(self, other, f, o);
    double end = top + o;
    for (const VXRValue& id : PageControls(self, other, SelectedPage(self, other)))
        if (Present(id)) end = std::max(end, PRESENTNUM(id, y) + TakenHeight(self, other, id));
    double total = end - o - top;
    const double band = bottom - top;
    const bool scrolls = total > band;
    if (scrolls != (Num(TAVRIN_SELF_OR(page_scrolls, false)) > 0.5)) {
        // The page's texts wrap clear of the bar, or use the room it left:
        // placed again for that.
        KVL_SELF(page_scrolls) = scrolls;
        PlacePages(self, other, f, o);
        end = top + o;
        for (const VXRValue& id : PageControls(self, other, SelectedPage(self, other)))
            if (Present(id)) end = std::max(end, PRESENTNUM(id, y) + TakenHeight(self, other, id));
        total = end - o - top;
    }
    const double kept = scrolls ? std::max(o, std::floor(band - total)) : 0.0;
    if (kept != o) {
        o = kept;
        PlacePages(self, other, f, o);
    }
    KVL_SELF(draw_y_offset) = o;
    KVL_SELF(page_offset) = o;
    KVL_SELF(surface_total_h) = total;
    KVL_SELF(page_top) = top;
    KVL_SELF(page_bottom) = bottom;
    KVL_SELF(page_scrolls) = scrolls;
    BandSkewControls(self, other, scrolls ? top : 0.0, scrolls ? bottom : 0.0);
    VXRValue bar = SELFID(page_scrollbar_id);
    if (scrolls && !Live(self, other, bar)) {
        bar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_scrollbar));
        KVL_FIELD(bar, parent_id) = KVL_BUILTIN(id).Get();
        KVL_SELF(page_scrollbar_id) = bar;
    } else if (!scrolls && Live(self, other, bar)) {
        KVL_CALL(instance_destroy, bar);
        KVL_SELF(page_scrollbar_id) = kNoone;
        bar = kNoone;
    }
    if (scrolls) {
        const double bw = IDNUM(bar, w), bx = std::floor(f.x + f.w - bw - 2);
        Place(self, other, bar, bx, top);
        // The info icon right of the year curve would stand on the bar: it
        // goes up beside the curve's label, clear of it.
        const VXRValue info = SELFID(skew_path_info_id), year = SELFID(skew_path_year_id);
        const double icon = InfoIconSide(self, other);
        if (Present(info) && PRESENTNUM(info, x) + icon > bx - 2) {
            KVL_FIELD(info, x) = bx - 2 - icon;
            KVL_FIELD(info, y) = PRESENTNUM(year, y) - icon - 2;
        }
        KVL_FIELD(bar, h) = std::floor(band);
        KVL_WITH(bar) KVL_CALL(event_user, 0);
    }
}

constexpr const char* kWelcomeNote =
    "(optional) Send a custom welcome message to the student. They will see this the very first time "
    "they login. You can even include urls to a welcome video.";

std::string AddStudentExplanation(CInstance* self, CInstance* other) {
    const std::string user = Text(KVL_CALL(string, Elem(Elem(KVL_GLOBAL(accounts), 0), 3)));
    return "Your student can log in with this email address. A password will also be send to their email when "
           "their account is created.\nA username can be used instead of an email address. If you do this they "
           "can login as " +
           user + "#username.";
}

void Arrange(CInstance* self, CInstance* other) {
    const Frame f = WindowFrame(self);
    const double e = E(), m = M();
    const int room = Room(self);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (room != kRoomAbout) {
        const VXRValue b0 = SELFID(button_0), b1 = SELFID(button_1);
        const double w0 = IDNUM(b0, w), h0 = IDNUM(b0, h), w1 = IDNUM(b1, w), h1 = IDNUM(b1, h);
        Place(self, other, b0, std::floor(f.x + f.w - w0 - w1 - 15), std::floor(f.y + f.h - h0 - 5));
        Place(self, other, b1, std::floor(f.x + f.w - w1 - 5), std::floor(f.y + f.h - h1 - 5));
    }
    switch (room) {
        case kRoomCatchUp: {
            const VXRValue message = KVL_GLOBAL(message_to_get_back_on_track);
            const double wx = f.x, wy = f.y, ww = f.w, wh = f.h;
            KVL_WITH(double(assets::object::ob_surface_scrollable)) {
                const double sw = Num(KVL_SELF(w).Get());
                const double th = KVL_CALL(string_height_ext, message, -1, sw - 10).AsReal();
                KVL_BUILTIN(x) = wx + 5;
                const double sy = std::floor(wy + m + 5 + th + 5);
                KVL_BUILTIN(y) = sy;
                KVL_SELF(w) = std::floor(ww - e - 10);
                KVL_SELF(h) = std::floor(wh - (sy - wy) - 15 - m);
                const VXRValue bar = TAVRIN_SELF_OR(scrollbar_id, kNoone);
                if (Num(bar, kNoone) != kNoone && bool(KVL_CALL(instance_exists, bar))) {
                    const double bx = KVL_BUILTIN(x).AsReal() + Num(KVL_SELF(w).Get()), bh = Num(KVL_SELF(h).Get());
                    KVL_WITH(bar) {
                        KVL_BUILTIN(x) = bx;
                        KVL_BUILTIN(y) = sy;
                        KVL_SELF(h) = bh;
                        KVL_CALL(event_user, 0);
                    }
                }
                KVL_SELF(update) = true;
            }
            break;
        }
        case kRoomPrint: {
            const VXRValue print = SELFID(print_id);
            if (!Live(self, other, print)) break;
            Place(self, other, print, f.x + 5, std::floor(f.y + m + 5));
            KVL_FIELD(print, w) = f.w - 10;
            KVL_FIELD(print, h) = std::floor(f.h - (IDNUM(print, y) - f.y));
            break;
        }
        case kRoomAddCalendars: {
            const VXRValue address = SELFID(google_ical_id), viewer = SELFID(calendar_data_viewer_id);
            Place(self, other, address, f.x + 5, std::floor(f.y + m + e + 5));
            if (!Live(self, other, viewer)) break;
            Place(self, other, viewer, IDNUM(address, x), std::floor(IDNUM(address, y) + 3 * e + 5 + 2 * e));
            KVL_FIELD(viewer, w) = f.w - 20 - 10;
            KVL_FIELD(viewer, h) = std::floor(f.h - (IDNUM(viewer, y) - f.y) - m - 10);
            const double vx = IDNUM(viewer, x), vy = IDNUM(viewer, y), vw = IDNUM(viewer, w), vh = IDNUM(viewer, h);
            // The calendar table's own search field and scroll bar.
            const VXRValue search = TAVRIN_FIELD_OR(viewer, search_id, kNoone);
            if (Live(self, other, search)) {
                Place(self, other, search, IDNUM(address, x), std::floor(vy - 2 * e));
                KVL_FIELD(search, w) = vw;
            }
            const VXRValue bar = TAVRIN_FIELD_OR(viewer, scrollbar_id, kNoone);
            if (Live(self, other, bar)) {
                Place(self, other, bar, vx + vw, std::floor(vy));
                KVL_FIELD(bar, h) = std::floor(vh);
            }
            break;
        }
        case kRoomSettings: ArrangeSettings(self, other, f); break;
        case kRoomAddStudent: {
            const VXRValue box = SELFID(email_to_student_suppress_id), email = SELFID(email_id),
                           welcome = SELFID(welcome_id);
            Place(self, other, box, f.x + 5, f.y + m + 5);
            const std::string t = AddStudentExplanation(self, other);
            const double th = KVL_CALL(string_height_ext, t.c_str(), -1, f.w - 10).AsReal();
            Place(self, other, email, IDNUM(box, x), std::floor(IDNUM(box, y) + IDNUM(box, h) + th + 5));
            // The welcome field under its note, however many lines the
            // window's width wraps the note onto.
            const double note = KVL_CALL(string_height_ext, kWelcomeNote, -1, f.w - 10).AsReal();
            Place(self, other, welcome, IDNUM(email, x),
                  std::floor(std::max(IDNUM(email, y) + IDNUM(email, h) + 3 * e + 10, IDNUM(email, y) + 2 * e + 10 + note)));
            break;
        }
        case kRoomAbout: {
            const VXRValue update = SELFID(updates_check_id);
            if (Num(KVL_GLOBAL(not_a_browser).Get()) > 0.5 && Live(self, other, update))
                Place(self, other, update, std::floor(f.x + (f.w - IDNUM(update, w)) / 2),
                      std::floor(f.y + f.h - 2 * e - 5));
            break;
        }
        case kRoomCourseEditor: ArrangeCourseEditor(self, other, {f.x, f.y, f.w, f.h}); break;
        case kRoomChoreEditor: ArrangeChoreEditor(self, other, {f.x, f.y, f.w, f.h}); break;
        default: break;
    }
}

// ---- Drawing -------------------------------------------------------------------

void Wrapped(CInstance* self, CInstance* other, double x, double y, const std::string& text, double width) {
    KVL_CALL(draw_text_ext, x, y, text.c_str(), -1, width);
}

// The page's texts follow its controls, those scrolled out of the band too.
#undef IDNUM
#define IDNUM(id, name) PRESENTNUM(id, name)
void DrawSettingsPage(CInstance* self, CInstance* other, const Frame& f) {
    const double e = E();
    const VXRValue nav = SELFID(navigation_id);
    // A scrolled page: its texts move with its controls, keep clear of the
    // bar, and show only inside the band.
    const bool scrolls = Num(TAVRIN_SELF_OR(page_scrolls, false)) > 0.5;
    const double o = scrolls ? Num(TAVRIN_SELF_OR(page_offset, 0.0)) : 0.0;
    const double barW = scrolls ? PRESENTNUM(SELFID(page_scrollbar_id), w) + 4 : 0.0;
    const double lx = IDNUM(nav, x), ly = IDNUM(nav, y) + o, lw = IDNUM(nav, w);
    const double left = std::floor(lx + lw + 5), wrap = f.w - lw - 15 - barW;
    const std::string page = SelectedPage(self, other);
    const std::string word = CourseWordLower(self, other);
    const auto label = [&](double x, double y, const char* text) { KVL_CALL(draw_text, x, y, text); };
    if (page == kPageUi) {
        Wrapped(self, other, left, ly, "Personalize Tavrin to your liking:", wrap);
        const VXRValue accent = SELFID(accent_color_id), font = SELFID(font_size_id), term = SELFID(terminology_id);
        label(IDNUM(accent, x), IDNUM(accent, y) - e, "Accent color:");
        label(IDNUM(font, x), IDNUM(font, y) - e, "Font size:");
        label(IDNUM(term, x), IDNUM(term, y) - e, "Terminology for 'course':");
        KVL_CALL(draw_set_font, TAVRIN_SELF_OR(font_temp, -1.0));
        KVL_CALL(draw_set_valign, fa_middle);
        KVL_CALL(draw_text, std::floor(IDNUM(font, x) + IDNUM(font, w) + 5), std::floor(IDNUM(font, y) + IDNUM(font, h) / 2),
                 "Example size");
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_valign, fa_top);
    } else if (page == kPageTime) {
        Wrapped(self, other, left, ly, TimeParagraph(word), wrap);
        const VXRValue days = SELFID(weekday_id), start = SELFID(school_start_time_id),
                       end = SELFID(school_end_time_id), slot = SELFID(min_time_slot_id);
        const VXRValue enabled = SELFID(break_enabled_id), duration = SELFID(break_duration_id),
                       picks = SELFID(break_start_time_id);
        label(IDNUM(days, x), IDNUM(days, y) - e, "Default school days:");
        label(IDNUM(days, x), IDNUM(start, y) - e, "School hours:");
        const double slotLabel = SlotLabelHeight(self, other, wrap);
        Wrapped(self, other, IDNUM(slot, x), IDNUM(slot, y) - slotLabel, kSlotLabel, wrap);
        label(IDNUM(end, x) - KVL_CALL(string_width, " - ").AsReal(), IDNUM(start, y), " -");
        label(IDNUM(days, x), IDNUM(Elem(enabled, 0), y) - e, "Schedule daily breaks:");
        const VXRValue p0 = Elem(picks, 0);
        double ends[2] = {IDNUM(p0, y) + IDNUM(p0, h_min), IDNUM(p0, y) + IDNUM(p0, h_min)};
        const double grow = IDNUM(p0, h_gap) + IDNUM(p0, h);
        for (int i = 0; i < 3; ++i) {
            const VXRValue d = Elem(duration, i), p = Elem(picks, i);
            label(IDNUM(d, x), IDNUM(d, y) - e, "Duration (minutes):");
            label(IDNUM(d, x), IDNUM(p, y) - e, "Break time:");
            if (IDNUM(p, mode) > 0) {
                if (i <= 1) ends[i] += grow;
                if (i >= 1) ends[i - 1] += grow;
            }
        }
        KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
        for (int j = 1; j <= 2; ++j) {
            const VXRValue a = Elem(picks, j - 1), b = Elem(picks, j);
            // (between columns of one row only)
            if (IDNUM(Elem(enabled, j), y) != IDNUM(Elem(enabled, j - 1), y)) continue;
            const double lineX = std::floor((IDNUM(a, x) + IDNUM(b, x) + IDNUM(b, w_min)) / 2);
            KVL_CALL(draw_line, lineX, IDNUM(Elem(enabled, j), y), lineX, ends[j - 1]);
        }
    } else if (page == kPageSkew) {
        Wrapped(self, other, left, ly, kSkewParagraph, wrap);
        label(left, std::floor(IDNUM(SELFID(skew_path_year_id), y) - e), "Skew the workload over the year:");
        const std::string over = "Skew the workload over each " + word + ":";
        label(left, std::floor(IDNUM(SELFID(skew_path_course_id), y) - e), over.c_str());
        label(left, std::floor(IDNUM(SELFID(skew_path_week_id), y) - e), "Skew the workload over each week:");
    } else if (page == kPageGrading) {
        std::vector<GradeRow> rows;
        const VXRValue table = KVL_GLOBAL(grade_ranges);
        for (int i = 0, n = Length(table); i < n; ++i) {
            const VXRValue lo = Elem(table[i], 0), hi = Elem(table[i], 1);
            GradeRow r;
            if (tavrin::widgets::IsNumberValue(lo)) r.low = lo.AsReal();
            if (tavrin::widgets::IsNumberValue(hi)) r.high = hi.AsReal();
            r.lowText = Text(KVL_CALL(string, lo));
            r.highText = Text(KVL_CALL(string, hi));
            rows.push_back(std::move(r));
        }
        const std::string warning = GradeConflictWarning(rows);
        if (!warning.empty()) {
            const VXRValue grades = SELFID(grades_id);
            KVL_CALL(draw_set_colour, 0x0000FF);
            Wrapped(self, other, left, IDNUM(grades, y) + IDNUM(grades, h) + 5, warning, wrap);
        }
    } else if (page == kPageShare) {
        Wrapped(self, other, left, ly,
                "You can select which calendars to share with other programs such as Google Calendar, Apple "
                "Calendar, Skylight, and many more.\nTo add your calendar to any of these other programs please "
                "copy the link.\n\nCalendars to share:",
                wrap);
    } else if (page == kPagePermissions) {
        Wrapped(self, other, left, ly, kPermissionsParagraph, wrap);
    }
}

#undef IDNUM
#define IDNUM(id, name) (Live(self, other, (id)) ? Num(TAVRIN_FIELD_OR((id), name, 0.0)) : 0.0)

void DrawContents(CInstance* self, CInstance* other, const Frame& f) {
    const double e = E(), m = M();
    const int room = Room(self);
    const VXRValue inverse = KVL_GLOBAL(primary_inverse);
    if (room == kRoomSettings) {
        KVL_CALL(draw_set_colour, inverse);
        KVL_CALL(draw_set_halign, fa_left);
        if (Num(TAVRIN_SELF_OR(page_scrolls, false)) > 0.5) {
            const VXRValue was = KVL_CALL(gpu_get_scissor);
            const double top = Num(TAVRIN_SELF_OR(page_top, 0.0)), bottom = Num(TAVRIN_SELF_OR(page_bottom, 0.0));
            KVL_CALL(gpu_set_scissor, std::floor(f.x + 1), top, std::floor(f.w - 1), std::max(0.0, bottom - top));
            DrawSettingsPage(self, other, f);
            KVL_CALL(gpu_set_scissor, was);
        } else {
            DrawSettingsPage(self, other, f);
        }
    } else if (room == kRoomAbout) {
        // The picture as large as the window's height leaves it (a window
        // capped to a low room shows it smaller: at its full side it would
        // run past the window's bottom edge, over the update button, and
        // past its sides in a narrower window), the version line where it
        // stands in the full window, higher as the window is lower.
        WindowMetrics about;
        about.E = e;
        about.M = m;
        about.notABrowser = Num(KVL_GLOBAL(not_a_browser).Get()) > 0.5;
        const double side = AboutPictureSide(f.w, f.h, about);
        KVL_CALL(draw_sprite_stretched, double(assets::sprite::sp_about), 3, f.x + (f.w - side) / 2, f.y + m + 5,
                 side, side);
        KVL_CALL(draw_set_colour, inverse);
        KVL_CALL(draw_set_halign, fa_center);
        const std::string line = VersionLine(Text(KVL_CALL(string, KVL_GLOBAL(version))));
        KVL_CALL(draw_text, std::floor(f.x + f.w / 2), std::floor(f.y + AboutLineTop(f.h, about)), line.c_str());
        KVL_CALL(draw_set_halign, fa_left);
    } else if (room == kRoomAddCalendars) {
        KVL_CALL(draw_set_colour, inverse);
        const VXRValue address = SELFID(google_ical_id), viewer = SELFID(calendar_data_viewer_id);
        KVL_CALL(draw_text, std::floor(IDNUM(address, x)), std::floor(IDNUM(address, y) - e),
                 "View your Google Calendar from Tavrin:");
        KVL_CALL(draw_text, std::floor(IDNUM(viewer, x)), std::floor(IDNUM(viewer, y) - 3 * e),
                 "Add one of our ready to go calendars:");
    } else if (room == kRoomAddStudent) {
        KVL_CALL(draw_set_colour, inverse);
        Wrapped(self, other, f.x + 5, f.y + e + m + 10, AddStudentExplanation(self, other), f.w - 10);
        Wrapped(self, other, f.x + 5, IDNUM(SELFID(email_id), y) + 2 * e + 5, kWelcomeNote, f.w - 10);
    } else if (room == kRoomCourseEditor) {
        DrawCourseEditor(self, other, {f.x, f.y, f.w, f.h});
    } else if (room == kRoomCatchUp) {
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
        KVL_CALL(draw_text_ext, std::floor(f.x + 5), std::floor(f.y + m + 5), KVL_GLOBAL(message_to_get_back_on_track),
                 -1, f.w - 10);
    }
}

// Page switch: only the frame, the input dispatcher, the persistent
// instances and the selected page's controls stay active. Switching to
// "Grading" arranges the window again (`arrangeGrading`).
void SwitchPage(CInstance* self, CInstance* other, bool arrangeGrading) {
    const double me = KVL_BUILTIN(id).AsReal();
    const double keep[] = {me, Num(SELFID(navigation_id), kNoone), Num(SELFID(button_0), kNoone),
                           Num(SELFID(button_1), kNoone), Num(SELFID(page_scrollbar_id), kNoone)};
    const double gestures = double(assets::object::ob_gestures);
    std::vector<double> off;
    KVL_WITH(double(all)) {
        const double id = KVL_BUILTIN(id).AsReal();
        bool kept = bool(KVL_BUILTIN(persistent)) || KVL_BUILTIN(object_index).AsReal() == gestures;
        for (const double k : keep) kept = kept || k == id;
        if (!kept) off.push_back(id);
    }
    for (const double id : off) KVL_CALL(instance_deactivate_object, id);
    const std::string page = SelectedPage(self, other);
    // The pages' controls by name too: those whose activation is still
    // pending are not yet among the instances walked above.
    for (const char* name : kPages)
        if (page != name)
            for (const VXRValue& id : PageControls(self, other, name))
                if (IsInstanceId(id)) KVL_CALL(instance_deactivate_object, id);
    if (page != Text(KVL_CALL(string, TAVRIN_SELF_OR(page_shown, "")))) {
        // Another page starts at its top.
        KVL_SELF(page_shown) = page.c_str();
        KVL_SELF(draw_y_offset) = 0.0;
        KVL_SELF(page_offset) = 1.0;  // the step measures and places the page anew
    }
    const bool scrolls = Num(TAVRIN_SELF_OR(page_scrolls, false)) > 0.5;
    const double top = Num(TAVRIN_SELF_OR(page_top, 0.0)), bottom = Num(TAVRIN_SELF_OR(page_bottom, 0.0));
    for (const VXRValue& id : PageControls(self, other, page)) {
        if (!IsInstanceId(id)) continue;
        // Scrolled out of the band (wholly or in part), a control neither
        // draws nor takes a press until it is scrolled in; one drawn clipped
        // to the band (P5) only once it is wholly out.
        if (scrolls && Present(id)) {
            const double y0 = PRESENTNUM(id, y), y1 = y0 + TakenHeight(self, other, id);
            const bool banded = PRESENTNUM(id, clip_top) < PRESENTNUM(id, clip_bottom);
            if (banded ? y1 <= top || y0 >= bottom : y0 < top || y1 > bottom) {
                KVL_CALL(instance_deactivate_object, id);
                continue;
            }
        }
        KVL_CALL(instance_activate_object, id);
    }
    if (arrangeGrading && page == kPageGrading) KVL_CALL(event_user, 3);
}

// `work` over the controls of every page: the settings window's pages not
// shown are active while it runs.
void WithEveryControl(CInstance* self, CInstance* other, void (*work)(CInstance*, CInstance*)) {
    if (Room(self) != kRoomSettings) {
        work(self, other);
        return;
    }
    KVL_CALL(instance_activate_all);
    work(self, other);
    SwitchPage(self, other, false);
}

// The window's size for its room as it opens (W1), the size at opening
// kept where it is the smallest a resize gives; false in a room that is
// no window room.
bool SizeForItsRoom(CInstance* self, CInstance* other) {
    WindowMetrics metrics;
    metrics.E = E();
    metrics.M = M();
    metrics.S = Num(KVL_GLOBAL(skew_h).Get());
    metrics.roomW = KVL_BUILTIN(room_width).AsReal();
    metrics.roomH = KVL_BUILTIN(room_height).AsReal();
    metrics.aboutTextW = KVL_CALL(string_width, "MMMMMMMMMMMMMMMMM").AsReal();
    metrics.permissionsTextW = KVL_CALL(string_width, "Student Permissions").AsReal();
    metrics.captionH = 5 + KVL_CALL(string_height, "M").AsReal();
    metrics.notABrowser = Num(KVL_GLOBAL(not_a_browser).Get()) > 0.5;
    const std::optional<WindowSize> size = SizeForRoom(Room(self), metrics);
    if (!size) return false;
    KVL_SELF(w) = size->w;
    KVL_SELF(h) = size->h;
    if (size->keepsStart) {
        KVL_SELF(w_start) = size->w;
        KVL_SELF(h_start) = size->h;
    }
    return true;
}

// The window centred in its room (W2).
void Centre(CInstance* self, [[maybe_unused]] CInstance* other) {
    const Corner corner = CentredCorner(Num(KVL_SELF(w).Get()), Num(KVL_SELF(h).Get()),
                                        KVL_BUILTIN(room_width).AsReal(), KVL_BUILTIN(room_height).AsReal(), E());
    KVL_BUILTIN(x) = corner.x;
    KVL_BUILTIN(y) = corner.y;
}

}  // namespace

void tavrin::windows::FitWindowToRoom(CInstance* self, CInstance* other) {
    // Measured in the main font, the one current when a window opens.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    if (!SizeForItsRoom(self, other)) return;
    const int room = Room(self);
    if (room == kRoomSettings) {
        const VXRValue list = SELFID(navigation_id);
        if (Live(self, other, list)) KVL_FIELD(list, h) = Num(KVL_SELF(h).Get()) - M() - 10;
    }
    Centre(self, other);
    KVL_CALL(event_user, 3);
    // The add-student window's height follows its message again at its
    // next step, as after opening.
    if (room == kRoomAddStudent) {
        const VXRValue welcome = SELFID(welcome_id);
        if (Live(self, other, welcome)) KVL_FIELD(welcome, change) = true;
    }
}

// A window room is asked for: the persistent controller's next GUI-end draw
// takes the picture and changes room.
KVL_SCRIPT(sc_goto_room_overlay) {
    KVL_ENTER_SCRIPT();
    KVL_GLOBAL(get_screenshot) = true;
    KVL_GLOBAL(screenshot_room) = KVL_ARG(0);
    return result;
}

KVL_EVENT(ob_window, Create, 0) {
    KVL_ENTER_EVENT();
    const int room = Room(self);
    const double persistent = double(ob_persistent);
    KVL_SELF(line) = kvl::Array{};
    KVL_SELF(permissions_id) = kvl::Array{};
    KVL_SELF(color) = TAVRIN_FIELD_OR(persistent, window_color, KVL_GLOBAL(accent).Get());
    KVL_SELF(title) = TAVRIN_FIELD_OR(persistent, window_title, "");
    KVL_SELF(dragging) = false;
    KVL_SELF(x_offset) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    if (room != kRoomAbout) {
        KVL_SELF(button_0) = MakeFooterButton(self, other, "OK");
        KVL_SELF(button_1) = MakeFooterButton(self, other, "Cancel");
    }
    KVL_SELF(font_temp) = -1.0;
    KVL_SELF(resizable) = false;
    KVL_SELF(resizing) = false;
    KVL_SELF(header_h) = M();

    // Only the window rooms give a window its size and corner.
    if (!SizeForItsRoom(self, other)) return;
    switch (room) {
        case kRoomAbout:
        case kRoomChoreEditor: KVL_CALL(event_user, 0); break;
        case kRoomAddCalendars: KVL_FIELD(KVL_SELF(button_0).Get(), text) = "Add"; break;
        case kRoomCourseEditor: {
            KVL_SELF(end_date_text) = "";
            if (!(Num(TAVRIN_FIELD_OR(persistent, new_course, 0.0)) > 0.5)) {
                const VXRValue course = TAVRIN_FIELD_OR(persistent, course_id, kNoone);
                if (Live(self, other, course)) {
                    const std::string id = Text(KVL_CALL(string, TAVRIN_FIELD_OR(course, unique_id, "")));
                    PostToServer(self, other, kLibraryEndpoint,
                                 "action=status&course_id=" + tavrin::SafeForServer(id + ".course") + "&key=");
                }
            }
            break;
        }
        case kRoomCatchUp:
            KVL_FIELD(KVL_SELF(button_0).Get(), visible) = false;
            KVL_FIELD(KVL_SELF(button_1).Get(), text) = "Done";
            KVL_CALL(event_user, 0);
            break;
        case kRoomSettings: {
            KVL_SELF(dark_mode) = KVL_GLOBAL(dark_mode).Get();
            // What the step applies at once, kept to be put back by Cancel
            // and the close box.
            KVL_SELF(accent_at_opening) = KVL_GLOBAL(accent).Get();
            KVL_SELF(window_color_at_opening) = TAVRIN_FIELD_OR(persistent, window_color, KVL_GLOBAL(accent).Get());
            KVL_SELF(school_start_at_opening) = KVL_GLOBAL(school_start_time_default).Get();
            KVL_SELF(school_end_at_opening) = KVL_GLOBAL(school_end_time_default).Get();
            break;
        }
        default: break;
    }
    Centre(self, other);
    switch (room) {
        case kRoomPrint:
        case kRoomCourseEditor:
        case kRoomAddStudent: KVL_CALL(event_user, 0); break;
        case kRoomSettings:
            KVL_SELF(terminology_course) = KVL_GLOBAL(terminology_course).Get();
            KVL_SELF(navigation_id) = MakePageList(self, other);
            KVL_CALL(event_user, 0);
            KVL_CALL(event_user, 1);
            break;
        case kRoomAddCalendars:
            KVL_CALL(event_user, 0);
            tavrin::layout::AskForPublishedList(self, other,
                                                KVL_CALL(instance_find, double(assets::object::ob_data_viewer), 0).AsReal(),
                                                tavrin::layout::PublishedList::kCalendars);
            break;
        default: break;
    }
    KVL_CALL(event_user, 3);
}

KVL_EVENT(ob_window, Destroy, 0) {
    KVL_ENTER_EVENT();
    KVL_WITH(double(ob_persistent)) {
        KVL_SELF(is_in_library) = false;
        KVL_SELF(loaded_assignment_generator) = "";
    }
}

KVL_EVENT(ob_window, Other, 11) {
    KVL_ENTER_EVENT();
    SwitchPage(self, other, true);
}

KVL_EVENT(ob_window, Other, 12) {
    KVL_ENTER_EVENT();
    WithEveryControl(self, other, Recolour);
}

KVL_EVENT(ob_window, Other, 13) {
    KVL_ENTER_EVENT();
    WithEveryControl(self, other, Arrange);
}

KVL_EVENT(ob_window, Draw, 0) {
    KVL_ENTER_EVENT();
    const Frame f = WindowFrame(self);
    const double bar = Num(KVL_SELF(header_h).Get());
    const VXRValue primary = KVL_GLOBAL(primary);
    const double color = Num(KVL_SELF(color).Get());
    const VXRValue titleColor = KVL_CALL_SCRIPT(sc_text_color, color);
    KVL_CALL(draw_set_colour, primary);
    KVL_CALL(draw_set_alpha, 0.5);
    KVL_CALL(draw_rectangle, 0, 0, KVL_BUILTIN(room_width), KVL_BUILTIN(room_height), false);
    KVL_CALL(draw_set_alpha, 1);
    if (Room(self) == kRoomCatchUp) KVL_CALL(draw_set_colour, kCatchUpPanel);
    KVL_CALL(draw_rectangle, f.x, f.y, f.x + f.w, f.y + f.h, false);
    KVL_CALL(draw_set_colour, color);
    KVL_CALL(draw_rectangle, f.x, f.y, f.x + f.w, f.y + f.h, true);
    KVL_CALL(draw_rectangle, f.x, f.y, f.x + f.w, f.y + bar, false);
    KVL_CALL(draw_set_colour, titleColor);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button));
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_text, std::floor(f.x + 5), std::floor(f.y + bar / 2), KVL_SELF(title));
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_top);
    const double mx = KVL_BUILTIN(mouse_x).AsReal(), my = KVL_BUILTIN(mouse_y).AsReal();
    if (f.x + f.w - bar <= mx && mx <= f.x + f.w && f.y <= my && my <= f.y + bar &&
        !KVL_CALL(instance_exists, double(assets::object::ob_window_question)) &&
        !KVL_CALL(instance_exists, double(assets::object::ob_window_statement))) {
        KVL_CALL(draw_set_colour, kCloseHover);
        KVL_CALL(draw_rectangle, f.x + f.w - bar, f.y, f.x + f.w, f.y + bar, false);
        KVL_CALL(draw_set_colour, titleColor);
    }
    const double q = bar / 4;
    KVL_CALL(draw_line_width, f.x + f.w - bar + q, f.y + q, f.x + f.w - q, f.y + bar - q, 2);
    KVL_CALL(draw_line_width, f.x + f.w - q, f.y + q, f.x + f.w - bar + q, f.y + bar - q, 2);
    DrawContents(self, other, f);
    if (bool(KVL_SELF(resizable))) {
        const double g = Num(KVL_GLOBAL(event_height_min).Get());
        KVL_CALL(draw_set_colour, kGripColor);
        for (int i = 1; i <= 2; ++i)
            KVL_CALL(draw_line, f.x + f.w - i * g / 2, f.y + f.h - 2, f.x + f.w - 2, f.y + f.h - i * g / 2);
    }
}
