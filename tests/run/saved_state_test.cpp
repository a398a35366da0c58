// The saved game: a running game with a persistent and a current room saved
// and loaded back field by field and run on; the queueing of loads within a
// step; truncated, foreign and inconsistent states that must change nothing
// of the running room; the -300 request through a save-area file; Python as
// a second reader of the header, views and layer records.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_scripts.h"
#include "runtime/io/file_layer.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_table.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/debug_output_functions.h"
#include "tests/support/capture_console.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"

using eventlog::Entry;
using eventlog::g_log;
using eventlog::Log;
using namespace rooms;

namespace {

// The Step event's number as it stands in the second field of a log entry; the round-trip test
// compares it at its end.
enum : int { kStep = 3 };

// The debug console's output while it lives.
struct Console {
    // Constructor and destructor swap the global console pointer and put back the one they found,
    // so two of these must end in the reverse order of their making. m_capture is built before
    // this body runs, so its address is ready to use.
    Console() : m_old(dbg_csol) { dbg_csol = &m_capture; }
    ~Console() { dbg_csol = m_old; }
    std::string Text() const { return m_capture.text; }
    void Clear() { m_capture.text.clear(); }
    kvtest::CaptureConsole m_capture;
    tagIConsole* m_old;
};

// The code entry's name is put together from kGame: object ob_a, event Step, number 0. Renaming
// the object there means renaming it here as well.
const std::vector<std::string> kCodes = {"kvl_Object_ob_a_Step_0"};

// rm_a is persistent (100001, 100002); rm_b holds 100003; rm_c is empty.
const char* const kGame = R"(
  "objects": [{"name": "ob_a", "events": [{"event": "Step"}]}],
  "rooms": [{"name": "rm_a", "persistent": 1, "instances": [{"object": "ob_a"}, {"object": "ob_a"}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 10, "instances": [100001, 100002]}]},
            {"name": "rm_b", "instances": [{"id": 100003, "object": "ob_a", "x": 5, "y": 6}],
             "layers": [{"name": "Inst", "type": "instances", "depth": 20, "instances": [100003]}]},
            {"name": "rm_c"}])";

// Fixture for a running game whose state is saved and loaded. A test normally calls StartInRoomB,
// optionally DecorateRoomB, then Save; a load is queued with Command_LoadGame and carried out by
// Check_LoadGameState.
class SavedGame : public eventlog::EventLog, protected kvtest::SaveAndGameFolders {
protected:
    // The event log comes first and the folders second; a failed ASSERT_TRUE leaves SetUp at once,
    // so the virtual keys are then not created.
    void SetUp() override {
        EventLog::SetUp();
        ASSERT_TRUE(CreateFolders("kvsavedgametest"));
        VirtualKeys_Create();
        SavedGame_Reset();
    }
    // Undoes SetUp in roughly the reverse order. The buffers that Save returns are not freed by
    // the tests themselves, so FreeAllBuffers collects them here and no live buffer is carried
    // into the next test's counts.
    void TearDown() override {
        SavedGame_Reset();
        VirtualKeys_Free();
        FreeAllBuffers();
        EventLog::TearDown();
        RemoveFolders();
    }

    // Starts in rm_a and moves to rm_b: rm_a stays in the live room list.
    void StartInRoomB() {
        // Setting New_Room merely asks for a change; DoAStep_CheckRoomChange carries it out. Room
        // 0 is persistent and therefore still has an entry in Run_Room_List afterwards. A failed
        // ASSERT here ends this helper, not the test that called it.
        Start(kCodes, kGame);
        New_Room = 1;
        DoAStep_CheckRoomChange();
        ASSERT_EQ(Current_Room, 1);
        ASSERT_NE(Run_Room_List[0], nullptr);
    }

