// The persistent controller ob_persistent: one instance, created in the
// first room right after the initialiser and never destroyed. It holds what
// the screens share (view state, the next overlay window's title and colour,
// the staged course, the upload queue, the toast, the catch-up list), runs
// the planner's timers as its alarms, picks the mouse cursor, makes every
// room as large as the window, carries out room changes over a picture of
// the screen, draws the toast, sends the update check and the last crash
// report at start and saves at game end.
//
// The scripts of other areas are called through the script table
// (KVL_CALL_SCRIPT_INDEX), as any script calls another by its asset.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/accounts/account_scripts.h"
#include "app/code.h"
#include "app/records/record_io.h"
#include "app/script_numbers.h"
#include "app/settings/settings.h"
#include "app/start/cursor_rules.h"
#include "app/start/day.h"
#include "app/start/server_requests.h"
#include "app/start/toast.h"
#include "app/start/window_follow.h"
#include "app/windows/window_refit.h"
#include "runtime/script/value/string.h"

namespace {

namespace room = assets::room;
namespace object = assets::object;

constexpr int kGameSpeedFps = 0;  // gamespeed_fps
constexpr int kNoRoom = -1;       // room_next past the last room

double Real(const VXRValue& v) { return v.AsReal(); }

// A text value's characters; "" for any other value.
std::string_view TextOf(const VXRValue& v) {
    const char* text = RValueText(&v);
    return text ? std::string_view(text) : std::string_view();
}

bool IsCalendarViewRoom(double r) { return r == room::rm_day_week || r == room::rm_month || r == room::rm_year; }

// A field of an instance of another area's object: one that its object
// has not set (its create event gives it none yet) reads as false, or 0.
bool Flag(const kvl::Var& v) { return v.Kind() != VALUE_UNSET && bool(v); }
double Number(const kvl::Var& v) { return v.Kind() == VALUE_UNSET ? 0 : v.AsReal(); }

// The background element of the current room's "Background" layer; -1
// when the room has none.
VXRValue BackgroundElement(CInstance* self, CInstance* other) {
    const VXRValue layer = ::kvl::CallBuiltin(self, other, kvlf_layer_get_id, "Background");
    if (layer.AsReal() == -1) return VXRValue(-1.0);
    return ::kvl::CallBuiltin(self, other, kvlf_layer_background_get_id, layer);
}

}  // namespace

// ---- State (create, destroy) --------------------------------------------------

