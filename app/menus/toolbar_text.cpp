// ob_toolbar_text, the menu bar of the calendar rooms, the dashboard and the
// course editor: titles left to right, each opening a drop-down of entries
// below it. A press on a title opens or closes its menu, a press on an
// entry runs it, any other press closes the open menu one step later;
// while a menu is open the drop-down follows the pointer along the titles.
// It draws in the Draw End pass, over the room. An entry that opens a file
// dialog closes the menu and runs a step later, so the window the dialog
// holds still shows the room without the menu.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/menus/menu_values.h"

namespace {

using namespace tavrin;
using namespace tavrin::menus;
using tavrin::widgets::MouseX;
using tavrin::widgets::MouseY;

double Width(CInstance* self, CInstance* other, const VXRValue& s) { return KVL_CALL(string_width, s).AsReal(); }

// The title widths, measured now.
std::vector<double> TitleWidths(CInstance* self, CInstance* other) {
    std::vector<double> widths;
    const VXRValue menu = KVL_SELF(menu);
    for (int i = 0, n = LengthOf(menu); i < n; ++i) widths.push_back(Width(self, other, menu[i][0]));
    return widths;
}

void Close(CInstance* self) {
    KVL_SELF(selected_1) = -1.0;
    KVL_SELF(selected_2) = -1.0;
}

// True for a user name that names one folder directly inside the save area:
// not empty, no path separator, no "..", no NUL, not starting with ".".
bool PlainFolderName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    if (name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) return false;
    return name.find("..") == std::string::npos;
}

// "Forget Account": the marker in the open account's folder, then the
// folders holding it go. A name that is no plain folder name writes and
// deletes nothing.
void ForgetAccount(CInstance* self, CInstance* other) {
    const VXRValue accounts = KVL_GLOBAL(accounts);
    const VXRValue first = LengthOf(accounts) > 0 ? VXRValue(accounts[0]) : VXRValue();
    const VXRValue nameValue = LengthOf(first) > 3 ? VXRValue(first[3]) : VXRValue();
    const std::string name = TextOf(nameValue);
    if (!PlainFolderName(name) || !KVL_CALL_SCRIPT(sc_directory_exists, nameValue)) {
        KVL_CALL(show_debug_message,
                 "Forget Account: the account's folder name is not a plain folder name; "
                 "nothing deleted");
        return;
    }
    const std::string marker = name + TextOf(KVL_GLOBAL(slash)) + "delete" + ".info";
    const VXRValue file = KVL_CALL_SCRIPT(sc_file_text_open_write, TextValue(marker));
    if (!NumberEquals(file.AsReal(), -1)) KVL_CALL(file_text_close, file);
    KVL_CALL_SCRIPT(sc_clean_accounts);
}

bool InDashboard(CInstance* self) { return KVL_BUILTIN(room).AsReal() == double(assets::room::rm_dashboard); }

}  // namespace

KVL_EVENT(ob_toolbar_text, Create, 0) {
    KVL_ENTER_EVENT();
    using namespace assets::room;
    KVL_SELF(menu) = 0.0;
    const double r = KVL_BUILTIN(room).AsReal();
    const bool desktop = bool(KVL_GLOBAL(not_a_browser));
    if (r == rm_day_week || r == rm_month || r == rm_year || r == rm_dashboard) {
        VXRValue file = kvl::Array{"File"};
        int n = 1;
        if (desktop) file(n++) = "Print (coming soon)";
        file(n++) = "Switch Users";
        if (!KVL_GLOBAL(loaded_student_from_teacher)) file(n++) = "Forget Account";
        VXRValue tools = kvl::Array{"Tools"};
        n = 1;
        if (desktop) {
            tools(n++) = "Export account (Backup)";
            tools(n++) = "Import account";
        }
        tools(n++) = "Preferences";
        VXRValue menu = kvl::Array{};
        menu(0) = file;
        menu(1) = tools;
        menu(2) = kvl::Array{"Help", "Account", "About"};
        KVL_SELF(menu) = menu;
    } else if (r == rm_course_editor) {
        VXRValue file = kvl::Array{"File"};
        if (desktop) {
            const std::string course = TextOf(KVL_GLOBAL(terminology_course));
            file(1) = TextValue("Import " + course);
            file(2) = TextValue("Export " + course);
        }
        VXRValue menu = kvl::Array{};
        menu(0) = file;
        menu(1) = kvl::Array{"Edit", "Find & Replace"};
        KVL_SELF(menu) = menu;
    }
    VXRValue w2 = kvl::Array{};
    const VXRValue menu = KVL_SELF(menu);
    for (int i = 0, n = LengthOf(menu); i < n; ++i) {
        double widest = 0;
        for (int j = 0, k = LengthOf(menu[i]); j < k; ++j)
            widest = std::max(widest, Width(self, other, menu[i][j]) + 20);
        w2(i) = widest;
    }
    KVL_SELF(w2) = w2;
    KVL_SELF(selected_1) = -1.0;
    KVL_SELF(selected_2) = -1.0;
    KVL_SELF(entry_press) = false;
    KVL_SELF(pending_entry) = "";
    KVL_SELF(h) = KVL_GLOBAL(event_height_max).Get();
    KVL_SELF(xx2) = KVL_BUILTIN(x).AsReal();
    KVL_SELF(color_accent) = KVL_GLOBAL(dark_mode) ? 4210752.0 : 12632256.0;
}

