// The sprite built-ins that mask, load, save, move textures of and slice
// sprites, and the font built-ins that rebuild a font from a sprite; on a
// graphics back end without a context.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/sprite/nine_slice.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gamelib/resource_functions.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/image_write.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "tests/gamelib/game_functions_fixture.h"
#include "tests/support/async_event_support.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/font_fixtures.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/gfx_noop_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/save_and_game_folders.h"
#include "tests/support/test_sprites.h"

void InstallGameLibServices();

namespace {

using V = kvtest::OwnedValue;
using gamefntest::Ref;
using gamefntest::RefOf;
using kvtest::ErrorOf;

// RefOf splits a reference into this tag and an index, so a failed load can still be a well-formed
// sprite reference, such as (kSpriteTag, -1).
constexpr int kSpriteTag = kAssetRefTag + kAssetSprite;

// Finds the built-in through the registry, so it works only once SetUp has made sure the resource
// functions are registered.
V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

// Frame f's pixel (x, y) as 0xAABBGGRR.
using PixelFn = uint32_t (*)(int f, int x, int y);

// A bitmap sprite with own frame bitmaps, textures and page entries, as a
// sprite loaded at run time has them.
CSprite& BitmapSprite(int w, int h, int frames, PixelFn pixel) {
    CSprite& s = testsprites::Add();
    s.m_width = w;
    s.m_height = h;
    s.m_numFrames = frames;
    // The edges are inclusive pixel positions: a sprite 12 wide gets left 0 and right 11.
    s.m_bbox = tagVXRECT{0, 0, float(w - 1), float(h - 1)};
    s.m_bboxMode = SPRITE_BBOX_FULL;
    s.m_colCheck = SPRITE_MASK_PRECISE;
    s.m_ppBitmaps = new CBitmap32*[size_t(frames)];
    for (int f = 0; f < frames; ++f) {
        // Row by row from the top: in a frame 3 wide, pixel (1, 2) sits at 2 * 3 + 1 = 7.
        std::vector<uint32_t> px(size_t(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = pixel(f, x, y);
        s.m_ppBitmaps[f] = new CBitmap32(px.data(), w, h, 0, 0, w, h);
    }
    // The bitmaps and their count are complete before InitTexture uploads the frames, and the page
    // entries come last because they stand for those textures.
    s.m_numBitmaps = frames;
    s.InitTexture(false, false);
    s.InitLocalTPE();
    return s;
}

// Graphics without a context (every GL entry a no-op, the debug console
// captured), the resource built-ins registered, an empty sprite table and a
// scratch save area.
class SpriteRows : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        // Starting fills the GL table with no-ops, so the glGenTextures replacement below has to
        // come after it or it would be overwritten.
        m_gfx.Start();
        // Texture names handed out, so uploads and releases reach GL.
        g_GL.glGenTextures = [](GLsizei n, GLuint* names) {
            // A no-op would leave the caller's names unset. Counting starts at 1 because GL
            // reserves 0 for "no texture", and the static counter runs on across tests, so a name
            // is not handed out twice.
            static GLuint next = 1;
            for (GLsizei i = 0; i < n; ++i) names[i] = next++;
        };
        GR_Texture_Init();
        InstallGameLibServices();
        int index = -1;
        // The registry outlives a single test, so one known name is looked up first and
        // registration is done only when it is missing. The index it fills in is not used.
        if (!Code_Function_Find("sprite_exists", &index)) InitResourceFunctions();
        testsprites::Clear();
        ASSERT_TRUE(m_folders.CreateFolders("kvspriterows"));
    }
    void TearDown() override {
        // Clearing the sprites comes first, while the texture table and the GL entries they are
        // released through are still in place; the table ends next and the graphics stop after it.
        testsprites::Clear();
        Font_Init();
        GR_Texture_End();
        m_folders.RemoveFolders();
        // Some tests switch errors off and never switch them back on, so the flag is restored
        // here; otherwise a later test would see its expected errors suppressed.
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        m_gfx.Stop();
        GameData::TearDown();
    }
    // Empties the capture as it reads it, so an exact comparison sees only what was written since
    // the previous call. Text left undrained would turn up in the next check.
    std::string TakeConsole() {
        std::string text = m_gfx.capture.text;
        m_gfx.capture.text.clear();
        return text;
    }
    // Plain concatenation: m_folders.save has to end in its separator for the path to name the
    // file the built-ins see in the save area.
    std::string SavePath(const char* name) const { return m_folders.save + name; }

    kvtest::GfxNoOp m_gfx;
    kvtest::SaveAndGameFolders m_folders;
};

// ---- Collision masks ---------------------------------------------------------------------

TEST_F(SpriteRows, CollisionMaskOrdersTheBoxPlacesTheToleranceAndRefusesKinds) {
    // Column x has alpha 2 x (x + 1): 2, 4, 6, ... so tolerance 3 keeps x >= 1.
    CSprite& s = BitmapSprite(12, 4, 1, [](int, int x, int) { return uint32_t(2 * (x + 1)) << 24; });
    const V spr = Ref(kSpriteTag, s.m_index);
    // The box arrives inverted: left 10, top 3, right 0, bottom 0. The last two arguments are kind
    // 0, which gives the precise mask checked below, and tolerance 3.
    Call("sprite_collision_mask", {spr, 1, SPRITE_BBOX_MANUAL, 10, 3, 0, 0, 0, 3});
    EXPECT_EQ(std::vector<float>({s.m_bbox.left, s.m_bbox.top, s.m_bbox.right, s.m_bbox.bottom}),
              std::vector<float>({0, 0, 10, 3}))
        << "left 10 and right 0 swapped; bottom 0 and top 3 swapped";
    EXPECT_EQ(s.m_colCheck, SPRITE_MASK_PRECISE);
    const uint8_t* mask = s.GetMaskData(0);
    ASSERT_NE(mask, nullptr);
    // Columns 0 and 1 in row 1 both lie inside the ordered box 0..10 by 0..3, so only the
    // tolerance can tell them apart.
    EXPECT_FALSE(s.ColMaskSet(0, 1, mask, 1, 1, true)) << "alpha 2 is within tolerance 3";
    EXPECT_TRUE(s.ColMaskSet(1, 1, mask, 1, 1, true)) << "alpha 4 is above it";

    Call("sprite_collision_mask", {spr, 0, SPRITE_BBOX_FULL, 0, 0, 0, 0, SPRITE_MASKKIND_RECTANGLE, 0});
    EXPECT_EQ(s.m_colCheck, SPRITE_MASK_BOX) << "a rectangle is a box test";
    // Kind 4 is refused because of the sprite's type, not as a number: the skeleton test below
    // passes the same 4 and gets a skeleton mask.
    EXPECT_EQ(ErrorOf([&] { Call("sprite_collision_mask", {spr, 0, 1, 0, 0, 0, 0, 4, 0}); }),
              "sprite_collision_mask: kind cannot be bboxkind_spine for bitmap sprites");

    CSprite& vector = testsprites::Add();
    vector.m_type = SPRITE_TYPE_VECTOR;
    EXPECT_EQ(ErrorOf([&] { Call("sprite_collision_mask", {Ref(kSpriteTag, vector.m_index), 0, 1, 0, 0, 0, 0, 0, 0}); }),
              "sprite_collision_mask: not supported for this sprite type");
    // The same sprite and arguments gave an error just above. Setting the frame count to 0
    // silences it, which shows that the count is looked at before the type.
    vector.m_numFrames = 0;
    EXPECT_EQ(ErrorOf([&] { Call("sprite_collision_mask", {Ref(kSpriteTag, vector.m_index), 0, 1, 0, 0, 0, 0, 0, 0}); }),
              "")
        << "a sprite without frames: nothing happens";
}

TEST_F(SpriteRows, CollisionMaskOfASkeletonSpriteTakesOnlyItsModesAndKinds) {
    CSprite& s = testsprites::Add();
    s.m_type = SPRITE_TYPE_SKELETON;
    s.m_numFrames = SPRITE_SKELETON_FRAMES;
    s.m_width = 20;
    s.m_height = 20;
    const V spr = Ref(kSpriteTag, s.m_index);
    // Kind 1 is accepted for a skeleton sprite at the end of this test, so the automatic mode
    // alone causes this refusal.
    EXPECT_EQ(ErrorOf([&] { Call("sprite_collision_mask", {spr, 0, SPRITE_BBOX_AUTOMATIC, 0, 0, 5, 5, 1, 0}); }),
              "sprite_collision_mask: bboxmode must be bboxmode_fullimage or bboxmode_manual for Spine sprites");
    // Here the mode is the accepted manual one, and kind 0, which means precise for a bitmap
    // sprite, is what gets refused.
    EXPECT_EQ(ErrorOf([&] { Call("sprite_collision_mask", {spr, 0, SPRITE_BBOX_MANUAL, 0, 0, 5, 5, 0, 0}); }),
              "sprite_collision_mask: kind must be bboxkind_rectangular or bboxkind_spine for Spine sprites");
    // The box is already in order, so right 7 and bottom 9 are stored as given.
    Call("sprite_collision_mask", {spr, 0, SPRITE_BBOX_MANUAL, 2, 3, 7, 9, 4, 0});
    EXPECT_EQ(s.m_colCheck, SPRITE_MASK_SKELETON);
    EXPECT_EQ(s.m_bbox.right, 7);
    EXPECT_EQ(s.m_bbox.bottom, 9);
    Call("sprite_collision_mask", {spr, 0, SPRITE_BBOX_MANUAL, 2, 3, 7, 9, 1, 0});
    EXPECT_EQ(s.m_colCheck, SPRITE_MASK_BOX);
}

TEST_F(SpriteRows, TpeAnswersZeroAndWantsARealSecondArgument) {
    CSprite& s = testsprites::Add();
    const V spr = Ref(kSpriteTag, s.m_index);
    V got = Call("sprite_get_tpe", {spr, 0});
    EXPECT_EQ(got.Kind(), VALUE_REAL);
    EXPECT_EQ(got.Real(), 0);
    // The argument is type-checked even though a valid one just gets the answer 0. The message
    // counts arguments from 1, so "frame" is argument 2.
    EXPECT_EQ(ErrorOf([&] { Call("sprite_get_tpe", {spr, "frame"}); }), "sprite_get_tpe argument 2 should be a Real!");
}

TEST_F(SpriteRows, AlphaFromSpriteTakesTheGreyLevelAndRefusesVectorSprites) {
    CSprite& dst = BitmapSprite(2, 1, 1, [](int, int, int) { return 0xFF0000FFu; });
    CSprite& src = BitmapSprite(2, 1, 1, [](int, int x, int) { return x == 0 ? 0xFF404040u : 0xFFFFFFFFu; });
    CSprite& vector = testsprites::Add();
    // A sprite of type SWF is reported as a vector sprite too, in either position.
    vector.m_type = SPRITE_TYPE_SWF;
    const V d = Ref(kSpriteTag, dst.m_index), s = Ref(kSpriteTag, src.m_index), v = Ref(kSpriteTag, vector.m_index);
    // Only the alpha byte of the destination changes. Pixel 0 is opaque red and its source is grey
    // 0x40, so 0xFF0000FF becomes 0x400000FF; pixel 1 has a white source and stays at alpha 0xFF.
    Call("sprite_set_alpha_from_sprite", {d, s});
    int length = 0;
    uint32_t* pixels = nullptr;
    // The bitmap is fetched from the sprite after the call, so the check reads whatever the sprite
    // holds now.
    dst.m_ppBitmaps[0]->GetData(&length, &pixels);
    EXPECT_EQ(pixels[0], 0x400000FFu);
    EXPECT_EQ(pixels[1], 0xFF0000FFu);
    // The same vector sprite goes first as the target and then as the source, because each
    // position has its own message.
    EXPECT_EQ(ErrorOf([&] { Call("sprite_set_alpha_from_sprite", {v, s}); }),
              "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite");
    EXPECT_EQ(ErrorOf([&] { Call("sprite_set_alpha_from_sprite", {d, v}); }),
              "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from "
              "is a vector sprite");
}

// ---- Loading -----------------------------------------------------------------------------

TEST_F(SpriteRows, AddReplaceAndAddExtFromTheSaveArea) {
    // A 6 x 2 strip of two frames: red, then blue.
    std::vector<uint32_t> strip(12);
    // i % 6 is the column: columns 0 to 2 are red and 3 to 5 are blue in both rows. For instance,
    // i = 7 is column 1 of row 1, so red.
    for (int i = 0; i < 12; ++i) strip[size_t(i)] = i % 6 < 3 ? 0xFF0000FFu : 0xFFFF0000u;
    ASSERT_TRUE(WritePNGFile(SavePath("strip.png").c_str(), strip.data(), 6, 2));

    // Two frames are cut from a strip 6 wide, which gives the width of 6 / 2 = 3 checked below.
    // The last two arguments are the origin (1, 2).
    const V added = Call("sprite_add", {"strip.png", 2, 0, 0, 1, 2});
    ASSERT_EQ(RefOf(added).first, kSpriteTag);
    const CSprite* s = Sprite_Data(RefOf(added).second);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_numFrames, 2);
    EXPECT_EQ(s->m_width, 3);
    EXPECT_EQ(s->m_yOrigin, 2);
    // A file that cannot be loaded raises no error; the answer is still a sprite reference, with
    // index -1.
    EXPECT_EQ(RefOf(Call("sprite_add", {"missing.png", 1, 0, 0, 0, 0})), std::make_pair(kSpriteTag, -1));

