// The video built-ins across a follow-on game, through the program's entry
// in a window with a GL context on an X server of the test's own: the frame
// surface and buffer a video had when its game ended are not the next
// game's.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/builtin_call_support.h"
#include "tests/support/host_window_fixture.h"
#include "tests/support/video_fixtures.h"

using hosttest::Entry;
using kvtest::OwnedValue;

namespace {

enum : int { kCreate = 0, kStep = 3, kOther = 7, kGameEnd = 3 };
enum : int { V1 = 100001 };

const std::vector<std::string> kCodes = {"kvl_Object_ob_v_Create_0", "kvl_Object_ob_v_Step_0",
                                         "kvl_Object_ob_v_Other_3"};
const char* const kGame = R"(
  "header": {"speed": 30},
  "objects": [{"name": "ob_v", "events": [{"event": "Create"}, {"event": "Step", "subtype": 0},
                                          {"event": "Other", "subtype": 3}]}],
  "rooms": [{"name": "rm", "width": 160, "height": 120, "speed": 30,
             "instances": [{"id": 100001, "object": "ob_v"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])";

OwnedValue CallWith(const char* name, std::vector<OwnedValue> args) { return kvtest::CallBuiltin(name, args); }

// What the run saw: whether the first game's video was drawn into its frame
// surface, and the size of the second game's first buffer (16 bytes, in the
// index the video's buffer had; -1 when it is gone) after a video_draw of
// that game. The video has no sound track.
bool s_secondGame = false;
bool s_framed = false;
std::vector<double> s_kept;

void OnEvent(const Entry& e, CInstance*) {
    if (e.id != V1) return;
    if (e.type == kOther && e.subtype == kGameEnd) s_secondGame = true;
    if (e.type == kCreate && !s_secondGame) CallWith("video_open", {OwnedValue(videotest::DataPath("video_444.ogv"))});
    if (e.type != kStep) return;
    if (!s_secondGame) {
        // The player decodes on its own clock: a frame comes within a while.
        for (int tries = 0; !s_framed && tries < 300; ++tries) {
            OwnedValue frame = CallWith("video_draw", {});
            const RValue* parts = frame.v.pRefArray->m_Array;
            s_framed = parts[0].val == 0 && parts[1].v32 >= 0;
            if (!s_framed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return;
    }
    if (!s_kept.empty()) return;
    OwnedValue own = CallWith("buffer_create", {OwnedValue(16), OwnedValue(0), OwnedValue(1)});
    CallWith("video_draw", {});
    const bool exists = CallWith("buffer_exists", {own}).Num() != 0;
    s_kept.push_back(exists ? CallWith("buffer_get_size", {own}).Num() : -1);
}

class HostVideo : public hosttest::HostRunWindow {
protected:
    void SetUp() override {
        HostRunWindow::SetUp();
        hosttest::g_onEvent = OnEvent;
        s_secondGame = s_framed = false;
        s_kept.clear();
    }
};

TEST_F(HostVideo, AFrameSurfaceAndBufferOfAnEndedGameAreNotTheFollowOnGames) {
#if defined(__SANITIZE_ADDRESS__)
    // A follow-on game in a window leaves 160 bytes that SDL allocated for
    // the first game's window unreleased (video or not), which the leak
    // check of this build reports; the release build runs the case.
    GTEST_SKIP() << "a windowed follow-on game leaks inside SDL under the leak checker";
#endif
    const std::string game = Write("host_video_follow.ios", kCodes, kGame);
    ASSERT_EQ(Run({"-game", game, "-exit", game, "--kv-virtual-clock", "--kv-frames", "3"}), 0) << m_console.text;
    ASSERT_TRUE(s_framed) << "the first game's video was drawn into its frame surface";
    ASSERT_EQ(s_kept.size(), 1u);
    EXPECT_EQ(s_kept[0], 16) << "the second game's buffer was taken for the video's";
}

}  // namespace
