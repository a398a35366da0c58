#pragma once
// Vector art in the manifest: SWF (kind 1) and vector (kind 3) sprites and
// .vxs files, described by polygons that kvpack triangulates and feathers.
//
//   art: {"format": "swf" | "vector" (default "vector"), "version" (SWF 4..8,
//         default 8; vector 0..N, default 4), "shapes": [[polygon, ...], ...],
//         "frames": SWF: [[object, ...] per frame, drawn in order], an
//                   object a shape index or {"shape", "clip_depth"};
//                   vector: [shape index per frame] (version 4 and above),
//         "masks": 0/1 (default 1: one run-length mask of all shapes)}
//   polygon: {"points": [[x, y], ...] (pixels, a simple polygon),
//             "fill": colour, or "gradient": {"kind": 0 linear | 1 radial,
//             "stops": [[ratio 0..255, colour], ...]} over the polygon's
//             extent; "line": colour, "line_width": pixels}
//             (colours 0xAABBGGRR; no fill: outline only)
// A sprite entry holds its art under "vector"; "vxs_files": [{"path",
// "vector": art}] writes .vxs files (SWF art) beside the data file.
#include <cstdint>
#include <string>
#include <vector>

#include <json-c/json.h>

namespace kvpack {

struct Sprite;
struct Game;

// The stream and its version, with the size, box and kind it gives.
struct VectorArt {
    int32_t kind = 3, version = 4;
    std::vector<uint8_t> stream;
    int32_t width = 1, height = 1;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

VectorArt BuildVectorArt(json_object* art, const std::string& where, std::vector<std::string>& problems);
// The sprite's kind, size, box and stream from its "vector" art.
void ReadVectorSprite(json_object* art, const std::string& where, Sprite& s, std::vector<std::string>& problems);
void ReadVxsFiles(json_object* root, Game& game, std::vector<std::string>& problems);

}  // namespace kvpack
