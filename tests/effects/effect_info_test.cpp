// Filter and effect descriptions: JSON into descriptions (a table of cases,
// errors included), the naming rules and "<name>_info" globals, and the FEDS
// chunk kvpack writes, read back by the loader and damaged.
#include <cstring>
#include <string>
#include <vector>

#include "runtime/effects/effect_info.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "tests/effects/effects_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tools/kvpack/manifest.h"

namespace {

using fxtest::EffectsGame;
using fxtest::ErrorOf;

// What the debug console received while `f` ran.
template <class F>
std::string DebugOf(F f) {
    // Declared before `restore`, so it is destroyed after it: `dbg_csol` is already back on the
    // old console when this one goes away.
    kvtest::CaptureConsole console;
    // The destructor puts the console back however `f` leaves, by return or by exception, so a
    // failing case cannot leave `dbg_csol` pointing at a dead local.
    struct Restore {
        tagIConsole* saved = dbg_csol;
        ~Restore() { dbg_csol = saved; }
    } restore;
    dbg_csol = &console;
    f();
    return console.text;
}

// Flattens a parameter's values into one string so that a table row can hold the expected result:
// "none" when the JSON gave nothing usable, otherwise numbers first, then texts, separated by
// spaces.
std::string Values(const EffectParamValues& v) {
    if (!v.present) return "none";
    std::string out;
    // std::to_string writes six decimals and four characters are kept, so 0.5 becomes "0.50". The
    // format suits values from 0 up to 9.99; 10 would read "10.0".
    for (double d : v.numbers) out += (out.empty() ? "" : " ") + std::to_string(d).substr(0, 4);
    for (const std::string& t : v.texts) out += (out.empty() ? "" : " ") + t;
    return out;
}

using Descriptions = EffectsGame;

TEST_F(Descriptions, ParametersFromJson) {
    ASSERT_TRUE(LoadWith("{}", {}));
    // Lists are fitted to elements times arraysize: 2 x 3 gives six values, so four defaults are
    // followed by two zeros, while a third value for two ints is dropped. A bare number counts
    // only when there is one element. Ints lose their fraction (7.9 gives 7), bools become 0 or 1,
    // and a bool's min comes out as zeros whatever was given. An unknown or absent type gives 0
    // and no values.
    const struct {
        const char* param;  // one parameter object
        int type;
        const char* defaults, *min, *max;
        // Set only for samplers: the same "filter" option on a float leaves both false, and an
        // unknown word such as "mirror" is passed over.
        bool repeat, filter;
    } cases[] = {
        {R"({"type": "float", "elements": 2, "arraysize": 3, "defaults": [1, 2, 3, 4]})", 1, "1.00 2.00 3.00 4.00 0.00 0.00", "none", "none", false, false},
        {R"({"type": "float", "elements": 1, "default": 0.5})", 1, "0.50", "none", "none", false, false},
        {R"({"type": "float", "elements": 1, "defaults": 0.5})", 1, "0.50", "none", "none", false, false},
        {R"({"type": "float", "elements": 4, "default": 0.5})", 1, "none", "none", "none", false, false},
        {R"({"type": "int", "elements": 2, "defaults": [7.9, 8, 9], "min": [1.5], "max": 3})", 2, "7.00 8.00", "1.00 0.00", "none", false, false},
        {R"({"type": "int", "elements": 1, "default": 3, "min": 1, "max": 9})", 2, "3.00", "1.00", "9.00", false, false},
        {R"({"type": "bool", "elements": 3, "defaults": [true, 0, 2], "min": [1, 1, 1]})", 3, "1.00 0.00 1.00", "0.00 0.00 0.00", "none", false, false},
        {R"({"type": "vec2", "elements": 2, "defaults": [1, 2], "min": [0, 0]})", 0, "none", "none", "none", false, false},
        {R"({"elements": 1, "default": 1})", 0, "none", "none", "none", false, false},
        {R"({"type": "sampler", "elements": 1, "default": "spr_noise", "options": "repeat|filter"})", 4, "spr_noise", "none", "none", true, true},
        {R"({"type": "sampler", "elements": 1, "options": "filter|mirror"})", 4, "none", "none", "none", false, true},
        {R"({"type": "float", "elements": 1, "options": "filter"})", 1, "none", "none", "none", false, false},
        {R"({"type": "float", "elements": 0, "defaults": [1]})", 1, "none", "none", "none", false, false},
    };
    for (const auto& c : cases) {
        EffectInfo info;
        info.SetupFromJson((std::string(R"({"name": "f", "type": "filter", "parameters": [)") + c.param + "]}").c_str());
        // An ASSERT, since the checks below index params[0]; a failure here ends the whole table,
        // not just this row.
        ASSERT_EQ(info.params.size(), 1u) << c.param;
        const EffectParameterInfo& p = info.params[0];
        EXPECT_EQ(p.type, c.type) << c.param;
        EXPECT_EQ(Values(p.defaults), c.defaults) << c.param;
        EXPECT_EQ(Values(p.min), c.min) << c.param;
        EXPECT_EQ(Values(p.max), c.max) << c.param;
        EXPECT_EQ(p.repeat, c.repeat) << c.param;
        EXPECT_EQ(p.filter, c.filter) << c.param;
    }
}

TEST_F(Descriptions, KindsNamesAndErrors) {
    ASSERT_TRUE(LoadWith("{}", {}));
    EffectInfo filter;
    // The scriptname "x" is there to be ignored: for a filter the target is still built from the
    // name.
    filter.SetupFromJson(R"({"name": "blur", "displayname": "Blur", "type": "filter", "scriptname": "x",
        "parameters": [{"name": "g_R", "displayname": "Radius", "type": "float", "elements": 1,
                        "convertValueToTimeModulated": 2.5}]})");
    EXPECT_EQ(filter.kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(filter.targetName, "blur_shader") << "a filter's shader follows its name";
    EXPECT_EQ(filter.displayName, "Blur");
    EXPECT_EQ(filter.params[0].name, "g_R");
    EXPECT_EQ(filter.params[0].displayName, "Radius");
    EXPECT_FLOAT_EQ(filter.params[0].timeModulation, 2.5f);

    EffectInfo effect;
    effect.SetupFromJson(R"({"name": "wave", "type": "effect", "scriptname": "sc_wave"})");
    EXPECT_EQ(effect.kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(effect.targetName, "sc_wave");

    EffectInfo nameless, noType, notObject, badParams;
    nameless.SetupFromJson(R"({"type": "filter"})");
    EXPECT_EQ(nameless.kind, EFFECT_KIND_FILTER);
    EXPECT_FALSE(nameless.targetName) << "no name, no shader";
    noType.SetupFromJson(R"({"name": "n", "parameters": {"a": 1}})");
    EXPECT_EQ(noType.kind, EFFECT_KIND_NONE);
    EXPECT_TRUE(noType.params.empty()) << "parameters that are no list";
    // A list is valid JSON but no object: it raises no error and leaves the description unset,
    // unlike the unparsable texts further down.
    EXPECT_EQ(ErrorOf([&] { notObject.SetupFromJson("[1, 2]"); }), "");
    EXPECT_FALSE(notObject.name);

    // Of the three entries, 3 and "x" are no objects. Each costs one console line and is left out,
    // and the object between them is kept, so one bad entry does not discard its neighbours.
    const std::string lines = DebugOf([&] {
        badParams.SetupFromJson(R"({"name": "m", "type": "filter", "parameters": [3, {"name": "a"}, "x"]})");
    });
    ASSERT_EQ(badParams.params.size(), 1u);
    EXPECT_EQ(badParams.params[0].name, "a");
    EXPECT_EQ(lines, "Malformed parameter in filter/effect m\nMalformed parameter in filter/effect m\n");

    // "null" belongs with the broken texts: it is expected to report a parse error although it is
    // well-formed JSON.
    for (const char* text : {"{\"name\": ", "null", "", "{\"a\" 1}"}) {
        EffectInfo broken;
        // rfind with position 0 can match only at the start, so this tests for a prefix and leaves
        // the rest of the message open.
        EXPECT_EQ(ErrorOf([&] { broken.SetupFromJson(text); }).rfind("JSON parse error", 0), 0u) << text;
        EXPECT_EQ(broken.kind, EFFECT_KIND_NONE);
    }
}

TEST_F(Descriptions, NamingRulesAndInfoGlobals) {
    ASSERT_TRUE(LoadWith("{}", {}));
    // Kind 2 (effect) needs "effect_" or "_effect_" at the front, and the target is then the name
    // itself. Everything else is kind 1 (filter) with "_shader" appended; "effectglow" shows that
    // the underscore matters.
    const struct {
        const char* name;
        int kind;
        const char* target;
    } rules[] = {{"effect_glow", 2, "effect_glow"}, {"_effect_wave", 2, "_effect_wave"},
                 {"glow", 1, "glow_shader"},        {"effectglow", 1, "effectglow_shader"},
                 {"_filter_blur", 1, "_filter_blur_shader"}};
    for (const auto& r : rules) {
        auto info = g_EffectsManager.GetEffectInfo(r.name);
        EXPECT_EQ(info->kind, r.kind) << r.name;
        EXPECT_EQ(info->targetName, r.target) << r.name;
        EXPECT_EQ(info->name, r.name);
        EXPECT_TRUE(info->params.empty());
        // Compares the shared pointers, not their contents: a second lookup must return the very
        // same object.
        EXPECT_EQ(g_EffectsManager.GetEffectInfo(r.name), info) << "kept under its name";
    }

    // A global "<name>_info" with JSON text, read once per name.
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, "shine_info");
    g_pGlobal->Add(slot, R"({"name": "shine", "type": "effect", "scriptname": "sc_shine"})", 0);
    std::shared_ptr<const EffectInfo> shine;
    const std::string line = DebugOf([&] { shine = g_EffectsManager.GetEffectInfo("shine"); });
    EXPECT_EQ(line, "Info string found for filter/effect \"shine\":\n"
                    R"({"name": "shine", "type": "effect", "scriptname": "sc_shine"})"
                    "\n");
    EXPECT_EQ(shine->targetName, "sc_shine");
    // The global now describes a filter, but the name was already looked up. The next line expects
    // the old pointer and no console output, which shows that the text is not read again.
    g_pGlobal->Add(slot, R"({"name": "shine", "type": "filter"})", 0);
    EXPECT_EQ(DebugOf([&] { EXPECT_EQ(g_EffectsManager.GetEffectInfo("shine"), shine); }), "");

    // Unparsable text: the error, and the empty description stays.
    const int bad = Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, "dull_info");
    g_pGlobal->Add(bad, "{oops", 0);
    // DebugOf is on the inside only to keep the console lines out of the way; ErrorOf around it
    // receives the script error.
    EXPECT_EQ(ErrorOf([] { DebugOf([] { g_EffectsManager.GetEffectInfo("dull"); }); }).rfind("JSON parse error", 0), 0u);
    // The second lookup raises nothing, because the empty description was kept under the name by
    // the failed first one.
    EXPECT_EQ(g_EffectsManager.GetEffectInfo("dull")->kind, EFFECT_KIND_NONE);
    // A description of kind NONE yields no instance.
    EXPECT_EQ(g_EffectsManager.CreateNewEffectInstance("dull", false), nullptr);
}

