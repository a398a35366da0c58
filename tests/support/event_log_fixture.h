#pragma once
// Frame-loop tests: a game written by kvpack from a manifest whose compiled
// code entries all append (frame, event type, subtype, instance id) to one
// log, run by StartGame and then steps (DoAStep_Update, then
// DoAStep_CheckRoomChange), as the frame loop runs them.
//
// Every code entry named in the manifest's "code_names" logs itself: object
// events, timeline moments, instance pre-create and creation code (logged
// with the event values current while they run: 14.0 for pre-create code,
// -1.-1 for creation code) and room creation code (-2.-1, id 0: its self is
// no instance). A test hooks its own actions in through `onEvent`.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/collision_tree_domains.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/run/room_change.h"
#include "runtime/run/runtime_services.h"
#include "runtime/run/step_phases.h"
#include "tests/support/game_data_fixture.h"

namespace eventlog {

struct Entry {
    int frame, type, subtype, id;
    bool operator==(const Entry&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.frame << ", " << e.type << ", " << e.subtype << ", " << e.id << "}";
}
using Log = std::vector<Entry>;

inline Log g_log;
inline int g_frame = 0;
// When set, the frame logged in place of g_frame (runs driven elsewhere).
inline int (*g_frameSource)() = nullptr;
// Runs after the entry is logged; `self` is null for room creation code.
inline std::function<void(const Entry&, CInstance* self)> g_onEvent;

template <int N>
void Logging(CInstance* self, CInstance*) {
    CInstance* inst = self && self->m_kind == OBJECT_KIND_INSTANCE ? self : nullptr;
    const Entry e{g_frameSource ? g_frameSource() : g_frame, gamedata::Current_Event_Type,
                  gamedata::Current_Event_Number, inst ? inst->i_id : 0};
    g_log.push_back(e);
    if (g_onEvent) g_onEvent(e, inst);
}

constexpr int kMaxCode = 48;
template <int... I>
constexpr auto MakeLogging(std::integer_sequence<int, I...>) {
    return std::array<PFUNC_KVL_EVENT, sizeof...(I)>{&Logging<I>...};
}
inline const auto kLogging = MakeLogging(std::make_integer_sequence<int, kMaxCode>{});

class EventLog : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallRuntimeServices();
        m_running.Stop();  // the game's rooms run here
        rooms::CLayerManager::Init();
        rooms::g_DoneFirstRoomCreation = false;
        rooms::persinst.clear();
        g_log.clear();
        g_frame = 0;
        g_onEvent = nullptr;
    }
    void TearDown() override {
        g_onEvent = nullptr;
        Run_EndGame();
        FINALIZE_Run_Main();
        New_Room = -1;
        Run_Running = false;
        g_GameStarted = false;
        rooms::g_DoneFirstRoomCreation = false;
        while (rooms::CLayer* l = rooms::g_TransitioningUILayers.PopFront()) rooms::CLayerManager::ReturnLayerToPool(l);
        rooms::g_LayerElementDeletedList.clear();
        g_InstanceChangeDepth.clear();
        CleanCollisions();
        GameData::TearDown();
    }

    // Loads the game of `body` (the manifest's members after "code_names")
    // with one logging entry per code name.
    bool LoadGame(const std::vector<std::string>& codes, const std::string& body) {
        std::string manifest = "{\"code_names\": [";
        for (size_t i = 0; i < codes.size(); ++i) manifest += (i ? ", \"" : "\"") + codes[i] + "\"";
        manifest += "], " + body + "}";
        m_codeNames = codes;
        m_code.assign(codes.size(), SVXCodeEntry{});
        for (size_t i = 0; i < codes.size() && i < size_t(kMaxCode); ++i) {
            m_code[i].pName = m_codeNames[i].c_str();
            m_code[i].pEvent = kLogging[i];
        }
        g_pKVLFuncs = m_code.data();
        g_nKVLFuncs = int(m_code.size());
        g_fVXC = true;
        return Load(manifest);
    }
    // Loads and starts the game (frame 0).
    void Start(const std::vector<std::string>& codes, const std::string& body) {
        ASSERT_TRUE(LoadGame(codes, body)) << gamedata::g_GameData.loadError;
        Run_Running = true;
        g_frame = 0;
        StartGame(false);
    }
    // Up to n steps (frames 1, 2, ...); stops early when the run ends.
    void Steps(int n) {
        for (int i = 0; i < n && Run_Running; ++i) {
            ++g_frame;
            DoAStep_Update();
            if (DoAStep_CheckRoomChange()) break;
        }
    }
    // The log entries of one frame.
    static Log Frame(int frame) {
        Log out;
        for (const Entry& e : g_log)
            if (e.frame == frame) out.push_back(e);
        return out;
    }
    // The ids of the running room's active list, in order.
    static std::vector<int> ActiveIds() {
        std::vector<int> out;
        if (rooms::Run_Room)
            for (CInstance* i = rooms::Run_Room->m_Active.m_pFirst; i; i = i->m_pNextActive) out.push_back(i->i_id);
        return out;
    }
};

}  // namespace eventlog
