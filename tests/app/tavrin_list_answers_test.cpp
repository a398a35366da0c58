// Every server action of the course editor and of Add Calendars answers the
// user when the server cannot: offline (no server setting) publishing a
// course says in a message that it needs the server, and the Import tab's
// library and Add Calendars' list of public calendars say so in place of
// their loading ring; with a server that answers 404 the two lists say
// that they could not be loaded. Every press is made where the control is
// drawn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/pickers/view_picker_rules.h"
#include "platform/http_client.h"
#include "tests/app/course_editor_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/https_test_server.h"

namespace {

using apptest::R;
using kvtest::OwnedValue;

class ListAnswers : public apptest::CourseEditorRoom {
protected:
    double Centre(double id, const char* at, const char* size) { return Num(id, at) + Num(id, size) / 2; }
    void Click(double id) {
        ASSERT_TRUE(h.StepFrames(30));  // past the second-click window
        Press(Centre(id, "x", "w"), Centre(id, "y", "h"));
        ASSERT_TRUE(h.StepFrames(3));
    }
    // The side panel's tab `label`, pressed where it is drawn.
    void PressTab(const char* label) {
        const double panel = Panel();
        const OwnedValue menu = Var(panel, "menu");
        std::vector<double> widths;
        int index = -1;
        h.CallBuiltin("draw_set_font", {h.Global("font_button")});
        for (int i = 0; i < Length(menu); ++i) {
            widths.push_back(Width(At(menu, i).Text()));
            if (At(menu, i).Text() == label) index = i;
        }
        h.CallBuiltin("draw_set_font", {h.Global("font_main")});
        ASSERT_GE(index, 0);
        const double gap = Num(panel, "gap");
        const double left = tavrin::pickers::EntryLeft(widths, gap, Num(panel, "x"), index);
        ASSERT_TRUE(h.StepFrames(30));
        Press(left + (widths[size_t(index)] + gap) / 2, Num(panel, "y") + Num(panel, "h") / 2);
        ASSERT_TRUE(h.StepFrames(3));
    }
    // The message shown: its title and text, and it closed.
    std::pair<std::string, std::string> Told() {
        const double dialog = First("ob_window_statement");
        if (dialog < 0) return {"", "no message"};
        std::pair<std::string, std::string> said{Str(dialog, "title"), Str(dialog, "text")};
        h.CallBuiltin("instance_destroy", {dialog});
        h.StepFrames(2);
        return said;
    }
    // What the library table says in place of its list, waiting a few
    // seconds for a server's answer: "" while it is loading.
    std::string TableSays() {
        std::string said;
        for (int i = 0; i < 600; ++i) {
            const double table = First("ob_data_viewer");
            if (table >= 0 && !(said = Str(table, "not_loaded")).empty()) break;
            if (!h.StepFrames(1)) break;
            usleep(5000);
        }
        h.StepFrames(2);
        return said;
    }
    // What the library table's body shows: "ring" while any of its pixels
    // is in the accent colour of the loading ring, else "text" when some
    // are in the text colour, else "blank".
    std::string TableShows() {
        const double table = First("ob_data_viewer");
        if (table < 0) return "no table";
        const int x = int(Num(table, "x")), y = int(Num(table, "y"));
        return apptest::SurfacePython(
            h, "table",
            "x, y, w, hh = map(int, sys.argv[2:6])\n"
            "ring, text = sys.argv[6], sys.argv[7]\n"
            "seen = set('%02X%02X%02X' % img.getpixel((i, j)) for i in range(x + 2, x + w - 2) "
            "for j in range(y + 2, y + hh - 2))\n"
            "print('ring' if ring in seen else 'text' if text in seen else 'blank')\n",
            {std::to_string(x), std::to_string(y), std::to_string(int(Num(table, "w"))),
             std::to_string(int(Num(table, "h"))), apptest::RgbText(R(h.Global("accent"))),
             apptest::RgbText(R(h.Global("primary_inverse")))});
    }
    // The settings file's place as the messages name it (the run's own).
    std::string SettingsFile() {
        const std::string save = h.SaveArea();
        return save.substr(0, save.size() - 5) + "config/tavrin/settings.ini";
    }
    std::string NoServer(const std::string& action) {
        return action + " needs the server, and none is set up. Name it as host in the [server] section of " +
               SettingsFile() + ", then start Tavrin again.";
    }
    // Add Calendars opened as the side panel's button opens it.
    void OpenAddCalendars() {
        Set(Controller(), "window_title", "Add Calendars");
        Set(Controller(), "window_color", h.Global("accent"));
        h.CallScript("sc_goto_room_overlay", {Object("rm_add_calendars")});
        for (int i = 0; i < 8 && !(h.RoomName() == "rm_add_calendars" && First("ob_data_viewer") >= 0); ++i)
            ASSERT_TRUE(h.StepFrames(1));
        ASSERT_TRUE(h.StepFrames(1));
    }
};

// Offline: Publish's Yes says in a message that it needs the server; the
// Import tab and Add Calendars say so in their tables, which leave their
// loading ring for the text, and no message stops the window's controls.
TEST_F(ListAnswers, OfflineEachSaysItNeedsTheServer) {
    OpenCourse(false);
    Click(Control("publish_button_id"));
    const double question = Question();
    ASSERT_GE(question, 0) << "no publish question";
    Click(Num(question, "button_0"));
    EXPECT_FALSE(Exists(question));
    EXPECT_EQ(Told(), std::make_pair(std::string("Publish course"), NoServer("Publishing to the course library")));

    PressTab("Import");
    ASSERT_EQ(Num(Panel(), "selection"), 2);
    EXPECT_EQ(TableSays(), NoServer("Importing from the course library"));
    EXPECT_EQ(TableShows(), "text");
    EXPECT_LT(First("ob_window_statement"), 0);

    OpenAddCalendars();
    EXPECT_EQ(TableSays(), NoServer("Listing the public calendars"));
    EXPECT_EQ(TableShows(), "text");
    EXPECT_LT(First("ob_window_statement"), 0);
}

class ListAnswersNotFound : public ListAnswers {
protected:
    void SetUp() override {
        if (!https.Start()) GTEST_SKIP() << "openssl or the test server could not start";
        options.settings = https.Settings();
        ListAnswers::SetUp();
    }
    void TearDown() override {
        if (!started) return;
        ListAnswers::TearDown();
        kvplatform::UninstallHttpClient();
        kvplatform::SetHttpClientDefaults({});
        https.Stop();
    }
    kvtest::RecordingHttpsServer https;
};

// A server that answers the list requests with 404: each list says so in
// its table, and stops loading.
TEST_F(ListAnswersNotFound, EachListSaysItCouldNotBeLoaded) {
    OpenCourse(false);
    PressTab("Import");
    ASSERT_EQ(Num(Panel(), "selection"), 2);
    EXPECT_EQ(TableSays(), "The course library could not be loaded: the server answered 404.");
    EXPECT_EQ(TableShows(), "text");

    OpenAddCalendars();
    EXPECT_EQ(TableSays(), "The list of public calendars could not be loaded: the server answered 404.");
    EXPECT_EQ(TableShows(), "text");
}

}  // namespace
