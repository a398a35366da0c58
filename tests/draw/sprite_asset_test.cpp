// Sprite assets read from game data that kvpack wrote from Pillow-made
// images: boxes, masks and trimmed page entries against Pillow's own
// figures; the entry layouts and blocks; the reader's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/sequence/sequence_load.h"
#include "runtime/draw/sprite/sprite_sequence.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/capture_console.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"

namespace {

// Pillow makes three 24 x 20 frames with shapes at different places (frame 2
// empty) and a 60 x 10 strip of three frames; it prints, per frame, the
// opaque box (left top right bottom, -1 when empty), then the sprite's union
// box, then the hex of each frame's mask over the union box.
const char* kMakeImages = R"(
import sys
from PIL import Image, ImageDraw
folder = sys.argv[1]
frames = []
for i, shape in enumerate([(2, 3, 13, 9), (9, 6, 21, 18), None]):
    im = Image.new('RGBA', (24, 20), (0, 0, 0, 0))
    if shape:
        ImageDraw.Draw(im).ellipse(shape, fill=(200, 40 * i, 90, 255))
    im.save('%s/f%d.png' % (folder, i))
    frames.append(im)
strip = Image.new('RGBA', (60, 10), (0, 0, 0, 0))
d = ImageDraw.Draw(strip)
d.rectangle((1, 2, 5, 8), fill=(255, 0, 0, 255))
d.rectangle((25, 0, 39, 9), fill=(0, 255, 0, 128))
strip.save('%s/strip.png' % folder)
def box(im):
    b = im.getchannel('A').getbbox()
    return (b[0], b[1], b[2] - 1, b[3] - 1) if b else (-1, -1, -1, -1)
boxes = [box(f) for f in frames]
for b in boxes: print(*b)
real = [b for b in boxes if b[0] >= 0]
u = (min(b[0] for b in real), min(b[1] for b in real), max(b[2] for b in real), max(b[3] for b in real))
print(*u)
for f in frames:
    a = f.getchannel('A')
    out = bytearray()
    for y in range(u[1], u[3] + 1):
        row = 0
        bits = u[2] - u[0] + 1
        stride = (bits + 7) // 8
        for x in range(u[0], u[2] + 1):
            if a.getpixel((x, y)) > 0:
                row |= 1 << (stride * 8 - 1 - (x - u[0]))
        out += row.to_bytes(stride, 'big')
    print(out.hex())
)";

// Filled in the order the script prints: three frame boxes, the union box, then one hex word per
// mask. Boxes are left, top, right, bottom with right and bottom inclusive, and a frame without
// opaque pixels holds four -1 values.
struct Figures {
    int frameBox[3][4];
    int box[4];
    std::string masks[3];
};

// Writes the high digit of a byte first and in lower case, as Python's bytes hex() does, so the
// results compare as plain text. The byte 0xA5 becomes "a5".
std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

class SpriteAsset : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        // The process id keeps test processes running side by side from writing into, or removing,
        // each other's images.
        m_folder = ::testing::TempDir() + "sprite_asset_" + std::to_string(::getpid());
        kvtest::Shell("mkdir -p '" + m_folder + "'");
        // The images and Pillow's figures come from the same run of the script. The reads below
        // split on whitespace, so their order must follow the print order in kMakeImages.
        std::istringstream in(kvtest::Python(kMakeImages, "", {m_folder}));
        for (auto& b : m_figures.frameBox) in >> b[0] >> b[1] >> b[2] >> b[3];
        for (int& v : m_figures.box) in >> v;
        // The empty frame still prints a word here: its mask is taken over the union box, so it
        // comes out as zeros rather than as a blank line.
        for (std::string& m : m_figures.masks) in >> m;
    }
    void TearDown() override {
        kvtest::Shell("rm -rf '" + m_folder + "'");
        GameData::TearDown();
    }
    // The text is pasted between the brackets of a JSON array, so one call can pass several
    // entries separated by commas, null among them. Image file names resolve against m_folder. The
    // packed bytes stay in m_image, which LoadImage reads and which tests can dump or alter
    // afterwards.
    bool LoadSprites(const std::string& sprites) {
        m_image = kvpack::WriteGame(kvtest::ReadTestManifest("{\"sprites\": [" + sprites + "]}", m_folder));
        return LoadImage();
    }
    // Returns left, top, right, bottom to match Figures. The stored entry orders the same four
    // values left, right, bottom, top, as the hand-built chunks further down show.
    static std::vector<int> Box(const CSprite* s) {
        return {int(s->m_bbox.left), int(s->m_bbox.top), int(s->m_bbox.right), int(s->m_bbox.bottom)};
    }
    std::string m_folder;
    Figures m_figures{};
};

