// The sprite drawing built-ins and their direct forms called directly: the
// frame of a negative subimage, refused kinds and missing sprites, the
// tiled members outside a room, draw_self, and the instance forms of the
// sprite's own drawing.
#include <memory>

#include "runtime/draw/scene/sprite_draw_functions.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/primitives.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/value/arguments.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "tests/support/loaded_game.h"
#include "tests/support/sprite_draw_fixture.h"

namespace {

using kvtest::ErrorOf;
using kvtest::kBlack;
using kvtest::kBlue;
using kvtest::kGreen;
using kvtest::kRed;
using kvtest::kWhite;
using kvtest::SImage;
using V = kvtest::OwnedValue;
using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// The index is stored unchecked, so tests can also build references to the empty slot 3 or to 99,
// which lies past the table.
V SpriteRef(int index) {
    V v;
    VXSetRef(&v.v, kSpriteRefTag, index);
    return v;
}

// Gives each test a sprite table with one slot per kind, and two possible callers: a real instance
// and a plain struct. The table, the count, the running room and the draw alpha are globals, so
// SetUp and TearDown must set and clear them around each test.
class SpriteBuiltins : public kvtest::SpriteDrawGL {
protected:
    // These are positions in g_SpriteItems, so their order must match the list that SetUp assigns.
    enum { kBitmap = 0, kVector = 1, kSkeleton = 2, kEmpty = 3 };

    void SetUp() override {
        SpriteDrawGL::SetUp();
        // The frames are red, green, blue and white in that order, each 4 x 4, so the colour on
        // screen tells which frame was drawn.
        const std::vector<VXTPageEntry> frames = FourColourFrames();
        CSprite* bitmap = Sprite(4, 4, frames);
        CSprite* vector = Sprite(4, 4, frames);
        vector->m_type = SPRITE_TYPE_VECTOR;
        CSprite* skeleton = Sprite(4, 4, frames);
        skeleton->m_type = SPRITE_TYPE_SKELETON;
        skeleton->m_numFrames = SPRITE_SKELETON_FRAMES;
        g_SpriteItems = {bitmap, vector, skeleton, nullptr};
        // The count includes the null slot: index 3 is within range but holds no sprite, which is
        // a different case from an index past the end.
        g_NumberOfSprites = 4;
        m_instance = CInstance::Alloc(0, 0, 100001, -1, false);
        m_struct = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
        // The plain draw form multiplies by this global alpha, so it must be 1 for the expected
        // colours to be exact.
        VXKVL_draw_set_alpha(1);
    }
    void TearDown() override {
        // Tests point this at a room on their own stack, which no longer exists when TearDown
        // runs.
        rooms::Run_Room = nullptr;
        g_SpriteItems.clear();
        g_NumberOfSprites = 0;
        delete m_instance;
        VXObjectBase::Free(m_struct, false);
        SpriteDrawGL::TearDown();
    }
    // The object is not an instance. The cast only lets it be passed as self, to check that the
    // callee looks at the object's kind before using it as one.
    CInstance* Struct() const { return reinterpret_cast<CInstance*>(m_struct); }
    // Passes self as the other instance too. The owned values in args live until the call returns,
    // so whatever the raw copies refer to stays alive while fn reads them.
    static void Call(Builtin fn, CInstance* self, std::vector<V> args) {
        std::vector<RValue> raw;
        for (V& a : args) raw.push_back(a.v);
        V result;
        fn(result.v, self, self, int(raw.size()), raw.data());
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED)) << "built-ins return nothing";
    }
    // Gives the text of the error raised by the call, or an empty string when there was none, so
    // comparing with "" checks for success.
    static std::string ErrorOfCall(Builtin fn, CInstance* self, std::vector<V> args) {
        return ErrorOf([&] { Call(fn, self, std::move(args)); });
    }

    CInstance* m_instance = nullptr;
    VXObjectBase* m_struct = nullptr;
};

