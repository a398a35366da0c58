// Tavrin's asset manifest (app/assets/manifest.json): the facts the
// application's code relies on. Rooms at their indices with the names that
// view.info stores, the five layers of every room, the first room's
// placements, the 80 objects with their flags and links; and, through kvpack
// and the runtime's own loader, font heights, glyph coverage, the sprites
// the code draws by number and the shaders' programs.
#include <gtest/gtest.h>
#include <json-c/json.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/app_code.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/kvl/link_table.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/tavrin_manifest.h"
#include "tools/kvpack/manifest.h"
#include "tools/kvpack/game_model.h"

namespace {

using tavrintest::kAssets;

// The manifest, parsed once.
json_object* Manifest() {
    // The tree is never released, so the borrowed pointers that Get and List hand out stay valid
    // for the whole run. Malformed text yields a null root, which the first test rejects before it
    // reads anything.
    static json_object* root = json_tokener_parse(tavrintest::ManifestText().c_str());
    return root;
}

// The result is borrowed, not owned. It is null both for a missing key and for a JSON null, and a
// null `o` also gives null, so lookups can be chained.
json_object* Get(json_object* o, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}
// A missing key and a value of another type both read as "", so callers that test for an empty
// string treat these cases as "not set".
std::string TextOf(json_object* o, const char* key) {
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : "";
}
// A missing key gives an empty vector, and a loop over it then checks nothing; that is why the
// tests assert sizes or presence where absence matters. A value that is present must be an array,
// since json-c asserts the type when asked for its length.
std::vector<json_object*> List(json_object* o, const char* key) {
    std::vector<json_object*> out;
    json_object* v = Get(o, key);
    for (size_t i = 0; v && i < json_object_array_length(v); ++i) out.push_back(json_object_array_get_idx(v, i));
    return out;
}

TEST(TavrinManifest, RoomsSitAtTheirIndicesWithStableNames) {
    ASSERT_NE(Manifest(), nullptr) << "app/assets/manifest.json is not JSON";
    const std::vector<json_object*> rooms = List(Manifest(), "rooms");
    // Fatal rather than an expectation, because rooms[1] and rooms[5] are read below without a
    // bounds check.
    ASSERT_EQ(rooms.size(), 15u);
    // view.info stores the names of the calendar views and the dashboard:
    // renaming one of these loses the view of every saved account.
    const std::map<int, std::string> pinned = {{4, "rm_day_week"}, {6, "rm_month"}, {7, "rm_year"}, {10, "rm_dashboard"},
                                               {12, "rm_login"}};
    for (size_t i = 0; i < rooms.size(); ++i) {
        // json_object_get_int reads null as 0, so without this check room 0 would pass with no
        // index at all.
        ASSERT_NE(Get(rooms[i], "index"), nullptr) << "room " << i << " carries its fixed index";
        EXPECT_EQ(json_object_get_int(Get(rooms[i], "index")), int(i));
        if (pinned.count(int(i))) {
            EXPECT_EQ(TextOf(rooms[i], "name"), pinned.at(int(i)));
        }
    }
    // Rooms 1 and 5 are the account rooms: the student wizard and the
    // Account window, each over the input dispatcher.
    for (const auto& [room, controller] : {std::pair{1, "ob_student_wizard"}, std::pair{5, "ob_window"}}) {
        // The whole list is compared, so an extra object, a missing one or a swapped pair in these
        // two rooms fails.
        std::vector<std::string> objects;
        for (json_object* i : List(rooms[size_t(room)], "instances")) objects.push_back(TextOf(i, "object"));
        EXPECT_EQ(objects, (std::vector<std::string>{"ob_gestures", controller})) << room;
    }
    // This list is separate from the indices: the login room has index 12 and yet must be the
    // first entry here. Equal sizes are required before order[0] is read.
    const std::vector<json_object*> order = List(Manifest(), "room_order");
    ASSERT_EQ(order.size(), rooms.size());
    EXPECT_STREQ(json_object_get_string(order[0]), "rm_login") << "the login room comes first";
}

TEST(TavrinManifest, EveryRoomHasTheFiveLayersBackgroundDeepestAndLa12OnTop) {
    const std::vector<std::string> names = {"Background", "la_9", "la_10", "la_11", "la_12"};
    std::vector<std::string> declared;
    for (json_object* n : List(Manifest(), "room_layers")) declared.push_back(json_object_get_string(n));
    EXPECT_EQ(declared, names);
    for (json_object* room : List(Manifest(), "rooms")) {
        const std::string name = TextOf(room, "name");
        std::map<std::string, json_object*> layers;
        for (json_object* l : List(room, "layers")) layers[TextOf(l, "name")] = l;
        // This start value is never compared, because the depth check begins at the second layer.
        int previous = 0;
        for (size_t k = 0; k < names.size(); ++k) {
            // Must precede the lookups with layers[...], which would insert a null entry for an
            // unknown name and let its depth read as 0.
            ASSERT_TRUE(layers.count(names[k])) << name << " has no layer " << names[k];
            const int depth = json_object_get_int(Get(layers[names[k]], "depth"));
            if (k > 0) {
                // Strictly smaller, since a lower depth lies nearer the viewer: depths 300 then
                // 200 pass, while 200 twice fails because the order of the two layers would be
                // undecided.
                EXPECT_LT(depth, previous) << name << ": " << names[k] << " above " << names[k - 1];
            }
            previous = depth;
        }
        json_object* bg = layers["Background"];
        EXPECT_EQ(TextOf(bg, "type"), "background") << name;
        json_object* element = Get(bg, "background");
        ASSERT_NE(element, nullptr) << name;
        EXPECT_EQ(TextOf(element, "colour"), "#FFFFFF") << name << ": white, so a dark-mode tint gives the tint";
        // An absent flag also reads as 0, so the manifest may leave these keys out or write them
        // as false.
        for (const char* key : {"htiled", "vtiled", "stretch"})
            EXPECT_EQ(json_object_get_int(Get(element, key)), 0) << name << " " << key;
        EXPECT_EQ(Get(element, "sprite"), nullptr) << name << ": no picture until an overlay's screenshot";
        // Every placed instance is on one of the instance layers.
        std::set<int> onLayers;
        // Starts at 1 to leave out Background, so an instance listed only on that layer fails the
        // check below.
        for (size_t k = 1; k < names.size(); ++k)
            for (json_object* id : List(layers[names[k]], "instances")) onLayers.insert(json_object_get_int(id));
        for (json_object* inst : List(room, "instances"))
            EXPECT_TRUE(onLayers.count(json_object_get_int(Get(inst, "id")))) << name << " " << TextOf(inst, "object");
    }
}

// The placed objects of a room in creation order.
std::vector<std::string> Created(int room) {
    // The vector is a temporary, but the pointer copied from it belongs to the manifest's tree and
    // outlives it. `room` is not range-checked here; callers pass 0 to 14.
    json_object* r = List(Manifest(), "rooms")[size_t(room)];
    std::map<int, std::string> byId;
    for (json_object* inst : List(r, "instances")) byId[json_object_get_int(Get(inst, "id"))] = TextOf(inst, "object");
    std::vector<std::string> out;
    // Joins the two lists by id: instances 7 = "a" and 9 = "b" with creation order 9, 7 give {"b",
    // "a"}. An id with no instance becomes an empty string, which shows up in an exact comparison.
    for (json_object* id : List(r, "creation_order")) out.push_back(byId[json_object_get_int(id)]);
    return out;
}

TEST(TavrinManifest, PlacementsAndCreationOrders) {
    EXPECT_EQ(Created(12), (std::vector<std::string>{"ob_globals", "ob_persistent", "ob_gestures", "ob_login"}));
    for (int room = 0; room < 15; ++room) {
        const std::vector<std::string> made = Created(room);
        // The exact object lists of these two rooms are already checked in
        // RoomsSitAtTheirIndicesWithStableNames.
        if (room == 1 || room == 5) continue;
        EXPECT_EQ(std::count(made.begin(), made.end(), "ob_gestures"), 1) << "room " << room;
        // Gives the position in creation order, or made.size() when the object is not in the room;
        // both uses below depend on that end value.
        auto at = [&made](const char* o) { return std::find(made.begin(), made.end(), o) - made.begin(); };
        // The views' create events lay the room out from the side panel and
        // the view picker, and hand their pop-ups to the details objects.
        for (auto [controller, before] : std::vector<std::pair<const char*, std::vector<const char*>>>{
                 {"ob_days", {"ob_calendar_course_selector", "ob_view_picker", "ob_calendar_event_details"}},
                 {"ob_month",
                  {"ob_calendar_course_selector", "ob_view_picker", "ob_calendar_event_details",
                   "ob_course_event_details", "ob_chore_event_details", "ob_month_day_window"}},
                 {"ob_year", {"ob_calendar_course_selector", "ob_view_picker"}},
                 {"ob_dashboard", {"ob_calendar_course_selector"}}}) {
            // Rooms without this controller have no order to keep.
            if (at(controller) == std::ptrdiff_t(made.size())) continue;
            // Also catches a missing companion: in a room of six objects with the controller at 3,
            // an absent one counts as 6, and 6 < 3 fails.
            for (const char* o : before) EXPECT_LT(at(o), at(controller)) << "room " << room << ": " << o;
        }
    }
    // The loop above passes over a room whose controller is absent, so the presence of each
    // controller is pinned here, along with its account selector.
    const std::map<int, const char*> controllers = {{4, "ob_days"}, {6, "ob_month"}, {7, "ob_year"}, {10, "ob_dashboard"}};
    for (auto [room, controller] : controllers) {
        const std::vector<std::string> made = Created(room);
        EXPECT_EQ(std::count(made.begin(), made.end(), controller), 1) << room;
        EXPECT_EQ(std::count(made.begin(), made.end(), "ob_account_selector"), 1) << room;
    }
    // The month pop-up shares the depth of the month items (la_10).
    json_object* month = List(Manifest(), "rooms")[6];
    // Stays -1 if the room has no such object, so that the search through the layer's ids then
    // finds no match.
    int dayWindow = -1;
    for (json_object* inst : List(month, "instances"))
        if (TextOf(inst, "object") == "ob_month_day_window") dayWindow = json_object_get_int(Get(inst, "id"));
    bool onLa10 = false;
    for (json_object* l : List(month, "layers"))
        if (TextOf(l, "name") == "la_10")
            for (json_object* id : List(l, "instances")) onLa10 |= json_object_get_int(id) == dayWindow;
    EXPECT_TRUE(onLa10);
}

// The object events the program's code list holds, as "object Event subtype".
std::set<std::string> CodeEvents() {
    std::set<std::string> events;
// TAVRIN_CODE takes one macro per kind of entry. The first two kinds expand to nothing here, and
// only the event entries insert text: object ob_x, event Draw, number 0 become "ob_x Draw 0". The
// manifest test builds its strings in the same form, so the two must change together.
#define NO_ENTRY_(name)
#define EVENT_ENTRY_(object, event, n) events.insert(#object " " #event " " #n);
    TAVRIN_CODE(NO_ENTRY_, NO_ENTRY_, EVENT_ENTRY_)
#undef NO_ENTRY_
#undef EVENT_ENTRY_
    return events;
}

TEST(TavrinManifest, TheEightyObjects) {
    const std::vector<json_object*> objects = List(Manifest(), "objects");
    std::set<std::string> events;
    ASSERT_EQ(objects.size(), 80u);
    std::vector<std::string> names;
    std::set<std::string> persistent;
    std::map<std::string, std::string> parents, sprites;
    for (json_object* o : objects) {
        names.push_back(TextOf(o, "name"));
        if (json_object* p = Get(o, "persistent"); p && json_object_get_boolean(p)) persistent.insert(names.back());
        if (!TextOf(o, "parent").empty()) parents[names.back()] = TextOf(o, "parent");
        if (!TextOf(o, "sprite").empty()) sprites[names.back()] = TextOf(o, "sprite");
        // The key must exist even for an object with no events, because List would treat a missing
        // key as an empty list.
        ASSERT_NE(Get(o, "events"), nullptr) << names.back();
        for (json_object* e : List(o, "events")) {
            json_object* subtype = Get(e, "subtype");
            // An event without a subtype counts as subtype 0, to match the number that the code
            // list spells out.
            events.insert(names.back() + " " + TextOf(e, "event") + " " +
                          std::to_string(subtype ? json_object_get_int(subtype) : 0));
        }
    }
    // Set equality works both ways: an event in the manifest without code fails, and so does code
    // whose event the manifest does not declare.
    EXPECT_EQ(events, CodeEvents()) << "events come with their code";
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 80u) << "names are unique";
    EXPECT_EQ(persistent, (std::set<std::string>{"ob_persistent", "ob_persistent_events", "ob_course", "ob_calendar",
                                                 "ob_chores", "ob_student"}));
    EXPECT_EQ(parents, (std::map<std::string, std::string>{
                           {"ob_day_course_event_partial", "ob_day_course_event"},
                           {"ob_month_calendar_event_day_window", "ob_month_calendar_event"}}));
    EXPECT_EQ(sprites, (std::map<std::string, std::string>{{"ob_delete", "sp_delete_mark"}, {"ob_info", "sp_info"}}));
    // Returns names.size() for an unknown name, which the check of the placed instances uses as
    // "not found".
    auto at = [&names](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_LT(at("ob_gestures"), at("ob_path")) << "global mouse events reach the dispatcher first";
    // Every name the manifest uses resolves (kvpack fails the build otherwise).
    std::set<std::string> spriteNames, roomNames;
    for (json_object* sp : List(Manifest(), "sprites")) spriteNames.insert(TextOf(sp, "name"));
    for (json_object* r : List(Manifest(), "rooms")) roomNames.insert(TextOf(r, "name"));
    for (const auto& [object, sprite] : sprites) EXPECT_TRUE(spriteNames.count(sprite)) << object << ": " << sprite;
    for (json_object* r : List(Manifest(), "rooms"))
        for (json_object* inst : List(r, "instances"))
            EXPECT_NE(at(TextOf(inst, "object").c_str()), std::ptrdiff_t(names.size())) << TextOf(inst, "object");
    for (json_object* n : List(Manifest(), "room_order")) EXPECT_TRUE(roomNames.count(json_object_get_string(n)));
    // The controller draws the toasts and the window picture.
    for (json_object* o : objects)
        if (TextOf(o, "name") == "ob_persistent") {
            // The key has to be missing altogether; even an explicit true fails.
            EXPECT_EQ(Get(o, "visible"), nullptr);
        }
}

// Tavrin's manifest written by kvpack and read by the runtime's loader.
class TavrinAssets : public kvtest::GfxNoOpFixture {
protected:
    // The texture and font tables are set up before the game is read, and TearDown undoes the
    // steps in reverse. If the load fails, the fatal assertion keeps the test body from running,
    // but TearDown still runs.
    void SetUp() override {
        GfxNoOpFixture::SetUp();
        GR_Texture_Init();
        Font_Init();
        kvtest::UnloadGameAtEnd();
        kvtest::UnloadGame();
        // The link table comes from the same TAVRIN_CODE list that CodeEvents reads, so kvpack
        // links the manifest against the program's own entries.
        kvtest::LoadedGameImage() = kvpack::WriteGame(
            kvpack::ReadManifest(tavrintest::ManifestText(), kAssets, kvpack::ParseLinkTable(KVL_LINK_TABLE(TAVRIN_CODE))));
        ASSERT_TRUE(kvtest::ReadGameImage(kvtest::LoadedGameImage())) << gamedata::g_GameData.loadError;
    }
    void TearDown() override {
        kvtest::UnloadGame();
        FINALIZE_Font_Main();
        GR_Texture_End();
        GfxNoOpFixture::TearDown();
    }
    // Leaves `font` selected as the current font, so a caller cannot rely on an earlier selection
    // after measuring.
    static int MHeight(int font) {
        GR_Text_Set_Font(font);
        return GR_Text_Height("M", -1, -1);
    }
};

TEST_F(TavrinAssets, FontLadderGrowsWithFontSixSeventeenHigh) {
    // Fatal, because the code below goes through font numbers 0 to 18.
    ASSERT_EQ(Font_Number(), 19);
    EXPECT_EQ(MHeight(6), 17) << "the main font of the default font size";
    EXPECT_EQ(MHeight(8), 20);
    EXPECT_EQ(MHeight(10), 24);
    // Fonts 0 to 17 form nine pairs, with the regular face at 2k and its bold at 2k + 1. Step 3 is
    // fonts 6 and 7, both 17 high; step 4 is fonts 8 and 9, both 20 high.
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(MHeight(2 * k + 1), MHeight(2 * k)) << "bold of step " << k << " is as high";
        if (k > 0) {
            EXPECT_GT(MHeight(2 * k), MHeight(2 * k - 2)) << "step " << k;
        }
        ASSERT_NE(Font_Data(2 * k + 1), nullptr);
        EXPECT_TRUE(Font_Data(2 * k + 1)->GetBold());
    }
    // Font 18 stands outside the pairs. Font 17 is as high as 16, the top regular step, so
    // exceeding it exceeds the whole ladder.
    EXPECT_GT(MHeight(18), MHeight(17)) << "the message font is the largest";
}