KVL_EVENT(ob_persistent, Create, 0) {
    KVL_ENTER_EVENT();
    const double fps = Real(KVL_CALL(game_get_speed, kGameSpeedFps));
    const VXRValue today = KVL_GLOBAL(today);

    // View state.
    KVL_SELF(view_room) = double(room::rm_month);
    KVL_SELF(view_date) = today;
    KVL_SELF(days) = 1.0;
    KVL_SELF(today_last) = today;
    KVL_SELF(room_before) = double(kNoRoom);

    // The next overlay window.
    KVL_SELF(window_title) = "";
    KVL_SELF(window_color) = KVL_GLOBAL(accent);

    // The course editor's hand-over and the staged course.
    KVL_SELF(course_id) = double(noone);
    KVL_SELF(course_file) = "";
    KVL_SELF(load_course_from_temporary) = false;
    KVL_SELF(new_course) = false;
    KVL_SELF(is_in_library) = false;
    KVL_SELF(course_event_expand) = -1.0;
    KVL_SELF(list_of_courses_in_order) = kvl::Array{};
    KVL_SELF(course_name) = "";
    KVL_SELF(course_description) = "";
    KVL_SELF(course_start) = today;
    KVL_SELF(course_end) = KVL_CALL(date_inc_day, today, 30);
    KVL_SELF(course_color) = KVL_CALL(make_color_hsv, KVL_CALL(random_range, 0, 255), 185, 185);
    KVL_SELF(course_weekdays) = KVL_GLOBAL(weekday_off_default);
    KVL_SELF(course_start_time) = KVL_GLOBAL(school_start_time_default);
    KVL_SELF(course_end_time) = KVL_GLOBAL(school_end_time_default);
    KVL_SELF(days_to_get_back_on_track) = KVL_GLOBAL(days_to_get_back_on_track_default);
    KVL_SELF(course_assignments_per_day) = 1.0;
    KVL_SELF(schedule_type) = "automatic";
    KVL_SELF(schedule_advanced_data) = KVL_CALL(ds_list_create);
    KVL_SELF(course_content) = kvl::Array{};
    KVL_SELF(loaded_assignment_generator) = "";

    // Server sync.
    KVL_SELF(upload_array) = kvl::Array{};
    KVL_SELF(list_of_downloads) = KVL_CALL(ds_list_create);
    KVL_SELF(list_of_downloads_login) = KVL_CALL(ds_list_create);
    KVL_SELF(max_downloads) = 0.0;
    KVL_SELF(downloaded_fully) = 0.0;
    KVL_SELF(download_partials) = 0.0;
    KVL_SELF(ccs_files) = kvl::Array{};

    // Interaction.
    KVL_SELF(notification_text) = "";
    KVL_SELF(url_link) = "";
    KVL_SELF(ban_create_new_event) = false;
    KVL_SELF(keyboard_visible) = false;
    KVL_SELF(update_id) = double(noone);
    KVL_SELF(scale_x) = 1.0;
    KVL_SELF(scale_y) = 1.0;
    KVL_SELF(text_in_corner) = "";

    // The catch-up list.
    KVL_SELF(list_of_tasks_to_get_back_on_track) = kvl::Array{};
    KVL_SELF(list_of_tasks_to_get_back_on_track_first_time) = true;
    KVL_SELF(list_of_tasks_to_get_back_on_track_ids) = kvl::Array{};

    KVL_BUILTIN_AT(alarm, 2) = 30.0;
    KVL_BUILTIN_AT(alarm, 6) = 15 * fps;
}

KVL_EVENT(ob_persistent, Destroy, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL_SCRIPT(sc_show_debug_message, "!!Shouldn't ever be destroyed!!");
}

// ---- Alarms --------------------------------------------------------------------

// The screenshot as the background of the room an overlay request entered.
KVL_EVENT(ob_persistent, Alarm, 0) {
    KVL_ENTER_EVENT();
    const VXRValue background = BackgroundElement(self, other);
    if (background.AsReal() != -1) KVL_CALL(layer_background_sprite, background, KVL_GLOBAL(screenshot));
}

// The account-open time-out: the account opens from its local files.
KVL_EVENT(ob_persistent, Alarm, 1) {
    KVL_ENTER_EVENT();
    KVL_CALL_SCRIPT_INDEX(sc_load_account);
    KVL_CALL_SCRIPT_INDEX(sc_load_image);
}

// The upload timer.
KVL_EVENT(ob_persistent, Alarm, 2) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN_AT(alarm, 2) = 90.0;
    KVL_CALL_SCRIPT_INDEX(sc_upload_array);
}

KVL_EVENT(ob_persistent, Alarm, 3) {
    KVL_ENTER_EVENT();
    KVL_SELF(ban_create_new_event) = false;
}

