// The asset information built-ins called directly: sprite frame textures and
// coordinates (frame wrapping, the instance's frame for a negative subimage,
// refused kinds, unavailable pages), font coordinates, the font and sprite
// description structs, and the shared array helpers.
#include "runtime/draw/scene/asset_info_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/gfx_builtin_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/test_sprites.h"

namespace {

using gfxtest::V;
using kvtest::ErrorOf;
using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// The expected scale when a frame's original width is 0: 16 / 0.0 in floating point gives
// infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();

// A reference packs the kind tag in its upper 32 bits and the asset index in the lower 32, as the
// spriteIndex checks below spell out.
V Ref(int tag, int index) { return gfxtest::Ref(tag, index); }
V SpriteRef(int index) { return Ref(0x1000001, index); }
V FontRef(int index) { return Ref(0x1000006, index); }

// Calls a built-in directly, with self also passed as the other instance. args lives until the
// call returns, so what the copies in raw refer to stays alive meanwhile.
V Fn(Builtin fn, std::vector<V> args, CInstance* self = nullptr) {
    std::vector<RValue> raw;
    for (const V& a : args) raw.push_back(a.v);
    V result;
    fn(result.v, self, self, int(raw.size()), raw.data());
    return result;
}

// The pointer leads into the struct held by s, so s must outlive its use. A value that is not a
// struct gives null.
const RValue* Member(const V& s, const char* name) {
    return s.Kind() == VALUE_OBJECT ? s.v.pObj->FindValue(name) : nullptr;
}
// Accepts null, so lookups can be chained: a missing outer member makes the inner lookup null too,
// and the test fails on a value instead of crashing.
const RValue* Member(const RValue* s, const char* name) {
    return s && KindOf(s) == VALUE_OBJECT ? s->pObj->FindValue(name) : nullptr;
}
// The fallbacks of these readers (-12345, 0xFFFF and a lone -98) are values no test expects, so a
// missing member shows up as a mismatch.
double Real(const RValue* v) { return v ? v->val : -12345; }
uint32_t Kind(const RValue* v) { return v ? KindOf(v) : 0xFFFF; }
std::vector<double> Reals(const RValue* v) {
    std::vector<double> out;
    if (!v || KindOf(v) != VALUE_ARRAY) return {-98};
    for (int i = 0; i < v->pRefArray->length; ++i) out.push_back(v->pRefArray->m_Array[i].val);
    return out;
}
// Only the upper bound is checked; i must not be negative.
const RValue* Element(const RValue* v, int i) {
    return v && KindOf(v) == VALUE_ARRAY && i < v->pRefArray->length ? &v->pRefArray->m_Array[i] : nullptr;
}

// Font 0: glyphs for character 0, "a" (two kerning pairs), "b" and the euro
// sign, on a 64 x 32 page whose entry starts at (8, 4); a 128 x 64 page for
// the sprites' frames.
class AssetInfo : public kvtest::PageFontFixture, public gfxtest::GfxBuiltins {
protected:
    // Sprite indices in the order SetUp adds the sprites. A sprite added in between shifts the
    // ones after it, so both lists must change together.
    enum { kBitmap, kVector, kSkeleton, kNoFrames, kNoPage, kFirstFrameMissing };