    // Room b gets a layer with every saved element kind, a second and a
    // deactivated instance; the game a score, captions and a virtual key.
    void DecorateRoomB() {
        // The round-trip test reads these values back one by one, so a number changed here must be
        // changed there too. They are mostly odd values, so that a field lost or swapped with its
        // neighbour does not pass unnoticed.
        CRoom* room = Run_Room;
        CLayer* deco = CLayerManager::AddLayer(room, 50, "Deco");
        deco->m_xoffset = 1.5f;
        deco->m_vspeed = -2;
        deco->SetBeginScript(RealRValue(3));
        deco->m_shaderID = 4;
        auto* back = CLayerManager::GetNewBackgroundElement();
        // The background's settings live in a separate CBackKV2, which must be attached before the
        // fields below can be written.
        back->m_pBackground = new CBackKV2();
        back->m_pBackground->visible = true;
        back->m_pBackground->index = 7;
        back->m_pBackground->xscale = 2.5f;
        back->m_pBackground->blend = 0x123456;
        back->m_pBackground->speedType = 1;
        CLayerManager::AddNewElement(room, deco, back, true);
        for (int i = 0; i < 2; ++i) {
            // The two sprites differ in index and position: the first gets 10 at x 100, the second
            // 11 at x 101. A record read twice or skipped would therefore show.
            auto* s = CLayerManager::GetNewSpriteElement();
            s->m_spriteIndex = 10 + i;
            s->m_x = 100.0f + float(i);
            s->m_imageBlend = 0xFF00FF00u;
            CLayerManager::AddNewElement(room, deco, s, true);
        }
        auto* map = CLayerManager::GetNewTilemapElement();
        map->m_backgroundIndex = 2;
        map->m_mapWidth = 3;
        map->m_mapHeight = 2;
        // Room for 3 x 2 = 6 cells of 4 bytes; a change of the map's size must change this
        // allocation and the loop below with it.
        map->m_pTiles = static_cast<uint32_t*>(KV_ALLOC(6 * 4));
        // Each cell holds its own number, so a shifted or reordered map is noticed, except cell 4,
        // which holds 0x70000005. Its high bits lie outside the mask 0x7FFF set below, which shows
        // that cells are saved whole and not masked.
        for (uint32_t c = 0; c < 6; ++c) map->m_pTiles[c] = c == 4 ? 0x70000005u : c;
        map->m_tiledataMask = 0x7FFF;
        CLayerManager::AddNewElement(room, deco, map, true);
        // m_id is left as the pool gave it; the round-trip test expects it to read -1 after the
        // load.
        auto* tile = CLayerManager::GetNewTileElement();
        tile->m_visible = true;
        tile->m_index = 9;
        tile->m_w = 16;
        tile->m_xo = 32;
        CLayerManager::AddNewElement(room, deco, tile, true);

        // Fixed ids let the tests name these instances; they must differ from the 100001 to 100003
        // that kGame uses.
        room->AddInstance(40, 41, 0)->SetID(100010, true);
        CInstance* sleeper = room->AddInstance(50, 51, 0);
        sleeper->SetID(100011, true);
        // The flag by itself is a mark. Once UpdateActive below has run, the instance is found in
        // the m_Deactive list that DeactiveIds walks, and the failed-load test relies on it being
        // there before anything is loaded.
        sleeper->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
        room->UpdateActive();

        Score = 42;
        Lives = 3;
        Health = 55.5;
        VXCreateString(&Score_Caption, "Pts: ");
        // The assignment overwrites the whole record, so the index that the allocation gave is
        // passed through again. The 65 is the key code that is checked after the load.
        SVirtualKeyDef* key = AllocateVirtualKey();
        *key = SVirtualKeyDef{VK_IN_USE, key->index, 10, 20, 30, 40, 20, 20, 0, 0, 65, 0};
    }

    // Starts at 256 bytes and grows, so a state of greater length still fits.
    static int NewBuffer() { return CreateBuffer(256, eBuffer_Format_Grow, 1); }
    // The two out parameters are required by the call but dropped here; just the count is wanted,
    // to be compared before and after a load or save.
    static int LiveBuffers() {
        int highest = 0, capacity = 0;
        return CountBuffers(highest, capacity);
    }
    // Returns the index of the buffer holding the state. EXPECT is used because a fatal ASSERT
    // cannot stand in a function that returns a value, so the buffer comes back even after a
    // failed save.
    static int Save() {
        const int b = NewBuffer();
        EXPECT_TRUE(Command_SaveGame(b));
        return b;
    }
    // The ids come in list order, so comparing them with a vector checks the order too.
    static std::vector<int> DeactiveIds() {
        std::vector<int> out;
        for (CInstance* i = Run_Room->m_Deactive.m_pFirst; i; i = i->m_pNextActive) out.push_back(i->i_id);
        return out;
    }
    // The cast relies on the caller pairing T with the matching type number; nothing here checks
    // that pair. A wrong pair would read one element kind through another's layout.
    template <class T>
    static std::vector<T*> Elements(CLayer* layer, uint32_t type) {
        std::vector<T*> out;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_pNext)
            if (e->m_type == type) out.push_back(static_cast<T*>(e));
        return out;
    }
};

