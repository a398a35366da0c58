// The script table: slots and names, lookups by name, id, function and code
// index, running scripts and built-ins by id, and the global scripts.
#include "runtime/script/call/call.h"
#include "runtime/script/call/registry.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/test_manifest.h"

using gametest::GameData;
namespace gd = gamedata;

namespace {

constexpr const char* kScripts = R"({
  "code_names": ["kvl_Script_move", "kvl_GlobalScript_init", "kvl_Script_jump", "kvl_GlobalScript_init2"],
  "scripts": ["move", null, "jump"],
  "global_scripts": ["init", "init2"]
})";

}  // namespace

TEST_F(GameData, ScriptSlotsAndNames) {
    kvpack::Game game = kvtest::ReadTestManifest(R"({"code_names": ["kvl_Script_move", "kvl_Script_jump"],
        "scripts": ["move", null, "jump"]})",
                                             ".");
    game.scripts.push_back(kvpack::Script{"kvl_Script_move", 0});  // the prefixed name, later slot
    game.scripts.push_back(kvpack::Script{"jump", 1});             // a repeated name, later slot
    Write(game);
    ASSERT_TRUE(LoadImage());
    EXPECT_EQ(gd::Script_Number(), 5);
    EXPECT_EQ(gd::Script_Main_names,
              (std::vector<const char*>{gd::Script_Main_names[0], gd::Script_Main_names[1], gd::Script_Main_names[2],
                                        gd::Script_Main_names[3], gd::Script_Main_names[4]}));
    EXPECT_STREQ(gd::Script_Main_names[1], "Missing Func");
    EXPECT_STREQ(gd::Script_Name(1), "<undefined>");
    EXPECT_FALSE(gd::Script_Exists(1));
    EXPECT_FALSE(gd::Script_Exists(100001));
    EXPECT_TRUE(gd::Script_Exists(100000));
    EXPECT_EQ(gd::Script_Find("Missing Func"), -1);
    EXPECT_EQ(gd::Script_Find("jump"), 4) << "a repeated name maps to its last slot";
    EXPECT_EQ(gd::Script_Find_Id("move"), 100003) << "prefixed or bare, the higher slot wins";
    EXPECT_EQ(gd::Script_Find_Id("jump"), 100004);
    EXPECT_EQ(gd::Script_Find_Id("nothing"), -1);
    EXPECT_STREQ(gd::Script_Id_Name(100003), "move");
    EXPECT_STREQ(gd::Script_Id_Name(0), "move");
    std::vector<int> ids;
    gd::Script_List(ids);
    EXPECT_EQ(ids, (std::vector<int>{100000, 100001, 100002, 100003, 100004})) << "empty slots listed too";
}

