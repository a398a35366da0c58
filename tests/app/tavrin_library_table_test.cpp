// The course library table in the running program, driven by pushed
// pointer and key input: in the course editor's Import tab (online, the
// recording HTTPS test server behind the settings) and in the add-calendar
// window. The list replies are handed to the table's load events as the
// server reply dispatcher hands them (the reply's prefix stripped, the rest
// in raw_content). Rows, unescaping, search, header sorting, the scroll
// clamp, the row-click request and the delete button's state; replies of
// another shape; clicks before a list is loaded and in the dashboard room.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/layout/library_table_model.h"
#include "app/records/server_text.h"
#include "platform/http_client.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "tests/app/pointer_events.h"
#include "tests/support/https_test_server.h"
#include "tests/support/sdl_event_support.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;

double R(const OwnedValue& v) { return REAL_RValue_Ex(&v.v); }

class LibraryTable : public testing::Test {
protected:
    void Start(const apptest::HarnessOptions& options) {
        ASSERT_TRUE(h.Start(options));
        started = true;
        SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), rooms::Run_Room->m_width, rooms::Run_Room->m_height);
        ASSERT_TRUE(h.StepFrames(3));
        int ww = 0, wh = 0;
        SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
        sx = ww / double(rooms::Run_Room->m_width);
        sy = wh / double(rooms::Run_Room->m_height);
        E = R(h.Global("event_height_max"));
        SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 1.0, "teach@school.org", "pw"})}));
        mkdir((h.SaveArea() + "teach@school.org").c_str(), 0700);
        if (First("ob_persistent_events") < 0)
            h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_persistent_events")});
    }
    void TearDown() override {
        if (started) {
            EXPECT_EQ(h.Finish(), 0);
        }
    }
    double Object(const char* name) { return R(h.CallBuiltin("asset_get_index", {name})); }
    double First(const char* object) { return R(h.CallBuiltin("instance_find", {Object(object), 0})); }
    void Set(double id, const char* name, const OwnedValue& v) { h.CallBuiltin("variable_instance_set", {id, name, v}); }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    double Num(double id, const char* name) { return R(Var(id, name)); }
    std::string Str(double id, const char* name) { return Var(id, name).Text(); }
    void SetGlobal(const char* name, const OwnedValue& v) { h.CallBuiltin("variable_global_set", {name, v}); }
    void Step(int n = 1) { ASSERT_TRUE(h.StepFrames(n)); }
    double Table() { return First("ob_data_viewer"); }

    // The reply handed over as the dispatcher does: raw_content, then the
    // load event (0 courses, 1 calendars) on the table.
    void Reply(const std::string& text, int event) {
        Set(Table(), "raw_content", text);
        CInstance* inst = CInstance::Find(int(Table()));
        ASSERT_NE(inst, nullptr);
        gamedata::Perform_Event(inst, inst, 7, 10 + event);
        Step(2);  // the search builds the rows, the alarm clamps the scroll
    }
    // Column `column` of the displayed rows, top to bottom.
    std::vector<std::string> Column(int column) {
        const OwnedValue grid = Var(Table(), "ds_grid_displayed");
        std::vector<std::string> out;
        if (Num(Table(), "no_search_results") > 0.5) return out;
        const int rows = int(R(h.CallBuiltin("ds_grid_height", {grid})));
        for (int j = 0; j < rows; ++j)
            out.push_back(h.CallBuiltin("string", {h.CallBuiltin("ds_grid_get", {grid, column, j})}).Text());
        return out;
    }
    // A left press and release at room pixel (x, y), past the second-click
    // window.
    void Click(double x, double y) {
        const int wx = int(std::lround(x * sx)), wy = int(std::lround(y * sy));
        h.Push(apptest::MotionEvent(wx, wy));
        h.Push(apptest::LeftButtonEvent(wx, wy, true));
        Step();
        h.Push(apptest::LeftButtonEvent(wx, wy, false));
        Step(40);
    }
    void ClickRow(int row) {
        const double t = Table();
        Click(Num(t, "x") + 20, Num(t, "y") + Num(t, "draw_y_offset") + row * E + E / 2);
    }
    // The header's column i.
    void ClickHeader(int i) {
        const double t = Table();
        const OwnedValue widths = Var(t, "columns_width");
        double left = Num(t, "x");
        for (int k = 0; k < i; ++k) left += R(h.CallBuiltin("array_get", {widths, k}));
        Click(left + 3, Num(t, "y") - E / 2);
    }
    // The search text as typing it leaves the field.
    void Search(const std::string& text) {
        const double field = Num(Table(), "search_id");
        Set(field, "text_actual", text);
        Set(field, "change", OwnedValue::Bool(true));
        Step(2);
    }
    // Letters typed into the search field after a click on it.
    void Type(const std::string& letters) {
        const double field = Num(Table(), "search_id");
        Click(Num(field, "x") + 5, Num(field, "y") + 3);
        for (const char c : letters) {
            const char text[2] = {c, 0};
            h.Push(sdltest::Key(SDL_KEYDOWN, SDL_Keycode(c), SDL_Scancode(SDL_SCANCODE_A + (c - 'a'))));
            h.Push(sdltest::Text(text));
            Step();
            h.Push(sdltest::Key(SDL_KEYUP, SDL_Keycode(c), SDL_Scancode(SDL_SCANCODE_A + (c - 'a'))));
            Step();
        }
        Step(2);
    }
    bool OpenRoom(const char* room, const char* title) {
        Set(First("ob_persistent"), "window_title", title);
        Set(First("ob_persistent"), "window_color", h.Global("accent"));
        h.CallScript("sc_goto_room_overlay", {Object(room)});
        for (int i = 0; i < 8 && !(h.RoomName() == room && Table() >= 0); ++i) h.StepFrames(1);
        return h.StepFrames(2) && Table() >= 0;
    }
    // The course editor on a new course (it opens on Import).
    bool OpenCourseEditor() {
        const double course = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_9", Object("ob_course")}));
        Set(course, "unique_id", "c1");
        Set(course, "course_name", "Math");
        Set(First("ob_persistent"), "course_id", course);
        Set(First("ob_persistent"), "new_course", OwnedValue::Bool(true));
        return OpenRoom("rm_course_editor", "Course Editor: Math");
    }

    TavrinHarness h;
    bool started = false;
    double E = 0, sx = 1, sy = 1;
};