// Save, spoil, load, compare, then run one step: the last part shows that the loaded room is a
// working one and not just a set of equal fields.
TEST_F(SavedGame, SaveThenLoadRestoresRoomsLayersInstancesAndKeysAndRunsOn) {
    StartInRoomB();
    DecorateRoomB();
    const int saved = Save();
    // The version is a little-endian 32-bit integer: 0x56 is 86 and 0x03 stands for 3 * 256 = 768,
    // together 854.
    EXPECT_EQ(std::memcmp(GetIBuffer(saved)->m_pData, "\x56\x03\x00\x00", 4), 0) << "starts with the version 854";

    // Change everything the state holds, then leave for rm_c (rm_b is freed).
    Score = 0;
    // Moves the instance from (5, 6), its place in the saved state. Finding 5 and 6 later proves
    // that the position came from the buffer.
    CInstance::Find(100003)->SetPosition(99, 98);
    g_pVirtualKeys[0].flags = 0;
    New_Room = 2;
    DoAStep_CheckRoomChange();
    ASSERT_EQ(Current_Room, 2);

    ASSERT_TRUE(Command_LoadGame(saved));
    EXPECT_EQ(Current_Room, 2) << "a load waits for the next step";
    ASSERT_TRUE(Check_LoadGameState());
    EXPECT_EQ(GetIBuffer(saved) != nullptr, true) << "a script's buffer stays the script's";
    ASSERT_TRUE(g_fGarbageCollection);
    DoFullGC();  // the loaded instances stay reachable: the collector's container survives the globals

    EXPECT_EQ(Current_Room, 1);
    // The running room and the list's entry must be one and the same object; two equal copies
    // would drift apart as soon as the game ran on.
    ASSERT_EQ(Run_Room, Run_Room_List[1]);
    EXPECT_EQ(Score, 42);
    EXPECT_EQ(Lives, 3);
    EXPECT_EQ(Health, 55.5);
    EXPECT_STREQ(RValueText(&Score_Caption), "Pts: ");
    EXPECT_EQ(ActiveIds(), (std::vector<int>{100003, 100010}));
    EXPECT_EQ(DeactiveIds(), std::vector<int>{100011});
    EXPECT_TRUE(CInstance::Find(100011)->m_Instflags & INSTANCE_FLAG_IN_DEACTIVATED_LIST);
    EXPECT_EQ(CInstance::Find(100003)->i_x, 5);
    EXPECT_EQ(CInstance::Find(100003)->i_y, 6);
    // The instance's layer id is looked up in the loaded room, so this fails if ids of instances
    // and layers no longer match each other.
    EXPECT_EQ(CLayerManager::GetLayerFromID(Run_Room, CInstance::Find(100003)->m_nLayerID)->m_pName,
              std::string("Inst"));
    ASSERT_NE(Run_Room_List[0], nullptr) << "the persistent room comes back";
    EXPECT_EQ(Run_Room_List[0]->m_Active.m_pFirst->i_id, 100001);
    EXPECT_EQ(CInstance::Find(100001), nullptr) << "outside the running room: not in the id map";
    EXPECT_EQ(g_pVirtualKeys[0].flags, VK_IN_USE);
    EXPECT_EQ(g_pVirtualKeys[0].key, 65);

    CLayer* deco = CLayerManager::GetLayerFromName(Run_Room, "Deco");
    ASSERT_NE(deco, nullptr);
    EXPECT_EQ(deco->m_depth, 50);
    EXPECT_EQ(deco->m_xoffset, 1.5f);
    EXPECT_EQ(deco->m_vspeed, -2.0f);
    EXPECT_EQ(deco->m_shaderID, 4);
    EXPECT_EQ(REAL_RValue_Ex(&deco->m_beginScript), 3.0);
    EXPECT_EQ(deco->m_effect.kind & KIND_MASK, VALUE_INT32) << "an absent effect comes back as the integer -1";
    EXPECT_EQ(deco->m_effect.v32, -1);
    const auto backs = Elements<CLayerBackgroundElement>(deco, eLayerElementType_Background);
    ASSERT_EQ(backs.size(), 1u);
    EXPECT_TRUE(backs[0]->m_pBackground->visible);
    EXPECT_EQ(backs[0]->m_pBackground->index, 7);
    EXPECT_EQ(backs[0]->m_pBackground->xscale, 2.5f);
    EXPECT_EQ(backs[0]->m_pBackground->blend, 0x123456u);
    EXPECT_EQ(backs[0]->m_pBackground->speedType, 1);
    const auto sprites = Elements<CLayerSpriteElement>(deco, eLayerElementType_Sprite);
    ASSERT_EQ(sprites.size(), 2u);
    // Sorted before comparing, so the check does not depend on the order in which the layer lists
    // its elements.
    std::vector<int> spriteIndices{sprites[0]->m_spriteIndex, sprites[1]->m_spriteIndex};
    std::sort(spriteIndices.begin(), spriteIndices.end());
    EXPECT_EQ(spriteIndices, (std::vector<int>{10, 11}));
    EXPECT_EQ(sprites[0]->m_imageBlend, 0xFF00FF00u);
    const auto maps = Elements<CLayerTilemapElement>(deco, eLayerElementType_Tilemap);
    ASSERT_EQ(maps.size(), 1u);
    // Fatal on purpose: the next check reads six cells through a raw pointer and would run past a
    // smaller map.
    ASSERT_EQ(maps[0]->m_mapWidth * maps[0]->m_mapHeight, 6);
    EXPECT_EQ(std::vector<uint32_t>(maps[0]->m_pTiles, maps[0]->m_pTiles + 6),
              (std::vector<uint32_t>{0, 1, 2, 3, 0x70000005u, 5}));
    EXPECT_EQ(maps[0]->m_tiledataMask, 0x7FFFu);
    const auto tiles = Elements<CLayerTileElement>(deco, eLayerElementType_Tile);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0]->m_index, 9);
    EXPECT_EQ(tiles[0]->m_w, 16);
    EXPECT_EQ(tiles[0]->m_xo, 32);
    EXPECT_EQ(tiles[0]->m_id, -1) << "tiles keep the pool's id";

    // Drops what was logged before, so that the comparison sees exactly one step of the loaded
    // room.
    g_log.clear();
    Steps(1);
    EXPECT_EQ(g_log, (Log{{1, kStep, 0, 100003}, {1, kStep, 0, 100010}}))
        << "the loaded room runs; the deactivated instance does not";
}