// The FEDS chunk: kvpack writes what the manifest lists, the loader reads it
// (a later record of a name replaces an earlier one, and wins over a global).
const char* const kEffectsGame = R"({
  "effects": [
    {"name": "fx_round", "description": {"name": "fx_round", "type": "effect", "scriptname": "sc_first"}},
    {"name": "fx_round", "description": {"name": "fx_round", "type": "effect", "scriptname": "sc_ctor",
       "parameters": [{"name": "g_Amount", "type": "float", "elements": 1, "default": 0.25},
                      {"name": "g_Tint", "type": "float", "elements": 4, "defaults": [1, 0.5, 0, 1]}]}},
    {"name": "fx_text", "description": "{\"name\": \"fx_text\", \"type\": \"filter\"}"}],
  "scripts": ["sc_ctor"]
})";

// Reads and patches the written game image in place. Positions are byte offsets from the start of
// the file, not from the chunk.
class Feds : public EffectsGame {
protected:
    // Offset of the chunk's body: the length word sits four bytes before it, the record count four
    // bytes into it, and the record offsets follow from byte 8.
    uint32_t Chunk() const { return kvtest::ChunkAt(m_image, "FEDS"); }
    // Copied with memcpy because the image is a plain byte array, so reading through a uint32_t
    // pointer would break aliasing and perhaps alignment rules.
    uint32_t Word(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, &m_image[at], 4);
        return v;
    }
    void Put(uint32_t at, uint32_t v) { std::memcpy(&m_image[at], &v, 4); }
};

