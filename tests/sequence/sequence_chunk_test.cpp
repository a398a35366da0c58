// The SEQN and ACRV chunks as kvpack writes them, read by the game data
// loader: the objects equal the manifest and a Python reading of the same
// bytes; faults fail the load naming chunk and offset; Sequence_Prepare
// binds event methods and moments.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/script/value/conversion.h"
#include "runtime/sequence/sequence_load.h"
#include "runtime/stdlib/method_functions.h"
#include "tests/sequence/sequence_test_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/python_oracle.h"

using namespace sequences;

namespace {

// One game that covers each track type the dumps know. The null entries leave slot 1 of the curve
// and sequence tables empty, and ac_one appears twice to test lookup by name. The message frames
// test snapping to the length and repeated frames, and two records share channel 0. Of the
// function names, only kv_seq_create and kv_seq_moment exist. Values left out, such as a curve's
// iterations, come from the writer's defaults.
constexpr const char* kManifest = R"({
  "bytecode": {}, "options": {"bits": [4, 9, 29]},
  "objects": [{"name": "ob_a"}, {"name": "ob_b"}],
  "fonts": [],
  "sprites": [{"name": "spr_box", "generate": {"width": 8, "height": 4, "frames": 3}, "layout": 3,
     "sequence": {"length": 3, "origin": [2, 1], "tracks": [{"type": "sprite_frames", "keyframes": [
        {"frame": 0, "channels": [{"image": 2}]}, {"frame": 1, "channels": [{"image": 0}]}]}]}}],
  "curves": [{"name": "ac_one", "channels": [
       {"name": "x", "type": "bezier", "iterations": 4, "points": [[0, 0, 0, 0, 0.2, 0.5], [1, 1, -0.2, 0, 0, 0]]},
       {"name": "y", "type": "catmull_rom", "points": []}]},
     null, {"name": "ac_one", "channels": []}],
  "sequences": [
    {"name": "seq_a", "length": 60, "loop": 2, "speed": 12.5, "speed_type": 1, "origin": [-3, 4], "volume": 0.5,
     "size": [320, 200],
     "messages": [{"frame": 59.9999, "channels": [{"messages": ["hi", "there"]}, {"channel": 0, "messages": ["later"]}]},
                  {"frame": 59.9, "stretch": 1, "channels": []}, {"frame": 59.9, "channels": [{"messages": ["dropped"]}]}],
     "moments": [{"frame": 10, "channels": [{"event": "kv_seq_moment"}]},
                 {"frame": 20, "channels": [{"channel": 4, "event": "no_such_function"}]},
                 {"frame": 30, "channels": []}],
     "events": {"create": "kv_seq_create", "step": "no_such_function"},
     "tracks": [
       {"type": "instance", "name": "inst", "keyframes": [{"frame": 0, "length": 60, "channels": [{"object": "ob_b"}, {"channel": 1, "object": "ob_a"}]}]},
       {"type": "real", "name": "x", "builtin": 2, "traits": 1, "evaluate_once": 1, "interpolation": 1,
        "visible": false, "enabled": false, "link": 1,
        "keyframes": [{"frame": 0, "channels": [{"value": 2.5, "curve": "ac_one"},
                                                 {"channel": 3, "value": 1, "embedded_curve": {"channels": [{"name": "e", "points": [[0, 1], [1, 2]]}]}}]},
                      {"frame": 0, "channels": [{"value": 9}]}]},
       {"type": "group", "curves": [{"channels": [{"name": "c", "points": [[0, 0], [1, 1]]}]}],
        "tracks": [{"type": "text", "keyframes": [{"frame": 1, "length": 4, "stretch": 1, "disabled": 1,
                      "channels": [{"text": "hello", "wrap": 1, "align_h": 1, "align_v": 2, "wrap_mode": 3, "origin": 4}]}]},
                   {"type": "bool", "keyframes": [{"frame": 0, "channels": [{"value": 1}, {"channel": 1, "value": 0}]}]}]},
       {"type": "colour", "keyframes": [{"frame": 5, "channels": [{"colour": "#80FF0000"}]}]},
       {"type": "audio", "keyframes": [{"frame": 0, "channels": [{"sound": 3, "emitter": 2, "mode": 1}]}]},
       {"type": "string", "keyframes": [{"frame": 0, "channels": [{"value": "words"}, {"channel": 1}]}]},
       {"type": "sequence", "keyframes": [{"frame": 0, "channels": [{"sequence": "seq_b"}]}]},
       {"type": "graphic", "keyframes": [{"frame": 0, "channels": [{"sprite": "spr_box"}]}]},
       {"type": "particle", "keyframes": [{"frame": 0, "channels": [{"particle_system": 6}]}]},
       {"type": "audio_effect", "interpolation": 2, "keyframes": [{"frame": 0, "channels": [{"value": 0.25}]}]},
       {"type": "clip_mask", "tracks": [{"type": "clip_mask_mask"}, {"type": "clip_mask_subject"}]}]},
    null,
    {"name": "seq_b", "tracks": [{"type": "instance", "keyframes": [{"frame": 0, "channels": [{"object": "ob_a"}]}]}]}]
})";

