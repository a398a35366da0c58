/*
 * Turns the layer part of a room record into plain structs and unpacks tile-map cells on demand.
 * ReadRoomLayers walks the layer list, ReadLayer reads the fixed header and the effect properties,
 * and ReadTypeData then reads the data that follows them according to the layer's type. Names and
 * texts remain pointers into the image, so the result is usable only while the image stays loaded.
 * DecodeTileMap works separately on the encoded stream whose start the reader noted.
 */
#include "runtime/room/room_layer_part.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/core/console.h"

namespace rooms {

namespace {

using gamedata::ImageView;

// Reads the u32 list at `list` (L1): each record offset, its first `size`
// bytes checked; offset 0 entries are refused (a list names records).
template <class T, class F>
void ReadList(const ImageView& im, uint32_t list, uint32_t size, std::vector<T>& out, F read) {
    if (list == 0) return;
    // The count word comes first, so entry i lies at list + 4 + 4 * i; the failure below reports
    // that position.
    const uint32_t n = im.Count(list, 4);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = im.Slot(list, i, size);
        if (r == 0) im.Fail(list + 4 + 4 * i, "element record offset 0");
        out.push_back(read(r));
    }
}

SFileBackground ReadBackground(const ImageView& im, uint32_t d) {
    im.Need(d, kBackgroundDataSize);
    SFileBackground b{};
    b.visible = im.I32(d) != 0;
    b.foreground = im.I32(d + 4) != 0;
    b.sprite = im.I32(d + 8);
    b.htiled = im.I32(d + 12) != 0;
    b.vtiled = im.I32(d + 16) != 0;
    b.stretch = im.I32(d + 20) != 0;
    b.colour = im.U32(d + 24);
    b.imageIndex = im.F32(d + 28);
    b.imageSpeed = im.F32(d + 32);
    b.speedType = im.I32(d + 36);
    return b;
}

SFileTile ReadTile(const ImageView& im, uint32_t r) {
    SFileTile t{};
    // The pointers stand in file order, nine 4-byte integers at offsets 0 to 32, which is why the
    // floats start at 36. Reordering this array changes which field gets which value.
    int32_t* ints[] = {&t.x, &t.y, &t.sprite, &t.left, &t.top, &t.width, &t.height, &t.spare28, &t.spare32};
    for (uint32_t i = 0; i < 9; ++i) *ints[i] = im.I32(r + 4 * i);
    t.scaleX = im.F32(r + 36);
    t.scaleY = im.F32(r + 40);
    t.colour = im.U32(r + 44);
    return t;
}

SFileSprite ReadSprite(const ImageView& im, uint32_t r) {
    // Filled by position: the arguments must follow the member order of SFileSprite, which is also
    // the file order.
    return SFileSprite{im.Text(r),     im.I32(r + 4),  im.I32(r + 8),  im.I32(r + 12), im.F32(r + 16), im.F32(r + 20),
                       im.U32(r + 24), im.F32(r + 28), im.I32(r + 32), im.F32(r + 36), im.F32(r + 40)};
}

SFileSequence ReadSequence(const ImageView& im, uint32_t r) {
    // Same offsets as a sprite record, but +28 is the playback speed and +36 the head position.
    return SFileSequence{im.Text(r),     im.I32(r + 4),  im.I32(r + 8),  im.I32(r + 12), im.F32(r + 16), im.F32(r + 20),
                         im.U32(r + 24), im.F32(r + 28), im.I32(r + 32), im.F32(r + 36), im.F32(r + 40)};
}

SFileParticleSystem ReadParticleSystem(const ImageView& im, uint32_t r) {
    // There are no speed or frame fields here, so the record ends at 36 bytes instead of 44.
    return SFileParticleSystem{im.Text(r),     im.I32(r + 4),  im.I32(r + 8),  im.I32(r + 12), im.I32(r + 16),
                               im.F32(r + 20), im.F32(r + 24), im.U32(r + 28), im.F32(r + 32)};
}

SFileText ReadText(const ImageView& im, uint32_t r) {
    SFileText t{};
    t.name = im.Text(r);
    t.x = im.I32(r + 4);
    t.y = im.I32(r + 8);
    t.font = im.I32(r + 12);
    t.scaleX = im.F32(r + 16);
    t.scaleY = im.F32(r + 20);
    t.angle = im.F32(r + 24);
    t.colour = im.U32(r + 28);
    t.originX = im.F32(r + 32);
    t.originY = im.F32(r + 36);
    t.text = im.Text(r + 40);
    // Two bytes and one 16-bit value share the word at 44..47; the 4-byte fields resume at 48.
    t.alignH = im.U8(r + 44);
    t.alignV = im.U8(r + 45);
    t.spare = im.U16(r + 46);
    t.charSpacing = im.F32(r + 48);
    t.lineSpacing = im.F32(r + 52);
    t.paragraphSpacing = im.F32(r + 56);
    t.frameWidth = im.F32(r + 60);
    t.frameHeight = im.F32(r + 64);
    t.wrap = im.I32(r + 68) != 0;
    t.wrapMode = im.I32(r + 72);
    t.origin = im.I32(r + 76);
    return t;
}

// `d` is the first byte after the property records. Only the members for the layer's own type are
// filled; the others keep their defaults.
void ReadTypeData(const ImageView& im, uint32_t d, SFileLayer& l) {
    switch (l.type) {
    case eLayerBackground:
        l.background = ReadBackground(im, d);
        break;
    case eLayerInstances: {
        // The ids follow the count directly, with no record offsets in between.
        const uint32_t n = im.Count(d, 4);
        l.instances.resize(n);
        for (uint32_t i = 0; i < n; ++i) l.instances[i] = im.I32(d + 4 + 4 * i);
        break;
    }
    case eLayerAssets:
        // Five list offsets of 4 bytes each; any of them may be 0 for an empty list.
        im.Need(d, 20);
        ReadList(im, im.U32(d), kTileRecordSize, l.tiles, [&](uint32_t r) { return ReadTile(im, r); });
        ReadList(im, im.U32(d + 4), kSpriteRecordSize, l.sprites, [&](uint32_t r) { return ReadSprite(im, r); });
        ReadList(im, im.U32(d + 8), kSequenceRecordSize, l.sequences, [&](uint32_t r) { return ReadSequence(im, r); });
        ReadList(im, im.U32(d + 12), kParticleRecordSize, l.particleSystems,
                 [&](uint32_t r) { return ReadParticleSystem(im, r); });
        ReadList(im, im.U32(d + 16), kTextRecordSize, l.texts, [&](uint32_t r) { return ReadText(im, r); });
        break;
    case eLayerTileMap:
        im.Need(d, 12);
        l.tileSet = im.I32(d);
        l.mapWidth = im.I32(d + 4);
        l.mapHeight = im.I32(d + 8);
        // A few packets can stand for any number of cells: the map is made
        // in full when the room is built, so its size is capped here.
        if (TileMapCellCount(l.mapWidth, l.mapHeight) > kMaxTileMapCells)
            im.Fail(d + 4, "tile map of " + std::to_string(l.mapWidth) + " x " + std::to_string(l.mapHeight) +
                               " cells is larger than " + std::to_string(kMaxTileMapCells) + " cells");
        // Without a tile set or without cells, `cells` stays 0 and no stream is expected after the
        // three header words.
        if (l.tileSet >= 0 && TileMapCellCount(l.mapWidth, l.mapHeight) > 0) {
            im.Need(d + 12, 1);  // the first packet's control byte (L3)
            l.cells = d + 12;
        }
        break;
    default:  // 5, 6 and unknown types carry no data
        break;
    }
}

SFileLayer ReadLayer(const ImageView& im, uint32_t r) {
    im.Need(r, kLayerRecordSize);
    SFileLayer l;
    l.name = im.Text(r);
    l.id = im.I32(r + 4);
    l.type = im.I32(r + 8);
    l.depth = im.I32(r + 12);
    l.x = im.F32(r + 16);
    l.y = im.F32(r + 20);
    l.hspeed = im.F32(r + 24);
    l.vspeed = im.F32(r + 28);
    l.visible = im.I32(r + 32) != 0;
    l.effectEnabled = im.I32(r + 36) != 0;
    l.effectType = im.Text(r + 40);
    const int32_t n = im.I32(r + 44);
    if (n < 0) im.Fail(r + 44, "negative effect property count " + std::to_string(n));
    // Multiplied in 64 bits: a count of 2147483647 times 12 does not fit in 32 bits and could wrap
    // to a small size that passes the check.
    im.Need(r + kLayerRecordSize, uint64_t(n) * kEffectPropertySize);
    // The type data follows the properties even when they are not kept. With r = 1000 and 2
    // properties it starts at 1000 + 48 + 24 = 1072.
    const uint64_t data = uint64_t(r) + kLayerRecordSize + uint64_t(n) * kEffectPropertySize;
    if (l.effectType) {
        l.properties.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i) {
            const uint32_t p = r + kLayerRecordSize + uint32_t(i) * kEffectPropertySize;
            l.properties[size_t(i)] = {im.I32(p), im.Text(p + 4), im.Text(p + 8)};
        }
    }
    // Types 1 to 4 carry data; for the others the end of the properties may be the end of the
    // file.
    const bool hasData = l.type >= eLayerBackground && l.type <= eLayerTileMap;
    if (hasData) {
        if (data >= im.Length()) im.Fail(r, "layer type data past the end of the file");
        ReadTypeData(im, uint32_t(data), l);
    }
    return l;
}

}  // namespace