// The day check: a new day redraws the open view, replans in a calendar
// view and, for a student with overdue work, opens "Let's catch up!" (once
// a day, and once after start or an account change).
KVL_EVENT(ob_persistent, Alarm, 6) {
    KVL_ENTER_EVENT();
    const double current = Real(KVL_BUILTIN(room));
    const double day = tavrin::Today();
    if (!tavrin::NumberEquals(Real(KVL_GLOBAL(today)), day)) {
        KVL_GLOBAL(today) = day;
        const int view = current == room::rm_day_week ? object::ob_days
                         : current == room::rm_month  ? object::ob_month
                         : current == room::rm_year   ? object::ob_year
                                                      : -1;
        if (view >= 0) {
            KVL_WITH(double(view)) KVL_SELF(update) = true;
        }
    }
    const bool newDay = !tavrin::NumberEquals(Real(KVL_SELF(today_last)), Real(KVL_GLOBAL(today)));
    if (newDay && IsCalendarViewRoom(current)) {
        KVL_CALL_SCRIPT_INDEX(sc_ai_change, false, true);
        if (current == room::rm_month) {
            KVL_WITH(double(object::ob_course_event_details)) KVL_SELF(active_event) = double(noone);
            KVL_WITH(double(object::ob_course_event_details)) KVL_CALL(event_user, 0);
        }
    }
    const VXRValue accounts = KVL_GLOBAL(accounts);
    if (accounts.ArrayLength() >= 1 && (newDay || KVL_SELF(list_of_tasks_to_get_back_on_track_first_time)) &&
        !KVL_GLOBAL(loaded_student_from_teacher) && accounts[0][2] &&
        VXRValue(KVL_SELF(list_of_tasks_to_get_back_on_track)).ArrayLength() >= 1) {
        KVL_SELF(window_color) = KVL_GLOBAL(accent);
        KVL_SELF(window_title) = "Let's catch up!";
        KVL_CALL_SCRIPT_INDEX(sc_save_courses);
        KVL_CALL_SCRIPT_INDEX(sc_goto_room_overlay, double(room::rm_catch_up));
        KVL_SELF(list_of_tasks_to_get_back_on_track_first_time) = false;
    }
    KVL_SELF(today_last) = KVL_GLOBAL(today);
    KVL_BUILTIN_AT(alarm, 6) = 15 * Real(KVL_CALL(game_get_speed, kGameSpeedFps));
    if (current == room::rm_dashboard) {
        KVL_WITH(double(object::ob_dashboard)) {
            if (KVL_SELF(surface_scrollable_id).Kind() != VALUE_UNSET)
                KVL_FIELD(KVL_SELF(surface_scrollable_id), update) = true;
        }
    }
}

// The update prompt, in the login room or a calendar view with no dialog
// open; retried every second until it can show. The address the server
// offered is opened by the prompt's "Yes", so only a plain https address
// is offered; any other is dropped with one log line.
KVL_EVENT(ob_persistent, Alarm, 9) {
    KVL_ENTER_EVENT();
    const VXRValue address = KVL_CALL(string, KVL_GLOBAL(update_server_file));
    if (!tavrin::IsOfferableUpdateAddress(TextOf(address))) {
        KVL_CALL(show_debug_message, "Tavrin update: the offered address is not a plain https address; ignored");
        return;
    }
    const double current = Real(KVL_BUILTIN(room));
    if (!KVL_CALL(instance_exists, double(object::ob_window_question)) &&
        !KVL_CALL(instance_exists, double(object::ob_window_statement)) &&
        (current == room::rm_login || IsCalendarViewRoom(current))) {
        const VXRValue dialog = KVL_CALL(instance_create_layer, 0, 0, "la_11", double(object::ob_window_question));
        KVL_SELF(update_id) = dialog;
        KVL_FIELD(dialog, title) = "Tavrin update";
        KVL_FIELD(dialog, text) = "An update to Tavrin is available. Would you like to download it?";
        KVL_FIELD(dialog, type) = "update";
        // The buttons are the dialog's own, made by its create event.
        KVL_FIELD(KVL_FIELD(dialog, button_0), text) = "Yes";
        KVL_FIELD(KVL_FIELD(dialog, button_1), text) = "No";
    } else {
        KVL_BUILTIN_AT(alarm, 9) = Real(KVL_CALL(game_get_speed, kGameSpeedFps));
    }
}

// The toast's end.
KVL_EVENT(ob_persistent, Alarm, 10) {
    KVL_ENTER_EVENT();
    KVL_SELF(notification_text) = "";
}