TEST_F(Feds, KvpackWritesWhatTheLoaderReads) {
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, "fx_round_info");
    ASSERT_TRUE(LoadWith(kEffectsGame, {"kvl_Script_sc_ctor"})) << gamedata::g_GameData.loadError;
    // Set before the first lookup of fx_round, as a lookup is kept; the checks that follow then
    // show the chunk's record being chosen over this text.
    g_pGlobal->Add(slot, R"({"name": "other", "type": "filter"})", 0);
    auto round = g_EffectsManager.GetEffectInfo("fx_round");
    EXPECT_EQ(round->targetName, "sc_ctor") << "the later record";
    ASSERT_EQ(round->params.size(), 2u);
    EXPECT_EQ(Values(round->params[1].defaults), "1.00 0.50 0.00 1.00");
    EXPECT_EQ(g_EffectsManager.GetEffectInfo("fx_text")->targetName, "fx_text_shader") << "a text written as given";

    const uint32_t feds = Chunk();
    ASSERT_NE(feds, 0u);
    // Both fx_round records are in the file, so duplicates are resolved while loading and not by
    // kvpack.
    EXPECT_EQ(Word(feds + 4), 3u) << "three records";
}

TEST_F(Feds, DamagedChunksFailTheLoad) {
    // The steps of LoadWith are taken apart here, so that the image can be altered between writing
    // and loading.
    SetCode({"kvl_Script_sc_ctor"});
    Write(kEffectsGame);
    const std::vector<uint8_t> good = m_image;
    const uint32_t feds = Chunk(), length = Word(feds - 4);
    // File offset of the first record, which is a pair of words: the offset of the name, then that
    // of the description text.
    const uint32_t record = Word(feds + 8);
    // The body has an 8-byte header, so (length - 8) / 4 is the most offsets that fit and one more
    // must fail; with a length of 24 that is 5. The count 0x40000000 times 4 wraps to 0 in 32
    // bits, so it catches a size check done in that width. A record takes 8 bytes, so one starting
    // 4 bytes before the end does not fit, and offset 4 lies ahead of the chunk.
    const struct {
        uint32_t at, value;
        const char* error;
    } cases[] = {
        {feds + 4, 0x40000000u, "effect record count exceeds the chunk"},
        {feds + 4, (length - 8) / 4 + 1, "effect record count exceeds the chunk"},
        {feds + 8, feds + length - 4, "effect record lies outside the chunk"},
        {feds + 8, 4, "effect record lies outside the chunk"},
        {record, uint32_t(good.size()) + 16, "effect record text does not end inside the file"},
        {record + 4, uint32_t(good.size()) - 1, "effect record text does not end inside the file"},
    };
    for (const auto& c : cases) {
        // Every case starts from the undamaged copy, so exactly one fault is tested at a time.
        m_image = good;
        Put(c.at, c.value);
        // Without this the last byte could be a zero and end the text properly; with 'x' there is
        // no terminator before the end of the file.
        if (c.at == record + 4) m_image.back() = 'x';  // a text running to the end
        EXPECT_FALSE(LoadImage()) << c.error;
        EXPECT_NE(gamedata::g_GameData.loadError.find(c.error), std::string::npos) << gamedata::g_GameData.loadError;
    }
    // A record without a name is skipped; the others load.
    m_image = good;
    // Name offset 0 marks a record without a name. This is the first fx_round record, so fx_text
    // is untouched.
    Put(record, 0);
    ASSERT_TRUE(LoadImage()) << gamedata::g_GameData.loadError;
    EXPECT_EQ(g_EffectsManager.GetEffectInfo("fx_text")->kind, EFFECT_KIND_FILTER);
}