std::string CoursesReply() {
    using tavrin::SafeForServer;
    return R"({"courses":[{"course_name":")" + SafeForServer("Zoology & more") +
           R"(","downloads":7,"user":"teach@school.org","course_id":"z1.course","course_description":")" +
           SafeForServer("Animals = fun") +
           R"("},{"course_name":"Algebra","downloads":30,"user":"bob","course_id":"a&1.course",)"
           R"("course_description":"Equations"},)"
           R"({"course_name":"Biology","downloads":4,"user":"mentor@x.org","course_id":"b1.course"}]})";
}

using Rows = std::vector<std::string>;

// The texts draw_text is given while a DrawnTexts lives (the built-in still
// draws them).
std::vector<std::string> g_drawn;
TRoutine g_drawText = nullptr;
void CountingDrawText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc > 2) {
        const char* text = RValueText(&args[2]);
        g_drawn.push_back(text ? text : "");
    }
    g_drawText(result, self, other, argc, args);
}
class DrawnTexts {
public:
    DrawnTexts() {
        EXPECT_TRUE(Code_Function_Find("draw_text", &m_index));
        m_saved = the_functions[m_index];
        g_drawText = m_saved.f_routine;
        g_drawn.clear();
        Function_Replace("draw_text", &CountingDrawText);
    }
    ~DrawnTexts() { the_functions[m_index] = m_saved; }
    DrawnTexts(const DrawnTexts&) = delete;
    DrawnTexts& operator=(const DrawnTexts&) = delete;

private:
    int m_index = -1;
    RFunction m_saved{};
};

