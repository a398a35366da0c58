// What a rollback game draws, run by the program's own start-up on a kvpack
// data file with a window of SDL's offscreen video driver: a managed
// instance destroyed in a step stays in the room until its frame is
// confirmed, and from that step on neither its draw event nor any other
// draw event reaches it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/instance.h"
#include "runtime/room/live_room.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_run_fixture.h"

namespace {

using V = kvtest::OwnedValue;

const std::vector<std::string> kCodes = {"kvl_Object_ob_ctl_Create_0", "kvl_Object_ob_p_Create_0",
                                         "kvl_Object_ob_p_Step_0", "kvl_Object_ob_p_Draw_0", "kvl_Object_ob_p_Draw_73"};
const char* const kGame = R"(
  "header": {"name": "Rollback draw", "display_name": "Rollback draw", "width": 64, "height": 48, "speed": 60},
  "objects": [{"name": "ob_ctl", "events": [{"event": "Create"}]},
              {"name": "ob_p", "managed": 1,
               "events": [{"event": "Create"}, {"event": "Step"}, {"event": "Draw"},
                          {"event": "Draw", "subtype": 73}]}],
  "rooms": [{"name": "rm", "width": 64, "height": 48, "speed": 60,
             "instances": [{"id": 100001, "object": "ob_ctl"}],
             "layers": [{"name": "Instances", "type": "instances", "depth": 0, "instances": [100001]},
                        {"name": "Background", "type": "background", "depth": 100,
                         "background": {"colour": "#FFFFFF"}}]}])";
constexpr int kPlayerObject = 1;
enum { kCreate = 0, kStep = 3, kDraw = 8 };
constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFF0000FF, kGreen = 0xFF00FF00;

V Call(const char* name, std::vector<V> args = {}) { return kvtest::CallBuiltin(name, args); }

int PlayerId(CInstance* self) {
    RValue* cell = self->FindValue("player_id");
    return cell ? int(cell->val) : -1;
}

// The player instance of that id still in the room, destroyed or not.
CInstance* Player(int player) {
    if (rooms::Run_Room == nullptr) return nullptr;
    for (CInstance* i = rooms::Run_Room->m_Active.m_pFirst; i; i = i->m_pNextActive)
        if (i->i_objectindex == kPlayerObject && !(i->m_Instflags & INSTANCE_FLAG_MARKED) && PlayerId(i) == player)
            return i;
    return nullptr;
}

// Host frame in whose step each player destroys itself (none: 0).
int s_destroyAt[2] = {0, 0};

void Square(CInstance* self, double dy, double colour) {
    Call("draw_set_colour", {V(colour)});
    Call("draw_rectangle", {V(self->i_x), V(self->i_y + dy), V(self->i_x + 7), V(self->i_y + dy + 7), V::Bool(false)});
}

void OnEvent(const hosttest::Entry& e, CInstance* self) {
    if (self && self->i_objectindex == 0) {
        if (e.type == kCreate) {
            Call("rollback_define_player", {V(kPlayerObject)});
            Call("rollback_create_game", {V(2)});
        }
        return;
    }
    if (!self || self->i_objectindex != kPlayerObject) return;
    const int player = PlayerId(self);
    if (e.type == kCreate) {
        self->i_x = float(8 + 32 * player);
        self->i_y = 8;
    } else if (e.type == kStep) {
        if (player >= 0 && player < 2 && hosttest::Frame() == s_destroyAt[player])
            Call("instance_destroy", {V(self->i_id)});
    } else if (e.type == kDraw) {
        // The draw event red, the draw end green below it.
        Square(self, e.subtype == 0 ? 0 : 16, e.subtype == 0 ? 0x0000FF : 0x00FF00);
    }
}

class RollbackDraw : public hosttest::HostRun {
protected:
    void SetUp() override {
        HostRun::SetUp();
        SetEnv("SDL_VIDEODRIVER", "offscreen");
        s_destroyAt[0] = s_destroyAt[1] = 0;
        hosttest::g_onEvent = OnEvent;
        m_game = Write("rollback_draw.ios", kCodes, kGame);
    }
    void TearDown() override {
        if (m_run) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            while (m_run->Turn()) {}
            EXPECT_EQ(m_run->Finish(), 0) << m_console.text;
            m_run.reset();
        }
        std::tie(dbg_csol, rel_csol, init_csol) = m_saved;
        for (auto& [name, value] : m_env) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        HostRun::TearDown();
    }
    // The game run to the end of host frame `frame`.
    bool RunTo(int frame) {
        if (!m_run) {
            dbg_csol = rel_csol = init_csol = &m_console;
            const char* argv[] = {"tavrin", "-game", m_game.c_str(), "--kv-virtual-clock"};
            m_run = std::make_unique<kvplatform::HostRun>(int(std::size(argv)), argv, hosttest::LinkLogging);
        }
        while (hosttest::Frame() < frame)
            if (!m_run->Turn()) return false;
        return true;
    }
    // Pixel (x, y) of the application surface as 0xAABBGGRR.
    static uint32_t Pixel(int x, int y) {
        const int surface = g_BuiltinOwnerHooks.applicationSurface ? g_BuiltinOwnerHooks.applicationSurface() : -1;
        return uint32_t(Call("surface_getpixel_ext", {V(surface), V(x), V(y)}).Real());
    }
    // The draw event's and the draw end's squares of a player.
    static std::pair<uint32_t, uint32_t> Squares(int player) {
        const int x = 8 + 32 * player + 3;
        return {Pixel(x, 11), Pixel(x, 27)};
    }
    void SetEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        m_env.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::string m_game;
    std::unique_ptr<kvplatform::HostRun> m_run;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_env;
};

TEST_F(RollbackDraw, AnInstanceDestroyedInTheGameIsNotDrawnWhileItWaitsForItsFrame) {
    s_destroyAt[1] = 5;
    s_destroyAt[0] = 7;
    ASSERT_TRUE(RunTo(4)) << m_console.text;
    ASSERT_NE(m_console.text.find("Starting in local synctest mode"), std::string::npos) << m_console.text;
    const std::pair<uint32_t, uint32_t> both{kRed, kGreen}, none{kWhite, kWhite};
    EXPECT_EQ(Squares(0), both);
    EXPECT_EQ(Squares(1), both);

    // Player 1 destroyed: still in the room, waiting, and drawn by nobody.
    ASSERT_TRUE(RunTo(5));
    CInstance* waiting = Player(1);
    ASSERT_NE(waiting, nullptr) << "removed at once: the frame was confirmed";
    EXPECT_TRUE(waiting->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY);
    EXPECT_EQ(Squares(0), both);
    EXPECT_EQ(Squares(1), none);

    // Both destroyed: the only object's first instance waits as well.
    ASSERT_TRUE(RunTo(7));
    ASSERT_NE(Player(0), nullptr);
    EXPECT_TRUE(Player(0)->m_Instflags & INSTANCE_FLAG_ROLLBACK_DESTROY);
    EXPECT_EQ(Squares(0), none);
    EXPECT_EQ(Squares(1), none);
}

}  // namespace
