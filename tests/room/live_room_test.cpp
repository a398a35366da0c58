// Live rooms filled from template rooms of a written data file: layers copied
// in data-file order, instances created without events on the layers the
// file names, creation order, run-time data, effect info and tile maps; and
// the run-time edits of a live room (instances, storage records, removal,
// activation, the per-step layer update), each leaving the room sound.
#include <gmock/gmock.h>

#include <memory>

#include "runtime/game/game_events.h"
#include "runtime/game/game_standin.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "tests/support/game_tables.h"
#include "tests/support/room_fixture.h"
#include "tests/support/room_invariants.h"
#include "tests/support/test_sprites.h"

using namespace rooms;
using gamedata::g_GameData;
using roomtest::CheckRoom;
using roomtest::RoomData;

namespace {

// Every test passes these names to SetCode before it loads a manifest. The Create entry for
// instance 100001 is what lets a later test expect a non-null creation code on that instance.
const std::vector<std::string> kRoomCode = {"kvl_Room_rm_a_Create", "kvl_RoomInstance_100001_Create",
                                            "kvl_RoomInstance_100001_PreCreate", "kvl_RoomInstance_100003_Create"};

[[maybe_unused]] std::vector<int32_t> ElementIds(const CLayer* layer) {
    std::vector<int32_t> out;
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) out.push_back(e->m_id);
    return out;
}

// Kinds come out in list order, from m_pFirst along m_pNext, so comparing the result checks the
// order of a layer's elements as well as what it holds.
std::vector<uint32_t> ElementKinds(const CLayer* layer) {
    std::vector<uint32_t> out;
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext) out.push_back(e->m_type);
    return out;
}

// The type test must come before the cast, since a layer can mix element kinds. The id is read
// from the element and m_pInstance is never followed, so this works on a template layer as well as
// on a live one.
std::vector<int32_t> InstanceIds(const CLayer* layer) {
    std::vector<int32_t> out;
    for (const CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext)
        if (e->m_type == eLayerElementType_Instance)
            out.push_back(static_cast<const CLayerInstanceElement*>(e)->m_instanceID);
    return out;
}

std::vector<std::string> LayerNames(rooms::CRoom& room) {
    std::vector<std::string> out;
    // A layer without a name yields "-", because building a std::string from a null pointer is
    // undefined.
    for (const CLayer* l = room.m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        out.push_back(l->m_pName ? l->m_pName : "-");
    return out;
}

// Owns the live room and resets the globals that filling a room depends on, so no test sees the
// creation flag or the persistent instances left by an earlier one.
class LiveRoomFile : public RoomData {
protected:
    void SetUp() override {
        RoomData::SetUp();
        // The flag decides whether a room takes its creation order from the file. Left true by an
        // earlier test, it would make the first-room test get the order of the records instead.
        g_DoneFirstRoomCreation = false;
        InstallCollisionServices();
        persinst.clear();
    }
    void TearDown() override {
        // The live room points into the loaded data, for example with its text, so it has to be
        // destroyed before the base class tears down.
        m_live.reset();
        CleanCollisions();
        // Clearing drops the pointers and deletes nothing; a test that puts an instance in this
        // list has to free it itself.
        persinst.clear();
        RoomData::TearDown();
    }
    // Loads the shared manifest (with `order` as the room order) and fills a
    // live room from rm_a with its instances and run-time data.
    rooms::CRoom& EnterRoomA(const char* order = R"(["rm_b", "rm_a"])") {
        SetCode(kRoomCode);
        std::string manifest = roomtest::RoomsManifest();
        // This text must occur in the shared manifest exactly as written, spaces included.
        // Otherwise find returns npos and replace throws std::out_of_range.
        const std::string from = R"("room_order": ["rm_b", "rm_a"])";
        manifest.replace(manifest.find(from), from.size(), std::string(R"("room_order": )") + order);
        // A fatal ASSERT_TRUE needs a function returning void, so a failed load is only reported
        // here and the code goes on.
        EXPECT_TRUE(Load(manifest)) << g_GameData.loadError;
        m_live = std::make_unique<rooms::CRoom>();
        // Index 0 is rm_a under either room order, so changing the order changes which room counts
        // as first and not which one is copied.
        m_live->Assign(Room_Data(0), false, true);
        // Runs after Assign because it works on the layers and instances that Assign has put into
        // the room.
        CLayerManager::BuildRoomLayerRuntimeData(m_live.get());
        return *m_live;
    }
    // Sole owner of the room. A reference returned by EnterRoomA dangles as soon as this is reset.
    std::unique_ptr<rooms::CRoom> m_live;
};

}  // namespace

