#pragma once
// The menus' test data file: Tavrin's own manifest with a plain probe
// object appended (the program's objects keep their indices) and a widget
// room added and entered first, holding a checkbox grid at (100, 100), the
// normal and big sliders at x 700 and 1000, a radio group at (700, 300), a
// delete button at (700, 400), a video frame at (900, 400) and the probe;
// written by kvpack with the program's link table.
#include <string>

#include "tests/support/tavrin_harness.h"
#include "tests/support/tavrin_test_game.h"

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

// The data file's path (a temporary file of this process).
inline std::string MenusGame() {
    return TavrinGameWithRoom("rm_widgets", kMenusRoom, "menus_game",
                              ",\n    {\"name\": \"ob_field_probe\", \"events\": []}");
}

}  // namespace apptest
