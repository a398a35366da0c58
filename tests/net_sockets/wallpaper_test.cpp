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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/json/json.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/wallpaper/wallpaper.h"
#include "runtime/run/wallpaper/wallpaper_reader.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/capture_console.h"
#include "tests/support/event_log_fixture.h"
#include "tests/support/host_run_fixture.h"
#include "tests/support/python_oracle.h"

namespace {

using V = kvtest::OwnedValue;

// Code entry names, one for each event that kGame declares. Write puts both into the data file the
// entry loads, so an event added to one has to be added to the other.
const std::vector<std::string> kCodes = {"kvl_Object_ob_w_Create_0", "kvl_Object_ob_w_Other_79",
                                         "kvl_Object_ob_w_Other_81", "kvl_Object_ob_w_Step_0"};
// Only the members of a JSON object, without its outer braces. Instance 100001 appears twice: once
// with its object, once in the layer that holds it.
const char* const kGame = R"(
  "objects": [{"name": "ob_w", "events": [{"event": "Create"}, {"event": "Other", "subtype": 79},
                                          {"event": "Other", "subtype": 81}, {"event": "Step"}]}],
  "rooms": [{"name": "rm_w", "instances": [{"id": 100001, "object": "ob_w"}],
             "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])";

// The section nests and the checkbox stays flat, so the resulting struct is {"colours": {"bg":
// 255.0}, "snow": true}, as the host transcript in the last test shows.
const char* const kDefinition =
    R"([{"type": "section", "name": "colours", "children": [{"type": "colour", "name": "bg", "value": 255}]},
        {"type": "checkbox", "name": "snow", "value": true}])";

// A failed parse is recorded but doesn't stop the test, because gtest's fatal assertions can't be
// used in a function that returns a value. The caller then goes on with whatever JsonParse left in
// v.
V Parsed(const char* json) {
    V v;
    EXPECT_TRUE(JsonParse(&v.v, json)) << json;
    v.Root();
    return v;
}

// Renders a struct as compact JSON so that tests can compare whole states as strings. Null gives
// "(none)", which keeps "no struct yet" distinct from an empty struct, "{}".
std::string Text(VXObjectBase* obj) {
    if (obj == nullptr) return "(none)";
    V v;
    v.v.kind = VALUE_OBJECT;
    v.v.pObj = obj;
    V out;
    JSON_Stringify(&v.v, false, nullptr, &out.v);
    // The object is only borrowed from the caller, so v must let go of it before it is destroyed
    // at the end of this function.
    v.v.kind = VALUE_UNDEFINED;
    return RValueText(&out.v);
}

// An unreadable file gives an empty string here instead of a failure.
std::string HostProgram() {
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/tests/net_sockets/wallpaper_host.py");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Filled by the event hook during the run and read after it. They are globals, so the link test
// clears them before it starts.
std::vector<std::string> s_configSeen, s_feedSeen;
// Atomic because the thread running the host sets it while the test thread and the step event poll
// it.
std::atomic<bool> s_hostDone{false};

// The module in a running game (no wallpaper mode unless a test sets it):
// definitions, their errors, updates and the host's messages.
class WallpaperModule : public eventlog::EventLog {
protected:
    void SetUp() override {
        int index = -1;
        // The registry outlives a single test, so the functions are registered only when the
        // lookup fails.
        if (!Code_Function_Find("wallpaper_set_config", &index)) InitKVLFunctions();  // as start-up does
        EventLog::SetUp();
        // The held structs are global too. Clearing them before Start means the events of this
        // test can't see a definition left by an earlier one.
        Wallpaper::ResetWallpaper();
        Start({"kvl_Object_ob_w_Other_79", "kvl_Object_ob_w_Other_81"}, R"(
          "objects": [{"name": "ob_w", "events": [{"event": "Other", "subtype": 79}, {"event": "Other", "subtype": 81}]}],
          "rooms": [{"name": "rm_w", "instances": [{"id": 100001, "object": "ob_w"}],
                     "layers": [{"name": "Inst", "type": "instances", "instances": [100001]}]}])");
    }
    void TearDown() override {
        // Tests switch this global on. Left on, it would break the later check that subscriptions
        // do nothing outside wallpaper mode.
        g_fDoWallpaper = false;
        Wallpaper::ResetWallpaper();
        EventLog::TearDown();
    }
    // Returns the text of the error the call raised, or an empty string when it succeeded.
    static std::string SetConfig(const char* json) {
        return kvtest::ErrorOf([json] {
            std::vector<V> args{Parsed(json)};
            kvtest::CallBuiltin("wallpaper_set_config", args);
        });
    }
    // Type 7 is the "Other" event. The count runs from the start of the test: a definition, one
    // update and one reset bring subtype 79 to 3.
    static int Events(int subtype) {
        int n = 0;
        for (const auto& e : eventlog::g_log) n += e.type == 7 && e.subtype == subtype;
        return n;
    }
};

TEST_F(WallpaperModule, BadDefinitionsRaiseTheirErrorsAndKeepThePreviousValues) {
    ASSERT_EQ(
        SetConfig(R"([{"type": "section", "name": "s", "value": 3}, {"name": "t", "value": "x"}, {"name": "u"}])"), "");
    // Entry "u" has no value and is left out of the struct. This text is the baseline that each
    // bad definition below must leave unchanged.
    const std::string kept = Text(Wallpaper::CurrentConfigStruct());
    EXPECT_EQ(Events(79), 1);
    // Both key orders are accepted, since the order of members in the struct is not part of what
    // is tested.
    EXPECT_TRUE(kept == "{\"s\":3.0,\"t\":\"x\"}" || kept == "{\"t\":\"x\",\"s\":3.0}")
        << kept << ": a section without children is a plain entry";
    struct Case {
        const char* definition;
        const char* error;
    };
    // The number in the "Unsupported value" errors is the kind of the rejected value: 2 for the
    // array [1], 6 for the struct {"b": 1}. The last case shows that the members of a section are
    // checked like those at the top level.
    for (const Case& c :
         {Case{R"("x")", "Error in LiveWallpaper config definition. Expected array."},
          Case{R"([1])", "Array members should be objects."},
          Case{R"([{"name": "a", "value": [1]}])", "Unsupported value of property 'a' of kind '2'."},
          Case{R"([{"name": "a", "value": {"b": 1}}])", "Unsupported value of property 'a' of kind '6'."},
          Case{R"([{"type": "section", "name": "s", "children": 5}])",
               "Expected array in children property in section."},
          Case{R"([{"type": "section", "name": "s", "children": [2]}])", "Array members should be objects."}}) {
        const std::string error = SetConfig(c.definition);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.definition << " gave: " << error;
        EXPECT_EQ(Text(Wallpaper::CurrentConfigStruct()), kept) << c.definition;
    }
}

TEST_F(WallpaperModule, EmptyStructsForTheCollectorOrForTheCaller) {
    VXObjectBase* collected = Wallpaper::AllocateGenericObject();
    // This struct belongs to the unique_ptr and goes away with it, while the first one is a plain
    // pointer registered in a collector slot.
    std::unique_ptr<VXObjectBase> local = Wallpaper::AllocateLocalGenericObject();
    for (VXObjectBase* s : {collected, local.get()}) {
        EXPECT_EQ(s->m_kind, OBJECT_KIND_STRUCT);
        EXPECT_STREQ(s->m_pClass, "Object");
        EXPECT_EQ(Text(s), "{}");
    }
    EXPECT_GE(collected->m_slot, 0);
    EXPECT_LT(local->m_slot, 0) << "no slot of the collector";
    local->Add("a", "b", PROPERTY_ATTRS_ALL);
    EXPECT_EQ(Text(local.get()), "{\"a\":\"b\"}");
}

TEST_F(WallpaperModule, UpdatesReplaceTheWholeStructAndResetBringsBackTheDefinition) {
    EXPECT_EQ(Text(Wallpaper::CurrentConfigStruct()), "(none)");
    wallpaper_update_config(R"({"snow": false})");  // nothing before a definition
    EXPECT_EQ(Events(79), 0);
    ASSERT_EQ(SetConfig(kDefinition), "");
    const std::string initial = Text(Wallpaper::CurrentConfigStruct());
    // Never connected: messages are handed straight to HandleMessage, so this test needs no
    // socket.
    Wallpaper::NetworkManager link;
    link.HandleMessage(R"({"type": "config_update", "value": {"snow": false}})");
    EXPECT_EQ(Text(Wallpaper::CurrentConfigStruct()), "{\"snow\":false}");
    // An unknown type, a missing type and an update without a value are all ignored without an
    // error. The count of 2 below is the definition plus the one real update.
    link.HandleMessage(R"({"type": "something_else", "value": 1})");
    link.HandleMessage(R"({"value": 1})");
    link.HandleMessage(R"({"type": "config_update"})");
    EXPECT_EQ(Events(79), 2);
    link.HandleMessage(R"({"type": "config_reset"})");
    EXPECT_EQ(Text(Wallpaper::CurrentConfigStruct()), initial);
    EXPECT_EQ(Events(79), 3);
    // "{" fails to parse, while "[1]" and "7" are valid JSON but not objects, so the first
    // character decides which error is expected.
    for (const char* bad : {"{", "[1]", "7"}) {
        const std::string error = kvtest::ErrorOf([&] { link.HandleMessage(bad); });
        EXPECT_NE(error.find(bad[0] == '{' ? "JSON parse error of packet." : "Unsupported structure of packet."),
                  std::string::npos)
            << bad << " gave: " << error;
    }
    EXPECT_NE(kvtest::ErrorOf([] {
                  wallpaper_update_config("{oops");
              }).find("JSON parse error of LiveWallpaper config update."),
              std::string::npos);
    EXPECT_NE(kvtest::ErrorOf([] { wallpaper_update_config("[1]"); }).find("Expected object as argument."),
              std::string::npos);
}

TEST_F(WallpaperModule, TheVariablesReadTheHeldStructsWithTheirKinds) {
    V definition = Parsed(R"([{"name": "n", "value": 0}, {"name": "on", "value": true}])");
    RValue seven{};
    VXSetInt32(&seven, 7);
    // Numbers from JsonParse arrive as doubles, so the 32-bit integer has to be put in by hand. It
    // replaces the 0 of entry "n" before the definition is passed on.
    definition.v.pRefArray->m_Array[0].pObj->Add("value", seven, PROPERTY_ATTRS_ALL);
    const std::string error = kvtest::ErrorOf([&] {
        std::vector<V> args{definition};
        kvtest::CallBuiltin("wallpaper_set_config", args);
    });
    ASSERT_EQ(error, "");
    VXObjectBase* config = Wallpaper::CurrentConfigStruct();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(Wallpaper::CurrentConfigStruct(), config) << "every read sees the one struct";
    ASSERT_NE(config->FindValue("n"), nullptr);
    EXPECT_EQ(KindOf(config->FindValue("n")), VALUE_INT32) << "a 32-bit integer keeps its kind";
    EXPECT_EQ(KindOf(config->FindValue("on")), VALUE_BOOL);
    // Writes through the held pointer, as a script would, and the next read must show 9 instead of
    // the defined 7.
    config->Add("n", 9.0, PROPERTY_ATTRS_ALL);
    EXPECT_DOUBLE_EQ(Wallpaper::CurrentConfigStruct()->FindValue("n")->val, 9) << "a script's change stays";
    Wallpaper::NetworkManager link;
    link.HandleMessage(R"({"type": "config_update", "value": {"n": 1}})");
    EXPECT_NE(Wallpaper::CurrentConfigStruct(), config) << "the host's struct is taken, not merged";
    // Neither the script's 9 nor the member "on" survives, because the update carried only "n".
    EXPECT_EQ(Text(Wallpaper::CurrentConfigStruct()), "{\"n\":1.0}");
}

TEST_F(WallpaperModule, SubscriptionsNeedWallpaperModeAndStringNames) {
    std::vector<V> feeds{Parsed(R"(["weather"])")};
    kvtest::CallBuiltin("wallpaper_set_subscriptions", feeds);
    EXPECT_EQ(Text(Wallpaper::CurrentSubscriptionDataStruct()), "(none)") << "outside wallpaper mode: nothing";
    g_fDoWallpaper = true;
    // One member of the wrong type rejects the whole list: "weather" comes first and is valid, yet
    // no struct is created.
    std::vector<V> bad{Parsed(R"(["weather", 3])")};
    EXPECT_NE(kvtest::ErrorOf([&] {
                  kvtest::CallBuiltin("wallpaper_set_subscriptions", bad);
              }).find("Error in LiveWallpaper subscriptions definition. Array members should be strings."),
              std::string::npos);
    EXPECT_EQ(Text(Wallpaper::CurrentSubscriptionDataStruct()), "(none)");
    kvtest::CallBuiltin("wallpaper_set_subscriptions", feeds);
    // An accepted subscription gives an empty struct at once, before any data has come. It raises
    // no event 81, so the count below is 1 after the single update.
    EXPECT_EQ(Text(Wallpaper::CurrentSubscriptionDataStruct()), "{}");
    Wallpaper::WallpaperUpdateSubscriptionData(R"({"temp": 3})");
    EXPECT_EQ(Text(Wallpaper::CurrentSubscriptionDataStruct()), "{\"temp\":3.0}");
    EXPECT_EQ(Events(81), 1);
}

// Nobody listening: the link prints the connect failure, sends nothing and
// tries again only after the ping interval.
TEST_F(WallpaperModule, ALinkWithoutAHostReportsTheFailureAndWaitsToRetry) {
    g_fDoWallpaper = true;
    kvtest::CaptureConsole console;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &console;
    Wallpaper::NetworkManager link;
    link.SetPort(1);  // reserved: nothing listens there
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The failure need not show up in the first call, so Process is called every 5 ms until the
    // message appears or 5 seconds have passed.
    while (console.text.find("Error connecting socket") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
        link.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Twenty calls with no pause between them. A retry that ignored the interval would print a
    // second "Connecting to", and then find and rfind below would give different positions.
    for (int i = 0; i < 20; ++i) link.Process();
    // Restored before the checks, so the global doesn't keep pointing at a local object.
    dbg_csol = saved;
    EXPECT_NE(console.text.find("Connecting to 127.0.0.1:1...\n"), std::string::npos) << console.text;
    EXPECT_NE(console.text.find("Error connecting socket to 127.0.0.1:1."), std::string::npos) << console.text;
    EXPECT_EQ(console.text.find("Connecting to"), console.text.rfind("Connecting to")) << "one try per interval";
    EXPECT_EQ(link.Send("{}", 2), -1);
}

// Last in this program: a run through the entry leaves the game ended.
class WallpaperLink : public hosttest::HostRun {};

TEST_F(WallpaperLink, ExchangesStateWithTheHostAndDropsTheLinkOnABadLength) {
    const std::string folder = ::testing::TempDir() + "wallpaper_link/";
    mkdir(folder.c_str(), 0755);
    const std::string game = Write("wallpaper_link/game.ios", kCodes, kGame);
    const std::string ready = folder + "ready";
    // A ready file left by an earlier run would end the wait below before the new host is
    // listening.
    unlink(ready.c_str());
    s_configSeen.clear();
    s_feedSeen.clear();
    s_hostDone = false;
    kvtest::PythonResult host;
    // RunPython hands back its result only when the host has finished, so it needs its own thread
    // while the game runs on this one. The result is stored before the flag is set, so a reader
    // that sees the flag can use it.
    std::thread peer([&] {
        host = kvtest::RunPython(HostProgram(), "", {std::to_string(Wallpaper::kWallpaperPort), ready}, true);
        s_hostDone = true;
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait ends when the host creates the ready file, when it exits early, or after 10
    // seconds.
    while (access(ready.c_str(), F_OK) != 0 && !s_hostDone && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (s_hostDone && host.status == 3) {
        // A thread must be joined before its object is destroyed, and GTEST_SKIP returns from the
        // test.
        peer.join();
        GTEST_SKIP() << "127.0.0.1:" << Wallpaper::kWallpaperPort << " is taken by another program";
    }
    ASSERT_EQ(access(ready.c_str(), F_OK), 0) << "the stand-in host did not start: " << host.out;

    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Plays the part of the scripts: type 0 is create, 7 is "Other" and 3 is step. The deadline is
    // captured by value.
    hosttest::g_onEvent = [stop](const hosttest::Entry& e, CInstance*) {
        if (e.type == 0) {
            std::vector<V> config{Parsed(kDefinition)};
            kvtest::CallBuiltin("wallpaper_set_config", config);
            std::vector<V> feeds{Parsed(R"(["weather"])")};
            kvtest::CallBuiltin("wallpaper_set_subscriptions", feeds);
        } else if (e.type == 7 && e.subtype == 79) {
            // Stored as text at the time of the event, because the next update replaces the
            // struct.
            s_configSeen.push_back(Text(Wallpaper::CurrentConfigStruct()));
        } else if (e.type == 7 && e.subtype == 81) {
            // The step event ends the game once the host has exited, or after 30 seconds so that a
            // stuck host can't keep it running.
            s_feedSeen.push_back(Text(Wallpaper::CurrentSubscriptionDataStruct()));
        } else if (e.type == 3 && (s_hostDone || std::chrono::steady_clock::now() > stop)) {
            std::vector<V> none;
            kvtest::CallBuiltin("game_end", none);
        }
    };
    const int status = Run({"-game", game, "-wallpaper", "--kv-frames", "3000"});
    // The host's output and status are complete only after the join, so the checks on them come
    // later.
    peer.join();
    ASSERT_EQ(status, 0) << m_console.text;
    EXPECT_EQ(host.status, 0) << host.out << m_console.text;
    // The first message is a ping, then the definition, the values and the feeds. The host prints
    // keys in alphabetical order, so the order in which the link writes them doesn't matter. Both
    // config lines hold the defined values; the host's own {"snow": false} is not sent back to it.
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
    // Compared with the first record instead of a literal, so the test doesn't depend on key
    // order.
    EXPECT_EQ(s_configSeen[2], s_configSeen[0]);
    // Exactly one feed event is expected; subscribing in the create event adds none.
    EXPECT_EQ(s_feedSeen, std::vector<std::string>{"{\"temp\":21.0}"});
    EXPECT_NE(m_console.text.find("bad message length from the host"), std::string::npos) << m_console.text;
    // A step's reading goes on until a read gives nothing.
    EXPECT_TRUE(m_console.text.find("NetworkManager::Process, read -1 bytes.\n") != std::string::npos ||
                m_console.text.find("NetworkManager::Process, read 0 bytes.\n") != std::string::npos)
        << m_console.text;
}

}  // namespace
