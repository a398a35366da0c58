// The colour quantiser: reserved entries, the pixel-count floor, and Map
// against the scan it stands for (written out here from its description),
// over every colour class of a learned palette.
#include "runtime/core/neuquant.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/error_report.h"

namespace {

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16; }

// The sorted palette as Colour gives it.
struct Palette {
    int r[256], g[256], b[256];
    explicit Palette(const NeuQuant& q) {
        for (int k = 0; k < 256; ++k) {
            uint8_t R, G, B;
            q.Colour(k, R, G, B);
            r[k] = R, g[k] = G, b[k] = B;
        }
    }
    int Distance(int k, int R, int G, int B) const {
        return std::abs(g[k] - G) + std::abs(b[k] - B) + std::abs(r[k] - R);
    }
};

// The scan as described: alternately up from `start` and down from start-1,
// each side stopping once its green difference alone reaches the best
// distance; blue added first, red only while still below the best.
int Scan(const Palette& p, int start, int R, int G, int B) {
    int bestD = 1000, best = -1, i = start, j = start - 1;
    while (i < 256 || j >= 0) {
        if (i < 256) {
            int d = p.g[i] - G;
            if (d >= bestD) {
                i = 256;
            } else {
                ++i;
                d = std::abs(d) + std::abs(p.b[i - 1] - B);
                if (d < bestD && (d += std::abs(p.r[i - 1] - R)) < bestD) bestD = d, best = i - 1;
            }
        }
        if (j >= 0) {
            int d = G - p.g[j];
            if (d >= bestD) {
                j = -1;
            } else {
                --j;
                d = std::abs(d) + std::abs(p.b[j + 1] - B);
                if (d < bestD && (d += std::abs(p.r[j + 1] - R)) < bestD) bestD = d, best = j + 1;
            }
        }
    }
    return best;
}

TEST(NeuQuant, SampleFactorOutsideOneToThirtyIsReported) {
    static std::vector<std::string> reports;
    reports.clear();
    void (*saved)(const char*) = g_pCoreErrorReport;
    g_pCoreErrorReport = [](const char* text) { reports.emplace_back(text); };
    for (int factor : {1, 30}) NeuQuant q(factor);
    EXPECT_TRUE(reports.empty());
    for (int factor : {0, 31}) NeuQuant q(factor);
    EXPECT_EQ(reports, (std::vector<std::string>{"Sample must be 1..30", "Sample must be 1..30"}));
    g_pCoreErrorReport = saved;
}

TEST(NeuQuant, TooFewPixels) {
    std::vector<uint32_t> pixels(502, Rgb(1, 2, 3));
    NeuQuant q(30);
    EXPECT_FALSE(q.SetPixels(pixels.data(), 502, 1));
    pixels.push_back(0);
    EXPECT_TRUE(q.SetPixels(pixels.data(), 503, 1));
    q.Init();  // one sample a step: a defined schedule
}

TEST(NeuQuant, MapIsTheScan_ReservedEntriesKept) {
    std::vector<uint32_t> pixels;
    uint32_t x = 99;
    for (int i = 0; i < 200 * 150; ++i) {
        x = x * 1664525u + 1013904223u;
        pixels.push_back(Rgb((i % 200) + int(x >> 30), (i / 200) * 3 / 2, int(x >> 24)));
    }
    NeuQuant q(30);
    ASSERT_TRUE(q.SetPixels(pixels.data(), 200, 150));
    q.Init();
    const Palette p(q);
    // Sorted by green; black and white are still there.
    bool black = false, white = false;
    for (int k = 0; k < 256; ++k) {
        if (k > 0) {
            ASSERT_LE(p.g[k - 1], p.g[k]);
        }
        black |= p.r[k] == 0 && p.g[k] == 0 && p.b[k] == 0;
        white |= p.r[k] == 255 && p.g[k] == 255 && p.b[k] == 255;
    }
    EXPECT_TRUE(black && white);

    // Map answers what the scan from the green index answers, for colours
    // all over the cube, and that is an entry of least distance.
    for (int k = 0; k < 256; ++k) EXPECT_EQ(p.Distance(q.Map(p.b[k], p.g[k], p.r[k]), p.r[k], p.g[k], p.b[k]), 0);
    x = 7;
    for (int n = 0; n < 20000; ++n) {
        x = x * 1664525u + 1013904223u;
        const int R = int(x >> 24), G = int((x >> 16) & 0xFF), B = int((x >> 8) & 0xFF);
        const int got = q.Map(B, G, R);
        ASSERT_EQ(got, Scan(p, q.GreenIndex(G), R, G, B)) << R << "," << G << "," << B;
        int least = 1000;
        for (int k = 0; k < 256; ++k) least = std::min(least, p.Distance(k, R, G, B));
        ASSERT_EQ(p.Distance(got, R, G, B), least);
    }
}

}  // namespace