// Does nothing; binding an event needs a function of that name to exist, not to act.
void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Fixture that registers the two functions named by the manifest before a test loads it, and takes
// down the loaded game and the method cache afterwards.
class SequenceChunk : public SequenceWorld {
public:
    void SetUp() override {
        SequenceWorld::SetUp();
        // Must come before the load, which already looks up the event names: the load itself
        // leaves one entry in m_eventFunctions, for the name that exists.
        kvtest::BuiltinIndex("kv_seq_create", Nothing);
        kvtest::BuiltinIndex("kv_seq_moment", Nothing);
    }
    void TearDown() override {
        // The game and the cached methods go while the base fixture's world still stands, so the
        // base teardown runs last.
        kvtest::UnloadGame();
        ResetMethodValues();  // the cache of unbound methods the binding filled
        SequenceWorld::TearDown();
    }
};

// Eight hex digits of the bit pattern, which the Python reader gets by printing the stored word.
// Equal text therefore means equal bits, with no rounding in between.
std::string Hex(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    char s[16];
    std::snprintf(s, sizeof s, "%08x", b);
    return s;
}
// A missing text prints as a bare dash and an empty one as two quotes, so the dump keeps them
// apart.
std::string Text(const std::optional<std::string>& t) { return t ? "'" + *t + "'" : "-"; }

// The canonical text of what the loader built (the Python reader prints the same).
void DumpCurve(std::ostream& o, const CAnimCurve* c) {
    o << "curve " << Text(c->m_name) << " " << c->m_channels.size() << "\n";
    for (const CAnimCurveChannel* ch : c->m_channels) {
        o << " channel " << Text(ch->m_name) << " " << ch->m_type << " " << ch->m_iterations;
        // The six numbers of a point follow the order of its words in the image, since the reader
        // prints them straight through. Changing the order here breaks the comparison.
        for (const CCurvePoint* p : ch->m_points)
            for (float f : {p->m_x, p->m_value, p->m_inX, p->m_inValue, p->m_outX, p->m_outValue}) o << " " << Hex(f);
        o << "\n";
    }
}

template <class K>
void DumpKeys(std::ostream& o, const CKeyFrameStore<K>* s) {
    // Prints keyframes and channels in the order the store holds them. The reader sorts by frame
    // and by channel, so equal text also shows that the store is kept in order.
    for (const Keyframe<K>* k : s->m_keyframes) {
        o << "  keyframe " << Hex(k->m_key) << " " << Hex(k->m_length) << " " << k->m_stretch << " " << k->m_disabled
          << "\n";
        for (const auto& [channel, key] : k->m_channels) {
            // The map's channel and the key's own are both printed; the reader prints one number
            // twice, so a key filed under a wrong channel shows up as a difference.
            o << "   key " << channel << " " << key->m_channel;
            // Each key type has its own members, so the branch is chosen at compile time and the
            // others are dropped. A type with no branch would print its channel numbers alone.
            if constexpr (std::is_same_v<K, CMessageEventKey>) {
                for (const auto& m : key->m_messages) o << " " << Text(m);
            } else if constexpr (std::is_same_v<K, CMomentEventKey>) {
                o << " " << Text(key->m_functionName);
            } else if constexpr (std::is_same_v<K, CGraphicTrackKey>) {
                o << " " << key->m_spriteIndex;
            } else if constexpr (std::is_same_v<K, CAudioTrackKey>) {
                o << " " << key->m_soundIndex << " " << key->m_emitterIndex << " " << key->m_playbackMode;
            } else if constexpr (std::is_same_v<K, CRealTrackKey> || std::is_same_v<K, CAudioEffectTrackKey>) {
                // The real value goes out as bits, while the colour below goes out as a plain
                // decimal integer; the reader makes the same distinction by track type.
                o << " " << Hex(key->m_value) << " " << key->m_embeddedCurve << " " << key->m_curveIndex;
            } else if constexpr (std::is_same_v<K, CColorTrackKey>) {
                o << " " << key->m_colour << " " << key->m_embeddedCurve << " " << key->m_curveIndex;
            } else if constexpr (std::is_same_v<K, CBoolTrackKey>) {
                o << " " << key->m_value;
            } else if constexpr (std::is_same_v<K, CStringTrackKey>) {
                o << " " << Text(key->m_value);
            } else if constexpr (std::is_same_v<K, CSequenceTrackKey>) {
                o << " " << key->m_sequenceIndex;
            } else if constexpr (std::is_same_v<K, CSpriteFramesTrackKey>) {
                o << " " << key->m_imageIndex;
            } else if constexpr (std::is_same_v<K, CInstanceTrackKey>) {
                o << " " << key->m_objectIndex;
            } else if constexpr (std::is_same_v<K, CParticleTrackKey>) {
                o << " " << key->m_particleSystemIndex;
            } else if constexpr (std::is_same_v<K, CTextTrackKey>) {
                // The horizontal and vertical alignment of the manifest reach the key as one
                // number, which is printed unsplit.
                o << " " << Text(key->m_text) << " " << key->m_wrap << " " << key->m_alignment << " "
                  << key->m_fontIndex << " " << key->m_wrapMode << " " << key->m_origin;
            }
            o << "\n";
            // Only key types derived from CCurveKeyBase have the pointer, so the test for the type
            // has to be made at compile time. The curve follows directly after the line of its
            // key, as in the reader.
            if constexpr (std::is_base_of_v<CCurveKeyBase, K>)
                if (key->m_pEmbeddedCurve) DumpCurve(o, key->m_pEmbeddedCurve);
        }
    }
}

