#pragma once
// Run-phase tests: a game written by kvpack whose compiled handlers append
// (event type, subtype, instance id) to a log, loaded and prepared, and a
// live room filled from one of its template rooms made the running room.
// The phases are called directly.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_startup.h"
#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "tests/support/room_fixture.h"
#include "tests/support/test_sprites.h"

namespace runtest {

// (type, subtype, instance id) of each handler run; scripts log (-1, code
// index, -1).
using Entry = std::array<int, 3>;
using Log = std::vector<Entry>;
inline Log g_log;
// Run inside every handler after it logged (null: nothing).
inline void (*g_onEvent)(CInstance* self) = nullptr;

inline void LogEvent(CInstance* self, CInstance*) {
    g_log.push_back({gamedata::Current_Event_Type, gamedata::Current_Event_Number, self ? self->i_id : -1});
    if (g_onEvent) g_onEvent(self);
}
template <int N>
VXRValue& LogScript(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) {
    g_log.push_back({-1, N, -1});
    return result;
}
constexpr int kMaxScripts = 8;
template <int... I>
constexpr std::array<PFUNC_KVL_SCRIPT, sizeof...(I)> MakeScripts(std::integer_sequence<int, I...>) {
    return {&LogScript<I>...};
}
inline const auto kScripts = MakeScripts(std::make_integer_sequence<int, kMaxScripts>{});

class RunRoom : public roomtest::RoomData {
protected:
    void SetUp() override {
        RoomData::SetUp();
        InstallCollisionServices();
        rooms::g_DoneFirstRoomCreation = false;
        g_log.clear();
        g_onEvent = nullptr;
    }
    void TearDown() override {
        LeaveRoom();
        CleanCollisions();
        rooms::persinst.clear();
        testsprites::Clear();
        g_onEvent = nullptr;
        Current_Room = -1;
        RoomData::TearDown();
    }

    // The compiled code of `names`: script entries (kvl_Script_ /
    // kvl_GlobalScript_, at most kMaxScripts of them by index) log their code
    // index, every other entry is an event handler that logs its event.
    void SetLoggingCode(const std::vector<std::string>& names) {
        m_codeNames = names;
        m_code.assign(names.size(), SVXCodeEntry{});
        for (size_t i = 0; i < names.size(); ++i) {
            m_code[i].pName = m_codeNames[i].c_str();
            if (names[i].rfind("kvl_Script", 0) == 0 || names[i].rfind("kvl_GlobalScript", 0) == 0) {
                if (i < size_t(kMaxScripts)) m_code[i].pScript = kScripts[i];
            } else {
                m_code[i].pEvent = LogEvent;
            }
        }
        g_pKVLFuncs = m_code.data();
        g_nKVLFuncs = int(m_code.size());
        g_fVXC = !m_code.empty();
    }
    // Writes and loads the manifest over logging code, then prepares the
    // scripts, objects and per-event lists as the game start does.
    bool LoadGame(const std::string& manifest, const std::vector<std::string>& code) {
        SetLoggingCode(code);
        if (!Load(manifest)) return false;
        gamedata::Script_Prepare();
        gamedata::Object_Prepare();
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        return true;
    }
    // A live copy of template room `index` with its stored instances (no
    // events run) becomes the running room.
    rooms::CRoom& EnterRoom(int index) {
        LeaveRoom();
        m_live = std::make_unique<rooms::CRoom>();
        m_live->Assign(rooms::Room_Data(index), false, true);
        rooms::CLayerManager::BuildRoomLayerRuntimeData(m_live.get());
        rooms::Run_Room = m_live.get();
        Current_Room = index;
        return *m_live;
    }
    // As the room's end does: the layers' run-time data goes with the room
    // (and with it the layer manager's script instance, which the game's
    // end would otherwise free under it).
    void LeaveRoom() {
        if (!m_live) return;
        rooms::CLayerManager::CleanRoomLayerRuntimeData(m_live.get());
        if (rooms::Run_Room == m_live.get()) rooms::Run_Room = nullptr;
        m_live.reset();
    }
    // The stored instance with that id (the room must hold it).
    static CInstance* Inst(int id) { return CInstance::Find(id); }

    std::unique_ptr<rooms::CRoom> m_live;
};

}  // namespace runtest
