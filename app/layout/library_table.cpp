// The course library table ob_data_viewer: the published courses (user
// event 0) or the published calendars (user event 1) as a header of column
// titles that sort the rows, a body of rows drawn into the table's own
// surface, a search field that filters them and a scroll bar. Its owner
// places it, its search field and its scroll bar.
//
//  D1. Until a list is loaded (ds_grid_library -1) the header is not drawn,
//      the body shows the loading ring, and clicks do nothing. A table whose
//      list will not come shows its `not_loaded` text in its body in place
//      of the ring (published_list_request.h R3), wrapped at its width less
//      10 and cut by its edges.
//  D2. A reply of another shape than an object holding a list of objects
//      loads an empty table; a missing member is an empty cell
//      (library_table_model.h L1-L3).
//  D3. The body draws only the rows that meet its surface; the rest would
//      be clipped away. Drawing every row of a large library does not fit
//      in a frame (10,000 rows take about a third of a second a redraw), and
//      the body redraws every frame while the pointer rests on it.
//  D4. A row click in the course editor room asks the server for the
//      course's files, its values escaped for the server; offline nothing is
//      sent.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/layout/library_table_model.h"
#include "app/layout/library_table_search.h"
#include "app/records/server_text.h"
#include "app/settings/settings.h"
#include "app/start/server_requests.h"
#include "app/widgets/widget_protocol.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_value.h"
#include "runtime/script/value/arguments.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;
using tavrin::layout::LibraryCell;
using tavrin::layout::LibraryRow;
using tavrin::layout::PublishedList;

constexpr std::string_view kLibraryEndpoint = "/php/library.php?";

std::string Text(const VXRValue& v) {
    const char* text = RValueText(&v);
    return text ? std::string(text) : std::string();
}

double R() { return KVL_GLOBAL(event_height_max).AsReal(); }

// The grid a grid handle names, or null.
CDS_Grid* GridOf(const VXRValue& handle) {
    if (KindOf(&handle) != VALUE_REF) return nullptr;
    const uint64_t bits = uint64_t(handle.v64);
    if (uint32_t(bits >> 32) != uint32_t(DS_TAG_GRID)) return nullptr;
    const int index = int(int32_t(uint32_t(bits)));
    if (index < 0) return nullptr;
    return thegrids.Get(index);
}

bool Loaded(CInstance* self) { return GridOf(KVL_SELF(ds_grid_library)) != nullptr; }

double RoomIndex(CInstance* self) { return KVL_BUILTIN(room).AsReal(); }

// The body's rectangle holds the pointer (sc_mouse).
bool PointerInBody(CInstance* self) { return MouseOverSelf(self); }

VXRValue CellValue(const LibraryCell& cell) {
    if (const double* n = std::get_if<double>(&cell)) return VXRValue(*n);
    return VXRValue(std::get<std::string>(cell).c_str());
}

// The search field, or noone.
VXRValue Search(CInstance* self) { return FieldOr(KVL_SELF(search_id), double(noone)); }

// User events 0 and 1: the reply in raw_content becomes the grid of all
// rows, sorted by its first column, and the titles, widths and directions
// start again.
void Load(CInstance* self, CInstance* other, PublishedList kind) {
    const VXRValue raw = KVL_SELF(raw_content);
    const std::string reply = KindOf(&raw) == VALUE_STRING ? Text(raw) : std::string();
    // The list lies under the key the decoded map yields first.
    std::string key;
    if (!reply.empty()) {
        const VXRValue map = KVL_CALL(json_decode, reply.c_str());
        if (map.AsReal() != -1 && KVL_CALL(ds_exists, map, ds_type_map)) {
            const VXRValue first = KVL_CALL(ds_map_find_first, map);
            if (KindOf(&first) == VALUE_STRING) key = Text(first);
            KVL_CALL(ds_map_destroy, map);
        }
    }
    const std::vector<LibraryRow> rows = layout::ReadPublishedList(reply, kind, key);
    const int width = layout::LibraryColumns(kind);
    if (GridOf(KVL_SELF(ds_grid_library)) != nullptr) KVL_CALL(ds_grid_destroy, KVL_SELF(ds_grid_library));
    const VXRValue grid = KVL_CALL(ds_grid_create, width, double(rows.size()));
    KVL_SELF(ds_grid_library) = grid;
    for (size_t j = 0; j < rows.size(); ++j)
        for (int i = 0; i < width; ++i) KVL_CALL(ds_grid_set, grid, i, double(j), CellValue(rows[j][size_t(i)]));
    const double r = R();
    const double w = KVL_SELF(w).AsReal();
    if (kind == PublishedList::kCourses) {
        KVL_SELF(columns) = kvl::Array{"Course", "Downloads", "Uploader"};
        const double downloads = KVL_CALL(string_width, "Downloads").AsReal() + r;
        const double uploader = KVL_CALL(string_width, std::string(layout::kUploaderSample).c_str()).AsReal();
        KVL_SELF(columns_width) = kvl::Array{w - downloads - uploader, downloads, uploader};
        KVL_SELF(columns_ascending) = kvl::Array{true, true, true};
    } else {
        KVL_SELF(columns) = kvl::Array{"Name"};
        KVL_SELF(columns_width) = kvl::Array{w};
        KVL_SELF(columns_ascending) = kvl::Array{true};
    }
    KVL_SELF(update) = true;
    KVL_SELF(list_request) = -1.0;
    KVL_SELF(not_loaded) = "";
    const VXRValue search = Search(self);
    if (KVL_CALL(instance_exists, search)) KVL_FIELD(search, change) = true;
    if (!rows.empty()) KVL_CALL(ds_grid_sort, grid, 0, true);
}

