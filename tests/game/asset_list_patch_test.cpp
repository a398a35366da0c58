// Cells of the game data image naming records by offset, turned into the
// addresses they name: empty cells, the cell left as it was, an asset list
// read in order, and offsets or counts outside the image.
#include "runtime/game/asset_list_patch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using gamedata::GameDataError;
using gamedata::ImageView;

namespace {

// An image of `words` little-endian u32 words.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

}  // namespace

TEST(AssetListPatch, CellsNameTheirRecordsAndKeepTheirOffsets) {
    // At 8: an asset list of three cells (an empty slot, 24, 20).
    std::vector<uint8_t> bytes = Words({0, 0, 3, 0, 24, 20, 7, 0});
    const ImageView image(bytes.data(), uint32_t(bytes.size()));
    EXPECT_EQ(gamedata::VXPATCH2(12, image), nullptr) << "0 names nothing";
    EXPECT_EQ(gamedata::VXPATCH2(16, image), bytes.data() + 24);
    uint8_t* slot = nullptr;
    EXPECT_EQ(gamedata::VXPATCH(20, image, &slot), 20u) << "the old value";
    EXPECT_EQ(slot, bytes.data() + 20);
    std::vector<uint8_t*> slots = {bytes.data()};
    gamedata::PatchArray(8, image, slots);
    EXPECT_EQ(slots, (std::vector<uint8_t*>{nullptr, bytes.data() + 24, bytes.data() + 20}));
    EXPECT_EQ(bytes, Words({0, 0, 3, 0, 24, 20, 7, 0})) << "the cells still hold offsets";
}

TEST(AssetListPatch, OffsetsAndCountsOutsideTheImageFail) {
    std::vector<uint8_t> bytes = Words({0, 0, 2, 16, 32, 9});
    const ImageView image(bytes.data(), uint32_t(bytes.size()));
    struct Case {
        const char* name;
        void (*run)(const ImageView&);
        const char* error;
    };
    const Case cases[] = {
        {"offset at the image's length",
         [](const ImageView& im) {
             uint8_t* slot;
             gamedata::VXPATCH(16, im, &slot);
         },
         "at offset 16 (0x10): record offset outside the file"},
        {"cell past the end", [](const ImageView& im) { gamedata::VXPATCH2(24, im); }, "reads past the end"},
        {"a list with a cell outside",
         [](const ImageView& im) {
             std::vector<uint8_t*> slots;
             gamedata::PatchArray(8, im, slots);
         },
         "at offset 16 (0x10): record offset outside the file"},
        {"a count past the end",
         [](const ImageView& im) {
             std::vector<uint8_t*> slots;
             gamedata::PatchArray(20, im, slots);
         },
         "count of 9 runs past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run(image);
            ADD_FAILURE() << "no error";
        } catch (const GameDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}
