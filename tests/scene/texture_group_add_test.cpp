// texturegroup_add and texturegroup_delete: sources checked before anything
// is made, definitions from JSON text and from structs (frames, box,
// nine-slice, messages and frame timing, collision masks), the problems
// reported or raised, deletion, and pages loaded from files and buffers.
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/gamelib/resource_functions_texture.h"
#include "tests/support/loaded_game.h"
#include "tests/support/texture_group_fixture.h"

namespace {

using texgrouptest::Call;
using texgrouptest::ErrorOf;
using texgrouptest::V;

// The tests call the script functions through Call, then read the outcome from the sprite table,
// the texture table and the group records. Failure reaches them by two routes: an error that is
// raised ends the call and comes back as a string from ErrorOf, while a milder problem is written
// to dbg.text and the call carries on. SetUp writes the page files, Add names them as sources, and
// SpriteOf fetches the sprite that came of it. Groups stay in the table after a call, so tests
// that loop over cases give each group a new name, since a name already in use raises.
class TextureGroupAdd : public texgrouptest::TextureGroupFixture {
protected:
    // Two page files in the save area and the bundle: "a.png" and "pages/b.png".
    void SetUp() override {
        // The base set-up has to come first, as the two writes below take their paths from
        // m_folders.
        TextureGroupFixture::SetUp();
        WritePng(m_folders.save + "a.png", 0xFF0000FFu);
        WritePng(m_folders.game + "pages/b.png", 0xFF00FF00u);
    }
    // texturegroup_add over the two page files; the error it raises ("" none).
    std::string Add(const char* name, const std::string& definition) {
        // The order of the sources is the order of the group's textures: tp 0 in a frame means
        // a.png and tp 1 means pages/b.png.
        return ErrorOf([&] { Call("texturegroup_add", {name, V::Array({"a.png", "pages/b.png"}), definition}); });
    }
    // The sprite the group made under that name.
    static CSprite& SpriteOf(const char* name) {
        const int index = Sprite_Find(name);
        // EXPECT rather than ASSERT, because a fatal gtest assertion needs a function that returns
        // void.
        EXPECT_GE(index, 0) << name;
        return *Sprite_Data(index);
    }
    // A one-sprite definition: {"sprites": {"s": {<members>}}}.
    static std::string One(const std::string& members) { return R"({"sprites": {"s": {)" + members + "}}}"; }
    // Widens the mask bytes to int, so they compare with the plain number lists of the cases and a
    // mismatch prints as numbers rather than characters.
    static std::vector<int> MaskBytes(const CSprite& s, int mask) {
        const CMask& m = s.m_pMasks[mask];
        return std::vector<int>(m.pMask, m.pMask + m.size);
    }
    // A member rather than a local of the deletion test, so the chunk bytes that the game-data
    // group was loaded from outlast the test body and the fixture's TearDown.
    kvtest::SChunkImage m_chunk;
};

TEST_F(TextureGroupAdd, FramesDefaultToTheFirstPageAndTheWholeSprite) {
    // The four elements give three frames: {} takes all the defaults, the second sets most
    // members, 5 is not a struct and gives no frame, and the one with tp 9 keeps its frame but
    // falls back to the first page.
    ASSERT_EQ(Add("grp", One(R"("width": 32, "height": 16, "xoffset": 3,
        "frames": [{}, {"tp": 1, "x": 2, "y": 4, "w": 8, "h": 6, "x_offset": 1, "crop_width": 7}, 5, {"tp": 9}])")),
              "");
    int index = -1;
    // Looked up as "GRP" although it was added as "grp": group names match without regard to case.
    const STextureGroupInfo* g = Group("GRP", &index);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(TextureGroupInfo_IsScriptGroup(g));
    ASSERT_EQ(g->m_numTextures, 2);
    EXPECT_EQ(std::string(g->m_ppFilePaths[0]), m_folders.save + "a.png");
    EXPECT_EQ(std::string(g->m_ppFilePaths[1]), m_folders.game + "pages/b.png");
    for (int t = 0; t < 2; ++t) {
        // Read with the NoLoad lookup, since the point is to see the table entry while it still
        // has no texture.
        const RTexture* e = GR_Texture_Get_NoLoad(g->m_pTextures[t]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->texture, nullptr) << "no pixels until loaded";
        EXPECT_EQ(e->fileIndex, -2);
        EXPECT_EQ(e->groupIndex, index);
    }
    ASSERT_EQ(g->m_numSprites, 1);
    const CSprite& s = SpriteOf("s");
    // The group records its sprites by index in the sprite table.
    EXPECT_EQ(g->m_pSprites[0], s.m_index);
    ASSERT_EQ(s.m_numFrames, 3) << "the non-struct element is skipped";
    EXPECT_EQ(s.m_pSequence, nullptr) << "no messages and no frame timing: no sequence";
    const VXTPageEntry& a = *s.m_ppTPE[0];
    EXPECT_EQ(a.texturePage, g->m_pTextures[0]);
    // An empty frame covers the whole 32 x 16 sprite: position and offsets are 0, and size, crop
    // and original size all come from the sprite.
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.w, a.h, a.xOffset, a.yOffset, a.cropWidth, a.cropHeight, a.originalWidth,
                                a.originalHeight}),
              std::vector<int>({0, 0, 32, 16, 0, 0, 32, 16, 32, 16}));
    const VXTPageEntry& b = *s.m_ppTPE[1];
    EXPECT_EQ(b.texturePage, g->m_pTextures[1]);
    // crop_height is not given, so it falls back to the sprite's height of 16 and not to the
    // frame's own h of 6.
    EXPECT_EQ(std::vector<int>({b.x, b.y, b.w, b.h, b.xOffset, b.cropWidth, b.cropHeight}),
              std::vector<int>({2, 4, 8, 6, 1, 7, 16}));
    EXPECT_EQ(s.m_ppTPE[2]->texturePage, g->m_pTextures[0]) << "a tp outside the group is skipped";
    EXPECT_NE(dbg.text.find("sprite \"s\" frame tp 9 is outside the group's 2 textures"), std::string::npos);
    // The entry's address, passed as an integer, leads back to the texture index of its page.
    EXPECT_EQ(GR_Texture_IndexFromValue(intptr_t(s.m_ppTPE[1])), g->m_pTextures[1]) << "entries are registered";
    EXPECT_EQ(s.m_xOrigin, 3);
    EXPECT_EQ(s.m_colCheck, SPRITE_MASK_BOX);
    EXPECT_EQ(s.m_pNineSlice, nullptr);
}