// The debugger's tags while it lives.
std::vector<std::string> g_tags;
// The hook is a plain function pointer, which a lambda can become only without captures. The tags
// therefore go to the global g_tags, cleared here, as kind and text: 2 and "Save game" become
// "2:Save game".
struct DebuggerTags {
    DebuggerTags() : m_old(g_pDebugAddTag) {
        g_tags.clear();
        g_pDebugAddTag = [](int kind, const char* text) { g_tags.push_back(std::to_string(kind) + ":" + text); };
    }
    ~DebuggerTags() { g_pDebugAddTag = m_old; }
    void (*m_old)(int, const char*);
};

// Buffer loads replace one another while they wait, but a waiting file load turns away whatever
// comes after it, file or buffer. The score, 1 to 4, tells which of the four states was applied.
TEST_F(SavedGame, LoadsWithinOneStepFollowTheQueueRules) {
    StartInRoomB();
    DebuggerTags tags;
    Score = 1;
    const int first = Save();
    Score = 2;
    const int second = Save();
    Score = 3;
    ASSERT_TRUE(Command_SaveGame("slot_a"));
    Score = 4;
    ASSERT_TRUE(Command_SaveGame("slot_b"));

    EXPECT_TRUE(Command_LoadGame(first));
    EXPECT_TRUE(Command_LoadGame(second));
    EXPECT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 2) << "the second buffer replaces the first";
    EXPECT_FALSE(Check_LoadGameState()) << "nothing queued any more";

    // Taken while nothing is queued. The accepted file load adds one buffer until it is applied;
    // the refused one must add none.
    const int buffers = LiveBuffers();
    Console console;
    EXPECT_TRUE(Command_LoadGame("slot_a"));
    EXPECT_FALSE(Command_LoadGame("slot_b"));
    EXPECT_FALSE(Command_LoadGame(first));
    EXPECT_EQ(console.Text(), "WARNING: Load game being ignored due to load game already queued\n"
                              "WARNING: Load game being ignored due to load game already queued\n");
    EXPECT_EQ(LiveBuffers(), buffers + 1) << "the ignored file's buffer is freed";
    EXPECT_TRUE(Check_LoadGameState());
    EXPECT_EQ(Score, 3) << "the first file load is applied";
    EXPECT_EQ(LiveBuffers(), buffers) << "and its buffer freed";

    console.Clear();
    // The queue is empty again at this point, so each of these is refused for its own reason and
    // not because another load is waiting.
    EXPECT_FALSE(Command_LoadGame(12345));
    EXPECT_FALSE(Command_LoadGame("no_such_save"));
    EXPECT_FALSE(Command_LoadGame(static_cast<const char*>(nullptr)));
    EXPECT_EQ(console.Text(), "WARNING: No buffer available for 12345\n"
                              "WARNING: Game load failed,  not found\n"
                              "WARNING: Game load failed, null filename passed\n");
    // Four saves (the file form saves through the buffer form), then the
    // three loads that were queued; refused loads tag nothing.
    EXPECT_EQ(g_tags, (std::vector<std::string>{"2:Save game", "2:Save game", "2:Save game", "2:Save game",
                                                "2:Load game", "2:Load game", "2:Load game"}));
}