// The step's search: the rows that hold the search text, in the library's
// order, become the displayed rows.
void Filter(CInstance* self, CInstance* other, const VXRValue& search) {
    KVL_FIELD(search, change) = false;
    const VXRValue library = KVL_SELF(ds_grid_library);
    const CDS_Grid* grid = GridOf(library);
    const int shown = KVL_SELF(columns).Get().Kind() == VALUE_ARRAY ? KVL_SELF(columns).Get().ArrayLength() : 0;
    int extra = -1;
    if (RoomIndex(self) == double(assets::room::rm_course_editor)) extra = 5;
    if (RoomIndex(self) == double(assets::room::rm_add_calendars)) extra = 1;
    const std::string needle =
        layout::LowerAscii(Text(KVL_CALL(string, FieldOr(KVL_FIELD(search, text_actual), VXRValue("")))));
    const std::vector<bool> keep = layout::KeepRows(*grid, shown, extra, needle);
    VXRValue flags = kvl::Array{};
    int kept = 0;
    for (size_t i = 0; i < keep.size(); ++i) {
        flags(int(i)) = bool(keep[i]);
        kept += keep[i] ? 1 : 0;
    }
    KVL_SELF(rows_to_keep) = flags;
    const VXRValue displayed = KVL_SELF(ds_grid_displayed);
    KVL_CALL(ds_grid_clear, displayed, "");
    const int width = grid->Width();
    if (kept > 0) {
        KVL_CALL(ds_grid_resize, displayed, width, kept);
        int to = 0;
        for (size_t i = 0; i < keep.size(); ++i) {
            if (!keep[i]) continue;
            KVL_CALL(ds_grid_set_grid_region, displayed, library, 0, double(i), width - 1, double(i), 0, to);
            ++to;
        }
    }
    KVL_SELF(no_search_results) = kept == 0;
    KVL_SELF(update) = true;
    KVL_BUILTIN_AT(alarm, 0) = 1;
}

// The course editor's row: select it, ask for its files, hand the course
// preview its name, and let the delete button act on the user's own
// uploads only.
void PickCourse(CInstance* self, CInstance* other, int row) {
    const VXRValue displayed = KVL_SELF(ds_grid_displayed);
    const std::string id = Text(KVL_CALL(string, KVL_CALL(ds_grid_get, displayed, 3, row)));
    KVL_SELF(selection_id_text) = id.c_str();
    const Settings& settings = CurrentSettings();
    if (settings.Online()) {
        std::string generate = id;
        const size_t at = generate.find(".course");
        if (at != std::string::npos) generate.replace(at, 7, ".ag");
        const std::string body = KeyedBody("action=download_course_files_content&course_id=" + SafeForServer(id) +
                                               "&generate_id=" + SafeForServer(generate) + "&key=",
                                           settings);
        KVL_CALL(http_post_string, ServerAddress(settings, kLibraryEndpoint).c_str(), body.c_str());
    }
    KVL_WITH(double(assets::object::ob_course_preview)) KVL_SELF(course_server_name_for_increment) = id.c_str();
    const std::string uploader = Text(KVL_CALL(string, KVL_CALL(ds_grid_get, displayed, 4, row)));
    const VXRValue accounts = KVL_GLOBAL(accounts);
    std::string own;
    if (accounts.Kind() == VALUE_ARRAY && accounts.ArrayLength() > 0 && accounts[0].Kind() == VALUE_ARRAY &&
        accounts[0].ArrayLength() > 3)
        own = Text(KVL_CALL(string, accounts[0][3]));
    bool disabled = uploader != own;
    if (disabled && bool(FieldOr(KVL_GLOBAL(loaded_student_from_teacher), 0.0)))
        disabled = uploader != Text(KVL_CALL(string, KVL_GLOBAL(loaded_teacher_username)));
    KVL_WITH(double(assets::object::ob_view_picker)) {
        const VXRValue button = FieldOr(KVL_SELF(delete_button_id), double(noone));
        if (KVL_CALL(instance_exists, button)) KVL_FIELD(button, disabled) = disabled;
    }
}