// Prints a track as its head line, its own curves, its child tracks, its keyframes and an end
// line. The children are dumped by recursion before the parent's keyframes, which is also their
// order in the image.
void DumpTrack(std::ostream& o, CSequenceBaseTrack* t) {
    o << " track " << t->m_type << " " << Text(t->m_name) << " " << t->m_builtinName << " " << t->m_traits << " "
      << t->m_evaluateOnce << " visible " << t->visible() << " enabled " << t->enabled();
    // The count comes first because at() throws when the track has no link tag. The tag's key
    // tells its class, which makes the static cast valid.
    if (t->m_pTags && t->m_pTags->count(eTT_Link))
        o << " link " << static_cast<TagLink*>(t->m_pTags->at(eTT_Link).get())->m_linkedIndex;
    // Only these three types derive from CSequenceParameterTrack, so the cast must stay behind
    // this test.
    if (t->m_type == eSTT_Real || t->m_type == eSTT_Color || t->m_type == eSTT_AudioEffect)
        o << " interpolation " << static_cast<CSequenceParameterTrack*>(t)->m_interpolation;
    o << "\n";
    for (const CAnimCurve* c : t->m_curves) DumpCurve(o, c);
    for (CSequenceBaseTrack* s = t->m_tracks.first; s; s = s->m_pNext) DumpTrack(o, s);
    switch (t->m_type) {
// Each track class has a store of its own key type, so the track must be cast to its class before
// DumpKeys can be instantiated. A new track type with keyframes needs a line here and an entry in
// the reader.
#define KV_DUMP(type, cls)                                         \
    case type:                                                     \
        DumpKeys(o, static_cast<cls*>(t)->m_pKeyframeStore.get()); \
        break;
        KV_DUMP(eSTT_Graphic, CSequenceGraphicTrack)
        KV_DUMP(eSTT_Audio, CSequenceAudioTrack)
        KV_DUMP(eSTT_Real, CSequenceRealTrack)
        KV_DUMP(eSTT_Color, CSequenceColorTrack)
        KV_DUMP(eSTT_Bool, CSequenceBoolTrack)
        KV_DUMP(eSTT_String, CSequenceStringTrack)
        KV_DUMP(eSTT_Sequence, CSequenceSequenceTrack)
        KV_DUMP(eSTT_SpriteFrames, CSequenceSpriteFramesTrack)
        KV_DUMP(eSTT_Instance, CSequenceInstanceTrack)
        KV_DUMP(eSTT_Text, CSequenceTextTrack)
        KV_DUMP(eSTT_Particle, CSequenceParticleTrack)
        KV_DUMP(eSTT_AudioEffect, CSequenceAudioEffectTrack)
#undef KV_DUMP
    default:
        // Groups and clip masks come here; they have child tracks but no keyframes.
        break;
    }
    o << " end\n";
}

