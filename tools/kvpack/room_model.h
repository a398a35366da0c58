#pragma once
// The rooms kvpack writes (the ROOM chunk): records of record version 4
// without a sequence part, eight views, 48-byte instance records, the
// creation order and layer parts of all six types, tile-map cells
// run-length encoded.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct json_object;

namespace kvpack {

struct Game;

struct RoomView {
    int32_t visible = 0;
    int32_t viewX = 0, viewY = 0, viewWidth = 640, viewHeight = 480;
    int32_t portX = 0, portY = 0, portWidth = 640, portHeight = 480;
    int32_t borderH = 32, borderV = 32, speedH = -1, speedV = -1;
    int32_t follow = -1;  // object index
};

struct RoomInstance {
    int32_t x = 0, y = 0, object = -1, id = 0;
    int32_t creationCode = -1, preCreateCode = -1;  // code indices, -1 none
    float scaleX = 1, scaleY = 1, imageSpeed = 1;
    int32_t imageIndex = 0;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};

struct EffectProperty {
    int32_t type = 0;  // 0 real, 1 colour, 2 text
    std::string name, value;
};

struct LayerBackground {
    int32_t visible = 1, foreground = 0, sprite = -1, htiled = 0, vtiled = 0, stretch = 0;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0, imageSpeed = 1;
    int32_t speedType = 0;
};
struct LayerTile {
    int32_t x = 0, y = 0, sprite = -1, left = 0, top = 0, width = 0, height = 0, spare28 = 0, spare32 = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
};
// Sprites and sequences share one record shape.
struct LayerSprite {
    std::string name;
    int32_t asset = -1, x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
    float speed = 1;
    int32_t speedType = 0;
    float position = 0, angle = 0;  // image index / head position
};
struct LayerParticleSystem {
    std::string name;
    int32_t instance = -1, asset = -1, x = 0, y = 0;
    float scaleX = 1, scaleY = 1;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};
struct LayerText {
    std::string name;
    int32_t x = 0, y = 0, font = -1;
    float scaleX = 1, scaleY = 1, angle = 0;
    uint32_t colour = 0xFFFFFFFF;
    float originX = 0, originY = 0;
    std::string text;
    uint8_t alignH = 0, alignV = 0;
    float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
    int32_t wrap = 0, wrapMode = 0, origin = 0;
};

struct Layer {
    std::string name;
    int32_t id = 0, type = 5, depth = 0;  // type: 1 background ... 6 effect
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    int32_t visible = 1;
    int32_t effectEnabled = 1;
    std::optional<std::string> effectType;
    std::vector<EffectProperty> properties;
    LayerBackground background;
    std::vector<int32_t> instances;
    std::vector<LayerTile> tiles;
    std::vector<LayerSprite> sprites, sequences;
    std::vector<LayerParticleSystem> particleSystems;
    std::vector<LayerText> texts;
    int32_t tileSet = -1, mapWidth = 0, mapHeight = 0;
    std::vector<uint32_t> cells;  // mapWidth x mapHeight, row by row
};

struct Room {
    std::string name;
    std::optional<std::string> caption;
    int32_t width = 640, height = 480, speed = 30, persistent = 0;
    int32_t creationCode = -1;
    int32_t enableViews = 0, clearViewportBackground = 0, clearDisplayBuffer = 1;
    std::vector<RoomView> views;  // at most 8; the file always holds 8
    std::vector<RoomInstance> instances;
    std::vector<int32_t> creationOrder;
    int32_t physics = 0;
    float gravityX = 0, gravityY = 10, pixToMeters = 0.1f;
    std::vector<Layer> layers;
    std::vector<int32_t> sequences;  // the room's sequence list: sequence indices
};

// Tile-map cells as packets: runs of 2 to 128 equal cells repeat one value,
// the rest go in literal packets of up to 127.
std::vector<uint8_t> EncodeTileMap(const std::vector<uint32_t>& cells);

class ImageWriter;
// The ROOM chunk of `rooms` (empty slots write offset 0).
void WriteRooms(ImageWriter& w, const std::vector<std::optional<Room>>& rooms);

// Reads the manifest's "rooms" and "room_order" into `game` (objects,
// tilesets and code names already read), appending problems that name the
// manifest entry. `code` resolves a compiled-code name to its index (-1:
// none, no problem reported).
using CodeLookup = int32_t (*)(const void* context, const std::string& name);
void ReadRooms(json_object* root, Game& game, CodeLookup code, const void* codeContext,
               std::vector<std::string>& problems);

// Dump lines of the ROOM chunk at `payload` of `image`.
std::string DumpRooms(const std::vector<uint8_t>& image, uint64_t payload);

}  // namespace kvpack