// A teacher back from a student's calendar: the teacher's account opens.
KVL_EVENT(ob_persistent, Alarm, 11) {
    KVL_ENTER_EVENT();
    KVL_CALL_SCRIPT_INDEX(sc_load_account);
    KVL_CALL_SCRIPT_INDEX(sc_load_image);
}

// ---- Steps -------------------------------------------------------------------------

// An account import's next batch of copies; the waiting notices of the
// account's files (record_io.h R5); then the cursor for what lies under the
// pointer or is being dragged (cursor_rules.h C1): the first rule that
// matches gives the code.
KVL_EVENT(ob_persistent, Step, 0) {
    KVL_ENTER_EVENT();
    tavrin::accounts::StepImport(self, other);
    tavrin::ShowFileNotices(self, other);
    const double mx = Real(KVL_BUILTIN(mouse_x)), my = Real(KVL_BUILTIN(mouse_y));
    const double cornerSize = Real(KVL_GLOBAL(event_height_min));
    const bool linked = !TextOf(KVL_SELF(url_link)).empty();
    // Each rule looks at its object's instances in turn, self the instance;
    // the first that matches decides.
    const auto probe = [&](tavrin::CursorRule rule) -> tavrin::CursorHit {
        using tavrin::CursorHit;
        using tavrin::CursorRule;
        CursorHit hit = CursorHit::None;
        switch (rule) {
        case CursorRule::SmartText:
            KVL_WITH(double(object::ob_smart_text)) {
                const bool over = KVL_CALL_SCRIPT_INDEX(sc_mouse) && KVL_CALL_SCRIPT_INDEX(sc_mouse_in_surface);
                const bool open = Flag(KVL_SELF(dropdown));
                if (tavrin::SmartTextHit(over, open, mx, my, Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)),
                                         Number(KVL_SELF(h)), Number(KVL_SELF(w_dropdown)),
                                         Number(KVL_SELF(h_dropdown)))) {
                    hit = CursorHit::Match;
                    break;
                }
            }
            break;
        case CursorRule::OpenDropdown:
            KVL_WITH(double(object::ob_dropdown)) {
                if (!Flag(KVL_SELF(dropdown))) continue;
                if (KVL_CALL_SCRIPT_INDEX(sc_mouse)) {
                    hit = CursorHit::Match;
                    break;
                }
                bool overBar = false;
                if (KVL_SELF(scrollbar_id).Kind() != VALUE_UNSET)
                    KVL_WITH(KVL_SELF(scrollbar_id)) overBar = bool(KVL_CALL_SCRIPT_INDEX(sc_mouse));
                if (overBar) {
                    hit = CursorHit::Match;
                    break;
                }
            }
            break;
        case CursorRule::ContextMenu:
            KVL_WITH(double(object::ob_context_menu)) {
                const VXRValue path = KVL_SELF(context_menu_path).Kind() == VALUE_UNSET
                                          ? VXRValue()
                                          : VXRValue(KVL_SELF(context_menu_path));
                const VXRValue sizes = KVL_SELF(context_menu_path_sizes).Kind() == VALUE_UNSET
                                           ? VXRValue()
                                           : VXRValue(KVL_SELF(context_menu_path_sizes));
                std::vector<tavrin::MenuBox> open;
                for (int i = 0; i < path.ArrayLength() && i < sizes.ArrayLength(); ++i) {
                    const VXRValue b = sizes[i];
                    open.push_back({b[0].AsReal(), b[1].AsReal(), b[2].AsReal(), b[3].AsReal()});
                }
                if (tavrin::ContextMenuHit(mx, my, Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), open)) {
                    hit = CursorHit::Match;
                    break;
                }
            }
            break;
        case CursorRule::SidePanelDrag:
            KVL_WITH(double(object::ob_calendar_course_selector)) if (Flag(KVL_SELF(dragging))) {
                hit = CursorHit::Match;
                break;
            }
            break;
        case CursorRule::CourseEditorDrag:
            KVL_WITH(double(object::ob_course_editor)) if (Flag(KVL_SELF(dragging))) {
                hit = CursorHit::Match;
                break;
            }
            break;
        case CursorRule::TextLine:
            KVL_WITH(double(object::ob_text_line)) {
                if (KVL_CALL_SCRIPT_INDEX(sc_mouse) && KVL_CALL_SCRIPT_INDEX(sc_mouse_in_surface) &&
                    !Flag(KVL_SELF(disabled)) && !Flag(KVL_SELF(readonly))) {
                    hit = CursorHit::Match;
                    break;
                }
            }
            break;
        case CursorRule::TextMultiline:
            KVL_WITH(double(object::ob_text_multiline)) {
                if (KVL_CALL_SCRIPT_INDEX(sc_mouse) && KVL_CALL_SCRIPT_INDEX(sc_mouse_in_surface) &&
                    !Flag(KVL_SELF(readonly))) {
                    hit = CursorHit::Match;
                    break;
                }
            }
            break;
        case CursorRule::WindowCorner:
            KVL_WITH(double(object::ob_window)) {
                if (Flag(KVL_SELF(resizable)) &&
                    tavrin::WindowCornerHit(mx, my, Real(KVL_BUILTIN(x)), Real(KVL_BUILTIN(y)), Number(KVL_SELF(w)),
                                            Number(KVL_SELF(h)), cornerSize)) {
                    hit = CursorHit::Match;
                    break;
                }
            }
            break;
        case CursorRule::Link:
            hit = linked ? CursorHit::Match : CursorHit::None;
            break;
        case CursorRule::MonthEvent:
        case CursorRule::DayEvent:
            KVL_WITH(double(rule == CursorRule::MonthEvent ? object::ob_month_calendar_event
                                                           : object::ob_day_calendar_event)) {
                hit = tavrin::EventDragHit(Flag(KVL_SELF(change_middle)), Flag(KVL_SELF(change_start)),
                                           Flag(KVL_SELF(change_end)));
                if (hit != CursorHit::None) break;
            }
            break;
        case CursorRule::MonthCourseItem:
        case CursorRule::DayCourseBlock:
            KVL_WITH(double(rule == CursorRule::MonthCourseItem ? object::ob_month_course_event
                                                                : object::ob_day_course_event))
            if (Flag(KVL_SELF(change))) {
                hit = CursorHit::Match;
                break;
            }
            break;
        }
        return hit;
    };
    KVL_CALL_SCRIPT_INDEX(sc_window_set_cursor, double(tavrin::PickCursor(probe)));
}

