// kvpack's rooms: names resolved, ids given and checked, what it refuses
// (each problem naming its manifest entry), the room order it writes, and
// its listing of rooms, layers and elements.
#include <gtest/gtest.h>

#include "tests/support/kvpack_test_support.h"
#include "tests/support/room_fixture.h"
#include "tests/support/test_manifest.h"
#include "tools/kvpack/dump.h"

// Each manifest goes through kvtest::ManifestProblems and the complete list it returns is
// compared, so a missing, extra or reordered message fails the case. A path in a message counts
// entries from 0 and adds the quoted name where the entry has one: the third room of the last case
// has none and is plain rooms[2].
TEST(KvpackRooms, RefusesWhatDoesNotResolveNamingTheEntry) {
    struct Case {
        const char* manifest;
        std::vector<std::string> problems;
    };
    // Several expectations rest on the ids given to instances that state none: the first gets
    // 100001. So the creation order [100001, 100009] is faulted for 100009 alone, and the
    // pre-create code is looked up under a name holding 100001. The last manifest yields three
    // problems, which shows that checking goes on after the first.
    const std::vector<Case> cases = {
        {R"({"rooms": [{"name": "r", "instances": [{"object": "ob_x"}]}]})",
         {"rooms[0] \"r\".instances[0]: no object named ob_x"}},
        {R"({"objects": ["ob"], "rooms": [{"name": "r", "instances": [{"id": 100005, "object": "ob"}]},
                                          {"name": "s", "instances": [{"id": 100005, "object": "ob"}]}]})",
         {"rooms[1] \"s\".instances[0]: instance id 100005 repeats that of rooms[0] \"r\".instances[0]"}},
        {R"({"rooms": [{"name": "r", "layers": [{"name": "a", "id": 3}, {"name": "b", "id": 3}]}]})",
         {"rooms[0] \"r\".layers[1] \"b\": layer id 3 repeats in the room"}},
        {R"({"objects": ["ob"], "rooms": [{"name": "r", "instances": [{"object": "ob"}], "creation_order": [100001, 100009]}]})",
         {"rooms[0] \"r\": creation order names instance id 100009 without a record"}},
        {R"({"rooms": [{"name": "r", "layers": [{"name": "i", "type": "instances", "instances": [100001]}]}]})",
         {"rooms[0] \"r\".layers[0] \"i\": instance id 100001 has no record in the room"}},
        {R"({"rooms": [{"name": "r", "views": [{}, {}, {}, {}, {}, {}, {}, {}, {}]}]})",
         {"rooms[0] \"r\": a room has at most 8 views"}},
        {R"({"rooms": [{"name": "r", "views": [{"follow": "ob_q"}]}]})",
         {"rooms[0] \"r\".views[0]: no object named ob_q"}},
        {R"({"rooms": [{"name": "r", "creation_code": true}]})",
         {"rooms[0] \"r\": no compiled code named kvl_Room_r_Create"}},
        {R"({"objects": ["ob"], "rooms": [{"name": "r", "instances": [{"object": "ob", "pre_create_code": true}]}]})",
         {"rooms[0] \"r\".instances[0]: no compiled code named kvl_RoomInstance_100001_PreCreate"}},
        {R"({"rooms": [{"name": "r", "layers": [{"name": "t", "type": "tilemap", "tileset": "nope"}]}]})",
         {"rooms[0] \"r\".layers[0] \"t\": no tileset named nope"}},
        {R"({"rooms": [{"name": "r", "layers": [{"name": "t", "type": "tilemap", "tileset": {"raw": 0}, "width": 2, "height": 2, "cells": [1]}]}]})",
         {"rooms[0] \"r\".layers[0] \"t\": a tile map needs width x height cells"}},
        {R"({"rooms": [{"name": "r", "layers": [{"name": "w", "type": "wobble"}]}]})",
         {"rooms[0] \"r\".layers[0] \"w\": unknown layer type \"wobble\""}},
        {R"({"rooms": [{"name": "r"}, {"name": "r"}, {}], "room_order": ["r", "q"]})",
         {"rooms[1] \"r\": repeated name", "rooms[2]: needs a name", "room_order[1] \"q\": no room named q"}},
    };
    for (const Case& c : cases) EXPECT_EQ(kvtest::ManifestProblems(c.manifest), c.problems) << c.manifest;
}

