#pragma once
// The game of the input app test: one instance in a 640 x 480 room whose key
// and mouse handlers print what they receive, and so does its game end (tests/app/input_host.cpp runs
// it; tests/app/input_test.cpp writes it and types and clicks at it).
//
//  P1. Each handler prints one line, flushed:
//        kv-event <event type> <subtype> <mouse x> <mouse y> <typed text>
//      the mouse as the input glue holds it (window pixels) and the text as
//      the runtime keeps it (keyboard_string).
//  P2. The first step prints "kv-running" once; later steps print nothing.
#include <string>
#include <vector>

namespace inputapp {

enum : int { kStep = 3, kMouse = 6, kOther = 7, kKeyPress = 9, kKeyRelease = 10 };
enum : int { kGameEnd = 3 };
enum : int { kGlobalLeftPressed = 53, kGlobalRightPressed = 54, kGlobalLeftReleased = 56, kWheelUp = 60 };
enum : int { kKeyA = 65 };
constexpr int kRoomWidth = 640, kRoomHeight = 480;

// In the data file's order: entry i of the program's code table runs the
// code named kCodes[i].
inline const std::vector<std::string> kCodes = {"kvl_Object_ob_in_Step_0",        "kvl_Object_ob_in_KeyPress_65",
                                                "kvl_Object_ob_in_KeyRelease_65", "kvl_Object_ob_in_Mouse_53",
                                                "kvl_Object_ob_in_Mouse_54",      "kvl_Object_ob_in_Mouse_56",
                                                "kvl_Object_ob_in_Mouse_60",      "kvl_Object_ob_in_Other_3"};

// The manifest, code names included.
inline std::string Manifest() {
    std::string names;
    for (const std::string& c : kCodes) names += (names.empty() ? "\"" : ", \"") + c + "\"";
    return R"({"header": {"name": "Input", "display_name": "Input", "width": 640, "height": 480, "speed": 60},
  "code_names": [)" +
           names + R"(],
  "objects": [{"name": "ob_in", "events": [{"event": "Step", "subtype": 0}, {"event": "KeyPress", "subtype": 65},
                                           {"event": "KeyRelease", "subtype": 65}, {"event": "Mouse", "subtype": 53},
                                           {"event": "Mouse", "subtype": 54}, {"event": "Mouse", "subtype": 56},
                                           {"event": "Mouse", "subtype": 60}, {"event": "Other", "subtype": 3}]}],
  "rooms": [{"name": "rm", "width": 640, "height": 480, "speed": 60, "instances": [{"id": 100001, "object": "ob_in"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}]})";
}

}  // namespace inputapp
