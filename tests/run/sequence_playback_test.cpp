// Sequence elements of a kvpack-written game played by the program's own
// start-up and steps: heads, wraps and finish in every loop mode against a
// Python model, evaluation of parameter tracks into node matrices against
// the same model, the sequences' methods in the step's order, messages and
// moments, the instances instance tracks drive, and the nesting stack left
// empty also when a method raises. (runtime/kvl/kvl.h: these run under the
// collector's stress mode too.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_startup.h"
#include "runtime/kvl/kvl.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/run/run_commands.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/method.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/play/playback.h"
#include "runtime/sequence/seq_stack.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_events.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/loop_mode_model.h"
#include "tests/support/offline_audio_device.h"
#include "tests/support/python_oracle.h"

namespace {

using namespace sequences;

// What the sequences' methods did, in order: "<name>@<frame>:<instance id>".
std::vector<std::string> g_calls;
int g_raiseIn = -1;  // the frame in which the moment method raises
int g_gotoIn = -1;   // the frame in which the moment method asks for room 0

std::string Self(CInstance* self) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o && o->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? std::to_string(static_cast<CSequenceInstance*>(o)->m_id)
                                                           : "?";
}
template <int N>
void Method(RValue&, CInstance* self, CInstance*, int, RValue*) {
    static const char* const kNames[] = {"create",   "destroy", "clean_up", "step",     "step_begin",
                                         "step_end", "async",   "moment",   "broadcast"};
    std::string entry = std::string(kNames[N]) + "@" + std::to_string(eventlog::g_frame) + ":" + Self(self);
    if (N == 8) {
        // The message of the map scripts see as event_data.
        const CDS_Map* map = GetDsMap(g_EventDataMapIndex);
        RValue key;
        key.kind = VALUE_UNDEFINED;
        VXCreateString(&key, "message");
        const MapStore* found = map ? map->Find(&key) : nullptr;
        FREE_RValue(&key);
        if (found && (found->m_value.kind & KIND_MASK) == VALUE_STRING)
            entry += "=" + std::string(found->m_value.pRefString->get());
    }
    g_calls.push_back(entry);
    if (N == 7 && eventlog::g_frame == g_raiseIn) VXError("moment failed");
    if (N == 7 && eventlog::g_frame == g_gotoIn) Command_GotoRoom(0);
}

const std::vector<std::string> kCode = {"kvl_Object_ob_Other_76", "kvl_Object_ob_Step_0"};

