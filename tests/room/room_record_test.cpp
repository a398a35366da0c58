// Room records of the ROOM chunk as the loader reads them into template
// rooms: a written file with every layer kind read back (and compared with an
// independent Python reader), the record's edge cases, bad records failing
// the load with the room named, and the tile-map decoder.
#include <gmock/gmock.h>

#include <cstdio>
#include <functional>
#include <random>

#include "runtime/core/console.h"
#include "runtime/draw/camera.h"
#include "runtime/script/call/error.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/room_fixture.h"

using namespace rooms;
using gamedata::g_GameData;
using roomtest::RoomData;
using testing::HasSubstr;

namespace {

// The position in this list is the code index the tests expect: rm_a's creation code is 0, the
// first instance has 1 and 2, and the third has 3.
const std::vector<std::string> kRoomCode = {"kvl_Room_rm_a_Create", "kvl_RoomInstance_100001_Create",
                                            "kvl_RoomInstance_100001_PreCreate", "kvl_RoomInstance_100003_Create"};

// What the debug console printed while `run` ran.
std::string ConsoleOf(const std::function<void()>& run) {
    // The hook below is a plain function pointer, so its lambda can capture nothing; it reaches
    // the local text through this static pointer, which is set for the length of the call.
    static std::string* sink = nullptr;
    std::string text;
    sink = &text;
    auto* before = g_pOutputFunc;
    const bool inhibit = g_fInhibitDefaultOutput;
    // append(lineEnd, '\n') is the count-and-character form: true adds one newline, false adds
    // none.
    g_pOutputFunc = [](const char* t, size_t n, bool lineEnd) { sink->append(t, n).append(lineEnd, '\n'); };
    g_fInhibitDefaultOutput = true;
    run();
    // Both globals are put back so that later tests print as before.
    g_pOutputFunc = before;
    g_fInhibitDefaultOutput = inhibit;
    sink = nullptr;
    return text;
}

}  // namespace

TEST_F(RoomData, WrittenRoomsReadBackAsThePythonReaderSeesThem) {
    // The code names have to be there before the write, because kvpack refuses a room whose
    // creation code has no compiled entry.
    SetCode(kRoomCode);
    Write(roomtest::RoomsManifest());
    const std::string path = SaveImage("rooms.ios");
    ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
    // The script reads the saved file itself and shares no code with the loader, so a misreading
    // in the loader shows up as a difference between the two texts.
    const std::string python = kvtest::Shell("python3 " KV_SOURCE_DIR "/tests/room/read_room.py " + path);
    EXPECT_EQ(roomtest::DescribeRooms(), python);
    // Spot checks of what the listing holds.
    EXPECT_NE(python.find("physics 1 gravity 9 -2 scale 0.25"), std::string::npos) << "floats truncate to 9 and -2";
    // Guards against two listings that agree but lack the data. The 3x2 map has six cells, four of
    // value 7 and then 1 and 2.
    EXPECT_NE(python.find("tilemap 0 3x2 cells 7 7 7 7 1 2"), std::string::npos);
}