TEST_F(SpriteBuiltins, NegativeSubimageIsTheInstanceFrameOnlyFromAnInstance) {
    // Frame 2 is blue, so a blue block shows that a subimage of -1 was replaced by image_index.
    // Without the replacement -1 wraps to frame 3 of 4, which is white.
    m_instance->i_imageindex = 2;
    Call(F_DrawSprite, m_instance, {SpriteRef(kBitmap), -1, 0, 0});  // blue
    Call(F_DrawSprite, Struct(), {SpriteRef(kBitmap), -1, 8, 0});    // -1 passed on: white
    // The x scale of 2 makes the 4 pixel wide frame cover x 16..24, while its height stays 4.
    Call(F_DrawSpriteExt, m_instance, {SpriteRef(kBitmap), 1, 16, 0, 2, 1, 0, 0xFFFFFF, 1});
    Call(F_DrawSpriteStretched, nullptr, {SpriteRef(kBitmap), 0, 0, 8, 4, 4});
    Call(F_DrawSpritePart, nullptr, {SpriteRef(kBitmap), 2, 1, 1, 2, 2, 40, 40});
    // The direct forms take a plain sprite index and the caller as their first argument. With an
    // instance, -1 again means its frame 2.
    VXKVL_draw_sprite(m_instance, kBitmap, -1, 0, 16);
    VXKVL_draw_sprite_ext(nullptr, kBitmap, 3, 8, 16, 1, 1, 0, 0xFF0000FFu, 1);  // colour: its low 24 bits
    VXKVL_draw_sprite_part(m_instance, kBitmap, 0, 0, 0, 2, 2, 40, 8);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(0, 0, 4, 4, kBlue);
    expected.FillRect(8, 0, 12, 4, kWhite);
    expected.FillRect(16, 0, 24, 4, kGreen);
    expected.FillRect(0, 8, 4, 12, kRed);
    expected.FillRect(40, 40, 42, 42, kBlue);
    expected.FillRect(0, 16, 4, 20, kBlue);
    expected.FillRect(8, 16, 12, 20, kRed);  // white times red
    expected.FillRect(40, 8, 42, 10, kRed);
    ExpectImage(expected);
    EXPECT_EQ(m_capture.text, "");
}

TEST_F(SpriteBuiltins, RefusedKindsAndMissingSprites) {
    // The tiled members return before reading their arguments when no room is running, so without
    // this room their rows below would give no error.
    rooms::CRoom room;
    rooms::Run_Room = &room;
    // Values for arguments 2 to 7, shared by all rows; the arguments after them are filled with 1.
    const V part[] = {0, 0, 2, 2, 5, 5};
    const struct {
        Builtin fn;
        int sprite;
        int count;
        const char* message;
    } cases[] = {
        {F_DrawSpritePart, kVector, 8, "draw_sprite_part: not supported for vector sprites"},
        {F_DrawSpritePart, kSkeleton, 8, "draw_sprite_part: not supported for skeleton based sprites"},
        {F_DrawSpritePartExt, kVector, 12, "draw_sprite_part_ext: not supported for vector sprites"},
        {F_DrawSpritePartExt, kSkeleton, 12, "draw_sprite_part_ext: not supported for skeleton based sprites"},
        {F_DrawSpriteGeneral, kVector, 16, "draw_sprite_general: not supported for vector sprites"},
        {F_DrawSpriteGeneral, kSkeleton, 16, "draw_sprite_general: not supported for skeleton based sprites"},
        {F_DrawSpritePos, kVector, 11, "draw_sprite_pos: not supported for vector sprites"},
        {F_DrawSpritePos, kSkeleton, 11, "draw_sprite_pos: not supported for skeleton based sprites"},
        {F_DrawSpriteStretched, kSkeleton, 6, "draw_sprite_stretched: not supported for skeleton based sprites"},
        {F_DrawSpriteStretchedExt, kSkeleton, 8,
         "draw_sprite_stretched_ext: not supported for skeleton based sprites"},
        {F_DrawSpriteTiled, kSkeleton, 4, "draw_sprite_tiled: not supported for skeleton based sprites"},
        {F_DrawSpriteTiledExt, kSkeleton, 8, "draw_sprite_tiled_ext: not supported for skeleton based sprites"},
        // The stretched members draw vector sprites.
        {F_DrawSpriteStretched, kVector, 6, ""},
        {F_DrawSpriteStretchedExt, kVector, 8, ""},
    };
    for (const auto& c : cases) {
        std::vector<V> args = {SpriteRef(c.sprite), 0};
        // The count includes the sprite and the subimage. For 8 arguments the loop adds 0, 0, 2,
        // 2, 5, 5; for 12 it adds the same six and then four ones.
        for (int i = 2; i < c.count; ++i) args.push_back(i - 2 < 6 ? part[i - 2] : V(1));
        EXPECT_EQ(ErrorOfCall(c.fn, nullptr, args), c.message) << c.count << " " << c.sprite;
    }
    // An empty slot is refused by the sprite getter of every member.
    for (const auto& [fn, count] : std::initializer_list<std::pair<Builtin, int>>{
             {F_DrawSprite, 4}, {F_DrawSpriteExt, 9}, {F_DrawSpritePos, 11}, {F_DrawSpritePart, 8},
             {F_DrawSpriteGeneral, 16}, {F_DrawSpriteStretched, 6}, {F_DrawSpriteTiled, 4}}) {
        std::vector<V> args = {SpriteRef(kEmpty), 0};
        args.resize(size_t(count), V(1));
        // Only the common part of the message is searched for. Its numbers are the requested slot,
        // 3, and the table's count, 4.
        EXPECT_NE(ErrorOfCall(fn, nullptr, args).find("invalid reference to (sprite) - requested 3 max is 4"),
                  std::string::npos)
            << count;
    }
    // The refused calls must leave no pixels behind. The two stretched vector rows raise no error
    // but add nothing to the image either.
    ExpectImage(SImage(kWidth, kHeight, kBlack));
}

