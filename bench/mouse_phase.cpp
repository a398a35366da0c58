// The mouse phase of the step over 10^3 instances whose object has button
// (held, none, pressed, released) and enter/leave events, the mouse pressed
// at one point in one step and released at another in the next, against a
// plain loop of the same point tests, hover updates and handler calls over
// structs of boxes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/core/console.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/instance.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/keyboard_mouse_events.h"
#include "tests/support/game_tables.h"
#include "tests/support/test_manifest.h"
#include "tests/support/test_sprites.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

constexpr int kInstances = 1000;
// Instance i sits at column i % 40, row i / 40, so 1000 instances fill 25 rows; box 41 is column
// 1, row 1 and spans 20 to 36 on both axes.
constexpr int kColumns = 40;  // 40 x 25 boxes of 16 x 16, 4 apart
constexpr float kSize = 16, kPitch = 20;

int g_handled = 0;
void Count(CInstance*, CInstance*) { ++g_handled; }

// The two steps' mouse points: inside box 0 and inside box 41.
constexpr int kPressX = 5, kPressY = 5, kReleaseX = 25, kReleaseY = 25;

// The running game for the benchmark, built in one go: compiled-code table, manifest image, loaded
// data, then the instances. g_pKVLFuncs and the pName pointers refer into its members, so names
// and code must keep their size and the object must outlive the steps.
struct World {
    World() {
        // One list feeds both the code names and the manifest's events, so the two stay in step: 4
        // gives "kvl_Object_button_Mouse_4" and an event with subtype 4.
        const std::vector<int> subtypes = {0, 3, 4, 7, 10, 11};
        std::string codes, events;
        for (int s : subtypes) {
            names.push_back("kvl_Object_button_Mouse_" + std::to_string(s));
            codes += std::string(codes.empty() ? "" : ", ") + "\"" + names.back() + "\"";
            events += std::string(events.empty() ? "" : ", ") +
                      "{\"event\": \"Mouse\", \"subtype\": " + std::to_string(s) + "}";
        }
        testtables::LoadCompiledApp(nullptr, nullptr);
        // names is complete by now, so the c_str pointers taken below stay valid.
        code.assign(names.size(), SVXCodeEntry{});
        for (size_t i = 0; i < names.size(); ++i) {
            code[i].pName = names[i].c_str();
            code[i].pEvent = Count;
        }
        g_pKVLFuncs = code.data();
        g_nKVLFuncs = int(code.size());
        g_fVXC = true;
        image = kvpack::WriteGame(kvtest::ReadTestManifest(
            "{\"code_names\": [" + codes + "], \"objects\": [{\"name\": \"button\", \"events\": [" + events + "]}]}",
            "."));
        const auto length = uint32_t(image.size());
        if (!gamedata::GetResolution(image.data(), length) || !gamedata::LoadGameData(image.data(), length))
            std::abort();
        // The category mask comes from the loaded data, so this has to follow LoadGameData.
        gamedata::Create_Object_Lists(gamedata::g_GameData.categoryMask);
        running.Start();
        CSprite& s = testsprites::Add();
        // The box ends at 15 where the plain loop's ends at 16 with an exclusive test; both mouse
        // points lie well inside either.
        s.m_bbox.right = s.m_bbox.bottom = kSize - 1;
        s.m_width = s.m_height = int(kSize);
        const int sprite = s.m_index;
        gamedata::CObjectKV* object = gamedata::Object_Data(0);
        for (int i = 0; i < kInstances; ++i) {
            CInstance* inst = testtables::CreateInstance(0, 0, 100001 + i, 0, false);
            inst->m_Instflags = INSTANCE_FLAG_CREATE_STARTED;
            object->AddInstance(inst);
            inst->SetSpriteIndex(sprite);
            inst->SetPosition(float(i % kColumns) * kPitch, float(i / kColumns) * kPitch);
        }
        IO_Init();
    }
    std::vector<std::string> names;
    std::vector<SVXCodeEntry> code;
    std::vector<uint8_t> image;
    testtables::RunningRoom running;
};

// Built at the first call and kept until exit, so repeated runs of the benchmark share one world
// and its hover state.
World& TheWorld() {
    static World world;
    return world;
}