KVL_EVENT(ob_toolbar_text, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (widgets::DialogOpen(self, other)) return;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), h = KVL_SELF(h).AsReal();
    const double mx = MouseX(self), my = MouseY(self);
    bool close = true;
    if (NumberAtMost(y, my) && NumberAtMost(my, y + h)) {
        const std::vector<double> widths = TitleWidths(self, other);
        const std::vector<double> cells = TitleCells(widths, x);
        for (size_t i = 0; i < cells.size(); ++i) {
            if (!NumberAtMost(cells[i], mx) || !NumberAtMost(mx, cells[i] + widths[i] + 20)) continue;
            KVL_SELF(selected_1) = NumberEquals(KVL_SELF(selected_1).AsReal(), double(i)) ? -1.0 : double(i);
            close = false;
        }
    } else if (!NumberEquals(KVL_SELF(selected_1).AsReal(), -1)) {
        const int open = int(KVL_SELF(selected_1).AsReal());
        const double left = KVL_SELF(xx2).AsReal(), w = KVL_SELF(w2).Get()[open].AsReal();
        const int n = LengthOf(KVL_SELF(menu).Get()[open]);
        for (int j = 1; j < n; ++j) {
            const double top = y + h * j;
            if (NumberAtMost(left, mx) && NumberAtMost(mx, left + w) && NumberAtMost(top, my) &&
                NumberLess(my, top + h)) {
                KVL_SELF(selected_2) = double(j);
                // The press is the menu's to the end of this frame's input,
                // though the entry's action closes the menu at once: the
                // controls under the drop-down see it as the menu's.
                KVL_SELF(entry_press) = true;
                KVL_CALL(event_user, 0);
                return;
            }
        }
    }
    if (close) KVL_BUILTIN_AT(alarm, 0) = 1.0;
}

KVL_EVENT(ob_toolbar_text, Alarm, 0) {
    KVL_ENTER_EVENT();
    Close(self);
    const std::string pending = TextOf(KVL_SELF(pending_entry));
    KVL_SELF(pending_entry) = "";
    if (pending == "Export account (Backup)")
        KVL_CALL_SCRIPT(sc_zip_account);
    else if (pending == "Import account")
        KVL_CALL_SCRIPT(sc_unzip_account);
}

