// Instances whose sprite has a sequence of its own, in a kvpack-written game
// run by the program's own start-up and steps: the head advances, wraps,
// bounces and finishes by the sequence's loop mode and speed type as a
// Python model of the animation does, the image comes from the key of the
// sprite-frames track at the head, the sequence's message keys reach the
// objects as sprite events of the instance's layer element, and a sprite
// made at run time by a texture group plays the sequence made for it.
// (runtime/kvl/kvl.h: these run under the collector's stress mode too.)
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/buffer/buffer_table.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_startup.h"
#include "runtime/kvl/kvl.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/loop_mode_model.h"

namespace {

using kvtest::OwnedValue;

// The keys of every sprite's frames track: uneven lengths, images named by
// the keys.
constexpr const char* kFrameKeys = R"([
    {"frame": 0, "length": 1, "channels": [{"image": 0}]}, {"frame": 1, "length": 3, "channels": [{"image": 1}]},
    {"frame": 4, "length": 2, "channels": [{"image": 2}]}, {"frame": 6, "length": 2, "channels": [{"image": 3}]}])";

// A member of the map scripts see as event_data, as text ("" for none).
std::string EventData(const char* name) {
    const CDS_Map* map = GetDsMap(g_EventDataMapIndex);
    RValue key;
    key.kind = VALUE_UNDEFINED;
    VXCreateString(&key, name);
    const MapStore* found = map ? map->Find(&key) : nullptr;
    FREE_RValue(&key);
    if (!found) return "";
    const RValue& v = found->m_value;
    if ((v.kind & KIND_MASK) == VALUE_STRING) return v.pRefString->get();
    char number[32];
    std::snprintf(number, sizeof number, "%g", v.val);
    return number;
}

