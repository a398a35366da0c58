// STAND-IN: the precise collision tests and the scaled box (see
// sprite_precise_standin.h). The precise collision subject replaces this
// file; until then every test answers the sprite's stand-in answer and the
// scaled box is the plain scaled box.
#include "runtime/draw/sprite_precise_standin.h"

#include <algorithm>
#include <map>
#include <utility>

#include "runtime/draw/sprite.h"

namespace {

// Keys are sprite addresses and are never dereferenced. An answer stays under its address until
// Sprite_ResetPrecise_StandIn clears the map. The function-local static is built on first use, so
// the map exists even if another file asks during static initialisation.
std::map<const CSprite*, bool>& Answers() {
    static std::map<const CSprite*, bool> answers;
    return answers;
}

// Shared tail of the recorded tests: it appends the call, then looks up the answer of `sprite`.
// The answer depends on the sprite alone, never on the arguments.
bool Record(const CSprite* sprite, const char* test, int frame, std::vector<double> args) {
    Sprite_PreciseCalls_StandIn().push_back(PreciseCall{test, frame, std::move(args)});
    return Sprite_PreciseAnswer_StandIn(sprite);
}

std::vector<double> Box(const tagVXRECT& r) { return {r.left, r.top, r.right, r.bottom}; }
// A null box is recorded as four zeros, so the later arguments keep their places: in a "point"
// record px is at index 9 with or without a box.
std::vector<double> Box(const tagVXRECT* r) { return r ? Box(*r) : std::vector<double>{0, 0, 0, 0}; }
// Takes `a` by value and appends to that copy, so nested joins lay out the arguments from left to
// right.
std::vector<double> Join(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

// Returns the live list, not a copy; the next recorded test may reallocate it, so don't hold
// references to its elements across a test.
std::vector<PreciseCall>& Sprite_PreciseCalls_StandIn() {
    static std::vector<PreciseCall> calls;
    return calls;
}

void Sprite_SetPreciseAnswer_StandIn(const CSprite* sprite, bool answer) { Answers()[sprite] = answer; }

bool Sprite_PreciseAnswer_StandIn(const CSprite* sprite) {
    const auto it = Answers().find(sprite);
    // Uses find because operator[] would insert false for an unknown sprite, turning the default
    // answer of true into false.
    return it == Answers().end() || it->second;
}

void Sprite_ResetPrecise_StandIn() {
    Answers().clear();
    Sprite_PreciseCalls_StandIn().clear();
}

// The answer is looked up for this sprite, not for `other`. The record holds 19 values: box 0-3,
// position, scale and angle 4-8, other frame 9, other box 10-13, then the other sprite's position,
// scale and angle 14-18.
bool CSprite::PreciseCollision(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                               float angle, CSprite* other, int otherFrame, const tagVXRECT& otherBox, float ox,
                               float oy, float oxscale, float oyscale, float oangle) {
    // Without a second sprite there is no hit, and the call leaves no record.
    if (!other) return false;
    return Record(this, "sprite", frame,
                  Join(Join(Box(box), {x, y, xscale, yscale, angle, double(otherFrame)}),
                       Join(Box(otherBox), {ox, oy, oxscale, oyscale, oangle})));
}

bool CSprite::PreciseCollisionPoint(int frame, const tagVXRECT* box, int x, int y, float xscale, float yscale,
                                    float angle, float px, float py) {
    // The integer position needs explicit double casts, since int to double is a narrowing
    // conversion inside braces.
    return Record(this, "point", frame, Join(Box(box), {double(x), double(y), xscale, yscale, angle, px, py}));
}

// The query rectangle directly follows the box, at 4-7, which puts position at 8-9, scale at 10-11
// and angle at 12.
bool CSprite::PreciseCollisionRectangle(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                        float angle, const tagVXRECT& rect) {
    return Record(this, "rectangle", frame, Join(Join(Box(box), Box(rect)), {x, y, xscale, yscale, angle}));
}

bool CSprite::PreciseCollisionEllipse(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                      float angle, const tagVXRECT& rect) {
    // Unlike the rectangle test, position comes before the query rectangle here: position 4-5,
    // rectangle 6-9, scale 10-11, angle 12.
    return Record(this, "ellipse", frame,
                  Join(Join(Box(box), {double(x), double(y)}), Join(Box(rect), {xscale, yscale, angle})));
}

bool CSprite::PreciseCollisionLine(int frame, const tagVXRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2) {
    // The line's end points close the record at 9-12, after position, scale and angle.
    return Record(this, "line", frame, Join(Box(box), {x, y, xscale, yscale, angle, x1, y1, x2, y2}));
}

// Has the same 19-value layout as PreciseCollision, so a reader can use the same indices for both;
// the test name tells them apart.
bool CSprite::OrigPreciseCollision(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, CSprite* other, int otherFrame, const tagVXRECT& otherBox, int ox,
                                   int oy, float oxscale, float oyscale, float oangle) {
    if (!other) return false;
    return Record(this, "origsprite", frame,
                  Join(Join(Box(box), {double(x), double(y), xscale, yscale, angle, double(otherFrame)}),
                       Join(Box(otherBox), {double(ox), double(oy), oxscale, oyscale, oangle})));
}

bool CSprite::OrigPreciseCollisionPoint(int frame, const tagVXRECT* box, int x, int y, float xscale, float yscale,
                                        float angle, int px, int py) {
    return Record(this, "origpoint", frame,
                  Join(Box(box), {double(x), double(y), xscale, yscale, angle, double(px), double(py)}));
}

bool CSprite::OrigPreciseCollisionRectangle(int frame, const tagVXRECT& box, int x, int y, const tagVXRECT& rect,
                                            float xscale, float yscale, float angle) {
    // The rectangle precedes scale in this parameter list, yet the record keeps the order used by
    // PreciseCollisionRectangle.
    return Record(this, "origrectangle", frame,
                  Join(Join(Box(box), Box(rect)), {double(x), double(y), xscale, yscale, angle}));
}

bool CSprite::OrigPreciseCollisionLine(int frame, const tagVXRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, int x1, int y1, int x2, int y2) {
    return Record(
        this, "origline", frame,
        Join(Box(box), {double(x), double(y), xscale, yscale, angle, double(x1), double(y1), double(x2), double(y2)}));
}

// The tilemap tests add nothing to the record. This one answers for the tileset sprite, whereas
// the rectangle, ellipse and line forms below answer for the sprite they are called on.
bool CSprite::PreciseCollisionTilemap(int, const tagVXRECT&, float, float, float, float, float, const ColVertPos&,
                                      const ColVertTex&, const uint8_t*, CSprite* tileset) {
    return Sprite_PreciseAnswer_StandIn(tileset);
}
bool CSprite::PreciseCollisionTilemapRect(const uint8_t*, const ColVertPos&, const ColVertTex&, float, float, float,
                                          float) {
    return Sprite_PreciseAnswer_StandIn(this);
}
bool CSprite::CollisionTilemapEllipse(const ColVertPos&, float, float, float, float) { return true; }
bool CSprite::PreciseCollisionTilemapEllipse(const uint8_t*, const ColVertPos&, const ColVertTex&, float, float, float,
                                             float) {
    return Sprite_PreciseAnswer_StandIn(this);
}
bool CSprite::CollisionTilemapLine(const ColVertPos&, float, float, float, float) { return true; }
bool CSprite::PreciseCollisionTilemapLine(const uint8_t*, const ColVertPos&, const ColVertTex&, float, float, float,
                                          float) {
    return Sprite_PreciseAnswer_StandIn(this);
}

// Reports no slot and leaves the caller's list untouched.
bool CSprite::GetSkeletonSlotsAtPoint(CInstance*, float, float, CDS_List*) { return false; }

// The stand-in box: the whole frame stretched (nine-slice borders not kept),
// compatibility mode making right and bottom inclusive.
void CSprite::GetScaledBoundingBox(float xscale, float yscale, float& left, float& top, float& right,
                                   float& bottom) const {
    // With origin 16,16, size 32x32 and scale 2, left is -32 and right is -32 + 64 = 32. A
    // negative scale gives swapped edges, which are not reordered: at xscale -1 left is 16 and
    // right is -16.
    left = -float(m_xOrigin) * xscale;
    top = -float(m_yOrigin) * yscale;
    right = left + float(m_width) * xscale;
    bottom = top + float(m_height) * yscale;
    // The pixel comes off after scaling, so it is one whole unit at any scale: the right edge of
    // 32 above becomes 31.
    if (g_Collision_Compatibility_Mode) {
        right -= 1;
        bottom -= 1;
    }
}