class SequencePlayback : public eventlog::EventLog {
protected:
    void SetUp() override {
        EventLog::SetUp();
        int index = -1;
        if (!Code_Function_Find("layer_get_id", &index)) rooms::CLayerManager::InitLayerFunctions();
        g_calls.clear();
        g_raiseIn = -1;
        g_gotoIn = -1;
        kvtest::BuiltinIndex("kv_create", Method<0>);
        kvtest::BuiltinIndex("kv_destroy", Method<1>);
        kvtest::BuiltinIndex("kv_clean_up", Method<2>);
        kvtest::BuiltinIndex("kv_step", Method<3>);
        kvtest::BuiltinIndex("kv_step_begin", Method<4>);
        kvtest::BuiltinIndex("kv_step_end", Method<5>);
        kvtest::BuiltinIndex("kv_async", Method<6>);
        kvtest::BuiltinIndex("kv_moment", Method<7>);
        kvtest::BuiltinIndex("kv_broadcast", Method<8>);
    }
    void TearDown() override {
        EventLog::TearDown();
        FINALIZE_Particle_Main();             // the particle assets of the game
        if (g_AudioState == 1) Audio_Quit();  // the start-up started it
    }
    // The game: sequences (a JSON list), each placed by an element of the
    // room's assets layer (`elements`, a JSON list).
    void StartWith(const std::string& sequences, const std::string& elements, const std::string& extra = "") {
        StartPrepared(kCode,
                      R"("objects": [{"name": "ob", "events": [{"event": "Other", "subtype": 76}, {"event": "Step"}]}],
            "sequences": )" +
                          sequences + extra + R"(,
            "rooms": [{"name": "rm", "speed": 60, "instances": [{"object": "ob"}], "layers": [
                {"name": "things", "type": "instances", "depth": 0, "instances": [100001]},
                {"name": "seqs", "type": "assets", "depth": 10, "sequences": )" +
                          elements + R"(}]}],
            "room_order": ["rm"])");
    }
    // Loads the game, prepares it as the program's start-up does, then
    // starts it (frame 0).
    void StartPrepared(const std::vector<std::string>& codes, const std::string& body) {
        ASSERT_TRUE(LoadGame(codes, body)) << gamedata::g_GameData.loadError;
        ASSERT_TRUE(gamedata::PrepareGame());
        Run_Running = true;
        eventlog::g_frame = 0;
        StartGame(false);
    }
    // The game with `roomExtra` (members of the room) and no assets layer.
    void StartRoom(const std::string& sequences, const std::string& roomExtra) {
        StartPrepared(
            kCode,
            R"("objects": [{"name": "ob", "events": [{"event": "Other", "subtype": 76}, {"event": "Step"}]}], "sequences": )" +
                sequences + R"(, "rooms": [{"name": "rm", "speed": 60, )" + roomExtra + R"(}], "room_order": ["rm"])");
    }
    // The sequence element `n` of the room (in the room's list order).
    static rooms::CLayerSequenceElement* Element(size_t n) {
        rooms::CRoom* room = rooms::Run_Room;
        if (room == nullptr || n >= room->m_seqInstances.size()) return nullptr;
        return static_cast<rooms::CLayerSequenceElement*>(
            rooms::CLayerManager::GetElementFromID(room, room->m_seqInstances[n]));
    }
    static CSequenceInstance* Playing(size_t n) {
        rooms::CLayerSequenceElement* e = Element(n);
        return e ? Sequence_GetInstanceFromID(e->m_instanceIndex) : nullptr;
    }
};

// ---- heads against the model ----

// The model of an advance and the loop modes, in single precision where the
// runtime computes in it.
constexpr const char* kHeadModel = R"PY(
out = []
for c in json.load(sys.stdin):
    mode, L, speed, stype, fps, scale, d, h = c['mode'], f(c['length']), f(c['speed']), c['type'], c['fps'], f(c['scale']), f(c['dir']), f(c['head'])
    fin = False
    rows = []
    for step in range(c['steps']):
        if not fin:
            s = f(speed / fps) if stype == 0 else speed
            h = f(f(f(d * scale) * s) + h)
            h, d, fin = wrap(mode, h, L, d)
        rows.append('%.9g %g %d' % (h, d, fin))
    out.append(';'.join(rows))
print('\n'.join(out))
)PY";

TEST_F(SequencePlayback, HeadsWrapsAndFinishFollowTheModelInEveryLoopMode) {
    struct Case {
        int mode;
        float length, speed;
        int type;
        float scale, dir, head;
    };
    const std::vector<Case> cases = {
        {0, 10, 1, 1, 1, 1, 7.5f}, {0, 10, 1, 1, 1, -1, 2.5f},  {0, 10, 0.7f, 1, 2, 1, 0},
        {1, 10, 1.5f, 1, 1, 1, 8}, {1, 10, 1.25f, 1, 1, -1, 1}, {1, 7.5f, 3.3f, 1, -1, 1, 0},
        {2, 10, 2.5f, 1, 1, 1, 8}, {2, 10, 1.5f, 1, 1, -1, 2},  {2, 4, 9.5f, 1, 1, 1, 0},
        {1, 30, 60, 0, 1, 1, 0},   {2, 12, 45, 0, 0.5f, 1, 11}, {0, 5, -30, 0, 1, 1, 4},
    };
    std::string seqs = "[", elements = "[", input = "[";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::ostringstream s, e, in;
        s << (i ? "," : "") << R"({"name": "s)" << i << R"(", "loop": )" << c.mode << R"(, "length": )" << c.length
          << R"(, "speed": )" << c.speed << R"(, "speed_type": )" << c.type << "}";
        e << (i ? "," : "") << R"({"name": "e)" << i << R"(", "sequence": )" << i << R"(, "speed": )" << c.scale
          << R"(, "head": )" << c.head << "}";
        in << (i ? "," : "") << R"({"mode": )" << c.mode << R"(, "length": )" << c.length << R"(, "speed": )" << c.speed
           << R"(, "type": )" << c.type << R"(, "fps": 60, "scale": )" << c.scale << R"(, "dir": )" << c.dir
           << R"(, "head": )" << c.head << R"(, "steps": 12})";
        seqs += s.str(), elements += e.str(), input += in.str();
    }
    StartWith(seqs + "]", elements + "]");
    g_GameTimer.SetFrameRate(60);
    g_GameTimer.SetFixedStep(true);
    ASSERT_EQ(rooms::Run_Room->m_seqInstances.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) Playing(i)->m_headDirection = cases[i].dir;
    std::vector<std::string> got(cases.size());
    for (int step = 0; step < 12; ++step) {
        Steps(1);
        for (size_t i = 0; i < cases.size(); ++i) {
            const CSequenceInstance* I = Playing(i);
            char row[64];
            std::snprintf(row, sizeof row, "%.9g %g %d", double(I->m_headPosition), double(I->m_headDirection),
                          int(I->m_finished));
            got[i] += (step ? ";" : "") + std::string(row);
        }
    }
    kvtest::ExpectModelRows(kHeadModel, input + "]", got);
    EXPECT_EQ(g_SeqStack.m_count, 0);
}

// ---- evaluation against the model ----

constexpr const char* kMatrixModel = R"PY(
import json, math, sys
import numpy as np
f32 = np.float32
def lerp(keys, h):
    xs = [f32(k[0]) for k in keys]; vs = [f32(k[1]) for k in keys]
    h = f32(h)
    if h < xs[0]: return vs[0]
    if h > xs[-1]: return vs[-1]
    i = max(j for j in range(len(xs)) if xs[j] <= h)
    if i == len(xs) - 1: return vs[i]
    t = f32(f32(h - xs[i]) / f32(xs[i + 1] - xs[i]))
    return f32(f32(f32(1) - t) * vs[i]) + f32(t * vs[i + 1])
def matrix(x, y, sx, sy, rot, ox, oy):
    a = f32(f32(rot) * f32(0.017453292))
    T0 = np.identity(4, dtype=f32); T0[3][0] = -ox; T0[3][1] = -oy
    S = np.identity(4, dtype=f32); S[0][0] = sx; S[1][1] = sy
    R = np.identity(4, dtype=f32); R[0][0] = np.cos(a); R[0][1] = -np.sin(a); R[1][0] = np.sin(a); R[1][1] = np.cos(a)
    T1 = np.identity(4, dtype=f32); T1[3][0] = x; T1[3][1] = y
    return T0 @ S @ R @ T1