TEST_F(LibraryTable, CourseEditorRowsSearchSortScrollAndPick) {
    kvtest::RecordingHttpsServer https;
    if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
    apptest::HarnessOptions options;
    options.settings = https.Settings();
    Start(options);
    ASSERT_TRUE(OpenCourseEditor());
    const double t = Table();
    EXPECT_EQ(Num(t, "ds_grid_library"), -1);
    // Nothing loaded: a click where the first row would be selects nothing
    // and asks nothing.
    ClickRow(0);
    EXPECT_EQ(Str(t, "selection_id_text"), "");

    Reply(CoursesReply(), 0);
    EXPECT_EQ(Column(0), (Rows{"Algebra", "Biology", "Zoology & more"}));  // unescaped, by name
    EXPECT_EQ(Column(1), (Rows{"30", "4", "7"}));
    EXPECT_EQ(Column(2), (Rows{"", "mentor", "teach"}));  // the user name before its "@"
    EXPECT_EQ(Column(5), (Rows{"Equations", "", "Animals = fun"}));  // a missing member: an empty cell
    // The columns: "Downloads" with a row height to spare, room for an
    // uploader's name of 21 characters (first name, space, last name, three
    // digits), and the course name the rest of the width.
    {
        constexpr std::string_view name = tavrin::layout::kUploaderSample;
        ASSERT_EQ(name.size(), 21u);
        const size_t space = name.find(' ');
        EXPECT_TRUE(space != std::string_view::npos && space > 0 && name.find(' ', space + 1) == std::string_view::npos);
        EXPECT_TRUE(std::all_of(name.end() - 3, name.end(), [](char c) { return c >= '0' && c <= '9'; }));
        const OwnedValue widths = Var(t, "columns_width");
        const auto width = [&](int i) { return R(h.CallBuiltin("array_get", {widths, i})); };
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        const auto measure = [&](std::string_view text) {
            return R(h.CallBuiltin("string_width", {std::string(text)}));
        };
        EXPECT_EQ(width(1), measure("Downloads") + E);
        EXPECT_EQ(width(2), measure(name));
        EXPECT_EQ(width(0), Num(t, "w") - width(1) - width(2));
    }

    // Typed into the field: the description counts in the course editor.
    Type("animal");
    EXPECT_EQ(Str(Num(t, "search_id"), "text_actual"), "animal");
    EXPECT_EQ(Column(0), (Rows{"Zoology & more"}));
    // Search: the shown columns and, in the course editor, the description,
    // in any letter case; not the part of the user name after the "@".
    const struct {
        const char* text;
        Rows names;
    } searches[] = {
        {"", {"Algebra", "Biology", "Zoology & more"}},
        {"ALG", {"Algebra"}},
        {"30", {"Algebra"}},
        {"mentor", {"Biology"}},
        {"x.org", {}},
        {"equations", {"Algebra"}},
    };
    for (const auto& c : searches) {
        Search(c.text);
        EXPECT_EQ(Column(0), c.names) << c.text;
        EXPECT_EQ(Num(t, "no_search_results") > 0.5, c.names.empty()) << c.text;
    }
    Search("");

    // Sorting by the header: Downloads up, then down; back to Course, in the
    // direction it had.
    ClickHeader(1);
    EXPECT_EQ(Column(0), (Rows{"Biology", "Zoology & more", "Algebra"}));
    ClickHeader(1);
    EXPECT_EQ(Column(0), (Rows{"Algebra", "Zoology & more", "Biology"}));
    ClickHeader(0);
    EXPECT_EQ(Column(0), (Rows{"Algebra", "Biology", "Zoology & more"}));
    ClickHeader(1);  // descending, as Downloads was left
    EXPECT_EQ(Column(0), (Rows{"Algebra", "Zoology & more", "Biology"}));
    // A search restores the library order; the highlighted column stays.
    Search("o");
    EXPECT_EQ(Column(0), (Rows{"Algebra", "Biology", "Zoology & more"}));
    EXPECT_EQ(Num(t, "columns_ascending_current"), 1);

    // Fewer rows than fit: the scroll offset comes back to 0.
    Set(t, "draw_y_offset", -120);
    Search("");
    EXPECT_EQ(Num(t, "draw_y_offset"), 0);

    // Picking rows: the selection, the files' request (values escaped for
    // the server, the key from the settings) and the delete button.
    const double del = Num(First("ob_view_picker"), "delete_button_id");
    const double preview = First("ob_course_preview");
    const struct {
        int row;
        bool teacherOpen;
        const char* id;
        bool disabled;
    } picks[] = {
        {2, false, "z1.course", false},  // one's own upload
        {1, false, "b1.course", true},   // another user's
        {1, true, "b1.course", false},   // the teacher's, with a student's calendar open
        {0, false, "a&1.course", true},
    };
    SetGlobal("loaded_teacher_username", "mentor@x.org");
    for (const auto& p : picks) {
        SetGlobal("loaded_student_from_teacher", OwnedValue::Bool(p.teacherOpen));
        ClickRow(p.row);
        EXPECT_EQ(Str(t, "selection_id_text"), p.id);
        EXPECT_EQ(Str(preview, "course_server_name_for_increment"), p.id);
        EXPECT_EQ(Num(del, "disabled") > 0.5, p.disabled) << p.id;
    }
    std::string want = "action=download_course_files_content&course_id=" + tavrin::SafeForServer("a&1.course") +
                       "&generate_id=" + tavrin::SafeForServer("a&1.ag") + "&key=k-0123456789";
    for (int i = 0; i < 600 && https.Recorded().find("generate_id=" + tavrin::SafeForServer("a&1.ag")) ==
                                   std::string::npos;
         ++i) {
        Step();
        usleep(5000);
    }
    const std::string recorded = https.Recorded();
    EXPECT_NE(recorded.find("library.php"), std::string::npos);
    // The recorder writes bodies as JSON strings: "&" stays, the escaped
    // codes hold no character JSON escapes.
    EXPECT_NE(recorded.find(want), std::string::npos) << recorded;
    EXPECT_NE(recorded.find("course_id=z1.course&generate_id=z1.ag&key=k-0123456789"), std::string::npos);
    // The click before the list was loaded sent nothing of its own.
    size_t downloads = 0;
    for (size_t at = recorded.find("download_course_files_content"); at != std::string::npos;
         at = recorded.find("download_course_files_content", at + 1))
        ++downloads;
    EXPECT_EQ(downloads, 4u);
    h.Finish();
    started = false;
    kvplatform::UninstallHttpClient();
    kvplatform::SetHttpClientDefaults({});
    https.Stop();
}