// Right and bottom default to the last pixel, so 32 x 16 gives 31 and 15. Edges given the wrong
// way round are swapped: left 20 with right 4 becomes 4 to 20. The last case has no width; its
// expected -2 and 0 fit a right edge of -2 swapped with a left of 0, while the fractional top of
// 1.5 is kept.
TEST_F(TextureGroupAdd, BoundingBoxDefaultsAndOrder) {
    struct Case {
        const char* members;
        tagVXRECT box;
    } cases[] = {
        {R"("width": 32, "height": 16)", {0, 0, 31, 15}},
        {R"("width": 32, "height": 16, "bbox_left": 20, "bbox_right": 4)", {4, 0, 20, 15}},
        {R"("height": 3, "bbox_top": 1.5)", {-2, 1.5f, 0, 2}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        const std::string name = "g" + std::to_string(n++);
        // Spelled out rather than built with One, which names its sprite "s" each time; here the
        // sprite shares the group's new name, so SpriteOf finds this case's sprite and not an
        // earlier one.
        ASSERT_EQ(Add(name.c_str(), R"({"sprites": {")" + name + R"(": {)" + c.members + "}}}"), "");
        const tagVXRECT& box = SpriteOf(name.c_str()).m_bbox;
        // Compared as whole vectors, so a failure prints all four edges together.
        EXPECT_EQ(std::vector<float>({box.left, box.top, box.right, box.bottom}),
                  std::vector<float>({c.box.left, c.box.top, c.box.right, c.box.bottom}));
    }
}

// Keys come out sorted by frame, whatever the order in the definition. In the first case "a" and
// "b" stand next to each other on frame 3 and share one key. In the second, "c" also names frame 3
// but another frame stands between, and it is dropped. In the third, 7 is skipped, a missing
// image_index becomes 0, and the second entry for frame 4 loses to the first. Without frame_info,
// each image gets a key of length 1 at its own number.
TEST_F(TextureGroupAdd, MessagesAndFrameTimingBuildTheSequence) {
    struct Key {
        float frame;
        std::vector<std::string> messages;
    };
    struct Case {
        const char* members;
        std::vector<Key> messages;
        std::vector<testsprites::FrameKey> frames;
    } cases[] = {
        {R"("frames": [{}, {}, {}, {}], "messages": [{"frame": 3, "message": "a"}, {"frame": 3, "message": "b"},
            {"frame": 1, "message": "c"}])",
         {{1, {"c"}}, {3, {"a", "b"}}},
         {{0, 1, 0}, {1, 1, 1}, {2, 1, 2}, {3, 1, 3}}},
        {R"("frames": [{}], "messages": [{"frame": 3, "message": "a"}, {"frame": 1, "message": "b"},
            {"frame": 3, "message": "c"}])",
         {{1, {"b"}}, {3, {"a"}}},
         {{0, 1, 0}}},
        {R"("frames": [{}, {}], "frame_info": [{"frame": 4, "duration": 2, "image_index": 1}, 7,
            {"frame": 0, "duration": 4}, {"frame": 4, "duration": 9, "image_index": 0}])",
         {},
         {{0, 4, 0}, {4, 2, 1}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        const std::string name = "g" + std::to_string(n++);
        ASSERT_EQ(Add(name.c_str(),
                      R"({"sprites": {")" + name + R"(": {"frame_speed": 12, "frame_type": 1, )" + c.members + "}}}"),
                  "");
        const CSprite& s = SpriteOf(name.c_str());
        ASSERT_NE(s.m_pSequence, nullptr);
        const sequences::CSequence& q = *s.m_pSequence;
        EXPECT_FALSE(q.m_name.has_value());
        EXPECT_EQ(q.m_loopMode, 1);
        EXPECT_EQ(q.m_playbackSpeed, 12);
        EXPECT_EQ(q.m_playbackSpeedType, 1);
        // The length is the number of frames, not the end of the timing: in the third case the
        // keys run to 4 + 2 = 6, yet the length is 2.
        EXPECT_EQ(q.m_length, float(s.m_numFrames));
        // Origin and size are copied from the sprite, and the volume is 1.
        EXPECT_EQ((std::vector<float>{q.m_xorigin, q.m_yorigin, q.m_volume, q.m_width, q.m_height}),
                  (std::vector<float>{float(s.m_xOrigin), float(s.m_yOrigin), 1, float(s.m_width),
                                      float(s.m_height)}));
        const auto& messages = q.m_pMessageEventKeyframes->m_keyframes;
        ASSERT_EQ(messages.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(messages[i]->m_key, c.messages[i].frame);
            EXPECT_EQ(messages[i]->m_length, 0);
            ASSERT_EQ(messages[i]->m_channels.size(), 1u);
            const sequences::CMessageEventKey* key = messages[i]->FirstKey();
            EXPECT_EQ(messages[i]->m_channels.begin()->first, 0);
            // The key is stored under channel 0, but its own m_channel holds the frame number: 3
            // for the messages of frame 3.
            EXPECT_EQ(key->m_channel, int(c.messages[i].frame));
            std::vector<std::string> texts;
            // Each message is an optional string; one without a value shows up as "(null)" in the
            // comparison.
            for (const auto& t : key->m_messages) texts.push_back(t.value_or("(null)"));
            EXPECT_EQ(texts, c.messages[i].messages);
        }
        ASSERT_EQ(q.GetNumTracks(), 1);
        const sequences::CSequenceSpriteFramesTrack* track = Sprite_FramesTrack(&s);
        ASSERT_NE(track, nullptr) << "its one track shows the frames";
        const auto& frames = track->m_pKeyframeStore->m_keyframes;
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_EQ(frames[i]->m_key, c.frames[i].frame) << i;
            EXPECT_EQ(frames[i]->m_length, c.frames[i].length) << i;
            EXPECT_EQ(frames[i]->FirstKey()->m_imageIndex, c.frames[i].image) << i;
        }
    }
}