c = json.load(sys.stdin)
for h in c['heads']:
    x = lerp(c['x'], h); y = lerp(c['y'], h); r = lerp(c['rot'], h); s = lerp(c['scale'], h)
    # Only channel 0 of the scale is keyed: the y scale keeps 1.
    m = matrix(x, y, s, f32(1), r, c['origin'][0], c['origin'][1])
    print(' '.join('%.6g' % v for v in m.flatten()))
)PY";

TEST_F(SequencePlayback, NodeMatricesFollowTheParameterTracksAsTheModelSamplesThem) {
    // One graphic track with position (two channels), rotation, scale and a
    // constant origin; all linear between keys at 0, 10 and 20.
    auto real = [](const char* name, int builtin, int channels, const std::vector<std::vector<float>>& keys) {
        std::string k = "[";
        for (size_t i = 0; i < keys.size(); ++i) {
            k += std::string(i ? "," : "") + R"({"frame": )" + std::to_string(keys[i][0]) + R"(, "channels": [)";
            for (int c = 0; c < channels; ++c)
                k += std::string(c ? "," : "") + R"({"channel": )" + std::to_string(c) + R"(, "value": )" +
                     std::to_string(keys[i][1 + c]) + "}";
            k += "]}";
        }
        return std::string(R"({"type": "real", "name": ")") + name + R"(", "builtin": )" + std::to_string(builtin) +
               R"(, "interpolation": 1, "keyframes": )" + k + "]}";
    };
    const std::string tracks = "[" + real("position", 14, 2, {{0, 0, 5}, {10, 40, -5}, {20, 10, 25}}) + "," +
                               real("rotation", 8, 1, {{0, 0}, {10, 90}, {20, 30}}) + "," +
                               real("scale", 15, 1, {{0, 1}, {10, 2}, {20, 0.5f}}) + "," +
                               real("origin", 16, 2, {{0, 3, 4}}) + "]";
    StartWith(R"([{"name": "s", "loop": 1, "length": 30, "speed": 1.75, "speed_type": 1, "tracks": [
                  {"type": "group", "tracks": )" +
                  tracks + "}]}]",
              R"([{"name": "e", "sequence": 0}])");
    std::string input = R"({"x": [[0, 0], [10, 40], [20, 10]], "y": [[0, 5], [10, -5], [20, 25]],
        "rot": [[0, 0], [10, 90], [20, 30]], "scale": [[0, 1], [10, 2], [20, 0.5]], "origin": [3, 4], "heads": [)";
    std::vector<std::string> got;
    for (int step = 0; step < 14; ++step) {
        Steps(1);
        const CSequenceInstance* I = Playing(0);
        ASSERT_NE(I->m_pActiveTracks, nullptr);
        input += std::string(step ? "," : "") + std::to_string(I->m_headPosition);
        const float* m = I->m_pActiveTracks->m_eval.m_matrix.m;
        std::vector<float> row(m, m + 16);
        got.push_back("");
        for (float v : row) got.back() += std::to_string(v) + " ";
        EXPECT_EQ(I->m_pActiveTracks->m_eval.m_paramsSet, ParamBit(14) | ParamBit(8) | ParamBit(15) | ParamBit(16));
    }
    const kvtest::PythonResult model = kvtest::RunPython(kMatrixModel, input + "]}");
    ASSERT_EQ(model.status, 0) << model.out;
    std::istringstream lines(model.out);
    for (size_t i = 0; i < got.size(); ++i) {
        std::string line;
        std::getline(lines, line);
        std::istringstream want(line), have(got[i]);
        for (int k = 0; k < 16; ++k) {
            double w = 0, h = 0;
            want >> w;
            have >> h;
            EXPECT_NEAR(h, w, 1e-4 * (1 + std::fabs(w))) << "step " << i << " entry " << k;
        }
    }
}

TEST_F(SequencePlayback, ChildrenTakeTheParentsColourAndTextKeysPlaceTheirOrigin) {
    // A group with a blend-multiply colour of alpha 0x80 and a gain of 0.5;
    // below it a group with a gain of 0.5 of its own (multiplied) and a text
    // track centred in a 100 x 20 frame.
    StartWith(R"([{"name": "s", "loop": 1, "length": 30, "speed": 1, "speed_type": 1, "tracks": [
                  {"type": "group", "tracks": [
                     {"type": "colour", "builtin": 10, "keyframes": [{"frame": 0, "channels": [{"colour": "#80FFFFFF"}]}]},
                     {"type": "real", "builtin": 5, "keyframes": [{"frame": 0, "channels": [{"value": 0.5}]}]},
                     {"type": "group", "tracks": [
                        {"type": "real", "builtin": 5, "keyframes": [{"frame": 0, "channels": [{"value": 0.5}]}]},
                        {"type": "text", "keyframes": [{"frame": 0, "length": 30, "channels": [
                           {"text": "hi", "wrap": 1, "origin": 4}]}],
                         "tracks": [{"type": "real", "builtin": 20, "keyframes": [
                           {"frame": 0, "channels": [{"value": 100}, {"channel": 1, "value": 20}]}]}]}]}]}]}])",
              R"([{"name": "e", "sequence": 0}])");
    Steps(1);
    const TrackEvalNode* outer = Playing(0)->m_pActiveTracks;
    ASSERT_NE(outer, nullptr);
    const TrackEvalNode* inner = outer->m_pSubtree;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->m_pParent, outer);
    EXPECT_NEAR(inner->m_eval.m_colorMultiply[3], 128 / 255.0, 1e-6);  // copied
    EXPECT_FLOAT_EQ(inner->m_eval.m_gain, 0.25f);                      // multiplied
    EXPECT_NE(inner->m_eval.m_paramsSet & ParamBit(10), 0u);           // blend multiply
    const TrackEvalNode* text = inner->m_pSubtree;
    ASSERT_NE(text, nullptr);
    EXPECT_FLOAT_EQ(text->m_eval.m_xorigin, 50);
    EXPECT_FLOAT_EQ(text->m_eval.m_yorigin, 10);
    EXPECT_FLOAT_EQ(text->m_eval.m_gain, 0.25f);  // the parent's, copied
    // Not re-evaluated (paused, a change flag set): the origin does not grow.
    Playing(0)->Pause();
    Element(0)->m_spare[0] = 1u << 14;
    Steps(1);
    EXPECT_FLOAT_EQ(text->m_eval.m_xorigin, 50);
}

