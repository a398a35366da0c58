// Writes Tavrin's splash picture: 480 x 400 (aspect 1.2, so the 1280 x 800
// window shows it twice its size between black bars 160 pixels wide), a
// vertical gradient with a ring and a bar across it.
// Usage: splashgen <out.png>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/png_file.h"

namespace {

constexpr int kWidth = 480, kHeight = 400;

struct SColour {
    float r, g, b;
};

SColour Mix(SColour a, SColour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Coverage of a pixel by a shape whose signed distance (pixels, negative
// inside) is `distance`: a one-pixel soft edge.
float Coverage(float distance) { return std::clamp(0.5f - distance, 0.0f, 1.0f); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: splashgen <out.png>\n");
        return 2;
    }
    const SColour top{0.08f, 0.12f, 0.30f}, bottom{0.05f, 0.45f, 0.50f}, ring{0.95f, 0.85f, 0.45f},
        bar{0.98f, 0.98f, 0.96f};
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            SColour c = Mix(top, bottom, py / float(kHeight));
            const float fromCentre = std::hypot(px - kWidth * 0.5f, py - kHeight * 0.42f);
            c = Mix(c, ring, Coverage(std::fabs(fromCentre - 95.0f) - 14.0f));
            const float barDistance = std::max(std::fabs(px - kWidth * 0.5f) - 150.0f, std::fabs(py - 330.0f) - 8.0f);
            c = Mix(c, bar, Coverage(barDistance));
            uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = uint8_t(std::lround(c.r * 255.0f));
            p[1] = uint8_t(std::lround(c.g * 255.0f));
            p[2] = uint8_t(std::lround(c.b * 255.0f));
            p[3] = 255;
        }
    }
    if (!kvplatform::WritePngFile(argv[1], kWidth, kHeight, pixels.data())) {
        std::fprintf(stderr, "splashgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
