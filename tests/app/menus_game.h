#pragma once
// The menus' test data file: Tavrin's own manifest with a plain probe
// object appended (the program's objects keep their indices) and a widget
// room added and entered first, holding a checkbox grid at (100, 100), the
// normal and big sliders at x 700 and 1000, a radio group at (700, 300), a
// delete button at (700, 400), a video frame at (900, 400) and the probe;
// written by kvpack with the program's link table.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/tavrin_harness.h"
#include "tests/support/xvfb_program.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace apptest {

inline constexpr const char* kMenusRoom =
    R"({"name": "rm_widgets", "index": 15, "width": 1280, "height": 800, "speed": 60,
    "instances": [{"object": "ob_globals", "id": 100900}, {"object": "ob_gestures", "id": 100901},
                  {"object": "ob_checkboxgrid", "id": 100902, "x": 100, "y": 100},
                  {"object": "ob_slider_normal", "id": 100903, "x": 700, "y": 0},
                  {"object": "ob_slider_big", "id": 100904, "x": 1000, "y": 0},
                  {"object": "ob_radial", "id": 100905, "x": 700, "y": 300},
                  {"object": "ob_delete", "id": 100906, "x": 700, "y": 400},
                  {"object": "ob_video", "id": 100907, "x": 900, "y": 400},
                  {"object": "ob_field_probe", "id": 100908, "x": 0, "y": 0}],
    "creation_order": [100900, 100901, 100902, 100903, 100904, 100905, 100906, 100907, 100908],
    "layers": [{"name": "Background", "type": "background", "depth": 400, "background": {"colour": "#FFFFFF"}},
               {"name": "la_9", "type": "instances", "depth": 300,
                "instances": [100900, 100901, 100902, 100903, 100904, 100905, 100906, 100907, 100908]},
               {"name": "la_10", "type": "instances", "depth": 200, "instances": []},
               {"name": "la_11", "type": "instances", "depth": 100, "instances": []},
               {"name": "la_12", "type": "instances", "depth": 0, "instances": []}]},
    )";

inline std::string MenusReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The data file's path (a temporary file of this process).
inline std::string MenusGame() {
    std::string manifest = MenusReadFile(std::string(KV_SOURCE_DIR) + "/app/assets/manifest.json");
    const size_t sprites = manifest.find("\"sprites\": [");
    const size_t objectsEnd = manifest.rfind(']', sprites);
    manifest.insert(manifest.rfind('}', objectsEnd) + 1, ",\n    {\"name\": \"ob_field_probe\", \"events\": []}");
    const size_t order = manifest.find("\"room_order\": [");
    const size_t lastRoom = manifest.rfind('}', order);
    manifest.insert(order + std::strlen("\"room_order\": ["), "\"rm_widgets\", ");
    manifest.insert(lastRoom + 1, std::string(",\n    ") + kMenusRoom);
    const std::string table = MenusReadFile(std::string(KV_BINARY_DIR) + "/app/tavrin_link_table.txt");
    const std::vector<uint8_t> image = kvpack::WriteGame(
        kvpack::ReadManifest(manifest, std::string(KV_SOURCE_DIR) + "/app/assets", kvpack::ParseLinkTable(table)));
    const std::string path = TempPath("menus_game_" + std::to_string(getpid())) + ".ios";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    return path;
}

}  // namespace apptest