// ---- methods, messages and moments ----

TEST_F(SequencePlayback, MethodsMessagesAndMomentsRunAtTheirPlacesInTheStep) {
    const std::string events =
        R"("events": {"create": "kv_create", "destroy": "kv_destroy", "clean_up": "kv_clean_up", "step": "kv_step",
                      "step_begin": "kv_step_begin", "step_end": "kv_step_end", "async_system": "kv_async"})";
    // Loop of 10 frames at 3 a step: messages at 2 (two texts) and 8, a
    // moment at 5.
    StartWith(R"([{"name": "a", "loop": 1, "length": 10, "speed": 3, "speed_type": 1, )" + events + R"(,
                   "messages": [{"frame": 2, "channels": [{"messages": ["two", "deux"]}]},
                                {"frame": 8, "channels": [{"messages": ["eight"]}]}],
                   "moments": [{"frame": 5, "channels": [{"event": "kv_moment"}]}]},
                  {"name": "b", "loop": 1, "length": 100, "speed": 1, "speed_type": 1, )" +
                  events + "}]",
              R"([{"name": "ea", "sequence": 0}, {"name": "eb", "sequence": 1}])");
    // Both elements were made with the room; the broadcast method is a
    // member scripts give a sequence.
    for (int s = 0; s < 2; ++s) {
        RValue method;
        method.kind = VALUE_UNDEFINED;
        VXSetScriptRef(&method);
        static_cast<CScriptRef*>(method.pObj)->m_pNativeFunc = Method<8>;
        g_SequenceManager.GetSequenceFromID(s)->Add("event_broadcast_message", method, 0);
    }
    const std::string a = std::to_string(Playing(0)->m_id), b = std::to_string(Playing(1)->m_id);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create@0:" + a, "create@0:" + b}));
    g_calls.clear();
    eventlog::g_log.clear();
    Steps(4);  // heads 3, 6, 9, 12 -> 2: keys from the previous head up to the head, that excluded
    std::vector<std::string> want;
    auto step = [&](int f, std::vector<std::string> middle) {
        const std::string n = std::to_string(f);
        want.push_back("step_begin@" + n + ":" + a);
        want.push_back("step_begin@" + n + ":" + b);
        for (auto& m : middle) want.push_back(m);
        want.push_back("step@" + n + ":" + a);
        want.push_back("step@" + n + ":" + b);
        want.push_back("step_end@" + n + ":" + a);
        want.push_back("step_end@" + n + ":" + b);
    };
    auto broadcast = [&](int f, const char* text) {
        const std::string n = std::to_string(f);
        return std::vector<std::string>{"broadcast@" + n + ":" + a + "=" + text,
                                        "broadcast@" + n + ":" + b + "=" + text};
    };
    auto join = [](std::vector<std::string> x, const std::vector<std::string>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    step(1, join(broadcast(1, "two"), broadcast(1, "deux")));
    step(2, {"moment@2:" + a});
    step(3, broadcast(3, "eight"));
    step(4, {});  // head 2 exactly: the key is met on the way out of it
    EXPECT_EQ(g_calls, want);
    // The object's broadcast event after the sequences', once per text.
    int broadcasts = 0;
    for (const eventlog::Entry& e : eventlog::g_log) broadcasts += e.type == 7 && e.subtype == 76;
    EXPECT_EQ(broadcasts, 3);
    EXPECT_EQ(g_EventDataMapIndex, -1);

    // Paused: no step methods for it, but destroy and clean-up still.
    Playing(0)->Pause();
    g_calls.clear();
    Steps(1);
    for (const std::string& c : g_calls) EXPECT_EQ(c.find(":" + a), std::string::npos) << c;
    g_calls.clear();
    rooms::CLayerSequenceElement* first = Element(0);
    const double id = first->m_id;
    std::vector<kvtest::OwnedValue> args{kvtest::OwnedValue(id)};
    kvtest::CallBuiltin("layer_sequence_destroy", args);
    Steps(1);
    ASSERT_GE(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0], "destroy@5:" + a);  // at once, from the built-in
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "clean_up@6:" + a), g_calls.end());
    EXPECT_EQ(g_SeqStack.m_count, 0);
}

