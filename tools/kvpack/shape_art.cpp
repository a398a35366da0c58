#include "tools/kvpack/shape_art.h"

#include "tools/kvpack/manifest_json.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numbers>
#include <optional>
#include <tuple>

namespace kvpack {

namespace {

struct Point {
    double x, y;
};

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

double SegmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = dx * dx + dy * dy;
    double t = len > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    return Length(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

struct Bounds {
    double left, top, right, bottom;
};

// One shape: whether a point lies inside it (filled) and its distance from
// the outline (stroked).
struct Shape {
    enum Kind { kCircle, kRect, kPolygon, kLine, kArc } kind = kCircle;
    std::vector<double> n;     // circle, rect, arc numbers
    std::vector<Point> points;  // polygon, line
    double radius = 0;          // rect corners

    // Angle of p about (cx, cy) in degrees, counter-clockwise on screen, 0..360.
    static double AngleOf(Point p, double cx, double cy) {
        const double a = std::atan2(-(p.y - cy), p.x - cx) * 180.0 / std::numbers::pi;
        return a < 0 ? a + 360.0 : a;
    }
    bool InArcRange(Point p) const {
        const double sweep = n[4] - n[3];
        if (sweep >= 360.0) return true;
        const double from = std::fmod(std::fmod(n[3], 360.0) + 360.0, 360.0);
        const double a = std::fmod(AngleOf(p, n[0], n[1]) - from + 360.0, 360.0);
        return a <= std::fmod(sweep + 360.0, 360.0);
    }
    // The box the shape and a stroke of half width `half` stay in.
    Bounds Reach(double half) const {
        Bounds b{1e30, 1e30, -1e30, -1e30};
        auto add = [&b](double x, double y) {
            b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
        };
        if (kind == kCircle || kind == kArc) {
            add(n[0] - n[2], n[1] - n[2]);
            add(n[0] + n[2], n[1] + n[2]);
        } else if (kind == kRect) {
            add(n[0], n[1]);
            add(n[0] + n[2], n[1] + n[3]);
        } else {
            for (const Point& p : points) add(p.x, p.y);
        }
        return {b.left - half - 1, b.top - half - 1, b.right + half + 1, b.bottom + half + 1};
    }
    // Signed distance of a rounded rectangle (negative inside).
    double RectDistance(Point p) const {
        const double hw = n[2] / 2, hh = n[3] / 2, r = std::min({radius, hw, hh});
        const double qx = std::abs(p.x - (n[0] + hw)) - (hw - r), qy = std::abs(p.y - (n[1] + hh)) - (hh - r);
        return Length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
    }
    bool Inside(Point p) const {
        switch (kind) {
        case kCircle: return Length(p.x - n[0], p.y - n[1]) <= n[2];
        case kRect: return RectDistance(p) <= 0;
        case kArc: return Length(p.x - n[0], p.y - n[1]) <= n[2] && InArcRange(p);
        case kLine: return false;
        case kPolygon: {
            bool in = false;
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const Point a = points[i], b = points[j];
                if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
            }
            return in;
        }
        }
        return false;
    }
    // Distance from p to the nearest edge of the filled area: the outline,
    // and for a wedge its two radii too.
    double FillEdge(Point p) const {
        double d = Outline(p);
        if (kind == kArc && n[4] - n[3] < 360.0)
            for (double deg : {n[3], n[4]}) {
                const double a = deg * std::numbers::pi / 180.0;
                d = std::min(d, SegmentDistance(p, {n[0], n[1]}, {n[0] + n[2] * std::cos(a), n[1] - n[2] * std::sin(a)}));
            }
        return d;
    }
    double Outline(Point p) const {
        switch (kind) {
        case kCircle: return std::abs(Length(p.x - n[0], p.y - n[1]) - n[2]);
        case kRect: return std::abs(RectDistance(p));
        case kArc: {
            if (InArcRange(p)) return std::abs(Length(p.x - n[0], p.y - n[1]) - n[2]);
            double best = 1e30;
            for (double deg : {n[3], n[4]}) {
                const double a = deg * std::numbers::pi / 180.0;
                best = std::min(best, Length(p.x - (n[0] + n[2] * std::cos(a)), p.y - (n[1] - n[2] * std::sin(a))));
            }
            return best;
        }
        case kPolygon:
        case kLine: {
            double best = 1e30;
            const size_t segments = kind == kPolygon ? points.size() : points.size() - 1;
            for (size_t i = 0; i < segments; ++i)
                best = std::min(best, SegmentDistance(p, points[i], points[(i + 1) % points.size()]));
            return best;
        }
        }
        return 1e30;
    }
};

std::optional<std::vector<double>> Numbers(json_object* v, size_t count) {
    if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != count) return std::nullopt;
    std::vector<double> out;
    for (size_t i = 0; i < count; ++i) {
        json_object* e = json_object_array_get_idx(v, i);
        if (!json_object_is_type(e, json_type_int) && !json_object_is_type(e, json_type_double)) return std::nullopt;
        out.push_back(json_object_get_double(e));
    }
    return out;
}

std::optional<std::vector<Point>> Points(json_object* v, size_t least) {
    if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) < least) return std::nullopt;
    std::vector<Point> out;
    for (size_t i = 0; i < json_object_array_length(v); ++i) {
        auto xy = Numbers(json_object_array_get_idx(v, i), 2);
        if (!xy) return std::nullopt;
        out.push_back({(*xy)[0], (*xy)[1]});
    }
    return out;
}

