#pragma once
// Colour quantiser: reduces 32-bit pixels to a 256-entry palette with the
// NeuQuant self-organising net (Dekker, 1994) in floating point, with three
// reserved entries: 0 black, 1 white, 2 the colour of the first sample.
//
// Rules:
//  Q1. Pixels are 32-bit words, red in the lowest byte, then green, blue;
//      the top byte is ignored.
//  Q2. Learning samples one pixel in `sampleFactor`, stepping by a prime that
//      does not divide the pixel count, and shrinks its learning rate and
//      neighbourhood after every 1/100 of the samples (at least after each
//      one, so small images learn on a defined schedule too).
//  Q3. After Init the colour map is sorted by green ascending; Map answers a
//      position in that sorted map.
#include <cstddef>
#include <cstdint>
#include <vector>

class NeuQuant {
public:
    static constexpr int kNetSize = 256;
    static constexpr int kMinPixels = 503;  // fewer cannot be learned from

    // sampleFactor 1..30 (1 = every pixel); another is reported ("Sample must
    // be 1..30", Core_ReportError) and, when the report returns, clamped
    // into range.
    explicit NeuQuant(int sampleFactor);

    // Keeps a copy of the pixels (Q1). False when there are fewer than
    // kMinPixels of them.
    bool SetPixels(const uint32_t* pixels, size_t width, size_t height);
    // Learns, builds the sorted colour map and its green index.
    void Init();
    // Sorted position of the nearest map entry (Q3).
    int Map(int blue, int green, int red) const;
    // Entry k of the sorted map: red, green, blue.
    void Colour(int k, uint8_t& red, uint8_t& green, uint8_t& blue) const;
    // Where the search for a colour of this green starts (after Init).
    int GreenIndex(int green) const { return m_greenIndex[green & 0xFF]; }

private:
    void Learn();
    void BuildIndex();
    int Contest(double b, double g, double r);
    void AlterSingle(double alpha, int i, double b, double g, double r);
    void AlterNeighbours(double alpha, int rad, int i, double b, double g, double r);

    int m_sampleFactor;
    alignas(32) double m_network[3][kNetSize] = {};  // blue, green, red of each entry
    alignas(32) double m_distance[kNetSize] = {};    // Contest's work space
    int m_colourMap[kNetSize][4] = {};               // blue, green, red, entry before sorting
    int m_greenIndex[kNetSize] = {};
    // The sorted map's components apart, for Map.
    alignas(32) int16_t m_sortedBlue[kNetSize] = {};
    alignas(32) int16_t m_sortedGreen[kNetSize] = {};
    alignas(32) int16_t m_sortedRed[kNetSize] = {};
    alignas(32) double m_bias[kNetSize] = {};
    alignas(32) double m_frequency[kNetSize] = {};
    std::vector<uint32_t> m_pixels;
};