// A moment that asks for a room change still lets the step event's phase
// run, the sequences' step methods included; the step stops after it.
TEST_F(SequencePlayback, ARoomChangeAskedForByAMomentStopsTheStepAfterTheStepPhase) {
    StartWith(R"([{"name": "a", "loop": 1, "length": 10, "speed": 3, "speed_type": 1,
                   "events": {"step": "kv_step", "step_begin": "kv_step_begin", "step_end": "kv_step_end"},
                   "moments": [{"frame": 5, "channels": [{"event": "kv_moment"}]}]}])",
              R"([{"name": "ea", "sequence": 0}])");
    const std::string a = std::to_string(Playing(0)->m_id);
    g_gotoIn = 2;
    g_calls.clear();
    Steps(2);  // heads 3, 6: the moment in the second step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"step_begin@1:" + a, "step@1:" + a, "step_end@1:" + a,
                                                 "step_begin@2:" + a, "moment@2:" + a, "step@2:" + a}));
}

TEST_F(SequencePlayback, AMethodThatRaisesLeavesTheStackEmptyAndNoEventData) {
    StartWith(R"([{"name": "a", "loop": 1, "length": 10, "speed": 3, "speed_type": 1,
                   "messages": [{"frame": 2, "channels": [{"messages": ["m"]}]}],
                   "moments": [{"frame": 2, "channels": [{"event": "kv_moment"}]}]}])",
              R"([{"name": "ea", "sequence": 0}])");
    RValue method;
    method.kind = VALUE_UNDEFINED;
    VXSetScriptRef(&method);
    static_cast<CScriptRef*>(method.pObj)->m_pNativeFunc = Method<8>;
    g_SequenceManager.GetSequenceFromID(0)->Add("event_broadcast_message", method, 0);
    g_raiseIn = 1;
    eventlog::g_frame = 1;
    bool raised = false;
    try {
        UpdateInstancesForRoom(rooms::Run_Room);
    } catch (const VXKVLException&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(g_SeqStack.m_count, 0);
    EXPECT_EQ(g_EventDataMapIndex, -1);
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(g_calls[0], "broadcast@1:" + std::to_string(Playing(0)->m_id) + "=m");
}

// ---- the room's sequence list ----

TEST_F(SequencePlayback, TheRoomsSequenceListMakesASequenceLayerWhoseElementsPlay) {
    // Slot 1 is empty and 7 names nothing: both skipped.
    StartRoom(R"([{"name": "a", "length": 10, "speed": 1, "speed_type": 1}, null,
                  {"name": "b", "length": 10, "speed": 2, "speed_type": 1}])",
              R"("sequences": [2, 1, 7, 0])");
    rooms::CLayer* layer = nullptr;
    for (rooms::CLayer* l = rooms::Run_Room->m_Layers.m_Layers.m_pFirst; l != nullptr; l = l->m_pNext)
        if (l->m_pName != nullptr && std::string(l->m_pName) == "Sequence") layer = l;
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, 0);
    ASSERT_EQ(rooms::Run_Room->m_seqInstances.size(), 2u);
    EXPECT_EQ(Element(0)->m_sequenceIndex, 2);
    EXPECT_EQ(Element(1)->m_sequenceIndex, 0);
    Steps(2);
    EXPECT_EQ(Playing(0)->m_headPosition, 4);
    EXPECT_EQ(Playing(1)->m_headPosition, 2);
}

TEST_F(SequencePlayback, ASequenceNestedInItselfIsPlayedAtTheOuterLevelOnly) {
    // "a" holds "b", which holds "a" again and an instance track: one
    // instance (under a, b), the inner "a" not entered.
    StartRoom(R"([{"name": "a", "length": 10, "speed": 1, "speed_type": 1, "tracks": [
                    {"type": "sequence", "keyframes": [{"frame": 0, "length": 10, "channels": [{"sequence": "b"}]}]}]},
                  {"name": "b", "length": 10, "speed": 1, "speed_type": 1, "tracks": [
                    {"type": "sequence", "keyframes": [{"frame": 0, "length": 10, "channels": [{"sequence": "a"}]}]},
                    {"type": "instance", "keyframes": [{"frame": 0, "length": 10, "channels": [{"object": "ob"}]}]}]}])",
              R"("sequences": [0])");
    Steps(3);
    const CSequenceInstance* I = Playing(0);
    ASSERT_NE(I, nullptr);
    EXPECT_EQ(I->m_trackInstances.size(), 1u);
    EXPECT_EQ(I->m_headPosition, 3);
    // The node of a's sequence track holds b's two tracks' nodes, the
    // inner sequence track's node with no children.
    const TrackEvalNode* outer = I->m_pActiveTracks;
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(outer->m_pSubtree, nullptr);
    EXPECT_EQ(outer->m_pSubtree->m_pSubtree, nullptr);
    EXPECT_NE(outer->m_pSubtree->m_pNext, nullptr);
    EXPECT_EQ(g_SeqStack.m_count, 0);
}

// ---- particle tracks ----

