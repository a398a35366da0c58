// NeuQuant colour quantiser, floating-point form with reserved entries.
#include "runtime/core/neuquant.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/error_report.h"

// GCC builds an AVX2 and a plain copy of the two search loops and picks one
// at load time. Clang (the fuzz build) does not emit such functions across
// translation units, and under ThreadSanitizer the load-time choice runs
// before the sanitizer is up: those builds make the plain copy only.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define KV_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KV_AVX2_CLONES
#endif

namespace {

constexpr int kCycles = 100;
constexpr int kSpecials = 3;  // black, white, background
constexpr int kBackground = 2;
constexpr int kMaxPos = NeuQuant::kNetSize - 1;
constexpr int kRadiusBiasShift = 6;
constexpr double kInitRadius = 32 << kRadiusBiasShift;  // 2048
constexpr double kRadiusDecrement = 30;
constexpr double kInitAlpha = 1024;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;
constexpr double kFarthest = 3.4028234663852886e38;  // FLT_MAX

uint32_t Blue(uint32_t p) { return (p >> 16) & 0xFF; }
uint32_t Green(uint32_t p) { return (p >> 8) & 0xFF; }
uint32_t Red(uint32_t p) { return p & 0xFF; }

int RadiusOf(double radius) {
    const int rad = int(radius) >> kRadiusBiasShift;
    return rad <= 1 ? 0 : rad;
}

}  // namespace

NeuQuant::NeuQuant(int sampleFactor) : m_sampleFactor(std::clamp(sampleFactor, 1, 30)) {
    if (sampleFactor != m_sampleFactor) Core_ReportError("Sample must be 1..30");
}

bool NeuQuant::SetPixels(const uint32_t* pixels, size_t width, size_t height) {
    const size_t count = width * height;
    if (width != 0 && count / width != height) return false;
    if (count < size_t(kMinPixels)) return false;
    m_pixels.assign(pixels, pixels + count);
    for (int c = 0; c < 3; ++c) {
        m_network[c][0] = 0;
        m_network[c][1] = 255;
        m_network[c][kBackground] = 0;
    }
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double v = 255.0 * (i - kSpecials) / (kNetSize - kSpecials);
        m_network[0][i] = m_network[1][i] = m_network[2][i] = v;
    }
    for (int i = 0; i < kNetSize; ++i) {
        m_frequency[i] = 1.0 / kNetSize;
        m_bias[i] = 0;
    }
    return true;
}

void NeuQuant::Init() {
    Learn();
    for (int i = 0; i < kNetSize; ++i) {
        for (int c = 0; c < 3; ++c) m_colourMap[i][c] = std::clamp(int(m_network[c][i] + 0.5), 0, 255);
        m_colourMap[i][3] = i;
    }
    BuildIndex();
}

// The distances and the frequency and bias updates run over whole lanes of
// entries (each entry's arithmetic as written, so the results are the same
// bits); the search for the two smallest stays in entry order, so the first
// of equals wins. Entries below kSpecials take part in the lanes only: their
// frequency and bias are never read.
KV_AVX2_CLONES int NeuQuant::Contest(double b, double g, double r) {
    using Lanes = double __attribute__((vector_size(32)));
    constexpr int kLanes = 4;
    const Lanes vb = Lanes{} + b, vg = Lanes{} + g, vr = Lanes{} + r;
    for (int i = 0; i < kNetSize; i += kLanes) {
        Lanes db = *reinterpret_cast<const Lanes*>(&m_network[0][i]) - vb;
        Lanes dg = *reinterpret_cast<const Lanes*>(&m_network[1][i]) - vg;
        Lanes dr = *reinterpret_cast<const Lanes*>(&m_network[2][i]) - vr;
        db = db < 0 ? -db : db;
        dg = dg < 0 ? -dg : dg;
        dr = dr < 0 ? -dr : dr;
        *reinterpret_cast<Lanes*>(&m_distance[i]) = db + dg + dr;
    }
    double bestDistance = kFarthest, bestBiased = kFarthest;
    int best = -1, bestBiasedPos = -1;
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double distance = m_distance[i];
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        const double biased = distance - m_bias[i];
        if (biased < bestBiased) {
            bestBiased = biased;
            bestBiasedPos = i;
        }
    }
    for (int i = 0; i < kNetSize; i += kLanes) {
        Lanes& frequency = *reinterpret_cast<Lanes*>(&m_frequency[i]);
        const Lanes betaFrequency = kBeta * frequency;
        frequency -= betaFrequency;
        *reinterpret_cast<Lanes*>(&m_bias[i]) += kGamma * betaFrequency;
    }
    m_frequency[best] += kBeta;
    m_bias[best] -= kBetaGamma;
    return bestBiasedPos;
}

void NeuQuant::AlterSingle(double alpha, int i, double b, double g, double r) {
    m_network[0][i] -= alpha * (m_network[0][i] - b);
    m_network[1][i] -= alpha * (m_network[1][i] - g);
    m_network[2][i] -= alpha * (m_network[2][i] - r);
}