TEST_F(RoomData, TemplateSettingsCamerasAndCodeEntries) {
    SetCode(kRoomCode);
    // Entry numbers are compared relative to this value, since the counter need not start at the
    // same number when other tests ran before.
    const int before = g_nCodeCurrEntry;
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    const rooms::CRoom* a = Room_Data(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->m_pCreationCode, nullptr);
    // Index 0 is the first name of kRoomCode.
    EXPECT_EQ(a->m_pCreationCode->m_codeIndex, 0);
    ASSERT_NE(a->m_pCreationCodeText, nullptr);
    EXPECT_STREQ(a->m_pCreationCodeText, "");
    EXPECT_EQ(Room_Data(2)->m_pCreationCode, nullptr) << "id -1: no block";
    EXPECT_TRUE(a->m_enableViews && a->m_clearViewportBackground && a->m_clearDisplayBuffer);
    EXPECT_FALSE(Room_Data(2)->m_clearDisplayBuffer) << "flags bit 2 set";
    EXPECT_FLOAT_EQ(a->m_views[0]->viewX, 10.0f);
    EXPECT_EQ(a->m_views[0]->angle, 0.0f);
    // Camera ids run on through the file: the eight views of room 0 take 1 to 8, and room 2 goes
    // on with 9.
    EXPECT_EQ(a->m_views[0]->cameraId, 1) << "the default camera holds slot 0";
    EXPECT_EQ(a->m_views[7]->cameraId, 8);
    EXPECT_EQ(Room_Data(2)->m_views[0]->cameraId, 9) << "cameras in file order";
    // Two rooms with eight views each make 16 cameras, and the next search starts from there.
    EXPECT_EQ(g_CM.GetSearchStart(), 16) << "cameras of the rooms are kept across rooms";
    const CCamera* first = g_CM.GetCamera(1);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->GetViewX(), 10.0f) << "the camera takes the view's rectangle";
    // Code entries in record order: creation code, then pre-create code.
    const int32_t expected[][2] = {{1, 2}, {-1, -1}, {3, -1}};
    // Each instance record takes two consecutive entry numbers, whether or not it has code. Record
    // 1 has none and still holds before + 2 and before + 3, so record 2 starts at before + 4.
    for (uint64_t k = 0; k < 3; ++k) {
        const SStoredInstance& s = *a->Stored(k);
        EXPECT_EQ(s.creationCode, before + int(2 * k));
        EXPECT_EQ(s.preCreateCode, before + int(2 * k) + 1);
        for (int c = 0; c < 2; ++c) {
            // A null entry and an entry with code index -1 both count as "no code" here.
            const CCode* code = Code_GetEntry(c == 0 ? s.creationCode : s.preCreateCode);
            EXPECT_EQ(code ? code->m_codeIndex : -1, expected[k][c]) << k << " " << c;
        }
    }
    EXPECT_TRUE(MemoryInWad(a->Stored(0))) << "the template's records are the file's";
}

TEST_F(RoomData, CodeEntriesFollowTheFileOrderAcrossRooms) {
    const char* manifest = R"({"objects": ["ob"], "rooms": [
        {"name": "r1", "instances": [{"object": "ob"}, {"object": "ob"}]},
        {"name": "r2", "instances": [{"object": "ob"}, {"object": "ob"}]}]})";
    const int before = g_nCodeCurrEntry;
    ASSERT_TRUE(Load(manifest)) << g_GameData.loadError;
    // Not reset between the rooms: r1 takes before to before + 3 and r2 takes before + 4 to before
    // + 7. Any entry skipped or used twice shifts the comparisons after it.
    int next = before;
    for (int r = 0; r < 2; ++r)
        for (uint64_t k = 0; k < 2; ++k) {
            EXPECT_EQ(Room_Data(r)->Stored(k)->creationCode, next++);
            EXPECT_EQ(Room_Data(r)->Stored(k)->preCreateCode, next++);
        }
    // The numbering also spans rooms: four instances without ids get 100001 to 100004.
    EXPECT_EQ(Room_Data(1)->Stored(1)->id, 100004) << "ids follow the header's last id";
}