// Every layout of the entry carries the same frames, boxes, masks and
// trimmed page entries, which equal Pillow's figures.
TEST_F(SpriteAsset, EveryLayoutMatchesPillow) {
    // The expectations are the same for the four layouts, so a value read from the wrong place in
    // one of them shows up as a mismatch under that layout's trace.
    for (int layout : {0, 1, 2, 3}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(LoadSprites(R"({"name": "spr_shapes", "frames": ["f0.png", "f1.png", "f2.png"],
                                    "origin": [12, 10], "layout": )" +
                                std::to_string(layout) + "}"))
            << gamedata::g_GameData.loadError;
        const int index = Sprite_Find("spr_shapes");
        ASSERT_GE(index, 0);
        CSprite* s = Sprite_Data(index);
        EXPECT_EQ(s->m_index, index);
        EXPECT_STREQ(s->m_pName, "spr_shapes");
        EXPECT_TRUE(s->m_fromGameData);
        ASSERT_EQ(s->m_numFrames, 3);
        EXPECT_EQ(s->m_width, 24);
        EXPECT_EQ(s->m_height, 20);
        EXPECT_EQ(s->m_xOrigin, 12);
        // The origin is the centre of the 24 x 20 frame, so its corners are equally far away:
        // sqrt(244) is about 15.6, rounded up to 16.
        EXPECT_EQ(s->m_cullRadius, 16) << "ceil(sqrt(12^2 + 10^2))";
        EXPECT_EQ(Box(s), std::vector<int>(std::begin(m_figures.box), std::end(m_figures.box)));
        ASSERT_EQ(s->m_numGameMasks, 3);
        EXPECT_TRUE(s->m_maskPerFrame);
        // Mask rows are padded to whole bytes, and both edges of the box count. A box from 2 to 21
        // across and 3 to 18 down would take (20 + 7) / 8 = 3 bytes for each of 16 rows, 48 bytes
        // per mask.
        const size_t maskBytes =
            size_t((m_figures.box[2] - m_figures.box[0] + 1 + 7) / 8) * size_t(m_figures.box[3] - m_figures.box[1] + 1);
        for (int f = 0; f < 3; ++f) {
            // Masks lie back to back, so frame f starts f * maskBytes in. This check comes before
            // the skip for empty frames, so the blank mask is compared too.
            EXPECT_EQ(Hex(s->m_pGameMasks + f * maskBytes, maskBytes), m_figures.masks[f]) << "mask of frame " << f;
            const VXTPageEntry* e = s->m_ppTPE[f];
            ASSERT_NE(e, nullptr);
            const int* b = m_figures.frameBox[f];
            if (b[0] < 0) {
                EXPECT_EQ(e->cropWidth, 1) << "an empty frame keeps one clear pixel";
                continue;
            }
            // The page entry holds just the trimmed pixels; the offsets say where they sit inside
            // the untrimmed frame, whose size is kept in originalWidth and originalHeight.
            EXPECT_EQ(e->xOffset, b[0]) << "frame " << f;
            EXPECT_EQ(e->yOffset, b[1]);
            // Pillow's box was made inclusive, hence the + 1 to get a width: columns 2 to 13 are
            // 12 pixels.
            EXPECT_EQ(e->cropWidth, b[2] - b[0] + 1);
            EXPECT_EQ(e->cropHeight, b[3] - b[1] + 1);
            EXPECT_EQ(e->w, e->cropWidth);
            EXPECT_EQ(e->originalWidth, 24);
            EXPECT_EQ(e->originalHeight, 20);
            // This rectangle ends one past the last opaque column, unlike m_bbox, whose right edge
            // is the last column itself.
            tagVXRECT img;
            s->GetBoundingBoxImg(&img, f);
            EXPECT_EQ(img.left, float(b[0]));
            EXPECT_EQ(img.right, float(b[2] + 1)) << "offset plus source width";
        }
        // Frame numbers wrap, so -1 of three frames means frame 2. The value returned is the page
        // entry's address as a number, and the texture table must be able to recognise it as one.
        EXPECT_NE(GR_Texture_PageEntryFromValue(s->GetTexture(-1)), nullptr) << "frame 2's entry is a known entry";
        EXPECT_EQ(reinterpret_cast<VXTPageEntry*>(s->GetTexture(-1)), s->m_ppTPE[2]);
        // Freed inside the loop so that each layout starts from an empty sprite table and the
        // lookup by name cannot find the previous layout's sprite.
        gamedata::GameData_Free();
        EXPECT_EQ(Sprite_Number(), 0) << "the sprites go with the image";
    }
}