class SpriteSequencePlayback : public eventlog::EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        RegisterBuiltins();  // as start-up does once the data file's header is read
    }
    void TearDown() override {
        for (int b : m_buffers) FreeIBuffer(b);
        EventLog::TearDown();
    }
    // The game: `sprites` (JSON objects), an object a sprite (ob_<i>, with
    // the other-events of `subtypes`) and an instance of each on the layer
    // "things", with its image speed from `imageSpeeds`.
    void Start(const std::vector<std::string>& sprites, const std::vector<float>& imageSpeeds,
               const std::vector<int>& subtypes) {
        std::string spr, obj, inst, ids, events = "[";
        for (int subtype : subtypes)
            events += (events.size() > 1 ? ", " : "") + std::string(R"({"event": "Other", "subtype": )") +
                      std::to_string(subtype) + "}";
        events += "]";
        std::vector<std::string> code;
        for (size_t i = 0; i < sprites.size(); ++i) {
            for (int subtype : subtypes)
                code.push_back("kvl_Object_ob_" + std::to_string(i) + "_Other_" + std::to_string(subtype));
            const std::string n = std::to_string(i), sep = i ? ", " : "";
            spr += sep + sprites[i];
            obj += sep + R"({"name": "ob_)" + n + R"(", "sprite": "spr_)" + n + R"(", "events": )" + events + "}";
            std::ostringstream speed;
            speed << imageSpeeds[i];
            inst += sep + R"({"object": "ob_)" + n + R"(", "image_speed": )" + speed.str() + "}";
            ids += sep + std::to_string(100001 + i);
        }
        ASSERT_TRUE(LoadGame(code, R"("sprites": [)" + spr + R"(], "objects": [)" + obj + R"(],
            "rooms": [{"name": "rm", "speed": 60, "instances": [)" + inst + R"(], "layers": [
                {"name": "things", "type": "instances", "depth": 0, "instances": [)" + ids + R"(]}]}],
            "room_order": ["rm"])"))
            << gamedata::g_GameData.loadError;
        ASSERT_TRUE(gamedata::PrepareGame());
        Run_Running = true;
        eventlog::g_frame = 0;
        StartGame(false);
        g_GameTimer.SetFrameRate(60);
        g_GameTimer.SetFixedStep(true);
    }
    static CInstance* Inst(size_t i) { return CInstance::Find(int(100001 + i)); }
    // The id of the layer element that holds instance i.
    static int ElementOf(size_t i) {
        rooms::CLayerInstanceElement* e = nullptr;
        rooms::Run_Room->m_Layers.m_InstanceElementLookup->Find(int(100001 + i), e);
        return e ? e->m_id : -1;
    }
    // A sprite with 4 frames playing its sequence of 8 frames.
    static std::string Sprite(size_t i, int loop, float speed, int speedType, const std::string& messages = "[]") {
        std::ostringstream s;
        s << R"({"name": "spr_)" << i << R"(", "generate": {"width": 4, "height": 4, "frames": 4}, "layout": 3,
                "speed": )" << speed << R"(, "speed_type": )" << speedType << R"(,
                "sequence": {"loop": )" << loop << R"(, "length": 8, "speed": )" << speed << R"(, "speed_type": )"
          << speedType << R"(, "messages": )" << messages << R"(,
                             "tracks": [{"type": "sprite_frames", "keyframes": )" << kFrameKeys << "}]}}";
        return s.str();
    }
    // The game: `sprite` (spr_0) as the sprite element "el" of a room at 60
    // steps a second, started; the element in `out`.
    void StartElement(const std::string& sprite, const rooms::CLayerSpriteElement** out) {
        ASSERT_TRUE(LoadGame({}, R"("sprites": [)" + sprite + R"(],
            "rooms": [{"name": "rm", "speed": 60, "layers": [
                {"name": "art", "type": "assets", "depth": 0, "sprites": [{"name": "el", "sprite": "spr_0"}]}]}],
            "room_order": ["rm"])"))
            << gamedata::g_GameData.loadError;
        ASSERT_TRUE(gamedata::PrepareGame());
        Run_Running = true;
        StartGame(false);
        g_GameTimer.SetFrameRate(60);
        g_GameTimer.SetFixedStep(true);
        *out = static_cast<const rooms::CLayerSpriteElement*>(
            rooms::CLayerManager::GetElementFromName(rooms::Run_Room, "el"));
        ASSERT_NE(*out, nullptr);
    }
    // A buffer handle (the page of a group made at run time; never drawn here).
    OwnedValue Buffer() {
        const int index = CreateBuffer(16, eBuffer_Format_Fixed, 1);
        m_buffers.push_back(index);
        OwnedValue v;
        VXSetRef(&v.v, int(BUFFER_REF_TAG), index);
        return v;
    }

    std::vector<int> m_buffers;
};

// ---- heads and images against the model ----

// The animation of an instance whose sprite plays its sequence, in single
// precision where the runtime computes in it: a script-set image moves the
// head first, then the head advances, the loop mode wraps it (a bounce turns
// the instance round) and the key at the head gives the image. Animation end
// comes only when a played-once sequence finishes, never at a wrap.
constexpr const char* kAnimationModel = R"PY(
c = json.load(sys.stdin)
keys = c['keys']; L = 8.0; count = 4; eps = 1e-5
def frame_at(h):
    for k, (s, n, img) in enumerate(keys):
        if s <= h < s + n: return img
    s, n, img = keys[-1]
    return img if h == L and s + n == L else -1
def convert(img):
    fr = img / count; fr -= math.trunc(fr)
    if fr < 0: fr += 1
    b = len(keys) * fr; whole = math.floor(b); r = b - whole
    if r + eps >= 1: whole += 1; r = 0
    s, n, _ = keys[int(min(max(whole, 0), len(keys) - 1))]
    return f(s + r * n)