TEST(KvpackRooms, IdsOrderAndHeader) {
    // The null between the two rooms is a gap in the room indices. The mix of given and absent ids
    // shows where the numbering picks up again.
    const kvpack::Game g = kvtest::ReadTestManifest(R"({"objects": ["ob"],
        "rooms": [{"name": "a", "instances": [{"object": "ob"}, {"id": 100010, "object": "ob"}, {"object": "ob"}],
                   "layers": [{"name": "x", "id": 4}, {"name": "y"}, {"name": "z"}]},
                  null, {"name": "c"}]})",
                                                ".");
    const kvpack::Room& a = *g.rooms[0];
    EXPECT_EQ(a.instances[0].id, 100001);
    EXPECT_EQ(a.instances[2].id, 100011) << "ids go on after the largest";
    // Without a creation_order in the manifest, the order is that of the instance records.
    EXPECT_EQ(a.creationOrder, (std::vector<int32_t>{100001, 100010, 100011}));
    // Layer ids count on in the same way: 4 is given, so the next two layers get 5 and 6.
    EXPECT_EQ(a.layers[1].id, 5);
    EXPECT_EQ(a.layers[2].id, 6);
    // The header keeps the largest id in use; here that is an assigned one, 100011, not the stated
    // 100010.
    EXPECT_EQ(g.header.maxInstanceId, 100011u);
    // With no room_order given, the gap at index 1 is left out while "c" keeps index 2.
    EXPECT_EQ(g.header.roomOrder, (std::vector<int32_t>{0, 2})) << "every room, in index order";
    EXPECT_FALSE(g.rooms[1]);
}

TEST(KvpackRooms, DumpListsRoomsLayersAndElements) {
    const std::vector<uint8_t> image = kvpack::WriteGame(kvtest::ReadTestManifest(roomtest::RoomsManifest(), "."));
    const std::string listing = kvpack::DumpImage(image);
    // Checked on the intact image first, so that the error found at the end can be put down to the
    // patched offset.
    EXPECT_EQ(listing.find("error:"), std::string::npos) << listing;
    // The lines are searched for one by one, so neither their order nor what stands between them
    // is tested. The newline closing each one pins its last value: "instances 3" would otherwise
    // also match "instances 30".
    for (const char* line :
         {"  ROOM[0] rm_a 800x600 speed 60 version 4 instances 3\n", "    instance 100002 object 1 at 100,200\n",
          "  ROOM[1] (empty)\n", "    layer 7 Instances instances depth 0 effect (none) properties 0\n",
          "      instance 100003\n", "      tile at 16,32 sprite 2\n", "      sprite spr asset 3 at 1,2\n",
          "      sequence seq asset 0 at 3,4\n", "      particle_system ps system 1 at 5,6\n",
          "      text txt at 7,8 \"Hello\"\n", "      tilemap tileset 0 3x2\n", "      background sprite 4\n",
          "    layer 12 Effect effect depth 70 effect fx_tint properties 3\n",
          "  ROOM[2] rm_b 640x480 speed 30 version 4 instances 0\n"})
        EXPECT_NE(listing.find(line), std::string::npos) << line;
    // A room record cut off by the end of the file ends the listing with an error.
    std::vector<uint8_t> cut = image;
    // Walks the chunks from offset 8, just behind the tag and length that open the file. Each
    // chunk is a 4-byte tag, a 4-byte length and that many bytes, so one at 8 with length 16 is
    // followed by one at 32. The loop ends only at the tag, so it relies on the image holding a
    // ROOM chunk.
    uint32_t at = 8;
    while (std::memcmp(&cut[at], "ROOM", 4) != 0) {
        uint32_t length;
        std::memcpy(&length, &cut[at + 4], 4);
        at += 8 + length;
    }
    const uint32_t bad = uint32_t(cut.size());
    // Twelve bytes in are the chunk's tag and length (8) and the room count (4), so this
    // overwrites the offset of room 0's record. The image size is the first offset that is no
    // longer inside the file.
    std::memcpy(&cut[at + 12], &bad, 4);
    EXPECT_NE(kvpack::DumpImage(cut).find("error: room data read past the end"), std::string::npos);
}