TEST_F(SequencePlayback, ParticleTracksMakeReplaceAndBurstTheirSystems) {
    // Track 0: two keys (replacement); track 1: one key over the whole loop
    // (kept across the wrap, its burst fired again). The reader gives the
    // tracks in the reverse of their written order.
    StartWith(R"([{"name": "s", "loop": 1, "length": 10, "speed": 3, "speed_type": 1, "tracks": [
                  {"type": "particle", "keyframes": [{"frame": 0, "length": 10, "channels": [{"particle_system": 0}]}]},
                  {"type": "particle", "keyframes": [{"frame": 0, "length": 5, "channels": [{"particle_system": 0}]},
                                                     {"frame": 5, "length": 5, "channels": [{"particle_system": 0}]}]}]}])",
              R"([{"name": "e", "sequence": 0}])",
              R"(, "particle_emitters": [{"name": "em", "mode": 1, "number": 3, "life_min": 100, "life_max": 100}],
                 "particle_systems": [{"name": "ps", "emitters": [0]}])");
    CSequence* seq = g_SequenceManager.GetSequenceFromID(0);
    CSequenceBaseTrack* replaced = seq->m_tracks.first;
    CSequenceBaseTrack* whole = replaced->m_pNext;
    ASSERT_EQ(static_cast<CSequenceParticleTrack*>(replaced)->m_pKeyframeStore->getKeyframeCount(), 2);
    auto record = [&](const CSequenceBaseTrack* t) -> const CSeqTrackParticleInfo* {
        for (const auto& [path, info] : Playing(0)->m_trackParticles)
            if (path.m_items.size() == 3 && path.m_items[1] == t) return &info;
        return nullptr;
    };
    auto live = [] {
        int n = 0;
        for (size_t p = 0; p < g_particleSystemManager.Count(); ++p) n += g_particleSystemManager.At(p) != nullptr;
        return n;
    };
    auto keyOf = [](CSequenceBaseTrack* t, int k) {
        return static_cast<CSequenceParticleTrack*>(t)->m_pKeyframeStore->m_keyframes[size_t(k)]->FirstKey();
    };
    Steps(1);  // head 3
    ASSERT_NE(record(replaced), nullptr);
    ASSERT_NE(record(whole), nullptr);
    EXPECT_EQ(record(replaced)->m_pKey, keyOf(replaced, 0));
    const RParticleSystem* made = g_particleSystemManager.Get(record(replaced)->m_ps);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->autoUpdate);
    EXPECT_FALSE(made->autoDraw);
    EXPECT_EQ(live(), 2);
    Steps(1);  // head 6: the second key's system in place of the first's
    EXPECT_EQ(record(replaced)->m_pKey, keyOf(replaced, 1));
    EXPECT_EQ(live(), 2);
    Steps(1);  // head 9
    const int32_t kept = record(whole)->m_ps;
    const int32_t before = ParticleSystem_Particles_Count(kept);
    Steps(1);  // head 12 -> 2: wrapped
    EXPECT_EQ(record(whole)->m_ps, kept);
    EXPECT_GT(ParticleSystem_Particles_Count(kept), before);
    EXPECT_EQ(record(replaced)->m_pKey, keyOf(replaced, 0));
    EXPECT_EQ(live(), 2);
    // Freeing the element destroys its systems.
    const int32_t systems[2] = {record(replaced)->m_ps, kept};
    std::vector<kvtest::OwnedValue> args{kvtest::OwnedValue(double(Element(0)->m_id))};
    kvtest::CallBuiltin("layer_sequence_destroy", args);
    Steps(1);
    EXPECT_EQ(live(), 0);
    for (int32_t id : systems) EXPECT_EQ(g_particleSystemManager.Get(id), nullptr) << id;
}

// A system emitting in room space bursts where the track is in the step of
// the wrap, not where it was a step before.
TEST_F(SequencePlayback, AWrapBurstsAGlobalSystemWhereTheTrackIsNow) {
    StartWith(R"([{"name": "s", "loop": 1, "length": 10, "speed": 3, "speed_type": 1, "tracks": [
                  {"type": "particle", "keyframes": [{"frame": 0, "length": 10, "channels": [{"particle_system": 0}]}]}]}])",
              R"([{"name": "e", "sequence": 0}])",
              R"(, "particle_emitters": [{"name": "em", "mode": 1, "number": 3, "life_min": 100, "life_max": 100}],
                 "particle_systems": [{"name": "ps", "emitters": [0], "global_space": 1}])");
    Steps(3);  // head 9
    ASSERT_EQ(Playing(0)->m_trackParticles.size(), 1u);
    const int32_t ps = Playing(0)->m_trackParticles.begin()->second.m_ps;
    ASSERT_NE(g_particleSystemManager.Get(ps), nullptr);
    Element(0)->m_x = 40;
    Steps(1);  // head 12 -> 2: wrapped, the element moved in this step
    int atTrack = 0;
    for (const SEmitter* e : g_particleSystemManager.Get(ps)->emitters)
        for (int32_t i = 0; i < e->count; ++i) atTrack += e->particles[size_t(i)]->x == 40;
    EXPECT_EQ(atTrack, 3);
}

// ---- instance tracks ----