// No key switches the nine-slice on: the struct having members is enough for enabled to be true.
// Edges that are not given stay at -1 and tile modes at 0, and the unknown key is reported without
// stopping the known ones.
TEST_F(TextureGroupAdd, NineSliceFromAnyStructWithMembers) {
    ASSERT_EQ(
        Add("grp", One(R"("nineslice": {"left": 4, "tilemode_top": 2, "tilemode_bottom": 3, "colour": "#00010000"})")),
        "");
    const SNineSliceSettings n = NineSlice_Settings(SpriteOf("s").m_pNineSlice);
    EXPECT_TRUE(n.enabled);
    EXPECT_EQ(std::vector<int>({n.left, n.top, n.right, n.bottom}), std::vector<int>({4, -1, -1, -1}));
    EXPECT_EQ(std::vector<int>(n.tileModes, n.tileModes + 5), std::vector<int>({0, 2, 0, 3, 0}))
        << "left, top, right, bottom, centre";
    EXPECT_NE(dbg.text.find("unknown nineslice definition key \"colour\" for sprite \"s\""), std::string::npos);
}

TEST_F(TextureGroupAdd, CollisionMasksByKind) {
    // A 5 x 5 mask takes one byte a row, five in all, with the leftmost column in the highest bit:
    // 0xF8 is a full row and 0x70 covers the middle three columns.
    const std::vector<int> clear(5, 0);
    // The number of masks wanted is one or one per frame, here three. A fourth is reported and
    // dropped; in the list with 5 and "x" two arrays remain and a clear mask fills the third
    // place. A short mask is padded with zeros without a report, a long one is cut to size with
    // one. Mask width follows the box: bbox_right 40000 needs 40001 columns, so (40001 + 7) / 8 =
    // 5001 bytes a row and 5001 x 5 = 25005 in all.
    struct Case {
        const char* members;
        std::vector<std::vector<int>> masks;
        const char* problem;  // "" none
    } cases[] = {
        {R"("bbox_kind": 2)", {{0x70, 0xF8, 0xF8, 0xF8, 0x70}}, ""},
        {R"("bbox_kind": 3)", {{0x20, 0x70, 0xF8, 0x70, 0x20}}, ""},
        {R"("bbox_kind": 1)", {clear}, ""},
        {R"("bbox_kind": 0)", {clear}, "error unexpected number of masks for sprite \"s\" expected 1 got 0"},
        {R"("bbox_kind": 4)", {clear}, "error unable to set a spine collision for sprite \"s\""},
        {R"("collision_masks": [[1], [2], [3]])", {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}, ""},
        {R"("collision_mask": [511, 7])", {{255, 7, 0, 0, 0}}, ""},
        {R"("collision_masks": [[1], [2], [3], [4]])",
         {{1, 0, 0, 0, 0}, {2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}},
         "error unexpected number of masks for sprite \"s\" expected 3 got 4"},
        {R"("collision_mask": [1, 2, 3, 4, 5, 6, 7])",
         {{1, 2, 3, 4, 5}},
         "error unexpected size of mask 0 for sprite \"s\" expected 5 got 7"},
        {R"("collision_masks": [[1], 5, [3], "x"])",
         {{1, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, clear},
         "sprite \"s\" collision_masks element 3 should be an array"},
        {R"("bbox_kind": 0, "bbox_right": 40000, "collision_mask": [1])",
         {},
         "error unexpected size of mask 0 for sprite \"s\" expected 25005 got 1"},
        {R"("bbox_kind": 0, "collision_mask": 3)",
         {clear},
         "error unexpected number of masks for sprite \"s\" expected 1 got 0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members);
        // Cleared for each case, because the checks below must see this case's output alone, and a
        // case without a problem must print nothing.
        dbg.text.clear();
        const std::string name = "g" + std::to_string(n++);
        ASSERT_EQ(ErrorOf([&] {
                      Call("texturegroup_add", {name, "a.png",
                                                One(std::string(R"("width": 5, "height": 5, )") +
                                                    R"("frames": [{}, {}, {}], )" + c.members)});
                  }),
                  "");
        CSprite& s = SpriteOf("s");
        ASSERT_EQ(s.m_numMasks, int(c.masks.size()));
        // With no masks the per-frame flag is not checked; otherwise it is set from two masks up.
        if (!c.masks.empty()) {
            EXPECT_EQ(s.m_maskPerFrame, c.masks.size() >= 2);
        }
        for (size_t m = 0; m < c.masks.size(); ++m) EXPECT_EQ(MaskBytes(s, int(m)), c.masks[m]) << m;
        if (*c.problem != '\0') {
            // The line break is part of the search, so the message has to end there: "got 4"
            // cannot match "got 40".
            EXPECT_NE(dbg.text.find(std::string(c.problem) + "\n"), std::string::npos) << dbg.text;
        } else {
            EXPECT_EQ(dbg.text, "");
        }
        // One names the sprite "s" in each case, so it is deleted here for the next lookup to find
        // the new sprite.
        EXPECT_TRUE(Sprite_Delete(s.m_index));
    }
}

// A member of the wrong type costs that member alone: "s" keeps its width of 4 although six other
// entries are refused.
TEST_F(TextureGroupAdd, ProblemsAreReportedAndTheRestApplied) {
    ASSERT_EQ(Add("grp", R"({"sprites": {"t": 3,
        "s": {"width": 4, "colour": "#00010000", "frames": 2, "nineslice": 1, "messages": {}, "frame_info": 1,
              "collision_mask": "x", "collision_masks": 2},
        "u": {"frames": [{"zoom": 1}], "messages": [{"frame": 0, "text": "a"}], "frame_info": [{"speed": 2}]}}})"),
              "");
    for (const char* text : {
             "sprite definition for \"t\" must be a struct\n",
             "unknown sprite definition key \"colour\" for sprite \"s\"\n",
             "sprite \"s\" frames entry should be an array\n",
             "sprite \"s\" nineslice entry should be a struct\n",
             "sprite \"s\" messages entry should be an array\n",
             "sprite \"s\" frame_info entry should be an array\n",
             "sprite \"s\" collision_mask entry should be an array\n",
             "sprite \"s\" collision_masks entry should be an array\n",
             "unknown frame definition key \"zoom\" for sprite \"u\"\n",
             "unknown broadcast message definition key \"text\" for sprite \"u\"\n",
             "unknown frame info definition key \"speed\" for sprite \"u\"\n",
         })
        EXPECT_NE(dbg.text.find(text), std::string::npos) << text << dbg.text;
    EXPECT_EQ(SpriteOf("s").m_width, 4);
    // "s" and "u" count; "t", whose definition is a number, adds no sprite to the group.
    EXPECT_EQ(Group("grp")->m_numSprites, 2);

    const int groups = g_NumTextureGroupInfo;
    // An unknown key at the top level raises, unlike one inside a sprite, and nothing is rolled
    // back: the group and "s2" both stay, and the same text is left in g_TEXGROUPADD_InitError.
    EXPECT_EQ(Add("bad", R"({"sprites": {"s2": {"width": 1}}, "style": 1})"), "unknown texture group style key style");
    EXPECT_NE(Group("bad"), nullptr) << "raised after the group was made";
    EXPECT_GE(Sprite_Find("s2"), 0);
    EXPECT_EQ(g_NumTextureGroupInfo, groups + 1);
    EXPECT_EQ(g_TEXGROUPADD_InitError, "unknown texture group style key style");
}

TEST_F(TextureGroupAdd, SourcesAreCheckedBeforeAnythingIsMade) {
    V buffer = PngBuffer(0xFFFFFFFFu);
    // The buffer behind the script reference, held to watch its use count.
    IBuffer* b = GetIBuffer(gfxtest::RefIndex(buffer));
    const int textures = tex_numb, groups = g_NumTextureGroupInfo;
    struct Case {
        V sources;
        // The good buffer stands first in the lists, so a count raised while walking the sources,
        // before the bad one is met, would show up below.
        std::string error;
    } cases[] = {
        {V::Array({buffer, "missing.png"}), "unable to find texture missing.png\n"},
        {V::Array({buffer, gfxtest::Ref(int(BUFFER_REF_TAG), 99)}), "invalid buffer reference"},
        {V::Array({buffer, gfxtest::Ref(0x1000001, 0)}), "invalid buffer reference"},
        {V("../outside.png"), "unable to find texture ../outside.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ErrorOf([&] { Call("texturegroup_add", {"grp", c.sources, "{}"}); }), c.error);
        EXPECT_EQ(tex_numb, textures);
        EXPECT_EQ(g_NumTextureGroupInfo, groups);
        EXPECT_EQ(b->m_asyncUseCount, 0) << "no buffer reference taken";
    }
    // An empty definition is valid and makes a group without sprites, which the next call then
    // collides with in spite of the capital letter.
    EXPECT_EQ(Add("grp", "{}"), "");
    EXPECT_EQ(Add("Grp", "{}"), "texturegroup_add(): error - texture group with name \"Grp\" already exists\n");
    // rfind with position 0 tests for a prefix; what follows it is the parser's own wording and is
    // left open.
    EXPECT_EQ(ErrorOf([&] {
                  Call("texturegroup_add", {"json", "a.png", "{\"sprites\": "});
              }).rfind("json parsing error - ", 0),
              0u);
}

TEST_F(TextureGroupAdd, AStructDefinitionAndDeletion) {
    V buffer = PngBuffer(0xFFFFFFFFu);
    IBuffer* b = GetIBuffer(gfxtest::RefIndex(buffer));
    const V definition = Struct(R"({"sprites": {"p": {"width": 2, "height": 2, "frames": [{}]},
                                                "q": {"width": 3, "height": 3, "frames": [{}]}}})");
    // A single source needs no array around it, and a struct is taken in place of JSON text.
    ASSERT_EQ(ErrorOf([&] { Call("texturegroup_add", {"grp", buffer, definition}); }), "");
    int index = -1;
    const STextureGroupInfo* g = Group("grp", &index);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_ppBuffers[0], b);
    // A page has either a buffer or a path: the one from a buffer leaves its path null.
    EXPECT_EQ(g->m_ppFilePaths[0], nullptr);
    EXPECT_EQ(b->m_asyncUseCount, 1) << "the group's reference";
    EXPECT_EQ(g->m_numSprites, 2);
    // The indices are fetched while the group exists, so that the checks after the deletion can
    // ask for these very sprites.
    const int p = Sprite_Find("p"), q = Sprite_Find("q");
    ASSERT_GE(p, 0);
    ASSERT_GE(q, 0);

    EXPECT_EQ(Call("texturegroup_delete", {"grp"}).Real(), 1);
    EXPECT_FALSE(Sprite_Exists(p));
    EXPECT_FALSE(Sprite_Exists(q));
    // Deleting the group gives back the one use it had taken on the buffer.
    EXPECT_EQ(b->m_asyncUseCount, 0);
    EXPECT_EQ(Group("grp"), nullptr);
    // A second deletion finds no such group and returns 0 without raising.
    EXPECT_EQ(Call("texturegroup_delete", {"grp"}).Real(), 0);

    // A group loaded from a game-data chunk exists just as well, but was not made by script, so
    // the deletion returns 0 and leaves it in place.
    m_chunk = kvtest::TextureGroupChunk({{"Default", "", "", 0, {}, {}, {}, {}}});
    ASSERT_TRUE(TextureGroupInfo_Load(m_chunk.Chunk(), m_chunk.length, m_chunk.Base(), m_chunk.bytes.size()));
    EXPECT_EQ(Call("texturegroup_delete", {"Default"}).Real(), 0) << "a group of the game data stays";
    EXPECT_NE(Group("Default"), nullptr);
}

