#pragma once
// Tavrin's asset manifest (app/assets/manifest.json) for its tests and
// benchmarks: the text, and a manifest of its asset lists alone (fonts,
// sprites, shaders), which refer to nothing by name.

#include <fstream>
#include <sstream>
#include <string>

namespace tavrintest {

inline const std::string kAssets = std::string(KV_SOURCE_DIR) + "/app/assets";

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::string ManifestText() { return ReadText(kAssets + "/manifest.json"); }

}  // namespace tavrintest