    CSprite& target = BitmapSprite(1, 1, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    const V t = Ref(kSpriteTag, target.m_index);
    EXPECT_EQ(RefOf(Call("sprite_replace", {t, "strip.png", 1, 0, 0, 0, 0})), std::make_pair(kSpriteTag, 1))
        << "success is the index 1, not the sprite's";
    // This time the strip was taken as a single frame, so the sprite that was 1 wide becomes 6
    // wide instead of 3.
    EXPECT_EQ(target.m_width, 6);
    // Failure is index 0 here, unlike the -1 of sprite_add, so a caller cannot test both results
    // in the same way.
    EXPECT_EQ(RefOf(Call("sprite_replace", {t, "missing.png", 1, 0, 0, 0, 0})), std::make_pair(kSpriteTag, 0));

    // The recorder has to exist before the call, so that it is listening when the event is
    // delivered.
    asynctest::EventRecorder events;
    const int before = g_NumberOfSprites;
    EXPECT_EQ(RefOf(Call("sprite_add_ext", {"missing.png", 0, 0, 0, 0})), std::make_pair(kSpriteTag, -1));
    EXPECT_EQ(Sprite_Exists(before), false) << "the slot is taken back";
    // The failure is reported twice: at once by the -1 result, and again by an event that reaches
    // the recorder only when it is delivered. The event repeats id -1 and adds the status.
    asynctest::DeliverAll();
    ASSERT_EQ(events.events.size(), 1u);
    EXPECT_EQ(events.events[0].subtype, 60);
    EXPECT_EQ(events.events[0].values.Real("status"), -3);
    EXPECT_EQ(events.events[0].values.Real("id"), -1);
}

TEST_F(SpriteRows, CreateFromSurfaceWithoutAreaAddsNothing) {
    const int before = g_NumberOfSprites;
    // No width, no height, and both negative: each size without area must give -1. The first entry
    // spells out std::pair so that the braced entries after it take the same type.
    for (auto [w, h] : {std::pair{0, 4}, {4, 0}, {-1, -1}})
        EXPECT_EQ(RefOf(Call("sprite_create_from_surface", {0, 0, 0, w, h, 0, 0, 0, 0})),
                  std::make_pair(kSpriteTag, -1));
    // The unchanged count shows that a refused size leaves no empty sprite behind in the table.
    EXPECT_EQ(g_NumberOfSprites, before);

    CSprite& vector = testsprites::Add();
    vector.m_type = SPRITE_TYPE_VECTOR;
    CSprite& pages = testsprites::Add();  // frames on pages, no bitmaps
    // Two different reasons to refuse the same call: the first sprite has the wrong type, while
    // the second has an accepted type but no bitmaps of its own to add a frame to.
    EXPECT_EQ(ErrorOf([&] { Call("sprite_add_from_surface", {Ref(kSpriteTag, vector.m_index), 0, 0, 0, 1, 1, 0, 0}); }),
              "sprite_add_from_surface: not supported with vector sprites");
    EXPECT_EQ(ErrorOf([&] { Call("sprite_add_from_surface", {Ref(kSpriteTag, pages.m_index), 0, 0, 0, 1, 1, 0, 0}); }),
              "sprite_add_from_surface() requires the destination sprite to have been duplicated");
}

// ---- Saving ------------------------------------------------------------------------------

// Pillow's reading of a saved PNG: "w h" then each pixel as "r,g,b,a"; and
// pngcheck's verdict.
std::string ReadPng(const std::string& path) {
    // A wrong mode fails the assert before anything is printed, so the caller's comparison gets no
    // pixel text and fails. Pixels come row by row from the top, and print ends the line, which is
    // why expected strings end in a newline.
    const char* program = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.mode == "RGBA", im.mode
print(im.width, im.height, " ".join("%d,%d,%d,%d" % p for p in im.getdata()))
)";
    return kvtest::RunPython(program, "", {path}).out;
}
// True only when the command exits with 0, so a file that was never written fails as well. The
// quotes keep a path with spaces in one piece.
bool PngCheckPasses(const std::string& path) {
    return std::system(("pngcheck -q '" + path + "' > /dev/null").c_str()) == 0;
}