// Prints the curve table and then the sequence table, each by slot number, in the order in which
// the reader goes through the ACRV and SEQN chunks.
std::string DumpTables() {
    std::ostringstream o;
    for (int i = 0; i < g_AnimCurveManager.SlotCount(); ++i) {
        o << "slot " << i << "\n";
        // An empty slot prints its heading and nothing more, so a shifted slot can't pass
        // unnoticed.
        if (const CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i)) DumpCurve(o, c);
    }
    for (int i = 0; i < g_SequenceManager.SlotCount(); ++i) {
        o << "sequence slot " << i << "\n";
        CSequence* s = g_SequenceManager.GetSequenceFromID(i);
        if (!s) continue;
        o << Text(s->m_name) << " " << s->m_loopMode << " " << Hex(s->m_playbackSpeed) << " " << s->m_playbackSpeedType
          << " " << Hex(s->m_length) << " " << Hex(s->m_xorigin) << " " << Hex(s->m_yorigin) << " " << Hex(s->m_volume)
          << " " << Hex(s->m_width) << " " << Hex(s->m_height) << "\n";
        // Messages, tracks and moments are printed in the order in which they are stored in a
        // sequence record.
        DumpKeys(o, s->m_pMessageEventKeyframes);
        for (CSequenceBaseTrack* t = s->m_tracks.first; t; t = t->m_pNext) DumpTrack(o, t);
        DumpKeys(o, s->m_pMomentKeyframes);
    }
    return o.str();
}

// The same text from the bytes, by Python's struct.
constexpr const char* kReader = R"PY(
import sys, struct
img = open(sys.argv[1], 'rb').read()
def u32(o): return struct.unpack_from('<I', img, o)[0]
def i32(o): return struct.unpack_from('<i', img, o)[0]
def hx(o): return '%08x' % u32(o)
def text(o):
    r = u32(o)
    if r == 0: return '-'
    return "'" + img[r:img.index(b'\0', r)].decode() + "'"
def chunk(tag):
    at = 8
    while at + 8 <= len(img):
        n = u32(at + 4)
        if img[at:at + 4] == tag: return at + 8
        at += 8 + n
out = []
class R:
    def __init__(s, at): s.at = at
    def w(s): v = u32(s.at); s.at += 4; return v
    def i(s): v = i32(s.at); s.at += 4; return v
    def h(s): v = hx(s.at); s.at += 4; return v
    def f(s): v = struct.unpack_from('<f', img, s.at)[0]; s.at += 4; return v
    def t(s): v = text(s.at); s.at += 4; return v
def curve_body(r, name):
    c = r.w(); lines = []
    for _ in range(c):
        cn = r.t(); ty = r.i(); it = r.i(); p = r.w()
        pts = ' '.join(r.h() for _ in range(6 * p))
        lines.append(' channel %s %d %d%s' % (cn, ty, it, (' ' + pts) if pts else ''))
    return ['curve %s %d' % (name, c)] + lines
def keyframes(r, kind, seqlen=None, ty=0):
    lines = []; frames = set()
    for _ in range(r.w()):
        fb = struct.unpack('<f', struct.pack('<f', r.f()))[0]; lb = r.f(); st = r.w() != 0; di = r.w() != 0; c = r.w()
        if kind != 'track':
            lb = 0.0
            l32 = struct.unpack('<f', struct.pack('<f', seqlen))[0]
            lo = struct.unpack('<f', struct.pack('<f', l32 - 0.0002))[0]
            if lo < fb < l32: fb = l32
        keys = {}
        for _ in range(c):
            ch = r.i(); extra = []
            if kind == 'msg':
                extra = [r.t() for _ in range(r.w())]
            elif kind == 'moment':
                extra = [r.t() if r.i() > 0 else '-']
            elif ty in (3, 19, 4):
                v = r.h() if ty != 4 else str(r.w()); emb = r.w() != 0; ci = r.i()
                extra = [v, str(int(emb)), str(ci)]
                if emb: r.w(); extra_curve = curve_body(r, '-')
            elif ty == 1 or ty == 7 or ty == 13 or ty == 14 or ty == 18: extra = [str(r.i())]
            elif ty == 2: extra = [str(r.i()), str(r.i()), str(r.i())]
            elif ty == 5: extra = [str(int((r.w() & 0xFF) != 0))]
            elif ty == 6: extra = [r.t()]
            elif ty == 17:
                t = r.t(); wrap = int(r.w() == 1); al = r.i(); fo = r.i(); wm = r.i(); og = r.i()
                extra = [t, str(wrap), str(al), str(fo), str(wm), str(og)]
            key = ['   key %d %d%s' % (ch, ch, (' ' + ' '.join(extra)) if extra else '')]
            if ty in (3, 19, 4) and kind == 'track' and extra[1] == '1': key += extra_curve
            keys[ch] = key
        if fb in frames: continue
        frames.add(fb)
        head = '  keyframe %s %s %d %d' % (struct.pack('>f', fb).hex(), struct.pack('>f', lb).hex(), st, di)
        lines.append((fb, [head] + [l for ch in sorted(keys) for l in keys[ch]]))
    lines.sort(key=lambda x: x[0])
    return [l for _, ls in lines for l in ls]
