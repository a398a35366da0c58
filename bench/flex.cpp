// The flexbox layer on a 2,000-node mixed tree (wrapping rows of cards with
// a header row and a wrapping body of fixed, percent and growing items):
//   - a reflow after the root's width changes, against headless chromium
//     doing the same forced reflow of the same tree, timed in its page in the
//     same run (goal: at most its time);
//   - a relayout after one leaf's width changes, against a full layout
//     (every node dirty) of the tree (goal: at most a tenth of it).
// Chromium's samples are batches of reflows timed with performance.now() in
// the page; each repetition of its benchmark takes the next samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/flex/flexbox/flexbox.h"

namespace {

// One node of the tree: its parent (-1 for the root) and its style as CSS
// and as flexbox calls (the same declarations).
struct Spec {
    // Index into the same vector. A parent comes before its children, which lets EngineTree attach
    // each node as soon as it is made.
    int parent;
    std::string css;
    // Called with variant to set the style on a node. It must declare the same as css, or the two
    // engines would lay out different trees.
    void (*apply)(YGNodeRef, int);
    int variant;
};

constexpr int kCards = 50, kItems = 34;
// Chromium is asked for 5 * 20 = 100 samples, each the mean of 5 reflows, enough for five
// repetitions without using a sample twice.
constexpr int kRepetitions = 5, kSamples = 20, kBatch = 5;

// The padding leaves 1000 - 2 * 8 = 984 pixels for the cards. The reflow benchmark relies on the
// starting width of 1000.
void ApplyRoot(YGNodeRef n, int) {
    YGNodeStyleSetFlexDirection(n, YGFlexDirectionRow);
    YGNodeStyleSetFlexWrap(n, YGWrapWrap);
    YGNodeStyleSetWidth(n, 1000);
    YGNodeStyleSetPadding(n, YGEdgeAll, 8);
    YGNodeStyleSetGap(n, YGGutterAll, 6);
}
// A card is 18% of 984, or 177.12 pixels, plus 4 of margin. Five of them and four 6-pixel gaps
// take 929.6, so a sixth wraps to the next row. No direction is set, so the header stacks above
// the body.
void ApplyCard(YGNodeRef n, int) {
    YGNodeStyleSetWidthPercent(n, 18);
    YGNodeStyleSetPadding(n, YGEdgeAll, 4);
    YGNodeStyleSetMargin(n, YGEdgeAll, 2);
    YGNodeStyleSetBorder(n, YGEdgeAll, 1);
}
void ApplyHeader(YGNodeRef n, int) {
    YGNodeStyleSetFlexDirection(n, YGFlexDirectionRow);
    YGNodeStyleSetAlignItems(n, YGAlignCenter);
    YGNodeStyleSetHeight(n, 24);
}
// Fixed, growing and percent items share one row. Inside a card's 167.12 pixels, the fixed one
// takes 20 and the percent one about 16.7, leaving about 130.4 to the growing one.
void ApplyHeaderItem(YGNodeRef n, int v) {
    if (v == 0) YGNodeStyleSetWidth(n, 20);
    if (v == 1) {
        YGNodeStyleSetFlexGrow(n, 1);
        YGNodeStyleSetMinWidth(n, 10);
    }
    if (v == 2) YGNodeStyleSetWidthPercent(n, 10);
    YGNodeStyleSetHeight(n, 16);
}
void ApplyBody(YGNodeRef n, int) {
    YGNodeStyleSetFlexDirection(n, YGFlexDirectionRow);
    YGNodeStyleSetFlexWrap(n, YGWrapWrap);
    YGNodeStyleSetJustifyContent(n, YGJustifySpaceBetween);
    YGNodeStyleSetGap(n, YGGutterRow, 2);
}
// The width cycles by 3 and the height by 4, so the combination repeats every 12 variants. ItemCss
// has to follow the same two cycles.
void ApplyItem(YGNodeRef n, int v) {
    switch (v % 3) {
    case 0:
        YGNodeStyleSetWidth(n, 30);
        break;
    case 1:
        YGNodeStyleSetWidthPercent(n, 45);
        break;
    default:
        YGNodeStyleSetWidth(n, 20);
        YGNodeStyleSetFlexGrow(n, 1);
        break;
    }
    YGNodeStyleSetHeight(n, float(10 + v % 4));
    YGNodeStyleSetMargin(n, YGEdgeHorizontal, 1);
}

// The CSS twin of ApplyItem: v = 42 gives width:30px, height:12px and the two 1-pixel side
// margins.
std::string ItemCss(int v) {
    static const char* const widths[3] = {"width:30px", "width:45%", "width:20px;flex-grow:1"};
    return std::string(widths[v % 3]) + ";height:" + std::to_string(10 + v % 4) + "px;margin-left:1px;margin-right:1px";
}

// Each card adds 6 + kItems = 40 nodes: itself, the header with three items, the body, then the
// body's items. With the root that makes 1 + 50 * 40 = 2001. EngineTree::Leaf computes its index
// from this order, so a change here must be carried over there.
std::vector<Spec> BuildSpec() {
    std::vector<Spec> s;
    s.push_back({-1, "flex-direction:row;flex-wrap:wrap;width:1000px;padding:8px;gap:6px", ApplyRoot, 0});
    for (int c = 0; c < kCards; ++c) {
        const int card = int(s.size());
        s.push_back({0, "width:18%;padding:4px;margin:2px;border-width:1px", ApplyCard, 0});
        const int header = int(s.size());
        s.push_back({card, "flex-direction:row;align-items:center;height:24px", ApplyHeader, 0});
        s.push_back({header, "width:20px;height:16px", ApplyHeaderItem, 0});
        s.push_back({header, "flex-grow:1;min-width:10px;height:16px", ApplyHeaderItem, 1});
        s.push_back({header, "width:10%;height:16px", ApplyHeaderItem, 2});
        const int body = int(s.size());
        s.push_back(
            {card, "flex-direction:row;flex-wrap:wrap;justify-content:space-between;row-gap:2px", ApplyBody, 0});
        // Starting the variant at c shifts the pattern from card to card, so neighbouring bodies
        // do not wrap identically.
        for (int i = 0; i < kItems; ++i) s.push_back({body, ItemCss(c + i), ApplyItem, c + i});
    }
    return s;
}

// Owns the config and the nodes through raw handles, so it must not be copied: both copies would
// free them. nodes keeps the order of the spec, which makes a spec index a node index too.
struct EngineTree {
    YGConfigRef config = YGConfigNew();
    std::vector<YGNodeRef> nodes;
    explicit EngineTree(const std::vector<Spec>& spec) {
        for (const Spec& s : spec) {
            YGNodeRef n = YGNodeNewWithConfig(config);
            s.apply(n, s.variant);
            if (s.parent >= 0)
                YGNodeInsertChild(nodes[size_t(s.parent)], n, YGNodeGetChildCount(nodes[size_t(s.parent)]));
            nodes.push_back(n);
        }
    }
    ~EngineTree() {
        // YGNodeFree releases a single node and not its subtree, so each is freed here. The config
        // goes last because the nodes were created with it.
        for (YGNodeRef n : nodes) YGNodeFree(n);
        YGConfigFree(config);
    }
    YGNodeRef Root() const { return nodes[0]; }
    // A leaf of the middle card's body.
    YGNodeRef Leaf() const { return nodes[size_t(1 + (kCards / 2) * (6 + kItems) + 6 + kItems / 2)]; }
};

// ---- chromium's side ----
const char* const kDefaults =
    "display:flex;flex-direction:column;flex-grow:0;flex-shrink:0;flex-basis:auto;box-sizing:border-box;"
    "min-width:0;min-height:0;align-content:flex-start;position:relative;border-style:solid;border-width:0;"
    "margin:0;padding:0;";

// The node's own css follows kDefaults in the style attribute, so it wins where both set a
// property. The defaults replace the browser's row direction and shrinking, and their solid border
// style is what lets a card's border-width take effect.
std::string Html(const std::vector<Spec>& spec, size_t i, const std::vector<std::vector<size_t>>& kids) {
    std::string out =
        "<div" + std::string(i == 0 ? " id=\"root\"" : "") + " style=\"" + kDefaults + spec[i].css + "\">";
    for (size_t k : kids[i]) out += Html(spec, k, kids);
    return out + "</div>";
}

std::vector<double> g_chromiumSamples;  // seconds per reflow
size_t g_nextSample = 0;
std::string g_chromiumError;

void RunChromium(const std::vector<Spec>& spec) {
    std::vector<std::vector<size_t>> kids(spec.size());
    // Children are gathered in spec order, the same order in which EngineTree inserts them. The
    // loop starts at 1 because the root's parent is -1.
    for (size_t i = 1; i < spec.size(); ++i) kids[size_t(spec[i].parent)].push_back(i);
    char dir[] = "/tmp/kvflexbenchXXXXXX";
    if (!mkdtemp(dir)) return;
    const std::string page = std::string(dir) + "/tree.html";
    const int samples = kRepetitions * kSamples;
    // The temporary stream closes at the end of this statement, so the page is complete on disk
    // before the browser opens it. In the script, reading offsetHeight forces the layout at once,
    // and 20 untimed reflows come first.
    std::ofstream(page) << "<!DOCTYPE html><html><body style=\"margin:0\">" << Html(spec, 0, kids)
                        << "<script>\nconst root = document.getElementById('root');\n"
                           "let w = 1000; let sink = 0;\n"
                           "const reflow = () => { w = w === 1000 ? 1001 : 1000; root.style.width = w + 'px';"
                           " sink += root.offsetHeight; };\n"
                           "for (let i = 0; i < 20; ++i) reflow();\n"
                           "const out = [];\n"
                           "for (let s = 0; s < "
                        << samples
                        << "; ++s) {\n"
                           "  const t0 = performance.now();\n"
                           "  for (let b = 0; b < "
                        << kBatch
                        << "; ++b) reflow();\n"
                           "  out.push((performance.now() - t0) / "
                        << kBatch
                        << ");\n}\n"
                           "document.body.setAttribute('data-samples', out.join(' '));\n"
                           "document.body.setAttribute('data-sink', String(sink));\n"
                           "</script></body></html>\n";
    const char* chromium = std::getenv("KV_CHROMIUM");
    // The DOM is dumped after the page's script has run, so the samples come back as an attribute
    // of the body. The profile lives in the temporary directory and is removed with it.
    const std::string command = std::string(chromium ? chromium : "chromium") +
                                " --headless --no-sandbox --disable-gpu --user-data-dir=" + dir +
                                "/profile --dump-dom file://" + page + " 2>/dev/null";
    std::string dom;
    if (FILE* p = popen(command.c_str(), "r")) {
        char chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) dom.append(chunk, n);
        pclose(p);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    // The =" matters: the script's own text in the dump also holds data-samples, but followed by a
    // quote and a comma. The 14 added below is the length of this search string.
    const size_t at = dom.find("data-samples=\"");
    if (at == std::string::npos) {
        g_chromiumError = "chromium gave no samples (is it installed?)";
        return;
    }
    const char* text = dom.c_str() + at + 14;
    char* end = nullptr;
    // strtod leaves end equal to text when it finds no number, which happens at the attribute's
    // closing quote. Milliseconds become the seconds that SetIterationTime expects.
    for (double ms = std::strtod(text, &end); end != text; ms = std::strtod(text, &end)) {
        g_chromiumSamples.push_back(ms / 1000.0);
        text = end;
    }
}

// ---- benchmarks ----
void BM_Chromium_Reflow(benchmark::State& state) {
    if (g_chromiumSamples.empty()) {
        state.SkipWithError(g_chromiumError.c_str());
        return;
    }
    // Nothing is run here; recorded times are replayed. The index is global, so it carries on
    // across repetitions, and the modulo starts over if more samples are requested than were
    // taken.
    for (auto _ : state) state.SetIterationTime(g_chromiumSamples[g_nextSample++ % g_chromiumSamples.size()]);
}
// The iteration count is fixed so that one repetition uses exactly kSamples samples. It also
// becomes part of the benchmark's name, which main has to spell out.
BENCHMARK(BM_Chromium_Reflow)->UseManualTime()->Iterations(kSamples)->Unit(benchmark::kMicrosecond);

void BM_Flex_Reflow(benchmark::State& state) {
    EngineTree tree(BuildSpec());
    float w = 1000;
    YGNodeCalculateLayout(tree.Root(), NAN, NAN, YGDirectionLTR);
    for (auto _ : state) {
        // The width must really change, as setting an equal value would leave the tree clean and
        // nothing to lay out. One pixel also moves each card's percent width, by 0.18.
        w = w == 1000 ? 1001 : 1000;
        YGNodeStyleSetWidth(tree.Root(), w);
        // NAN leaves the available size undefined: the root uses its own width, and its height
        // follows from the content.
        YGNodeCalculateLayout(tree.Root(), NAN, NAN, YGDirectionLTR);
        benchmark::DoNotOptimize(YGNodeLayoutGetHeight(tree.Root()));
    }
}
BENCHMARK(BM_Flex_Reflow)->Unit(benchmark::kMicrosecond);

void BM_Flex_FullLayout(benchmark::State& state) {
    EngineTree tree(BuildSpec());
    for (auto _ : state) {
        for (YGNodeRef n : tree.nodes) YGNodeMarkDirty(n);
        YGNodeCalculateLayout(tree.Root(), NAN, NAN, YGDirectionLTR);
        benchmark::DoNotOptimize(YGNodeLayoutGetHeight(tree.Root()));
    }
}
BENCHMARK(BM_Flex_FullLayout)->Unit(benchmark::kMicrosecond);

void BM_Flex_LeafRelayout(benchmark::State& state) {
    EngineTree tree(BuildSpec());
    YGNodeCalculateLayout(tree.Root(), NAN, NAN, YGDirectionLTR);
    // The leaf is node 1 + 25 * 40 + 6 + 17 = 1024, with variant 25 + 17 = 42, a fixed item 30
    // pixels wide. Starting from 30 therefore makes the first pass a real change, to 31.
    float w = 30;
    for (auto _ : state) {
        w = w == 30 ? 31 : 30;
        YGNodeStyleSetWidth(tree.Leaf(), w);
        YGNodeCalculateLayout(tree.Root(), NAN, NAN, YGDirectionLTR);
        benchmark::DoNotOptimize(YGNodeLayoutGetLeft(tree.Leaf()));
    }
}
BENCHMARK(BM_Flex_LeafRelayout)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Spec> spec = BuildSpec();
    std::printf("Tree: %zu nodes\n", spec.size());
    // Chromium runs to its end before any benchmark starts, so it does not compete with the timed
    // code and its samples are ready to replay.
    RunChromium(spec);
    KvRatioReporter reporter("Flexbox layer time / reference time:");
    // The 20 in the reference name is kSamples written out, so changing that constant means
    // changing this string too.
    reporter.AddPair("reflow of 2,000 nodes / chromium's forced reflow", "BM_Flex_Reflow",
                     "BM_Chromium_Reflow/iterations:20/manual_time", 1.0);
    reporter.AddPair("one-leaf relayout / full layout", "BM_Flex_LeafRelayout", "BM_Flex_FullLayout", 0.1);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