KVL_EVENT(ob_toolbar_text, Other, 10) {
    KVL_ENTER_EVENT();
    using namespace assets::room;
    const VXRValue menu = KVL_SELF(menu);
    const int open = int(KVL_SELF(selected_1).AsReal()), chosen = int(KVL_SELF(selected_2).AsReal());
    if (open < 0 || open >= LengthOf(menu) || chosen < 1 || chosen >= LengthOf(menu[open])) return;
    const VXRValue entry = menu[open][chosen];
    KVL_CALL_SCRIPT(sc_show_debug_message, entry);
    const std::string e = TextOf(entry);
    if (e == "Switch Users" || e == "Forget Account") {
        Close(self);
        KVL_CALL_SCRIPT(sc_close_account_now);
        if (e == "Forget Account") ForgetAccount(self, other);
        KVL_GLOBAL(accounts) = kvl::Array{};
        KVL_CALL_SCRIPT(sc_load_accounts_from_file);
        KVL_CALL(room_goto, double(rm_login));
    } else if (e == "Export account (Backup)" || e == "Import account") {
        // The frame drawn before the dialog opens is one without the menu.
        Close(self);
        KVL_SELF(pending_entry) = entry;
        KVL_BUILTIN_AT(alarm, 0) = 1.0;
    } else if (e == "Preferences") {
        Close(self);
        // The side panel's rows, unless the dashboard is shown.
        VXRValue rows = kvl::Array{};
        const double panel = double(assets::object::ob_calendar_course_selector);
        if (!InDashboard(self) && KVL_CALL(instance_exists, panel)) {
            const VXRValue list = widgets::FieldOr(KVL_FIELD(panel, list), 0.0);
            for (int i = 0, n = LengthOf(list); i < n; ++i) rows(i) = list[i];
        }
        KVL_WITH(double(assets::object::ob_persistent)) KVL_SELF(temp_list_of_ccs_ordered) = rows;
        OpenWindowRoom(self, other, "Preferences", double(rm_settings));
    } else if (e == "Account") {
        Close(self);
        OpenWindowRoom(self, other, "Account", double(rm_account));
    } else if (e == "About") {
        Close(self);
        OpenWindowRoom(self, other, "About", double(rm_about));
    } else if (e == "Find & Replace") {
        const double panel = double(assets::object::ob_find_replace);
        if (!KVL_CALL(instance_exists, panel)) KVL_CALL(instance_create_layer, 0, 0, "la_10", panel);
    }
}

KVL_EVENT(ob_toolbar_text, Draw, 73) {
    KVL_ENTER_EVENT();
    KVL_SELF(entry_press) = false;
    const double x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), h = KVL_SELF(h).AsReal();
    const double rw = KVL_BUILTIN(room_width).AsReal(), mx = MouseX(self), my = MouseY(self);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
    KVL_CALL(draw_rectangle, x, y, x + rw, y + h, false);
    KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
    KVL_CALL(draw_line, x, y + h, x + rw, y + h);
    KVL_CALL(draw_set_halign, fa_center);
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_SELF(xx2) = -1.0;
    const VXRValue menu = KVL_SELF(menu);
    const std::vector<double> widths = TitleWidths(self, other);
    const std::vector<double> cells = TitleCells(widths, x);
    for (size_t i = 0; i < cells.size(); ++i) {
        const double c = cells[i], cw = widths[i] + 20;
        const double open = KVL_SELF(selected_1).AsReal();
        const bool quiet = KVL_GLOBAL(out_of_window) && NumberEquals(open, -1);
        const bool over =
            NumberAtMost(c, mx) && NumberLess(mx, c + cw) && NumberAtMost(y, my) && NumberAtMost(my, y + h);
        if (!quiet && (NumberEquals(open, double(i)) || over)) {
            if (!NumberEquals(open, -1) && !NumberEquals(open, double(i))) KVL_SELF(selected_1) = double(i);
            KVL_CALL(draw_set_colour, KVL_SELF(color_accent));
            KVL_CALL(draw_rectangle, c, y, c + cw, y + h, false);
            KVL_SELF(xx2) = c;
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        }
        KVL_CALL(draw_text, std::floor(c + widths[i] / 2 + 10), y, menu[int(i)][0]);
    }
    const double open = KVL_SELF(selected_1).AsReal();
    if (!NumberEquals(open, -1)) {
        const VXRValue entries = menu[int(open)];
        const int n = LengthOf(entries);
        const double left = KVL_SELF(xx2).AsReal(), w = KVL_SELF(w2).Get()[int(open)].AsReal();
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
        KVL_CALL(draw_rectangle, left, y + h, left + w, y + h * n, false);
        KVL_CALL(draw_set_colour, 0xC0C0C0);
        KVL_CALL(draw_rectangle, left, y + h, left + w, y + h * n, true);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        for (int j = 1; j < n; ++j) {
            const double t = y + h * j;
            if (NumberAtMost(left, mx) && NumberAtMost(mx, left + w) && NumberLess(t, my) && NumberLess(my, t + h)) {
                KVL_CALL(draw_set_colour, 0xC0C0C0);
                KVL_CALL(draw_rectangle, left, t, left + w, t + h, false);
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
            }
            KVL_CALL(draw_text, std::floor(left), t, TextValue(" " + TextOf(entries[j])));
        }
    }
    KVL_CALL(draw_set_halign, fa_left);
}