TEST_F(SpriteRows, SaveWritesOneFrameThatPillowAndPngcheckRead) {
    // Only pixel (1, 0) of frame 1 differs from green, so saving the wrong frame or swapping rows
    // and columns would show.
    CSprite& s = BitmapSprite(2, 2, 2, [](int f, int x, int y) {
        return f == 1 && x == 1 && y == 0 ? 0x80FF0000u : 0xFF00FF00u;
    });
    const V spr = Ref(kSpriteTag, s.m_index);
    Call("sprite_save", {spr, 1, "frame.png"});
    EXPECT_TRUE(PngCheckPasses(SavePath("frame.png")));
    // 0x80FF0000 holds alpha 0x80, blue 0xFF, green 0 and red 0, which reads back as 0,0,255,128.
    // It comes second because the pixels are listed along the top row first.
    EXPECT_EQ(ReadPng(SavePath("frame.png")), "2 2 0,255,0,255 0,0,255,128 0,255,0,255 0,255,0,255\n");

    // With two frames the valid numbers are 0 and 1. Frame 2 is reported on the console rather
    // than as an error, and access() failing confirms that no file was made.
    Call("sprite_save", {spr, 2, "none.png"});
    EXPECT_EQ(TakeConsole(), "sprite_save() failed - no bitmap data available\n");
    EXPECT_NE(access(SavePath("none.png").c_str(), F_OK), 0);

    CSprite& vector = testsprites::Add();
    vector.m_type = SPRITE_TYPE_VECTOR;
    EXPECT_EQ(ErrorOf([&] { Call("sprite_save", {Ref(kSpriteTag, vector.m_index), 0, "v.png"}); }),
              "sprite_save: not supported for vector sprites");
}

