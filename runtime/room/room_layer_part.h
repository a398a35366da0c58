#pragma once
// The layer part of a room record, read and checked when the room is read;
// the live layers are built from it later. Texts are pointers into the
// image (null for offset 0); element records are copied out field by field.
//
//  L1. Every list, record and text offset is checked against the image
//      (game_image.h, D2); a fault throws GameDataError. Offset 0 reads as
//      an absent text or an empty list.
//  L2. Property records keep their file type as read; types other than
//      0 (real), 1 (colour) and 2 (text) are kept and skipped by the layer
//      builder.
//  L3. Tile-map cells stay encoded in the image (DecodeTileMap); only the
//      start of the stream is checked here, the decoder stops at the image's
//      end.
#include <cstdint>
#include <vector>

#include "runtime/game/game_image.h"

namespace rooms {

enum ELayerRecordType : int32_t {
    eLayerBackground = 1,
    eLayerInstances = 2,
    eLayerAssets = 3,
    eLayerTileMap = 4,
    eLayerPlain = 5,
    eLayerEffect = 6,
};

struct SFileEffectProperty {
    int32_t type;  // L2
    const char* name;
    const char* value;
};

struct SFileBackground {
    bool visible, foreground;
    int32_t sprite;
    bool htiled, vtiled, stretch;
    uint32_t colour;
    float imageIndex, imageSpeed;
    int32_t speedType;
};
struct SFileTile {
    int32_t x, y, sprite, left, top, width, height, spare28, spare32;
    float scaleX, scaleY;
    uint32_t colour;
};
struct SFileSprite {
    const char* name;
    int32_t sprite, x, y;
    float scaleX, scaleY;
    uint32_t colour;
    float imageSpeed;
    int32_t speedType;
    float imageIndex, angle;
};
struct SFileSequence {
    const char* name;
    int32_t sequence, x, y;
    float scaleX, scaleY;
    uint32_t colour;
    float playbackSpeed;
    int32_t speedType;
    float headPosition, angle;
};
struct SFileParticleSystem {
    const char* name;
    int32_t instance, asset, x, y;
    float scaleX, scaleY;
    uint32_t colour;
    float angle;
};
struct SFileText {
    const char* name;
    int32_t x, y, font;
    float scaleX, scaleY, angle;
    uint32_t colour;
    float originX, originY;
    const char* text;
    uint8_t alignH, alignV;
    uint16_t spare;
    float charSpacing, lineSpacing, paragraphSpacing, frameWidth, frameHeight;
    bool wrap;
    int32_t wrapMode, origin;
};

// Record sizes of the asset-layer lists.
enum : uint32_t {
    kLayerRecordSize = 48,  // before the property records
    kEffectPropertySize = 12,
    kBackgroundDataSize = 40,
    kTileRecordSize = 48,
    kSpriteRecordSize = 44,
    kSequenceRecordSize = 44,
    kParticleRecordSize = 36,
    kTextRecordSize = 80,
};

struct SFileLayer {
    const char* name = nullptr;
    int32_t id = 0, type = 0, depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = false, effectEnabled = false;
    const char* effectType = nullptr;  // null: no effect (properties unread)
    std::vector<SFileEffectProperty> properties;
    SFileBackground background{};    // type 1
    std::vector<int32_t> instances;  // type 2, in file order
    std::vector<SFileTile> tiles;    // type 3, each list in file order
    std::vector<SFileSprite> sprites;
    std::vector<SFileSequence> sequences;
    std::vector<SFileParticleSystem> particleSystems;
    std::vector<SFileText> texts;
    int32_t tileSet = -1, mapWidth = 0, mapHeight = 0;  // type 4
    uint32_t cells = 0;                                 // image offset of the encoded cells (L3)
};

struct SRoomLayers {
    std::vector<SFileLayer> layers;  // in file order
};

// Reads the layer part at `part` (0: none).
SRoomLayers ReadRoomLayers(const gamedata::ImageView& image, uint32_t part);

// Cells of a w x h map, 0 for a negative size.
int64_t TileMapCellCount(int32_t width, int32_t height);
// The most cells a tile map of the data file may have (half a gigabyte of cells).
constexpr int64_t kMaxTileMapCells = int64_t(1) << 27;

// Decodes `count` cells from the packets in [bytes, end) into `cells`. A
// stream that ends early leaves the remaining cells 0; surplus cells are
// dropped. Returns the number of cells the packets stood for; when it
// differs from `count`, writes the mismatch line on the debug console.
int64_t DecodeTileMap(const uint8_t* bytes, const uint8_t* end, uint32_t* cells, int64_t count);

}  // namespace rooms