TEST_F(SpriteBuiltins, TiledMembersOutsideARoomReadNothing) {
    // Strings in place of numbers would be refused by the argument getters, so the lack of an
    // error shows that the function returned before reading them.
    EXPECT_EQ(ErrorOfCall(F_DrawSpriteTiled, nullptr, {"not a sprite", "nor a frame", 0, 0}), "");
    EXPECT_EQ(ErrorOfCall(F_DrawSpriteTiledExt, nullptr, {SpriteRef(99), 0, 0, 0, 1, 1, 0, 1}), "");

    rooms::CRoom room;
    rooms::Run_Room = &room;
    // The offset (2, 1) is not a multiple of the 4 pixel tile, so full cover also shows that tiles
    // are laid to the left of and above the given point.
    Call(F_DrawSpriteTiled, nullptr, {SpriteRef(kBitmap), 0, 2, 1});  // red over the whole view
    ExpectImage(SImage(kWidth, kHeight, kRed));
}

TEST_F(SpriteBuiltins, DrawSelf) {
    EXPECT_EQ(ErrorOf([&] {
                  V result;
                  F_DrawSelf(result.v, Struct(), Struct(), 0, nullptr);
              }),
              "draw_self() can only be called from an instance\n");
    EXPECT_EQ(ErrorOf([&] { VXKVL_draw_self(Struct()); }), "draw_self() can only be called from an instance\n");

    m_instance->i_spriteindex = -1;  // no sprite: nothing, no error
    Call(F_DrawSelf, m_instance, {});
    // An empty slot is silently skipped here, whereas the members that take a sprite argument
    // raise an error for it.
    m_instance->i_spriteindex = kEmpty;
    Call(F_DrawSelf, m_instance, {});

    // The frame is image_index plus the pending offset, which is consumed.
    m_instance->i_spriteindex = kBitmap;
    m_instance->i_x = 10, m_instance->i_y = 10;
    // Frame 1 plus the pending offset of 1 gives frame 2, blue. The offset must be 0 afterwards,
    // or the next draw would add it again.
    m_instance->i_imageindex = 1;
    m_instance->i_frameWrapTotal = 1;
    m_instance->i_imagescalex = 2;
    m_instance->i_imagealpha = 1;
    m_instance->i_imageblend = 0xFFFFFF;
    Call(F_DrawSelf, m_instance, {});
    EXPECT_EQ(m_instance->i_frameWrapTotal, 0);
    EXPECT_EQ(CSkeletonSprite::ms_drawInstance, nullptr);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(10, 10, 18, 14, kBlue);
    ExpectImage(expected);
    EXPECT_EQ(m_capture.text, "");
}

TEST_F(SpriteBuiltins, DrawSpritePosIsWhiteWithItsAlpha) {
    // The corners run clockwise from the top left: (2, 2), (10, 2), (10, 6), (2, 6). Half of
    // green's 255 over black gives about 127, or 0x7F.
    Call(F_DrawSpritePos, nullptr, {SpriteRef(kBitmap), 1, 2, 2, 10, 2, 10, 6, 2, 6, 0.5});
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(2, 2, 10, 6, 0xFF007F00u);
    ExpectImage(expected, 1, false);
}

