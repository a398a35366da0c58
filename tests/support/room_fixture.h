/*
 * Builds a test game from a manifest, loads it and turns the loaded room table into text that can
 * be compared line by line. RoomData works on the image bytes inherited from its base: a test may
 * patch them at offsets found from a chunk tag, then run one of the two load methods to see which
 * error results. DescribeRooms and DescribeLayers read the game's global data rather than the
 * fixture, so they need a game that is still loaded. The text helpers append to one string, which
 * keeps the output in table order.
 */
#pragma once
// Room tests: games written by kvpack, loaded by both passes with the
// runtime's own services installed (so the loader reaches the room reader),
// and the rooms described one fact a line in the form tests/room/read_room.py
// prints.
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/room/room_table.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/error.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"

namespace roomtest {

// The manifest of rooms that the game-data fuzz target also starts from.
inline std::string RoomsManifest() {
    // KV_SOURCE_DIR is a string literal joined to the path at compile time, so the seeds are found
    // whatever the working directory is.
    std::ifstream in(KV_SOURCE_DIR "/tests/fuzz/seeds/rooms.json");
    std::stringstream text;
    text << in.rdbuf();
    // Its link table (rooms.link) as the test manifest's "code_names".
    std::ifstream link(KV_SOURCE_DIR "/tests/fuzz/seeds/rooms.link");
    // Each entry of the link file is a pair of words; kind is read only to step over it. The pairs
    // "a x" and "b y" give "x", "y" with the quotes kept, ready to stand inside a JSON array.
    std::string names, kind, name;
    while (link >> kind >> name) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    std::string manifest = text.str();
    // The new member goes right behind the first opening brace, so it belongs to the outermost
    // object. Its trailing comma relies on at least one member following it there.
    return manifest.insert(manifest.find('{') + 1, "\"code_names\": [" + names + "], ");
}

class RoomData : public gametest::GameData {
protected:
    void SetUp() override {
        GameData::SetUp();
        InstallRuntimeServices();
        // Room tests choose the running room themselves.
        m_running.Stop();
    }

public:
    // A reference, so changes a test makes here are what the next load sees.
    std::vector<uint8_t>& Image() { return m_image; }
    uint32_t ChunkAt(const char* tag) const { return kvtest::ChunkAt(m_image, tag); }
    // Copies the bytes because an offset in the image need not be aligned for a uint32_t. The
    // value is in the host's byte order, and at + 4 must not pass the end of the image.
    uint32_t Get32(uint32_t at) const {
        uint32_t v;
        std::memcpy(&v, &m_image[at], 4);
        return v;
    }
    void Put32(uint32_t at, uint32_t value) { std::memcpy(&m_image[at], &value, 4); }
    // Offset of room record i of the written image.
    uint32_t RoomAt(uint32_t i) const { return Get32(ChunkAt("ROOM") + 4 + 4 * i); }

