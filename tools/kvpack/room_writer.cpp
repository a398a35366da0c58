// The ROOM chunk: the writer, and the rooms of the manifest.
#include <json-c/json.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/image_writer.h"
#include "tools/kvpack/room_model.h"

namespace kvpack {

namespace {

// Writes the ROOM chunk: a table of room offsets, then each room as a fixed head followed by its
// lists. Offsets are not known when a head is written, so zeros hold their places and are patched
// with the current position just before the target is written. A slot that is never patched stays
// 0 and means "absent". Field order in the writers is the file layout, so fields can't be moved
// freely.
constexpr uint32_t kRecordVersion = 4;

void WriteView(ImageWriter& w, const RoomView& v) {
    for (int32_t f : {v.visible, v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth,
                      v.portHeight, v.borderH, v.borderV, v.speedH, v.speedV, v.follow})
        w.I32(f);
}

// Twelve fields of 4 bytes make up the 48-byte record; the pre-create code comes last, apart from
// the creation code.
void WriteInstance(ImageWriter& w, const RoomInstance& i) {
    w.I32(i.x);
    w.I32(i.y);
    w.I32(i.object);
    w.I32(i.id);
    w.I32(i.creationCode);
    w.F32(i.scaleX);
    w.F32(i.scaleY);
    w.F32(i.imageSpeed);
    w.I32(i.imageIndex);
    w.U32(i.colour);
    w.F32(i.angle);
    w.I32(i.preCreateCode);
}

// A list of `items` records: count and offsets, then each record.
template <class T, class F>
void WriteRecordList(ImageWriter& w, uint32_t slotAt, const std::vector<T>& items, F record) {
    if (items.empty()) return;  // offset 0: an empty list
    // Patched before AssetList writes, so the offset points at the list's count.
    w.Patch(slotAt, w.Here());
    const uint32_t slots = w.AssetList(uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        w.Patch(slots + uint32_t(4 * i), w.Here());
        record(items[i]);
    }
}

void WriteSpriteShape(ImageWriter& w, const LayerSprite& s) {
    w.Str(s.name);
    w.I32(s.asset);
    w.I32(s.x);
    w.I32(s.y);
    w.F32(s.scaleX);
    w.F32(s.scaleY);
    w.U32(s.colour);
    w.F32(s.speed);
    w.I32(s.speedType);
    w.F32(s.position);
    w.F32(s.angle);
}

void WriteText(ImageWriter& w, const LayerText& t) {
    w.Str(t.name);
    w.I32(t.x);
    w.I32(t.y);
    w.I32(t.font);
    w.F32(t.scaleX);
    w.F32(t.scaleY);
    w.F32(t.angle);
    w.U32(t.colour);
    w.F32(t.originX);
    w.F32(t.originY);
    w.Str(t.text);
    w.U8(t.alignH);
    w.U8(t.alignV);
    // Fills the two alignment bytes up to 4, so the floats after them stay aligned.
    w.U16(0);
    for (float f : {t.charSpacing, t.lineSpacing, t.paragraphSpacing, t.frameWidth, t.frameHeight}) w.F32(f);
    w.I32(t.wrap);
    w.I32(t.wrapMode);
    w.I32(t.origin);
}

void WriteAssets(ImageWriter& w, const Layer& l) {
    // Five offsets of 4 bytes, in the order tiles, sprites, sequences, particle systems, texts.
    // The position is saved because writing the lists moves Here() on.
    const uint32_t lists = w.Here();
    w.Zeros(20);
    WriteRecordList(w, lists, l.tiles, [&](const LayerTile& t) {
        for (int32_t f : {t.x, t.y, t.sprite, t.left, t.top, t.width, t.height, t.spare28, t.spare32}) w.I32(f);
        w.F32(t.scaleX);
        w.F32(t.scaleY);
        w.U32(t.colour);
    });
    WriteRecordList(w, lists + 4, l.sprites, [&](const LayerSprite& s) { WriteSpriteShape(w, s); });
    WriteRecordList(w, lists + 8, l.sequences, [&](const LayerSprite& s) { WriteSpriteShape(w, s); });
    WriteRecordList(w, lists + 12, l.particleSystems, [&](const LayerParticleSystem& p) {
        w.Str(p.name);
        for (int32_t f : {p.instance, p.asset, p.x, p.y}) w.I32(f);
        w.F32(p.scaleX);
        w.F32(p.scaleY);
        w.U32(p.colour);
        w.F32(p.angle);
    });
    WriteRecordList(w, lists + 16, l.texts, [&](const LayerText& t) { WriteText(w, t); });
}

void WriteLayer(ImageWriter& w, const Layer& l) {
    w.Str(l.name);
    w.I32(l.id);
    w.I32(l.type);
    w.I32(l.depth);
    for (float f : {l.x, l.y, l.hspeed, l.vspeed}) w.F32(f);
    w.I32(l.visible);
    w.I32(l.effectEnabled);
    w.Str(l.effectType);
    w.I32(int32_t(l.properties.size()));
    for (const EffectProperty& p : l.properties) {
        w.I32(p.type);
        w.Str(p.name);
        w.Str(p.value);
    }
    // The type number alone tells which data follows, so it must agree with the fields that were
    // filled; types 5 and 6 end here.
    switch (l.type) {
    case 1: {
        const LayerBackground& b = l.background;
        for (int32_t f : {b.visible, b.foreground, b.sprite, b.htiled, b.vtiled, b.stretch}) w.I32(f);
        w.U32(b.colour);
        w.F32(b.imageIndex);
        w.F32(b.imageSpeed);
        w.I32(b.speedType);
        break;
    }
    case 2:
        w.U32(uint32_t(l.instances.size()));
        for (int32_t id : l.instances) w.I32(id);
        break;
    case 3:
        WriteAssets(w, l);
        break;
    case 4: {
        w.I32(l.tileSet);
        w.I32(l.mapWidth);
        w.I32(l.mapHeight);
        const std::vector<uint8_t> packets = EncodeTileMap(l.cells);
        w.Bytes(packets.data(), packets.size());
        // Packets are 1 + 4 or 1 + 4n bytes long, so their sum is seldom a multiple of 4, and the
        // data after them has to start aligned.
        w.Align4();
        break;
    }
    default:
        break;
    }
}

// The head is 100 bytes, and the patches use fixed positions in it: 40 to 56 for the five lists,
// 92 for layers, 96 for sequences. Adding a field to the head moves these numbers.
void WriteRoom(ImageWriter& w, const Room& r) {
    const uint32_t at = w.Here();
    w.Str(r.name);
    w.Str(r.caption);
    for (int32_t f : {r.width, r.height, r.speed, r.persistent, 0, 0, r.creationCode}) w.I32(f);
    // The third bit is inverted: it is set when the display buffer is not cleared. The record
    // version sits in the upper 16 bits, so a room with default settings gives 0x00040000.
    const uint32_t flags = (r.enableViews ? 1u : 0u) | (r.clearViewportBackground ? 2u : 0u) |
                           (r.clearDisplayBuffer ? 0u : 4u) | (kRecordVersion << 16);
    w.U32(flags);
    w.Zeros(5 * 4);  // the five list offsets, patched below
    w.I32(r.physics);
    w.Zeros(16);
    w.F32(r.gravityX);
    w.F32(r.gravityY);
    w.F32(r.pixToMeters);
    w.Zeros(8);  // layer part and sequence part, patched below
    // Background and tile lists: a count of 0.
    for (uint32_t list : {40u, 52u}) {
        w.Patch(at + list, w.Here());
        w.U32(0);
    }
    w.Patch(at + 44, w.Here());
    const uint32_t views = w.AssetList(8);
    for (size_t i = 0; i < 8; ++i) {
        w.Patch(views + uint32_t(4 * i), w.Here());
        WriteView(w, i < r.views.size() ? r.views[i] : RoomView{});
    }
    w.Patch(at + 48, w.Here());
    // Written even without instances, as a count of 0, unlike the asset lists, whose offset stays
    // 0.
    const uint32_t instances = w.AssetList(uint32_t(r.instances.size()));
    for (size_t i = 0; i < r.instances.size(); ++i) {
        w.Patch(instances + uint32_t(4 * i), w.Here());
        WriteInstance(w, r.instances[i]);
    }
    w.Patch(at + 56, w.Here());
    w.U32(uint32_t(r.creationOrder.size()));
    for (int32_t id : r.creationOrder) w.I32(id);
    w.Patch(at + 92, w.Here());
    const uint32_t layers = w.AssetList(uint32_t(r.layers.size()));
    for (size_t i = 0; i < r.layers.size(); ++i) {
        w.Patch(layers + uint32_t(4 * i), w.Here());
        WriteLayer(w, r.layers[i]);
    }
    // Without sequences the offset at 96 stays 0 and no list is written.
    if (!r.sequences.empty()) {
        w.Patch(at + 96, w.Here());
        w.U32(uint32_t(r.sequences.size()));
        for (int32_t s : r.sequences) w.I32(s);
    }
}

}  // namespace

// Packs cells greedily into packets of a header byte and 4-byte values. Cells 5 5 5 7 8 8 become
// 0x82 and a 5, 0x01 and a 7, 0x81 and an 8: 15 bytes for 24. No cells give no bytes.
std::vector<uint8_t> EncodeTileMap(const std::vector<uint32_t>& cells) {
    std::vector<uint8_t> out;
    auto put = [&](uint32_t v) {
        // Low byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    size_t i = 0;
    while (i < cells.size()) {
        size_t run = 1;
        while (i + run < cells.size() && run < 128 && cells[i + run] == cells[i]) ++run;
        if (run >= 2) {
            // The top bit marks a run and the rest is its length less one, so 2 gives 0x81 and 128
            // gives 0xFF. Of 130 equal cells, 128 go in one packet and 2 in the next.
            out.push_back(uint8_t(0x80 | (run - 1)));
            put(cells[i]);
            i += run;
            continue;
        }
        // Literal cells up to the next run of two.
        size_t n = 1;
        while (i + n < cells.size() && n < 127 && !(i + n + 1 < cells.size() && cells[i + n] == cells[i + n + 1])) ++n;
        // At most 127, which keeps the top bit clear and the packet distinct from a run. The last
        // cell has no neighbour to compare with and joins the literal: 1 2 3 gives 0x03 and three
        // values.
        out.push_back(uint8_t(n));
        for (size_t k = 0; k < n; ++k) put(cells[i + k]);
        i += n;
    }
    return out;
}

void WriteRooms(ImageWriter& w, const std::vector<std::optional<Room>>& rooms) {
    w.BeginChunk("ROOM");
    const uint32_t slots = w.AssetList(uint32_t(rooms.size()));
    for (size_t i = 0; i < rooms.size(); ++i) {
        // The slot keeps its zero, so later rooms hold their index.
        if (!rooms[i]) continue;
        w.Patch(slots + uint32_t(4 * i), w.Here());
        WriteRoom(w, *rooms[i]);
    }
    w.EndChunk();
}

}  // namespace kvpack
