#pragma once
// A test data file made from Tavrin's own manifest: a test room appended
// after the program's rooms (so theirs keep their indices) and entered
// first, optionally with plain objects appended after the program's; written
// by kvpack with the program's link table to a temporary file of this
// process.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tavrin_manifest.h"
#include "tests/support/xvfb_program.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace apptest {

// `room` is the room's JSON object followed by a comma, as a room list
// entry; `extraObjects` is a list of object JSON objects, each preceded by
// ",\n". Returns the data file's path, or "" when the manifest does not have
// the expected lists.
inline std::string TavrinGameWithRoom(const std::string& roomName, const std::string& room,
                                      const std::string& fileStem, const std::string& extraObjects = "") {
    std::string manifest = tavrintest::ManifestText();
    if (!extraObjects.empty()) {
        const size_t sprites = manifest.find("\"sprites\": [");
        if (sprites == std::string::npos) return "";
        const size_t objectsEnd = manifest.rfind(']', sprites);
        manifest.insert(manifest.rfind('}', objectsEnd) + 1, extraObjects);
    }
    const size_t order = manifest.find("\"room_order\": [");
    if (order == std::string::npos) return "";
    const size_t lastRoom = manifest.rfind('}', order);
    manifest.insert(order + std::strlen("\"room_order\": ["), "\"" + roomName + "\", ");
    manifest.insert(lastRoom + 1, std::string(",\n    ") + room);
    const std::string table = tavrintest::ReadText(std::string(KV_BINARY_DIR) + "/app/tavrin_link_table.txt");
    const std::vector<uint8_t> image =
        kvpack::WriteGame(kvpack::ReadManifest(manifest, tavrintest::kAssets, kvpack::ParseLinkTable(table)));
    const std::string path = TempPath(fileStem + "_" + std::to_string(getpid())) + ".ios";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return "";
    const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    if (std::fclose(f) != 0 || !written) return "";
    return path;
}

}  // namespace apptest