// All three bad entries must appear in a single exception, so reading goes on past the first
// problem and gathers the messages.
TEST(FedsManifest, EntriesNeedANameAndADescription) {
    const char* manifest = R"({"effects": [{"description": {"type": "filter"}}, {"name": "x", "description": 5},
                                           {"name": "y"}]})";
    try {
        kvpack::ReadManifest(manifest, ".", kvpack::LinkTable{});
        FAIL() << "accepted";
    } catch (const kvpack::ManifestError& e) {
        const std::string what = e.what();
        EXPECT_NE(what.find("an effect needs a name"), std::string::npos) << what;
        EXPECT_NE(what.find("\"x\": a description is an object or a text"), std::string::npos) << what;
        EXPECT_NE(what.find("\"y\": a description is an object or a text"), std::string::npos) << what;
    }
}

// Builds a minimal file by hand. The body starts at byte 4, yet the offsets stored in it count
// from the start of the file.
TEST(FedsParse, ChecksAgainstChunkAndFile) {
    // [FEDS body: 0, count 1, record offset 20] [record: name 28, text 31] "ab\0" "{}\0"
    std::vector<uint8_t> file(40, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&file[at], &v, 4); };
    put(8, 1);
    put(12, 20);
    put(20, 28);
    put(24, 31);
    // Six bytes are given explicitly, as the literal holds a zero in the middle; both terminators
    // are copied.
    std::memcpy(&file[28], "ab\0{}\0", 6);
    std::vector<EffectDefRecord> out;
    std::string error;
    // The 24 bytes cover 4 to 28, ending exactly behind the record. The texts begin at 28, so they
    // need to lie inside the file but not inside the chunk.
    ASSERT_TRUE(EffectDefs_Parse(file.data() + 4, 24, file.data(), file.size(), &out, &error)) << error;
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "ab");
    EXPECT_EQ(out[0].json, "{}");
    // Four bytes cannot hold the header with its count.
    EXPECT_FALSE(EffectDefs_Parse(file.data() + 4, 4, file.data(), file.size(), &out, &error));
    // 4 + 60 is 64, beyond the 40 bytes of the file.
    EXPECT_FALSE(EffectDefs_Parse(file.data() + 4, 60, file.data(), file.size(), &out, &error)) << "past the file";
    // Twelve bytes end at 16: the count and the one offset fit, but the record at 20 does not.
    EXPECT_FALSE(EffectDefs_Parse(file.data() + 4, 12, file.data(), file.size(), &out, &error)) << "record past the chunk";
    // The earlier success left one record in `out`, so a failed parse must also empty it.
    EXPECT_TRUE(out.empty());
}

}  // namespace