// The runtime tables of one step: left pressed (and held) or released.
void MouseStep(bool down, int x, int y) {
    g_MousePosX[0] = x;
    g_MousePosY[0] = y;
    g_IO_ButtonPressed[0] = down;
    g_IO_ButtonDown[0] = down;
    // The complement of down: a step is either a press or a release, never idle.
    g_IO_ButtonReleased[0] = !down;
}

void BM_MousePhase(benchmark::State& state) {
    // Builds the world ahead of the timed loop.
    TheWorld();
    g_handled = 0;
    for (auto _ : state) {
        MouseStep(true, kPressX, kPressY);
        HandleMouse();
        MouseStep(false, kReleaseX, kReleaseY);
        HandleMouse();
    }
    benchmark::DoNotOptimize(g_handled);
    state.SetItemsProcessed(state.iterations() * 2 * kInstances);
}

// ---- The plain loop ------------------------------------------------------------

struct Box {
    float left, top, right, bottom;
    // Bits 0-1 hold the state (1 inside, 2 outside); bits 2-3 are both set when it changed in this
    // step.
    int16_t hover;
};

using Handler = void (*)(Box*);
int g_plainHandled = 0;
void PlainCount(Box*) { ++g_plainHandled; }
// Volatile, so the compiler must load the pointer and cannot inline the handler into the loops.
Handler volatile g_plainHandler = PlainCount;

inline bool Hit(const Box& b, float x, float y) { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; }

void PlainButtons(std::vector<Box>& boxes, float x, float y) {
    const Handler h = g_plainHandler;
    for (Box& b : boxes)
        if (Hit(b, x, y)) h(&b);
}

// Five passes over the boxes: two for buttons, one for hover, one for enter, one for leave. From
// the second iteration on, a press and release pair makes 8 handler calls, 4 in each step.
void PlainStep(std::vector<Box>& boxes, bool down, float x, float y) {
    if (down) {
        PlainButtons(boxes, x, y);  // pressed
        PlainButtons(boxes, x, y);  // held
    } else {
        PlainButtons(boxes, x, y);  // no button
        PlainButtons(boxes, x, y);  // released
    }
    for (Box& b : boxes) {
        const int now = Hit(b, x, y) ? 1 : 2;
        // Entering: old 2, now 1 gives 1 | 3 << 2 = 13. Staying inside gives 1. Leaving: old 1,
        // now 2 gives 14.
        b.hover = int16_t(now | (((b.hover & 3) ^ now) << 2));
    }
    const Handler h = g_plainHandler;
    // Inside and changed: 13 & 5 is 5, while 14 & 5 is 4.
    for (Box& b : boxes)
        if ((b.hover & 5) == 5) h(&b);
    // Outside and changed: 14 & 10 is 10, while 13 & 10 is 8.
    for (Box& b : boxes)
        if ((b.hover & 10) == 10) h(&b);
}

void BM_PlainMouseLoop(benchmark::State& state) {
    std::vector<Box> boxes(kInstances);
    for (int i = 0; i < kInstances; ++i) {
        const float x = float(i % kColumns) * kPitch, y = float(i / kColumns) * kPitch;
        // Hover starts as outside; a start of 0 would become 10 in the first step and count as a
        // leave for the boxes not under the mouse.
        boxes[size_t(i)] = {x, y, x + kSize, y + kSize, 2};
    }
    for (auto _ : state) {
        PlainStep(boxes, true, kPressX, kPressY);
        PlainStep(boxes, false, kReleaseX, kReleaseY);
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(g_plainHandled);
    // Two steps per iteration, so 2000 box visits are reported, as for the mouse phase.
    state.SetItemsProcessed(state.iterations() * 2 * kInstances);
}

BENCHMARK(BM_MousePhase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainMouseLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Set before the benchmarks run, since the world loads its game data inside the first one.
    g_fInhibitDefaultOutput = true;
    KvRatioReporter reporter("Mouse phase, ours / reference:");
    reporter.AddPair("10^3 instances, button and enter/leave events, press and release steps / plain loop (goal <= 2)",
                     "BM_MousePhase", "BM_PlainMouseLoop", 2);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