TEST_F(SequencePlayback, InstanceTracksMakeAnInstancePerKeyAndShowOnlyTheActiveOne) {
    StartWith(R"([{"name": "s", "loop": 1, "length": 20, "speed": 2, "speed_type": 1, "tracks": [
                  {"type": "instance", "keyframes": [{"frame": 0, "length": 10, "channels": [{"object": "ob"}]},
                                                     {"frame": 10, "length": 10, "channels": [{"object": "ob"}]}],
                   "tracks": [{"type": "real", "name": "position", "builtin": 14, "keyframes": [
                                 {"frame": 0, "channels": [{"value": 7}, {"channel": 1, "value": 9}]}]}]}]}])",
              R"([{"name": "e", "sequence": 0, "x": 100, "y": 50}])");
    Steps(1);
    const CSequenceInstance* I = Playing(0);
    ASSERT_EQ(I->m_trackInstances.size(), 2u);
    std::vector<CInstance*> made;
    for (const auto& [path, info] : I->m_trackInstances) {
        EXPECT_TRUE(info.m_owned);
        CInstance* inst = CInstance::Find(info.m_instanceID);
        ASSERT_NE(inst, nullptr);
        // On the element's layer, driven by this sequence instance.
        EXPECT_EQ(inst->m_pSequenceOwner, I);
        EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_IN_SEQUENCE, 0u);
        made.push_back(inst);
    }
    auto visible = [&](int key) {
        const Keyframe<CInstanceTrackKey>* k =
            static_cast<CSequenceInstanceTrack*>(g_SequenceManager.GetSequenceFromID(0)->m_tracks.first)
                ->m_pKeyframeStore->m_keyframes[size_t(key)];
        for (const auto& [path, info] : I->m_trackInstances)
            if (path.m_items.size() == 4 && path.m_items[2] == k)
                return (CInstance::Find(info.m_instanceID)->m_Instflags & INSTANCE_FLAG_VISIBLE) != 0;
        return false;
    };
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(visible(1));
    // The keyed position under the element's place.
    for (CInstance* inst : made)
        if (inst->m_Instflags & INSTANCE_FLAG_VISIBLE) {
            EXPECT_FLOAT_EQ(inst->i_x, 107);
            EXPECT_FLOAT_EQ(inst->i_y, 59);
        }
    Steps(5);  // head 12: the second key
    EXPECT_FALSE(visible(0));
    EXPECT_TRUE(visible(1));
    // Freeing the element's run-time data destroys the instances it made.
    const int32_t first = made[0]->i_id, second = made[1]->i_id;
    std::vector<kvtest::OwnedValue> args{kvtest::OwnedValue(double(Element(0)->m_id))};
    kvtest::CallBuiltin("layer_sequence_destroy", args);
    Steps(1);
    for (int32_t id : {first, second}) {
        const CInstance* gone = CInstance::Find(id);
        EXPECT_TRUE(gone == nullptr || gone->IsGone()) << id;
    }
}

// ---- audio tracks ----

// A one-second 16-bit mono tone at 48 kHz, written where the manifest's
// folder reaches it; its path relative to the working folder.
std::string ToneFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/kvseqaudioXXXXXX";
        const std::string file = std::string(mkdtemp(dir)) + "/tone.wav";
        const uint32_t rate = 48000, frames = rate, bytes = frames * 2;
        std::ofstream out(file, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
            u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
        for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t(8000 * std::sin(i * 0.0575))));
        return file;
    }();
    return std::filesystem::relative(path, std::filesystem::current_path()).string();
}

// The game's audio on the offline device, started by the program's own
// preparation and stopped after the game ends.
class SequenceAudio : public SequencePlayback {
protected:
    void SetUp() override {
        kvtest::InstallOfflineOutput();
        g_fNoAudio = false;
        g_AudioState = 0;
        SequencePlayback::SetUp();
    }
    void TearDown() override {
        SequencePlayback::TearDown();
        Audio_Quit();
        g_AudioState = 0;
        kvtest::RemoveOfflineOutput();
    }
};

