// The full window's step: it polls the controls of the page shown and
// reacts at once. The settings window previews the accent colour, dark
// mode, the font size and the course word, keeps one school day ticked,
// keeps the school hours at least 15 minutes apart within the day, keeps
// the course permissions consistent and copies the calendar link; the
// about box sends the update check; the add-student window grows with its
// welcome message, as far as the room lets it. Nothing is written to files
// here.
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/windows/window_shared.h"

namespace {

using namespace tavrin::windows;
using assets::object::ob_persistent;

#define SELFID(name) VXRValue(TAVRIN_SELF_OR(name, kNoone))

// The accent colour at its stored saturation and value becomes the header
// colour of the window and of the windows opened next.
void ApplyWindowColour(CInstance* self, CInstance* other) {
    const VXRValue color = KVL_CALL(make_color_hsv, KVL_CALL(color_get_hue, KVL_GLOBAL(accent)),
                                    KVL_GLOBAL(accent_saturation), KVL_GLOBAL(accent_value));
    KVL_FIELD(double(ob_persistent), window_color) = color;
    KVL_SELF(color) = color;
}

bool Raised(CInstance* self, CInstance* other, const VXRValue& id, bool clear = true) {
    if (!Live(self, other, id) || !(Num(TAVRIN_FIELD_OR(id, change, false)) > 0.5)) return false;
    if (clear) KVL_FIELD(id, change) = false;
    return true;
}

void Tick(CInstance* self, CInstance* other, const VXRValue& box, bool value) {
    if (!Live(self, other, box)) return;
    KVL_FIELD(box, value) = value;
    KVL_FIELD(box, update) = true;
}

void UserInterfaceStep(CInstance* self, CInstance* other) {
    const VXRValue picker = SELFID(accent_color_id);
    if (Live(self, other, picker) && Num(TAVRIN_FIELD_OR(picker, change, false)) > 0.5) {
        KVL_GLOBAL(accent) = KVL_CALL(make_color_hsv, KVL_FIELD(picker, hue), KVL_FIELD(picker, saturation),
                                      KVL_FIELD(picker, value));
        KVL_CALL_SCRIPT(sc_dark_mode);
        ApplyWindowColour(self, other);
        KVL_FIELD(KVL_SELF(navigation_id).Get(), update) = true;
        KVL_CALL(event_user, 2);
    }
    const VXRValue font = SELFID(font_size_id);
    if (Raised(self, other, font)) {
        const int row = int(Num(KVL_FIELD(font, number).Get())) - 10;
        KVL_SELF(font_temp) = Elem(Elem(KVL_GLOBAL(fonts), row), 0);
    }
    const VXRValue dark = SELFID(dark_mode_id);
    if (Raised(self, other, dark)) {
        KVL_GLOBAL(dark_mode) = KVL_FIELD(dark, value).Get();
        KVL_CALL_SCRIPT(sc_dark_mode);
        ApplyWindowColour(self, other);
        KVL_CALL(event_user, 2);
    }
    const VXRValue field = SELFID(terminology_id);
    if (Raised(self, other, field)) {
        const std::string word = CourseWord(Text(KVL_CALL(string, KVL_FIELD(field, text_actual))));
        KVL_SELF(terminology_course) = word.c_str();
        const std::string lower = Text(KVL_CALL(string_lower, word.c_str()));
        // The labels of other pages' controls, which are inactive while
        // this page is shown: each is woken for the change.
        const VXRValue permissions = SELFID(permissions_id);
        const VXRValue add = Elem(permissions, 0), edit = Elem(permissions, 1), curve = SELFID(skew_path_course_id);
        for (const VXRValue& id : {add, edit, curve})
            if (tavrin::IsIndexValue(id) && id.AsReal() >= 0) KVL_CALL(instance_activate_object, id);
        if (Live(self, other, add)) KVL_FIELD(add, text) = ("Add " + lower).c_str();
        if (Live(self, other, edit)) KVL_FIELD(edit, text) = ("Edit " + lower).c_str();
        if (Live(self, other, curve)) {
            KVL_FIELD(curve, x_axis_start) = (word + " start").c_str();
            KVL_FIELD(curve, x_axis_end) = (word + " end").c_str();
        }
        for (const VXRValue& id : {add, edit, curve})
            if (tavrin::IsIndexValue(id) && id.AsReal() >= 0) KVL_CALL(instance_deactivate_object, id);
    }
}

void TimeSettingsStep(CInstance* self, CInstance* other) {
    const VXRValue days = SELFID(weekday_id);
    if (Live(self, other, days) && Num(KVL_FIELD(days, change).Get(), -1) >= 0) {
        KVL_FIELD(days, change) = -1.0;
        bool any = false;
        const VXRValue boxes = KVL_FIELD(days, boxes);
        for (int i = 0; i < 7; ++i) any = any || Num(Elem(Elem(boxes, i), 0)) > 0.5;
        if (!any) KVL_WITH(days) KVL_SELF(boxes)[1][0] = true;
    }
    const VXRValue start = SELFID(school_start_time_id), end = SELFID(school_end_time_id);
    for (const VXRValue& picker : {start, end})
        if (Live(self, other, picker) && Num(TAVRIN_FIELD_OR(picker, change_h, false)) > 0.5) {
            KVL_FIELD(picker, change_h) = false;
            KVL_CALL(event_user, 3);
        }
    if (!Live(self, other, start) || !Live(self, other, end)) return;
    const auto apply = [&](const SchoolHours& r) {
        KVL_GLOBAL(school_start_time_default) = r.start;
        KVL_GLOBAL(school_end_time_default) = r.end;
        if (r.writeStart) WritePicker(self, other, start, r.start);
        if (r.writeEnd) WritePicker(self, other, end, r.end);
    };
    apply(StartPickerMoved(PickerMinutesOf(start), Num(KVL_GLOBAL(school_start_time_default).Get()),
                           Num(KVL_GLOBAL(school_end_time_default).Get())));
    apply(EndPickerMoved(PickerMinutesOf(end), Num(KVL_GLOBAL(school_start_time_default).Get()),
                         Num(KVL_GLOBAL(school_end_time_default).Get())));
}

// The public address of the open account's calendar on the clipboard; with
// no website address set there is none to give, and the user is told where
// it is set.
void CopyCalendarLink(CInstance* self, CInstance* other) {
    const std::string site = Text(KVL_CALL(string, KVL_GLOBAL(website_url)));
    if (site.empty()) {
        const std::string text =
            "The calendar link is an address on the planner's web site, and none is set up. "
            "Name it as website_url in the [server] section of " +
            tavrin::SettingsPlace() + ", then start Tavrin again.";
        Statement(self, other, "Copy Calendar Link", text.c_str());
        return;
    }
    const VXRValue user = KVL_CALL(string, Elem(Elem(KVL_GLOBAL(accounts), 0), 3));
    const std::string code = Text(KVL_CALL(string_lettersdigits, KVL_CALL(base64_encode, user)));
    const std::string link = site + "public_calendars/" + code + ".ics";
    KVL_CALL(clipboard_set_text, link.c_str());
    KVL_CALL_SCRIPT(sc_notification_text, "The URL has been copied to the clipboard");
}

void PermissionsStep(CInstance* self, CInstance* other) {
    const VXRValue p = SELFID(permissions_id);
    const VXRValue add = Elem(p, 0), edit = Elem(p, 1), dates = Elem(p, 2);
    const auto ticked = [&](const VXRValue& box) {
        return Live(self, other, box) && Num(KVL_FIELD(box, value).Get()) > 0.5;
    };
    if (Raised(self, other, add) && ticked(add)) {
        Tick(self, other, edit, true);
        Tick(self, other, dates, true);
    }
    for (const VXRValue& box : {edit, dates})
        if (Raised(self, other, box) && !(ticked(edit) && ticked(dates))) Tick(self, other, add, false);
}

void SettingsStep(CInstance* self, CInstance* other) {
    const VXRValue list = SELFID(navigation_id);
    if (Raised(self, other, list)) {
        KVL_CALL(event_user, 1);
        KVL_CALL(event_user, 2);
    }
    // The page scrolled (its bar or the wheel) or put back to its top: the
    // page is placed at its new offset.
    if (Num(TAVRIN_SELF_OR(draw_y_offset, 0.0)) != Num(TAVRIN_SELF_OR(page_offset, 0.0))) KVL_CALL(event_user, 3);
    const std::string page = SelectedPage(self, other);
    if (page == kPageUi) {
        UserInterfaceStep(self, other);
    } else if (page == kPageTime) {
        TimeSettingsStep(self, other);
    } else if (page == kPageShare) {
        const VXRValue button = SELFID(share_calendar_button_id);
        if (Live(self, other, button) && Num(KVL_FIELD(button, pressed).Get()) > 0.5) {
            KVL_FIELD(button, pressed) = false;
            CopyCalendarLink(self, other);
        }
    } else if (page == kPagePermissions) {
        PermissionsStep(self, other);
    }
}

}  // namespace

