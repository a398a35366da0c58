// The live-wallpaper link through the program's entry (HostMain, -wallpaper)
// over a data file kvpack writes: the create event declares the settings and
// feeds, a Python stand-in host on 127.0.0.1:38183 answers, and the other
// events 79 and 81 record the values the scripts see.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/json/json.h"
#include "runtime/run/wallpaper/wallpaper.h"
#include "runtime/run/wallpaper/wallpaper_reader.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using V = kvtest::OwnedValue;

const std::vector<std::string> kCodes = {"kvl_Object_ob_w_Create_0", "kvl_Object_ob_w_Other_79",
                                         "kvl_Object_ob_w_Other_81", "kvl_Object_ob_w_Step_0"};
const char* const kGame = R"(
  "objects": [{"name": "ob_w", "events": [{"event": "Create"}, {"event": "Other", "subtype": 79},
                                          {"event": "Other", "subtype": 81}, {"event": "Step"}]}],
  "rooms": [{"name": "rm_w", "instances": [{"id": 100001, "object": "ob_w"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])";

const char* const kDefinition =
    R"([{"type": "section", "name": "colours", "children": [{"type": "colour", "name": "bg", "value": 255}]},
        {"type": "checkbox", "name": "snow", "value": true}])";

V Parsed(const char* json) {
    V v;
    EXPECT_TRUE(JsonParse(&v.v, json)) << json;
    return v;
}

std::string Text(VXObjectBase* obj) {
    if (obj == nullptr) return "(none)";
    V v;
    v.v.kind = VALUE_OBJECT;
    v.v.pObj = obj;
    V out;
    JSON_Stringify(&v.v, false, nullptr, &out.v);
    v.v.kind = VALUE_UNDEFINED;
    return RValueText(&out.v);
}

std::string HostProgram() {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/net_sockets/wallpaper_host.py");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> s_configSeen, s_feedSeen;
std::atomic<bool> s_hostDone{false};

class WallpaperLink : public hosttest::HostRun {};

TEST_F(WallpaperLink, ExchangesStateWithTheHostAndDropsTheLinkOnABadLength) {
    const std::string folder = ::testing::TempDir() + "wallpaper_link/";
    mkdir(folder.c_str(), 0755);
    const std::string game = Write("wallpaper_link/game.ios", kCodes, kGame);
    const std::string ready = folder + "ready";
    unlink(ready.c_str());
    s_configSeen.clear();
    s_feedSeen.clear();
    s_hostDone = false;
    kvtest::PythonResult host;
    std::thread peer([&] {
        host = kvtest::RunPython(HostProgram(), "", {std::to_string(Wallpaper::kWallpaperPort), ready}, true);
        s_hostDone = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (access(ready.c_str(), F_OK) != 0 && !s_hostDone && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (s_hostDone && host.status == 3) {
        peer.join();
        GTEST_SKIP() << "127.0.0.1:" << Wallpaper::kWallpaperPort << " is taken by another program";
    }
    ASSERT_EQ(access(ready.c_str(), F_OK), 0) << "the stand-in host did not start: " << host.out;

    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    hosttest::g_onEvent = [stop](const hosttest::Entry& e, CInstance*) {
        if (e.type == 0) {
            std::vector<V> config{Parsed(kDefinition)};
            kvtest::CallBuiltin("wallpaper_set_config", config);
            std::vector<V> feeds{Parsed(R"(["weather"])")};
            kvtest::CallBuiltin("wallpaper_set_subscriptions", feeds);
        } else if (e.type == 7 && e.subtype == 79) {
            s_configSeen.push_back(Text(Wallpaper::CurrentConfigStruct()));
        } else if (e.type == 7 && e.subtype == 81) {
            s_feedSeen.push_back(Text(Wallpaper::CurrentSubscriptionDataStruct()));
        } else if (e.type == 3 && (s_hostDone || std::chrono::steady_clock::now() > stop)) {
            std::vector<V> none;
            kvtest::CallBuiltin("game_end", none);
        }
    };
    const int status = Run({"-game", game, "-wallpaper", "--kv-frames", "3000"});
    peer.join();
    ASSERT_EQ(status, 0) << m_console.text;
    EXPECT_EQ(host.status, 0) << host.out << m_console.text;
    EXPECT_EQ(host.out,
              "first {\"type\": \"ping\"}\n"
              "config_definition [{\"children\": [{\"name\": \"bg\", \"type\": \"colour\", \"value\": 255.0}], "
              "\"name\": \"colours\", \"type\": \"section\"}, {\"name\": \"snow\", \"type\": \"checkbox\", "
              "\"value\": true}]\n"
              "config {\"colours\": {\"bg\": 255.0}, \"snow\": true}\n"
              "subscriptions {\"subscriber\": \"win_runner\", \"subscriptions\": [\"weather\"]}\n"
              "config {\"colours\": {\"bg\": 255.0}, \"snow\": true}\n"
              "closed\n");
    // Set, the host's update (the whole struct replaced), the reset.
    ASSERT_EQ(s_configSeen.size(), 3u);

    EXPECT_EQ(s_configSeen[1], "{\"snow\":false}");
    EXPECT_EQ(s_configSeen[2], s_configSeen[0]);
    EXPECT_EQ(s_feedSeen, std::vector<std::string>{"{\"temp\":21.0}"});
    EXPECT_NE(m_console.text.find("bad message length from the host"), std::string::npos) << m_console.text;
}

}  // namespace