TEST_F(SpriteAsset, StripsSharedMasksAndTheDump) {
    ASSERT_TRUE(LoadSprites(R"({"name": "spr_strip", "strip": {"file": "strip.png", "frames": 3}, "masks": "shared",
                                "layout": 1, "speed": 12.5, "speed_type": 1},
                               null,
                               {"name": "spr_full", "generate": {"width": 8, "height": 6, "frames": 4},
                                "bbox_mode": 1, "collision": 0, "legacy_zero_count": 1})"))
        << gamedata::g_GameData.loadError;
    // The null entry takes index 1, which puts spr_full at index 2: indices follow the position in
    // the manifest, not the number of real sprites.
    EXPECT_EQ(Sprite_Number(), 3) << "an empty slot still counts";
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");
    const CSprite* strip = Sprite_Data(Sprite_Find("spr_strip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->m_numFrames, 3);
    EXPECT_EQ(strip->m_width, 20);
    // Strip columns 25 to 39 are columns 5 to 19 of the second 20-pixel frame. That rectangle has
    // alpha 128, so half-transparent pixels count towards the box as well.
    EXPECT_EQ(Box(strip), (std::vector<int>{1, 0, 19, 9})) << "union of (1,2,5,8) and (5,0,19,9) of frame 1";
    EXPECT_EQ(strip->m_numGameMasks, 1);
    EXPECT_FALSE(strip->m_maskPerFrame) << "one mask for three frames";
    EXPECT_FLOAT_EQ(strip->m_playbackSpeed, 12.5f);
    EXPECT_EQ(strip->m_playbackSpeedType, 1);
    EXPECT_EQ(strip->m_ppTPE[2]->cropWidth, 1) << "frame 2 of the strip is empty";
    const CSprite* full = Sprite_Data(Sprite_Find("spr_full"));
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->m_numFrames, 4) << "the legacy count of 0 is followed by the real count";
    // Box mode 1 covers the whole image, with inclusive edges: 8 x 6 ends at 7 and 5.
    EXPECT_EQ(Box(full), (std::vector<int>{0, 0, 7, 5}));
    EXPECT_EQ(full->m_colCheck, 0);
    EXPECT_EQ(full->m_pGameMasks, nullptr);
    EXPECT_FLOAT_EQ(full->m_playbackSpeed, 30) << "the legacy layout keeps the default speed";

    // The dump is made from the packed bytes in m_image, not from the loaded sprites, so it checks
    // the stored entry separately from the reader.
    const std::string dump = kvpack::DumpImage(m_image);
    // The manifest gives neither a box mode nor a collision value for this sprite; mode 0 and
    // collision 1 are the values it gets by default.
    EXPECT_NE(dump.find("SPRT[0] spr_strip 20x10 origin (0,0) box (1,0,19,9) mode 0 collision 1 layout 1"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("SPRT[1] (empty)"), std::string::npos);
    EXPECT_NE(dump.find("frame 0 entry"), std::string::npos);
    // Frame 0's rectangle spans columns 1 to 5 and rows 2 to 8, which is 5 x 7.
    EXPECT_NE(dump.find("crop 5x7 of 20x10"), std::string::npos) << dump;
    EXPECT_NE(dump.find("masks 1"), std::string::npos);
}

TEST_F(SpriteAsset, SequenceAndNineSliceBlocks) {
    ASSERT_TRUE(LoadSprites(R"({"name": "spr_seq", "generate": {"width": 10, "height": 10, "frames": 2},
                                "origin": [1, 1], "layout": 3,
                                "sequence": {"name": "seq_inner", "length": 8, "origin": [7, -3], "speed": 15,
                                             "messages": [{"frame": 2, "channels": [{"messages": ["hit", "again"]}]}],
                                             "tracks": [{"type": "sprite_frames", "keyframes": [
                                                 {"frame": 0, "length": 3, "channels": [{"image": 1}]},
                                                 {"frame": 3, "length": 5, "channels": [{"image": 0}]}]}]},
                                "nine_slice": {"left": 2, "top": 3, "right": 4, "bottom": 5,
                                               "tile_modes": [0, 1, 2, 3, 4]}},
                               {"name": "spr_v2", "generate": {"width": 4, "height": 4}, "layout": 2,
                                "nine_slice": {"left": 1}})"))
        << gamedata::g_GameData.loadError;
    CSprite* s = Sprite_Data(Sprite_Find("spr_seq"));
    ASSERT_NE(s, nullptr);
    // The sequence layer read the block; the sprite holds it, out of the table.
    const sequences::CSequence* q = s->m_pSequence;
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->m_name, "seq_inner");
    EXPECT_FLOAT_EQ(q->m_length, 8);
    EXPECT_FLOAT_EQ(q->m_playbackSpeed, 15);
    // The entry's own origin is 1,1, so 7 and -3 can only have come from the sequence.
    EXPECT_EQ(s->m_xOrigin, 7) << "the sequence's origin replaces the entry's";
    EXPECT_EQ(s->m_yOrigin, -3);
    EXPECT_EQ(q->GetNumTracks(), 1);
    EXPECT_EQ(sequences::Sequence_Find("seq_inner"), -1) << "kept out of the sequence table";
    const SpriteFrameStore* keys = Sprite_FrameKeys(s);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->m_keyframes.size(), 2u);
    // The second key starts where the first ends, 0 + 3 = 3, and its length of 5 reaches the
    // sequence's length of 8.
    EXPECT_EQ((std::vector<float>{keys->m_keyframes[1]->m_key, keys->m_keyframes[1]->m_length}),
              (std::vector<float>{3, 5}));
    // The keys show image 1 before image 0, so a reader that numbered images by key position would
    // fail here.
    EXPECT_EQ(keys->m_keyframes[0]->FirstKey()->m_imageIndex, 1);
    ASSERT_EQ(q->m_pMessageEventKeyframes->m_keyframes.size(), 1u);
    const sequences::CMessageEventKey* message = q->m_pMessageEventKeyframes->m_keyframes[0]->FirstKey();
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->m_messages, (std::vector<std::optional<std::string>>{"hit", "again"}));
    const std::string dump = kvpack::DumpImage(m_image);
    EXPECT_NE(dump.find("sequence seq_inner loop 0 speed 15 type 0 length 8 origin (7,-3)"), std::string::npos)
        << dump;
    EXPECT_NE(dump.find("track SpriteFramesTrack (none)"), std::string::npos) << dump;
    EXPECT_NE(dump.find("channel 0 \"hit\" \"again\""), std::string::npos) << dump;
    ASSERT_NE(s->m_pNineSlice, nullptr);
    EXPECT_TRUE(s->NineSliceEnabled());
    const SNineSliceSettings n = NineSlice_Settings(s->m_pNineSlice);
    // The four insets differ from one another, so swapped sides would be noticed. The first and
    // last of the five tile modes show that the array was read from end to end.
    EXPECT_EQ((std::vector<int>{n.left, n.top, n.right, n.bottom, n.tileModes[0], n.tileModes[4]}),
              (std::vector<int>{2, 3, 4, 5, 0, 4}));
    const CSprite* v2 = Sprite_Data(Sprite_Find("spr_v2"));
    ASSERT_NE(v2, nullptr);
    // The manifest does ask for a nine-slice here; with layout 2 the setting is dropped and the
    // load still succeeds.
    EXPECT_EQ(v2->m_pNineSlice, nullptr) << "version 2 has no nine-slice block";
    EXPECT_EQ(v2->m_numFrames, 1);
}