TEST_F(TavrinAssets, GlyphsCoverLatinOneAndPunctuation) {
    // Samples rather than full ranges: both ends of 0xA0 to 0xFF, an accented letter, dashes,
    // curly quotes, the bullet, the ellipsis and the euro sign.
    const int codes[] = {'A', '~', 0xA0, 0xE9, 0xFF, 0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D,
                         0x2022, 0x2026, 0x20AC};
    for (int font = 0; font < Font_Number(); ++font) {
        CFontKV* f = Font_Data(font);
        ASSERT_NE(f, nullptr) << font;
        for (int c : codes) {
            const VXGlyph2* g = f->GetGlyph(c, false);
            // Comparing `ch` as well means that a glyph standing in for another character does not
            // count as coverage.
            EXPECT_TRUE(g && g->ch == c) << "font " << font << " has no glyph U+" << std::hex << c;
        }
        EXPECT_EQ(f->GetGlyph(0x4E00, false), nullptr) << "font " << font << ": a character Lato lacks is skipped";
    }
}

TEST_F(TavrinAssets, SpritesTheCodeDrawsByNumber) {
    for (int s : {2, 3, 4, 5, 6, 10, 11, 13, 14, 20}) EXPECT_TRUE(Sprite_Exists(s)) << s;
    CSprite* pill = Sprite_Data(5);
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->m_numFrames, 2) << "end cap and middle";
    EXPECT_EQ(pill->m_width, pill->m_height) << "square frames: the toast scales by the width";
    // Doubling the origin avoids a rounded half: an origin of 16 in a width of 33 gives 32 and
    // fails, so only an exact centre passes.
    EXPECT_EQ(pill->m_xOrigin * 2, pill->m_width);
    EXPECT_EQ(pill->m_yOrigin * 2, pill->m_height);
    for (int s : {13, 20}) {
        CSprite* turned = Sprite_Data(s);
        ASSERT_NE(turned, nullptr);
        EXPECT_EQ(turned->m_xOrigin * 2, turned->m_width) << s << " turns about its centre";
    }
    // At this width the scale R / 128 makes the arrow exactly R wide: R = 32 gives 0.25, and 0.25
    // * 128 = 32.
    EXPECT_EQ(Sprite_Data(20)->m_width, 128) << "the sort arrow is scaled by R / 128";
    EXPECT_STREQ(Sprite_Data(2)->m_pName, "sp_profile_default");
}

}  // namespace
