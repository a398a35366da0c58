#pragma once
// Sprites as kvpack writes them (SPRT): frames already trimmed and packed
// into page entries of the game's TPAG and TXTR lists.
//
// Manifest "sprites": named entries, each
//   {"name", frames from one of "frames": [png files], "strip": {"file",
//    "frames"}, "generate": {"width", "height", "frames", "shape": "box" |
//    "circle" | "empty", or "shapes": a drawing (shape_art.h)}; "origin": [x, y], "bbox_mode" (0 automatic, 1 full,
//    2 manual with "bbox": [left, top, right, bottom]), "collision" (0 box,
//    1 precise, 2 rotated box, 3 skeleton), "transparent", "smooth",
//    "preload" (0/1), "masks": "frame" | "shared" | "none" (default: "frame"
//    for precise collision, else "none"), "tolerance" (alpha counted above
//    it, 0..255), "layout": 0 (legacy entry) or the extended header version
//    1..3, "legacy_zero_count" (legacy: a 0 count, then the real one),
//    "kind", "speed", "speed_type", "nine_slice": {"left", "top", "right",
//    "bottom", "enabled", "tile_modes": [5]}, "sequence": a sequence
//    (sequence_model.h; its name defaults to the sprite's, its length to the
//    frame count, its size to the sprite's), "skeleton": {"json", "atlas",
//    "pages": [png files, one per atlas page in atlas order], "version": 2 or
//    3 (default 3)}: a skeleton sprite (kind 2, extended header), each page
//    its own texture with one untrimmed entry; the texts are scrambled}.
// Frames are trimmed to their pixels of non-zero alpha (an empty frame keeps
// one clear pixel) and packed with one clear pixel of padding into one new
// PNG page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <json-c/json.h>

#include "tools/kvpack/sequence_model.h"

namespace kvpack {


struct Sprite {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t left = 0, right = 0, bottom = 0, top = 0;  // the box, inclusive
    int32_t transparent = 1, smooth = 0, preload = 1, bboxMode = 0, collision = 1, xOrigin = 0, yOrigin = 0;
    int32_t layout = 0;  // 0 legacy, else the extended header version
    bool legacyZeroCount = false;
    int32_t kind = 0, speedType = 0;
    float speed = 30;
    std::vector<int32_t> frames;              // page entry index per frame (game.pages)
    std::vector<std::vector<uint8_t>> masks;  // each over the box, rows of whole bytes
    std::optional<std::array<int32_t, 10>> nineSlice;
    std::optional<SequenceRecord> sequence;  // sequence_model.h
    // SWF (kind 1) and vector (kind 3) sprites: the stream after the kind's
    // lead, and its version (vector_manifest.h); `frames` are the lead's
    // page entries.
    int32_t vectorVersion = 0;
    std::vector<uint8_t> vectorStream;
    // Skeleton sprites (kind 2): the block after the page entries (version,
    // lengths, page count, scrambled texts, page records).
    std::vector<uint8_t> skeletonBlock;
};

struct Game;
class ImageWriter;

// Reads "sprites" (textures and pages already read): appends the packed page
// to game.textures and the frames' entries to game.pages. Problems name the
// manifest entry.
void ReadSprites(json_object* root, const std::string& folder, Game& game, std::vector<std::string>& problems);
// The SPRT chunk; pageAt: where each TPAG entry was written.
void WriteSprites(ImageWriter& w, const std::vector<std::optional<Sprite>>& sprites,
                  const std::vector<uint32_t>& pageAt);
// Dump lines of the SPRT chunk at `payload`: sprites, frames, boxes and entries.
std::string DumpSprites(const std::vector<uint8_t>& image, uint64_t payload);

}  // namespace kvpack