out = []
for case in c['cases']:
    mode, speed, stype, isp = case['mode'], f(case['speed']), case['type'], f(case['isp'])
    h, d, img = 0.0, 1.0, 0.0
    rows = []
    def set_head(pos):
        global h, d, img
        before = f(d * isp)
        h, sp, fin = wrap(mode, pos, L, before)
        if isp != 0 and (sp < 0) != (before < 0): d = -d
        img = float(frame_at(h))
        return fin
    for step in range(c['steps']):
        ends = 0
        if abs(img - frame_at(h)) > eps: ends += set_head(convert(img))
        rate = speed if stype != 0 else speed / 60.0
        ends += set_head(f(h + d * isp * rate))
        rows.append('%.9g %g %g %d' % (h, d, img, ends))
    out.append(';'.join(rows))
print('\n'.join(out))
)PY";

TEST_F(SpriteSequencePlayback, HeadsAndImagesFollowTheModelInEveryLoopModeAndSpeedType) {
    struct Case {
        int mode;
        float speed;
        int type;
        float imageSpeed;
    };
    const std::vector<Case> cases = {
        {0, 1.5f, 1, 1},  {0, 90, 0, 1},      {0, 1.5f, 1, -1}, {1, 1.5f, 1, 1}, {1, 150, 0, 1},
        {1, 1.25f, 1, -1}, {2, 1.5f, 1, 1},   {2, 210, 0, 1},   {2, 2.5f, 1, -0.5f}, {1, 0.75f, 1, 2},
        {2, 45, 0, -1},    {1, 3, 1, 0},
    };
    std::vector<std::string> sprites;
    std::vector<float> speeds;
    std::string input = R"({"keys": [[0, 1, 0], [1, 3, 1], [4, 2, 2], [6, 2, 3]], "steps": 14, "cases": [)";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        sprites.push_back(Sprite(i, c.mode, c.speed, c.type));
        speeds.push_back(c.imageSpeed);
        std::ostringstream in;
        in << (i ? "," : "") << R"({"mode": )" << c.mode << R"(, "speed": )" << c.speed << R"(, "type": )" << c.type
           << R"(, "isp": )" << c.imageSpeed << "}";
        input += in.str();
    }
    Start(sprites, speeds, {7});
    eventlog::g_log.clear();
    std::vector<std::string> got(cases.size());
    for (int step = 1; step <= 14; ++step) {
        Steps(1);
        for (size_t i = 0; i < cases.size(); ++i) {
            const CInstance* inst = Inst(i);
            ASSERT_NE(inst, nullptr);
            int ends = 0;
            for (const eventlog::Entry& e : Frame(step))
                ends += e.type == 7 && e.subtype == 7 && e.id == inst->i_id;
            char row[80];
            std::snprintf(row, sizeof row, "%.9g %g %g %d", double(inst->i_sequencePos), double(inst->i_sequenceDir),
                          double(inst->i_imageindex), ends);
            got[i] += (step > 1 ? ";" : "") + std::string(row);
        }
    }
    kvtest::ExpectModelRows(kAnimationModel, input + "]}", got);
}

// What scripts read of a sprite that plays a sequence: its frame count,
// and the sequence's speed and keys.
TEST_F(SpriteSequencePlayback, ScriptsReadTheSequenceThroughTheSpriteBuiltIns) {
    Start({Sprite(0, 1, 12, 0, R"([{"frame": 2, "channels": [{"messages": ["two"]}]}])")}, {1}, {});
    CInstance* inst = Inst(0);
    EXPECT_EQ(inst->GetImageNumber(), 4);
    std::vector<OwnedValue> sprite{OwnedValue(0)};
    EXPECT_EQ(kvtest::CallBuiltin("sprite_get_number", sprite).v.val, 4);
    EXPECT_EQ(kvtest::CallBuiltin("sprite_get_speed", sprite).v.val, 12);
    EXPECT_EQ(kvtest::CallBuiltin("sprite_get_speed_type", sprite).v.val, 0);
    // image_index set by a script: the head goes to its key (half-way
    // through key 1 for 1.5), and the next step goes on from there.
    inst->SetImageIndexExt(1.5f);
    EXPECT_FLOAT_EQ(inst->i_sequencePos, 2.5f);
    Steps(1);
    EXPECT_FLOAT_EQ(inst->i_sequencePos, 2.7f) << "12 a second at 60 steps a second";
    EXPECT_EQ(inst->i_imageindex, 1);
    std::vector<OwnedValue> set{OwnedValue(0), OwnedValue(30), OwnedValue(1)};
    kvtest::CallBuiltin("sprite_set_speed", set);
    EXPECT_EQ(Sprite_Data(0)->m_pSequence->m_playbackSpeed, 30);
    EXPECT_EQ(Sprite_Data(0)->m_pSequence->m_playbackSpeedType, 1);
    Steps(1);
    EXPECT_NEAR(inst->i_sequencePos, 0.7f, 1e-5) << "30 frames a step: 32.7 wrapped into 8";
    EXPECT_EQ(inst->i_imageindex, 0);
}

