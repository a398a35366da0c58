// Skeleton sprites from a kvpack-written data file: loading, pages, lists,
// instances posed from image indices (forward, across the loop, backward),
// animation events on the drawn instance, skins, custom attachments, slots,
// bones, bounds, collisions and the built-ins on self.
#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/scene/asset_info_functions.h"
#include "runtime/draw/scene/skeleton_functions.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/room/live_room.h"
#include "runtime/script/value/arguments.h"
#include "runtime/skeleton/skeleton_instance.h"
#include "runtime/skeleton/skeleton_scramble.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "tests/skeleton/skeleton_fixture.h"
#include "tests/support/builtin_call_support.h"

namespace {

using V = kvtest::OwnedValue;

// The skeleton sprite, and with `collide` the skeleton as collision kind 3
// beside an 8 x 8 solid block and an 8 x 8 empty frame, both precise.
std::string Manifest(const std::string& json, const std::string& atlas, const std::string& page, bool collide = false) {
    const std::string others = collide ? R"(, "collision": 3},
              {"name": "sp_block", "generate": {"width": 8, "height": 8, "frames": 1, "shape": "box"}},
              {"name": "sp_hole", "bbox_mode": 1,
               "generate": {"width": 8, "height": 8, "frames": 1, "shape": "empty"}}],)"
                                       : "}],";
    return R"({"header": {"version": 17, "name": "skel"},
  "sprites": [{"name": "sp_skel", "speed": 30, "speed_type": 0,
               "skeleton": {"json": ")" +
           json + R"(", "atlas": ")" + atlas + R"(", "pages": [")" + page + R"("]})" + others + R"(
  "objects": [{"name": "ob_s", "events": [{"event": "Other", "subtype": 58}, {"event": "Other", "subtype": 59}]}],
  "rooms": [{"name": "rm", "width": 320, "height": 240, "layers": [{"name": "I", "type": "instances", "depth": 0}]}],
  "room_order": ["rm"]})";
}

class SkeletonGame : public runtest::RunRoom {
protected:
    void SetUp() override {
        RunRoom::SetUp();
        m_errors = g_SpineErrorCount;
    }
    void TearDown() override {
        runtest::g_onEvent = nullptr;
        CSkeletonSprite::ms_drawInstance = nullptr;
        RunRoom::TearDown();
    }
    void Start(const char* skeleton = skeltest::kSkeleton, bool collide = false) {
        const std::string json = skeltest::SaveText("skel.json", skeleton);
        const std::string atlas = skeltest::SaveText("skel.atlas", skeltest::kAtlas);
        const std::string page = skeltest::SavePage("page.png");
        ASSERT_TRUE(
            LoadGame(Manifest(json, atlas, page, collide), {"kvl_Object_ob_s_Other_58", "kvl_Object_ob_s_Other_59"}))
            << gamedata::g_GameData.loadError;
        EnterRoom(0);
        m_index = Sprite_Find("sp_skel");
        m_sprite = Sprite_Data(m_index);
        ASSERT_NE(m_sprite, nullptr);
    }
    CInstance* Make(float x = 100, float y = 50, int sprite = -2) {
        CInstance* inst = testtables::CreateInstance(x, y, m_nextId++, 0, true);
        inst->SetSpriteIndex(sprite == -2 ? m_index : sprite);
        return inst;
    }
    static double Real(const V& v) { return v.v.val; }
    V Call(void (*f)(RValue&, CInstance*, CInstance*, int, RValue*), CInstance* self, std::vector<V> args) {
        V result;
        std::vector<RValue> raw;
        for (V& a : args) raw.push_back(a.v);
        f(result.v, self, self, int(raw.size()), raw.data());
        return result;
    }

    int m_index = -1;
    CSprite* m_sprite = nullptr;
    int m_errors = 0;
    int m_nextId = 100001;
};

TEST_F(SkeletonGame, DataFileSpriteHasItsSkeletonAndPages) {
    Start();
    ASSERT_EQ(m_sprite->m_type, SPRITE_TYPE_SKELETON);
    ASSERT_NE(m_sprite->m_pSkeleton, nullptr);
    const CSkeletonSprite& s = *m_sprite->m_pSkeleton;
    ASSERT_TRUE(s.HasData()) << g_pLastSpineError;
    EXPECT_EQ(m_sprite->m_numFrames, SPRITE_SKELETON_FRAMES);
    EXPECT_EQ(g_SpineErrorCount, m_errors);
    // The one page is the sprite's frame 0 entry; any page number past the end, or below 0, is page 0.
    ASSERT_EQ(s.GetNumAtlasTextures(), 1);
    const int page = m_sprite->m_ppTPE[0]->texturePage;
    for (int n : {-5, 0, 7}) EXPECT_EQ(s.GetAtlasTextureID(n), page) << n;
    EXPECT_EQ(m_sprite->m_pSkeleton->m_atlas->pages->width, 64);
    // Lists append, in data order.
    CDS_List list;
    s.GetBoneList(&list);
    s.GetBoneList(&list);
    ASSERT_EQ(list.Size(), 6);
    EXPECT_STREQ(RValueText(list.GetValue(1)), "arm");
    EXPECT_EQ(s.GetAttachmentsForSlot("body"), (std::vector<std::string>{"body"}));
    EXPECT_TRUE(s.GetAttachmentsForSlot("none").empty());
    // The stored texts are scrambled.
    const std::string image(m_image.begin(), m_image.end());
    EXPECT_EQ(image.find("\"bones\""), std::string::npos);
    EXPECT_EQ(image.find("rotate: false"), std::string::npos);
}