NAMES = {'GraphicTrack': 1, 'AudioTrack': 2, 'RealTrack': 3, 'ColourTrack': 4, 'BoolTrack': 5, 'StringTrack': 6,
         'SequenceTrack': 7, 'ClipMaskTrack': 8, 'ClipMask_Mask': 9, 'ClipMask_Subject': 10, 'GroupTrack': 11,
         'SpriteFramesTrack': 13, 'InstanceTrack': 14, 'TextTrack': 17, 'ParticleTrack': 18, 'AudioEffectTrack': 19}
def track(r):
    ty = NAMES[text(r.at)[3:-1]]; r.at += 4
    name = r.t(); bi = r.i(); tr = r.i(); once = int(r.w() != 0); g = r.w(); res = r.w(); sub = r.w()
    vis = 1; en = 1; link = None
    for _ in range(g):
        k = r.i()
        if k == 0: link = r.i()
        elif k == 1: vis = 0
        elif k == 2: en = 0
    curves = []
    for _ in range(res):
        if r.t() == "'KVAnimCurve'": r.w(); curves += curve_body(r, '-')
    subs = [track(r) for _ in range(sub)]
    interp = ''
    keys = []
    if not (8 <= ty <= 11):
        r.at = (r.at + 3) & ~3
        if ty in (3, 4, 19): interp = ' interpolation %d' % r.i()
        keys = keyframes(r, 'track', ty=ty)
    elif ty in (3, 4, 19): interp = ' interpolation 0'
    head = ' track %d %s %d %d %d visible %d enabled %d%s%s' % (ty, name, bi, tr, once, vis, en,
                                                                 (' link %d' % link) if link is not None else '', interp)
    return [head] + curves + [l for s in reversed(subs) for l in s] + keys + [' end']
p = chunk(b'ACRV')
for i in range(u32(p + 4)):
    out.append('slot %d' % i)
    rec = u32(p + 8 + 4 * i)
    if rec: out += curve_body(R(rec + 8), text(rec))
p = chunk(b'SEQN')
for i in range(u32(p + 4)):
    out.append('sequence slot %d' % i)
    rec = u32(p + 8 + 4 * i)
    if not rec: continue
    r = R(rec)
    name = r.t(); loop = r.i(); sp = r.h(); spt = r.i(); ln = r.f(); r.at -= 4; lh = r.h()
    xo = struct.pack('>f', float(r.i())).hex(); yo = struct.pack('>f', float(r.i())).hex(); vo = r.h(); wi = r.h(); he = r.h()
    out.append('%s %d %s %d %s %s %s %s %s %s' % (name, loop, sp, spt, lh, xo, yo, vo, wi, he))
    msgs = keyframes(r, 'msg', ln)
    out += msgs
    tracks = [track(r) for _ in range(r.w())]
    for t in reversed(tracks): out += t
    for _ in range(r.w()): r.w(); r.w()
    out += keyframes(r, 'moment', ln)
print('\n'.join(out))
)PY";

