// Vector art of the manifest into SWF and vector streams.
#include "tools/kvpack/vector_manifest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/sprite_model.h"
#include "tools/kvpack/vector_writer.h"
#include "tools/kvpack/manifest_json.h"

namespace kvpack {

namespace {

// Reads vector art from the JSON manifest, builds shapes from its polygons and writes them as SWF
// or vector streams. ReadShapes gathers the input, MakeShape scales it and makes the styles and
// sub-shapes, and BuildVectorArt adds bounds, mask and frames before the stream is written.
// ReadVectorSprite puts the result into a sprite, ReadVxsFiles into side files. Errors in the
// manifest are appended to a shared problem list while reading goes on, so one run can report
// several.
json_object* Get(json_object* o, const char* key) { return Field(o, key); }

int64_t Int(json_object* o, const char* key, int64_t fallback) {
    json_object* v = Get(o, key);
    return v ? json_object_get_int64(v) : fallback;
}

bool IsList(json_object* v) { return v && json_object_is_type(v, json_type_array); }

// One polygon as read, in pixels. A gradient takes precedence over a solid fill, and a polygon may
// have a line without a fill.
struct Polygon {
    std::vector<VPoint> points;
    // 64 bits wide so that -1 for "none" stays distinct from the colour 0xFFFFFFFF.
    int64_t fill = -1, line = -1;
    float lineWidth = 0;
    int32_t gradientKind = -1;  // -1: a solid fill
    std::vector<std::pair<int32_t, uint32_t>> stops;
};

std::vector<std::vector<Polygon>> ReadShapes(json_object* art, const std::string& where,
                                             std::vector<std::string>& problems) {
    // An empty result means there is no usable list, and BuildVectorArt stops on it.
    std::vector<std::vector<Polygon>> shapes;
    json_object* list = Get(art, "shapes");
    if (!IsList(list) || json_object_array_length(list) == 0) {
        problems.push_back(where + ": vector art needs \"shapes\"");
        return shapes;
    }
    for (size_t s = 0; s < json_object_array_length(list); ++s) {
        json_object* polygons = json_object_array_get_idx(list, s);
        // Added even if the entry turns out not to be a list, so that shape numbers in "frames"
        // still match the manifest.
        shapes.emplace_back();
        for (size_t p = 0; IsList(polygons) && p < json_object_array_length(polygons); ++p) {
            json_object* item = json_object_array_get_idx(polygons, p);
            Polygon polygon;
            json_object* points = Get(item, "points");
            for (size_t k = 0; IsList(points) && k < json_object_array_length(points); ++k) {
                json_object* xy = json_object_array_get_idx(points, k);
                // A malformed point ends the list; the points before it are kept and checked
                // below.
                if (!IsList(xy) || json_object_array_length(xy) != 2) break;
                polygon.points.push_back(VPoint{float(json_object_get_double(json_object_array_get_idx(xy, 0))),
                                                float(json_object_get_double(json_object_array_get_idx(xy, 1)))});
            }
            polygon.fill = Int(item, "fill", -1);
            if (json_object* g = Get(item, "gradient")) {
                polygon.gradientKind = int32_t(Int(g, "kind", 0));
                json_object* stops = Get(g, "stops");
                for (size_t k = 0; IsList(stops) && k < json_object_array_length(stops); ++k) {
                    json_object* stop = json_object_array_get_idx(stops, k);
                    if (!IsList(stop) || json_object_array_length(stop) != 2) break;
                    polygon.stops.emplace_back(int32_t(json_object_get_int64(json_object_array_get_idx(stop, 0))),
                                               uint32_t(json_object_get_int64(json_object_array_get_idx(stop, 1))));
                }
            }
            polygon.line = Int(item, "line", -1);
            json_object* width = Get(item, "line_width");
            // A line without a width gets 1 pixel; without a line the width is 0.
            polygon.lineWidth = width ? float(json_object_get_double(width)) : (polygon.line >= 0 ? 1.0f : 0.0f);
            const std::string at = where + ": shape " + std::to_string(s) + " polygon " + std::to_string(p);
            // Triangulation is run here just to test the polygon; PolygonSubShape does it again on
            // the scaled points.
            if (polygon.points.size() < 3 || TriangulatePolygon(polygon.points).empty())
                problems.push_back(at + " is not a simple polygon of 3 points or more");
            shapes.back().push_back(std::move(polygon));
        }
    }
    return shapes;
}

// One style group: a solid fill and a line colour per polygon, coordinates
// times `scale`.
VShape MakeShape(const std::vector<Polygon>& polygons, float scale, VBounds& pixels) {
    // `pixels` is widened, not reset, so the caller passes it in as kEmpty. Polygons share one
    // style group, and each adds its own styles even where colours repeat.
    VShape shape;
    VStyleGroup group;
    for (const Polygon& p : polygons) {
        std::vector<VPoint> points;
        for (const VPoint& q : p.points) points.push_back(VPoint{q.x * scale, q.y * scale});
        int32_t fill = -1, line = -1;
        if (p.gradientKind >= 0) {
            // The gradient square -16384..16384 over the polygon's extent.
            float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
            for (const VPoint& q : points)
                x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            // The lower limit on the extent avoids dividing by zero for a flat polygon.
            const float sx = 32768 / std::max(x1 - x0, 1e-3f), sy = 32768 / std::max(y1 - y0, 1e-3f);
            VFill g = FillOfType(2);
            g.kind = p.gradientKind;
            g.stops = p.stops;
            // Maps stream coordinates to the gradient square, centre to 0. For x from 0 to 100 the
            // scale is 327.68 and the shift -16384, so 0 lands on -16384 and 100 on 16384.
            g.matrix = {sx, 0, -(x0 + x1) / 2 * sx, 0, sy, -(y0 + y1) / 2 * sy};
            fill = int32_t(group.fills.size());
            group.fills.push_back(g);
        } else if (p.fill >= 0) {
            // The index is taken before the push, so it names the entry about to be added.
            fill = int32_t(group.fills.size());
            group.fills.push_back(SolidFill(uint32_t(p.fill)));
        }
        if (p.line >= 0) {
            line = int32_t(group.lineColours.size());
            group.lineColours.push_back(uint32_t(p.line));
        }
        // The line width is scaled along with the points, as the band is built in stream units.
        group.subShapes.push_back(PolygonSubShape(points, fill, line, p.lineWidth * scale));
        // The bounds hold the outline's band as well.
        const VSubShape& sub = group.subShapes.back();
        // Dividing by the scale brings the values back to pixels. Without a line the second list
        // is empty and adds nothing.
        for (const std::vector<VPoint>& list : {points, sub.lineVertices})
            for (const VPoint& q : list)
                pixels = {std::min(pixels[0], q.x / scale), std::max(pixels[1], q.x / scale),
                          std::min(pixels[2], q.y / scale), std::max(pixels[3], q.y / scale)};
    }
    shape.groups.push_back(std::move(group));
    return shape;
}

// Bounds are ordered min x, max x, min y, max y, and a positive scale keeps that order.
VBounds Scaled(const VBounds& b, float scale) { return {b[0] * scale, b[1] * scale, b[2] * scale, b[3] * scale}; }

// Reversed limits: the first point compared replaces both the minimum and the maximum.
constexpr VBounds kEmpty{FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};

}  // namespace

VectorArt BuildVectorArt(json_object* art, const std::string& where, std::vector<std::string>& problems) {
    // With no shapes the result carries just a kind and a version. Problems found on the way don't
    // stop the build, so the caller has to look at the list before using the stream.
    VectorArt out;
    json_object* format = Get(art, "format");
    // An absent format means "vector". An unknown one is reported and then also treated as vector.
    const std::string kind = format ? json_object_get_string(format) : "vector";
    if (kind != "swf" && kind != "vector") problems.push_back(where + ": \"format\" is \"swf\" or \"vector\"");
    const bool swf = kind == "swf";
    // The kind is 1 for SWF and 3 for vector art; ReadVxsFiles relies on the 1.
    out.kind = swf ? 1 : 3;
    out.version = int32_t(Int(art, "version", swf ? 8 : 4));
    if (swf && (out.version < 4 || out.version > 8)) problems.push_back(where + ": SWF version 4 to 8");
    const std::vector<std::vector<Polygon>> shapes = ReadShapes(art, where, problems);
    if (shapes.empty()) return out;
    // SWF coordinates are in twips, 20 to a pixel; vector streams keep pixels.
    const float scale = swf ? 20.0f : 1.0f;
    std::vector<VShape> made;
    VBounds all = kEmpty;
    for (const std::vector<Polygon>& polygons : shapes) {
        VBounds b = kEmpty;
        // MakeShape returns the bounds in pixels. The shape needs them in stream units, while the
        // total stays in pixels for the sprite's edges and the mask.
        made.push_back(MakeShape(polygons, scale, b));
        made.back().bounds = Scaled(b, scale);
        all = {std::min(all[0], b[0]), std::max(all[1], b[1]), std::min(all[2], b[2]), std::max(all[3], b[3])};
    }
    for (VShape& shape : made)
        for (VSubShape& sub : shape.groups[0].subShapes) {
            // Version 4 has no feather data and version 5 has it for fills only, which agrees with
            // the 6, 8 and 10 counts that DumpSWFStream reads. MakeShape makes exactly one group,
            // so index 0 exists.
            if (swf && out.version < 5) sub.featherEdges.clear(), sub.featherOffsets.clear();
            if (swf && out.version < 6) sub.lineFeatherEdges.clear(), sub.lineFeatherOffsets.clear();
        }
    // Rounding outwards keeps fractional edges inside. For x from 2.5 to 9.2 the left is 2 and the
    // right 10.
    out.left = int32_t(std::floor(all[0]));
    out.top = int32_t(std::floor(all[2]));
    out.right = int32_t(std::ceil(all[1]));
    out.bottom = int32_t(std::ceil(all[3]));
    // The size is counted from the origin, whereas the mask covers left to right inclusive: with
    // edges 2 and 10 the width is 11 and the mask width 9.
    out.width = out.right + 1;
    out.height = out.bottom + 1;
    const int maskWidth = out.right - out.left + 1, maskHeight = out.bottom - out.top + 1;
    std::vector<std::vector<uint8_t>> masks;
    // Masks are on unless "masks" is 0. One mask covers the polygons of all shapes together,
    // whatever frame shows them, and it uses the unscaled points because mask cells are pixels.
    if (Int(art, "masks", 1) != 0) {
        std::vector<std::vector<VPoint>> outlines;
        for (const std::vector<Polygon>& polygons : shapes)
            for (const Polygon& p : polygons) outlines.push_back(p.points);
        masks.push_back(EncodeMaskRuns(MaskOfPolygons(outlines, out.left, out.top, maskWidth, maskHeight)));
    }
    json_object* frames = Get(art, "frames");
    // A bad index is reported but still returned, so code that uses it to look up a shape must
    // check the range itself.
    auto shapeIndex = [&](json_object* v) {
        const int64_t i = json_object_get_int64(v);
        if (i < 0 || size_t(i) >= made.size()) problems.push_back(where + ": a frame names shape " + std::to_string(i));
        return int32_t(i);
    };
    if (swf) {
        SWFStream s;
        s.version = out.version;
        // Version 4 is marked by the absence of the version word.
        s.versionWord = out.version != 4;
        for (size_t i = 0; i < made.size(); ++i) {
            VItem item;
            // Ids start at 1, while frame objects refer to items by their position from 0.
            item.id = int32_t(i + 1);
            item.shape = made[i];
            s.items.push_back(std::move(item));
        }
        // Built from the rounded pixel edges, so these may be slightly larger than the shapes' own
        // bounds.
        s.bounds = {float(out.left) * 20, float(out.right) * 20, float(out.top) * 20, float(out.bottom) * 20};
        s.maskWidth = maskWidth;
        s.maskHeight = maskHeight;
        s.masks = masks;
        for (size_t f = 0; IsList(frames) && f < json_object_array_length(frames); ++f) {
            json_object* objects = json_object_array_get_idx(frames, f);
            VFrame frame{s.bounds, {}};
            for (size_t o = 0; IsList(objects) && o < json_object_array_length(objects); ++o) {
                // A shape index, or {"shape", "clip_depth"} for a clip mask.
                json_object* entry = json_object_array_get_idx(objects, o);
                VObject object;
                object.index = shapeIndex(Get(entry, "shape") ? Get(entry, "shape") : entry);
                object.clipDepth = int32_t(Int(entry, "clip_depth", 0));
                // Depth follows the order in the list, starting at 1.
                object.depth = int32_t(o + 1);
                // The range check is needed because shapeIndex passes bad values through.
                if (object.index >= 0 && size_t(object.index) < made.size()) object.bounds = made[size_t(object.index)].bounds;
                frame.objects.push_back(object);
            }
            s.frames.push_back(std::move(frame));
        }
        // Art without frames gets a single frame with one object that takes the first shape's
        // bounds.
        if (s.frames.empty()) {
            VObject object;
            object.bounds = made[0].bounds;
            s.frames.push_back(VFrame{s.bounds, {object}});
        }
        out.stream = WriteSWFStream(s);
    } else {
        VectorStream v;
        v.version = out.version;
        v.shapes = made;
        // Before version 4 the stream holds a single shape without a count, so further shapes are
        // dropped.
        if (out.version < 4) v.shapes.resize(1);
        for (size_t f = 0; IsList(frames) && f < json_object_array_length(frames); ++f)
            v.frameShapes.push_back(shapeIndex(json_object_array_get_idx(frames, f)));
        // Without a frame list each shape becomes a frame, in order: three shapes give 0, 1, 2.
        if (v.frameShapes.empty())
            for (size_t i = 0; i < made.size(); ++i) v.frameShapes.push_back(int32_t(i));
        v.maskWidth = maskWidth;
        v.maskHeight = maskHeight;
        v.masks = masks;
        out.stream = WriteVectorStream(v);
    }
    return out;
}

// Replaces the sprite's size, edges and kind with those of the art. The layout is raised to 1 if
// lower and otherwise left alone.
void ReadVectorSprite(json_object* art, const std::string& where, Sprite& s, std::vector<std::string>& problems) {
    const VectorArt a = BuildVectorArt(art, where, problems);
    s.kind = a.kind;
    s.layout = std::max(s.layout, 1);  // the kind needs the extended header
    s.vectorVersion = a.version;
    s.vectorStream = a.stream;
    s.width = a.width;
    s.height = a.height;
    s.left = a.left;
    s.top = a.top;
    s.right = a.right;
    s.bottom = a.bottom;
    // The mask of vector art is already inside the stream, so separate sprite masks are removed.
    s.masks.clear();
}

// Builds a side file for each entry that has a path and art. A missing list adds nothing, and a
// rejected entry doesn't stop the following ones.
void ReadVxsFiles(json_object* root, Game& game, std::vector<std::string>& problems) {
    json_object* list = Get(root, "vxs_files");
    for (size_t i = 0; IsList(list) && i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        const std::string where = "vxs_files[" + std::to_string(i) + "]";
        json_object* path = Get(item, "path");
        json_object* art = Get(item, "vector");
        if (!path || !art) {
            problems.push_back(where + ": needs \"path\" and \"vector\"");
            continue;
        }
        // Beside the data file only: a relative path without "..".
        const std::string name = json_object_get_string(path);
        // The slashes added at both ends make ".." match as a whole path part: "a/../b" and ".."
        // are refused, "a..b" is not.
        if (name.empty() || name[0] == '/' || ("/" + name + "/").find("/../") != std::string::npos) {
            problems.push_back(where + ": \"path\" must stay beside the data file");
            continue;
        }
        const VectorArt a = BuildVectorArt(art, where, problems);
        // A wrong kind is reported, yet the file is still added below; the problem list is what
        // tells the caller.
        if (a.kind != 1) problems.push_back(where + ": a .vxs file holds SWF art (\"format\": \"swf\")");
        game.sideFiles.push_back({name, a.stream});
    }
}

}  // namespace kvpack