void NeuQuant::AlterNeighbours(double alpha, int rad, int i, double b, double g, double r) {
    const int lo = std::max(i - rad, kSpecials - 1);
    const int hi = std::min(i + rad, kNetSize);
    const double radSquared = double(rad) * rad;
    int j = i + 1, k = i - 1, q = 0;
    while (j < hi || k > lo) {
        const double a = alpha * (radSquared - double(q) * q) / radSquared;
        ++q;
        if (j < hi) AlterSingle(a, j++, b, g, r);
        if (k > lo) AlterSingle(a, k--, b, g, r);
    }
}

void NeuQuant::Learn() {
    const size_t count = m_pixels.size();
    const size_t samples = count / size_t(m_sampleFactor);
    const size_t delta = std::max<size_t>(samples / kCycles, 1);  // Q2
    const double alphaDecrement = 30 + (m_sampleFactor - 1) / 3;
    double alpha = kInitAlpha, radius = kInitRadius;
    int rad = RadiusOf(radius);
    size_t step = 499;
    if (count % 499 == 0) step = count % 491 != 0 ? 491 : count % 487 != 0 ? 487 : 503;

    size_t position = 0;
    for (size_t i = 0; i < samples;) {
        const uint32_t p = m_pixels[position];
        const double b = Blue(p), g = Green(p), r = Red(p);
        if (i == 0) {
            m_network[0][kBackground] = b;
            m_network[1][kBackground] = g;
            m_network[2][kBackground] = r;
        }
        int winner = -1;
        for (int s = 0; s < kSpecials; ++s)
            if (m_network[0][s] == b && m_network[1][s] == g && m_network[2][s] == r) winner = s;
        if (winner < 0) {
            winner = Contest(b, g, r);
            const double a = alpha / kInitAlpha;
            AlterSingle(a, winner, b, g, r);
            if (rad > 0) AlterNeighbours(a, rad, winner, b, g, r);
        }
        position = (position + step) % count;
        if (++i % delta == 0) {
            alpha -= alpha / alphaDecrement;
            radius -= radius / kRadiusDecrement;
            rad = RadiusOf(radius);
        }
    }
}

void NeuQuant::BuildIndex() {
    int previous = 0, start = 0;
    for (int i = 0; i < kNetSize; ++i) {
        int smallest = i, smallValue = m_colourMap[i][1];
        for (int j = i + 1; j < kNetSize; ++j)
            if (m_colourMap[j][1] < smallValue) {
                smallest = j;
                smallValue = m_colourMap[j][1];
            }
        if (smallest != i) std::swap(m_colourMap[i], m_colourMap[smallest]);
        if (smallValue != previous) {
            m_greenIndex[previous] = (start + i) >> 1;
            for (int j = previous + 1; j < smallValue; ++j) m_greenIndex[j] = i;
            previous = smallValue;
            start = i;
        }
    }
    m_greenIndex[previous] = (start + kMaxPos) >> 1;
    for (int j = previous + 1; j < kNetSize; ++j) m_greenIndex[j] = kMaxPos;
    for (int i = 0; i < kNetSize; ++i) {
        m_sortedBlue[i] = int16_t(m_colourMap[i][0]);
        m_sortedGreen[i] = int16_t(m_colourMap[i][1]);
        m_sortedRed[i] = int16_t(m_colourMap[i][2]);
    }
}

// The scan from the green index (up one, down one, alternately, each side
// stopping once the green difference alone reaches the best distance) picks
// the first entry of smallest distance in that order. Every entry of the
// smallest distance lies within the scan, so it is found here by computing
// all 256 distances at once, then walking the scan's order to the first
// entry of that distance: the same answer without the scan's branches.
KV_AVX2_CLONES int NeuQuant::Map(int blue, int green, int red) const {
    using Lanes = int16_t __attribute__((vector_size(32)));
    constexpr int kLanes = 16;
    const Lanes b = Lanes{} + int16_t(blue), g = Lanes{} + int16_t(green), r = Lanes{} + int16_t(red);
    Lanes smallest = Lanes{} + int16_t(1000);
    alignas(32) int16_t distance[kNetSize];
    for (int k = 0; k < kNetSize; k += kLanes) {
        Lanes db = *reinterpret_cast<const Lanes*>(&m_sortedBlue[k]) - b;
        Lanes dg = *reinterpret_cast<const Lanes*>(&m_sortedGreen[k]) - g;
        Lanes dr = *reinterpret_cast<const Lanes*>(&m_sortedRed[k]) - r;
        db = db < 0 ? -db : db;
        dg = dg < 0 ? -dg : dg;
        dr = dr < 0 ? -dr : dr;
        const Lanes d = db + dg + dr;
        *reinterpret_cast<Lanes*>(&distance[k]) = d;
        smallest = d < smallest ? d : smallest;
    }
    int16_t least = smallest[0];
    for (int k = 1; k < kLanes; ++k) least = std::min<int16_t>(least, smallest[k]);
    const int start = m_greenIndex[green & 0xFF];
    for (int k = 0;; ++k) {
        if (start + k < kNetSize && distance[start + k] == least) return start + k;
        if (start - 1 - k >= 0 && distance[start - 1 - k] == least) return start - 1 - k;
    }
}

void NeuQuant::Colour(int k, uint8_t& red, uint8_t& green, uint8_t& blue) const {
    red = uint8_t(m_colourMap[k][2]);
    green = uint8_t(m_colourMap[k][1]);
    blue = uint8_t(m_colourMap[k][0]);
}