// Frames side by side on opaque black; a frame bitmap of another size gives
// only its overlap with its cell (larger: cut, smaller: the rest black).
TEST_F(SpriteRows, SaveStripCopiesEachFrameOrOnlyItsOverlap) {
    CSprite& s = BitmapSprite(2, 2, 3, [](int f, int, int) { return f == 0 ? 0xFF0000FFu : 0xFFFF0000u; });
    std::vector<uint32_t> large(9, 0xFFFFFFFFu), small(1, 0x80FF0000u);
    // Swapping the bitmaps leaves m_width and m_height at 2, so the cells stay 2 x 2 while frame 1
    // becomes 3 x 3 and frame 2 becomes 1 x 1. Each old bitmap is deleted first because its slot
    // held the only pointer the sprite had to it.
    delete s.m_ppBitmaps[1];
    s.m_ppBitmaps[1] = new CBitmap32(large.data(), 3, 3, 0, 0, 3, 3);
    delete s.m_ppBitmaps[2];
    s.m_ppBitmaps[2] = new CBitmap32(small.data(), 1, 1, 0, 0, 1, 1);
    const V spr = Ref(kSpriteTag, s.m_index);
    Call("sprite_save_strip", {spr, "strip.png"});
    const std::string path = SavePath("strip.png");
    EXPECT_TRUE(PngCheckPasses(path));
    const std::string red = "255,0,0,255", white = "255,255,255,255", blue = "0,0,255,128", black = "0,0,0,255";
    // Cells start at x 0, 2 and 4. The white frame loses its third column and row, and the single
    // blue pixel lands at (4, 0) with black around it. It keeps alpha 128, so pixels are copied
    // over the black, not blended with it.
    const std::string row0 = red + " " + red + " " + white + " " + white + " " + blue + " " + black;
    const std::string row1 = red + " " + red + " " + white + " " + white + " " + black + " " + black;
    EXPECT_EQ(ReadPng(path), "6 2 " + row0 + " " + row1 + "\n");

    delete s.m_ppBitmaps[2];
    // The null is the missing bitmap under test, and it also keeps the sprite from holding a
    // pointer to the bitmap just deleted when TearDown clears the table.
    s.m_ppBitmaps[2] = nullptr;
    Call("sprite_save_strip", {spr, "missing.png"});
    EXPECT_EQ(TakeConsole(), "sprite_save_strip() failed - Missing bitmap data\n");
    EXPECT_NE(access(SavePath("missing.png").c_str(), F_OK), 0);
    CSprite& none = testsprites::Add();
    // Having no frames is a different case from a missing bitmap: only the absence of a file is
    // checked, not the console.
    none.m_numFrames = 0;
    Call("sprite_save_strip", {Ref(kSpriteTag, none.m_index), "empty.png"});
    EXPECT_NE(access(SavePath("empty.png").c_str(), F_OK), 0) << "no frames: nothing written";
}

