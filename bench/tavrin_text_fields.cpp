// A keystroke in a multi-line text field of a Tavrin running in this
// process, in one run: typing one character at the end of a 1,000-character
// field holding 20 smart-text markers (the field's key-press event: keys
// read, the markers looked up, the pasted-marker check, the insertion and
// the rewrap at the field's width) against the wrap alone,
// sc_text_multiline of the same 1,000-character text on the same field
// (goal <= 1.3x). Each keystroke starts from the same 999 characters.
#include <benchmark/benchmark.h>

#include <string>

#include "app/code.h"
#include "app/text/script_text.h"
#include "app/text/smart_markers.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_run.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"

namespace {

using benchtavrin::Builtin;

struct Field {
    CInstance* inst = nullptr;
    VXRValue base, full;  // 999 characters, and with the typed one
};

// The field, its 20 smart-text objects and the text holding their markers.
Field* TheField() {
    static Field f;
    static bool made = false;
    if (made) return f.inst ? &f : nullptr;
    made = true;
    if (benchtavrin::Start() == nullptr) return nullptr;
    const VXRValue object = Builtin("asset_get_index", {VXRValue("ob_text_multiline")});
    const VXRValue smart = Builtin("asset_get_index", {VXRValue("ob_smart_text")});
    const VXRValue id = Builtin("instance_create_layer", {VXRValue(0), VXRValue(0), VXRValue("la_10"), object});
    CInstance* self = CInstance::Find(id.AsInt32());
    [[maybe_unused]] CInstance* other = self;
    std::string text;
    const std::string words = "Read the chapter and answer the questions at its end, see www.example.org/notes. ";
    for (int i = 1; i <= 20; ++i) {
        const std::string marker = tavrin::text::MarkerFor(i);
        const VXRValue s = Builtin("instance_create_layer", {VXRValue(0), VXRValue(0), VXRValue("la_10"), smart});
        KVL_FIELD(s, title) = VXRValue(marker.c_str());
        KVL_FIELD(s, code) = VXRValue("<basic,1,n,1>");
        KVL_FIELD(s, parent) = id;
        text += words.substr(0, 37) + marker;
    }
    while (text.size() < 999) text += words;
    text.resize(999);
    f.inst = self;
    f.base = VXRValue(text.c_str());
    f.full = VXRValue((text + "a").c_str());
    KVL_SELF(w) = 300.0;
    KVL_SELF(text) = f.base;
    KVL_SELF(active) = true;
    Builtin("draw_set_font", {VXRValue(KVL_GLOBAL(font_main))});
    return &f;
}

void BM_Keystroke(benchmark::State& state) {
    Field* f = TheField();
    if (!f) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    CInstance* self = f->inst;
    for (auto _ : state) {
        KVL_SELF(text) = f->base;
        KVL_SELF(cursor_position_1) = 999.0;
        KVL_SELF(cursor_position_2) = 999.0;
        KVL_BUILTIN(keyboard_string) = "a";
        gamedata::Perform_Event(self, self, 9, 1);
        benchmark::DoNotOptimize(KVL_SELF(line).Get().ArrayLength());
    }
    if (tavrin::text::TextView(KVL_SELF(text).Get()).size() != 1000) state.SkipWithError("the keystroke typed nothing");
}

void BM_Wrap(benchmark::State& state) {
    Field* f = TheField();
    if (!f) {
        state.SkipWithError("Tavrin did not start");
        return;
    }
    CInstance* self = f->inst;
    CInstance* other = self;
    for (auto _ : state) {
        KVL_CALL_SCRIPT(sc_text_multiline, f->full, 300.0, false);
        benchmark::DoNotOptimize(KVL_SELF(line).Get().ArrayLength());
    }
}

BENCHMARK(BM_Keystroke)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Wrap)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Text field keystroke, ours / reference:");
    reporter.AddPair("a keystroke at the end of 1,000 characters with 20 markers vs its wrap (goal <= 1.3)",
                     "BM_Keystroke", "BM_Wrap", 1.3);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    benchtavrin::Finish();
    return status;
}
