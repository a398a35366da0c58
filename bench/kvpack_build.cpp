// kvpack's full build of Tavrin's manifest (app/assets/manifest.json: read,
// fonts rasterised, sprite art drawn and packed, shaders checked, the data
// file written) against a rasteriser kvpack does not use, stb_truetype,
// rasterising the same glyphs alone (each font's file read and its face
// opened, every glyph the build keeps rendered at the build's size), goal
// <= 2. kvpack rasterises with FreeType, so a reference of FreeType's
// rasterising would be part of the build's own work (a dearer font would make
// both sides dearer and the ratio look better); FreeType rasterising the same
// glyphs is shown beside it as its share of the build, no goal.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <stb_truetype.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/draw/font/font.h"
#include "tests/support/tavrin_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace {

using tavrintest::kAssets;

// The manifest kvpack builds: Tavrin's whole one.
const std::string& BuiltManifest() {
    static const std::string text = tavrintest::ManifestText();
    return text;
}

// The program's link table, which the build of Tavrin writes: the manifest's
// events bind to its compiled code by name.
const kvpack::LinkTable& Links() {
    static const kvpack::LinkTable table =
        kvpack::ReadLinkTableFile(std::string(KV_BINARY_DIR_APP) + "/tavrin_link_table.txt");
    return table;
}

// Each font of the manifest: file, size, and the characters kvpack keeps.
struct FontJob {
    std::string file;
    double size;
    std::vector<uint32_t> chars;
};

std::vector<FontJob> FontJobs() {
    std::vector<FontJob> jobs;
    const kvpack::Game game = kvpack::ReadManifest(BuiltManifest(), kAssets, Links());
    json_object* root = json_tokener_parse(tavrintest::ManifestText().c_str());
    json_object* fonts = nullptr;
    json_object_object_get_ex(root, "fonts", &fonts);
    for (size_t i = 0; i < json_object_array_length(fonts) && i < game.fonts.size(); ++i) {
        json_object* f = json_object_array_get_idx(fonts, i);
        json_object *file = nullptr, *size = nullptr;
        json_object_object_get_ex(f, "file", &file);
        json_object_object_get_ex(f, "size", &size);
        FontJob job{json_object_get_string(file), json_object_get_double(size), {}};
        for (const std::vector<uint8_t>& record : game.fonts[i]->glyphs) {
            VXGlyph2 g;
            std::memcpy(&g, record.data(), sizeof g);
            job.chars.push_back(g.ch);
        }
        jobs.push_back(std::move(job));
    }
    json_object_put(root);
    return jobs;
}

void BM_KvpackBuild(benchmark::State& state) {
    const std::string& manifest = BuiltManifest();
    for (auto _ : state) {
        std::vector<uint8_t> image = kvpack::WriteGame(kvpack::ReadManifest(manifest, kAssets, Links()));
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
}

void BM_FreeTypeBuild(benchmark::State& state) {
    static const std::vector<FontJob> jobs = FontJobs();
    size_t glyphs = 0;
    for (auto _ : state) {
        FT_Library library;
        FT_Init_FreeType(&library);
        uint64_t ink = 0;
        for (const FontJob& job : jobs) {
            FT_Face face;
            if (FT_New_Face(library, job.file.c_str(), 0, &face) != 0) continue;
            FT_Set_Char_Size(face, 0, FT_F26Dot6(job.size * 64.0), 96, 96);
            FT_Select_Charmap(face, FT_ENCODING_UNICODE);
            for (uint32_t c : job.chars) {
                if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0 ||
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                    continue;
                const FT_Bitmap& b = face->glyph->bitmap;
                ink += b.width * b.rows + (b.buffer && b.rows ? b.buffer[0] : 0);
            }
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
        benchmark::DoNotOptimize(ink);
    }
    for (const FontJob& job : jobs) glyphs += job.chars.size();
    state.counters["glyphs"] = double(glyphs);
}

// The same glyphs by stb_truetype: the font's file read, its face opened,
// each glyph rendered at the size FreeType gives it (the em at size points
// of 96 dpi).
void BM_StbGlyphs(benchmark::State& state) {
    static const std::vector<FontJob> jobs = FontJobs();
    size_t glyphs = 0;
    for (auto _ : state) {
        uint64_t ink = 0;
        for (const FontJob& job : jobs) {
            std::ifstream in(job.file, std::ios::binary);
            const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>()};
            stbtt_fontinfo font;
            if (bytes.empty() || !stbtt_InitFont(&font, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)))
                continue;
            const float scale = stbtt_ScaleForMappingEmToPixels(&font, float(job.size * 96.0 / 72.0));
            for (uint32_t c : job.chars) {
                int w = 0, h = 0, xoff = 0, yoff = 0;
                unsigned char* bitmap = stbtt_GetCodepointBitmap(&font, 0, scale, int(c), &w, &h, &xoff, &yoff);
                ink += uint64_t(w) * uint64_t(h) + (bitmap && w && h ? bitmap[0] : 0);
                stbtt_FreeBitmap(bitmap, nullptr);
            }
        }
        benchmark::DoNotOptimize(ink);
    }
    for (const FontJob& job : jobs) glyphs += job.chars.size();
    state.counters["glyphs"] = double(glyphs);
}

BENCHMARK(BM_KvpackBuild)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StbGlyphs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreeTypeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    KvRatioReporter reporter("kvpack's full build of Tavrin's manifest");
    reporter.AddPair("build / stb_truetype rasterising its glyphs", "BM_KvpackBuild/real_time", "BM_StbGlyphs/real_time",
                     2.0);
    reporter.AddPair("build / FreeType rasterising its glyphs (the build's own rasteriser: its share, no goal)",
                     "BM_KvpackBuild/real_time", "BM_FreeTypeBuild/real_time");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