TEST_F(LibraryTable, CalendarListsRepliesOfOtherShapesAndTheDashboard) {
    Start({});
    // The dashboard's table: a row click selects nothing. (An account
    // whose third field is set is sent on from the dashboard.)
    SetGlobal("accounts", OwnedValue::Array({OwnedValue::Array({"", "", 0.0, "teach@school.org", "pw"})}));
    h.CallBuiltin("room_goto", {Object("rm_dashboard")});
    Step(3);
    ASSERT_EQ(h.RoomName(), "rm_dashboard");
    const double d = R(h.CallBuiltin("instance_create_layer", {0, 0, "la_10", Object("ob_data_viewer")}));
    EXPECT_EQ(Str(Num(d, "search_id"), "text_initial"), "Filter by tags and content... (To add tags go to settings)");
    Set(d, "x", 700);
    Set(d, "y", 300);
    Reply(R"({"c":[{"name":"Sport","tags":"","file":"s.ics"}]})", 1);
    EXPECT_EQ(Column(0), (Rows{"Sport"}));
    ClickRow(0);
    EXPECT_EQ(Str(d, "selection_id_text"), "");
    h.CallBuiltin("instance_destroy", {d});
    Step();

    ASSERT_TRUE(OpenRoom("rm_add_calendars", "Add Calendars"));
    const double t = Table();
    Reply(R"({"calendars":[{"name":"Sport","tags":"football","file":"s.ics"},{"name":"Holidays","file":"h.ics"}]})",
          1);
    EXPECT_EQ(Column(0), (Rows{"Holidays", "Sport"}));
    EXPECT_EQ(Column(1), (Rows{"", "football"}));
    Search("foot");  // the tags count in the add-calendar window
    EXPECT_EQ(Column(0), (Rows{"Sport"}));
    Search("");
    ClickRow(1);
    EXPECT_EQ(Str(t, "selection_id_text"), "s.ics");
    ClickRow(5);  // below the last row
    EXPECT_EQ(Str(t, "selection_id_text"), "s.ics");

    // A reply that is no object holding a list of objects loads an empty
    // table; its clicks select nothing.
    for (const char* reply : {"[]", R"({"a":5})", R"({"a":[1,2]})", "not json", R"({"a":[{"name":"x"},3]})", ""}) {
        SCOPED_TRACE(reply);
        Set(t, "selection_id_text", "");
        Reply(reply, 1);
        EXPECT_NE(Num(t, "ds_grid_library"), -1);
        EXPECT_EQ(R(h.CallBuiltin("ds_grid_height", {Var(t, "ds_grid_library")})), 0);
        EXPECT_TRUE(Column(0).empty());
        ClickRow(0);
        EXPECT_EQ(Str(t, "selection_id_text"), "");
    }

}