TEST_F(LiveRoomFile, EveryLayerAndElementKindFillsASoundLiveRoom) {
    rooms::CRoom& live = EnterRoomA();
    EXPECT_EQ(CheckRoom(live), "");
    EXPECT_EQ(CheckRoom(*Room_Data(0)), "") << "the template too";
    EXPECT_EQ(LayerNames(live),
              (std::vector<std::string>{"Assets", "Instances", "Tiles", "Plain", "Effect", "Background"}))
        << "sorted by depth";

    // Instance layer: data-file order, every element linked to its instance.
    CLayer* inst = CLayerManager::GetLayerFromName(&live, "instances");
    // The layer is listed as "Instances" and was asked for in lower case, so a non-null result
    // also shows that the name lookup ignores case.
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->m_id, 7);
    EXPECT_EQ(InstanceIds(inst), (std::vector<int32_t>{100001, 100002, 100003}));
    EXPECT_EQ(InstanceIds(CLayerManager::GetLayerFromID(Room_Data(0), 7)),
              (std::vector<int32_t>{100003, 100002, 100001}))
        << "the template holds them reversed";
    for (const CLayerElementBase* e = inst->m_elements.m_pFirst; e; e = e->m_pNext) {
        const auto* ie = static_cast<const CLayerInstanceElement*>(e);
        ASSERT_NE(ie->m_pInstance, nullptr);
        EXPECT_EQ(ie->m_pInstance->i_id, ie->m_instanceID);
        EXPECT_EQ(ie->m_pInstance->i_depth, 0.0f);
    }
    EXPECT_EQ(live.m_Active.m_Count, 3);

    // Assets: the copy lists them in file order (tile, sprite, sequence,
    // particle system, text); every other kind sits on its own layer.
    CLayer* assets = CLayerManager::GetLayerFromName(&live, "Assets");
    EXPECT_EQ(ElementKinds(assets),
              (std::vector<uint32_t>{eLayerElementType_Tile, eLayerElementType_Sprite, eLayerElementType_Sequence,
                                     eLayerElementType_ParticleSystem, eLayerElementType_Text}));
    // The template keeps its elements in the opposite order to the copy, so its first element is
    // the text, which comes last in the live room.
    EXPECT_EQ(ElementKinds(CLayerManager::GetLayerFromName(Room_Data(0), "Assets")).front(), eLayerElementType_Text);
    EXPECT_EQ(ElementKinds(CLayerManager::GetLayerFromName(&live, "Background")),
              std::vector<uint32_t>{eLayerElementType_Background});
    EXPECT_TRUE(CLayerManager::GetLayerFromName(&live, "Plain")->m_elements.m_Count == 0);

    // Run-time data: every element built; the sequence listed by the room.
    for (const CLayer* l = live.m_Layers.m_Layers.m_pFirst; l; l = l->m_pNext)
        for (const CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_pNext)
            EXPECT_TRUE(e->m_bRuntimeDataInitialised) << e->m_id;
    auto* seq = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromName(&live, "SEQ"));
    ASSERT_NE(seq, nullptr);
    // The room lists sequences by element id, not by pointer.
    EXPECT_EQ(live.m_seqInstances, std::vector<int32_t>{seq->m_id});
    EXPECT_FLOAT_EQ(seq->m_headPosition, 1.5f);

    // Text shared with the template (inside the file); the tile map decoded
    // into a buffer of the copy, the template's still encoded in the file.
    auto* text = static_cast<CLayerTextElement*>(CLayerManager::GetElementFromName(&live, "txt"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_pText, "Hello");
    // The pointer lies inside the loaded file, so the string stays valid only as long as that data
    // does.
    EXPECT_TRUE(MemoryInWad(text->m_pText));
    auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::GetFirstElementOfType(
        CLayerManager::GetLayerFromName(&live, "Tiles"), eLayerElementType_Tilemap));
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(MemoryInWad(map->m_pTiles));
    // Six cells are read straight from the raw buffer: four 7s, then 1 and 2. The pointer carries
    // no length, so the count has to match the map in the manifest.
    EXPECT_EQ(std::vector<uint32_t>(map->m_pTiles, map->m_pTiles + 6), (std::vector<uint32_t>{7, 7, 7, 7, 1, 2}));
    auto* tmplMap = static_cast<CLayerTilemapElement*>(CLayerManager::GetFirstElementOfType(
        CLayerManager::GetLayerFromName(Room_Data(0), "Tiles"), eLayerElementType_Tilemap));
    EXPECT_TRUE(MemoryInWad(tmplMap->m_pTiles));
    EXPECT_EQ(map->m_id, tmplMap->m_id) << "copies keep the template's element ids";

    // Effect info: the colour and the real, the image property left out.
    CLayerEffectInfo* fx = CLayerManager::GetLayerFromName(&live, "Effect")->m_pEffectInfo;
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->m_pEffectName, "fx_tint");
    EXPECT_FALSE(fx->m_bSingleLayerOnly) << "an effect layer";
    // Fatal on purpose, since the lines below index parameters 0 and 1.
    ASSERT_EQ(fx->m_numParams, 2);
    EXPECT_STREQ(fx->m_pParams[0].m_pName, "g_Tint");
    // Values are untyped, so the reader must know the layout: a colour is four floats, here 1, 0,
    // 0, 1, and a real is one.
    const auto* tint = static_cast<const float*>(fx->m_pParams[0].m_pValues);
    EXPECT_EQ(std::vector<float>(tint, tint + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_STREQ(fx->m_pParams[1].m_pName, "g_Amount");
    EXPECT_FLOAT_EQ(*static_cast<const float*>(fx->m_pParams[1].m_pValues), 0.5f);
    EXPECT_NE(fx, CLayerManager::GetLayerFromName(Room_Data(0), "Effect")->m_pEffectInfo) << "a deep copy";
}

TEST_F(LiveRoomFile, StoredInstancesAreCreatedWithoutEventsFromTheirRecords) {
    rooms::CRoom& live = EnterRoomA();
    const CInstance* a = CInstance::Find(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->i_x, 5.0f);
    EXPECT_EQ(a->i_y, -7.0f);
    EXPECT_EQ(a->i_imagescalex, 2.0f);
    EXPECT_EQ(a->i_imageindex, 3.0f);
    // The record's colour is split in two: the low 24 bits of 0x80FFFFFF give the blend 0xFFFFFF,
    // and the top byte 0x80 gives the alpha, 128 / 255, about 0.502. The alpha is compared with a
    // tolerance because a float is checked against a double quotient.
    EXPECT_EQ(a->i_imageblend, 0xFFFFFFu);
    EXPECT_NEAR(a->i_imagealpha, 128.0 / 255.0, 1e-6) << "colour 0x80FFFFFF";
    EXPECT_FALSE(a->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW);
    EXPECT_EQ(a->m_pCreationCode, Code_GetEntry(Room_Data(0)->Stored(0)->creationCode));
    // Needed beside the comparison above, which would also hold if both sides were null.
    EXPECT_NE(a->m_pCreationCode, nullptr);
    EXPECT_TRUE(CInstance::Find(100002)->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW);
    // Instance 100001 does have creation code, so a clear flag means the code was attached but not
    // run.
    EXPECT_FALSE(a->m_Instflags & INSTANCE_FLAG_CREATE_STARTED) << "no event ran";
    for (int32_t id : {100001, 100002, 100003})
        EXPECT_FALSE(CInstance::Find(id)->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY) << "entered the collision upkeep";
    // Not the first room: the creation order is built from the records.
    EXPECT_EQ(std::vector<int32_t>(live.m_pCreationOrder, live.m_pCreationOrder + live.m_creationOrderCount),
              (std::vector<int32_t>{100001, 100002, 100003}));
}

TEST_F(LiveRoomFile, TheFirstRoomTakesTheFileCreationOrderOnce) {
    rooms::CRoom& live = EnterRoomA(R"(["rm_a", "rm_b"])");
    // The file's order puts 100002 first while the records start with 100001, so the two sources
    // cannot be mistaken for each other.
    EXPECT_EQ(std::vector<int32_t>(live.m_pCreationOrder, live.m_pCreationOrder + live.m_creationOrderCount),
              (std::vector<int32_t>{100002, 100001, 100003}));
    EXPECT_TRUE(g_DoneFirstRoomCreation);
    // Entering it again: the order comes from the records created.
    m_live.reset();
    // The flag is still true here, as SetUp does not run again. The old room is destroyed first,
    // so its ids have left the id map before the new instances take the same ones.
    m_live = std::make_unique<rooms::CRoom>();
    m_live->Assign(Room_Data(0), false, true);
    EXPECT_EQ(std::vector<int32_t>(m_live->m_pCreationOrder, m_live->m_pCreationOrder + m_live->m_creationOrderCount),
              (std::vector<int32_t>{100001, 100002, 100003}));
}

TEST_F(LiveRoomFile, PreservedInstancesAndNegativeObjectsAreNotCreated) {
    SetCode(kRoomCode);
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    rooms::CRoom* tmpl = Room_Data(0);
    // Stored gives read-only access, hence the cast. The template's record has to be changed
    // before Assign, which creates the instances from it.
    SStoredInstance* rec = const_cast<SStoredInstance*>(tmpl->Stored(1));
    rec->objectIndex = -1;  // 100002 creates nothing
    // Carries the id of the third record, so with it in persinst Assign must skip that record.
    CInstance* kept = CInstance::Alloc(0, 0, 100003, -1, false);
    persinst.push_back(kept);
    m_live = std::make_unique<rooms::CRoom>();
    m_live->Assign(tmpl, false, true);
    persinst.clear();
    // Three records, less the one with a negative object and the one already preserved, leave 1.
    // The preserved instance is not added to this room's active list.
    EXPECT_EQ(m_live->m_Active.m_Count, 1);
    EXPECT_NE(CInstance::Find(100001), nullptr);
    EXPECT_EQ(CInstance::Find(100002), nullptr);
    EXPECT_EQ(std::vector<int32_t>(m_live->m_pCreationOrder, m_live->m_pCreationOrder + m_live->m_creationOrderCount),
              std::vector<int32_t>{100001});
    CLayerManager::BuildRoomLayerRuntimeData(m_live.get());
    EXPECT_EQ(InstanceIds(CLayerManager::GetLayerFromID(m_live.get(), 7)), std::vector<int32_t>{100001})
        << "elements without an instance go at room start";
    EXPECT_EQ(CheckRoom(*m_live), "");
    m_live.reset();
    // The room did not create this instance and does not free it, so the test does, once the room
    // is gone.
    delete kept;
}

TEST_F(LiveRoomFile, LeavingARoomCleansRunTimeDataAndDestroyingItFreesEverything) {
    rooms::CRoom& live = EnterRoomA();
    CLayerManager::CleanRoomLayerRuntimeData(&live);
    // Cleaning detaches the instance from its layer but leaves it alive and findable, which is why
    // building again can bring back layer 7.
    EXPECT_EQ(CInstance::Find(100001)->m_nLayerID, -1);
    EXPECT_TRUE(live.m_seqInstances.empty());
    CLayerManager::BuildRoomLayerRuntimeData(&live);
    EXPECT_EQ(CheckRoom(live), "");
    EXPECT_EQ(CInstance::Find(100001)->m_nLayerID, 7);
    m_live.reset();
    EXPECT_EQ(CInstance::Find(100001), nullptr) << "the room's instances leave the id map";
    EXPECT_EQ(rooms::Run_Room, nullptr);
}

TEST_F(LiveRoomFile, AnEffectRealThatIsNoNumberRaisesTheConversionErrorAndTheReadingGoesOn) {
    // Not a number at its start, or a number followed by more text.
    for (const char* bad : {".5", "0.5x", "-1e", "7 7"}) {
        SCOPED_TRACE(bad);
        SetCode(kRoomCode);
        // Built afresh in each round, so the search below always finds the original "0.5". For the
        // last case the property becomes "value": "7 7".
        std::string manifest = roomtest::RoomsManifest();
        const std::string from = R"("value": "0.5")";
        manifest.replace(manifest.find(from), from.size(), std::string(R"("value": ")") + bad + "\"");
        Write(manifest);
        EXPECT_EQ(ScriptErrorOfLoad(), std::string("unable to convert string \"") + bad + "\" to float");
        // Errors only recorded: the room is read whole, the real reads 0.
        ASSERT_TRUE(LoadRecordingAnError()) << g_GameData.loadError;
        const CLayerEffectInfo* fx = CLayerManager::GetLayerFromName(Room_Data(0), "Effect")->m_pEffectInfo;
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(fx->m_numParams, 2);
        // The parameter is kept with one value instead of being dropped, so the effect still has
        // two parameters.
        EXPECT_EQ(fx->m_pParams[1].m_count, 1);
        EXPECT_EQ(*static_cast<const float*>(fx->m_pParams[1].m_pValues), 0.0f);
        EXPECT_NE(Room_Data(2), nullptr) << "the rooms after it are read";
        // Ends the round with no data loaded, ready for the next manifest. The effect info read
        // above must not be used after this.
        gamedata::GameData_Free();
    }
}

TEST_F(LiveRoomFile, RoomAssignCreatesTheSourcesStoredInstances) {
    SetCode(kRoomCode);
    ASSERT_TRUE(Load(roomtest::RoomsManifest())) << g_GameData.loadError;
    // The destination comes first and the source second: room 2 is filled from room 0.
    ASSERT_TRUE(Room_Assign(2, 0));
    rooms::CRoom* r = Room_Data(2);
    EXPECT_EQ(r->m_Active.m_Count, 3);
    // Equal pointers mean the records are not copied, so a change made through one room shows in
    // the other.
    EXPECT_EQ(r->m_pStored, Room_Data(0)->m_pStored) << "shares the source's records";
    // The instance is found on its layer although this test never builds the layers' run-time data
    // itself.
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(r, 100002), 7);
    EXPECT_EQ(CheckRoom(*r), "");
}