// The on-screen keyboard follows the focused text field (builds with one).
KVL_EVENT(ob_persistent, Step, 2) {
    KVL_ENTER_EVENT();
    if (KVL_GLOBAL(not_a_virtual_keyboard)) return;
    bool focused = false;
    for (const int field : {object::ob_text_line, object::ob_text_multiline}) {
        KVL_WITH(double(field)) if (Flag(KVL_SELF(active))) {
            focused = true;
            break;
        }
        if (focused) break;
    }
    if (focused && !KVL_SELF(keyboard_visible)) KVL_SELF(keyboard_visible) = true;
    if (!focused && KVL_SELF(keyboard_visible)) KVL_SELF(keyboard_visible) = false;
}

// ---- Game and room events -------------------------------------------------------

// Game start: the comparison tolerance, the update check, the resend of the
// last crash report and the installation state. Offline (no host) nothing
// is sent, and the crash report waits for a start that can send it.
KVL_EVENT(ob_persistent, Other, 2) {
    KVL_ENTER_EVENT();
    KVL_CALL(math_set_epsilon, 0.0001);
    if (KVL_GLOBAL(not_a_browser)) {
        const tavrin::Settings& settings = tavrin::CurrentSettings();
        if (settings.Online()) {
            const VXRValue version = KVL_CALL(string, KVL_GLOBAL(version));
            const VXRValue os = KVL_CALL(string, KVL_GLOBAL(os_name));
            const std::string body =
                tavrin::KeyedBody(tavrin::UpdateCheckBody(TextOf(version), TextOf(os), ""), settings);
            const std::string address = tavrin::ServerAddress(settings, tavrin::kUpdateEndpoint);
            KVL_CALL(http_post_string, address.c_str(), body.c_str());
        }
        KVL_CALL_SCRIPT(sc_send_crash_report);
    }
    KVL_CALL_SCRIPT_INDEX(sc_load_state);
}