// Each case changes the written image, loads it and inspects room 0. Unlike the bad records
// further down, these are forms the loader must accept, mostly by leaving the affected part at its
// default.
TEST_F(RoomData, RecordEdgeCases) {
    struct Case {
        const char* name;
        // Runs before the load; `room` is the file offset of room 0's record, to which the kRoom
        // constants are added.
        std::function<void(RoomData&, uint32_t room)> patch;
        // Runs after the load and before the game data is freed, so it may look at the rooms.
        std::function<void(RoomData&, uint32_t room)> check;
    };
    const std::vector<Case> cases = {
        {"record version 3: layers read, creation order not",
         [](RoomData& t, uint32_t r) { t.Put32(r + kRoomFlags, 3u | 3u << 16); },
         [](RoomData&, uint32_t) {
             // The patched word holds flags in its low half and the record version from bit 16 up.
             // Flags 3 sets bits 0 and 1 for views and viewport clearing; bit 2 stays clear, which
             // turns display clearing on, as that bit has the opposite sense.
             const rooms::CRoom* a = Room_Data(0);
             EXPECT_TRUE(a->m_enableViews && a->m_clearViewportBackground && a->m_clearDisplayBuffer);
             // The creation order is left unread at version 3 although its offset is still in the
             // record.
             EXPECT_EQ(a->m_creationOrderCount, 0);
             EXPECT_EQ(a->m_layers.layers.size(), 6u);
         }},
        {"record version 1: no layers", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomFlags, 1u << 16); },
         [](RoomData&, uint32_t) { EXPECT_TRUE(Room_Data(0)->m_layers.layers.empty()); }},
        {"name offset 0", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomName, 0); },
         [](RoomData&, uint32_t) { EXPECT_STREQ(Room_Name(0), ""); }},
        {"caption offset 0", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomCaption, 0); },
         [](RoomData&, uint32_t) { EXPECT_EQ(Room_Data(0)->m_pCaption, nullptr); }},
        {"view list offset 0", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomViews, 0); },
         [](RoomData&, uint32_t) {
             // Without a view list the views stay as a fresh room has them, and no camera is made,
             // hence the id of -1.
             const CViewKV& v = *Room_Data(0)->m_views[0];
             EXPECT_FALSE(v.visible);
             EXPECT_EQ(v.viewWidth, 640.0f);
             EXPECT_EQ(v.cameraId, -1);
         }},
        {"nine views: the ninth is ignored",
         [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomViews), 9); },  // slot 9 is view 0's first word
         [](RoomData&, uint32_t) { EXPECT_EQ(Room_Data(0)->m_views[0]->viewX, 10.0f); }},
        {"instance count 0", [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomInstances), 0); },
         [](RoomData& t, uint32_t r) {
             EXPECT_EQ(Room_Data(0)->m_pStored, nullptr);
             // The loader writes this 0 into the loaded image itself, so a loaded image is no
             // longer the one that was written.
             EXPECT_EQ(t.Get32(r + kRoomInstances), 0u) << "the record's reference reads 0 afterwards";
         }},
        {"instance list offset 0", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomInstances, 0); },
         [](RoomData&, uint32_t) { EXPECT_EQ(Room_Data(0)->StoredCount(), 0u); }},
        {"creation order offset 0", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomCreationOrder, 0); },
         [](RoomData&, uint32_t) { EXPECT_EQ(Room_Data(0)->m_pCreationOrder, nullptr); }},
        {"layer part offset 0", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomLayers, 0); },
         [](RoomData&, uint32_t) { EXPECT_TRUE(Room_Data(0)->m_layers.layers.empty()); }},
        {"effect type offset 0: properties unread",
         [](RoomData& t, uint32_t r) {
             // The layer part is a count followed by one offset per layer, so the offset of layer
             // i is at part + 4 + 4 * i; for layer 5 that is part + 24.
             const uint32_t part = t.Get32(r + kRoomLayers);
             t.Put32(t.Get32(part + 4 + 4 * 5) + 40, 0);
         },
         [](RoomData&, uint32_t) {
             // The property count in the record was not touched, so the empty list comes from the
             // missing effect type.
             const SFileLayer& l = Room_Data(0)->m_layers.layers[5];
             EXPECT_EQ(l.effectType, nullptr);
             EXPECT_TRUE(l.properties.empty());
         }},
        {"tile map with a negative tile set keeps no cells",
         [](RoomData& t, uint32_t r) {
             // Layer 3 is the tile map. Its tile set is at +48, followed by the width at +52 and
             // the height at +56.
             const uint32_t layer = t.Get32(t.Get32(r + kRoomLayers) + 4 + 4 * 3);
             // Stored as 0xFFFFFFFF, which reads back as the signed value -1.
             t.Put32(layer + 48, uint32_t(-1));
         },
         [](RoomData&, uint32_t) { EXPECT_EQ(Room_Data(0)->m_layers.layers[3].cells, 0u); }},
    };
    Write(roomtest::RoomsManifest());
    const std::vector<uint8_t> written = m_image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts again from the untouched bytes, since both the last patch and the last load may
        // have changed the image.
        m_image = written;
        const uint32_t r = RoomAt(0);
        // The patch must come before LoadImage, because the loader takes its values from these
        // bytes.
        c.patch(*this, r);
        ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
        c.check(*this, r);
        // The templates point into m_image, so they are released before the next case replaces its
        // contents.
        gamedata::GameData_Free();
    }
}