TEST_F(SkeletonGame, SpriteInfoDescribesAtlasNamesBonesAndSlots) {
    Start();
    const V info = Call(F_SpriteGetInfo, nullptr, {V(m_index)});
    ASSERT_EQ(KindOf(&info.v), VALUE_OBJECT);
    auto member = [](const RValue* s, const char* name) { return s->pObj->FindValue(name); };
    auto element = [](const RValue* a, int i) { return &a->pRefArray->m_Array[i]; };
    auto texts = [&](const RValue* a) {
        std::vector<std::string> out;
        for (int i = 0; a && KindOf(a) == VALUE_ARRAY && i < a->pRefArray->length; ++i)
            out.push_back(RValueText(element(a, i)));
        return out;
    };
    EXPECT_EQ(member(&info.v, "num_atlas")->val, 1);
    const RValue* atlas = member(&info.v, "atlas_textures");
    ASSERT_EQ(KindOf(atlas), VALUE_ARRAY);
    EXPECT_EQ(element(atlas, 0)->val, m_sprite->m_ppTPE[0]->texturePage);
    EXPECT_EQ(KindOf(member(&info.v, "premultiplied")), VALUE_BOOL);
    EXPECT_EQ(texts(member(&info.v, "animation_names")), (std::vector<std::string>{"turn", "ease"}));
    EXPECT_EQ(texts(member(&info.v, "skin_names")), (std::vector<std::string>{"default", "red"}));

    const RValue* bones = member(&info.v, "bones");
    ASSERT_EQ(KindOf(bones), VALUE_ARRAY);
    ASSERT_EQ(bones->pRefArray->length, 3);
    EXPECT_EQ(KindOf(member(element(bones, 0), "parent")), VALUE_UNDEFINED) << "the root has no parent";
    const RValue* arm = element(bones, 1);
    EXPECT_STREQ(RValueText(member(arm, "parent")), "root");
    EXPECT_STREQ(RValueText(member(arm, "name")), "arm");
    const std::pair<const char*, double> armValues[] = {{"index", 1},   {"length", 20},       {"x", 10},
                                                        {"y", 0},       {"rotation", 90},     {"scale_x", 1},
                                                        {"scale_y", 1}, {"transform_mode", 0}};
    for (const auto& [key, value] : armValues) EXPECT_EQ(member(arm, key)->val, value) << key;
    EXPECT_EQ(member(element(bones, 2), "scale_x")->val, 2);

    const RValue* slots = member(&info.v, "slots");
    ASSERT_EQ(KindOf(slots), VALUE_ARRAY);
    ASSERT_EQ(slots->pRefArray->length, 3);
    const RValue* tip = element(slots, 1);
    EXPECT_STREQ(RValueText(member(tip, "name")), "tip");
    EXPECT_STREQ(RValueText(member(tip, "bone")), "hand");
    EXPECT_STREQ(RValueText(member(tip, "attachment")), "tip");
    EXPECT_EQ(member(tip, "red")->val, 1);
    EXPECT_NEAR(member(tip, "green")->val, 128.0 / 255, 1e-6);
    EXPECT_EQ(member(tip, "blue")->val, 0);
    EXPECT_EQ(member(tip, "blend_mode")->val, 0);
    EXPECT_EQ(member(tip, "dark_red"), nullptr) << "no dark colour";
    EXPECT_EQ(texts(member(element(slots, 0), "attachments")), (std::vector<std::string>{"body"}));
}

TEST_F(SkeletonGame, ABrokenSkeletonHasNoDataAndCountsAnError) {
    Start(R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "nobody"}]})");
    ASSERT_NE(m_sprite->m_pSkeleton, nullptr);
    EXPECT_FALSE(m_sprite->m_pSkeleton->HasData());
    EXPECT_EQ(g_SpineErrorCount, m_errors + 1);
    EXPECT_NE(std::string(g_LastSpineError).find("slot bone not found: nobody"), std::string::npos);
    EXPECT_EQ(g_pLastSpineError.rfind("Spine Error Detected: sp_skel - ", 0), 0u) << g_pLastSpineError;
    // Its instances get an empty skeleton and every built-in its default.
    CInstance* inst = Make();
    CSkeletonInstance* si = inst->SkeletonAnimation();
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(si->m_skeleton, nullptr);
    EXPECT_FALSE(si->SetAnimationTransform(3, 1, 1, 0, nullptr, nullptr));
    EXPECT_EQ(Real(Call(F_SkeletonGetNumBounds, inst, {})), 0);
    EXPECT_EQ(rooms::_GetSpriteFrames(m_index), 1) << "a background of it counts one frame";
}