json_object* Key(json_object* o, const char* key) {
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

// Lays `c` with coverage `cover` (0..1) over the pixel `p` (straight alpha).
void Over(uint8_t* p, const uint8_t c[4], double cover) {
    const double sa = c[3] / 255.0 * cover, da = p[3] / 255.0, oa = sa + da * (1 - sa);
    if (oa <= 0) return;
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround((c[k] * sa + p[k] * da * (1 - sa)) / oa));
    p[3] = uint8_t(std::lround(oa * 255.0));
}

}  // namespace

bool ParseArtColour(const std::string& text, uint8_t out[4]) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    unsigned v[4] = {0, 0, 0, 255};
    const bool alpha = text.size() == 9;
    for (size_t i = 1; i < text.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    auto byte = [&text](size_t at) { return unsigned(std::stoul(text.substr(at, 2), nullptr, 16)); };
    size_t at = 1;
    if (alpha) {
        v[3] = byte(1);
        at = 3;
    }
    for (int k = 0; k < 3; ++k) v[k] = byte(at + 2 * size_t(k));
    for (int k = 0; k < 4; ++k) out[k] = uint8_t(v[k]);
    return true;
}

bool DrawShapes(json_object* list, int frame, int width, int height, std::vector<uint8_t>& rgba, std::string* problem) {
    if (!json_object_is_type(list, json_type_array)) {
        *problem = "\"shapes\" is not a list";
        return false;
    }
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* o = json_object_array_get_idx(list, i);
        const std::string where = "shape " + std::to_string(i);
        if (!json_object_is_type(o, json_type_object)) {
            *problem = where + " is not an object";
            return false;
        }
        static const char* const kKeys[] = {"circle", "rect", "radius", "polygon", "line", "arc",
                                            "fill",   "stroke", "width", "frames"};
        json_object_object_foreach(o, key, value) {
            (void)value;
            if (std::none_of(std::begin(kKeys), std::end(kKeys), [key](const char* k) { return std::strcmp(k, key) == 0; })) {
                *problem = where + ": unknown key \"" + key + "\"";
                return false;
            }
        }
        KnowAllKeys(o);  // checked above, whichever frames use the shape
        if (json_object* frames = Key(o, "frames")) {
            bool here = false;
            for (size_t k = 0; json_object_is_type(frames, json_type_array) && k < json_object_array_length(frames); ++k)
                here |= json_object_get_int(json_object_array_get_idx(frames, k)) == frame;
            if (!here) continue;
        }
        Shape s;
        bool read = false;
        if (json_object* v = Key(o, "circle")) {
            s.kind = Shape::kCircle;
            if (auto n = Numbers(v, 3)) s.n = *n, read = true;
        } else if (json_object* v = Key(o, "rect")) {
            s.kind = Shape::kRect;
            if (auto n = Numbers(v, 4)) s.n = *n, read = true;
            if (json_object* r = Key(o, "radius")) s.radius = json_object_get_double(r);
        } else if (json_object* v = Key(o, "arc")) {
            s.kind = Shape::kArc;
            if (auto n = Numbers(v, 5)) s.n = *n, read = true;
        } else if (json_object* v = Key(o, "polygon")) {
            s.kind = Shape::kPolygon;
            if (auto p = Points(v, 3)) s.points = *p, read = true;
        } else if (json_object* v = Key(o, "line")) {
            s.kind = Shape::kLine;
            if (auto p = Points(v, 2)) s.points = *p, read = true;
        }
        if (!read) {
            *problem = where + " needs one of circle [cx, cy, r], rect [x, y, w, h], arc [cx, cy, r, from, to], "
                               "polygon (3 or more [x, y]) or line (2 or more [x, y])";
            return false;
        }
        uint8_t fill[4], stroke[4];
        bool hasFill = false, hasStroke = false;
        for (auto [key, colour, has] : {std::tuple{"fill", fill, &hasFill}, std::tuple{"stroke", stroke, &hasStroke}}) {
            json_object* c = Key(o, key);
            if (!c) continue;
            if (!json_object_is_type(c, json_type_string) || !ParseArtColour(json_object_get_string(c), colour)) {
                *problem = where + ": \"" + key + "\" is not a colour \"#RRGGBB\" or \"#AARRGGBB\"";
                return false;
            }
            *has = true;
        }
        if (s.kind == Shape::kLine && hasFill) {
            *problem = where + ": a line has no fill";
            return false;
        }
        if (!hasFill && !hasStroke) {
            *problem = where + " has neither fill nor stroke";
            return false;
        }
        const double half = (Key(o, "width") ? json_object_get_double(Key(o, "width")) : 1.0) / 2.0;
        // A pixel whose centre lies further than its half diagonal from
        // every edge is covered alike at all its samples: the centre decides.
        constexpr double kHalfDiagonal = 0.7072;
        const Bounds b = s.Reach(hasStroke ? half : 0.0);
        const int x0 = std::max(0, int(std::floor(b.left))), x1 = std::min(width, int(std::ceil(b.right)) + 1);
        const int y0 = std::max(0, int(std::floor(b.top))), y1 = std::min(height, int(std::ceil(b.bottom)) + 1);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const Point centre{x + 0.5, y + 0.5};
                int inFill = 0, onStroke = 0;
                const bool fillSure = !hasFill || s.FillEdge(centre) > kHalfDiagonal;
                const double outline = hasStroke ? s.Outline(centre) : 0;
                const bool strokeSure = !hasStroke || std::abs(outline - half) > kHalfDiagonal;
                if (fillSure && hasFill && s.Inside(centre)) inFill = 16;
                if (strokeSure && hasStroke && outline <= half) onStroke = 16;
                if (!fillSure || !strokeSure)
                    for (int sy = 0; sy < 4; ++sy)
                        for (int sx = 0; sx < 4; ++sx) {
                            const Point p{x + (sx + 0.5) / 4.0, y + (sy + 0.5) / 4.0};
                            if (!fillSure && s.Inside(p)) ++inFill;
                            if (!strokeSure && s.Outline(p) <= half) ++onStroke;
                        }
                uint8_t* px = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
                if (inFill) Over(px, fill, inFill / 16.0);
                if (onStroke) Over(px, stroke, onStroke / 16.0);
            }
    }
    return true;
}

}  // namespace kvpack
