// STAND-IN for the sprites subject (see instance_sprite_standin.h).
#include "runtime/game/instance_sprite_standin.h"

#include <utility>

#include "runtime/game/game_options.h"

namespace gamedata {

std::vector<CSprite*> g_SpriteSlots_StandIn;

bool Sprite_Exists(int index) { return Sprite_Data(index) != nullptr; }

const char* Sprite_Name(int index) {
    CSprite* sprite = Sprite_Data(index);
    return sprite ? sprite->m_name.c_str() : nullptr;
}

int CountSprites() { return int(g_SpriteSlots_StandIn.size()); }

int Sprite_Add_StandIn(const CSprite& sprite) {
    g_SpriteSlots_StandIn.push_back(new CSprite(sprite));
    return int(g_SpriteSlots_StandIn.size()) - 1;
}

void Sprite_Clear_StandIn() {
    for (CSprite* s : g_SpriteSlots_StandIn) delete s;
    g_SpriteSlots_StandIn.clear();
    Sprite_PreciseCalls_StandIn().clear();
}

std::vector<PreciseCall>& Sprite_PreciseCalls_StandIn() {
    static std::vector<PreciseCall> calls;
    return calls;
}

void CSprite::GetScaledBoundingBox(float xscale, float yscale, float& left, float& top, float& right,
                                   float& bottom) const {
    left = -float(m_xOrigin) * xscale;
    top = -float(m_yOrigin) * yscale;
    right = left + float(m_width) * xscale;
    bottom = top + float(m_height) * yscale;
    if (g_Options.collisionCompatibility) {
        right -= 1;
        bottom -= 1;
    }
}

bool CSprite::Record(const char* test, int frame, std::vector<double> args) {
    Sprite_PreciseCalls_StandIn().push_back(PreciseCall{test, frame, std::move(args)});
    return m_preciseAnswer;
}

namespace {
std::vector<double> Box(const SSpriteRect& r) { return {r.left, r.top, r.right, r.bottom}; }
std::vector<double> Join(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
}  // namespace

bool CSprite::PreciseCollisionPoint(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale,
                                    float angle, float px, float py) {
    return Record("point", frame, Join(Box(box), {double(x), double(y), xscale, yscale, angle, px, py}));
}

bool CSprite::PreciseCollisionRectangle(int frame, const SSpriteRect& box, const SSpriteRect& rect, float x, float y,
                                        float xscale, float yscale, float angle) {
    return Record("rectangle", frame, Join(Join(Box(box), Box(rect)), {x, y, xscale, yscale, angle}));
}

bool CSprite::PreciseCollisionEllipse(int frame, const SSpriteRect& box, int x, int y, const SSpriteRect& rect,
                                      float xscale, float yscale, float angle) {
    return Record("ellipse", frame,
                  Join(Join(Box(box), {double(x), double(y)}), Join(Box(rect), {xscale, yscale, angle})));
}

bool CSprite::PreciseCollisionLine(int frame, const SSpriteRect& box, float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2) {
    return Record("line", frame, Join(Box(box), {x, y, xscale, yscale, angle, x1, y1, x2, y2}));
}

bool CSprite::PreciseCollision(int frame, const SSpriteRect& box, float x, float y, float xscale, float yscale,
                               float angle, CSprite*, int otherFrame, const SSpriteRect& otherBox, float ox, float oy,
                               float oxscale, float oyscale, float oangle) {
    return Record("sprite", frame,
                  Join(Join(Box(box), {x, y, xscale, yscale, angle, double(otherFrame)}),
                       Join(Box(otherBox), {ox, oy, oxscale, oyscale, oangle})));
}

bool CSprite::OrigPreciseCollisionPoint(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale,
                                        float angle, int px, int py) {
    return Record("origpoint", frame,
                  Join(Box(box), {double(x), double(y), xscale, yscale, angle, double(px), double(py)}));
}

bool CSprite::OrigPreciseCollisionRectangle(int frame, const SSpriteRect& box, const SSpriteRect& rect, int x, int y,
                                            float xscale, float yscale, float angle) {
    return Record("origrectangle", frame,
                  Join(Join(Box(box), Box(rect)), {double(x), double(y), xscale, yscale, angle}));
}

bool CSprite::OrigPreciseCollisionLine(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale,
                                       float angle, int x1, int y1, int x2, int y2) {
    return Record(
        "origline", frame,
        Join(Box(box), {double(x), double(y), xscale, yscale, angle, double(x1), double(y1), double(x2), double(y2)}));
}

bool CSprite::OrigPreciseCollision(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale,
                                   float angle, CSprite*, int otherFrame, const SSpriteRect& otherBox, int ox, int oy,
                                   float oxscale, float oyscale, float oangle) {
    return Record("origsprite", frame,
                  Join(Join(Box(box), {double(x), double(y), xscale, yscale, angle, double(otherFrame)}),
                       Join(Box(otherBox), {double(ox), double(oy), oxscale, oyscale, oangle})));
}

}  // namespace gamedata