// The single-page form: the page's recorded width, height and byte size
// make its texture only when the pixels lie within the recorded bytes.
// Sides whose product times 4 passes 2^63 are refused, not wrapped into a
// short length that would read the bytes as an image file.
TEST_F(SkeletonGame, SinglePageTakesOnlyPixelsWithinItsBytes) {
    Start();
    std::string json = skeltest::kSkeleton, atlas = skeltest::kAtlas;
    SkeletonScramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    SkeletonScramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    const struct {
        unsigned size, width, height;
        bool made;
    } cases[] = {
        {16, 2, 2, true},
        {20, 2, 2, true},
        {15, 2, 2, false},
        {16, 0x7FFFFFFF, 0x7FFFFFFF, false},
        {16, 0x7FFFFFFF, 0x40000001, false},
        {16, 0x10000, 0x4000, false},
        {16, 0x80000000, 2, false},
    };
    for (const auto& c : cases) {
        std::string block = json + atlas + std::string(c.size, '\x7f');
        CSkeletonSprite sprite(block.data(), unsigned(json.size()), unsigned(atlas.size()), c.size, c.width, c.height);
        ASSERT_TRUE(sprite.HasData()) << g_pLastSpineError;
        const int id = sprite.GetAtlasTextureID(0);
        EXPECT_EQ(id >= 0, c.made) << c.size << " bytes, " << c.width << " x " << c.height;
        if (id < 0) continue;
        const Texture* surface = GR_Texture_Get_Surface(id);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->width, 2) << "made from the raw pixels";
    }
}

// A background of a skeleton sprite animates over the frames of the
// skeleton's default (first) animation: 1 s at the sprite's 30 a second.
TEST_F(SkeletonGame, BackgroundsCountTheDefaultAnimationsFrames) {
    Start();
    EXPECT_EQ(rooms::_GetSpriteFrames(m_index), 30);
    EXPECT_NE(m_sprite->m_numFrames, 30) << "not the sprite's own frame count";
}

TEST_F(SkeletonGame, FramesMapToAnimationTime) {
    Start();
    CInstance* inst = Make();
    CSkeletonInstance* si = inst->SkeletonAnimation();
    ASSERT_NE(si, nullptr);
    ASSERT_TRUE(si->SelectAnimation("turn", true, nullptr) == false);  // no mix: starts at once
    const auto time = [&] { return spAnimationState_getCurrent(si->m_state, 0)->trackTime; };
    ASSERT_FLOAT_EQ(si->FrameCount(m_sprite, 0), 30);  // 1 s at the sprite's 30 frames a second
    // Forward in steps below half the length: direction 1.
    for (float f : {10.0f, 20.0f, 29.5f}) EXPECT_TRUE(si->SetAnimationTransform(f, 1, 1, 0, nullptr, m_sprite));
    EXPECT_EQ(si->m_direction, 1);
    EXPECT_NEAR(time(), 29.5 / 30, 1e-5);
    // On across the seam: one frame's time, the frame wraps.
    EXPECT_TRUE(si->SetAnimationTransform(30.5f, 1, 1, 0, nullptr, m_sprite));
    EXPECT_NEAR(time(), 30.5 / 30, 1e-5);
    EXPECT_NEAR(si->m_frame, 0.5f, 1e-5);
    EXPECT_EQ(si->m_direction, 1);
    // The same pose again makes nothing.
    EXPECT_FALSE(si->SetAnimationTransform(si->m_frame, 1, 1, 0, nullptr, m_sprite));
    // After forward steps a lower frame runs on past the end: 0.5 to 0.25 is 29.75 frames on.
    EXPECT_TRUE(si->SetAnimationTransform(0.25f, 1, 1, 0, nullptr, m_sprite));
    EXPECT_NEAR(time(), (30.5 + 29.75) / 30, 1e-4);

    // Backwards: a jump of half the length stands still, then a lower frame plays back.
    CInstance* other = Make();
    CSkeletonInstance* b = other->SkeletonAnimation();
    b->SelectAnimation("turn", true, nullptr);
    const auto btime = [&] { return spAnimationState_getCurrent(b->m_state, 0)->trackTime; };
    b->SetAnimationTransform(20, 1, 1, 0, nullptr, m_sprite);
    EXPECT_EQ(b->m_direction, 0);
    b->SetAnimationTransform(10, 1, 1, 0, nullptr, m_sprite);
    EXPECT_EQ(b->m_direction, -1);
    EXPECT_NEAR(btime(), 10.0 / 30, 1e-5);
    // After a backward step a higher frame runs back across the start: 10 to 29.5 is 10.5 frames back.
    b->SetAnimationTransform(29.5f, 1, 1, 0, nullptr, m_sprite);
    EXPECT_NEAR(btime(), 1 - 0.5 / 30, 1e-4);
    // The arm follows the wrapped time: 90 + 90 x 29.5/30.
    EXPECT_NEAR(spSkeleton_findBone(b->m_skeleton, "arm")->rotation, 90 + 90 * (29.5 / 30), 1e-2);
}