TEST_F(TextureGroupAdd, PagesLoadFromFilesAndBuffers) {
    // One page from a file and one from a buffer, so both kinds of source pass through the same
    // loading steps.
    ASSERT_EQ(ErrorOf([&] {
                  Call("texturegroup_add", {"grp", V::Array({"a.png", PngBuffer(0xFF00FFFFu)}), "{}"});
              }),
              "");
    // The functions are called directly here, with null for the two pointers and one argument, the
    // group's name.
    auto ready = [] {
        V result, name("grp");
        F_TextureIsReady(result.v, nullptr, nullptr, 1, &name.v);
        return result.Real();
    };
    EXPECT_EQ(ready(), 0);
    V result, name("grp");
    // Loading takes two requests with a loader run between them; readiness is checked after the
    // second, and only then are the textures expected to exist.
    F_TexturePrefetch(result.v, nullptr, nullptr, 1, &name.v);
    RunLoader();
    F_TexturePrefetch(result.v, nullptr, nullptr, 1, &name.v);
    EXPECT_EQ(ready(), 1);
    const STextureGroupInfo* g = Group("grp");
    for (int t = 0; t < 2; ++t) {
        const RTexture* e = GR_Texture_Get_NoLoad(g->m_pTextures[t]);
        ASSERT_NE(e->texture, nullptr);
        EXPECT_EQ(e->texture->width, 4);
        EXPECT_FALSE(e->borrowed);
    }
}

}  // namespace
