#pragma once
// The sprite drawing built-ins (draw_self and the draw_sprite family) and
// the direct forms compiled code calls. The graphics registration table
// registers the built-ins; each has the built-in shape.
//
//  F1. The built-ins read the subimage first: negative from an instance is
//      the instance's current frame, from anything else it is passed on.
//      Then the sprite (a checked sprite reference), then the rest.
//  F2. Errors are script errors; after one nothing is drawn and the skeleton
//      draw instance is unchanged.
//  F3. The tiled members do nothing at all (no argument read) while no room
//      runs; otherwise they tile over the whole room.
#include <cstdint>

class CInstance;
struct RValue;

inline constexpr int kSpriteRefTag = 0x1000001;

#define SPRITE_DRAW_FN(name)                                                                          \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)
SPRITE_DRAW_FN(F_DrawSprite);            // draw_sprite, 4
SPRITE_DRAW_FN(F_DrawSpriteExt);         // draw_sprite_ext, 9
SPRITE_DRAW_FN(F_DrawSpritePos);         // draw_sprite_pos, 11
SPRITE_DRAW_FN(F_DrawSpritePart);        // draw_sprite_part, 8
SPRITE_DRAW_FN(F_DrawSpritePartExt);     // draw_sprite_part_ext, 12
SPRITE_DRAW_FN(F_DrawSpriteGeneral);     // draw_sprite_general, 16
SPRITE_DRAW_FN(F_DrawSpriteStretched);   // draw_sprite_stretched, 6
SPRITE_DRAW_FN(F_DrawSpriteStretchedExt);  // draw_sprite_stretched_ext, 8
SPRITE_DRAW_FN(F_DrawSpriteTiled);       // draw_sprite_tiled, 4
SPRITE_DRAW_FN(F_DrawSpriteTiledExt);    // draw_sprite_tiled_ext, 8
SPRITE_DRAW_FN(F_DrawSelf);              // draw_self, 0
#undef SPRITE_DRAW_FN

// Direct forms: the calling instance first, the sprite as a plain index.
void VXKVL_draw_sprite(CInstance* self, int sprite, double subimage, double x, double y);
// The colour is masked to 24 bits.
void VXKVL_draw_sprite_ext(CInstance* self, int sprite, double subimage, double x, double y, double xscale,
                           double yscale, double rotation, uint32_t colour, double alpha);
void VXKVL_draw_sprite_part(CInstance* self, int sprite, double subimage, double left, double top, double width,
                            double height, double x, double y);
void VXKVL_draw_self(CInstance* self);
