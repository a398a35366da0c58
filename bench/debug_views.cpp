// Script debug views drawn each frame against Dear ImGui's own widgets
// called with the same values: one view of 10 sections of 20 controls each
// (sliders, integer sliders, check boxes, drop-downs, watches, text inputs,
// colours), bound through debug references to the members of one struct,
// against a window of the same headers, columns and widgets over plain
// variables. CPU time of a Dear ImGui frame without drawing (goal <= 1.3).
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/debug/overlay/debug_views.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/object.h"
#include "tests/support/loaded_game.h"

namespace {

// Both benchmarks draw into one Dear ImGui context that a shared fixture sets up once, for
// whichever runs first. The fixture loads a game, makes a struct with one member per control,
// binds each control to its member, and fills plain vectors with start values for the other side.
// A timed iteration is one frame: Frame opens it, calls a body that submits either the debug view
// or the hand-written window, and closes it. The two sides must keep the same number, order and
// kinds of controls, or the ratio compares different work.
constexpr int kSections = 10, kPerSection = 20;

// Frame `i`'s kind of control.
int KindOf(int i) { return i % 7; }

struct Bench {
    bool started = false, ok = false;
    ImGuiContext* context = nullptr;
    DBGView* view = nullptr;
    // The reference side's variables: one of each kind per control.
    std::vector<double> reals;
    std::vector<int> ints;
    std::vector<bool> flags;
    std::vector<std::vector<char>> texts;
    std::vector<float> colours;

    // The started flag is set before any work, so a failed load is remembered: a later call
    // returns false at once instead of loading again. ok turns true only after the last control is
    // bound.
    bool Start() {
        if (started) return ok;
        started = true;
        InstallRuntimeServices();
        if (!kvtest::LoadLinkedGame()) return false;
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        // NewFrame needs a display size and a built font atlas even when nothing is drawn. A null
        // IniFilename keeps window positions from being loaded from or saved to disk, so runs do
        // not affect each other.
        io.DisplaySize = ImVec2(800, 600);
        io.IniFilename = nullptr;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels is what builds the atlas. Nothing is uploaded to a GPU.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(1)));
        // The struct whose members the controls show.
        RValue holder;
        VXSetInstance(&holder);
        // The object has to outlive this function: the controls reach its members on every later
        // frame, when the local holder is gone.
        AddGlobalObject(holder.pObj);
        view = Debug_AddView("bench", true, 0, 0, 800, 600);
        const int n = kSections * kPerSection;
        reals.assign(size_t(n), 2.5);
        ints.assign(size_t(n), 3);
        flags.assign(size_t(n), true);
        texts.assign(size_t(n), std::vector<char>(1024, '\0'));
        // Three floats per control, so control i owns elements 3i to 3i + 2; control 6 uses 18 to
        // 20.
        colours.assign(size_t(n) * 3, 0.5f);
        // Sections and controls are given no parent, so call order alone places them: the view
        // first, then a section, then its twenty controls.
        for (int s = 0; s < kSections; ++s) {
            char name[32];
            std::snprintf(name, sizeof name, "section %d", s);
            Debug_AddSection(name, true);
            for (int c = 0; c < kPerSection; ++c) {
                // The index runs on across sections, so kinds do not restart at a header: section
                // 0 ends with i = 19, kind 5, and section 1 begins with i = 20, kind 6. Over 200
                // controls, kinds 0 to 3 occur 29 times each and kinds 4 to 6 occur 28 times.
                const int i = s * kPerSection + c;
                std::snprintf(name, sizeof name, "v%d", i);
                const int slot = Code_Variable_FindAlloc_Slot_From_Name(holder.pObj, name);
                // Both arms of the conditional convert to double, so the colour is passed as the
                // number 4286611584.
                holder.pObj->Add(slot, KindOf(i) == 6 ? 0xFF808080 : 2.5, 0);
                const int ref = Debug_CreateRef(name, holder.pObj, slot, kDbgNoIndex);
                switch (KindOf(i)) {
                case 0: Debug_AddSlider(nullptr, ref, 0, 10, -1); break;
                case 1: Debug_AddSliderInt(nullptr, ref, 0, 10, -1); break;
                case 2: Debug_AddCheckBox(nullptr, ref); break;
                case 3: Debug_AddDropDown(nullptr, ref, "a,b,c"); break;
                case 4: Debug_AddWatch(nullptr, ref); break;
                case 5: Debug_AddTextInput(nullptr, ref, "r"); break;
                default: Debug_AddColour(nullptr, ref); break;
                }
                std::snprintf(texts[size_t(i)].data(), 1024, "%g", 2.5);
            }
        }
        ok = true;
        return ok;
    }
};
Bench g_bench;