// Game end: an import still copying is finished (its account's records are
// then given up, and not saved over the imported files); the open view's
// records and the installation state are saved; the upload queue is not
// sent.
KVL_EVENT(ob_persistent, Other, 3) {
    KVL_ENTER_EVENT();
    const bool imported = tavrin::accounts::FinishImportAtGameEnd(self, other);
    const double current = Real(KVL_BUILTIN(room));
    if (!imported && (IsCalendarViewRoom(current) || current == room::rm_dashboard)) {
        KVL_CALL_SCRIPT_INDEX(sc_save_calendars);
        KVL_CALL_SCRIPT_INDEX(sc_save_courses);
        KVL_CALL_SCRIPT_INDEX(sc_save_view);
    }
    KVL_CALL_SCRIPT_INDEX(sc_save_state);
}

// Room start: the view the user is in, the dark background, the side panel
// folded in a narrow window, the room's own start work, its layout, students
// kept out of the dashboard, and the open account's files whose server copy
// is older queued again.
KVL_EVENT(ob_persistent, Other, 4) {
    KVL_ENTER_EVENT();
    const double current = Real(KVL_BUILTIN(room));
    if (current == room::rm_dashboard) KVL_SELF(view_room) = current;
    if (KVL_GLOBAL(dark_mode)) {
        const VXRValue background = KVL_CALL(layer_background_get_id, "Background");
        if (background.AsReal() != -1) KVL_CALL(layer_background_blend, background, KVL_GLOBAL(primary));
    }
    if (KVL_GLOBAL(calendar_course_selector_show) &&
        tavrin::NumberLess(Real(KVL_BUILTIN(room_width)), Real(KVL_GLOBAL(calendar_course_selector_show_room_width))))
        KVL_GLOBAL(calendar_course_selector_show) = false;
    if (IsCalendarViewRoom(current)) {
        KVL_SELF(view_room) = current;
    } else if (current == room::rm_dashboard) {
        KVL_SELF(view_room) = current;
        KVL_CALL_SCRIPT_INDEX(sc_download_dashboard, false);
    } else if (current == room::rm_login) {
        KVL_GLOBAL(loaded_student_from_teacher) = false;
        KVL_SELF(list_of_tasks_to_get_back_on_track_first_time) = true;
    }
    KVL_CALL_SCRIPT_INDEX(sc_rm_arrange_objects);

    const VXRValue accounts = KVL_GLOBAL(accounts);
    if (accounts.ArrayLength() < 1) return;
    const VXRValue account = accounts[0];
    if (account[2] && current == room::rm_dashboard) KVL_CALL(room_goto, double(room::rm_month));
    const VXRValue user = KVL_CALL(string, account[3]);
    const VXRValue password = KVL_CALL(string, account[4]);
    const VXRValue slash = KVL_CALL(string, KVL_GLOBAL(slash));
    const VXRValue outdated = KVL_GLOBAL(files_outdated_on_server);
    for (int i = 0; i < KVL_CALL(ds_list_size, outdated).AsInt32();) {
        const VXRValue entry = KVL_CALL(string, KVL_CALL(ds_list_find_value, outdated, i));
        const std::optional<std::string> path =
            tavrin::ReuploadPath(TextOf(entry), TextOf(user), TextOf(password), TextOf(slash));
        if (!path) {
            ++i;
            continue;
        }
        KVL_CALL_SCRIPT_INDEX(sc_upload, path->c_str());
        KVL_CALL(ds_list_delete, outdated, i);
    }
}

