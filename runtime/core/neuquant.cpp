// NeuQuant colour quantiser, floating-point form with reserved entries.
#include "runtime/core/neuquant.h"

#include <algorithm>
#include <cmath>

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

NeuQuant::NeuQuant(int sampleFactor) : m_sampleFactor(std::clamp(sampleFactor, 1, 30)) {}

bool NeuQuant::SetPixels(const uint32_t* pixels, size_t width, size_t height) {
    const size_t count = width * height;
    if (width != 0 && count / width != height) return false;
    if (count < size_t(kMinPixels)) return false;
    m_pixels.assign(pixels, pixels + count);
    for (int c = 0; c < 3; ++c) {
        m_network[0][c] = 0;
        m_network[1][c] = 255;
        m_network[kBackground][c] = 0;
    }
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double v = 255.0 * (i - kSpecials) / (kNetSize - kSpecials);
        m_network[i][0] = m_network[i][1] = m_network[i][2] = v;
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
        for (int c = 0; c < 3; ++c) m_colourMap[i][c] = std::clamp(int(m_network[i][c] + 0.5), 0, 255);
        m_colourMap[i][3] = i;
    }
    BuildIndex();
}

int NeuQuant::Contest(double b, double g, double r) {
    double bestDistance = kFarthest, bestBiased = kFarthest;
    int best = -1, bestBiasedPos = -1;
    for (int i = kSpecials; i < kNetSize; ++i) {
        const double* n = m_network[i];
        const double distance = std::fabs(n[0] - b) + std::fabs(n[1] - g) + std::fabs(n[2] - r);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
        const double biased = distance - m_bias[i];
        if (biased < bestBiased) {
            bestBiased = biased;
            bestBiasedPos = i;
        }
        const double betaFrequency = kBeta * m_frequency[i];
        m_frequency[i] -= betaFrequency;
        m_bias[i] += kGamma * betaFrequency;
    }
    m_frequency[best] += kBeta;
    m_bias[best] -= kBetaGamma;
    return bestBiasedPos;
}

void NeuQuant::AlterSingle(double alpha, int i, double b, double g, double r) {
    double* n = m_network[i];
    n[0] -= alpha * (n[0] - b);
    n[1] -= alpha * (n[1] - g);
    n[2] -= alpha * (n[2] - r);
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
            m_network[kBackground][0] = b;
            m_network[kBackground][1] = g;
            m_network[kBackground][2] = r;
        }
        int winner = -1;
        for (int s = 0; s < kSpecials; ++s)
            if (m_network[s][0] == b && m_network[s][1] == g && m_network[s][2] == r) winner = s;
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
}

int NeuQuant::Map(int blue, int green, int red) const {
    int bestDistance = 1000, best = -1;
    int i = m_greenIndex[green & 0xFF], j = i - 1;
    while (i < kNetSize || j >= 0) {
        if (i < kNetSize) {
            const int* p = m_colourMap[i];
            int distance = p[1] - green;
            if (distance >= bestDistance) {
                i = kNetSize;
            } else {
                ++i;
                distance = std::abs(distance) + std::abs(p[0] - blue);
                if (distance < bestDistance) {
                    distance += std::abs(p[2] - red);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = i - 1;
                    }
                }
            }
        }
        if (j >= 0) {
            const int* p = m_colourMap[j];
            int distance = green - p[1];
            if (distance >= bestDistance) {
                j = -1;
            } else {
                --j;
                distance = std::abs(distance) + std::abs(p[0] - blue);
                if (distance < bestDistance) {
                    distance += std::abs(p[2] - red);
                    if (distance < bestDistance) {
                        bestDistance = distance;
                        best = j + 1;
                    }
                }
            }
        }
    }
    return best;
}

void NeuQuant::Colour(int k, uint8_t& red, uint8_t& green, uint8_t& blue) const {
    red = uint8_t(m_colourMap[k][2]);
    green = uint8_t(m_colourMap[k][1]);
    blue = uint8_t(m_colourMap[k][0]);
}
