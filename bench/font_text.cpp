// Text with a FreeType font (DejaVu Sans 12) against FreeType's own loop
// over the same characters and face (FT_Get_Char_Index, unhinted
// FT_Get_Advance, FT_Get_Kerning):
//  1. string_width of a 20-character text called through the registry by
//     index, as compiled code calls it, goal <= 0.5;
//  2. drawing a 2,000-character paragraph wrapped at 300 pixels into the
//     batch with a GL table of no-ops (GR_Text_Draw), goal <= 1;
//  3. glyph-cache thrash: more distinct glyphs a frame than the cache has
//     slots, each drawn glyph rendered again, against FT_Load_Glyph +
//     FT_Render_Glyph of the same glyphs, goal <= 1.3; batch flushes per
//     frame are printed as a counter;
//  4. the text metrics a layout asks for against a loop over FreeType's
//     metrics cached by glyph (each character's glyph index and advance,
//     each pair's kerning, looked up in hash tables filled on first use):
//     string_width of the same 20 characters, goal <= 3, and
//     string_width_ext of the 2,000-character paragraph wrapped at 300
//     pixels against the same greedy wrap over the cached metrics, goal <= 3.
// The first three compare against FreeType asked on every call.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/font/text_functions.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/gl_call_log.h"
#include "tests/support/save_and_game_folders.h"

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kShort = "Weekly planner: AVAT";  // 20 characters, with kerning pairs

std::string Paragraph() {
    const std::string words = "The quick brown fox jumps over the lazy dog; AVATAR Type, Wolf. ";
    std::string p;
    while (p.size() < 2000) p += words;
    p.resize(2000);
    return p;
}

// The distinct characters a thrash frame draws (more than the cache's slots).
std::u32string ThrashText() {
    std::u32string t;
    for (char32_t c = 0x21; c < 0x7F; ++c) t += c;
    for (char32_t c = 0xC0; c < 0x100; ++c) t += c;
    return t;
}

struct World {
    kvtest::SaveAndGameFolders folders;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int font = -1, thrashFont = -1;
    int stringWidth = -1, stringWidthExt = -1;  // the built-ins' registry indices

    World() {
        kvtest::GL_FillNoOp();
        g_GraphicsInitialised = true;
        folders.CreateFolders("kvfontbench");
        std::ifstream in(kFontFile, std::ios::binary);
        std::ofstream(folders.game + "sans.ttf", std::ios::binary) << in.rdbuf();
        GR_Texture_Init();
        Font_Init();
        font = Font_Add("sans.ttf", 12.0f, false, false, 32, 127);
        const int size = g_nFontTextureSize;
        g_nFontTextureSize = 128;  // a cache of a few dozen slots
        thrashFont = Font_Add("sans.ttf", 12.0f, false, false, 32, 127);
        g_nFontTextureSize = size;
        FT_Init_FreeType(&library);
        FT_New_Face(library, kFontFile, 0, &face);
        FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);
        Graphics::AllocVerts(PT_POINTLIST, nullptr, 36, Graphics::GetMaxDynamicVertexCount());
        Graphics::ResetVBuffers();
        Function_Add("string_width", F_StringWidth, 1, false);
        Code_Function_Find("string_width", &stringWidth);
        Function_Add("string_width_ext", F_StringWidthExt, 3, false);
        Code_Function_Find("string_width_ext", &stringWidthExt);
    }
};

World& TheWorld() {
    static World w;
    return w;
}

// FreeType's own measuring loop over the same characters.
long FreeTypeWidth(FT_Face face, const std::u32string& text) {
    long width = 0;
    FT_UInt prev = 0;
    for (char32_t c : text) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        FT_Fixed advance = 0;
        FT_Get_Advance(face, index, FT_LOAD_NO_HINTING, &advance);
        if (prev) {
            FT_Vector k;
            FT_Get_Kerning(face, prev, index, FT_KERNING_DEFAULT, &k);
            width += k.x;
        }
        width += advance >> 10;
        prev = index;
    }
    return width;
}

std::u32string Wide(const std::string& s) { return std::u32string(s.begin(), s.end()); }