// Room end: the room is remembered and every instance that does not live
// across rooms goes, its destroy event run.
KVL_EVENT(ob_persistent, Other, 5) {
    KVL_ENTER_EVENT();
    const VXRValue left = KVL_BUILTIN(room);
    KVL_SELF(room_before) = left;
    KVL_WITH(double(all)) if (!KVL_BUILTIN(persistent)) KVL_CALL(instance_destroy);
    if (left.AsReal() == room::rm_login) KVL_GLOBAL(loaded_student_from_teacher) = false;
}

// A click (user event 11) or a drag end (user event 15) of the pointer
// dispatcher: one step later a click on empty space may start an event
// again.
KVL_EVENT(ob_persistent, Other, 21) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN_AT(alarm, 3) = 1.0;
}
KVL_EVENT(ob_persistent, Other, 25) {
    KVL_ENTER_EVENT();
    KVL_BUILTIN_AT(alarm, 3) = 1.0;
}

// ---- Window and drawing ------------------------------------------------------------

// Before each frame is drawn: the room follows the window (window_follow.h
// W1-W3), laid out again only in the frame its size changes; the link
// under the pointer is cleared for the draw events to set again.
KVL_EVENT(ob_persistent, Draw, 76) {
    KVL_ENTER_EVENT();
    const double ww = Real(KVL_CALL(window_get_width)), wh = Real(KVL_CALL(window_get_height));
    const tavrin::WindowFollow f =
        tavrin::FollowWindow(Real(KVL_BUILTIN(room_width)), Real(KVL_BUILTIN(room_height)), ww, wh);
    if (!f.active) return;
    if (f.resize) {
        KVL_SELF(scale_x) = f.scaleX;
        KVL_SELF(scale_y) = f.scaleY;
        KVL_BUILTIN(room_width) = f.roomWidth;
        KVL_BUILTIN(room_height) = f.roomHeight;
        KVL_CALL(surface_resize, KVL_BUILTIN(application_surface), f.roomWidth, f.roomHeight);
        for (VXRValue r = KVL_BUILTIN(room_first); r.AsReal() != kNoRoom; r = KVL_CALL(room_next, r)) {
            KVL_CALL(room_set_width, r, f.roomWidth);
            KVL_CALL(room_set_height, r, f.roomHeight);
        }
        switch (int(Real(KVL_BUILTIN(room)))) {
        case room::rm_day_week:
            KVL_CALL_SCRIPT_INDEX(sc_rm_calendar_days_arrange_objects);
            KVL_CALL_SCRIPT_INDEX(sc_ob_day_process_drawing);
            break;
        case room::rm_month:
            KVL_CALL_SCRIPT_INDEX(sc_rm_calendar_month_arrange_objects);
            KVL_CALL_SCRIPT_INDEX(sc_ob_month_process_drawing);
            break;
        case room::rm_year:
            KVL_CALL_SCRIPT_INDEX(sc_rm_calendar_year_arrange_objects);
            break;
        case room::rm_dashboard:
            KVL_CALL_SCRIPT_INDEX(sc_rm_dashboard_arrange_objects);
            break;
        case room::rm_login:
            KVL_CALL_SCRIPT_INDEX(sc_rm_login_arrange_objects);
            break;
        default:
            // A window room: its full window as it opens, in the new size.
            KVL_WITH(double(object::ob_window)) tavrin::windows::FitWindowToRoom(self, other);
            break;
        }
        for (const int details : {object::ob_calendar_event_details, object::ob_course_event_details}) {
            KVL_WITH(double(details)) {
                if (KVL_SELF(active_event).Kind() != VALUE_UNSET && KVL_CALL(instance_exists, KVL_SELF(active_event)))
                    KVL_CALL(event_user, 1);
            }
        }
    }
    if (KVL_CALL(instance_exists, double(object::ob_toolbar_text))) {
        KVL_GLOBAL(out_of_window) = tavrin::PointerOutsideWindow(Real(KVL_CALL(display_mouse_get_x)),
                                                                 Real(KVL_CALL(display_mouse_get_y)), ww, wh);
    }
    KVL_SELF(url_link) = "";
}