// Another image loading empties a table that holds a data file's sprites
// (they point into it) and keeps one of sprites made at run time.
TEST_F(SpriteAsset, AnotherImageForgetsTheDataFileSprites) {
    ASSERT_TRUE(LoadSprites(R"({"name": "spr_a", "generate": {"width": 4, "height": 4}})"));
    ASSERT_EQ(Sprite_Number(), 1);
    // An image without sprites, so whatever remains in the table afterwards was left over from the
    // one before.
    ASSERT_TRUE(Load("{}"));
    EXPECT_EQ(Sprite_Number(), 0);
    // The table now holds nothing from a data file, so the next load has no reason to empty it and
    // this sprite stays in slot 0.
    Sprite_AddEmpty("spr_runtime");
    ASSERT_TRUE(Load("{}"));
    EXPECT_EQ(Sprite_Find("spr_runtime"), 0);
}

// New frames over a data-file sprite (a replace) leave its stored masks
// behind: they cover the old box.
TEST_F(SpriteAsset, NewFramesDropTheDataFileMasks) {
    ASSERT_TRUE(LoadSprites(R"({"name": "spr_a", "frames": ["f0.png", "f1.png"]})"));
    CSprite* s = Sprite_Data(0);
    // The manifest does not mention masks, and the result is one per frame: two frames, two masks.
    ASSERT_EQ(s->m_numGameMasks, 2);
    std::ifstream in(m_folder + "/strip.png", std::ios::binary);
    // The extra parentheses round the first iterator make this a variable; without them the line
    // would declare a function.
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 3 cuts the 60-pixel strip into three frames, so the frame count changes from 2 and the
    // old pair of masks fits neither the count nor the box.
    ASSERT_TRUE(s->LoadFromBuffer(png.data(), int(png.size()), 3, false, true, false, 0, 0, true));
    EXPECT_EQ(s->m_numFrames, 3);
    EXPECT_EQ(s->m_pGameMasks, nullptr);
    EXPECT_EQ(s->m_numGameMasks, 0);
    EXPECT_EQ(s->GetMaskData(0), nullptr);
    // The page entries of the new frames belong to the sprite, whereas those of a loaded sprite
    // lie in the game data.
    EXPECT_TRUE(s->m_ownTPE);
    EXPECT_STREQ(s->m_pName, "spr_a") << "the sprite keeps its name and slot";
    EXPECT_EQ(s->m_index, 0);
}

