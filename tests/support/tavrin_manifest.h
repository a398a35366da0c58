#pragma once
// Tavrin's asset manifest (app/assets/manifest.json) for its tests and
// benchmarks: the text, and a manifest of its asset lists alone (fonts,
// sprites, shaders), which refer to nothing by name.
#include <json-c/json.h>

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

// {"fonts": [...], "sprites": [...], "shaders": [...]} of the manifest.
inline std::string AssetLists() {
    json_object* root = json_tokener_parse(ManifestText().c_str());
    std::string out = "{";
    for (const char* key : {"fonts", "sprites", "shaders"}) {
        json_object* v = nullptr;
        json_object_object_get_ex(root, key, &v);
        if (out.size() > 1) out += ", ";
        out += std::string("\"") + key + "\": " + json_object_to_json_string_ext(v, JSON_C_TO_STRING_PLAIN);
    }
    json_object_put(root);
    return out + "}";
}

}  // namespace tavrintest