// Scrolled part of a row down, a body redraw draws the rows that meet its
// surface, the cut ones at its edges included, where they stand; its content
// height is all rows.
TEST_F(LibraryTable, ABodyRedrawDrawsTheRowsMeetingItsSurfaceWhereTheyStand) {
    Start({});
    ASSERT_TRUE(OpenRoom("rm_add_calendars", "Add Calendars"));
    const double t = Table();
    std::string reply = R"({"calendars":[)";
    Rows names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("Calendar " + std::to_string(100 + i));
        reply += std::string(i ? "," : "") + R"({"name":")" + names.back() + R"(","tags":"","file":"f.ics"})";
    }
    Reply(reply + "]}", 1);
    ASSERT_EQ(Column(0), names);
    const double h0 = Num(t, "h");
    ASSERT_LT(h0, 60 * E) << "the rows must run past the body";
    Set(t, "draw_y_offset", -std::floor(2.5 * E));
    Rows drawn;
    {
        DrawnTexts texts;
        Set(t, "update", OwnedValue::Bool(true));
        Step();
        for (const std::string& text : g_drawn)
            if (text.rfind("Calendar ", 0) == 0) drawn.push_back(text);
    }
    const double offset = Num(t, "draw_y_offset");
    Rows meeting;
    for (int j = 0; j < 60; ++j)
        if (offset + (j + 1) * E >= 0 && offset + j * E <= h0)
            meeting.push_back(names[size_t(j)]);  // edges touching count
    EXPECT_EQ(drawn, meeting);
    EXPECT_EQ(Num(t, "surface_total_h"), 60 * E);
    // The body's pixels, down a line near its right edge: the rows' top
    // edges in the text colour, one row height apart from the first that
    // starts inside the body; nothing of the rows scrolled above it.
    const double x = Num(t, "x"), y = Num(t, "y"), w = Num(t, "w");
    const std::string lines = apptest::SurfacePython(
        h, "library_rows",
        "x, y0, y1 = (int(float(v)) for v in sys.argv[2:5])\nink = sys.argv[5]\n"
        "print(' '.join(str(y) for y in range(y0, y1) if '%02X%02X%02X' % img.getpixel((x, y)) == ink))\n",
        {std::to_string(int((x + w - 10) * sx)), std::to_string(int((y + 1) * sy)),
         std::to_string(int((y + h0 - 1) * sy)), apptest::RgbText(R(h.Global("primary_inverse")))});
    std::vector<int> found;
    std::istringstream in(lines);
    for (int v = 0; in >> v;) found.push_back(v);
    std::vector<int> want;
    for (int j = 0; j < 60; ++j) {
        const double top = y + offset + j * E;
        if (top >= y + 1 && top < y + h0 - 1) want.push_back(int(top * sy));
    }
    ASSERT_EQ(found.size(), want.size()) << lines;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_LE(std::abs(found[i] - want[i]), 1) << i;
}

}  // namespace