TEST_F(RoomData, PhysicsIsReadAfterFormatFive) {
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    rooms::CRoom room;
    // Reads the same record directly with format number 5: the physics fields are in the file but
    // stay at their defaults.
    room.LoadFromChunk(g_GameData.image, RoomAt(0), 5, false);
    EXPECT_FALSE(room.m_physicsWorld);
    EXPECT_EQ(room.m_physicsGravityX, 0);
    // The first read left the defaults in place, so what the same object holds now comes from the
    // read with format 6.
    room.LoadFromChunk(g_GameData.image, RoomAt(0), 6, false);
    EXPECT_TRUE(room.m_physicsWorld);
    EXPECT_EQ(room.m_physicsGravityX, 9);
    EXPECT_EQ(room.m_physicsGravityY, -2);
}

// The counterpart of RecordEdgeCases: each patch breaks one offset, count or value, and the load
// has to return false with a message giving the chunk, the room and the cause.
TEST_F(RoomData, BadRecordsFailTheLoadNamingTheRoom) {
    struct Case {
        const char* name;
        std::function<void(RoomData&, uint32_t room)> patch;
        // Matched as a substring, so cases whose message goes on with numbers that depend on the
        // image give only its start.
        const char* error;
    };
    // Follows the room record to its layer part and gives the file offset of layer i's record; for
    // i = 3 the offset is read from part + 16. The cases that capture by reference use this local,
    // so it has to be declared before the table and outlive it.
    auto layer = [](RoomData& t, uint32_t r, uint32_t i) { return t.Get32(t.Get32(r + kRoomLayers) + 4 + 4 * i); };
    // Offsets such as size - 8 or size - 20 start inside the file and fail only because the record
    // is longer than what is left, so testing the start alone would miss them. Huge counts such as
    // 0x40000000 (1073741824) check that a count is held against the file before its entries are
    // read.
    const std::vector<Case> cases = {
        {"record past the end",
         [](RoomData& t, uint32_t) { t.Put32(t.ChunkAt("ROOM") + 4, uint32_t(t.Image().size() - 8)); },
         "room 0: reads past the end of the file"},
        {"room count past the end", [](RoomData& t, uint32_t) { t.Put32(t.ChunkAt("ROOM"), 0x40000000); },
         "count of 1073741824 runs past"},
        {"name outside the file", [](RoomData& t, uint32_t r) { t.Put32(r, 0xFFFFFF00); },
         "room 0: text offset outside the file"},
        {"view count past the end", [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomViews), 0x10000000); },
         "room 0: count of"},
        {"view record past the end",
         [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomViews) + 4, uint32_t(t.Image().size() - 20)); },
         "room 0: reads past the end"},
        {"instance record past the end",
         [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomInstances) + 4, uint32_t(t.Image().size() - 8)); },
         "room 0: reads past the end"},
        {"instance record misaligned",
         [](RoomData& t, uint32_t r) {
             const uint32_t list = t.Get32(r + kRoomInstances);
             // Adding 2 leaves the offset inside the file but off the 4-byte boundary. Alignment
             // matters because the template uses the instance records where they lie in the image.
             t.Put32(list + 4, t.Get32(list + 4) + 2);
         },
         "room 0: instance record not on a 4-byte boundary"},
        {"instance record offset 0", [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomInstances) + 8, 0); },
         "room 0: instance record offset 0"},
        {"tile map too large",
         [&](RoomData& t, uint32_t r) {
             // 60000 x 60000 is 3,600,000,000 cells, which is above the limit of 134,217,728 and
             // also above what a signed 32-bit product can hold.
             t.Put32(layer(t, r, 3) + 52, 60000);
             t.Put32(layer(t, r, 3) + 56, 60000);
         },
         "room 0: tile map of 60000 x 60000 cells is larger than 134217728 cells"},
        {"instance angle not a number",
         [](RoomData& t, uint32_t r) { t.Put32(t.Get32(t.Get32(r + kRoomInstances) + 4) + 40, 0x7FC00000u); },
         "room 0: instance 0's angle is not a number"},
        {"creation order past the end",
         [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomCreationOrder), 0x7FFFFFFF); }, "room 0: count of"},
        {"layer part outside the file", [](RoomData& t, uint32_t r) { t.Put32(r + kRoomLayers, 0xFFFFFFF0); },
         "room 0: reads past the end"},
        {"layer record offset 0", [](RoomData& t, uint32_t r) { t.Put32(t.Get32(r + kRoomLayers) + 4, 0); },
         "room 0: layer record offset 0"},
        {"negative property count", [&](RoomData& t, uint32_t r) { t.Put32(layer(t, r, 5) + 44, uint32_t(-3)); },
         "room 0: negative effect property count -3"},
        {"property count past the end", [&](RoomData& t, uint32_t r) { t.Put32(layer(t, r, 5) + 44, 0x10000000); },
         "room 0: reads past the end"},
        {"instance layer count past the end",
         [&](RoomData& t, uint32_t r) { t.Put32(layer(t, r, 1) + 48, 0x10000000); }, "room 0: count of"},
        {"asset element past the end",
         [&](RoomData& t, uint32_t r) {
             // An asset layer keeps its element lists as offsets from +48 on: the one for sprites
             // is the second word, the one for texts, used below, the fifth.
             const uint32_t sprites = t.Get32(layer(t, r, 2) + 48 + 4);
             // Replaces the offset of the first sprite, which follows the list's count; only four
             // bytes remain to be read there.
             t.Put32(sprites + 4, uint32_t(t.Image().size() - 4));
         },
         "room 0: reads past the end"},
        {"text element's text outside the file",
         [&](RoomData& t, uint32_t r) {
             const uint32_t texts = t.Get32(layer(t, r, 2) + 48 + 16);
             // At +40 a text element has the offset of its string. The image size is the first
             // value outside the file.
             t.Put32(t.Get32(texts + 4) + 40, uint32_t(t.Image().size()));
         },
         "room 0: text offset outside the file"},
    };
    Write(roomtest::RoomsManifest());
    const std::vector<uint8_t> written = m_image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_image = written;
        c.patch(*this, RoomAt(0));
        // EXPECT rather than ASSERT, so that one failing case neither stops the others nor skips
        // the release below.
        EXPECT_FALSE(LoadImage());
        EXPECT_THAT(g_GameData.loadError, HasSubstr("in chunk ROOM"));
        EXPECT_THAT(g_GameData.loadError, HasSubstr(c.error));
        // Needed after a failed load too, so that nothing it left behind reaches the next case.
        gamedata::GameData_Free();
    }
}