SRoomLayers ReadRoomLayers(const ImageView& im, uint32_t part) {
    SRoomLayers out;
    if (part == 0) return out;
    const uint32_t n = im.Count(part, 4);
    out.layers.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Checks the 48-byte header of each layer; what follows it has a variable size and is
        // checked in ReadLayer.
        const uint32_t r = im.Slot(part, i, kLayerRecordSize);
        if (r == 0) im.Fail(part + 4 + 4 * i, "layer record offset 0");
        out.layers.push_back(ReadLayer(im, r));
    }
    return out;
}

int64_t TileMapCellCount(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return 0;
    // Widened before multiplying: 65536 x 65536 is 4294967296 cells, which a 32-bit product would
    // lose.
    return int64_t(width) * int64_t(height);
}

int64_t DecodeTileMap(const uint8_t* bytes, const uint8_t* end, uint32_t* cells, int64_t count) {
    // `written` counts cells stored and never passes `count`; `stood` counts cells the packets
    // claim and may pass it on the last packet.
    int64_t written = 0, stood = 0;
    const uint8_t* p = bytes;
    while (count - stood > 0 && p < end) {
        // With the top bit set, the low seven bits plus one give a run of a single value: 0x83 is
        // 4 equal cells in 5 bytes. Otherwise the byte counts separate values: 0x03 is 3 cells in
        // 13 bytes, and 0x00 is no cells in 1 byte.
        const uint8_t c = *p;
        const bool repeat = c & 0x80;
        const int64_t n = repeat ? (c & 0x7F) + 1 : c;
        const int64_t values = repeat ? 1 : n;
        if (end - (p + 1) < values * 4) break;  // a packet cut short by the end
        // Cuts the last packet to the room left. With count 10, 8 written and a packet of 4, it
        // stores 2, `stood` becomes 12 and the mismatch line reports -2.
        const int64_t take = std::min(n, count - written);
        // Copied bytewise because the values follow a one-byte control and need not be aligned.
        for (int64_t i = 0; i < take; ++i) std::memcpy(&cells[written + i], p + 1 + 4 * (repeat ? 0 : i), 4);
        written += take;
        const int64_t before = count - stood;
        stood += n;
        p += 1 + values * 4;
        if (n >= before) break;
    }
    // The caller's buffer may hold anything, so cells that no packet reached are cleared here.
    if (written < count) std::memset(cells + written, 0, size_t(count - written) * 4);
    if (stood != count)
        dbg_csol->Output("size mismatch got %d expected %d - sz=%d\n", int(stood), int(count), int(count - stood));
    return stood;
}

}  // namespace rooms