// Why the list will not come ("" while it may: published_list_request.h R3).
std::string NotLoadedText(CInstance* self) { return Text(FieldOr(KVL_SELF(not_loaded), VXRValue(""))); }

void DrawBody(CInstance* self, CInstance* other) {
    const double r = R(), y = KVL_BUILTIN(y).AsReal();
    const double h = KVL_SELF(h).AsReal();
    const VXRValue primary = KVL_GLOBAL(primary);
    const VXRValue inverse = KVL_GLOBAL(primary_inverse);
    const VXRValue accent = KVL_GLOBAL(accent);
    const double highlight = KVL_GLOBAL(alpha_highlight).AsReal();
    KVL_CALL(surface_set_target, KVL_SELF(surface));
    KVL_CALL(draw_clear, primary);
    double total = 0;
    if (Loaded(self) && !bool(KVL_SELF(no_search_results))) {
        const VXRValue displayed = KVL_SELF(ds_grid_displayed);
        const int rows = int(KVL_CALL(ds_grid_height, displayed).AsReal());
        const VXRValue widths = KVL_SELF(columns_width);
        const int columns = widths.Kind() == VALUE_ARRAY ? widths.ArrayLength() : 0;
        const int idColumn = RoomIndex(self) == double(assets::room::rm_add_calendars) ? 2 : 3;
        const std::string selected = Text(KVL_CALL(string, KVL_SELF(selection_id_text)));
        const double offset = KVL_SELF(draw_y_offset).AsReal();
        const bool over = PointerInBody(self);
        const double my = MouseY(self);
        // D3: rows from the first one reaching below the top edge to the
        // last one starting above the bottom edge.
        const int first = std::max(0, int(std::floor(-offset / r)));
        const int last = std::min(rows - 1, int(std::ceil((h - offset) / r)));
        double left = 0;
        for (int i = 0; i < columns; ++i) {
            const double cw = widths[i].AsReal();
            for (int j = first; j <= last; ++j) {
                const double top = offset + j * r;
                if (top + r < 0 || top > h) continue;
                VXRValue fill = primary;
                if (Text(KVL_CALL(string, KVL_CALL(ds_grid_get, displayed, idColumn, j))) == selected)
                    fill = KVL_CALL(merge_color, primary, accent, highlight * 2);
                else if (over && y + top <= my && my <= y + top + r)
                    fill = KVL_CALL(merge_color, primary, accent, highlight);
                KVL_CALL(draw_set_colour, fill);
                KVL_CALL(draw_rectangle, left, top, left + cw, top + r, false);
                KVL_CALL(draw_set_colour, inverse);
                KVL_CALL(draw_rectangle, left, top, left + cw, top + r, true);
                KVL_CALL(draw_text, left + 5, top, KVL_CALL(ds_grid_get, displayed, i, j));
            }
            left += cw;
        }
        if (columns > 0) total = rows * r;
    } else if (const std::string why = NotLoadedText(self); !Loaded(self) && !why.empty()) {
        // D1: centred in the body when it fits, else from its top, cut by
        // the body's edges.
        const double w = KVL_SELF(w).AsReal();
        const double th = KVL_CALL(string_height_ext, why.c_str(), -1, w - 10).AsReal();
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_colour, inverse);
        KVL_CALL(draw_text_ext, std::floor(w / 2), std::max(5.0, std::floor((h - th) / 2)), why.c_str(), -1, w - 10);
        KVL_CALL(draw_set_halign, fa_left);
    }
    KVL_CALL(surface_reset_target);
    KVL_SELF(surface_total_h) = total;
    if (!PointerInBody(self)) KVL_SELF(hover) = false;
    KVL_SELF(update) = false;
}