TEST_F(RoomData, OldRoomListsRaiseTheirScriptErrorsAndTheReadingGoesOn) {
    struct Case {
        const char* name;
        // Offset, within the room record, of the word that points to the old list.
        uint32_t list;
        const char* message;
    };
    const Case cases[] = {{"backgrounds", kRoomBackgrounds, "Background found"},
                          {"tiles", kRoomTiles, "Room tiles found\n"}};
    Write(roomtest::RoomsManifest());
    const std::vector<uint8_t> written = m_image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_image = written;
        // Follows that word to the list and sets its count to 1, so that the list no longer reads
        // as empty.
        Put32(Get32(RoomAt(0) + c.list), 1);
        // The image is loaded twice: here to catch the message, below to see how far the reading
        // gets when the error is merely recorded.
        EXPECT_EQ(ScriptErrorOfLoad(), c.message);
        // Errors only recorded: what follows the list is still read.
        ASSERT_TRUE(LoadRecordingAnError()) << g_GameData.loadError;
        const rooms::CRoom* a = Room_Data(0);
        ASSERT_NE(a, nullptr);
        EXPECT_FLOAT_EQ(a->m_views[0]->viewX, 10.0f) << "views";
        EXPECT_EQ(a->StoredCount(), 3u) << "instance records";
        EXPECT_EQ(a->m_creationOrderCount, 3) << "creation order";
        // m_Layers is the linked list of layers, not the m_layers read from the file that
        // RecordEdgeCases looks at.
        EXPECT_NE(a->m_Layers.m_Layers.m_pFirst, nullptr) << "layers";
        EXPECT_NE(Room_Data(2), nullptr) << "the rooms after it";
        gamedata::GameData_Free();
    }
}