    // Both passes over a copy of m_image: the message of the script error
    // they raise ("" when none); the game is freed again.
    std::string ScriptErrorOfLoad() {
        // The load gets its own copy, so m_image keeps the bytes the test put there and can be
        // loaded or patched again.
        std::vector<uint8_t> copy = m_image;
        std::string message;
        try {
            kvtest::ReadGameImage(copy);
        } catch (const VXKVLException& e) {
            message = e.Message();
        }
        // Reached after a successful load and after a caught script error alike, so no room can be
        // described once this method returns.
        gamedata::GameData_Free();
        return message;
    }
    // Both passes over m_image with errors only recorded (-noerrors): true
    // when the load succeeded and recorded an error.
    bool LoadRecordingAnError() {
        g_fSuppressErrors = true;
        // Cleared first so that an error left by earlier code is not counted as one of this load.
        Code_Error_Occured = false;
        const bool loaded = LoadImage();
        g_fSuppressErrors = false;
        // Read before the flag is cleared again; the second clearing keeps this load's error from
        // showing up in later checks. Unlike ScriptErrorOfLoad, this method does not free the game
        // itself.
        const bool recorded = Code_Error_Occured;
        Code_Error_Occured = false;
        return loaded && recorded;
    }
};

// Declared apart from its definition because GCC takes the attribute in this position only on a
// declaration. It makes the compiler check the arguments from the third on against the format.
inline void Add(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Add(std::string& out, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // One call adds at most 1023 characters and cuts the rest. Lists of unknown length are
    // therefore added one item per call.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// A null text becomes "-", while an empty one stays empty, so the two remain distinct in the
// output.
inline const char* Or(const char* text) { return text ? text : "-"; }

// The layers of a room as read_room.py prints them.
inline void DescribeLayers(const rooms::SRoomLayers& part, std::string& out) {
    const gamedata::ImageView& im = gamedata::g_GameData.image;
    for (const rooms::SFileLayer& l : part.layers) {
        Add(out, "layer %d %s type %d depth %d offset %g %g speed %g %g visible %d effect %s\n", l.id, Or(l.name),
            l.type, l.depth, l.x, l.y, l.hspeed, l.vspeed, l.visible, Or(l.effectType));
        for (const rooms::SFileEffectProperty& p : l.properties)
            Add(out, "property %d %s %s\n", p.type, Or(p.name), Or(p.value));
        // Taken for every layer but printed only for background layers. The element lists further
        // down need no such test, as an empty list prints nothing.
        const rooms::SFileBackground& b = l.background;
        if (l.type == rooms::eLayerBackground)
            Add(out, "background sprite %d htiled %d stretch %d colour %u index %g speed %g type %d\n", b.sprite,
                b.htiled, b.stretch, b.colour, b.imageIndex, b.imageSpeed, b.speedType);
        // The type decides, not the list, so an instance layer without instances still prints the
        // bare word.
        if (l.type == rooms::eLayerInstances) {
            out += "instances";
            for (int32_t id : l.instances) Add(out, " %d", id);
            out += "\n";
        }
        for (const rooms::SFileTile& t : l.tiles)
            Add(out, "tile %d %d sprite %d region %d %d %d %d scale %g %g\n", t.x, t.y, t.sprite, t.left, t.top,
                t.width, t.height, t.scaleX, t.scaleY);
        for (const rooms::SFileSprite& s : l.sprites)
            Add(out, "sprite %s asset %d at %d %d speed %g position %g angle %g\n", Or(s.name), s.sprite, s.x, s.y,
                s.imageSpeed, s.imageIndex, s.angle);
        for (const rooms::SFileSequence& s : l.sequences)
            Add(out, "sequence %s asset %d at %d %d speed %g position %g angle %g\n", Or(s.name), s.sequence, s.x, s.y,
                s.playbackSpeed, s.headPosition, s.angle);
        for (const rooms::SFileParticleSystem& s : l.particleSystems)
            Add(out, "particles %s system %d at %d %d\n", Or(s.name), s.asset, s.x, s.y);
        for (const rooms::SFileText& t : l.texts)
            Add(out, "text %s at %d %d font %d \"%s\" align %d %d frame %g %g wrap %d\n", Or(t.name), t.x, t.y, t.font,
                Or(t.text), t.alignH, t.alignV, t.frameWidth, t.frameHeight, t.wrap);
        if (l.type == rooms::eLayerTileMap) {
            // The cells field is an offset from the image's base, and the image's end is passed
            // along as the limit of the encoded data. The vector is sized first because the
            // decoder writes n cells into it.
            const int64_t n = rooms::TileMapCellCount(l.mapWidth, l.mapHeight);
            std::vector<uint32_t> cells(static_cast<size_t>(n));
            rooms::DecodeTileMap(im.Base() + l.cells, im.Base() + im.Length(), cells.data(), n);
            Add(out, "tilemap %d %dx%d cells", l.tileSet, l.mapWidth, l.mapHeight);
            for (uint32_t c : cells) Add(out, " %u", c);
            out += "\n";
        }
    }
}

// Every room of the table as read_room.py prints them.
inline std::string DescribeRooms() {
    std::string out = "order";
    // The walk ends at a negative index. The limit of 64 steps also ends it when the order runs in
    // a circle.
    for (int r = rooms::Room_First(), n = 0; n < 64 && r >= 0; r = rooms::Room_Next(r), ++n) Add(out, " %d", r);
    out += "\n";
    for (int i = 0; i < rooms::Room_Number(); ++i) {
        const rooms::CRoom* r = rooms::Room_Data(i);
        // An empty slot keeps its line, so the indices of later rooms still match the table.
        if (!r) {
            Add(out, "room %d -\n", i);
            continue;
        }
        uint32_t flags;
        // The version sits in the upper 16 bits of the record's flag word, so it is read from the
        // raw record: 0x00020001 gives version 2.
        std::memcpy(&flags, r->m_pRecord + rooms::kRoomFlags, 4);
        // The low flags are rebuilt from the loaded fields, with the third one inverted: views on,
        // viewport background cleared and display buffer cleared give 1 + 2 + 0 = 3. If the
        // display buffer is not cleared, the sum is 7.
        Add(out, "room %d %s caption %s size %dx%d speed %d persistent %d flags %d version %u\n", i,
            rooms::Room_Name(i), Or(r->m_pCaption), r->m_width, r->m_height, r->m_speed, r->m_persistent,
            int(r->m_enableViews) | int(r->m_clearViewportBackground) << 1 | int(!r->m_clearDisplayBuffer) << 2,
            flags >> 16);
        Add(out, "physics %d gravity %d %d scale %g\n", r->m_physicsWorld, r->m_physicsGravityX, r->m_physicsGravityY,
            r->m_physicsPixToMeters);
        // All eight view pointers must be set, including those of views that are not visible.
        for (int v = 0; v < 8; ++v) {
            const rooms::CViewKV& w = *r->m_views[v];
            Add(out, "view %d visible %d view %d %d %d %d port %d %d %d %d border %d %d speed %d %d follow %d\n", v,
                w.visible, int(w.viewX), int(w.viewY), int(w.viewWidth), int(w.viewHeight), w.portX, w.portY,
                w.portWidth, w.portHeight, w.borderH, w.borderV, w.speedH, w.speedV, w.objectFollow);
        }
        for (uint64_t k = 0; k < r->StoredCount(); ++k) {
            const rooms::SStoredInstance& s = *r->Stored(k);
            Add(out, "instance %d object %d at %d %d scale %g %g speed %g index %d colour %u angle %g\n", s.id,
                s.objectIndex, s.x, s.y, s.scaleX, s.scaleY, s.imageSpeed, s.imageIndex, s.colour, s.angle);
        }
        out += "creation";
        for (int32_t k = 0; k < r->m_creationOrderCount; ++k) Add(out, " %d", r->m_pCreationOrder[k]);
        out += "\n";
        DescribeLayers(r->m_layers, out);
    }
    return out;
}

}  // namespace roomtest
