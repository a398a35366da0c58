#pragma once
// Instance tests: objects and sprites added by hand, a running room, and the
// collision-tree calls recorded; everything is undone after each test.
#include <gtest/gtest.h>

#include "runtime/game/game_options.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "tests/support/test_sprites.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"

namespace insttest {

class Instances : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty kvpack-written game (the variable tables and the slot names
        // of a game), then the link steps: collector, global object.
        ASSERT_TRUE(kvtest::LoadGame()) << gamedata::g_GameData.loadError;
        testtables::LoadCompiledApp(nullptr, nullptr);
        m_running.Start();
        g_CollisionStandIn = {};
        g_fast_collision_add_all_objects = false;
    }
    void TearDown() override {
        FINALIZE_Instance_Class();
        m_running.Stop();
        testsprites::Clear();
        gamedata::g_Options = gamedata::SGameOptions{};
        g_Collision_Compatibility_Mode = false;
        g_ActiveListDirty = g_DeactiveListDirty = false;
        EndGame_StandIn();
        kvtest::UnloadGame();
    }

    // An object with these object flags (OBJECT_FLAG_*), sprite and mask.
    static int AddObject(const char* name, uint32_t flags = gamedata::OBJECT_FLAG_VISIBLE, int sprite = -1,
                         int mask = -1, int depth = 0) {
        const int index = testtables::AddObject(name, -1);
        gamedata::CObjectKV* o = gamedata::Object_Data(index);
        o->m_Flags = flags;
        o->m_SpriteIndex = sprite;
        o->m_MaskIndex = mask;
        o->m_Depth = depth;
        return index;
    }
    // A sprite with the inclusive box (l, t)-(r, b), origin, mask kind and frames.
    static int AddSprite(float l, float t, float r, float b, int ox = 0, int oy = 0, int maskKind = 0, int frames = 1) {
        CSprite& s = testsprites::Add();
        s.m_bbox.left = l;
        s.m_bbox.top = t;
        s.m_bbox.right = r;
        s.m_bbox.bottom = b;
        s.m_xOrigin = ox;
        s.m_yOrigin = oy;
        s.m_colCheck = maskKind;
        s.m_numFrames = frames;
        s.m_width = int(r) + 1;
        s.m_height = int(b) + 1;
        return s.m_index;
    }
    CInstance* Make(int object, float x = 0, float y = 0) {
        return testtables::CreateInstance(x, y, m_nextId++, object, true);
    }

    testtables::RunningRoom m_running;
    rooms::CRoom& m_room = m_running.room;
    int m_nextId = 100001;
};

}  // namespace insttest