// FreeType's metrics cached by glyph: each character's glyph index and
// unhinted advance, and each pair's kerning, asked once and then looked up.
class CachedMetrics {
public:
    explicit CachedMetrics(FT_Face face) : m_face(face) {}

    // Width in 26.6 units of text[from, to), kerning inside it included.
    long Width(const std::u32string& text, size_t from, size_t to) {
        long width = 0;
        FT_UInt prev = 0;
        for (size_t i = from; i < to; ++i) {
            const Glyph& g = GlyphOf(text[i]);
            if (prev) width += Kerning(prev, g.index);
            width += g.advance;
            prev = g.index;
        }
        return width;
    }

    // The widest line of a greedy wrap at `limit` pixels that breaks at
    // spaces (a word wider than the line stays whole), in pixels: one pass,
    // each word measured once and kerned onto the line it joins.
    long WrappedWidth(const std::u32string& text, long limit) {
        const long limit26 = limit * 64;
        long widest = 0, line = 0;
        FT_UInt prev = 0;  // the line's last glyph
        size_t i = 0;
        while (i < text.size()) {
            long word = 0;
            FT_UInt first = 0, last = 0;
            size_t end = i;
            for (; end < text.size() && text[end] != U' '; ++end) {
                const Glyph& g = GlyphOf(text[end]);
                if (last) word += Kerning(last, g.index);
                if (!first) first = g.index;
                word += g.advance;
                last = g.index;
            }
            const long joined = line + (prev && first ? Kerning(prev, first) : 0) + word;
            if (joined > limit26 && line > 0) {
                widest = std::max(widest, line);
                line = word;
            } else {
                line = joined;
            }
            if (last) prev = last;
            if (end < text.size()) {  // the space after the word
                const Glyph& space = GlyphOf(U' ');
                line += (prev ? Kerning(prev, space.index) : 0) + space.advance;
                prev = space.index;
            }
            i = end + 1;
        }
        return std::max(widest, line) / 64;
    }

private:
    struct Glyph {
        FT_UInt index;
        long advance;
    };
    const Glyph& GlyphOf(char32_t c) {
        auto it = m_glyphs.find(c);
        if (it != m_glyphs.end()) return it->second;
        Glyph g{FT_Get_Char_Index(m_face, c), 0};
        FT_Fixed advance = 0;
        FT_Get_Advance(m_face, g.index, FT_LOAD_NO_HINTING, &advance);
        g.advance = long(advance >> 10);
        return m_glyphs.emplace(c, g).first->second;
    }
    long Kerning(FT_UInt left, FT_UInt right) {
        const uint64_t key = uint64_t(left) << 32 | right;
        auto it = m_kerning.find(key);
        if (it != m_kerning.end()) return it->second;
        FT_Vector k{0, 0};
        FT_Get_Kerning(m_face, left, right, FT_KERNING_DEFAULT, &k);
        return m_kerning.emplace(key, long(k.x)).first->second;
    }

    FT_Face m_face;
    std::unordered_map<char32_t, Glyph> m_glyphs;
    std::unordered_map<uint64_t, long> m_kerning;
};

void BM_CachedLabelWidth(benchmark::State& state) {
    World& w = TheWorld();
    CachedMetrics metrics(w.face);
    const std::u32string text = Wide(kShort);
    metrics.Width(text, 0, text.size());  // the caches filled, as ours are
    for (auto _ : state) benchmark::DoNotOptimize(metrics.Width(text, 0, text.size()));
}

void BM_OursWrappedWidth(benchmark::State& state) {
    World& w = TheWorld();
    GR_Text_Set_Font(w.font);
    VXRValue text(Paragraph().c_str()), separation(-1.0), limit(300.0), result;
    VXRValue* args[] = {&text, &separation, &limit};
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 3, w.stringWidthExt, args);
        benchmark::DoNotOptimize(result.val);
    }
}

void BM_CachedWrappedWidth(benchmark::State& state) {
    World& w = TheWorld();
    CachedMetrics metrics(w.face);
    const std::u32string text = Wide(Paragraph());
    metrics.WrappedWidth(text, 300);
    for (auto _ : state) benchmark::DoNotOptimize(metrics.WrappedWidth(text, 300));
}