// EndFrame without ImGui::Render leaves out assembling the draw data, so only building the widgets
// is timed. The fixed time step makes each frame advance the clock equally.
void Frame(void (*body)()) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    body();
    ImGui::EndFrame();
}

void OursBody() { g_bench.view->Render(); }

const char* const kItems[] = {"a", "b", "c"};

void ReferenceBody() {
    Bench& b = g_bench;
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(800, 600), ImGuiCond_Once);
    bool visible = true;
    // End and EndChild must be called whatever Begin and BeginChild return; only the contents may
    // be skipped.
    if (ImGui::Begin("reference##bench", &visible)) {
        ImGui::BeginChild("##Sections");
        for (int s = 0; s < kSections; ++s) {
            // The section's id keeps the equal "Copy##foo" and "Paste##foo" labels of different
            // sections from colliding.
            ImGui::PushID(s);
            char name[32];
            std::snprintf(name, sizeof name, "section %d", s);
            const bool open = ImGui::CollapsingHeader(name, ImGuiTreeNodeFlags_AllowItemOverlap |
                                                                ImGuiTreeNodeFlags_DefaultOpen);
            const float edge = ImGui::GetWindowContentRegionMax().x;
            // The buttons sit on the header's line, aligned right with a 2 pixel gap: with the
            // edge at 780, Copy covers 658 to 718 and Paste 720 to 780.
            ImGui::SameLine(edge - 122.0f);
            ImGui::Button("Copy##foo", ImVec2(60, 20));
            ImGui::SameLine(edge - 60.0f);
            ImGui::Button("Paste##foo", ImVec2(60, 20));
            if (open) {
                ImGui::Columns(2, nullptr, true);
                for (int c = 0; c < kPerSection; ++c) {
                    const int i = s * kPerSection + c;
                    ImGui::PushID(i);
                    char label[16], hidden[24];
                    std::snprintf(label, sizeof label, "v%d", i);
                    // Text after ## is not shown but still forms the widget's id. The element's
                    // address serves for all kinds, and it stays fixed because the vectors are not
                    // resized after setup.
                    std::snprintf(hidden, sizeof hidden, "##%p", static_cast<void*>(&b.reals[size_t(i)]));
                    ImGui::TextUnformatted(label);
                    ImGui::NextColumn();
                    switch (KindOf(i)) {
                    case 0: {
                        const double lo = 0, hi = 10;
                        ImGui::SliderScalar(hidden, ImGuiDataType_Double, &b.reals[size_t(i)], &lo, &hi, "%.3f");
                        break;
                    }
                    case 1: ImGui::SliderInt(hidden, &b.ints[size_t(i)], 0, 10, "%d"); break;
                    case 2: {
                        // std::vector<bool> packs its elements into bits and has no bool* to
                        // offer, so the widget edits a copy that is written back on a change.
                        bool v = b.flags[size_t(i)];
                        if (ImGui::Checkbox(hidden, &v)) b.flags[size_t(i)] = v;
                        break;
                    }
                    case 3: {
                        int item = 0;
                        ImGui::Combo(hidden, &item, kItems, 3, 4);
                        break;
                    }
                    case 4: ImGui::Text("%g", b.reals[size_t(i)]); break;
                    case 5: ImGui::InputText(hidden, b.texts[size_t(i)].data(), 1023); break;
                    default: ImGui::ColorEdit3(hidden, &b.colours[size_t(i) * 3]); break;
                    }
                    ImGui::NextColumn();
                    ImGui::PopID();
                }
                // Back to one column, so that the next header spans the full width.
                ImGui::Columns(1);
            }
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    ImGui::End();
}

void BM_DebugViews(benchmark::State& state) {
    if (!g_bench.Start()) return state.SkipWithError("the empty game did not load");
    // Three untimed frames let Dear ImGui create and size its windows, work that later frames do
    // not repeat.
    for (int i = 0; i < 3; ++i) Frame(OursBody);
    for (auto _ : state) Frame(OursBody);
}

void BM_ImGuiWidgets(benchmark::State& state) {
    if (!g_bench.Start()) return state.SkipWithError("the empty game did not load");
    for (int i = 0; i < 3; ++i) Frame(ReferenceBody);
    for (auto _ : state) Frame(ReferenceBody);
    benchmark::DoNotOptimize(g_bench.reals.data());
}

BENCHMARK(BM_DebugViews)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ImGuiWidgets)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Debug views, ours / Dear ImGui's widgets:");
    reporter.AddPair("200 controls in 10 sections a frame, through references vs plain variables (goal <= 1.3)",
                     "BM_DebugViews", "BM_ImGuiWidgets", 1.3);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