    void Glyphs(kvtest::FontImage& image) override {
        image.Glyph(0, 3, 15);
        image.Glyph('a', 5, 15, {{'b', -2}, {'c', 1}});
        image.Glyph('b', 5, 15);
        image.Glyph(0x20AC, 6, 15);
    }
    void SetUp() override {
        Start();  // the game is loaded before the font is added: the loader empties the font table
        PageFontFixture::SetUp();
        m_font->m_pageEntry->x = 8;
        m_font->m_pageEntry->y = 4;
        m_font->m_ascenderOffset = 3;
        const int16_t page = int16_t(GR_Texture_Create_Empty(128, 64, false, false, 6));
        // Frame i starts at (16 * i, 8) and measures 16 x 32, with offsets 1 and 2, a crop size of
        // 16 x 32 and an original size of 20 x 40. The expected coordinates below derive from
        // these numbers.
        for (int16_t i = 0; i < 3; ++i) m_entries[i] = {int16_t(16 * i), 8, 16, 32, 1, 2, 16, 32, 20, 40, page};
        // Makes frame 1 the case of a division by zero; the other frames keep 20.
        m_entries[1].originalWidth = 0;
        m_entries[3] = m_entries[0];
        m_entries[3].texturePage = 999;  // no such page

        Frames(testsprites::Add("spr_a"), {&m_entries[0], &m_entries[1], &m_entries[2]});
        Frames(testsprites::Add("spr_vector"), {&m_entries[0]}).m_type = SPRITE_TYPE_VECTOR;
        CSprite& skeleton = Frames(testsprites::Add("spr_skeleton"), {&m_entries[0]});
        skeleton.m_type = SPRITE_TYPE_SKELETON;
        // Overrides the count of 1 that Frames has set; the sprite info must report this constant
        // for a skeleton sprite.
        skeleton.m_numFrames = SPRITE_SKELETON_FRAMES;
        testsprites::Add("spr_none").m_numFrames = 0;
        Frames(testsprites::Add("spr_nopage"), {&m_entries[3]});
        // Two frames are counted but the first has no page entry, which the functions under test
        // treat as having no frames.
        Frames(testsprites::Add("spr_hole"), {nullptr, &m_entries[0]});

        m_instance = CInstance::Alloc(0, 0, 100001, -1, false);
        // A script struct, used as a self that is not an instance.
        m_struct = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    }
    void TearDown() override {
        delete m_instance;
        VXObjectBase::Free(m_struct, false);
        testsprites::Clear();
        PageFontFixture::TearDown();
        // The game was started before everything else in SetUp, so it is stopped last, after the
        // sprites and the font are gone.
        Stop();
    }
    // The sprite gets a new pointer array, but the entries themselves stay in the fixture and must
    // outlive the sprite's use. A null entry is allowed and stands for a frame without a page.
    static CSprite& Frames(CSprite& s, std::vector<VXTPageEntry*> entries) {
        s.m_numFrames = s.m_numTPE = int(entries.size());
        s.m_ppTPE = new VXTPageEntry*[entries.size()];
        for (size_t i = 0; i < entries.size(); ++i) s.m_ppTPE[i] = entries[i];
        return s;
    }
    // Built-ins take self as CInstance* even when it is a struct, so the cast mimics a call made
    // from a struct. The result must not be used as a real instance.
    CInstance* Struct() const { return reinterpret_cast<CInstance*>(m_struct); }