// A load that fails after the cameras leaves the running room as it was.
TEST_F(SavedGame, TruncatedForeignOrRoomlessStatesChangeNoRoom) {
    StartInRoomB();
    DecorateRoomB();
    const int good = Save();
    const IBuffer* g = GetIBuffer(good);
    // m_position is the number of bytes written; the growing buffer itself may be larger, and
    // copying its full size would add bytes that are not part of the state.
    const std::vector<uint8_t> bytes(g->m_pData, g->m_pData + g->m_position);
    const CRoom* running = Run_Room;
    const std::vector<int> ids = ActiveIds();

    // A buffer of exactly the bytes, as a file load makes.
    auto loadBytes = [](const std::vector<uint8_t>& data) {
        // Queueing succeeds even for a damaged state, since the contents are first judged by
        // Check_LoadGameState; that result is what the lambda returns. The buffer is freed here
        // because a load from a buffer leaves it to its owner.
        const int b = CreateBuffer(int(data.size()), eBuffer_Format_Fixed, 1);
        GetIBuffer(b)->Write(data.data(), 1, data.size());
        EXPECT_TRUE(Command_LoadGame(b));
        const bool ok = Check_LoadGameState();
        FreeIBuffer(b);
        return ok;
    };
    Console console;
    // The cuts run from 3 bytes, which is less than the version's four, to a state that lacks just
    // its last byte, so the reading breaks off in different parts of the record.
    for (size_t cut : {size_t(3), bytes.size() / 8, bytes.size() / 3, bytes.size() / 2, bytes.size() * 3 / 4,
                       bytes.size() - 40, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_FALSE(loadBytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))));
        // Comparing the pointer shows that the room was not rebuilt; an equal but new room would
        // fail here.
        EXPECT_EQ(Run_Room, running);
        EXPECT_EQ(ActiveIds(), ids);
        EXPECT_EQ(DeactiveIds(), std::vector<int>{100011});
        EXPECT_NE(CLayerManager::GetLayerFromName(Run_Room, "Deco"), nullptr);
    }

    std::vector<uint8_t> foreign = bytes;
    foreign[0] = 0x55;  // version 853
    Score = 7;
    EXPECT_FALSE(loadBytes(foreign));
    EXPECT_EQ(Get_SaveGameVersion(), 853);
    EXPECT_EQ(Score, 7) << "nothing after the version is read";

    // The index is wrong only while the state is written. It is put back before the load, so the
    // fault lies in the buffer and not in the running game.
    Current_Room = 7;  // no live room at that index
    const int roomless = Save();
    Current_Room = 1;
    ASSERT_TRUE(Command_LoadGame(roomless));
    EXPECT_FALSE(Check_LoadGameState());
    EXPECT_EQ(Run_Room, running);
    EXPECT_EQ(ActiveIds(), ids);
    EXPECT_NE(console.Text().find("WARNING: Load game failed: the current room is not in the state"),
              std::string::npos);

    // A largest instance id that leaves none for the next instance.
    const int32_t maxId = Room_Get_maxid();
    // Same pattern as above: the limit is set for the save alone. With INT32_MAX as the largest
    // id, the next one would not fit in 32 bits.
    Room_Set_maxid(INT32_MAX);
    const int noIdLeft = Save();
    Room_Set_maxid(maxId);
    ASSERT_TRUE(Command_LoadGame(noIdLeft));
    EXPECT_FALSE(Check_LoadGameState());
    EXPECT_EQ(Run_Room, running);
    EXPECT_EQ(ActiveIds(), ids);
    // The refused state's value must not have reached the global either.
    EXPECT_EQ(Room_Get_maxid(), maxId);
    EXPECT_NE(console.Text().find("WARNING: Load game failed: the largest instance id leaves no id for a new instance"),
              std::string::npos);

    EXPECT_TRUE(loadBytes(bytes)) << "the whole state still loads";
    EXPECT_EQ(Get_SaveGameVersion(), 854);
}

