// The room table: rooms of the ROOM chunk by index and name, the room order
// from the header and its neighbours, and rooms made at run time (added,
// duplicated with their own storage, assigned over another room that stays
// alive for the copies sharing its record).
#include <gmock/gmock.h>

#include "tests/support/room_fixture.h"
#include "tests/support/test_manifest.h"

using namespace rooms;
using gamedata::g_GameData;
using roomtest::RoomData;

namespace {

// Reads a 32-bit field at a byte offset of a raw record; memcpy does so without asking for
// alignment or a matching type.
int32_t Word(const uint8_t* record, uint32_t at) {
    int32_t v;
    std::memcpy(&v, record + at, 4);
    return v;
}
// As Word, for a pointer kept inside a record. The slot at 92 is not a multiple of 8, so on a
// 64-bit build it cannot simply be dereferenced as a pointer.
const void* Pointer(const uint8_t* record, uint32_t at) {
    const void* p;
    std::memcpy(&p, record + at, sizeof p);
    return p;
}

}  // namespace

TEST_F(RoomData, RoomsByIndexAndName) {
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    // Room_Number counts the slots, including the empty one at index 1; CountRooms leaves that one
    // out.
    EXPECT_EQ(Room_Number(), 3);
    EXPECT_EQ(CountRooms(), 2);
    EXPECT_TRUE(Room_Exists(0));
    EXPECT_FALSE(Room_Exists(1));
    EXPECT_FALSE(Room_Exists(3));
    EXPECT_FALSE(Room_Exists(-1));
    EXPECT_EQ(Room_Data(1), nullptr);
    // An empty slot and an index beyond the table give the same placeholder name, not a null
    // pointer.
    EXPECT_STREQ(Room_Name(1), "<undefined>");
    EXPECT_STREQ(Room_Name(7), "<undefined>");
    EXPECT_STREQ(Room_Name(2), "rm_b");
    EXPECT_EQ(Room_Find("rm_b"), 2);
    EXPECT_EQ(Room_Find("RM_B"), -1) << "names match case and all";
    // Room_Find is overloaded for a name and for a room, so a null argument needs the cast to
    // choose one.
    EXPECT_EQ(Room_Find(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(Room_Find(Room_Data(2)), 2);
    EXPECT_EQ(Room_Find(static_cast<const rooms::CRoom*>(nullptr)), -1);
    std::vector<int> list;
    Room_List(list);
    EXPECT_EQ(list, (std::vector<int>{0, 2}));
    EXPECT_EQ(Room_Get_maxid(), 100003) << "the header's last instance id";
    EXPECT_TRUE(Room_Prepare());
}

TEST_F(RoomData, OrderSitsWhereTheHeaderVersionPutsIt) {
    for (int version : {9, 14, 17}) {
        SCOPED_TRACE(version);
        kvpack::Game game = kvtest::ReadTestManifest(roomtest::RoomsManifest(), ".");
        // Changed before the write, so that the writer lays out the header for that version and
        // the loader has to find the order there.
        game.header.version = version;
        Write(game);
        ASSERT_TRUE(LoadImage()) << g_GameData.loadError;
        // The order starts with room 2 and ends with room 0, so reading it by plain index would be
        // noticed.
        EXPECT_EQ(Room_First(), 2);
        EXPECT_EQ(Room_Last(), 0);
        gamedata::GameData_Free();
        // Freeing the game data has to clear the order as well, or the next version could pass on
        // what this one left.
        EXPECT_EQ(Room_First(), -1) << "freed with the game data";
        EXPECT_EQ(Room_Number(), 0);
    }
}

TEST(RoomOrder, Neighbours) {
    struct Case {
        std::vector<int32_t> order;
        // Here index is a room index, not a position in the order: in {4, 2, 7} room 2 is in the
        // middle, with 7 after it and 4 before it.
        int index, next, previous;
    };
    const std::vector<Case> cases = {
        {{4, 2, 7}, 4, 2, -1},
        {{4, 2, 7}, 2, 7, 4},
        {{4, 2, 7}, 7, -1, 2},
        // Not in the order (a room added at run time): -1, not a neighbour.
        {{4, 2, 7}, 9, -1, -1},
        {{4, 2, 7, 5}, 99, -1, -1},
        {{3}, 3, -1, -1},
        {{3}, 0, -1, -1},
        {{}, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.order) + " " + std::to_string(c.index));
        // Replaces the order of the case before, so no reset is needed between cases.
        Room_LoadOrder(c.order);
        EXPECT_EQ(Room_Next(c.index), c.next);
        EXPECT_EQ(Room_Previous(c.index), c.previous);
    }
    Room_LoadOrder({});
    EXPECT_EQ(Room_First(), -1);
    EXPECT_EQ(Room_Last(), -1);
    // The order is global and would otherwise be seen by later tests.
    Room_Free();
}

TEST(RoomTable, AddedAndDuplicatedRoomsTakeTheNextIndex) {
    // Starts with an empty table, without any game file loaded.
    Room_Init();
    // Fills the indices 0 to 11, so the next room gets 12 and a name with two digits.
    for (int i = 0; i < 12; ++i) Room_Add();
    EXPECT_EQ(Room_Add(), 12);
    EXPECT_STREQ(Room_Name(12), "__newroom12");
    EXPECT_EQ(Room_Duplicate(3), 13);
    // The duplicate is named after its own index, not after room 3 from which it was made.
    EXPECT_STREQ(Room_Name(13), "__newroom13");
    EXPECT_EQ(Room_Duplicate(99), -1);
    EXPECT_EQ(Room_Duplicate(-1), -1);
    EXPECT_EQ(Room_Number(), 14) << "a failed duplicate adds nothing";
    // Room_Assign takes the target first and the source second; either one being absent makes it
    // fail.
    EXPECT_FALSE(Room_Assign(99, 0));
    EXPECT_FALSE(Room_Assign(0, 99));
    // An added room's own record: speed 30, empty instance and tile lists.
    const rooms::CRoom* added = Room_Data(12);
    ASSERT_NE(added->m_pRecord, nullptr);
    // The record does not come from a file: it is the room's own base block.
    EXPECT_EQ(added->m_pRecord, added->m_pBase);
    EXPECT_EQ(Word(added->m_pRecord, kRoomSpeed), 30);
    // The list fields hold offsets from the start of the record. At 92 and 100 lie pointers rather
    // than the lists themselves.
    EXPECT_EQ(Word(added->m_pRecord, kRoomInstances), 92);
    EXPECT_EQ(Word(added->m_pRecord, kRoomTiles), 100);
    // Follows each pointer to its block, whose first word is the count, here 0.
    for (uint32_t slot : {92u, 100u}) {
        const void* block = Pointer(added->m_pRecord, slot);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Word(static_cast<const uint8_t*>(block), 0), 0);
    }
    EXPECT_FALSE(added->m_ownsStorage);
    EXPECT_EQ(added->StoredCount(), 0u);
    Room_Free();
}