// ---- sprite events ----

TEST_F(SpriteSequencePlayback, MessageKeysPassedReachTheObjectsAsSpriteEventsOfTheElement) {
    // 3 frames a step through 8: messages at 2 (two texts), 7 and 0.5.
    Start({Sprite(0, 1, 3, 1, R"([{"frame": 0.5, "channels": [{"messages": ["half"]}]},
                                  {"frame": 2, "channels": [{"messages": ["two", "deux"]}]},
                                  {"frame": 7, "channels": [{"messages": ["seven"]}]}])")},
          {1}, {76});
    std::vector<std::string> heard;
    eventlog::g_onEvent = [&](const eventlog::Entry& e, CInstance*) {
        if (e.type == 7 && e.subtype == 76)
            heard.push_back(std::to_string(e.frame) + ":" + EventData("event_type") + "/" +
                            EventData("element_id") + "/" + EventData("message"));
    };
    const std::string element = std::to_string(ElementOf(0));
    ASSERT_NE(element, "-1");
    auto at = [&](int frame, const char* message) {
        return std::to_string(frame) + ":sprite event/" + element + "/" + message;
    };
    Steps(4);  // heads 3, 6, 9 -> 1, 4
    EXPECT_EQ(heard, (std::vector<std::string>{at(1, "half"), at(1, "two"), at(1, "deux"), at(3, "seven"),
                                               at(3, "half"), at(4, "two"), at(4, "deux")}))
        << "in the order the head met them, across the wrap too";
    EXPECT_EQ(g_EventDataMapIndex, -1);
    // A script sends the head back to image 0: the jump passes no keys, the
    // advance from there does.
    heard.clear();
    Inst(0)->i_imageindex = 0;
    Steps(1);
    EXPECT_EQ(heard, (std::vector<std::string>{at(5, "half"), at(5, "two"), at(5, "deux")}));
    // Backwards from 3 to 0: the keys at 2 and 0.5, in that order.
    heard.clear();
    Inst(0)->i_imagespeed = -1;
    Steps(1);
    EXPECT_EQ(heard, (std::vector<std::string>{at(6, "two"), at(6, "deux"), at(6, "half")}));
    EXPECT_FLOAT_EQ(Inst(0)->i_sequencePos, 0);
}

// ---- sprites made at run time ----