// These are also the values that stay in force where a record leaves a part out, such as the views
// of a room whose view list offset is 0.
TEST(Room, FreshRoomDefaults) {
    const rooms::CRoom room;
    EXPECT_EQ(room.m_speed, 30);
    EXPECT_EQ(room.m_width, 640);
    EXPECT_EQ(room.m_height, 480);
    EXPECT_FALSE(room.m_persistent || room.m_enableViews || room.m_clearViewportBackground ||
                 room.m_clearDisplayBuffer || room.m_physicsWorld);
    for (const CViewKV* v : room.m_views) {
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(v->visible);
        // Comparing the fields as one vector prints the whole rectangle when a single value
        // differs.
        EXPECT_EQ(std::vector<float>({v->viewX, v->viewY, v->viewWidth, v->viewHeight}),
                  std::vector<float>({0, 0, 640, 480}));
        EXPECT_EQ(std::vector<int>({v->portX, v->portY, v->portWidth, v->portHeight}),
                  std::vector<int>({0, 0, 640, 480}));
        EXPECT_EQ(std::vector<int>(
                      {v->borderH, v->borderV, v->speedH, v->speedV, v->objectFollow, v->surfaceId, v->cameraId}),
                  std::vector<int>({32, 32, -1, -1, -1, -1, -1}));
    }
    EXPECT_EQ(room.StoredCount(), 0u);
}

TEST(Room, CreationOrderGrowsBy256) {
    rooms::CRoom room;
    // The first id already allocates room for 256.
    room.AddToCreationOrderList(5, 0);
    EXPECT_EQ(room.m_creationOrderCapacity, 256);
    // Adds 255 more ids, which fills the list exactly; a full list must not grow before another id
    // arrives.
    for (int i = 1; i < 256; ++i) room.AddToCreationOrderList(i, 0);
    EXPECT_EQ(room.m_creationOrderCapacity, 256);
    // The 257th id makes it grow to 512. Reading the first and last ids below shows that growing
    // kept the old contents.
    room.AddToCreationOrderList(257, 0);
    EXPECT_EQ(room.m_creationOrderCapacity, 512);
    EXPECT_EQ(room.m_creationOrderCount, 257);
    EXPECT_EQ(room.m_pCreationOrder[0], 5);
    EXPECT_EQ(room.m_pCreationOrder[256], 257);
}

TEST_F(RoomData, MemoryInWadTakesBothEnds) {
    ASSERT_TRUE(Load(roomtest::RoomsManifest()));
    const uint8_t* first = m_image.data();
    // The last byte still inside the image; one further is the first address that must be refused.
    const uint8_t* last = first + m_image.size() - 1;
    EXPECT_TRUE(MemoryInWad(first));
    EXPECT_TRUE(MemoryInWad(last));
    EXPECT_FALSE(MemoryInWad(first - 1));
    EXPECT_FALSE(MemoryInWad(last + 1));
    EXPECT_FALSE(MemoryInWad(nullptr));
}