    VXTPageEntry m_entries[4]{};
    CInstance* m_instance = nullptr;
    VXObjectBase* m_struct = nullptr;
};

TEST_F(AssetInfo, SpriteUVs_FramesAndDefaults) {
    // Frame 2 starts at x 32 on the 128 x 64 page: 32/128, 8/64, 48/128 and 40/64 give the
    // corners, then come the offsets 1 and 2, then crop size over original size, 16/20 and 32/40.
    const std::vector<double> frame2 = {0.25, 0.125, 0.375, 0.625, 1, 2, 0.8, 0.8};
    // Returned when there is no usable page: the full texture, no offset and a scale of 1.
    const std::vector<double> defaults = {0, 0, 1, 1, 0, 0, 1, 1};
    struct SCase {
        const char* what;
        int sprite;
        double subimage, imageIndex;
        std::vector<double> uvs;
    };
    // With three frames, 5 wraps to 5 % 3 = 2 and 2.9 truncates to 2. A subimage of -1 takes the
    // instance's frame: 2.7 floors to 2, and -1 leaves the remainder -1, to which 3 is added,
    // giving 2 again.
    const std::vector<SCase> cases = {
        {"subimage wraps", kBitmap, 5, 0, frame2},
        {"truncated toward zero", kBitmap, 2.9, 0, frame2},
        {"instance frame floored", kBitmap, -1, 2.7, frame2},
        {"negative remainder wraps", kBitmap, -1, -1, frame2},
        {"original width 0", kBitmap, 1, 0, {0.125, 0.125, 0.25, 0.625, 1, 2, kInf, 0.8}},
        {"page not available", kNoPage, 0, 0, defaults},
        {"no frames", kNoFrames, 0, 0, defaults},
        {"no page entry", kFirstFrameMissing, 0, 0, defaults},
    };
    for (const SCase& c : cases) {
        m_instance->i_imageindex = float(c.imageIndex);
        V uvs = Fn(F_SpriteGetBaseUV, {SpriteRef(c.sprite), c.subimage}, m_instance);
        // The vectors are compared exactly, without a tolerance, so a ratio such as 0.8 must not
        // be rounded through float on its way.
        EXPECT_EQ(Reals(&uvs.v), c.uvs) << c.what;
    }
    // A negative subimage needs an instance's image index, so both no self and a struct self are
    // refused.
    for (CInstance* self : {static_cast<CInstance*>(nullptr), Struct()})
        EXPECT_EQ(ErrorOf([&] { Fn(F_SpriteGetBaseUV, {SpriteRef(kBitmap), -1}, self); }),
                  "sprite_get_uvs() can only be called with a negative index from an instance\n");
    for (int kind : {kVector, kSkeleton})
        EXPECT_EQ(ErrorOf([&] { Fn(F_SpriteGetBaseUV, {SpriteRef(kind), 0}); }),
                  "sprite_get_uvs: not supported for non-bitmap sprites");
    // No sprite 40 exists. The test asks for some error and leaves its text open.
    EXPECT_NE(ErrorOf([&] { Fn(F_SpriteGetBaseUV, {SpriteRef(40), 0}); }), "") << "the reference is checked";
}

TEST_F(AssetInfo, SpriteTexture_HandlesAndRefusedKinds) {
    V texture = Fn(F_SpriteGetTexture, {SpriteRef(kBitmap), 4});
    EXPECT_EQ(texture.Kind(), uint32_t(VALUE_PTR));
    // The handle is the address of the frame's page entry, not a copy. Subimage 4 wraps to 4 % 3 =
    // 1.
    EXPECT_EQ(texture.v.ptr, &m_entries[1]);
    EXPECT_EQ(ErrorOf([&] { Fn(F_SpriteGetTexture, {SpriteRef(kVector), 0}); }),
              "sprite_get_texture: not supported for vector sprites");
    EXPECT_EQ(ErrorOf([&] { Fn(F_SpriteGetTexture, {SpriteRef(kSkeleton), 0}); }),
              "sprite_get_texture: not supported for skeleton based sprites");

    // Errors only recorded: the built-in answers -1, the direct form the
    // sprite's own answer (-1 for vector sprites, as a pointer).
    g_fSuppressErrors = true;
    V vector = Fn(F_SpriteGetTexture, {SpriteRef(kVector), 0});
    EXPECT_EQ(vector.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(vector.Real(), -1);
    // With errors suppressed nothing is thrown, so this flag is the sign that the error was still
    // recorded.
    EXPECT_TRUE(Code_Error_Occured);
    V direct;
    // The direct form takes a plain sprite index instead of a reference and writes a pointer even
    // on refusal, unlike the built-in's real -1 above.
    VXKVL_sprite_get_texture(&direct.v, kVector, 0);
    EXPECT_EQ(direct.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(reinterpret_cast<intptr_t>(direct.v.ptr), -1);
    VXKVL_sprite_get_texture(&direct.v, kBitmap, 2);
    EXPECT_EQ(direct.v.ptr, &m_entries[2]);
    V missing = Fn(F_SpriteGetTexture, {SpriteRef(77), 0});
    EXPECT_EQ(missing.Kind(), uint32_t(VALUE_UNDEFINED)) << "a missing sprite leaves the result unset";
}

TEST_F(AssetInfo, FontUVs) {
    V uvs = Fn(F_FontGetBaseUV, {FontRef(0), 0});
    // The entry is as large as the 64 x 32 page but starts at (8, 4), so the far corner passes 1:
    // (8 + 64) / 64 and (4 + 32) / 32 are both 1.125.
    EXPECT_EQ(Reals(&uvs.v), (std::vector<double>{0.125, 0.125, 1.125, 1.125}));
    // Without a page entry there is no rectangle to scale, so the answer is the whole texture.
    m_font->m_pageEntry = nullptr;  // drawn from a plain texture
    m_font->m_texture = 0;
    uvs = Fn(F_FontGetBaseUV, {FontRef(0), 0});
    EXPECT_EQ(Reals(&uvs.v), (std::vector<double>{0, 0, 1, 1}));
    Font_Main::items[0] = nullptr;  // the slot counts, the font is gone
    EXPECT_EQ(ErrorOf([&] { Fn(F_FontGetBaseUV, {FontRef(0), 0}); }), "trying to get texture from non-existing font");
    // The same empty slot raises an error in the coordinate function but quietly gives undefined
    // here.
    EXPECT_EQ(Fn(F_FontGetInfo, {FontRef(0)}).Kind(), uint32_t(VALUE_UNDEFINED));
    // The slot is refilled so that the fixture's teardown finds the font table as SetUp left it.
    Font_Main::items[0] = m_font;
}

TEST_F(AssetInfo, FontInfo_MembersAndGlyphs) {
    V info = Fn(F_FontGetInfo, {FontRef(0)});
    ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Real(Member(info, "ascenderOffset")), 3);
    EXPECT_EQ(Real(Member(info, "ascender")), 11);
    EXPECT_EQ(Real(Member(info, "size")), 12);
    const RValue* sprite = Member(info, "spriteIndex");
    ASSERT_EQ(Kind(sprite), uint32_t(VALUE_REF));
    // Not a sprite font: the reference keeps the sprite tag, and the index -1 fills the lower half
    // as 0xFFFFFFFF.
    EXPECT_EQ(sprite->v64, int64_t((uint64_t(0x1000001) << 32) | 0xFFFFFFFFu));
    EXPECT_EQ(Real(Member(info, "texture")), m_font->m_pageEntry->texturePage);
    EXPECT_STREQ(RValueText(Member(info, "name")), "Test Face");
    EXPECT_EQ(Kind(Member(info, "bold")), uint32_t(VALUE_BOOL));
    EXPECT_EQ(Real(Member(info, "bold")), 1);
    EXPECT_EQ(Real(Member(info, "italic")), 0);
    EXPECT_EQ(Real(Member(info, "freetype")), 0);
    EXPECT_EQ(Kind(Member(info, "effectParams")), uint32_t(VALUE_OBJECT));

    const RValue* glyphs = Member(info, "glyphs");
    const RValue* a = Member(glyphs, "a");
    EXPECT_EQ(Real(Member(a, "char")), 'a');
    EXPECT_EQ(Real(Member(a, "x")), 9) << "glyph x plus the page entry's x";
    EXPECT_EQ(Real(Member(a, "y")), 6);
    EXPECT_EQ(Real(Member(a, "w")), 5);
    EXPECT_EQ(Real(Member(a, "h")), 15);
    // Kerning is one flat list that alternates the other character and its adjustment, so two
    // pairs give four numbers.
    EXPECT_EQ(Reals(Member(a, "kerning")), (std::vector<double>{'b', -2, 'c', 1}));
    EXPECT_EQ(Member(Member(glyphs, "b"), "kerning"), nullptr) << "no pairs: no member";
    EXPECT_EQ(Real(Member(Member(glyphs, "NP0"), "char")), 0) << "character 0 keyed by its table position";
    EXPECT_EQ(Real(Member(Member(glyphs, "\xE2\x82\xAC"), "char")), 0x20AC) << "keyed by the UTF-8 text";
}

TEST_F(AssetInfo, FontInfo_SpriteFont) {
    kvtest::FakeSprites sprites;
    // Makes a font from sprite 0 whose first frame draws 'A', so the following frames draw 'B' and
    // 'C'.
    const int font = Font_AddSprite(0, 'A', true, 1);
    ASSERT_GE(font, 0);
    V info = Fn(F_FontGetInfo, {FontRef(font)});
    // Index 0 leaves the lower half empty, so the whole value is just the shifted tag.
    EXPECT_EQ(Member(info, "spriteIndex")->v64, int64_t(uint64_t(0x1000001) << 32));
    const RValue* glyphs = Member(info, "glyphs");
    for (const char* ch : {"A", "B", "C"}) {
        const RValue* g = Member(glyphs, ch);
        ASSERT_NE(g, nullptr) << ch;
        // For a sprite font "char" holds a frame number, not a character code: 'C' - 'A' is 2.
        EXPECT_EQ(Real(Member(g, "char")), ch[0] - 'A') << "the frame that draws it";
        EXPECT_EQ(Member(g, "x"), nullptr) << "only char";
    }
}

TEST_F(AssetInfo, SpriteInfo_BitmapSprite) {
    CSprite& s = *Sprite_Data(kBitmap);
    s.m_width = 20;
    s.m_height = 40;
    s.m_xOrigin = 3;
    s.m_yOrigin = 4;
    // The right edge is fractional to show that the box is reported without rounding.
    s.m_bbox = tagVXRECT{1, 2, 18.5f, 39};
    s.m_colCheck = SPRITE_MASK_PRECISE;
    s.m_numGameMasks = 2;
    testsprites::NineSlice(s, 1, 2, 3, 4);
    // Two keys: one at frame 0 lasting 2 and one at frame 2 lasting 3. They come back as
    // "frame_info", where the second key's values are checked.
    sequences::CSequence* q = testsprites::FrameKeys(s, {{0, 2}, {2, 3}});
    q->m_playbackSpeed = 60;  // the sequence's speed, not the sprite's
    q->m_playbackSpeedType = 0;
    for (int call = 0; call < 2; ++call) {  // the second call adds by the kept slots
        V info = Fn(F_SpriteGetInfo, {SpriteRef(kBitmap)});
        // The ASSERTs on kind and length stop the test before the checks that follow dereference a
        // missing array.
        ASSERT_EQ(info.Kind(), uint32_t(VALUE_OBJECT));
        const std::vector<std::pair<const char*, double>> reals = {
            {"width", 20}, {"height", 40}, {"xoffset", 3}, {"yoffset", 4}, {"type", 0}, {"bbox_left", 1},
            {"bbox_right", 18.5}, {"bbox_bottom", 39}, {"num_subimages", 3}, {"frame_speed", 60}, {"frame_type", 0},
            {"num_masks", 2}, {"use_mask", 1}, {"rotated_bounds", 0}};
        for (auto [name, value] : reals) EXPECT_EQ(Real(Member(info, name)), value) << name;
        EXPECT_STREQ(RValueText(Member(info, "name")), "spr_a");
        const RValue* frames = Member(info, "frames");
        ASSERT_EQ(Kind(frames), uint32_t(VALUE_ARRAY));
        ASSERT_EQ(frames->pRefArray->length, 3);
        // Frame 1 is the entry whose original width SetUp set to 0. Here the stored fields are
        // reported as they are, so 0 appears and nothing is divided.
        const std::vector<std::pair<const char*, double>> frame1 = {
            {"x", 16}, {"y", 8}, {"w", 16}, {"h", 32}, {"x_offset", 1}, {"y_offset", 2}, {"crop_width", 16},
            {"crop_height", 32}, {"original_width", 0}, {"original_height", 40},
            {"texture", m_entries[1].texturePage}};
        for (auto [name, value] : frame1) EXPECT_EQ(Real(Member(Element(frames, 1), name)), value) << name;
        const RValue* nine = Member(info, "nineslice");
        ASSERT_EQ(Kind(nine), uint32_t(VALUE_OBJECT));
        // Pointers are compared, so a struct with equal contents that was built anew for the call
        // would fail.
        EXPECT_EQ(nine->pObj, NineSlice_Object(s.m_pNineSlice)) << "the sprite's own object";
        EXPECT_EQ(Kind(Member(info, "messages")), uint32_t(VALUE_REAL)) << "no message keys: the real 0";
        const RValue* keys = Member(info, "frame_info");
        ASSERT_EQ(Kind(keys), uint32_t(VALUE_ARRAY));
        EXPECT_EQ(Real(Member(Element(keys, 1), "frame")), 2);
        EXPECT_EQ(Real(Member(Element(keys, 1), "duration")), 3);
        EXPECT_EQ(Real(Member(Element(keys, 1), "image_index")), 1);
    }
}

TEST_F(AssetInfo, SpriteInfo_SequenceMessagesAndImageIndices) {
    CSprite& s = *Sprite_Data(kBitmap);
    // The third number of the first frame key is its own image, 2; the second key gives none. The
    // message keys hold two, zero and one texts, which makes 2 + 0 + 1 = 3 entries, the first two
    // sharing frame 1.
    testsprites::MessageKeys(*testsprites::FrameKeys(s, {{0, 2, 2}, {2, 3}}),
                             {{1, {"open", "close"}}, {4, {}}, {6, {"end"}}});
    V info = Fn(F_SpriteGetInfo, {SpriteRef(kBitmap)});
    const RValue* messages = Member(info, "messages");
    ASSERT_EQ(Kind(messages), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(messages->pRefArray->length, 3) << "one entry a text, keys without texts add none";
    const std::vector<std::pair<double, const char*>> expected = {{1, "open"}, {1, "close"}, {6, "end"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Real(Member(Element(messages, i), "frame")), expected[size_t(i)].first) << i;
        EXPECT_STREQ(RValueText(Member(Element(messages, i), "message")), expected[size_t(i)].second) << i;
    }
    const RValue* keys = Member(info, "frame_info");
    EXPECT_EQ(Real(Member(Element(keys, 0), "image_index")), 2) << "the key's own image";
    EXPECT_EQ(Real(Member(Element(keys, 1), "image_index")), 1) << "else its place in the track";

    // Replaces the earlier keys with a single message key that has no text, to separate "keys
    // without texts" from "no keys", which the bitmap test covers.
    testsprites::MessageKeys(*testsprites::FrameKeys(s, {{0, 2}}), {{1, {}}});
    V silent = Fn(F_SpriteGetInfo, {SpriteRef(kBitmap)});
    EXPECT_EQ(Kind(Member(silent, "messages")), uint32_t(VALUE_REAL)) << "keys without texts: the real 0";
    EXPECT_EQ(Real(Member(silent, "messages")), 0);
}

TEST_F(AssetInfo, SpriteInfo_EmptyListsAndOtherKinds) {
    // The second sprite has a frame count of 2 but a null first entry, and still reports 0
    // subimages and no frames.
    for (int sprite : {kNoFrames, kFirstFrameMissing}) {
        V info = Fn(F_SpriteGetInfo, {SpriteRef(sprite)});
        EXPECT_EQ(Real(Member(info, "num_subimages")), 0) << sprite;
        const RValue* frames = Member(info, "frames");
        EXPECT_EQ(Kind(frames), uint32_t(VALUE_REAL)) << "an empty list stays the real 0";
        EXPECT_EQ(Real(frames), 0);
        // Kind gives 0xFFFF for a missing member, so this demands that the members exist and hold
        // undefined.
        for (const char* name : {"nineslice", "messages", "frame_info"})
            EXPECT_EQ(Kind(Member(info, name)), uint32_t(VALUE_UNDEFINED)) << name;
    }
    V vector = Fn(F_SpriteGetInfo, {SpriteRef(kVector)});
    EXPECT_EQ(Real(Member(vector, "type")), 3);
    EXPECT_EQ(Real(Member(vector, "num_subimages")), 1);
    EXPECT_EQ(Member(vector, "frames"), nullptr) << "only bitmap sprites list frames";
    // The temporary struct lives until the end of the full expression, so the member pointer is
    // still valid when Real reads it.
    EXPECT_EQ(Real(Member(Fn(F_SpriteGetInfo, {SpriteRef(kSkeleton)}), "num_subimages")), SPRITE_SKELETON_FRAMES);
}

TEST_F(AssetInfo, ArrayHelpers) {
    V array = V::Array({1, 2, 3});
    // Sets the capacity equal to the length, so the next append has to grow the array. It grows to
    // exactly 4, by the one element needed.
    ARRAY_SetCapacity(array.v.pRefArray, 3);
    V text("t");
    AddRValueToArray(array.v.pRefArray, &text.v);
    EXPECT_EQ(array.v.pRefArray->length, 4);
    EXPECT_EQ(array.v.pRefArray->capacity, 4);
    EXPECT_STREQ(RValueText(&array.v.pRefArray->m_Array[3]), "t");
    AddRValueToArray(&array.v, &array.v);  // an array holding itself, by reference
    EXPECT_EQ(ArrayGetLength(&array.v), 5);
    // The new element refers to the same array object, so appending did not copy the contents.
    EXPECT_EQ(array.v.pRefArray->m_Array[4].pRefArray, array.v.pRefArray);
    V real(2.0);
    AddRValueToArray(&real.v, &text.v);
    // The cast picks the overload that takes an RValue; a bare nullptr would fit the array
    // overload as well.
    AddRValueToArray(static_cast<RValue*>(nullptr), &text.v);
    EXPECT_EQ(real.Real(), 2) << "not an array: nothing";
    // -1 marks a value that is not an array, which keeps it apart from an empty array's length.
    EXPECT_EQ(ArrayGetLength(&real.v), -1);

    V made;
    // After the count, each element is a number followed by a text. A null text selects the
    // number; otherwise the text wins and the number is ignored, as with 0.0 and "two".
    CreateArrayValOrString(&made.v, 3, 1.5, static_cast<const char*>(nullptr), 0.0, "two", 3.0,
                           static_cast<const char*>(nullptr));
    ASSERT_EQ(ArrayGetLength(&made.v), 3);
    EXPECT_EQ(made.v.pRefArray->m_Array[0].val, 1.5);
    EXPECT_STREQ(RValueText(&made.v.pRefArray->m_Array[1]), "two");
    EXPECT_EQ(made.v.pRefArray->m_Array[2].val, 3);
}

}  // namespace