// Checks the loaded tables twice: first chosen values against the manifest, then the whole dump
// against an independent reading of the same image. The second check covers fields that the first
// doesn't name.
TEST_F(SequenceChunk, ReadBackEqualsManifestAndPython) {
    ASSERT_TRUE(kvtest::LoadGame(kManifest)) << gamedata::g_GameData.loadError;
    // The manifest's values.
    ASSERT_EQ(g_AnimCurveManager.SlotCount(), 3) << "the group track's curve takes the chunk's empty slot";
    // Slots 0 and 2 both hold an ac_one; the search returns the lower one.
    EXPECT_EQ(AnimCurve_Find("ac_one"), 0);
    EXPECT_TRUE(AnimCurve_Exists(1));
    EXPECT_FALSE(AnimCurve_Exists(3));
    EXPECT_EQ(AnimCurve_Name(1), nullptr) << "a track's curve has no name";
    // The curve in slot 0 came from the chunk and counts as an asset; the one in slot 1 was made
    // for a track and doesn't, although it is listed with the others below.
    EXPECT_TRUE(g_AnimCurveManager.GetCurveFromID(0)->m_isAsset);
    EXPECT_FALSE(g_AnimCurveManager.GetCurveFromID(1)->m_isAsset);
    std::vector<int> curves, sequencesListed;
    AnimCurve_List(curves);
    EXPECT_EQ(curves, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Sequence_Find("seq_b"), 2);
    EXPECT_EQ(Sequence_Find("spr_box"), -1) << "a sprite's own sequence stays out of the table";
    // Slot 1 is the null entry and slot 3 is past the end of the table; neither counts as
    // existing.
    EXPECT_FALSE(Sequence_Exists(1));
    EXPECT_FALSE(Sequence_Exists(3));
    EXPECT_EQ(Sequence_Name(-1), nullptr);
    Sequence_List(sequencesListed);
    EXPECT_EQ(sequencesListed, (std::vector<int>{0, 2}));
    CSequence* a = g_SequenceManager.GetSequenceFromID(0);
    EXPECT_TRUE(a->m_isAsset);
    EXPECT_EQ(a->m_length, 60.0f);
    EXPECT_EQ(a->m_xorigin, -3.0f);
    EXPECT_EQ(a->m_width, 320.0f);
    // The manifest has three message records, but two of them are at frame 59.9. The first of
    // those is kept, although it has no channels, and the later one is dropped.
    ASSERT_EQ(a->m_pMessageEventKeyframes->getKeyframeCount(), 2);
    // A frame snaps when it lies less than 0.0002 below the length: 59.9999 is above 59.9998 and
    // becomes 60, while 59.9 stays. The store is sorted, so the snapped keyframe, written first,
    // ends up second.
    EXPECT_EQ(a->m_pMessageEventKeyframes->m_keyframes[1]->m_key, 60.0f) << "59.9999 snaps to the length";
    EXPECT_EQ(a->m_pMessageEventKeyframes->m_keyframes[0]->m_key, 59.9f);
    EXPECT_EQ(a->m_pMessageEventKeyframes->m_keyframes[1]->m_channels.at(0)->m_messages.size(), 1u)
        << "the later record of a channel replaces the earlier";
    // Counts the top level only; the children of the group and of the clip mask are not included.
    EXPECT_EQ(a->GetNumTracks(), 11);
    EXPECT_EQ(a->m_tracks.first->m_type, eSTT_ClipMask) << "tracks come out in reverse";
    // The reversed order puts the nested sequence before the instance track, so seq_b gives ob_a,
    // index 0, first. The instance track then adds ob_b, index 1, and its own ob_a isn't listed
    // again.
    EXPECT_EQ(a->GetObjectIDs(), (std::vector<int32_t>{0, 1})) << "seq_b's object, then inst's";
    // The Python reading of the bytes.
    char path[] = "/tmp/kvseqchunkXXXXXX";
    // mkstemp creates the file to reserve a unique name. The descriptor isn't needed after that,
    // since the stream opens the file by its path.
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file is closed before Python opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(kvtest::LoadedGameImage().data()),
               std::streamsize(kvtest::LoadedGameImage().size()));
    const kvtest::PythonResult py = kvtest::RunPython(kReader, "", {path}, true);
    // Removed before the status is checked, because a failed ASSERT leaves the test at once and
    // would leave the file behind.
    std::remove(path);
    ASSERT_EQ(py.status, 0) << py.out;
    // The track's own curve is only in the object dump: Python lists it inside its track.
    std::string ours = DumpTables();
    // The group track's curve as slot 1 prints it: no name, type 0, 16 iterations and the points
    // (0, 0) and (1, 1) with zero handles; 3f800000 is 1.0.
    const std::string ownCurve =
        "curve - 1\n channel 'c' 0 16 00000000 00000000 00000000 00000000 00000000 "
        "00000000 3f800000 3f800000 00000000 00000000 00000000 00000000\n";
    // Fatal, because the erase below would be given npos as its position and throw.
    ASSERT_NE(ours.find(ownCurve), std::string::npos) << ours;
    // Removes the first occurrence, which is the one under slot 1, as the curve table is printed
    // before the tracks. The slot heading stays and matches the empty slot that Python sees; the
    // second copy inside the track stays as well.
    ours.erase(ours.find(ownCurve), ownCurve.size());
    EXPECT_EQ(ours, py.out);
}