TEST_F(SavedGame, RoomRequestLoadsTheNamedFileAtTheNextStep) {
    StartInRoomB();
    ASSERT_TRUE(Command_SaveGame("slot.sav"));
    const std::string path = save + "slot.sav";
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Score = 11;
    ASSERT_TRUE(Command_SaveGame("slot.sav")) << "a second save replaces the file whole";
    DIR* dir = opendir(save.c_str());
    int entries = 0;
    // Skips the entries "." and ".." by their leading dot and short length. A hidden leftover such
    // as ".slot.tmp" is longer than two characters and would be counted.
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) ++entries;
    closedir(dir);
    EXPECT_EQ(entries, 1) << "no temporary file is left beside it";

    // The score and the room are both moved away from the saved ones, so the load has something
    // visible to restore.
    Score = 0;
    New_Room = 2;
    DoAStep_CheckRoomChange();
    Load_GameName = "slot.sav";
    // The request takes two stages: the room check consumes it, resets New_Room to -1 and reports
    // no room change, and the load itself waits for CheckLoadGame below.
    New_Room = -300;
    EXPECT_FALSE(DoAStep_CheckRoomChange());
    EXPECT_EQ(New_Room, -1);
    EXPECT_EQ(Current_Room, 2) << "only queued";
    g_log.clear();
    GetDefaultSteps().CheckLoadGame();
    EXPECT_EQ(Current_Room, 1);
    // 11 belongs to the second save, so the file that was loaded is the replaced one.
    EXPECT_EQ(Score, 11);
    EXPECT_EQ(ActiveIds(), std::vector<int>{100003});
    // The name is a global and would otherwise still be set for later tests.
    Load_GameName.clear();
}

TEST_F(SavedGame, RoomWithAPhysicsWorldIsRefused) {
    StartInRoomB();
    // The flag alone is enough for the refusal; no world is set up. It is cleared right after the
    // attempt, before the checks, so the rest of the test and TearDown see an ordinary room.
    Run_Room->m_physicsWorld = true;
    const int buffers = LiveBuffers();
    std::string message;
    try {
        Command_SaveGame("physics.sav");
    } catch (const VXKVLException& e) {
        message = e.Message();
    }
    Run_Room->m_physicsWorld = false;
    EXPECT_NE(message.find("ERROR: game_save unavailable for rooms using physics"), std::string::npos) << message;
    // The refusal leaves the save by an exception, so this checks that the buffer is released on
    // that path as well.
    EXPECT_EQ(LiveBuffers(), buffers) << "the file save's buffer is freed";
    EXPECT_FALSE(LoadSave::SaveFileExists("physics.sav"));
}