TEST_F(SkeletonGame, ImageNumberAndIndexFollowTheAnimation) {
    // "ease" lasts two seconds here, twice as long as "turn".
    std::string skeleton = skeltest::kSkeleton;
    const std::string end = R"({"time": 1, "x": 100})";
    skeleton.replace(skeleton.find(end), end.size(), R"({"time": 2, "x": 100})");
    Start(skeleton.c_str());
    CInstance* inst = Make();
    CSkeletonInstance* si = inst->SkeletonAnimation();
    si->SelectAnimation("turn", true, nullptr);
    const float n = si->FrameCount(m_sprite, 0);  // about 30: one second at 30 frames a second
    ASSERT_GT(n, 29);
    EXPECT_EQ(inst->GetImageNumber(), int(n)) << "the animation's frames, not the sprite's";
    V number;
    ASSERT_TRUE(
        Variable_GetBuiltIn_Direct(inst, Variable_BuiltIn_Find("image_number"), ARRAY_INDEX_NO_INDEX, &number.v));
    EXPECT_EQ(Real(number), int(n));
    inst->i_imageindex = 12;
    EXPECT_FLOAT_EQ(inst->GetImageIndex(), 12);
    // A longer animation: image_index and the skeleton's own frame keep their place in it.
    si->SelectAnimation("ease", true, nullptr);
    si->m_frame = 12;
    const float twice = si->FrameCount(m_sprite, 0);
    ASSERT_NEAR(twice, 2 * n, 1e-3);
    EXPECT_NEAR(inst->GetImageIndex(), 24, 1e-3);
    EXPECT_NEAR(si->m_frame, 24, 1e-3);
    EXPECT_EQ(inst->GetImageNumber(), int(twice));
}

TEST_F(SkeletonGame, SetImageIndexWrapsAndSelectResets) {
    Start();
    CSkeletonInstance* si = Make()->SkeletonAnimation();
    si->SelectAnimation("turn", true, nullptr);
    const float n = float(int(g_GameTimer.GetFPS()));
    ASSERT_GT(n, 0);
    si->SetImageIndex(0, -1);
    EXPECT_NEAR(si->ImageIndex(0), n - 1, 1e-3);
    si->SetImageIndex(0, n + 2);
    EXPECT_NEAR(si->ImageIndex(0), 2, 1e-3);
    EXPECT_TRUE(si->m_dirty);
    EXPECT_EQ(si->GetFrames("turn"), int(n * 1 + 0.5f));
    EXPECT_EQ(si->GetFrames("nope"), 0);
    EXPECT_FLOAT_EQ(si->GetDuration("ease"), 1);
    const std::vector<float> frames = si->GetAnimationEventFrames("turn", "hit");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FLOAT_EQ(frames[0], 0.5f * float(g_GameTimer.GetFPS()));
    EXPECT_TRUE(si->GetAnimationEventFrames("ease", "hit").empty());
    // A mix duration keeps the frame and reports the fade.
    si->SetAnimationMix("turn", "ease", 0.25f);
    si->m_frame = 7;
    EXPECT_TRUE(si->SelectAnimation("ease", true, nullptr));
    EXPECT_FLOAT_EQ(si->m_frame, 7);
    EXPECT_STREQ(si->GetAnimation(0), "ease");
}