// The debugging text in the top-left corner.
KVL_EVENT(ob_persistent, Draw, 73) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_colour, 0);
    KVL_CALL(draw_text, 5, 5, KVL_SELF(text_in_corner));
}

// The end of the GUI pass: a pending overlay request is carried out over a
// picture of this frame, then the toast is drawn (toast.h T1-T3).
KVL_EVENT(ob_persistent, Draw, 75) {
    KVL_ENTER_EVENT();
    if (KVL_GLOBAL(get_screenshot)) {
        const double target = Real(KVL_GLOBAL(screenshot_room));
        if (!IsCalendarViewRoom(target)) {
            // The picture it replaces is no longer shown anywhere: freed.
            const VXRValue old = KVL_GLOBAL(screenshot);
            KVL_GLOBAL(screenshot) = KVL_CALL(sprite_create_from_surface, KVL_BUILTIN(application_surface), 0, 0,
                                              KVL_BUILTIN(room_width), KVL_BUILTIN(room_height), false, false, 0, 0);
            if (old.AsReal() >= 0 && KVL_CALL(sprite_exists, old)) KVL_CALL(sprite_delete, old);
        }
        if (IsCalendarViewRoom(Real(KVL_BUILTIN(room)))) {
            KVL_CALL_SCRIPT_INDEX(sc_save_calendars);
            KVL_CALL_SCRIPT_INDEX(sc_save_courses);
            KVL_CALL_SCRIPT_INDEX(sc_save_ccs);
            KVL_CALL_SCRIPT_INDEX(sc_save_view);
        }
        KVL_CALL(room_goto, target);
        KVL_BUILTIN_AT(alarm, 0) = 1.0;
        KVL_GLOBAL(get_screenshot) = false;
    }

    const VXRValue text = KVL_SELF(notification_text);
    if (TextOf(KVL_CALL(string, text)).empty()) return;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
    const double pill = double(assets::sprite::sp_pill);
    tavrin::ToastInputs in{};
    in.roomWidth = Real(KVL_BUILTIN(room_width));
    in.roomHeight = Real(KVL_BUILTIN(room_height));
    in.textWidth = Real(KVL_CALL(string_width, text));
    in.heightMid = Real(KVL_GLOBAL(height_mid));
    in.pillWidth = Real(KVL_CALL(sprite_get_width, pill));
    in.alphaHighlight = Real(KVL_GLOBAL(alpha_highlight));
    in.stepsLeft = Real(KVL_BUILTIN_AT(alarm, 10));
    in.fps = Real(KVL_CALL(game_get_speed, kGameSpeedFps));
    const tavrin::ToastLayout t = tavrin::LayoutToast(in);
    const VXRValue inverse = KVL_GLOBAL(primary_inverse);
    for (const tavrin::ToastPiece& p : t.pieces)
        KVL_CALL(draw_sprite_ext, pill, p.frame, p.x, p.y, p.xscale, p.yscale, p.rotation, inverse, t.backgroundAlpha);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_valign, fa_middle);
    KVL_CALL(draw_set_alpha, t.alpha);
    KVL_CALL(draw_text, t.textX, t.textY, text);
    KVL_CALL(draw_set_alpha, 1);
    KVL_CALL(draw_set_halign, fa_left);
    KVL_CALL(draw_set_valign, fa_top);
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
}

// F11 toggles full screen.
KVL_EVENT(ob_persistent, KeyPress, 122) {
    KVL_ENTER_EVENT();
    KVL_CALL(window_set_fullscreen, !KVL_CALL(window_get_fullscreen));
}