TEST_F(SequenceChunk, PrepareBindsEventsAndMoments) {
    ASSERT_TRUE(kvtest::LoadGame(kManifest)) << gamedata::g_GameData.loadError;
    CSequence* a = g_SequenceManager.GetSequenceFromID(0);
    // The manifest names two events, but only the create function exists, so the load records just
    // that one.
    ASSERT_EQ(a->m_eventFunctions.size(), 1u) << "a name no function has binds nothing";
    ASSERT_TRUE(Sequence_Prepare());
    // Tells whether a value holds a method. The tests run from left to right, so a missing value
    // or a null object gives false instead of being dereferenced.
    auto isMethod = [](const RValue* v) {
        return v && (v->kind & KIND_MASK) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_SCRIPTREF;
    };
    EXPECT_TRUE(isMethod(a->FindValue("event_create")));
    // event_step names a function that doesn't exist, and the other two events aren't in the
    // manifest. All three must still be present as members, with the value -1.
    for (const char* unbound : {"event_step", "event_destroy", "event_broadcast_message"}) {
        const RValue* v = a->FindValue(unbound);
        ASSERT_NE(v, nullptr) << unbound;
        EXPECT_EQ(REAL_RValue_Ex(v), -1.0) << unbound;
    }
    const auto& moments = a->m_pMomentKeyframes->m_keyframes;
    // The third moment, at frame 30, has no channels, so only the first two are asked for a key.
    ASSERT_EQ(moments.size(), 3u);
    EXPECT_TRUE(isMethod(moments[0]->FirstKey()->FindValue("event")));
    // A name that can't be resolved leaves -1 in the event member, as with the sequence's own
    // events, and preparing still succeeds.
    EXPECT_EQ(REAL_RValue_Ex(moments[1]->FirstKey()->FindValue("event")), -1.0);
    EXPECT_FALSE(moments[1]->FirstKey()->m_functionName) << "the name goes, found or not";
    // Collects several times before asking whether the method is still live, so one that nothing
    // kept would be gone by then.
    for (int i = 0; i < 3; ++i) DoFullGC();
    EXPECT_TRUE(IsLive(moments[0]->FirstKey()->FindValue("event")->pObj)) << "a bound method lives with its key";
    // The unbound methods are the method cache's roots for the whole game: let them go.
    RemoveGlobalObject(a->FindValue("event_create")->pObj);
    RemoveGlobalObject(moments[0]->FirstKey()->FindValue("event")->pObj);
}

// A fault names the chunk and the offset, and nothing is read outside the image.
// A moment channel record carries its name word only when its count is
// above 0; a negative count, like 0, makes an 8-byte record.
TEST_F(SequenceChunk, AMomentRecordWithANegativeCountHasNoNameWord) {
    std::vector<uint32_t> w(1, 0);  // offset 0: no text there
    // A byte offset: the record starts right after the single zero word, so no real reference in
    // this image is 0.
    const uint32_t record = 4;
    // Gives the bits of a float as a word, so that the whole record can be written as one list of
    // words.
    auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    // name, loop, speed, speed type, length, origin, volume, size; no
    // messages, tracks or pairs; two moment keyframes.
    for (uint32_t v : {0u, 0u, f(30), 0u, f(10), 0u, 0u, f(1), 0u, 0u, 0u, 0u, 0u, 2u}) w.push_back(v);
    // Frame, length, stretch, disabled and channel count, then a channel record of channel 0 with
    // count -1. No name word follows, so the next keyframe starts directly after the count; a
    // loader that read a name here would take the bits of 2.0 as a reference.
    for (uint32_t v : {f(1), 0u, 0u, 0u, 1u, 0u, uint32_t(-1)}) w.push_back(v);
    // The second keyframe adds seven words before its reference. With 1 + 14 + 7 = 22 words so
    // far, the reference gets index 29.
    const size_t nameAt = w.size() + 7;  // the reference word below
    for (uint32_t v : {f(2), 0u, 0u, 0u, 1u, 0u, 1u}) w.push_back(v);
    w.push_back(0);  // the name reference, set below
    // The text comes right after the reference, at word 30, which is byte 120.
    const uint32_t text = uint32_t(w.size() * 4);
    // In little-endian order the word holds the two letters and then two zero bytes, which end the
    // string.
    w.push_back(0x00006E66);  // "fn"
    w[nameAt] = text;
    std::vector<uint8_t> image(w.size() * 4);
    std::memcpy(image.data(), w.data(), image.size());
    auto* s = new CSequence();
    Keep(s);
    // The return value is the offset where reading stopped. It equals the start of the text only
    // if the first moment record took 8 bytes and the second 12.
    EXPECT_EQ(LoadSequence(s, image.data(), uint32_t(image.size()), record), text);
    const auto& moments = s->m_pMomentKeyframes->m_keyframes;
    ASSERT_EQ(moments.size(), 2u);
    EXPECT_FALSE(moments[0]->FirstKey()->m_functionName);
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE(moments[1]->FirstKey()->m_functionName);
    EXPECT_EQ(*moments[1]->FirstKey()->m_functionName, "fn");
}