TEST_F(RoomData, DuplicateOwnsACopyOfTheStoredRecords) {
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    const rooms::CRoom* a = Room_Data(0);
    // Width, caption and speed checked below are those of rm_a, now held by the new room.
    const rooms::CRoom* dup = Room_Data(Room_Duplicate(0));
    ASSERT_NE(dup, nullptr);
    EXPECT_TRUE(dup->m_ownsStorage);
    EXPECT_EQ(dup->m_width, 800);
    EXPECT_STREQ(dup->m_pCaption, "Room A");
    EXPECT_NE(dup->m_pCaption, a->m_pCaption) << "its own caption";
    EXPECT_EQ(dup->m_pCreationCode, a->m_pCreationCode) << "creation code is shared";
    EXPECT_NE(dup->m_views[0]->cameraId, a->m_views[0]->cameraId) << "a clone of the camera";
    EXPECT_EQ(Word(dup->m_pRecord, kRoomSpeed), 60);
    EXPECT_EQ(Word(dup->m_pRecord, kRoomInstances), 92);
    // The record's instance offset leads to slot 92, and the pointer there must be the table the
    // room itself uses, or the two would describe different instances.
    EXPECT_EQ(Pointer(dup->m_pRecord, 92), dup->m_pStored);
    ASSERT_EQ(dup->StoredCount(), 3u);
    for (uint64_t k = 0; k < 3; ++k) {
        // The copies lie outside the file image, so they do not depend on its bytes.
        EXPECT_FALSE(MemoryInWad(dup->Stored(k)));
        // Equal byte for byte, so the copy also keeps the instance ids and code entry numbers of
        // the source.
        EXPECT_EQ(std::memcmp(dup->Stored(k), a->Stored(k), sizeof(SStoredInstance)), 0);
    }
    // Of a room whose instance list is empty: an empty table of its own.
    const rooms::CRoom* dupB = Room_Data(Room_Duplicate(2));
    EXPECT_EQ(dupB->StoredCount(), 0u);
    // This differs from a room loaded with an instance count of 0, whose m_pStored is null.
    EXPECT_NE(dupB->m_pStored, nullptr);
}

