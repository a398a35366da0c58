#pragma once
// The convex hull of the opaque pixels of a bitmap sprite's frame, as corner
// points relative to the sprite's origin, optionally reduced to a number of
// corners by merging the ends of the shortest edges. Keeps no state; main
// thread only (it may generate the sprite's frame bitmaps).
#include <vector>

#include "runtime/script/value/value.h"

struct HullPt {
    float x, y;
    float angle;  // the sort key while the hull is built
};

// Hull of frame `frame` of sprite `sprite`, counter-clockwise on screen from
// the rightmost opaque pixel of the lowest row; collinear points dropped.
// With 0 < target < size, reduced to `target` points. Empty when there is
// no such sprite, frame or frame bitmap, or no opaque pixel.
std::vector<HullPt> GenConvHull(int sprite, int target, int frame);
// The turn of a -> b -> c: positive clockwise on screen (rows down).
float anglebetween(const HullPt& a, const HullPt& b, const HullPt& c);
// Position of the first smallest value (0 for fewer than two values).
int find_min_dist(const std::vector<float>& values);

// sprite_get_convex_hull(sprite [, target = -1 [, frame = 0]]): the hull as
// a flat array of reals x0, y0, x1, y1, ...
void F_SpriteGetConvexHull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
