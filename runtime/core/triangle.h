#pragma once
// Whether (px, py) lies inside the triangle (x1, y1), (x2, y2), (x3, y3), by
// its barycentric coordinates in double: the edges through the first corner
// count as inside, the opposite edge does not; a degenerate triangle holds
// no point.
inline bool Point_In_Triangle(double px, double py, double x1, double y1, double x2, double y2, double x3, double y3) {
    const double ex = x3 - x1, ey = y3 - y1, fx = x2 - x1, fy = y2 - y1, gx = px - x1, gy = py - y1;
    const double ee = ex * ex + ey * ey, ef = ex * fx + ey * fy, eg = ex * gx + ey * gy;
    const double ff = fx * fx + fy * fy, fg = fx * gx + fy * gy;
    const double det = ee * ff - ef * ef;
    if (det == 0) return false;
    const double inv = 1 / det;
    const double u = (ff * eg - ef * fg) * inv, w = (ee * fg - ef * eg) * inv;
    return u >= 0 && w >= 0 && u + w < 1;
}
