// The context menu in Tavrin's own running program (its start-up, then the
// host over the data file the build writes, on SDL's offscreen video driver
// with the virtual clock), against the plain work it stands for, in one run:
// opening the course editor's full menu (five menus: the instance made,
// filled and laid out) and drawing it with the chain root > "Add
// Incrementing Text" > "Basic" open and the pointer on a row of "Basic",
// then closing it, against drawing the same three panels (fills, outlines,
// highlights, entries and right-hand texts) straight from boxes measured
// once (goal <= 1.5x). Both sides draw to the same target with the same
// states and end each iteration with the batch drawn and the GL work done.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/menus/menu_geometry.h"
#include "app/menus/menu_values.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "platform/host.h"
#include "runtime/core/console.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/vertex_batch.h"

namespace {

using namespace tavrin;
using namespace tavrin::menus;

CInstance* g_self = nullptr;

void Finish() {
    Graphics::Flush();
    g_GL.glFinish();
}

std::vector<Menu> EditorMenus() {
    return {{"", "Cut", "Copy", "Paste", "Select All", "Add Incrementing Text"},
            {"Add Incrementing Text", "Basic", "Looping", "Bible", "Page Ranges"},
            {"Basic", "1, 2, 3...", "A, B, C...", "a, b, c...", "I, II, III...", "i, ii, iii..."},
            {"Looping", "1A, 1B, 2A...", "1a, 1b, 2a...", "1, 1, 2...", "1, 2, 1..."},
            {"Bible", "Bible Range", "Bible Chapters", "Bible Verses"}};
}

VXRValue MenusValue() {
    VXRValue list = kvl::Array{};
    const std::vector<Menu> menus = EditorMenus();
    for (size_t m = 0; m < menus.size(); ++m) {
        VXRValue menu = kvl::Array{};
        for (size_t j = 0; j < menus[m].size(); ++j) menu(int(j)) = TextValue(menus[m][j]);
        list(int(m)) = menu;
    }
    return list;
}

constexpr double kX = 201, kY = 151;

// Open, draw and close the menu as the program does.
void BM_ContextMenuOpenAndDraw(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const VXRValue menus = MenusValue();
    int panels = 0;
    for (auto _ : state) {
        const double id =
            KVL_CALL(instance_create_layer, kX, kY, "la_10", double(assets::object::ob_context_menu)).AsReal();
        CInstance* menu = CInstance::Find(int(id));
        {
            CInstance* self = menu;
            for (int m = 0; m < menus.ArrayLength(); ++m) KVL_CALL(array_push, KVL_SELF(context_menu), menus[m]);
            gamedata::Perform_Event(menu, menu, ev_other, ev_user0);
            KVL_SELF(context_menu_path) = kvl::Array{0, 1, 2};
            KVL_SELF(context_menu_path_new) = kvl::Array{0, 1, 2};
        }
        gamedata::Perform_Event(menu, menu, ev_draw, 74);
        Finish();
        panels = LengthOf(KVL_FIELD(id, context_menu_path_sizes));
        KVL_CALL(instance_destroy, id);
    }
    if (panels != 5) state.SkipWithError("the menu was not laid out");
}

// The same three panels drawn from boxes measured once.
void BM_ContextMenuPlainDraw(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    const std::vector<Menu> menus = EditorMenus();
    const double eh = KVL_GLOBAL(event_height_max).AsReal(), half = std::floor(eh / 2);
    const auto right = RightTexts(menus);
    const auto boxes = PanelBoxes(menus, right, kX, kY, eh,
                                  [&](const std::string& s) { return KVL_CALL(string_width, TextValue(s)).AsReal(); });
    std::vector<std::vector<VXRValue>> texts, rights;
    for (size_t m = 0; m < menus.size(); ++m) {
        texts.emplace_back();
        rights.emplace_back();
        for (size_t j = 0; j < menus[m].size(); ++j) {
            texts[m].push_back(TextValue(menus[m][j]));
            rights[m].push_back(TextValue(right[m][j]));
        }
    }
    const double mx = widgets::MouseX(self), my = widgets::MouseY(self);
    const int open[] = {0, 1, 2};
    for (auto _ : state) {
        KVL_CALL(draw_set_alpha, 1);
        for (int level = 0; level < 3; ++level) {
            const size_t m = size_t(open[level]);
            const auto [px, py, pw, ph] = boxes[m];
            KVL_CALL(draw_set_colour, KVL_GLOBAL(primary));
            KVL_CALL(draw_rectangle, px, py, px + pw, py + ph, false);
            KVL_CALL(draw_set_colour, 0x808080);
            KVL_CALL(draw_rectangle, px, py, px + pw, py + ph, true);
            for (size_t j = 1; j < menus[m].size(); ++j) {
                const double top = py + double(j - 1) * eh;
                const bool next = level < 2 && menus[m][j] == menus[size_t(open[level + 1])][0];
                if (next || (px <= mx && mx <= px + pw && top <= my && my < top + eh)) {
                    KVL_CALL(draw_set_colour, 12632256);
                    KVL_CALL(draw_rectangle, px, top, px + pw, top + eh, false);
                }
                KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
                KVL_CALL(draw_text, px + half, top, texts[m][j]);
                KVL_CALL(draw_set_halign, fa_right);
                KVL_CALL(draw_text, px + pw - half, top, rights[m][j]);
                KVL_CALL(draw_set_halign, fa_left);
            }
        }
        Finish();
    }
}

BENCHMARK(BM_ContextMenuOpenAndDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ContextMenuPlainDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    benchtavrin::MovePointer(700, 220);  // over a row of the open "Basic" panel
    KvRatioReporter reporter("The context menu against the plain drawing it stands for:");
    reporter.AddPair("open + draw five menus, chain of 3 / plain draw (goal <= 1.5)", "BM_ContextMenuOpenAndDraw",
                     "BM_ContextMenuPlainDraw", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