void DrawHeader(CInstance* self, CInstance* other) {
    const double r = R(), x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const VXRValue primary = KVL_GLOBAL(primary);
    const VXRValue inverse = KVL_GLOBAL(primary_inverse);
    const VXRValue accent = KVL_GLOBAL(accent);
    const double highlight = KVL_GLOBAL(alpha_highlight).AsReal();
    const VXRValue titles = KVL_SELF(columns);
    const VXRValue widths = KVL_SELF(columns_width);
    const VXRValue ascending = KVL_SELF(columns_ascending);
    const int current = int(KVL_SELF(columns_ascending_current).AsReal());
    KVL_CALL(draw_set_halign, fa_center);
    double left = x;
    for (int i = 0, n = titles.Kind() == VALUE_ARRAY ? titles.ArrayLength() : 0; i < n; ++i) {
        const double cw = widths[i].AsReal();
        KVL_CALL(draw_set_colour, primary);
        KVL_CALL(draw_rectangle, left, y - r, left + cw, y, false);
        KVL_CALL(draw_set_colour, accent);
        KVL_CALL(draw_set_alpha, highlight * (i == current ? 3 : 1));
        KVL_CALL(draw_rectangle, left, y - r, left + cw, y, false);
        KVL_CALL(draw_set_alpha, 1);
        KVL_CALL(draw_set_colour, inverse);
        KVL_CALL(draw_rectangle, left, y - r, left + cw, y, true);
        KVL_CALL(draw_text, left + cw / 2 - r / 2, y - r, titles[i]);
        const double turn = bool(ascending[i]) ? 180 : 0;
        KVL_CALL(draw_sprite_ext, 20, 0, left + cw - r / 2, y - r / 2, r / 128, r / 128, turn, inverse, 1);
        left += cw;
    }
    KVL_CALL(draw_set_halign, fa_left);
}

}  // namespace

KVL_EVENT(ob_data_viewer, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(w) = 300.0;
    KVL_SELF(h) = 200.0;
    KVL_SELF(update) = true;
    KVL_SELF(surface) = -1.0;
    const VXRValue bar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_scrollbar));
    KVL_SELF(scrollbar_id) = bar;
    const VXRValue table = KVL_BUILTIN(id);
    KVL_FIELD(bar, parent_id) = table;
    KVL_FIELD(bar, update) = true;
    KVL_SELF(draw_y_offset) = 0.0;
    KVL_SELF(surface_total_h) = 0.0;
    const VXRValue search = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_text_line));
    KVL_SELF(search_id) = search;
    KVL_SELF(raw_content) = -1.0;
    KVL_SELF(ds_grid_library) = -1.0;
    KVL_SELF(ds_grid_displayed) = KVL_CALL(ds_grid_create, 1, 1);
    KVL_SELF(columns) = kvl::Array{};
    KVL_SELF(columns_width) = 0.0;
    KVL_SELF(columns_ascending) = 0.0;
    KVL_SELF(columns_ascending_current) = 0.0;
    KVL_SELF(no_search_results) = false;
    KVL_SELF(hover) = false;
    KVL_SELF(selection_id_text) = "";
    KVL_SELF(rows_to_keep) = kvl::Array{};
    KVL_SELF(list_request) = -1.0;
    KVL_SELF(not_loaded) = "";
    const bool dashboard = RoomIndex(self) == double(assets::room::rm_dashboard);
    const double w = KVL_SELF(w).AsReal();
    const VXRValue accent = KVL_GLOBAL(accent);
    KVL_WITH(search) {
        KVL_SELF(w) = w;
        KVL_SELF(text_actual) = "";
        KVL_SELF(text_initial) =
            dashboard ? "Filter by tags and content... (To add tags go to settings)" : "Search published content...";
        KVL_SELF(color_accent) = accent;
    }
}

KVL_EVENT(ob_data_viewer, Other, 10) {
    KVL_ENTER_EVENT();
    Load(self, other, PublishedList::kCourses);
}

KVL_EVENT(ob_data_viewer, Other, 11) {
    KVL_ENTER_EVENT();
    Load(self, other, PublishedList::kCalendars);
}

KVL_EVENT(ob_data_viewer, Step, 0) {
    KVL_ENTER_EVENT();
    if (PointerInBody(self)) KVL_SELF(hover) = true;
    KVL_GLOBAL(angle) = KVL_GLOBAL(angle).AsReal() + KVL_GLOBAL(angle_increment).AsReal();
    if (KVL_GLOBAL(angle).AsReal() > 365) KVL_GLOBAL(angle) = KVL_GLOBAL(angle).AsReal() - 365;
    const VXRValue search = Search(self);
    if (!KVL_CALL(instance_exists, search) || !bool(FieldOr(KVL_FIELD(search, change), 0.0))) return;
    if (!Loaded(self)) return;
    Filter(self, other, search);
}