KVL_EVENT(ob_window, Step, 0) {
    KVL_ENTER_EVENT();
    switch (int(KVL_BUILTIN(room).AsReal())) {
        case kRoomSettings: SettingsStep(self, other); break;
        case kRoomCourseEditor:
            // The Edit tab's column scrolled (its bar or the wheel): placed
            // at its new offset.
            if (Num(TAVRIN_SELF_OR(draw_y_offset, 0.0)) != Num(TAVRIN_SELF_OR(page_offset, 0.0))) KVL_CALL(event_user, 3);
            break;
        case kRoomAbout: {
            const VXRValue button = SELFID(updates_check_id);
            if (!Live(self, other, button) || !(Num(KVL_FIELD(button, pressed).Get()) > 0.5)) break;
            KVL_FIELD(button, pressed) = false;
            const std::string body = tavrin::UpdateCheckBody(Text(KVL_CALL(string, KVL_GLOBAL(version))),
                                                             Text(KVL_CALL(string, KVL_GLOBAL(os_name))), "");
            if (PostToServer(self, other, tavrin::kUpdateEndpoint, body) >= 0) {
                KVL_GLOBAL(show_update_result) = true;
            } else {
                Statement(self, other, "Check for updates", tavrin::NoServerText("Checking for updates").c_str());
            }
            break;
        }
        case kRoomAddStudent: {
            const VXRValue welcome = SELFID(welcome_id);
            if (!Raised(self, other, welcome)) break;
            double rowH = 0, rowsH = 0;
            KVL_WITH(welcome) {
                KVL_CALL_SCRIPT(sc_text_multiline, KVL_SELF(text), KVL_SELF(w), true);
                rowH = KVL_CALL(string_height, "M").AsReal();
                rowsH = rowH * Length(KVL_SELF(line).Get());
            }
            // A long message grows the window only as far as the room lets
            // it; the field scrolls the rows past that.
            WindowMetrics room;
            room.E = Num(KVL_GLOBAL(event_height_max).Get());
            room.roomH = KVL_BUILTIN(room_height).AsReal();
            const double y = KVL_BUILTIN(y).AsReal();
            const WelcomeFit fit = FitWelcome(Num(KVL_FIELD(welcome, y).Get()) - y,
                                              Num(KVL_GLOBAL(height_mid).Get()) + 10, rowsH, rowH, y, room);
            KVL_FIELD(welcome, h) = fit.field;
            KVL_FIELD(welcome, update) = true;
            KVL_SELF(h) = fit.window;
            KVL_CALL(event_user, 3);
            break;
        }
        default: break;
    }
}
