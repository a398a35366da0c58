#pragma once
// Skeleton tests: a small skeleton (three bones, three slots, two skins, a
// bounding box, events and two animations) as JSON and atlas text, and a
// kvpack-written game carrying it as a skeleton sprite.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/skeleton/sk_runtime.h"
#include "tests/support/run_room_fixture.h"
#include "tools/kvpack/png_encode.h"

namespace skeltest {

inline const char* kAtlas = R"(
page.png
size: 64,32
format: RGBA8888
filter: Nearest,Nearest
repeat: none
blue
  rotate: false
  xy: 0, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
red
  rotate: false
  xy: 16, 0
  size: 16, 16
  orig: 16, 16
  offset: 0, 0
  index: -1
)";

// arm: rotated 90 at (10, 0) on the root; hand: 20 along the arm, scale x 2.
inline const char* kSkeleton = R"({
 "skeleton": {"spine": "3.8.99", "width": 40, "height": 40},
 "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10, "rotation": 90, "length": 20},
           {"name": "hand", "parent": "arm", "x": 20, "scaleX": 2}],
 "slots": [{"name": "body", "bone": "root", "attachment": "body"},
           {"name": "tip", "bone": "hand", "attachment": "tip", "color": "FF8000FF"},
           {"name": "hitbox", "bone": "root", "attachment": "box"}],
 "skins": [{"name": "default", "attachments": {
     "body": {"body": {"name": "blue", "width": 16, "height": 16}},
     "tip": {"tip": {"name": "red", "width": 16, "height": 16}},
     "hitbox": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}}},
   {"name": "red", "attachments": {"body": {"body": {"name": "red", "width": 16, "height": 16}}}}],
 "events": {"hit": {"int": 3, "string": "bang"}},
 "animations": {
   "turn": {"bones": {"arm": {"rotate": [{"time": 0, "angle": 0}, {"time": 1, "angle": 90}]}},
            "events": [{"time": 0.5, "name": "hit", "float": 1.5}]},
   "ease": {"bones": {"root": {"translate": [{"time": 0, "x": 0, "curve": [0, 0, 0, 1]}, {"time": 1, "x": 100}]}},
            "slots": {"tip": {"color": [{"time": 0, "color": "FFFFFFFF"}, {"time": 1, "color": "00000000"}]}}}
 }})";

// Writes `text` to the test's temporary folder under a name of this process
// (the cases of a suite run in parallel processes); its path.
inline std::string SaveText(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return path;
}

// A 64 x 32 page: blue on the left 16 x 16, red next to it.
inline std::string SavePage(const std::string& name) {
    std::vector<uint8_t> rgba(64 * 32 * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &rgba[size_t(y * 64 + x) * 4];
            p[0] = x < 16 ? 0 : 255, p[1] = 0, p[2] = x < 16 ? 255 : 0, p[3] = 255;
        }
    std::vector<uint8_t> png;
    kvpack::EncodePngRGBA(rgba.data(), 64, 32, png);
    return SaveText(name, std::string(png.begin(), png.end()));
}

// Skeleton data read from the fixture (the atlas without page textures).
struct Data {
    spAtlas* atlas = nullptr;
    spSkeletonJson* json = nullptr;
    spSkeletonData* data = nullptr;
    explicit Data(const char* skeleton = kSkeleton, const char* atlasText = kAtlas) {
        atlas = spAtlas_create(atlasText, int(std::strlen(atlasText)), "", nullptr);
        json = spSkeletonJson_create(atlas);
        data = spSkeletonJson_readSkeletonData(json, skeleton);
    }
    ~Data() {
        spSkeletonData_dispose(data);
        spSkeletonJson_dispose(json);
        spAtlas_dispose(atlas);
    }
};

}  // namespace skeltest
