#pragma once
// STAND-IN for the sprites subject: the facts of a sprite that instances read
// (bounding box, origin, frames, collision mask kind, nine-slice, frame
// sequence) in a small table that tests and the game fill, and the precise
// collision tests with the sprite subject's signatures. The precise tests
// have no masks to read yet: each records its call (PreciseCall) and answers
// what the sprite's m_preciseAnswer says, so callers can be checked for the
// arguments they pass. The sprites subject replaces this file.
#include <cstdint>
#include <string>
#include <vector>

namespace gamedata {

// Collision mask kinds.
enum : int {
    SPRITE_MASK_BOX = 0,
    SPRITE_MASK_PRECISE = 1,
    SPRITE_MASK_ROTATED_RECT = 2,
    SPRITE_MASK_SKELETON = 3,
};
constexpr int SPRITE_TYPE_SKELETON = 2;

// A keyframe of a sprite's frames track: the frame it shows and its length.
struct SSpriteFrameKey {
    float frame, length;
};

// Axis-aligned rectangle with float edges (precise-test arguments).
struct SSpriteRect {
    float left, top, right, bottom;
};

// One precise test as called: which, the frame, the positions and the rest
// of the arguments in signature order.
struct PreciseCall {
    std::string test;  // "point", "rectangle", "ellipse", "line", "sprite", or "orig..." for the legacy forms
    int frame = 0;
    std::vector<double> args;
};

class CSprite {
public:
    // Box relative to the instance position for xscale, yscale: nine-slice
    // borders unscaled (the whole frame stretched), compatibility mode
    // making right and bottom inclusive.
    void GetScaledBoundingBox(float xscale, float yscale, float& left, float& top, float& right, float& bottom) const;

    bool PreciseCollisionPoint(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale, float angle,
                               float px, float py);
    bool PreciseCollisionRectangle(int frame, const SSpriteRect& box, const SSpriteRect& rect, float x, float y,
                                   float xscale, float yscale, float angle);
    bool PreciseCollisionEllipse(int frame, const SSpriteRect& box, int x, int y, const SSpriteRect& rect, float xscale,
                                 float yscale, float angle);
    bool PreciseCollisionLine(int frame, const SSpriteRect& box, float x, float y, float xscale, float yscale,
                              float angle, float x1, float y1, float x2, float y2);
    bool PreciseCollision(int frame, const SSpriteRect& box, float x, float y, float xscale, float yscale, float angle,
                          CSprite* other, int otherFrame, const SSpriteRect& otherBox, float ox, float oy,
                          float oxscale, float oyscale, float oangle);
    bool OrigPreciseCollisionPoint(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale,
                                   float angle, int px, int py);
    bool OrigPreciseCollisionRectangle(int frame, const SSpriteRect& box, const SSpriteRect& rect, int x, int y,
                                       float xscale, float yscale, float angle);
    bool OrigPreciseCollisionLine(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale,
                                  float angle, int x1, int y1, int x2, int y2);
    bool OrigPreciseCollision(int frame, const SSpriteRect& box, int x, int y, float xscale, float yscale, float angle,
                              CSprite* other, int otherFrame, const SSpriteRect& otherBox, int ox, int oy,
                              float oxscale, float oyscale, float oangle);

    std::string m_name;
    int m_width = 0, m_height = 0;
    float m_bboxLeft = 0, m_bboxTop = 0, m_bboxRight = 0, m_bboxBottom = 0;  // inclusive pixel rows and columns
    int m_xOrigin = 0, m_yOrigin = 0;
    int m_numb = 1;  // frames
    int m_spriteType = 0;
    int m_maskKind = SPRITE_MASK_BOX;
    bool m_nineSliceEnabled = false;
    std::vector<SSpriteFrameKey> m_frameKeys;  // frames track keyframes; empty: plain frames
    // Animation rate: frames per game frame (type 1) or per second (type 0).
    // The sprite's frame sequence plays at the same rate.
    float m_playbackSpeed = 1;
    int m_playbackSpeedType = 1;
    void* m_pSkeleton = nullptr;  // skeleton data; none until skeletons
    bool m_preciseAnswer = true;  // what the precise tests answer

private:
    bool Record(const char* test, int frame, std::vector<double> args);
};

// The sprite table: slot i holds sprite i (owned).
extern std::vector<CSprite*> g_SpriteSlots_StandIn;
inline CSprite* Sprite_Data(int index) {
    return index >= 0 && size_t(index) < g_SpriteSlots_StandIn.size() ? g_SpriteSlots_StandIn[size_t(index)] : nullptr;
}
bool Sprite_Exists(int index);
const char* Sprite_Name(int index);
int CountSprites();
// Adds a copy of `sprite` at the end; its index.
int Sprite_Add_StandIn(const CSprite& sprite);
void Sprite_Clear_StandIn();
// The precise tests called since the last clear, in order.
std::vector<PreciseCall>& Sprite_PreciseCalls_StandIn();

}  // namespace gamedata