TEST_F(SkeletonGame, EventsReachOnlyTheDrawnInstanceOnce) {
    Start();
    CInstance* inst = Make();
    CSkeletonInstance* si = inst->SkeletonAnimation();
    si->SelectAnimation("turn", true, nullptr);
    struct Seen {
        std::string name, text;
        double integer = 0, number = 0, track = -1;
    };
    static std::vector<Seen> seen;
    seen.clear();
    runtest::g_onEvent = [](CInstance*) {
        if (gamedata::Current_Event_Number != 59) return;
        CDS_Map* map = GetDsMap(g_EventDataMapIndex);
        ASSERT_NE(map, nullptr);
        auto get = [&](const char* key) {
            RValue k{};
            VXCreateString(&k, key);
            const RValue* v = &map->Find(&k)->m_value;
            FREE_RValue(&k);
            return v;
        };
        seen.push_back({RValueText(get("name")), RValueText(get("string")), get("integer")->val, get("float")->val,
                        get("track")->val});
    };
    // Not drawn: no event.
    si->SetAnimationTransform(20, 1, 1, 0, nullptr, m_sprite);
    EXPECT_TRUE(seen.empty());
    si->SetImageIndex(0, 0);
    si->m_frame = 0;
    // Drawn across the key at half the animation: one event with the key's values.
    inst->i_imageindex = 20;
    ASSERT_TRUE(si->SetAnimationTransformInstance(inst));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "hit");
    EXPECT_EQ(seen[0].text, "bang");
    EXPECT_EQ(seen[0].integer, 3);
    EXPECT_EQ(seen[0].number, 1.5);
    EXPECT_EQ(seen[0].track, 0);
    EXPECT_EQ(g_EventDataMapIndex, -1);
    // A pose for an instance performs its update event, also when nothing changed.
    const auto updates = [] {
        int n = 0;
        for (const auto& e : runtest::g_log) n += e[0] == 7 && e[1] == 58;
        return n;
    };
    const int before = updates();
    EXPECT_TRUE(si->SetAnimationTransform(21, 1, 1, 0, inst, m_sprite));
    EXPECT_FALSE(si->SetAnimationTransform(21, 1, 1, 0, inst, m_sprite));
    EXPECT_EQ(updates(), before + 2);
    // Drawn again at the frame it stands at: nothing more.
    inst->i_imageindex = 21;
    si->SetAnimationTransformInstance(inst);
    si->m_dirty = true;
    si->SetAnimationTransformInstance(inst);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(SkeletonGame, SkinsAttachmentsAndSlots) {
    Start();
    CInstance* inst = Make();
    CSkeletonInstance* si = inst->SkeletonAnimation();
    EXPECT_STREQ(si->GetSkin(), "default");
    EXPECT_STREQ(si->GetAttachment("body"), "blue");
    si->SelectSkin("red");
    EXPECT_STREQ(si->GetAttachment("body"), "red");
    si->SelectSkin(static_cast<const char*>(nullptr));
    EXPECT_STREQ(si->GetAttachment("body"), "blue");
    // Custom attachments: a name a skin also uses shows the skin's unless custom only is asked.
    const spColor white;
    for (const char* name : {"one", "body", "three"})
        si->CreateAttachment(name, "pg", -1, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false);
    EXPECT_EQ(
        kvtest::ErrorOf([&] { si->CreateAttachment("one", "pg", -1, 8, 8, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, false); }),
        "Custom attachment with name 'one' already exists");
    ASSERT_EQ(si->m_customAttachments.size(), 3u);
    si->SetAttachment("body", "body", true);
    const spAttachment* custom = spSkeleton_findSlot(si->m_skeleton, "body")->attachment;
    EXPECT_EQ(custom, si->m_customAttachments[1]);
    si->SetAttachment("body", "body", false);
    EXPECT_NE(spSkeleton_findSlot(si->m_skeleton, "body")->attachment, custom);
    EXPECT_STREQ(si->GetAttachment("body"), "blue");
    // Replacing what a slot shows swaps it there at once.
    si->SetAttachment("tip", "one", true);
    si->CreateAttachment("one", "pg", -1, 4, 4, 0, 0, 1, 1, 0, 0, 1, 1, 0, white, true);
    EXPECT_EQ(spSkeleton_findSlot(si->m_skeleton, "tip")->attachment, si->m_customAttachments[0]);
    EXPECT_FLOAT_EQ(static_cast<spRegionAttachment*>(si->m_customAttachments[0])->width, 4);
    // Destroying the middle one keeps the others' order and empties its slots.
    si->SetAttachment("body", "body", true);
    EXPECT_TRUE(si->DestroyAttachment("body"));
    EXPECT_FALSE(si->DestroyAttachment("body"));
    ASSERT_EQ(si->m_customAttachments.size(), 2u);
    EXPECT_EQ(si->m_customAttachments[0]->name, "one");
    EXPECT_EQ(si->m_customAttachments[1]->name, "three");
    EXPECT_STREQ(si->GetAttachment("body"), "");
    EXPECT_STREQ(si->FindAttachment(nullptr, "three", true), "three");
    EXPECT_EQ(si->FindAttachment("body", "zzz", false), nullptr);
    // Slot colours.
    spSkeleton_findSlot(si->m_skeleton, "tip")->color = spColor{1, 0.5f, 0, 1};
    EXPECT_EQ(si->GetSlotColour("tip"), 0xFF007FFFu);
    EXPECT_EQ(Real(Call(F_SkeletonSlotColourGet, inst, {V("nope")})), 4294967295.0);
    si->SetSlotColour("tip", 0x0000FF);
    si->SetSlotAlpha("tip", 0.25f);
    EXPECT_EQ(si->GetSlotColour("tip"), 0xFF0000FFu);
    EXPECT_FLOAT_EQ(si->GetSlotAlpha("tip"), 0.25f);
    EXPECT_FLOAT_EQ(si->GetSlotAlpha("nope"), 1);
    // The copy of an instance repeats its skin, custom attachments and slots.
    si->SelectSkin("red");
    si->SetAttachment("tip", "three", true);
    CSkeletonInstance copy(si);
    EXPECT_STREQ(copy.GetSkin(), "red");
    ASSERT_EQ(copy.m_customAttachments.size(), 2u);
    EXPECT_STREQ(copy.GetAttachment("tip"), "three");
}