// The chunk built by hand: one entry at `entry` whose words are given.
std::vector<uint8_t> Chunk(const std::vector<uint32_t>& words) {
    // Words are copied in the machine's byte order, and word i lands at byte 4 * i. Offsets inside
    // the hand-written chunks are counted that way: the page entry at 92 is word 23.
    std::vector<uint8_t> image(words.size() * 4);
    std::memcpy(image.data(), words.data(), image.size());
    return image;
}

TEST(SpriteEntries, KindsPageEntriesAndMaskCounts) {
    // Legacy entry at 8 with 4 frames (offsets 0 -> null entry), one mask.
    // clang-format off
    std::vector<uint32_t> w = {1, 8,
                               0, 4, 4, 0, 3, 3, 0, 1, 0, 1, 0, 1, 0, 0,
                               /* count */ 4, 0, 92, 0, 92, /* masks */ 1, 0xF0F0F0F0,
                               /* entry at 92 */ 0, 0x00040004, 0, 0x00040004, 0x00040004, 0};
    // clang-format on
    std::vector<uint8_t> image = Chunk(w);
    // The same bytes are passed as both pairs of arguments, so the offsets in the words count from
    // the start of this vector. The 4 x 4 box needs one byte per row, so its single mask is
    // exactly one word.
    ASSERT_TRUE(Sprite_Load(image.data(), uint32_t(image.size()), image.data(), uint32_t(image.size())));
    CSprite* s = Sprite_Data(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_numFrames, 4);
    EXPECT_EQ(s->m_ppTPE[0], nullptr) << "an entry offset of 0 is no entry";
    EXPECT_NE(s->m_ppTPE[1], nullptr);
    EXPECT_FALSE(s->m_maskPerFrame) << "one mask for four frames";
    EXPECT_STREQ(Sprite_Name(0), "");

    // A skeleton (extended version 1, kind 2) reports its missing data.
    // clang-format off
    const std::vector<uint32_t> skeleton = {1, 8,
                                            0, 4, 4, 0, 3, 3, 0, 1, 0, 1, 2, 0, 0, 0,
                                            0xFFFFFFFFu, /* version */ 1, /* kind */ 2, 0x41F00000, 0,
                                            /* pages */ 0, /* data version */ 1, 0, /* texts */ 2, 1,
                                            /* size, w, h */ 0, 1, 1, 0x00007B7Du, 0};
    // clang-format on
    image = Chunk(skeleton);
    kvtest::CaptureConsole console;
    tagIConsole* saved = rel_csol;
    rel_csol = &console;
    // The result is kept and asserted only after rel_csol is restored. A failing ASSERT_TRUE
    // returns at once, which would leave the global pointing at a console that no longer exists.
    const bool loaded = Sprite_Load(image.data(), uint32_t(image.size()), image.data(), uint32_t(image.size()));
    rel_csol = saved;
    // Unreadable skeleton data is reported on the console but does not fail the load; the sprite
    // exists with its type and a fixed frame count.
    ASSERT_TRUE(loaded);
    s = Sprite_Data(0);
    EXPECT_EQ(s->m_type, SPRITE_TYPE_SKELETON);
    EXPECT_EQ(s->m_numFrames, SPRITE_SKELETON_FRAMES);
    const std::string bangs(77, '!');
    const std::string twice = bangs + "\n" + bangs + "\n";
    EXPECT_EQ(console.text, twice + "Spine Error Detected:  - Invalid JSON: the text ends early\n" + twice);

    // A name that runs to the end of the data without its terminator.
    image = Chunk({1, 8, 72, 4, 4, 0, 3, 3, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0x78787878u});
    // The name offset 72 is the last word, and none of its four bytes is zero. The search for the
    // terminator must stop at the end, byte 76, and throw instead of reading on.
    EXPECT_THROW(Sprite_Load(image.data(), uint32_t(image.size()), image.data(), uint32_t(image.size())),
                 SpriteChunkError);
    // The sprite table outlives this test but the local image does not, so the table is reset
    // before the bytes go away.
    Sprite_Init();
}