TEST_F(SpriteBuiltins, DirectFormsRefuseNegativeFramesOutsideInstances) {
    EXPECT_EQ(ErrorOf([&] { VXKVL_draw_sprite(Struct(), kBitmap, -1, 0, 0); }),
              "draw_sprite() can only be called with a negative index from an instance\n");
    EXPECT_EQ(ErrorOf([&] { VXKVL_draw_sprite_ext(nullptr, kBitmap, -1, 0, 0, 1, 1, 0, 0, 1); }),
              "draw_sprite_ext() can only be called with a negative index from an instance\n");
    // The sign is tested on the raw value: -0.5 is refused although truncating it would give the
    // valid frame 0.
    EXPECT_EQ(ErrorOf([&] { VXKVL_draw_sprite_part(nullptr, kBitmap, -0.5, 0, 0, 1, 1, 0, 0); }),
              "draw_sprite_part() can only be called with a negative index from an instance\n");
    // Index 7 is past the four slots. The frame is 0, so the check for negative frames cannot be
    // what raises the error.
    EXPECT_EQ(ErrorOf([&] { VXKVL_draw_sprite(m_instance, 7, 0, 0, 0); }), "Unable to render sprite 7\n");
}

TEST_F(SpriteBuiltins, ExtSetsTheSkeletonDrawInstanceOnlyAroundTheCall) {
    // Only the address matters. Because it is not null, the checks below can tell restoring the
    // previous draw instance from clearing it.
    int marker = 0;
    auto* before = reinterpret_cast<CInstance*>(&marker);
    CSkeletonSprite::ms_drawInstance = before;
    m_instance->i_spriteindex = kSkeleton;
    Call(F_DrawSpriteExt, m_instance, {SpriteRef(kSkeleton), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1});
    EXPECT_EQ(CSkeletonSprite::ms_drawInstance, before);
    // The earlier value must also be in place after a call that ends in an error.
    EXPECT_NE(ErrorOfCall(F_DrawSpriteExt, m_instance, {SpriteRef(kEmpty), 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1}), "");
    EXPECT_EQ(CSkeletonSprite::ms_drawInstance, before);
    // The static outlives this test, while the marker it points at is on the stack.
    CSkeletonSprite::ms_drawInstance = nullptr;
}

TEST_F(SpriteBuiltins, InstanceFormsOfTheSpritesOwnDrawing) {
    CSprite* s = g_SpriteItems[kBitmap];
    m_instance->i_x = 4, m_instance->i_y = 4;
    m_instance->i_imageindex = 2.5f;  // floored: blue
    m_instance->i_imagescaley = 2;
    m_instance->i_imagealpha = 1;
    m_instance->i_imageblend = 0xFFFFFF;
    s->Draw(m_instance);
    // image_yscale is still 2, but the expected block is only 4 high: DrawSimple uses the
    // instance's position and frame without its scale.
    m_instance->i_x = 20;
    m_instance->i_imageindex = -0.5f;  // truncated: frame 0, red
    s->DrawSimple(m_instance);
    // Through a nine-slice the index is wrapped first: -0.5 is frame 3, white.
    CSprite* sliced = Sprite(4, 4, FourColourFrames());
    sliced->m_pNineSlice = new CNineSliceData();
    sliced->m_pNineSlice->enabled = true;
    m_instance->i_x = 30;
    sliced->DrawSimple(m_instance);
    SImage expected(kWidth, kHeight, kBlack);
    expected.FillRect(4, 4, 8, 12, kBlue);
    expected.FillRect(20, 4, 24, 8, kRed);
    expected.FillRect(30, 4, 34, 8, kWhite);
    ExpectImage(expected);

    // Their refusal messages.
    s->m_ppTPE[0]->texturePage = 999;
    // Only frame 0 has had its page changed to one that does not exist, so the index must be 0 for
    // both draws to fail. The number in each message tells the two forms apart.
    m_instance->i_imageindex = 0;
    s->Draw(m_instance);
    s->DrawSimple(m_instance);
    EXPECT_EQ(m_capture.text, "Error attempting to draw sprite (3) spr\nError attempting to draw sprite (9) spr\n");
}

}  // namespace