TEST_F(SkeletonGame, BonesThroughMaps) {
    Start();
    CInstance* inst = Make(100, 50);
    inst->i_imageangle = 90;
    CSkeletonInstance* si = inst->SkeletonAnimation();
    si->SelectAnimation("ease", true, nullptr);
    spBone_setYDown(1);
    si->SetAnimationTransform(0, 1, 1, 90, nullptr, m_sprite);
    const int map = CreateDsMap(0);
    ASSERT_TRUE(si->GetBoneData("arm", map));
    float v = 0;
    auto num = [&](const char* key) {
        RValue k{};
        VXCreateString(&k, key);
        MapStore* e = GetDsMap(map)->Find(&k);
        FREE_RValue(&k);
        return e ? e->m_value.val : NAN;
    };
    EXPECT_EQ(num("x"), 10);
    EXPECT_EQ(num("angle"), 90);
    EXPECT_FALSE(si->GetBoneData("nope", map));
    EXPECT_FALSE(si->GetBoneData("arm", 9999));
    // The hand in room space: skeleton (10, -20) y down, turned by 90 about (100, 50).
    ASSERT_TRUE(si->GetBoneState(inst, "hand", map));
    EXPECT_NEAR(num("worldX"), 100 + (10 * 0 + -20 * 1), 1e-3);
    EXPECT_NEAR(num("worldY"), 50 + (-10 * 1 + -20 * 0), 1e-3);
    const V parent("parent");
    EXPECT_EQ(RValueText(&GetDsMap(map)->Find(&parent.v)->m_value), std::string("arm"));
    // Only an angle: the position stays.
    GetDsMap(map)->Clear();
    GetDsMap(map)->Add("angle", 45, nullptr);
    const spBone* hand = spSkeleton_findBone(si->m_skeleton, "hand");
    const float x0 = hand->x, y0 = hand->y;
    ASSERT_TRUE(si->SetBoneState(inst, "hand", map));
    EXPECT_FLOAT_EQ(hand->rotation, 45);
    EXPECT_FLOAT_EQ(hand->x, x0);
    EXPECT_FLOAT_EQ(hand->y, y0);
    // A world position moved by 0.01 or more goes through the parent; "x" is ignored.
    GetDsMap(map)->Clear();
    GetDsMap(map)->Add("worldX", 100 + (-20) + 5, nullptr);
    GetDsMap(map)->Add("x", 999, nullptr);
    ASSERT_TRUE(si->SetBoneState(inst, "hand", map));
    EXPECT_NE(hand->x, 999);
    si->UpdateWorldTransformAndBounds();
    ASSERT_TRUE(si->GetBoneState(inst, "hand", map));
    EXPECT_NEAR(num("worldX"), 85, 1e-2);
    (void)v;
    DestroyDsMap(map, true);
}

