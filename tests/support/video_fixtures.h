#pragma once
// The Theora test videos of tests/platform/data, made with ffmpeg's libtheora
// encoder (testsrc2 pictures), with ffmpeg's decoding of each as raw planes
// (<name>.yuv, every frame in turn; `-vf fps=<rate>:round=down`, so that an
// empty packet repeats the frame before it, as Theora defines) and of the 4:2:0 file's first frame as
// R, G, B, A bytes (video_420_frame0.rgba).
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace videotest {

struct Fixture {
    const char* name;
    int width, height;
    int shiftX, shiftY;  // chroma subsampling
    double fps;
    int frames;
    size_t FrameBytes() const {
        const size_t cw = size_t((width + (1 << shiftX) - 1) >> shiftX);
        const size_t ch = size_t((height + (1 << shiftY) - 1) >> shiftY);
        return size_t(width) * size_t(height) + 2 * cw * ch;
    }
};

// The first has a Vorbis track too, key frames every 4 frames and frames
// that repeat the one before (empty packets).
inline const Fixture kFixtures[] = {
    {"video_420", 50, 38, 1, 1, 10, 12},
    {"video_422", 48, 16, 1, 0, 25, 4},
    {"video_444", 32, 32, 0, 0, 25, 4},
};

// ffmpeg's conversion rounds differently (measured: mean 0.6, at most 3); a
// wrong matrix or range is off by far more.
inline constexpr double kRgbaMeanTolerance = 1.0;
inline constexpr int kRgbaMaxTolerance = 6;

// Test names show the fixture's name.
inline void PrintTo(const Fixture& f, std::ostream* out) { *out << f.name; }

inline std::string DataPath(const std::string& name) { return std::string(KV_TEST_DIR) + "/data/" + name; }

inline std::vector<uint8_t> ReadData(const std::string& name) {
    std::ifstream in(DataPath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace videotest