void BM_OursStringWidth(benchmark::State& state) {
    World& w = TheWorld();
    GR_Text_Set_Font(w.font);
    VXRValue text(kShort), result;
    VXRValue* args[] = {&text};
    for (auto _ : state) {
        VXKVL_CallLegacyFunction(nullptr, nullptr, result, 1, w.stringWidth, args);
        benchmark::DoNotOptimize(result.val);
    }
}

void BM_FreeTypeStringWidth(benchmark::State& state) {
    World& w = TheWorld();
    const std::u32string text = Wide(kShort);
    for (auto _ : state) benchmark::DoNotOptimize(FreeTypeWidth(w.face, text));
}

void BM_OursDrawParagraph(benchmark::State& state) {
    World& w = TheWorld();
    GR_Text_Set_Font(w.font);
    const std::string text = Paragraph();
    GR_Text_Draw(0, 0, text.c_str(), -1, 300);  // glyph images cached once
    for (auto _ : state) {
        GR_Text_Draw(0, 0, text.c_str(), -1, 300);
        Graphics::Flush();
    }
}

void BM_FreeTypeDrawParagraph(benchmark::State& state) {
    World& w = TheWorld();
    const std::u32string text = Wide(Paragraph());
    for (auto _ : state) benchmark::DoNotOptimize(FreeTypeWidth(w.face, text));
}

void BM_OursCacheThrash(benchmark::State& state) {
    World& w = TheWorld();
    CFontKV* f = Font_Data(w.thrashFont);
    std::vector<uint32_t> text;
    for (char32_t c : ThrashText()) text.push_back(uint32_t(c));
    text.push_back(0);
    const int before = g_numVertexBatches;
    int64_t frames = 0;
    for (auto _ : state) {
        ++GraphicsPerf::ms_frames;
        f->Draw_String(0, 0, text.data(), 0xFFFFFF, 1.0f);
        Graphics::Flush();
        ++frames;
    }
    state.counters["flushes/frame"] = double(g_numVertexBatches - before) / double(frames);
    state.counters["slots"] = f->m_cache.slotCount;
    state.counters["glyphs/frame"] = double(text.size() - 1);
}

void BM_FreeTypeRender(benchmark::State& state) {
    World& w = TheWorld();
    const std::u32string text = ThrashText();
    for (auto _ : state)
        for (char32_t c : text) {
            FT_Load_Glyph(w.face, FT_Get_Char_Index(w.face, c), FT_LOAD_DEFAULT);
            FT_Render_Glyph(w.face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(w.face->glyph->bitmap.buffer);
        }
}

BENCHMARK(BM_OursStringWidth);
BENCHMARK(BM_FreeTypeStringWidth);
BENCHMARK(BM_OursDrawParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeDrawParagraph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OursCacheThrash)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedLabelWidth);
BENCHMARK(BM_OursWrappedWidth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CachedWrappedWidth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreeTypeRender)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("Text with a FreeType font, ours / FreeType:");
    reporter.AddPair("string_width of 20 characters through the registry (goal <= 0.5)", "BM_OursStringWidth", "BM_FreeTypeStringWidth", 0.5);
    reporter.AddPair("2,000 characters wrapped at 300 px into the batch, no-op GL (goal <= 1)", "BM_OursDrawParagraph",
                     "BM_FreeTypeDrawParagraph", 1.0);
    reporter.AddPair("glyph-cache thrash vs load + render (goal <= 1.3)", "BM_OursCacheThrash", "BM_FreeTypeRender",
                     1.3);
    reporter.AddPair("string_width of 20 characters vs cached metrics (goal <= 3)", "BM_OursStringWidth",
                     "BM_CachedLabelWidth", 3.0);
    reporter.AddPair("string_width_ext of 2,000 characters at 300 px vs cached metrics (goal <= 3)",
                     "BM_OursWrappedWidth", "BM_CachedWrappedWidth", 3.0);
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
