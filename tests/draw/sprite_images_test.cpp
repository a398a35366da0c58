// Sprites made from image data, files and other sprites, on Pillow-made
// images.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/bitmap.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/base64.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

// Pillow writes strip.png (100 x 20, red = column, alpha 255), shape.png
// (30 x 20, clear, an opaque ellipse) and prints the shape's alpha box.
const char* kMakeImages = R"(
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
strip = Image.new('RGBA', (100, 20))
for x in range(100):
    for y in range(20):
        strip.putpixel((x, y), (x, y, 7, 255))
strip.save(folder + '/strip.png')
shape = Image.new('RGBA', (30, 20), (0, 0, 0, 0))
ImageDraw.Draw(shape).ellipse((4, 6, 17, 15), fill=(10, 200, 30, 255))
shape.save(folder + '/shape.png')
shape.convert('RGB').save(folder + '/shape.jpg', quality=95)
frames = [Image.new('P', (12, 7), i) for i in range(3)]
for f in frames:
    f.putpalette([0, 0, 0, 255, 0, 0, 0, 255, 0] + [0] * 759)
frames[0].save(folder + '/anim.gif', save_all=True, append_images=frames[1:], duration=50, loop=0)
b = shape.getchannel('A').getbbox()
print(b[0], b[1], b[2] - 1, b[3] - 1)
)";

// Binary mode keeps image bytes unchanged on every platform. A file that cannot be opened gives an
// empty string rather than an error, so a missing image shows up only later, when a load of it is
// checked.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads one pixel as a 32-bit word with alpha in the top byte, then blue, green and red in the
// lowest: strip pixel (0, 5) is 0xFF070500. Rows lie one after another without padding, and
// nothing checks the range, so x and y must be inside the bitmap.
uint32_t Pixel(const CBitmap32* b, int x, int y) {
    int length = 0;
    uint32_t* pixels = nullptr;
    b->GetData(&length, &pixels);
    return pixels[size_t(y) * size_t(b->GetWidth()) + size_t(x)];
}

class SpriteImages : public ::testing::Test {
protected:
    void SetUp() override {
        Sprite_Init();
        // The process id keeps test processes that run at the same time from writing into, or
        // removing, each other's folder.
        m_folder = ::testing::TempDir() + "sprite_images_" + std::to_string(::getpid());
        kvtest::Shell("mkdir -p '" + m_folder + "'");
        // The script has to finish before the reads below, since it writes the files they open;
        // its printed line is the alpha box.
        std::istringstream in(kvtest::Python(kMakeImages, "", {m_folder}));
        // Pillow's right and bottom box edges are exclusive. The script takes one off each, so
        // these four numbers compare directly with the inclusive edges of m_bbox.
        for (int& v : m_shapeBox) in >> v;
        m_strip = ReadAll(m_folder + "/strip.png");
        m_shape = ReadAll(m_folder + "/shape.png");
    }
    void TearDown() override {
        FINALIZE_Sprite_Main();
        kvtest::Shell("rm -rf '" + m_folder + "'");
    }
    // As-is (alpha kept), background removal stored as `transparent`.
    CSprite* Load(const std::string& bytes, int frames, bool transparent = true) {
        // Each call fills a new table entry and returns its sprite even when the load fails. The
        // outcome is in m_loaded, which the next call overwrites, so a test has to check it before
        // loading again.
        CSprite* s = Sprite_Data(Sprite_AddEmpty(nullptr));
        m_loaded = s->LoadFromBuffer(bytes.data(), int(bytes.size()), frames, true, transparent, false, 0, 0, true);
        return s;
    }
    std::string m_folder, m_strip, m_shape;
    int m_shapeBox[4] = {};
    bool m_loaded = false;
};