TEST_F(GameData, PerformRunsScriptsAndBuiltins) {
    SetCode({"kvl_Script_move", "kvl_GlobalScript_init", "kvl_Script_jump", "kvl_GlobalScript_init2"});
    ASSERT_TRUE(Load(kScripts));
    ASSERT_TRUE(gd::Script_Prepare());
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}})) << "global scripts in order";
    gametest::g_calls.clear();

    RValue args[2] = {};
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    EXPECT_TRUE(gd::Script_Perform(100002, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{2, 2}}));
    EXPECT_EQ(result.val, 2.0);
    EXPECT_FALSE(gd::Script_Perform(100000 + gd::Script_Number(), nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(gd::Script_Perform(100001, nullptr, nullptr, 0, &result, nullptr)) << "empty slot";
    EXPECT_FALSE(gd::Script_Perform(the_numb, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_EQ(Argument, nullptr) << "the argument array is restored";

    EXPECT_EQ(gd::Script_FindCallVXC(g_pKVLFuncs[2].pScript), gd::Script_Data(2));
    EXPECT_EQ(gd::Script_FindCallVXC(nullptr), nullptr);
    EXPECT_EQ(gd::Script_FindCompileIndex(2), nullptr) << "compiled scripts have no bytecode block";
}

// A script read from the data file has a code block of its code index, and
// the script layer calls it through that block.
TEST_F(GameData, FileScriptsRunThroughTheirCodeBlocks) {
    SetCode({"kvl_Script_move", "kvl_GlobalScript_init", "kvl_Script_jump", "kvl_GlobalScript_init2"});
    ASSERT_TRUE(Load(kScripts));
    const int blocks = g_TotalCodeBlocks;
    ASSERT_NE(gd::Script_Data(2)->GetCode(), nullptr);
    EXPECT_EQ(gd::Script_Data(2)->GetCode()->m_codeIndex, 2);
    EXPECT_EQ(gd::Script_Data(2)->GetCode()->CompiledScript(), g_pKVLFuncs[2].pScript);
    VXRValue result;
    VXRValue arg(1.0);
    VXRValue* args[] = {&arg};
    VXKVL_CallScriptFunction(nullptr, nullptr, result, 1, 100002, args);
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(result.val, 2.0);
    gd::Script_Free();
    EXPECT_EQ(g_TotalCodeBlocks, blocks - 2) << "the scripts' blocks go with them";
}

TEST_F(GameData, GlobalScriptEndingTheGameStopsTheRest) {
    SetCode({"kvl_Script_move", "kvl_GlobalScript_init", "kvl_Script_jump", "kvl_GlobalScript_init2"});
    gametest::g_onCall = [](int index, CInstance*) {
        if (index == 1) New_Room = -100;
    };
    ASSERT_TRUE(Load(kScripts));
    ASSERT_TRUE(gd::Script_Prepare());
    EXPECT_EQ(gametest::g_calls, (std::vector<std::pair<int, int>>{{1, 0}}));
}

namespace {

SVXScriptRecord g_moveRecord{"kvl_Script_move", -1};
SVXScriptRecord g_goneRecord{"kvl_Script_gone", -1};
SVXCodeEntry g_linkedCode[2];

void InitLinkedCode(SLLVMVars* vars) {
    g_linkedCode[0].pName = "kvl_Script_move";
    g_linkedCode[0].pScript = gametest::kHandlers.scripts[0];
    g_linkedCode[0].pScriptRecord = &g_moveRecord;
    g_linkedCode[1].pName = "kvl_Script_gone";
    g_linkedCode[1].pScript = gametest::kHandlers.scripts[1];
    g_linkedCode[1].pScriptRecord = &g_goneRecord;
    vars->pKVLFuncs = g_linkedCode;
    vars->nKVLCode = 2;
}

}  // namespace

// The runner's load: the link record and the global object come first, the
// script names are resolved against the data file's script table after.
TEST_F(GameData, LinkStepsAroundPass2) {
    EndGame_StandIn();  // no global object, no link record
    ASSERT_EQ(g_pGlobal, nullptr);
    // The data file was written for a list without kvl_Script_gone, the program's code has it.
    Write(R"({"code_names": ["kvl_Script_move"], "scripts": [null, "move"]})");
    gd::SGameLink link;
    link.init = InitLinkedCode;
    ASSERT_TRUE(gd::LoadGameData(m_image.data(), uint32_t(m_image.size()), &link));
    EXPECT_NE(g_pGlobal, nullptr);
    EXPECT_EQ(g_pKVLFuncs, g_linkedCode);
    EXPECT_EQ(g_moveRecord.id, VX_SCRIPT_INDEX_BASE + 1) << "the data file's slot of the bare name";
    EXPECT_EQ(g_goneRecord.id, -1);
    EXPECT_EQ(link.report.unresolvedScripts, (std::vector<std::string>{"kvl_Script_gone"}));
    // The script layer sees the same table.
    EXPECT_EQ(Script_Data(1), gd::Script_Data(1));
    EXPECT_EQ(Script_Count(), 2);
}

// The bound-entry table follows the slots: null until a script is bound,
// the script's entry once it is, as long as the slots after an added
// script, and empty once the table is freed.
TEST_F(GameData, BoundEntriesFollowTheSlots) {
    SetCode({"kvl_Script_move", "kvl_GlobalScript_init", "kvl_Script_jump", "kvl_GlobalScript_init2"});
    ASSERT_TRUE(Load(kScripts));
    auto expectFollows = [](const char* when) {
        ASSERT_EQ(gd::g_scriptEntries.size(), gd::g_scriptSlots.size()) << when;
        for (size_t i = 0; i < gd::g_scriptSlots.size(); ++i) {
            const gd::CScript* s = gd::g_scriptSlots[i];
            EXPECT_EQ(gd::g_scriptEntries[i], s ? s->m_pFunc : nullptr) << when << " slot " << i;
        }
    };
    EXPECT_EQ(gd::g_scriptEntries, (std::vector<const SVXCodeEntry*>(3, nullptr))) << "nothing bound yet";
    ASSERT_NE(gd::Script_Entry(VX_SCRIPT_INDEX_BASE + 2), nullptr);
    EXPECT_NE(gd::g_scriptEntries[2], nullptr) << "bound on first use";
    expectFollows("after a first use");
    ASSERT_TRUE(gd::Script_Prepare());
    expectFollows("after the prepare");
    EXPECT_EQ(gd::Script_Add("added", 0, nullptr, true), 3);
    EXPECT_EQ(gd::g_scriptEntries[3], &g_pKVLFuncs[0]) << "a constructor's slot too";
    expectFollows("after an added script");
    gd::Script_Free();
    EXPECT_TRUE(gd::g_scriptEntries.empty());
}
