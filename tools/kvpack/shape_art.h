#pragma once
// Generated sprite art drawn from a short list of shapes (a sprite's
// "generate": {"shapes": [...]}), antialiased by 4 x 4 samples a pixel and
// laid over one another in the order listed.
//
// A shape is an object with one of these keys, in pixels of the frame
// (x to the right, y down; angles in degrees, 0 to the right, 90 up):
//   "circle": [cx, cy, r]
//   "rect": [x, y, w, h], with "radius" for rounded corners (0)
//   "polygon": [[x, y], ...] (3 or more points; even-odd filling)
//   "line": [[x, y], ...] (2 or more points; an open line, stroked only)
//   "arc": [cx, cy, r, from, to] (stroked: the arc; filled: the wedge)
// and "fill" and/or "stroke" colours ("#RRGGBB" or "#AARRGGBB"), "width"
// of the stroke (1), and "frames": [indices] to draw it on those frames only
// (every frame without it). Any other key is refused.
#include <cstdint>
#include <string>
#include <vector>

struct json_object;

namespace kvpack {

// Draws the shapes of `list` that belong to `frame` onto `rgba` (width x
// height x 4, straight alpha, R first). False with *problem set naming the
// shape at fault.
bool DrawShapes(json_object* list, int frame, int width, int height, std::vector<uint8_t>& rgba, std::string* problem);

// A colour text "#RRGGBB" (opaque) or "#AARRGGBB" as R, G, B, A bytes; false
// for any other text.
bool ParseArtColour(const std::string& text, uint8_t out[4]);

}  // namespace kvpack
