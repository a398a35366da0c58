#pragma once
// Game-data tests: games written by kvpack from a manifest, loaded by both
// passes over a compiled-code table of recording handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "runtime/flex/flexpanel.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/link.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/uilayer/uilayer.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace gametest {

// What the handlers saw, in call order: (code index, Current_Object).
inline std::vector<std::pair<int, int>> g_calls;
// Run inside handler `index` when set (recursion tests).
inline void (*g_onCall)(int index, CInstance* self) = nullptr;

template <int N>
void Handler(CInstance* self, CInstance*) {
    g_calls.emplace_back(N, gamedata::Current_Object);
    if (g_onCall) g_onCall(N, self);
}
template <int N>
VXRValue& Script(CInstance*, CInstance*, VXRValue& result, int argc, VXRValue**) {
    g_calls.emplace_back(N, argc);
    if (g_onCall) g_onCall(N, nullptr);
    result.kind = VALUE_REAL;
    result.flags = 0;
    result.val = N;
    return result;
}

constexpr int kMaxCode = 16;
template <int... I>
constexpr auto MakeHandlers(std::integer_sequence<int, I...>) {
    struct Tables {
        PFUNC_KVL_EVENT events[sizeof...(I)];
        PFUNC_KVL_SCRIPT scripts[sizeof...(I)];
    };
    return Tables{{&Handler<I>...}, {&Script<I>...}};
}
inline const auto kHandlers = MakeHandlers(std::make_integer_sequence<int, kMaxCode>{});

class GameData : public ::testing::Test {
protected:
    void SetUp() override {
        // Games load without the interpreter's code services unless a test
        // installs them (an earlier test in the program may have).
        m_codeServices = g_CodeServices;
        g_CodeServices = SVXCodeServices{};
        testtables::LoadCompiledApp(nullptr, nullptr);  // collector, global object
        g_calls.clear();
        g_onCall = nullptr;
        m_running.Start();
    }
    void TearDown() override {
        // As the program's quit: the UI layers and the flex-panel nodes (their
        // measure functions are held by the collector) go before the game's
        // objects are freed.
        kv::uilayer::UILayers_Free();
        FreeAllFlexPanels();
        gamedata::GameData_Free();
        FINALIZE_Instance_Class();
        m_running.Stop();
        g_InstanceChangeArray.clear();
        g_InstanceActivateDeactive.clear();
        g_pKVLFuncs = nullptr;
        g_nKVLFuncs = 0;
        g_fVXC = false;
        EndGame_StandIn();
        New_Room = -1;
        gamedata::g_fInAWindow = false;
        g_CodeServices = m_codeServices;
    }

    // The compiled-code table the runtime sees: entry i runs Handler<i> (or
    // Script<i> for "kvl_Script..." / "kvl_GlobalScript..." names).
    void SetCode(const std::vector<std::string>& names) {
        m_codeNames = names;
        m_code.assign(names.size(), SVXCodeEntry{});
        for (size_t i = 0; i < names.size() && i < size_t(kMaxCode); ++i) {
            m_code[i].pName = m_codeNames[i].c_str();
            if (names[i].rfind("kvl_Script", 0) == 0 || names[i].rfind("kvl_GlobalScript", 0) == 0)
                m_code[i].pScript = kHandlers.scripts[i];
            else
                m_code[i].pEvent = kHandlers.events[i];
        }
        g_pKVLFuncs = m_code.data();
        g_nKVLFuncs = int(m_code.size());
        g_fVXC = !m_code.empty();
    }

    // Writes the manifest's game (kvpack) into m_image.
    // The link table is the manifest's "code_names", else the code SetCode made.
    void Write(const std::string& manifest) {
        std::vector<std::string> names;
        const std::string text = kvtest::SplitCodeNames(manifest, names);
        m_image = kvpack::WriteGame(
            kvpack::ReadManifest(text, ".", kvtest::LinkTableOf(names.empty() ? m_codeNames : names)));
    }
    void Write(const kvpack::Game& game) { m_image = kvpack::WriteGame(game); }
    // Both passes over m_image.
    bool LoadImage() { return kvtest::ReadGameImage(m_image); }
    bool Load(const std::string& manifest) {
        Write(manifest);
        return LoadImage();
    }
    // m_image saved to a file of the test's temporary folder.
    std::string SaveImage(const std::string& name) { return kvtest::SaveGameImage(name, m_image); }

    CInstance* Make(int object, uint32_t flags = 0x4) {
        auto* inst = testtables::CreateInstance(0, 0, m_nextId++, object, false);
        inst->m_Instflags = flags;
        if (gamedata::CObjectKV* o = gamedata::Object_Data(object)) o->AddInstance(inst);
        return inst;
    }

    std::vector<uint8_t> m_image;
    std::vector<std::string> m_codeNames;
    std::vector<SVXCodeEntry> m_code;
    testtables::RunningRoom m_running;
    SVXCodeServices m_codeServices;
    rooms::CRoom& m_room = m_running.room;
    int m_nextId = 100001;
};

}  // namespace gametest