// Python's struct module reads the game globals, the views and a layer with
// two sprites and a tile map as the record lays them out.
TEST_F(SavedGame, PythonReadsTheHeaderViewsAndLayerRecords) {
    StartInRoomB();
    Score = -5;
    VXCreateString(&Score_Caption, "");
    VXCreateString(&Lives_Caption, "L");
    VXCreateString(&Health_Caption, "Health: ");
    Health = 0.25;
    // A room of its own, outside the live room list; it can be written because the serialiser
    // takes the room as an argument.
    CRoom room;
    room.m_width = 320;
    // Position and size are saved as integers cut toward zero: 10.7 gives 10, -3.2 gives -3 and
    // not -4, 320.9 gives 320. The angle stays a float, and 12.5 has an exact binary form, so it
    // prints unchanged.
    room.m_views[1]->viewX = 10.7f;
    room.m_views[1]->viewY = -3.2f;
    room.m_views[1]->viewWidth = 320.9f;
    room.m_views[1]->viewHeight = 240;
    room.m_views[1]->angle = 12.5f;
    CLayer* layer = CLayerManager::AddLayer(&room, 7, "Pair");
    for (int i = 0; i < 2; ++i) CLayerManager::AddNewElement(&room, layer, CLayerManager::GetNewSpriteElement(), false);
    auto* map = CLayerManager::GetNewTilemapElement();
    map->m_mapWidth = 1;
    map->m_mapHeight = 1;
    map->m_pTiles = static_cast<uint32_t*>(KV_ALLOC(4));
    map->m_pTiles[0] = 0xABCDEF;
    CLayerManager::AddNewElement(&room, layer, map, false);
    const int b = NewBuffer();
    // Globals first, then the room, into one buffer: the Python reader walks through both with a
    // single offset, so the order must match its own.
    GlobalState_Serialise(GetIBuffer(b));
    SavedRoom_Serialise(GetIBuffer(b), &room);
    const IBuffer* buf = GetIBuffer(b);
    const std::string data(reinterpret_cast<const char*>(buf->m_pData), buf->m_position);

    // Each reader moves the shared offset by its field's size, so one field of a wrong size spoils
    // what is read after it. A view takes 9 integers, a float and 7 integers, 17 * 4 = 68 bytes;
    // items 1 to 4 are its position and size, item 9 its angle. Of the sprites just the count is
    // read, as the last value.
    const char* program = R"(
import struct, sys
d = sys.stdin.buffer.read(); p = 0
def i32():
    global p; v = struct.unpack_from('<i', d, p)[0]; p += 4; return v
def f32():
    global p; v = struct.unpack_from('<f', d, p)[0]; p += 4; return v
def f64():
    global p; v = struct.unpack_from('<d', d, p)[0]; p += 8; return v
def text():
    global p; e = d.index(b'\0', p); v = d[p:e].decode(); p = e + 1; return v
head = [i32() for _ in range(8)]; sc = text(); lives = [i32(), i32()]; lc = text()
health = f64(); hs = i32(); hc = text(); tail = [i32(), i32(), i32()]
print(head[0], head[2], head[5], repr(sc), repr(lc), health, repr(hc))
cap = text(); w, h, speed, pers = i32(), i32(), i32(), i32(); code = text(); ve = i32()
views = []
for v in range(8):
    rec = [i32() for _ in range(9)] + [f32()] + [i32() for _ in range(7)]
    views.append(rec)
print(w, views[1][1:5], views[1][9])
n = i32(); lid = i32(); name = text(); depth = i32(); offs = [f32() for _ in range(4)]
rest = [i32() for _ in range(6)]
nb = i32(); nt = i32(); tsi = i32(); tn = text(); tx, ty = f32(), f32(); tw, th = i32(), i32(); fr = f32()
cells = [struct.unpack_from('<I', d, p + 4 * k)[0] for k in range(tw * th)]; p += 4 * tw * th
mask = struct.unpack_from('<I', d, p)[0]; p += 4
ns = i32()
print(n, name, depth, rest[3], nb, nt, hex(cells[0]), hex(mask), ns)
)";
    const kvtest::PythonResult r = kvtest::RunPython(program, data);
    ASSERT_EQ(r.status, 0) << r.out;
    // The mask 0x7fffffff was not set by this test; it is what a new tile map element starts with.
    EXPECT_EQ(r.out,
              "854 1 -5 '' 'L' 0.25 'Health: '\n"
              "320 [10, -3, 320, 240] 12.5\n"
              "1 Pair 7 -1 0 1 0xabcdef 0x7fffffff 2\n");
}

}  // namespace