// The scroll offset kept between the last rows' bottom and 0.
KVL_EVENT(ob_data_viewer, Alarm, 0) {
    KVL_ENTER_EVENT();
    const double lo = KVL_SELF(h).AsReal() - KVL_SELF(surface_total_h).AsReal();
    const double offset = KVL_SELF(draw_y_offset).AsReal();
    KVL_SELF(draw_y_offset) = std::floor(std::min(0.0, std::max(lo, offset)));
    KVL_SELF(update) = true;
    const VXRValue bar = FieldOr(KVL_SELF(scrollbar_id), double(noone));
    KVL_WITH(bar) KVL_CALL(event_user, 0);
}

KVL_EVENT(ob_data_viewer, Other, 21) {
    KVL_ENTER_EVENT();
    if (DialogOpen(self, other) || !Loaded(self)) return;  // D1
    const double r = R(), x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal(), w = KVL_SELF(w).AsReal();
    const double mx = MouseX(self), my = MouseY(self);
    if (x <= mx && mx <= x + w && y - r <= my && my < y) {
        const VXRValue widths = KVL_SELF(columns_width);
        double left = x;
        for (int i = 0, n = widths.Kind() == VALUE_ARRAY ? widths.ArrayLength() : 0; i < n; ++i) {
            const double cw = widths[i].AsReal();
            if (left <= mx && mx < left + cw) {
                if (i == int(KVL_SELF(columns_ascending_current).AsReal()))
                    KVL_SELF(columns_ascending)[i] = !bool(KVL_SELF(columns_ascending)[i].Get());
                else
                    KVL_SELF(columns_ascending_current) = double(i);
                KVL_CALL(ds_grid_sort, KVL_SELF(ds_grid_displayed), i, KVL_SELF(columns_ascending)[i]);
                KVL_SELF(update) = true;
                return;
            }
            left += cw;
        }
        return;
    }
    if (!PointerInBody(self) || bool(KVL_SELF(no_search_results))) return;
    const int row = int(std::floor((my - y - KVL_SELF(draw_y_offset).AsReal()) / r));
    if (row < 0 || row >= int(KVL_CALL(ds_grid_height, KVL_SELF(ds_grid_displayed)).AsReal())) return;
    const double room = RoomIndex(self);
    if (room == double(assets::room::rm_add_calendars))
        KVL_SELF(selection_id_text) = KVL_CALL(string, KVL_CALL(ds_grid_get, KVL_SELF(ds_grid_displayed), 2, row));
    else if (room == double(assets::room::rm_course_editor))
        PickCourse(self, other, row);
}

KVL_EVENT(ob_data_viewer, Draw, 0) {
    KVL_ENTER_EVENT();
    const double r = R(), x = KVL_BUILTIN(x).AsReal(), y = KVL_BUILTIN(y).AsReal();
    const double w = KVL_SELF(w).AsReal(), h = KVL_SELF(h).AsReal();
    EnsureSurface(self, other, w, h);
    KeepSurfaceSize(self, other, w, h);
    if (Loaded(self)) DrawHeader(self, other);
    if (bool(KVL_SELF(update)) || bool(KVL_SELF(hover))) DrawBody(self, other);
    KVL_CALL(draw_surface, KVL_SELF(surface), x, y);
    if (!Loaded(self) && NotLoadedText(self).empty()) {
        const double cx = x + w / 2, cy = y + h / 2;
        KVL_CALL(draw_sprite_ext, 13, 0, cx, cy, 0.5, 0.5, -KVL_GLOBAL(angle).AsReal(), KVL_GLOBAL(accent), 1);
        // The text under the turning spinner, not under its arms.
        const double half = std::ceil(KVL_CALL(sprite_get_height, 13).AsReal() * 0.5 / 2);
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_valign, fa_top);
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        KVL_CALL(draw_text, cx, std::floor(cy + half + 5), "Loading...");
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_valign, fa_top);
    }
    KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
    KVL_CALL(draw_rectangle, x, y - r - 1, x + w, y + h, true);
}

KVL_EVENT(ob_data_viewer, Destroy, 0) {
    KVL_ENTER_EVENT();
    FreeSurface(self, other);
    const VXRValue search = FieldOr(KVL_SELF(search_id), double(noone));
    const VXRValue bar = FieldOr(KVL_SELF(scrollbar_id), double(noone));
    if (KVL_CALL(instance_exists, search)) KVL_CALL(instance_destroy, search);
    if (KVL_CALL(instance_exists, bar)) KVL_CALL(instance_destroy, bar);
    if (Loaded(self)) KVL_CALL(ds_grid_destroy, KVL_SELF(ds_grid_library));
    KVL_CALL(ds_grid_destroy, KVL_SELF(ds_grid_displayed));
}