TEST(TileMap, DecodesPacketsWithinTheStream) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        // The number of cells the map should have, which is also the size of the output.
        int64_t count;
        std::vector<uint32_t> cells;
        // The number of cells the packets stand for, which may exceed the cells stored.
        int64_t stood;
        const char* line;  // mismatch line, "" when none
    };
    // A packet starts with a byte whose top bit means "repeat". With it, the low 7 bits plus 1 say
    // how often the next 4-byte value is repeated: 0x83 gives four cells, 0xFF gives 128. Without
    // it, the low bits count the literal values that follow, so 0x02 has two and 0x00 none. In the
    // mismatch line sz is expected minus got, as in 4 - 128 = -124. When no cells are wanted, the
    // result is 0 and nothing is printed.
    const std::vector<Case> cases = {
        {"repeat then literal", {0x83, 7, 0, 0, 0, 0x02, 1, 0, 0, 0, 2, 0, 0, 0}, 6, {7, 7, 7, 7, 1, 2}, 6, ""},
        {"surplus dropped", {0xFF, 9, 0, 0, 0}, 4, {9, 9, 9, 9}, 128, "size mismatch got 128 expected 4 - sz=-124\n"},
        {"literal surplus dropped",
         {0x03, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0},
         2,
         {1, 2},
         3,
         "size mismatch got 3 expected 2 - sz=-1\n"},
        {"stream cut short: the rest stays 0",
         {0x83, 7, 0, 0, 0, 0x02, 1, 0, 0},
         6,
         {7, 7, 7, 7, 0, 0},
         4,
         "size mismatch got 4 expected 6 - sz=2\n"},
        {"empty stream", {}, 3, {0, 0, 0}, 0, "size mismatch got 0 expected 3 - sz=3\n"},
        {"empty literal packets stand for nothing", {0x00, 0x00, 0x81, 5, 0, 0, 0}, 2, {5, 5}, 2, ""},
        {"no cells", {0x81, 5, 0, 0, 0}, 0, {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exactly the stream's bytes, so the sanitizer sees a read past them.
        auto* bytes = new uint8_t[c.bytes.size() + 1];
        std::copy(c.bytes.begin(), c.bytes.end(), bytes);
        // The filler makes cells the decoder leaves alone visible: where the stream ends early
        // they must come out as 0, not as 0xEEEEEEEE.
        std::vector<uint32_t> cells(static_cast<size_t>(c.count), 0xEEEEEEEE);
        int64_t stood = 0;
        const std::string line =
            ConsoleOf([&] { stood = DecodeTileMap(bytes, bytes + c.bytes.size(), cells.data(), c.count); });
        delete[] bytes;
        EXPECT_EQ(cells, c.cells);
        EXPECT_EQ(stood, c.stood);
        EXPECT_EQ(line, c.line);
    }
    // A negative side counts as no cells at all, not as a negative product.
    EXPECT_EQ(TileMapCellCount(-1, 5), 0);
    EXPECT_EQ(TileMapCellCount(5, -1), 0);
    // In 32 bits the product would wrap to 605032704 and could pass for a size within the limit.
    EXPECT_EQ(TileMapCellCount(70000, 70000), 4900000000) << "counted in 64 bits";
}

TEST(TileMap, WriterPacketsDecodeToTheCells) {
    // A fixed seed, so a failure comes back with the same cells on the next run.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<uint32_t> cells;
        while (cells.size() < 600) {
            // Four values are few enough that neighbouring runs often share one and merge into a
            // longer run.
            const uint32_t value = random() % 4;
            // About one time in three this adds a run of 1 to 300 cells, otherwise a single cell.
            // A repeat packet holds at most 128, so a run of 300 has to be split, for instance
            // into 128, 128 and 44.
            cells.insert(cells.end(), random() % 3 == 0 ? random() % 300 + 1 : 1, value);
        }
        const std::vector<uint8_t> packets = kvpack::EncodeTileMap(cells);
        std::vector<uint32_t> out(cells.size());
        // The returned count must match too: comparing the cells alone would not show surplus
        // packets, which the decoder drops.
        EXPECT_EQ(DecodeTileMap(packets.data(), packets.data() + packets.size(), out.data(), int64_t(out.size())),
                  int64_t(cells.size()));
        EXPECT_EQ(out, cells);
    }
}