TEST_F(SpriteImages, StripsCutWholeFramesFromTheLeft) {
    // A frame's width is the image width divided by the frame count, rounded down: 100 / 3 gives
    // 33 and leaves column 99 unused. A count of 0 acts as 1.
    struct {
        int frames, count, width;
    } cases[] = {{3, 3, 33}, {0, 1, 100}, {1, 1, 100}, {100, 100, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        CSprite* s = Load(m_strip, c.frames);
        ASSERT_TRUE(m_loaded);
        ASSERT_EQ(s->m_numFrames, c.count);
        EXPECT_EQ(s->m_width, c.width);
        EXPECT_EQ(s->m_height, 20);
        ASSERT_EQ(s->m_numBitmaps, c.count);
        // Red equals the strip's column, so the first pixel of a frame tells where it was cut:
        // frame 2 of three starts at column 66 and reads 0xFF070542.
        for (int f = 0; f < c.count; ++f)
            EXPECT_EQ(Pixel(s->m_ppBitmaps[f], 0, 5), 0xFF070500u | uint32_t(f * c.width)) << "frame " << f;
        EXPECT_TRUE(s->m_ownTPE);
        EXPECT_EQ(s->m_numTPE, c.count);
        EXPECT_EQ(s->m_ppTPE[0]->cropWidth, c.width);
        EXPECT_EQ(s->m_colCheck, SPRITE_MASK_PRECISE);
    }
}

// The automatic box of a transparent sprite is Pillow's box of its opaque
// pixels, of one that is not the whole frame; without as-is the background
// (bottom-left colour) goes first.
TEST_F(SpriteImages, BoxesOfLoadedImagesMatchPillow) {
    // Without transparency the clear margin around the ellipse does not shrink the box, which runs
    // to the last of the 30 columns.
    EXPECT_EQ(Load(m_shape, 1, false)->m_bbox.right, 29);
    CSprite* s = Load(m_shape, 1);
    ASSERT_TRUE(m_loaded);
    EXPECT_EQ((std::vector<int>{int(s->m_bbox.left), int(s->m_bbox.top), int(s->m_bbox.right), int(s->m_bbox.bottom)}),
              std::vector<int>(std::begin(m_shapeBox), std::end(m_shapeBox)));
    tagVXRECT img;
    // Here the right edge is one past the last column, while m_bbox.right is the last column
    // itself. The result follows the page entry, not the tighter box of the ellipse.
    s->GetBoundingBoxImg(&img, 0);
    EXPECT_EQ(img.right, 30) << "an own entry covers the whole frame";

    CSprite* opaque = Sprite_Data(Sprite_AddEmpty(nullptr));
    // Every strip pixel has its own colour, so the bottom-left one, (0, 19, 7), matches only
    // itself. Clearing it leaves the outer columns opaque elsewhere and the box at full width.
    ASSERT_TRUE(opaque->LoadFromBuffer(m_strip.data(), int(m_strip.size()), 1, false, true, false, 0, 0, false));
    EXPECT_EQ(opaque->m_bbox.right, 99) << "background removal keeps every pixel unlike the bottom-left one";
    EXPECT_EQ(opaque->m_colCheck, SPRITE_MASK_BOX);
}

// JPEG and GIF files load by their first bytes; a GIF's first frame is its
// image (the decoder gives one).
TEST_F(SpriteImages, JPEGAndGIFFiles) {
    // The 30 columns split into two frames of 15, so the box of each ends at column 14.
    CSprite* jpeg = Load(ReadAll(m_folder + "/shape.jpg"), 2);
    ASSERT_TRUE(m_loaded);
    EXPECT_EQ(jpeg->m_numFrames, 2);
    EXPECT_EQ(jpeg->m_width, 15);
    EXPECT_EQ(jpeg->m_height, 20);
    EXPECT_EQ(jpeg->m_bbox.right, 14) << "a JPEG is opaque: each frame's box is the whole frame";
    CSprite* gif = Load(ReadAll(m_folder + "/anim.gif"), 1);
    ASSERT_TRUE(m_loaded);
    EXPECT_EQ(gif->m_numFrames, 1);
    EXPECT_EQ(gif->m_width, 12);
    EXPECT_EQ(gif->m_height, 7);
}

TEST_F(SpriteImages, DataURLsAndDataThatIsNoImage) {
    // Base64 turns 3 bytes into 4 characters, so twice the size plus 8 leaves room to spare. The
    // vector starts zeroed, which also ends the text for the std::string built from it below.
    std::vector<char> text(m_shape.size() * 2 + 8);
    base64_encode(m_shape.data(), int(m_shape.size()), text.data(), int(text.size()));
    CSprite* s = Sprite_Data(Sprite_AddEmpty(nullptr));
    // Only the part after the comma is image data. The 3 and 4 are the origin.
    ASSERT_TRUE(s->LoadFromFile(("data:image/png;base64," + std::string(text.data())).c_str(), 1, true, false, false,
                                false, 3, 4, true));
    EXPECT_EQ(s->m_width, 30);
    EXPECT_EQ(s->m_xOrigin, 3);
    EXPECT_FALSE(s->LoadFromFile("data:image/png;base64", 1, true, false, false, false, 0, 0, true)) << "no comma";
    EXPECT_EQ(s->m_width, 30) << "a failed load keeps what the sprite had";

    const char text8[] = "not an image at all";
    EXPECT_FALSE(s->LoadFromBuffer(text8, int(sizeof text8), 1, true, false, false, 0, 0, true));
    // The right first bytes select a format but do not prove that its header is complete: a DDS
    // file needs 128 bytes before its pixels, and these are 8.
    const uint8_t ddsHead[] = {'D', 'D', 'S', ' ', 124, 0, 0, 0};
    EXPECT_FALSE(s->LoadFromBuffer(ddsHead, int(sizeof ddsHead), 1, true, false, false, 0, 0, true))
        << "DDS data shorter than its header";
    const uint8_t astcHead[] = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 8, 0, 0};
    EXPECT_FALSE(s->LoadFromBuffer(astcHead, int(sizeof astcHead), 1, true, false, false, 0, 0, true))
        << "ASTC data shorter than its header";
    // None of the refused buffers changed the sprite; it still has the width from the data URL.
    EXPECT_EQ(s->m_width, 30);

    // A full 16-byte ASTC header: 4 x 4 x 1 blocks, then width 8, height 12 and depth 1 as
    // three-byte little-endian numbers.
    std::vector<uint8_t> astc = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 8, 0, 0, 12, 0, 0, 1, 0, 0};
    // 8 x 12 pixels make 2 x 3 blocks of 16 bytes each, 96 bytes of payload.
    astc.resize(astc.size() + 2 * 3 * 16, 0x55);
    ASSERT_TRUE(s->LoadFromBuffer(astc.data(), int(astc.size()), 1, true, false, false, 0, 0, true));
    EXPECT_EQ(s->m_numFrames, 1);
    EXPECT_EQ(s->m_width, 8);
    EXPECT_EQ(s->m_height, 12);
    EXPECT_EQ(s->m_textureFormat, 17);
    EXPECT_EQ(s->m_bbox.right, 0) << "a raw frame has no pixels for the automatic box";
    EXPECT_EQ(s->m_ppTPE[0]->cropWidth, 8);
}