// A bad entry fails the load naming the chunk and the offset.
TEST_F(SpriteAsset, DamagedEntriesFailTheLoadNamingTheOffset) {
    ASSERT_TRUE(LoadSprites(R"({"name": "spr_a", "generate": {"width": 4, "height": 4, "frames": 2}})"));
    const uint32_t chunk = kvtest::ChunkAt(m_image, "SPRT");
    uint32_t entry;
    // The chunk starts with the sprite count, followed by the entry offsets, so the first entry's
    // offset is 4 bytes in.
    std::memcpy(&entry, &m_image[chunk + 4], 4);
    const std::vector<uint8_t> good = m_image;
    // Takes offsets from the start of the whole image. m_image is captured by reference because
    // the loop assigns it afresh before each change.
    auto put = [&](uint32_t at, uint32_t v) { std::memcpy(&m_image[at], &v, 4); };
    // Fourteen header words put the frame count at entry + 56. Two page entry offsets follow at 60
    // and 64, then the mask count at 68, so these positions hold only for two frames in this
    // layout. The frame count 0x40000000 times 4 bytes is 2^32, which a 32-bit product would turn
    // into 0 and let through.
    struct Case {
        const char* what;
        uint32_t at, value;
        const char* message;
    } cases[] = {
        {"entry past the end", chunk + 4, 0xFFFFFF00u, "sprite entry runs past the end"},
        {"frame count too large", entry + 56, 0x40000000u, "frame count runs past the end"},
        {"page entry past the end", entry + 60, 0xFFFFFFF0u, "page entry runs past the end"},
        {"page entry misaligned", entry + 60, 9, "2-byte boundary"},
        {"mask count too large", entry + 68, 0x10000000u, "masks run past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting again from the good bytes leaves one wrong word per case, so the message can be
        // tied to that word.
        m_image = good;
        put(c.at, c.value);
        EXPECT_FALSE(LoadImage());
        const std::string& error = gamedata::g_GameData.loadError;
        EXPECT_NE(error.find("chunk SPRT at offset"), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(Sprite_Number(), 0);
    }
    m_image = good;
    // Shows that the failures came from the changed words, and that a failed load does not block a
    // later one.
    EXPECT_TRUE(LoadImage()) << "the undamaged image still loads";
}

// The mask size of a huge box is counted in 64 bits.
TEST(SpriteEntries, HugeBoxMasksDoNotWrap) {
    // clang-format off
    std::vector<uint32_t> w = {1, 8,
                               0, 4, 4, /* left right bottom top */ 0, 0x7FFFFFF0u, 0x7FFFFFF0u, 0,
                               0, 0, 1, 2, 1, 0, 0,
                               /* frames */ 0, 1, /* entry */ 0, /* one mask */ 1, 0xFFFFFFFFu};
    // clang-format on
    std::vector<uint8_t> image = Chunk(w);
    // The box is 0x7FFFFFF1 pixels each way, so a row takes 0x0FFFFFFF bytes and the mask close to
    // 2^59. The low 32 bits of that product are 0x9000000F, negative as a signed int, which could
    // slip past a size check. The zero in front of the frame count is the legacy marker that the
    // real count follows.
    EXPECT_THROW(Sprite_Load(image.data(), uint32_t(image.size()), image.data(), uint32_t(image.size())),
                 SpriteChunkError);
    EXPECT_EQ(Sprite_Number(), 0);
}

TEST(SpriteAssetRules, CullRadiusWrapAndBoxModes) {
    // The radius reaches from the origin to the farthest corner, rounded up. In the last row the
    // origin lies 3 left of the image, so that corner is 3 + 4 = 7 across and 2 down: sqrt(53) is
    // about 7.3, giving 8.
    struct {
        int w, h, ox, oy, radius;
    } radii[] = {{10, 10, 0, 0, 15}, {10, 10, 5, 5, 8}, {1, 1, 0, 0, 2}, {4, 2, -3, 0, 8}};
    CSprite s;
    for (const auto& r : radii) {
        s.m_width = r.w;
        s.m_height = r.h;
        s.m_xOrigin = r.ox;
        s.m_yOrigin = r.oy;
        s.ComputeCullRadius();
        EXPECT_EQ(s.m_cullRadius, r.radius) << r.w << "x" << r.h << " origin " << r.ox << "," << r.oy;
    }
    EXPECT_FLOAT_EQ(CSprite::fwrap(-1, 4), 3);
    // A range of 0 returns the value unchanged, so a caller with an empty range gets no division
    // by zero.
    EXPECT_FLOAT_EQ(CSprite::fwrap(5, 0), 5);
    EXPECT_FLOAT_EQ(CSprite::fwrap(9, 4), 1);
    EXPECT_FLOAT_EQ(CSprite::fwrap(2.5f, 4), 2.5f);

    s.m_width = 8;
    s.m_height = 6;
    // Written straight to the field, since the setter has no effect until the manual mode is
    // chosen.
    s.m_bbox = tagVXRECT{1, 1, 2, 2};
    s.SetBoundingBox(tagVXRECT{0, 0, 5, 5});
    EXPECT_EQ(s.m_bbox.right, 2) << "not manual: the box stays";
    s.SetBoundingBoxMode(3);
    EXPECT_EQ(s.m_bboxMode, 0) << "modes above 2 are ignored";
    s.SetBoundingBoxMode(1);
    EXPECT_EQ(s.m_bbox.right, 7) << "full image";
    EXPECT_EQ(s.m_bbox.bottom, 5);
    // Mode 2 is the manual one and has to be set first; only then does SetBoundingBox keep the
    // rectangle it is given.
    s.SetBoundingBoxMode(2);
    s.SetBoundingBox(tagVXRECT{0, 1, 3, 4});
    EXPECT_EQ(s.m_bbox.bottom, 4);
}

}  // namespace