// ---- Moving textures ---------------------------------------------------------------------

TEST_F(SpriteRows, PrefetchAndFlushMoveEachFrameTextureAndReportOtherKinds) {
    CSprite& s = BitmapSprite(4, 4, 2, [](int, int, int) { return 0xFFFFFFFFu; });
    const V spr = Ref(kSpriteTag, s.m_index);
    {
        // The frames were uploaded when they were made.
        kvtest::GLCallLog gl;
        EXPECT_EQ(Call("sprite_flush", {spr}).Real(), 0);
        EXPECT_EQ(gl.Count("glDeleteTextures"), 2) << "each frame's texture released";
        // Flushing first matters: it takes the textures away, so the prefetch has two frames to
        // upload again. Clearing the log keeps the two counts apart.
        gl.Clear();
        EXPECT_EQ(Call("sprite_prefetch", {spr}).Real(), 0);
        EXPECT_EQ(gl.Count("glTexImage2D"), 2) << "and uploaded again";
    }

    CSprite& vector = testsprites::Add();
    vector.m_type = SPRITE_TYPE_VECTOR;
    CSprite& skeleton = testsprites::Add();
    skeleton.m_type = SPRITE_TYPE_SKELETON;
    const int v = vector.m_index, k = skeleton.m_index;
    // Each row pairs a built-in with a kind of sprite it cannot move. Both kinds answer -1 with a
    // console notice instead of an error, but the wording differs: vector sprites are unsupported,
    // while this skeleton sprite just has no skeleton.
    struct Case {
        const char* name;
        int sprite;
        double result;
        std::string notice;
    } cases[] = {
        {"sprite_prefetch", v, -1, "sprite_prefetch: not supported for vector sprites (sprite id " + std::to_string(v) + ")\n"},
        {"sprite_flush", v, -1, "sprite_flush: not supported for vector sprites (sprite id " + std::to_string(v) + ")\n"},
        {"sprite_prefetch", k, -1,
         "sprite_prefetch: spine sprite does not have skeleton (sprite id " + std::to_string(k) + ")\n"},
        {"sprite_flush", k, -1, "sprite_flush: spine sprite does not have skeleton (sprite id " + std::to_string(k) + ")\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(c.name, {Ref(kSpriteTag, c.sprite)}).Real(), c.result) << c.name;
        EXPECT_EQ(TakeConsole(), c.notice);
    }
    g_fSuppressErrors = true;
    // A missing sprite answers 0, the same as success, whereas an unsupported kind answers -1.
    // Only the console text tells a missing sprite from a finished prefetch.
    EXPECT_EQ(Call("sprite_prefetch", {99}).Real(), 0) << "no sprite (its error suppressed) answers 0";
    EXPECT_NE(TakeConsole().find("sprite_prefetch: Sprite id"), std::string::npos);
}

TEST_F(SpriteRows, TextureValuesUnknownToTheRegistryAreNeverFollowed) {
    CSprite& s = BitmapSprite(4, 4, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    // Frame 0 on a page entry the texture table never registered.
    VXTPageEntry stranger = *s.m_ppTPE[0];
    VXTPageEntry* own = s.m_ppTPE[0];
    // The copy has the same contents as the registered entry and differs only in its address, so a
    // flush that trusted the contents would delete the texture here.
    s.m_ppTPE[0] = &stranger;
    kvtest::GLCallLog gl;
    EXPECT_EQ(Call("sprite_flush", {Ref(kSpriteTag, s.m_index)}).Real(), 0);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 0);
    // The sprite's own entry goes back before the end of the test, since TearDown would otherwise
    // find a pointer to a local variable that is gone.
    s.m_ppTPE[0] = own;
    EXPECT_EQ(Call("sprite_flush", {Ref(kSpriteTag, s.m_index)}).Real(), 0);
    // The log was not cleared, so 1 is the total of both flushes: the first really left the
    // texture alone, and the second released it.
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
}

TEST_F(SpriteRows, MultiFormsWalkUntilAVectorOrSkeletonSprite) {
    CSprite& a = BitmapSprite(2, 2, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    CSprite& b = BitmapSprite(2, 2, 1, [](int, int, int) { return 0xFFFFFFFFu; });
    CSprite& skeleton = testsprites::Add();
    skeleton.m_type = SPRITE_TYPE_SKELETON;
    const V ra = Ref(kSpriteTag, a.m_index), rb = Ref(kSpriteTag, b.m_index), rk = Ref(kSpriteTag, skeleton.m_index);
    kvtest::GLCallLog gl;
    // Both textures are released first, so each sprite reached by the prefetch below shows up as
    // one upload.
    EXPECT_EQ(Call("sprite_flush_multi", {V::Array({ra, rb})}).Real(), 0);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 2);
    // The skeleton sprite stands in the middle: ra is uploaded, rk ends the walk with -1, and rb
    // stays without its texture. The work done before the stop is not undone.
    EXPECT_EQ(Call("sprite_prefetch_multi", {V::Array({ra, rk, rb})}).Real(), -1);
    EXPECT_EQ(gl.Count("glTexImage2D"), 1) << "the sprite after the skeleton sprite is not reached";
    EXPECT_NE(TakeConsole().find("sprite_prefetch_multi: spine sprite does not have skeleton"), std::string::npos);
    // Without the skeleton sprite in the array, the walk reaches the end and answers 0.
    EXPECT_EQ(Call("sprite_prefetch_multi", {V::Array({ra, rb})}).Real(), 0);
    EXPECT_EQ(Call("sprite_flush_multi", {V::Array({})}).Real(), 0) << "an empty array";
    // A plain number is not treated as an array of one sprite; it gives -1 and a notice, while the
    // empty array above counts as success.
    EXPECT_EQ(Call("sprite_flush_multi", {5}).Real(), -1);
    EXPECT_EQ(TakeConsole(), "sprite_flush_multi: parameter should be array of sprite indices\n");
}

// ---- Nine-slice --------------------------------------------------------------------------

TEST_F(SpriteRows, NineSliceIsTheSpritesOwnObjectAndMinusOneDetachesIt) {
    CSprite& s = testsprites::Add();
    const V spr = Ref(kSpriteTag, s.m_index);
    V first = Call("sprite_get_nineslice", {spr});
    ASSERT_EQ(first.Kind(), VALUE_OBJECT);
    EXPECT_EQ(first.v.pObj->m_kind, OBJECT_KIND_NINESLICE);
    // The value returned is the very object the sprite points to, not a copy, so a change made
    // through it is a change to the sprite's settings.
    EXPECT_EQ(first.v.pObj, s.m_pNineSlice) << "attached on first use";
    EXPECT_EQ(Call("sprite_get_nineslice", {spr}).v.pObj, first.v.pObj) << "the same object every time";

    // The -1 result is not a sign of failure here: the sprite's pointer is null afterwards.
    EXPECT_EQ(Call("sprite_set_nineslice", {spr, -1}).Real(), -1);
    EXPECT_EQ(s.m_pNineSlice, nullptr);
    // Asking again after the detach attaches a new object. It is checked by its default settings
    // and not compared with the first one's address.
    V fresh = Call("sprite_get_nineslice", {spr});
    EXPECT_NE(fresh.v.pObj, nullptr);
    EXPECT_FALSE(static_cast<CNineSliceData*>(fresh.v.pObj)->enabled) << "default settings";

    V made = Call("sprite_nineslice_create", {});
    ASSERT_EQ(made.Kind(), VALUE_OBJECT);
    Call("sprite_set_nineslice", {spr, made});
    // Setting shares the object passed in, so the sprite and the value in made now refer to the
    // same settings.
    EXPECT_EQ(s.m_pNineSlice, made.v.pObj);
    // A wrong kind of value gives only a notice and keeps the current object, whereas a wrong
    // number of arguments, tested below, is an error.
    Call("sprite_set_nineslice", {spr, "left"});
    EXPECT_EQ(TakeConsole(), "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
    EXPECT_EQ(s.m_pNineSlice, made.v.pObj) << "left as it was";

    EXPECT_EQ(ErrorOf([&] { Call("sprite_get_nineslice", {spr, 1}); }),
              "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument");
    EXPECT_EQ(ErrorOf([&] { Call("sprite_set_nineslice", {spr}); }),
              "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments");
}

// With the invalid-reference error switched off, the speed and nine-slice
// built-ins go on with the index the read gave (-1), which names no sprite:
// a console notice each, -1 from all but the speed setter, which leaves its
// result alone.
TEST_F(SpriteRows, SpeedAndNineSliceOfAMissingSpriteNoticeOnTheConsole) {
    g_fSuppressErrors = true;
    for (const char* name : {"sprite_get_speed", "sprite_get_speed_type", "sprite_get_nineslice"}) {
        EXPECT_EQ(Call(name, {99}).Real(), -1) << name;
        EXPECT_EQ(TakeConsole(), "Sprite id -1 not found\n") << name;
    }
    // Detaching from an existing sprite answers -1 as well, so the notice is what shows that the
    // sprite was not found.
    EXPECT_EQ(Call("sprite_set_nineslice", {99, -1}).Real(), -1);
    EXPECT_EQ(TakeConsole(), "Sprite id -1 not found\n");
    EXPECT_EQ(Call("sprite_set_speed", {99, 5, 0}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(TakeConsole(), "Sprite id -1 not found\n");
}

// ---- Fonts from sprites -------------------------------------------------------------------

TEST_F(SpriteRows, FontReplaceSpriteNeedsAFontAndAnExistingSprite) {
    // Two sets of sprites are in play. The font builder takes its frames from the fake ones, while
    // the names added next fill slots 0 and 1 of the sprite table, so that those indices count as
    // existing sprites.
    kvtest::FakeSprites fonts;  // sprite 0: three frames to the font builder
    testsprites::Add("spr_digits");
    testsprites::Add("spr_empty");
    Font_Init();
    // The three frames are mapped from 'A' upwards, so they cover A, B and C.
    const int font = Font_AddSprite(0, 'A', false, 0);
    ASSERT_GE(font, 0);
    const V f = Ref(kAssetRefTag + kAssetFont, font);
    // The glyphs a font holds among A, a and x.
    auto glyphs = [font] {
        std::string held;
        for (char c : {'A', 'a', 'x'})
            if (Font_Data(font)->GetGlyph(c, false)) held += c;
        return held;
    };
    ASSERT_EQ(glyphs(), "A");
    // Starting at 'a' maps the frames to a, b and c. The old A is gone, so the glyphs are replaced
    // and not added to.
    EXPECT_EQ(Call("font_replace_sprite", {f, 0, 'a', 1, 0}).Real(), 1);
    EXPECT_EQ(glyphs(), "a");
    // The _ext form takes the characters themselves: frame 0 becomes x, frame 1 y and frame 2 z.
    EXPECT_EQ(Call("font_replace_sprite_ext", {f, 0, "xyz", 1, 0}).Real(), 1);
    EXPECT_EQ(glyphs(), "x");
    // Sprite 1 exists but has nothing to build from, which answers 0 without an error. Index 7,
    // used next, names no sprite at all, and that is an error.
    EXPECT_EQ(Call("font_replace_sprite", {f, 1, 'a', 1, 0}).Real(), 0) << "a sprite without frames";

    EXPECT_EQ(ErrorOf([&] { Call("font_replace_sprite", {f, 7, 'a', 1, 0}); }),
              "Trying to replace font from non-existing sprite.");
    // Covers both failed attempts above, since neither may disturb the mapping from "xyz".
    EXPECT_EQ(glyphs(), "x") << "the font is left as it was";
    // The deletion comes last because f keeps its old index: the reference looks the same as
    // before, but the font behind it no longer exists.
    Font_Delete(font);
    EXPECT_EQ(ErrorOf([&] { Call("font_replace_sprite_ext", {f, 0, "xyz", 1, 0}); }),
              "Trying to replace non-existing font.");
}

}  // namespace