TEST_F(SpriteImages, TexturesOfFramesWrapBothWays) {
    CSprite* s = Load(m_strip, 4);
    ASSERT_TRUE(m_loaded);
    // GetTexture returns the page entry's address as an integer, hence the cast, and -1 for no
    // texture. With 4 frames, -1 wraps to 3 and 5 to 1.
    EXPECT_EQ(reinterpret_cast<VXTPageEntry*>(s->GetTexture(-1)), s->m_ppTPE[3]);
    EXPECT_EQ(reinterpret_cast<VXTPageEntry*>(s->GetTexture(5)), s->m_ppTPE[1]);
    // The entries still exist here, so the -1 comes from the type alone. The type is put back
    // before the textures are freed.
    s->m_type = SPRITE_TYPE_VECTOR;
    EXPECT_EQ(s->GetTexture(0), -1);
    s->m_type = SPRITE_TYPE_BITMAP;
    s->FreeTexture();
    EXPECT_EQ(s->m_pTextures[0], -1);
}

TEST_F(SpriteImages, MergesStretchAndAlphaComesFromTheSource) {
    CSprite* big = Sprite_Data(Sprite_AddEmpty(nullptr));
    CSprite* small = Sprite_Data(Sprite_AddEmpty(nullptr));
    // Colours are given with red in the lowest byte, so 0xFF0000 is blue.
    CBitmap32 red(64, 64, 0x0000FF), blue(32, 32, 0xFF0000);
    IBitmap* redBitmap = red.CreateBitmap32();
    IBitmap* blueBitmap = blue.CreateBitmap32();
    big->CreateFromBitmap(redBitmap, false, false, false, true, 0, 0, true);
    small->CreateFromBitmap(blueBitmap, false, false, false, true, 0, 0, true);
    small->AddFromBitmap(blueBitmap, false, false, true);
    ASSERT_EQ(small->m_numFrames, 2);
    big->AddFromSprite(small);
    ASSERT_EQ(big->m_numFrames, 3);
    EXPECT_EQ(big->m_ppBitmaps[2]->GetWidth(), 64) << "merged frames take the destination's size";
    // The corner (63, 63) lies outside the 32 x 32 source, so blue there shows that the frame was
    // stretched, not just copied into a corner.
    EXPECT_EQ(Pixel(big->m_ppBitmaps[2], 63, 63), 0xFFFF0000u);
    EXPECT_EQ(big->m_numTPE, 3);

    // Alpha from a 2-frame source over 5 frames: source frames 0, 1, 0, 1, 0.
    CSprite* five = Sprite_Data(Sprite_AddEmpty(nullptr));
    CSprite* grey = Sprite_Data(Sprite_AddEmpty(nullptr));
    for (int i = 0; i < 5; ++i)
        (i == 0 ? five->CreateFromBitmap(redBitmap, false, false, false, true, 0, 0, true)
                : five->AddFromBitmap(redBitmap, false, false, true));
    // Greys of 100 and 200 in all three channels. The sources are opaque, so an alpha taken from
    // their own alpha would be 255 instead.
    CBitmap32 dark(64, 64, 0x646464), light(64, 64, 0xC8C8C8);
    IBitmap* darkBitmap = dark.CreateBitmap32();
    IBitmap* lightBitmap = light.CreateBitmap32();
    grey->CreateFromBitmap(darkBitmap, false, false, false, true, 0, 0, true);
    grey->AddFromBitmap(lightBitmap, false, false, true);
    five->SetAlphaFromSprite(grey);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Pixel(five->m_ppBitmaps[i], 1, 1) >> 24, i % 2 ? 200u : 100u) << i;
    // The sprites do not take over the bitmaps they are made from: redBitmap alone went into six
    // frames of two sprites, and it is deleted once, here.
    for (IBitmap* b : {redBitmap, blueBitmap, darkBitmap, lightBitmap}) delete b;
}

}  // namespace
