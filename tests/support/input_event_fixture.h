#pragma once
// Input tests: a data file written by kvpack whose handlers append (step,
// event type, subtype, instance id) to a log, instances with rectangle
// sprites placed by hand, and the input state (runtime and platform side)
// started fresh and ended around each test.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_sprites.h"
#include "runtime/run/input/input_recording.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/save_and_game_folders.h"

namespace inputtest {

struct Entry {
    int step, type, subtype, id;
    bool operator==(const Entry& o) const {
        return step == o.step && type == o.type && subtype == o.subtype && id == o.id;
    }
};
inline std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{" << e.step << ", " << e.type << ", " << e.subtype << ", " << e.id << "}";
}
using Log = std::vector<Entry>;

inline Log g_log;
// Run inside every handler after it logged, when set.
inline std::function<void(CInstance* self)> g_onEvent;

inline void LogHandler(CInstance* self, CInstance*) {
    g_log.push_back({g_IOFrameCount, gamedata::Current_Event_Type, gamedata::Current_Event_Number, self->i_id});
    if (g_onEvent) g_onEvent(self);
}

// An object and its events as (kvpack event name, subtype).
struct ObjectSpec {
    std::string name;
    std::vector<std::pair<std::string, int>> events;
};

// Both sides of the input state as at start-up.
inline void ResetInputTables() {
    std::memset(g_mac_keysDown, 0, sizeof g_mac_keysDown);
    std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
    std::memset(g_mac_keysUpEdge, 0, sizeof g_mac_keysUpEdge);
    g_DoMouseButton = g_DoMouseButton_Last = 0;
    g_MouseX = g_MouseY = g_MouseLastX = g_MouseLastY = 0;
    g_MouseWheelUp = g_MouseWheelDown = 0;
    g_MouseWheelX = g_MouseWheelY = 0;
    std::memset(g_IO_ButtonDown, 0, sizeof g_IO_ButtonDown);
    std::memset(g_MousePosX, 0, sizeof g_MousePosX);
    std::memset(g_MousePosY, 0, sizeof g_MousePosY);
    g_IOFrameCount = 0;
    g_IO_Record = g_IO_Playback = false;
    g_pIO_RecordFileName = nullptr;
    IO_Init();
}

class InputEvents : public gametest::GameData, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override {
        GameData::SetUp();
        ASSERT_TRUE(CreateFolders("kvinputtest"));
        InstallInputRecording();
        g_MouseEventServices = {};
        ResetInputTables();
        g_log.clear();
        g_onEvent = nullptr;
    }
    void TearDown() override {
        IO_Quit();
        g_onEvent = nullptr;
        g_pInputSink->Reset();
        testsprites::Clear();
        GameData::TearDown();
        RemoveFolders();
    }

    // Loads a game of these objects (indices in their order), every handler
    // the logging one.
    void LoadObjects(const std::vector<ObjectSpec>& objects) {
        std::string names, list;
        std::vector<std::string> codeNames;
        for (const ObjectSpec& o : objects) {
            std::string events;
            for (const auto& [type, subtype] : o.events) {
                const std::string code = "kvl_Object_" + o.name + "_" + type + "_" + std::to_string(subtype);
                codeNames.push_back(code);
                names += std::string(names.empty() ? "" : ", ") + "\"" + code + "\"";
                events += std::string(events.empty() ? "" : ", ") + "{\"event\": \"" + type +
                          "\", \"subtype\": " + std::to_string(subtype) + "}";
            }
            list +=
                std::string(list.empty() ? "" : ", ") + "{\"name\": \"" + o.name + "\", \"events\": [" + events + "]}";
        }
        m_codeNames = codeNames;
        m_code.assign(codeNames.size(), SVXCodeEntry{});
        for (size_t i = 0; i < codeNames.size(); ++i) {
            m_code[i].pName = m_codeNames[i].c_str();
            m_code[i].pEvent = LogHandler;
        }
        g_pKVLFuncs = m_code.data();
        g_nKVLFuncs = int(m_code.size());
        g_fVXC = !m_code.empty();
        ASSERT_TRUE(Load("{\"code_names\": [" + names + "], \"objects\": [" + list + "]}"))
            << gamedata::g_GameData.loadError;
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
    }

    // An instance of the object whose mask is the rectangle (x, y)-(x + w, y + h).
    CInstance* Place(int object, float x, float y, float w, float h, uint32_t flags = 0x4) {
        CSprite& s = testsprites::Add();
        s.m_bbox.left = 0;
        s.m_bbox.top = 0;
        s.m_bbox.right = w - 1;
        s.m_bbox.bottom = h - 1;
        s.m_numFrames = 1;
        s.m_width = int(w);
        s.m_height = int(h);
        const int sprite = s.m_index;
        CInstance* inst = Make(object, flags);
        inst->SetSpriteIndex(sprite);
        inst->SetPosition(x, y);
        return inst;
    }

    // One step's input and its keyboard and mouse phases.
    static void Step() {
        IO_Start_Step();
        HandleKeyboard();
        HandleMouse();
    }
};

}  // namespace inputtest
