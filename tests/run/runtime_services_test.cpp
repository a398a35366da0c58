// The program's own start-up (StartRuntime with the platform's services, as
// app/main.cpp runs it, then phase one on a kvpack-written data file: its
// header, the built-ins, the variable tables) leaves no service unset but the
// host's per-game ones, and what depended on services that only tests used
// to install works after it: the text form of a struct, live structure,
// vertex buffer and instance references read back by handle_parse and from
// JSON, and ds_grid_to_mp_grid.
#include "runtime/run/runtime_services.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

#include "runtime/core/console.h"
#include "runtime/game/game_standin.h"
#include "runtime/io/file_layer.h"
#include "runtime/room/room_table.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/startup.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/stdlib/platform_stubs.h"
#include "tests/stdlib/string_test_support.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::Value;

namespace {

class StartUp : public testing::Test {
protected:
    static void SetUpTestSuite() {
        strtest::CaptureConsole console;
        // The start-up points the start-up console at the debug console.
        tagIConsole* const saved[] = {dbg_csol, init_csol};
        dbg_csol = &console;
        const std::string line = "-headless -game " + kvtest::WriteGameFile("runtime_services.win");
        s_started = StartRuntime(kvplatform::InstallPlatformServices, line.c_str()) && BeginToEnd();
        dbg_csol = saved[0];
        init_csol = saved[1];
        s_console = console.text;
    }
    static void TearDownTestSuite() { FINALIZE_Support_File(); }  // start-up's temporary folder
    static inline bool s_started = false;
    static inline std::string s_console;
};

TEST_F(StartUp, InstallsEveryService) {
    // Outside the host's run only its per-game seams are unset (the program's
    // entry sets them around each game: SeamWalk checks them through it).
    EXPECT_TRUE(s_started);
    const std::vector<std::string> host = {"g_pPresentFrame", "g_pProcessMessages"};
    EXPECT_EQ(RuntimeServicesMissing(), host);
    for (const std::string line : {"not installed: g_pPresentFrame\n", "not installed: g_pProcessMessages\n"})
        if (size_t at = s_console.find(line); at != std::string::npos) s_console.erase(at, line.size());
    EXPECT_EQ(s_console.find("not installed"), std::string::npos) << s_console;
}

// The code constants' set-up runs the platform's constant set-up.
TEST_F(StartUp, CodeConstantsSetUpRunsThePlatformsConstants) {
    EXPECT_EQ(g_NameServices.initFunctionConstants, &InitVexoFunctionConstants);
}

TEST_F(StartUp, StringOfAStruct_IsItsTextForm) {
    Value s = Call("json_parse", {"{\"a\":1}"});
    ASSERT_EQ(s.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Call("string", {s}).Text(), "{ a : 1 }");
}

TEST_F(StartUp, LiveStructureReference_ReadBackByHandleParseAndJson) {
    Value list = Call("ds_list_create");
    ASSERT_EQ(list.Kind(), uint32_t(VALUE_REF));
    const std::string index = std::to_string(list.Index());
    for (const Value& back :
         {Call("handle_parse", {"ref ds_list " + index}), Call("json_parse", {"\"@ref ds_list(" + index + ")\""})}) {
        ASSERT_EQ(back.Kind(), uint32_t(VALUE_REF));
        EXPECT_EQ(back.Tag(), list.Tag());
        EXPECT_EQ(back.Index(), list.Index());
    }
    // A structure that does not exist still reads back as -1.
    Value none = Call("handle_parse", {"ref ds_list " + std::to_string(list.Index() + 50)});
    EXPECT_EQ(none.Index(), -1);
    Call("ds_list_destroy", {list});
}

TEST_F(StartUp, LiveVertexBufferReference_ReadBackByHandleParse) {
    Value buffer = Call("vertex_create_buffer");
    ASSERT_EQ(buffer.Kind(), uint32_t(VALUE_REF));
    const std::string index = std::to_string(buffer.Index());
    EXPECT_EQ(Call("handle_parse", {"ref vertex_buffer " + index}).Index(), buffer.Index());
    EXPECT_EQ(Call("handle_parse", {"ref vertex_buffer " + std::to_string(buffer.Index() + 50)}).Index(), -1);
    Call("vertex_delete_buffer", {buffer});
}

TEST_F(StartUp, DsGridToMpGrid_FillsTheMotionGrid) {
    // Cells of the ds grid that are true forbid the motion grid's cells.
    Value grid = Call("mp_grid_create", {0, 0, 3, 2, 16, 16});
    Value ds = Call("ds_grid_create", {3, 2});
    Call("ds_grid_set", {ds, 1, 0, 1});
    Call("ds_grid_set", {ds, 2, 1, 1});
    Call("ds_grid_to_mp_grid", {ds, grid});
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 1, 0}).Real(), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 2, 1}).Real(), -1);
    EXPECT_EQ(Call("mp_grid_get_cell", {grid, 0, 0}).Real(), 0);
    Call("ds_grid_destroy", {ds});
    Call("mp_grid_destroy", {grid});
}

TEST_F(StartUp, LiveInstanceReference_ReadBackByHandleParse) {
    testtables::LoadCompiledApp(nullptr, nullptr);
    testtables::CreateInstance(0, 0, 100003, testtables::AddObject("obj_a", -1), true);
    EXPECT_EQ(Call("handle_parse", {"ref instance 100003"}).Index(), 100003);
    EXPECT_EQ(Call("handle_parse", {"ref instance 100004"}).Index(), -4) << "never issued";
    EndGame_StandIn();
}

// Freeing the game's rooms puts the cursor's frame back to 0 (last: the
// rooms are gone afterwards).
TEST_F(StartUp, FreeingTheGamesRoomsResetsTheCursorFrame) {
    ASSERT_TRUE(s_started);
    Cursor_Subimage = 3;
    ASSERT_NE(gamedata::g_RoomDataServices.free, nullptr);
    gamedata::g_RoomDataServices.free();
    EXPECT_EQ(rooms::Room_Data(0), nullptr);
    EXPECT_EQ(Cursor_Subimage, 0);
}

}  // namespace