TEST_F(SequenceAudio, AudioTracksPlayThroughTheirBusWithTheEffectSubTracksInItsSlots) {
    // One audio track: a bus sub-track (gain 0.5) and two effect
    // sub-tracks; the gain effect's gain is keyed from frame 10, so before
    // that the lookup starts from the effect's default (0.5).
    StartWith(R"([{"name": "s", "loop": 1, "length": 60, "speed": 60, "speed_type": 0, "tracks": [
                  {"type": "audio", "keyframes": [{"frame": 0, "length": 60, "channels": [{"sound": 0}]}],
                   "tracks": [
                     {"type": "audio_effect", "name": "bus", "builtin": 34, "keyframes": [
                        {"frame": 0, "channels": [{"value": 0}, {"channel": 1, "value": 0.5}]}]},
                     {"type": "audio_effect", "name": "gain", "builtin": 38, "interpolation": 1, "keyframes": [
                        {"frame": 10, "channels": [{"value": 0}, {"channel": 1, "value": 0.25}]},
                        {"frame": 20, "channels": [{"value": 0}, {"channel": 1, "value": 1}]}]},
                     {"type": "audio_effect", "name": "reverb", "builtin": 44, "keyframes": [
                        {"frame": 0, "channels": [{"value": 0}]}]}]}]}])",
              R"([{"name": "e", "sequence": 0}])", R"(, "sounds": [{"name": "snd", "file": ")" + ToneFile() + R"("}])");
    auto* audio = static_cast<CSequenceAudioTrack*>(g_SequenceManager.GetSequenceFromID(0)->m_tracks.first);
    ASSERT_EQ(audio->m_type, eSTT_Audio);
    Steps(1);  // head 1
    CSequenceInstance* I = Playing(0);
    ASSERT_EQ(I->m_audioMap.size(), 1u);
    CSeqTrackAudioInfo& r = I->m_audioMap.begin()->second;
    ASSERT_NE(r.m_sound, -1) << "the key's sound plays";
    // Started where the head is: head / (speed x scale) in.
    const float head = I->m_headPosition;
    ASSERT_GT(head, 0);
    EXPECT_NEAR(Audio_SoundGetPlaybackPosition(r.m_sound), head / 60, 0.005) << head;
    AudioBusStruct* bus = audio->m_pBus;
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(Audio_EmitterGetBus(r.m_emitter), bus);
    EXPECT_DOUBLE_EQ(bus->GetParams()[1], 0.5);
    // The effect sub-tracks own slots 7, 6 in list order; the rest empty.
    std::vector<AudioEffectStruct*> effects;
    for (CSequenceBaseTrack* t = audio->m_tracks.first; t != nullptr; t = t->m_pNext)
        if (auto* fx = t->m_builtinName != 34 ? static_cast<CSequenceAudioEffectTrack*>(t)->m_pEffect : nullptr)
            effects.push_back(fx);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(bus->GetEffect(7), effects[0]);
    EXPECT_EQ(bus->GetEffect(6), effects[1]);
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(bus->GetEffect(slot), nullptr) << slot;
    CSequenceBaseTrack* gainTrack = nullptr;
    for (CSequenceBaseTrack* t = audio->m_tracks.first; t != nullptr; t = t->m_pNext)
        if (t->m_builtinName == 38) gainTrack = t;
    ASSERT_NE(gainTrack, nullptr);
    AudioEffectStruct* gain = static_cast<CSequenceAudioEffectTrack*>(gainTrack)->m_pEffect;
    EXPECT_NEAR(gain->GetParam(1), 0.5 * (1 - head / 10) + 0.25 * (head / 10), 1e-6) << "from the default to the key";
    // Survives the collector while only the track holds them.
    Steps(1);
    EXPECT_TRUE(Audio_StructIsLive(bus));
    EXPECT_TRUE(Audio_StructIsLive(gain));
    // An effect sub-track taken out: the other moves up to slot 7, slot 6
    // is emptied.
    AudioEffectStruct* other = effects[0] == gain ? effects[1] : effects[0];
    audio->RemoveTrack(gainTrack);
    Steps(1);
    EXPECT_EQ(bus->GetEffect(7), other);
    EXPECT_EQ(bus->GetEffect(6), nullptr);
    // Reversing restarts the voice from the key's end: (0 + 59 - head) / 60.
    const int32_t forward = r.m_sound;
    I->m_headDirection = -1;
    Steps(1);
    EXPECT_NE(r.m_sound, forward);
    EXPECT_EQ(r.m_direction, -1);
    EXPECT_NEAR(Audio_SoundGetPlaybackPosition(r.m_sound), (59 - I->m_headPosition) / 60, 0.005);
    // A hidden audio track is silent and lets go of the bus's emitters.
    audio->setVisible(false);
    Steps(1);
    EXPECT_EQ(r.m_sound, -1);
    EXPECT_TRUE(Audio_BusGetEmitterIds(bus).empty());
}

// The slots follow the sub-tracks; a ninth effect is refused with the
// message and the eight slots keep what they were given.
TEST_F(SequenceAudio, ABusHoldsEightEffectSubTracksAtMost) {
    StartWith("[]", "[]");
    auto* audio = static_cast<CSequenceAudioTrack*>(NewTrackOfType(eSTT_Audio));
    std::vector<AudioEffectStruct*> made;
    for (int i = 0; i < 9; ++i) {
        auto* t = static_cast<CSequenceAudioEffectTrack*>(NewTrackOfType(eSTT_AudioEffect));
        t->m_pEffect = Audio_EffectStructCreate(2, nullptr);
        made.push_back(t->m_pEffect);
        audio->AddTrack(t, true);
    }
    EXPECT_EQ(kvtest::ErrorOf([&] { audio->UpdateBusLayout(); }),
              "Failed to assign effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
    ASSERT_NE(audio->m_pBus, nullptr);
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(audio->m_pBus->GetEffect(slot), made[size_t(7 - slot)]) << slot;
    EXPECT_EQ(kvtest::ErrorOf([&] { audio->PushEffectStruct(made[8]); }),
              "Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n");
}

}  // namespace

namespace {

// The key ranges a step met on a track: those of the track it links to, and
// a negative speed factor turns the direction (so the key that starts where
// the head stopped counts).
TEST_F(SequencePlayback, TrackKeyRangesFollowTheLinkAndTheSignOfTheSpeed) {
    CSequence* s = g_SequenceManager.GetNewSequence();
    s->m_length = 60;
    auto* own = new CSequenceGraphicTrack();
    auto* target = new CSequenceGraphicTrack();
    for (float frame : {0.0f, 10.0f}) {
        CKeyFrameStore<CGraphicTrackKey>::ChannelMap map;
        map[0] = new CGraphicTrackKey();
        target->m_pKeyframeStore->AddKeyframeCommon(frame, 5, false, false, map);
    }
    own->SetLink(target->m_index);
    s->AddTrack(own, true);
    s->AddTrack(target, true);
    int first[2], last[2];
    EXPECT_FALSE(GetTrackKeyRanges(10, 3, 1, 1, nullptr, s, first, last));
    EXPECT_FALSE(GetTrackKeyRanges(10, 3, 1, 1, own, nullptr, first, last));
    ASSERT_TRUE(GetTrackKeyRanges(10, 3, 1, 1, own, s, first, last));
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(last[0], 0);
    EXPECT_EQ(first[1], -1);
    ASSERT_TRUE(GetTrackKeyRanges(10, 3, 1, -1, own, s, first, last));
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(last[0], 1);
    g_SequenceManager.FreeSequence(s);
}

}  // namespace