TEST_F(SpriteSequencePlayback, ATextureGroupSpriteWithFrameTimingPlaysTheSequenceMadeForIt) {
    Start({Sprite(0, 1, 1, 1)}, {1}, {76});
    std::vector<OwnedValue> args{
        OwnedValue("grp_rt"), Buffer(),
        OwnedValue(R"({"sprites": {"spr_rt": {"width": 4, "height": 4, "frames": [{}, {}, {}], "frame_speed": 2,
            "frame_type": 1, "frame_info": [{"frame": 0, "duration": 2, "image_index": 2},
                                            {"frame": 2, "duration": 1, "image_index": 0}],
            "messages": [{"frame": 1.5, "message": "rt"}]}}})")};
    kvtest::CallBuiltin("texturegroup_add", args);
    const int index = Sprite_Find("spr_rt");
    ASSERT_GE(index, 0);
    const CSprite* sprite = Sprite_Data(index);
    ASSERT_NE(Sprite_FramesTrack(sprite), nullptr) << "a sequence of one sprite-frames track";
    std::vector<OwnedValue> ref{OwnedValue(index)};
    EXPECT_EQ(kvtest::CallBuiltin("sprite_get_speed", ref).v.val, 2);
    EXPECT_EQ(kvtest::CallBuiltin("sprite_get_speed_type", ref).v.val, 1);

    std::vector<std::string> heard;
    eventlog::g_onEvent = [&](const eventlog::Entry& e, CInstance*) {
        if (e.type == 7 && e.subtype == 76) heard.push_back(std::to_string(e.frame) + ":" + EventData("message"));
    };
    CInstance* inst = Inst(0);
    inst->SetSpriteIndex(index);
    EXPECT_EQ(inst->GetImageNumber(), 3);
    std::vector<std::string> rows;
    for (int step = 0; step < 3; ++step) {
        Steps(1);
        char row[40];
        std::snprintf(row, sizeof row, "%g %g", double(inst->i_sequencePos), double(inst->i_imageindex));
        rows.push_back(row);
    }
    // Image 0 is not what the first key shows (2): the head stays at its
    // start, then 2 frames a step loop through the sequence's 3.
    EXPECT_EQ(rows, (std::vector<std::string>{"2 0", "1 2", "0 2"}));
    const std::string frame = std::to_string(eventlog::g_frame);
    EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(eventlog::g_frame - 2) + ":rt", frame + ":rt"}));
    // Deleting the group needs no graphics context: this program has none.
    std::vector<OwnedValue> group{OwnedValue("grp_rt")};
    EXPECT_TRUE(kvtest::CallBuiltin("texturegroup_delete", group).v.val);
    EXPECT_LT(Sprite_Find("spr_rt"), 0) << "its sprites go with it";
}

// A sprite layer element keeps the direction a ping-pong bounce gave it: the
// head goes back down the sequence instead of bouncing at its end each step.
TEST_F(SpriteSequencePlayback, ASpriteElementPlaysAPingPongSequenceBackAfterTheBounce) {
    const rooms::CLayerSpriteElement* element = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartElement(Sprite(0, 2, 1.5f, 1), &element));
    std::vector<float> heads;
    for (int step = 0; step < 12; ++step) {
        Steps(1);
        heads.push_back(element->m_sequencePos);
    }
    // 1.5 frames a step over a length of 8: up to 7.5, reflected from 9 to 7,
    // down to 1, reflected from -0.5 to 0.5, and up again.
    EXPECT_EQ(heads, (std::vector<float>{1.5f, 3, 4.5f, 6, 7.5f, 7, 5.5f, 4, 2.5f, 1, 0.5f, 2}));
}

// Between two keys of the frames track no key is active: a sprite layer
// element shows image -1 there, as an instance does.
TEST_F(SpriteSequencePlayback, ASpriteElementShowsNoImageBetweenKeys) {
    const rooms::CLayerSpriteElement* element = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartElement(R"({"name": "spr_0", "generate": {"width": 4, "height": 4, "frames": 4},
        "layout": 3, "speed": 1, "speed_type": 1, "sequence": {"loop": 0, "length": 8, "speed": 1, "speed_type": 1,
        "messages": [], "tracks": [{"type": "sprite_frames", "keyframes": [
            {"frame": 0, "length": 2, "channels": [{"image": 0}]}, {"frame": 4, "length": 2, "channels": [{"image": 2}]}]}]}})",
                                         &element));
    std::vector<float> images;
    for (int step = 0; step < 7; ++step) {
        Steps(1);
        images.push_back(element->m_imageIndex);
    }
    // One frame a step from 1: keys cover [0, 2) and [4, 6) of the 8 frames.
    EXPECT_EQ(images, (std::vector<float>{0, -1, -1, 2, 2, -1, -1}));
}

}  // namespace