TEST_F(RoomData, AssignedOverRoomStaysAliveForItsCopies) {
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    rooms::CRoom* old = Room_Data(0);
    rooms::CRoom live;  // a live copy sharing the template's record and records
    live.Assign(old, false);
    EXPECT_EQ(live.m_pRecord, old->m_pRecord);
    EXPECT_EQ(live.m_pStored, old->m_pStored);
    const int added = Room_Add();
    rooms::CRoom liveOfAdded;
    // The second copy covers an added room, whose record belongs to that room and not to the file;
    // if the replaced room were destroyed, this copy would point to freed memory.
    liveOfAdded.Assign(Room_Data(added), false);

    ASSERT_TRUE(Room_Assign(0, 2));
    ASSERT_TRUE(Room_Assign(added, 2));
    // The slot gets another room object; the old one is not refilled in place, which would change
    // the record under its copies.
    EXPECT_NE(Room_Data(0), old);
    EXPECT_TRUE(Room_Data(0)->m_persistent) << "filled from rm_b";
    EXPECT_EQ(Room_Data(0)->m_pRecord, Room_Data(2)->m_pRecord) << "shares the source's record";
    // The replaced rooms are alive: their records and blocks can be read.
    EXPECT_EQ(old->m_width, 800);
    EXPECT_EQ(live.Stored(2)->id, 100003);
    EXPECT_EQ(Word(liveOfAdded.m_pRecord, kRoomSpeed), 30);
    // Goes through the pointer in the old record as well, so the empty instance block must have
    // been kept along with it.
    EXPECT_EQ(Word(static_cast<const uint8_t*>(Pointer(liveOfAdded.m_pRecord, 92)), 0), 0);
}

TEST_F(RoomData, FirstRoomIsKnownByItsRecord) {
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    rooms::CRoom live;
    // Room 2 comes first in the manifest's order. The live copy is another object at another
    // address, so comparing room pointers would not recognise it.
    live.Assign(Room_Data(2), false);
    EXPECT_TRUE(isFirstRoom(Room_Data(2)));
    EXPECT_TRUE(isFirstRoom(&live)) << "a live copy shares the first room's record";
    EXPECT_FALSE(isFirstRoom(Room_Data(0)));
    EXPECT_FALSE(isFirstRoom(nullptr));
}

TEST_F(RoomData, GuiDisplaySettingsResetByInit) {
    // Values other than the defaults are set first, so the checks can tell a reset from settings
    // that were never changed.
    g_GuiDisplay.guiWidth = 300;
    g_GuiDisplay.inGuiZone = true;
    ASSERT_TRUE(Load(roomtest::RoomsManifest()));
    EXPECT_EQ(g_GuiDisplay.guiWidth, -1);
    EXPECT_FALSE(g_GuiDisplay.inGuiZone);
    // This is 2 to the power 31, which a float holds exactly, so comparing with EXPECT_EQ is
    // sound.
    EXPECT_EQ(g_GuiDisplay.guiXOffset, 2147483648.0f);
}

TEST(RoomServices, StartUpInstallsTheRoomReader) {
    // Empties the service table, so the first check sees the reader reported as absent even if it
    // was installed earlier.
    gamedata::g_RoomDataServices = {};
    EXPECT_THAT(RuntimeServicesMissing(), testing::Contains("gamedata::g_RoomDataServices.load"));
    InstallRuntimeServices();
    // Looks for this one name, so the test does not depend on which other services are reported.
    EXPECT_THAT(RuntimeServicesMissing(), testing::Not(testing::Contains("gamedata::g_RoomDataServices.load")));
}
