// Word wrap with links in DejaVu Sans 12 (the runtime's FreeType font), in
// one run:
//  - a 2,000-character text with links wrapped at 300 px, its widths
//    measured as the pen goes (prefixes and joins go on from the shorter
//    text), against one string_width pass over the whole text (goal <= 3x);
//  - the same wrap measuring every tried prefix and join whole, one
//    string_width per candidate, printed beside.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "app/text/font_measure.h"
#include "app/text/text_layout.h"
#include "bench/ratio_reporter.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/texture_table.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/save_and_game_folders.h"

namespace {

using namespace tavrin::text;

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Words, long and short, with a link every few sentences, some with labels.
std::string TextWithLinks() {
    const std::string part =
        "Read chapter four before class, see www.example.org/notes \"the notes\" and "
        "https://school.example.net/assignments/week-12/reading-list.html for the list. ";
    std::string t;
    while (t.size() < 2000) t += part;
    t.resize(2000);
    return t;
}

struct World {
    kvtest::SaveAndGameFolders folders;
    int font = -1;
    std::string text = TextWithLinks();
    World() {
        kvtest::GL_FillNoOp();
        g_GraphicsInitialised = true;
        folders.CreateFolders("kvtextbench");
        std::ifstream in(kFontFile, std::ios::binary);
        std::ofstream(folders.game + "sans.ttf", std::ios::binary) << in.rdbuf();
        GR_Texture_Init();
        Font_Init();
        font = Font_Add("sans.ttf", 12.0f, false, false, 32, 127);
        GR_Text_Set_Font(font);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

// Every candidate measured whole by string_width.
class WholeMeasure final : public Measure {
public:
    void Add(Pen& pen, char32_t c) override { pen.text += c; }
    int Width(const Pen& pen) const override { return GR_Text_Width(ToUtf8(pen.text).c_str(), -1, -1, 0.0f); }
};

void BM_WrapPen(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        FontMeasure measure;
        const Wrapped r = WrapText(FromUtf8(w.text), 300, true, measure);
        benchmark::DoNotOptimize(r.lines.size() + r.pieces.size());
    }
}

void BM_StringWidthPass(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) benchmark::DoNotOptimize(GR_Text_Width(w.text.c_str(), -1, -1, 0.0f));
}

void BM_WrapWhole(benchmark::State& state) {
    World& w = TheWorld();
    for (auto _ : state) {
        WholeMeasure measure;
        const Wrapped r = WrapText(FromUtf8(w.text), 300, true, measure);
        benchmark::DoNotOptimize(r.lines.size() + r.pieces.size());
    }
}

BENCHMARK(BM_WrapPen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StringWidthPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapWhole)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Word wrap with links, ours / reference:");
    reporter.AddPair("2,000 characters with links at 300 px vs one string_width pass (goal <= 3)", "BM_WrapPen",
                     "BM_StringWidthPass", 3.0);
    reporter.AddPair("measuring every candidate whole vs one string_width pass (the plain rules)", "BM_WrapWhole",
                     "BM_StringWidthPass");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
