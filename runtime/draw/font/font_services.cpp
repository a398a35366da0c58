// The sprite table and sprite drawing behind sprite fonts, and the font
// table behind deleted script texture groups.
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/rect.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/texture_groups.h"

namespace {

// Null for an index with no sprite. The functions below go through it, so a font may outlive its
// sprite.
CSprite* LiveSprite(int sprite) { return Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr; }

// A bitmap or skeleton sprite without its first page entry has no frame
// images; vector kinds count their frames.
int SpriteFontFrames(int sprite) {
    const CSprite* s = LiveSprite(sprite);
    if (s == nullptr) return 0;
    if (s->m_type == SPRITE_TYPE_SWF || s->m_type == SPRITE_TYPE_VECTOR) return s->m_numFrames;
    if (s->m_ppTPE == nullptr || s->m_numTPE <= 0 || s->m_ppTPE[0] == nullptr) return 0;
    return s->m_numFrames;
}

// For a missing sprite *left and *right are not written, so the caller must set them beforehand.
void SpriteFrameEdges(int sprite, int frame, float* left, float* right) {
    CSprite* s = LiveSprite(sprite);
    if (s == nullptr) return;
    tagVXRECT box{};
    s->GetBoundingBoxImg(&box, frame);
    *left = box.left;
    *right = box.right;
}

}  // namespace

// Fills the two tables through which the font code reaches sprites and the texture groups reach
// fonts. It must run before sprite fonts are added by first character: SpriteMap gives an empty
// map while `exists` or `frames` is unset.
void Font_InstallServices() {
    SFontSpriteServices& s = g_FontSpriteServices;
    s.exists = [](int sprite) { return Sprite_Exists(sprite); };
    s.name = [](int sprite) -> const char* {
        const CSprite* sp = LiveSprite(sprite);
        return sp ? sp->m_pName : nullptr;
    };
    s.frames = SpriteFontFrames;
    s.width = [](int sprite) { return LiveSprite(sprite) ? LiveSprite(sprite)->m_width : 0; };
    s.height = [](int sprite) { return LiveSprite(sprite) ? LiveSprite(sprite)->m_height : 0; };
    s.frameEdges = SpriteFrameEdges;
    // Like frameEdges, this leaves the outputs alone when the sprite is gone.
    s.origin = [](int sprite, float* x, float* y) {
        if (const CSprite* sp = LiveSprite(sprite)) {
            *x = float(sp->m_xOrigin);
            *y = float(sp->m_yOrigin);
        }
    };
    s.draw = [](int sprite, int frame, float x, float y, float xs, float ys, float angle, uint32_t colour,
                float alpha) {
        if (CSprite* sp = LiveSprite(sprite)) sp->Draw(float(frame), x, y, xs, ys, angle, colour, alpha);
    };
    // Draws the frame's whole area, from 0, 0 to the sprite's width and height, and passes the
    // four colours on in the same order.
    s.drawGeneral = [](int sprite, int frame, float x, float y, float xs, float ys, float angle, uint32_t c1,
                       uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
        if (CSprite* sp = LiveSprite(sprite))
            sp->DrawGeneral(float(frame), 0, 0, float(sp->m_width), float(sp->m_height), x, y, xs, ys, angle, c1, c2,
                            c3, c4, alpha);
    };

    // The texture groups can ask how many fonts came from the game data, put one of those back, or
    // delete any font by index. The lambda drops the result of Font_Delete.
    g_TextureGroupFontHooks.originalCount = Font_Original_Number;
    g_TextureGroupFontHooks.resetToOriginal = Font_Reset_to_Original;
    g_TextureGroupFontHooks.remove = [](int index) { Font_Delete(index); };
}