// Spoils one word at a time in an otherwise valid image and checks that the load fails with the
// expected message and chunk name.
TEST_F(SequenceChunk, FaultsFailTheLoad) {
    std::vector<uint8_t> good = kvpack::WriteGame(kvtest::ReadTestManifest(kManifest, "."));
    // ChunkAt gives the start of a chunk's data, where the second word is the slot count and the
    // table of record offsets begins at byte 8. A result of 0 means there is no such chunk, hence
    // the checks.
    const uint32_t seqn = kvtest::ChunkAt(good, "SEQN"), acrv = kvtest::ChunkAt(good, "ACRV");
    ASSERT_NE(seqn, 0u);
    ASSERT_NE(acrv, 0u);
    // Returns a reference into the image, so the same helper reads a word and overwrites it.
    auto word = [](std::vector<uint8_t>& image, uint32_t at) -> uint32_t& {
        return *reinterpret_cast<uint32_t*>(&image[at]);
    };
    // Taken from the unspoiled image: the offsets of the records in slot 0 of both tables, that is
    // seq_a and the first ac_one.
    const uint32_t record = word(good, seqn + 8), curve = word(good, acrv + 8);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        std::string message;
    };
    // The counts are large enough to wrap when multiplied: 0x40000000 slots of 4 bytes, or
    // 0x10000000 curve channels of 16 bytes, come to 0 in 32 bits. The record offset is still
    // inside the image but leaves only 8 bytes for the record. The lambdas capture by reference,
    // so the list must not outlive the locals above it.
    const std::vector<Case> cases = {
        {"slot count", [&](auto& im) { word(im, seqn + 4) = 0x40000000; }, "sequence count runs past the chunk"},
        {"record offset", [&](auto& im) { word(im, seqn + 8) = uint32_t(im.size() - 8); },
         "sequence record runs past the end of the image"},
        {"name reference", [&](auto& im) { word(im, record) = 0xFFFFFFF0u; }, "text reference outside the image"},
        {"message count", [&](auto& im) { word(im, record + 0x28) = 0x7FFFFFFF; },
         "keyframe count runs past the end of the image"},
        {"track type",
         [&](auto& im) {
             // The first track's type name: a reference to the sequence's own name.
             uint32_t at = record + 0x2C;
             // The message count is at 0x28, and its keyframe records start at the next word.
             const uint32_t messages = word(im, at - 4);
             (void)messages;
             // Walk the two message keyframes: head, channel records.
             for (int k = 0; k < 3; ++k) {
                 // The channel count is the fifth word of a keyframe's 20-byte head. Three heads
                 // are walked because the image still holds both records at frame 59.9; the second
                 // is dropped only on loading.
                 const uint32_t channels = word(im, at + 16);
                 at += 20;
                 // A message channel record is its channel, a count and that many text references,
                 // so a record with two messages takes 8 + 4 * 2 = 16 bytes.
                 for (uint32_t c = 0; c < channels; ++c) at += 8 + 4 * word(im, at + 4);
             }
             // After the messages comes the track count, and the first track's type name is the
             // word after it. The replacement is a valid text reference, so the load gets past the
             // reference check and fails on the unknown class.
             word(im, at + 4) = word(im, record);  // type name := "seq_a"
         },
         "names no track class"},
        {"curve channels", [&](auto& im) { word(im, curve + 8) = 0x10000000; },
         "curve channel count runs past the end of the image"},
        {"curve slot count", [&](auto& im) { word(im, acrv + 4) = 0xFFFFFFFFu; }, "curve count runs past the chunk"},
    };
    for (const Case& c : cases) {
        // Each case starts from a new copy, so a fault never carries over into the next one.
        std::vector<uint8_t> image = good;
        c.spoil(image);
        EXPECT_FALSE(kvtest::ReadGameImage(image)) << c.what;
        const std::string& error = gamedata::g_GameData.loadError;
        // Searches for a part of the message only, since the full text also carries the chunk and
        // the offset.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(
            error.find(c.what == std::string("curve channels") || c.what == std::string("curve slot count") ? "ACRV"
                                                                                                            : "SEQN"),
            std::string::npos)
            << c.what << ": " << error;
        // Releases whatever the failed load had already built, so the next case starts with empty
        // game data.
        gamedata::GameData_Free();
    }
}

}  // namespace