TEST_F(SkeletonGame, BoundsSlotsAndCollisions) {
    Start();
    CInstance* inst = Make(100, 50);
    CSkeletonInstance* si = inst->SkeletonAnimation();
    EXPECT_TRUE(si->PointCollision(0, 100, 50, 1, 1, 0, 103, 54));
    EXPECT_FALSE(si->PointCollision(0, 100, 50, 1, 1, 0, 111, 50));
    EXPECT_TRUE(si->LineCollision(0, 100, 50, 1, 1, 0, 80, 50, 120, 50));
    EXPECT_TRUE(si->RectangleCollision(0, 100, 50, 1, 1, 0, 105, 45, 130, 55));
    EXPECT_FALSE(si->RectangleCollision(0, 100, 50, 1, 1, 0, 95, 45, 105, 55));  // wholly inside the box
    const float ellipse[4] = {105, 45, 125, 55};
    EXPECT_TRUE(si->EllipseCollision(ellipse, 0, 100, 50, 1, 1, 0));
    const float away[4] = {150, 45, 170, 55};
    EXPECT_FALSE(si->EllipseCollision(away, 0, 100, 50, 1, 1, 0));
    CSkeletonInstance other(m_sprite->m_pSkeleton);
    EXPECT_TRUE(si->SkeletonCollision(0, 100, 50, 1, 1, 0, &other, 0, 115, 50, 1, 1, 0));
    EXPECT_FALSE(si->SkeletonCollision(0, 100, 50, 1, 1, 0, &other, 0, 130, 50, 1, 1, 0));
    // Turned by 45 degrees the box's corners reach out to 10 x sqrt 2.
    EXPECT_TRUE(si->PointCollision(0, 100, 50, 1, 1, 45, 113, 50));
    float l, t, r, b;
    ASSERT_TRUE(si->GetBoundingBox(l, t, r, b));
    EXPECT_NEAR(r, 10 * std::sqrt(2.0f), 1e-3);
    // Built-ins: minmax in room space, bounds arrays, -1 gives [0, ""].
    si->SetAnimationTransform(0, 1, 1, 0, nullptr, nullptr);
    V minmax = Call(F_SkeletonGetMinmax, inst, {});
    ASSERT_EQ(minmax.Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(minmax.v.pRefArray->m_Array[0].val, 90);
    EXPECT_EQ(minmax.v.pRefArray->m_Array[3].val, 60);
    V none = Call(F_SkeletonGetBounds, inst, {V(-1)});
    ASSERT_EQ(none.v.pRefArray->length, 2);
    EXPECT_STREQ(RValueText(&none.v.pRefArray->m_Array[1]), "");
    V first = Call(F_SkeletonGetBounds, inst, {V(0)});
    ASSERT_EQ(first.v.pRefArray->length, 10);
    EXPECT_EQ(first.v.pRefArray->m_Array[0].val, 4);
    EXPECT_STREQ(RValueText(&first.v.pRefArray->m_Array[1]), "box");
    // Slots under a point, topmost first: the box slot lies over the body.
    CDS_List list;
    ASSERT_TRUE(m_sprite->GetSkeletonSlotsAtPoint(inst, 101, 51, &list));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_STREQ(RValueText(list.GetValue(0)), "hitbox");
    EXPECT_STREQ(RValueText(list.GetValue(1)), "body");
}

// The fixture's bounding box is 20 x 20 about the skeleton's origin.
TEST_F(SkeletonGame, InstancesCollideByTheirSkeletons) {
    Start(skeltest::kSkeleton, true);
    ASSERT_EQ(m_sprite->m_colCheck, SPRITE_MASK_SKELETON);
    CInstance* a = Make(100, 50);
    ASSERT_TRUE(a->UseSkeletonCollision());
    EXPECT_EQ(a->GetCollisionSkeleton(), a->SkeletonAnimation());
    a->Compute_BoundingBox(false);
    EXPECT_FLOAT_EQ(a->i_bbox.left, 90);
    EXPECT_FLOAT_EQ(a->i_bbox.bottom, 60);
    EXPECT_TRUE(a->m_Instflags & INSTANCE_FLAG_PRECISE);
    // Shapes: the skeleton's tests decide once the box lets them through.
    EXPECT_TRUE(a->Collision_Point(103, 54, true));
    EXPECT_FALSE(a->Collision_Point(111, 50, true));
    EXPECT_TRUE(a->Collision_Line(80, 50, 120, 50, true));
    EXPECT_TRUE(a->Collision_Rectangle(105, 45, 130, 55, true));
    EXPECT_FALSE(a->Collision_Rectangle(95, 45, 105, 55, true));  // inside, crossing no edge
    EXPECT_TRUE(a->Collision_Rectangle(95, 45, 105, 55, false));
    EXPECT_TRUE(a->Collision_Ellipse(105, 45, 125, 55, true));
    // Another skeleton: crossing edges collide, either way round.
    CInstance* b = Make(115, 50);
    EXPECT_TRUE(a->Collision_Instance(b, true));
    EXPECT_TRUE(b->Collision_Instance(a, true));
    b->SetPosition(131, 50);
    EXPECT_FALSE(a->Collision_Instance(b, true));
    // Sprite masks: a set bit inside the polygon collides, an empty frame never does.
    const int block = Sprite_Find("sp_block"), hole = Sprite_Find("sp_hole");
    CInstance* solid = Make(104, 46, block);
    CInstance* empty = Make(104, 46, hole);
    EXPECT_TRUE(a->Collision_Instance(solid, true));
    EXPECT_TRUE(solid->Collision_Instance(a, true));
    EXPECT_FALSE(a->Collision_Instance(empty, true));
    solid->SetPosition(111, 46);  // boxes overlap by a pixel outside the polygon
    EXPECT_FALSE(a->Collision_Instance(solid, true));
    // A skeleton mask: an instance showing the block collides by a skeleton of its own.
    CInstance* masked = Make(100, 50, block);
    masked->Set_MaskIndex(m_index);
    ASSERT_TRUE(masked->UseSkeletonCollision());
    CSkeletonInstance* own = masked->GetCollisionSkeleton();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(masked->SkeletonAnimation(), nullptr);
    EXPECT_TRUE(masked->Collision_Point(91, 59, true));
    EXPECT_EQ(masked->GetCollisionSkeleton(), own);  // kept while the mask stays
    // A copy takes a collision skeleton of its own, not the source's.
    CInstance* copy = Make(0, 0, block);
    const int id = copy->i_id;
    copy->Assign(masked, true);
    copy->i_id = id;  // the id map keeps it under its own
    ASSERT_NE(copy->m_pCollisionSkeleton, nullptr);
    EXPECT_NE(copy->m_pCollisionSkeleton, own);
    EXPECT_EQ(copy->m_pCollisionSkeleton->m_skeletonData, own->m_skeletonData);
    EXPECT_TRUE(copy->Collision_Point(91, 59, true));
    masked->Set_MaskIndex(-1);
    EXPECT_FALSE(masked->UseSkeletonCollision());
    EXPECT_TRUE(masked->Collision_Point(104, 54, true));
    EXPECT_FALSE(masked->Collision_Point(91, 59, true));
    // Turned by 45 degrees, the box reaches 10 x sqrt 2 from the origin.
    a->SetImageAngle(45);
    a->Maybe_Compute_BoundingBox(false);
    EXPECT_NEAR(a->i_bbox.right, 100 + 10 * std::sqrt(2.0f), 1e-3);
    EXPECT_TRUE(a->Collision_Point(113, 50, true));
}

TEST_F(SkeletonGame, RotatingBoundsTurnsEveryPolygonAboutThePivot) {
    spSkeletonBounds bounds;
    bounds.count = 1;
    bounds.polygons.resize(1);
    bounds.polygons[0].vertices = {10, 0, 20, 0};
    bounds.polygons[0].count = 4;
    CSkeletonInstance::RotateSkeletonBounds(&bounds, 90, 10, 0);
    EXPECT_NEAR(bounds.polygons[0].vertices[0], 10, 1e-5);
    EXPECT_NEAR(bounds.polygons[0].vertices[1], 0, 1e-5);
    EXPECT_NEAR(bounds.polygons[0].vertices[2], 10, 1e-5);
    EXPECT_NEAR(bounds.polygons[0].vertices[3], 10, 1e-5);
    EXPECT_NEAR(bounds.maxY, 10, 1e-5);
    EXPECT_NEAR(bounds.minX, 10, 1e-5);
}

TEST_F(SkeletonGame, AnimationBuiltinsOnSelf) {
    Start();
    CInstance* inst = Make();
    inst->i_imageindex = 12;
    inst->i_frameWrapTotal = 3;
    EXPECT_EQ(Real(Call(F_SkeletonSetAnimation, inst, {V("nope")})), 1);
    EXPECT_EQ(inst->i_imageindex, 0);
    EXPECT_EQ(inst->i_frameWrapTotal, 0);
    Call(F_SkeletonSetAnimation, inst, {V("turn")});
    EXPECT_EQ(Call(F_SkeletonGetAnimation, inst, {}).Text(), "turn");
    const int n = int(inst->SkeletonAnimation()->FrameCount(nullptr, 0));
    ASSERT_GT(n, 0);
    Call(F_SkeletonAnimationSetPosition, inst, {V(0), V(1.25)});
    EXPECT_NEAR(inst->SkeletonAnimation()->ImageIndex(0), int(n * 0.25), 1e-3);
    Call(F_SkeletonAnimationSetPosition, inst, {V(0), V(-0.25)});
    EXPECT_NEAR(inst->SkeletonAnimation()->ImageIndex(0), int(n * 0.75), 1e-3);
    Call(F_SkeletonAnimationSetPosition, inst, {V(0), V(1)});
    EXPECT_NEAR(inst->SkeletonAnimation()->ImageIndex(0), 0, 1e-3);
    EXPECT_EQ(Call(F_SkeletonAnimationGetEventFrames, inst, {V("ease"), V("hit")}).v.pRefArray->m_Array[0].val, -1);
    EXPECT_EQ(Real(Call(F_SkeletonSetAttachment, inst, {V("body"), V(-1)})), 1);
    EXPECT_STREQ(inst->SkeletonAnimation()->GetAttachment("body"), "");
    // A skin object is selected, the result stays -1; two users keep it alive.
    V skin = Call(F_SkeletonCreateSkinFromSkins, inst, {V("both"), V::Array({V("default"), V("red")})});
    ASSERT_EQ(skin.Kind(), uint32_t(VALUE_OBJECT));
    auto* object = static_cast<CSkeletonSkin*>(skin.v.pObj);
    EXPECT_EQ(Real(Call(F_SkeletonSetSkin, inst, {skin})), -1);
    EXPECT_STREQ(inst->SkeletonAnimation()->GetSkin(), "both");
    CInstance* second = Make();
    second->SkeletonAnimation()->SelectSkin(object);
    EXPECT_EQ(object->m_globalRefcount, 2);
    second->SetSpriteIndex(-1);
    EXPECT_EQ(object->m_globalRefcount, 1);
    EXPECT_EQ(kvtest::ErrorOf([&] {
                  Call(F_SkeletonCreateSkinFromSkins, inst, {V("x"), V(3)});
              }),
              "skeleton_skin_create argument 2 incorrect type (number) expecting an Array");
}

}  // namespace
