#include "runtime/draw/scene/sprite_draw_functions.h"

#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/primitives.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/skeleton/skeleton_sprite.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;

// Which refusal texts a member raises (F1 step 4) and what a missing sprite
// says.
enum EMissing { kMissingUnable, kMissingNonExisting, kMissingSilent };
struct SMember {
    const char* name;
    bool refuseVector;
    bool refuseSkeleton;
    EMissing missing;
};

constexpr SMember kDrawSprite{"draw_sprite", false, false, kMissingUnable};
constexpr SMember kDrawSpriteExt{"draw_sprite_ext", false, false, kMissingUnable};
constexpr SMember kDrawSpritePos{"draw_sprite_pos", true, true, kMissingNonExisting};
constexpr SMember kDrawSpritePart{"draw_sprite_part", true, true, kMissingSilent};
constexpr SMember kDrawSpritePartExt{"draw_sprite_part_ext", true, true, kMissingSilent};
constexpr SMember kDrawSpriteGeneral{"draw_sprite_general", true, true, kMissingSilent};
constexpr SMember kDrawSpriteStretched{"draw_sprite_stretched", false, true, kMissingUnable};
constexpr SMember kDrawSpriteStretchedExt{"draw_sprite_stretched_ext", false, true, kMissingUnable};
constexpr SMember kDrawSpriteTiled{"draw_sprite_tiled", false, true, kMissingUnable};
constexpr SMember kDrawSpriteTiledExt{"draw_sprite_tiled_ext", false, true, kMissingUnable};

bool IsInstance(CInstance* self) { return VXIsInstance(self); }

// The sprite in a slot of the sprite table, null for none.
CSprite* SpriteAt(int index) {
    return index >= 0 && index < g_NumberOfSprites && size_t(index) < g_SpriteItems.size() ? g_SpriteItems[size_t(index)]
                                                                                        : nullptr;
}

// F1: the subimage, then the sprite; null after an error or for a refused
// kind.
CSprite* Prologue(const SMember& member, CInstance* self, RValue* args, float* subimage, int* index = nullptr) {
    *subimage = VXGetFloat(args, 1);
    if (IsInstance(self) && *subimage < 0) *subimage = self->GetImageIndex();
    const int sprite = VXGetRef(args, 0, kSpriteRefTag, g_NumberOfSprites, reinterpret_cast<void**>(g_SpriteItems.data()));
    if (index != nullptr) *index = sprite;
    CSprite* s = SpriteAt(sprite);
    if (s == nullptr) {
        if (member.missing == kMissingUnable)
            VXError("Unable to render sprite %d\n", sprite);
        else if (member.missing == kMissingNonExisting)
            VXErrorC("Trying to draw non-existing sprite.");
        return nullptr;
    }
    if (member.refuseVector && (s->m_type == SPRITE_TYPE_SWF || s->m_type == SPRITE_TYPE_VECTOR)) {
        VXError("%s: not supported for vector sprites", member.name);
        return nullptr;
    }
    if (member.refuseSkeleton && s->m_type == SPRITE_TYPE_SKELETON) {
        VXError("%s: not supported for skeleton based sprites", member.name);
        return nullptr;
    }
    return s;
}

// The skeleton draw instance for drawing `sprite` from `self`: self when it
// is an instance showing that sprite, else none.
CInstance* DrawInstanceFor(CInstance* self, int sprite) {
    return IsInstance(self) && self->i_spriteindex == sprite ? self : nullptr;
}

void DrawExt(CSprite* s, CInstance* drawInstance, float subimage, float x, float y, float xscale, float yscale,
             float angle, uint32_t colour, float alpha) {
    CInstance* saved = CSkeletonSprite::ms_drawInstance;
    CSkeletonSprite::ms_drawInstance = drawInstance;
    s->Draw(subimage, x, y, xscale, yscale, angle, colour, alpha);
    CSkeletonSprite::ms_drawInstance = saved;
}

// The direct forms' frame and sprite; null after an error.
CSprite* FastSprite(CInstance* self, int sprite, double* subimage, const char* caller) {
    if (*subimage < 0) {
        if (!IsInstance(self)) {
            VXError("%s() can only be called with a negative index from an instance\n", caller);
            return nullptr;
        }
        *subimage = self->GetImageIndex();
    }
    CSprite* s = SpriteAt(sprite);
    if (s == nullptr) VXError("Unable to render sprite %d\n", sprite);
    return s;
}

void DrawSelf(CInstance* self) {
    if (!IsInstance(self)) {
        VXErrorC("draw_self() can only be called from an instance\n");
        return;
    }
    CSprite* s = SpriteAt(self->i_spriteindex);
    if (s == nullptr) return;
    const float frame = self->GetImageIndex() + self->i_frameWrapTotal;
    self->i_frameWrapTotal = 0;
    CSkeletonSprite::ms_drawInstance = self;
    s->Draw(frame, self->i_x, self->i_y, self->i_imagescalex, self->i_imagescaley, self->i_imageangle,
            self->i_imageblend, self->i_imagealpha);
    CSkeletonSprite::ms_drawInstance = nullptr;
}

void DrawTiled(const SMember& member, CInstance* self, RValue* args, bool ext) {
    rooms::CRoom* room = rooms::Run_Room;
    if (room == nullptr) return;
    float subimage;
    CSprite* s = Prologue(member, self, args, &subimage);
    if (s == nullptr) return;
    const float x = VXGetFloat(args, 2), y = VXGetFloat(args, 3);
    float xscale = 1, yscale = 1, alpha = GR_Draw_Get_Alpha();
    uint32_t colour = kWhite;
    if (ext) {
        xscale = VXGetFloat(args, 4);
        yscale = VXGetFloat(args, 5);
        colour = uint32_t(VXGetInt32(args, 6));
        alpha = VXGetFloat(args, 7);
    }
    s->DrawTiled(subimage, x, y, xscale, yscale, true, true, 0, 0, float(room->m_width), float(room->m_height),
                 colour, alpha);
}

}  // namespace

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSprite, self, args, &subimage);
    if (s == nullptr) return;
    const float x = VXGetFloat(args, 2), y = VXGetFloat(args, 3);
    s->DrawSimple(subimage, x, y);
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    int index;
    CSprite* s = Prologue(kDrawSpriteExt, self, args, &subimage, &index);
    if (s == nullptr) return;
    const float x = VXGetFloat(args, 2), y = VXGetFloat(args, 3), xscale = VXGetFloat(args, 4),
                yscale = VXGetFloat(args, 5), angle = VXGetFloat(args, 6);
    const uint32_t colour = uint32_t(VXGetInt32(args, 7));
    const float alpha = VXGetFloat(args, 8);
    DrawExt(s, DrawInstanceFor(self, index), subimage, x, y, xscale, yscale, angle, colour, alpha);
}

void F_DrawSpritePos(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSpritePos, self, args, &subimage);
    if (s == nullptr) return;
    float c[8];
    for (int i = 0; i < 8; ++i) c[i] = VXGetFloat(args, 2 + i);
    const float alpha = VXGetFloat(args, 10);
    s->DrawPos(subimage, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0xFFFFFFFFu, alpha);
}

void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSpritePart, self, args, &subimage);
    if (s == nullptr) return;
    float v[6];
    for (int i = 0; i < 6; ++i) v[i] = VXGetFloat(args, 2 + i);
    s->DrawPart(subimage, v[0], v[1], v[2], v[3], v[4], v[5], 1, 1, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSpritePartExt, self, args, &subimage);
    if (s == nullptr) return;
    float v[8];
    for (int i = 0; i < 8; ++i) v[i] = VXGetFloat(args, 2 + i);
    const uint32_t colour = uint32_t(VXGetInt32(args, 10));
    const float alpha = VXGetFloat(args, 11);
    s->DrawPart(subimage, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], colour, alpha);
}

void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSpriteGeneral, self, args, &subimage);
    if (s == nullptr) return;
    float v[9];
    for (int i = 0; i < 9; ++i) v[i] = VXGetFloat(args, 2 + i);
    uint32_t colours[4];
    for (int i = 0; i < 4; ++i) colours[i] = uint32_t(VXGetInt32(args, 11 + i));
    const float alpha = VXGetFloat(args, 15);
    s->DrawGeneral(subimage, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], colours[0], colours[1],
                   colours[2], colours[3], alpha);
}

void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSpriteStretched, self, args, &subimage);
    if (s == nullptr) return;
    const float x = VXGetFloat(args, 2), y = VXGetFloat(args, 3), w = VXGetFloat(args, 4), h = VXGetFloat(args, 5);
    s->DrawStretched(subimage, x, y, w, h, kWhite, GR_Draw_Get_Alpha());
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    float subimage;
    CSprite* s = Prologue(kDrawSpriteStretchedExt, self, args, &subimage);
    if (s == nullptr) return;
    const float x = VXGetFloat(args, 2), y = VXGetFloat(args, 3), w = VXGetFloat(args, 4), h = VXGetFloat(args, 5);
    const uint32_t colour = uint32_t(VXGetInt32(args, 6));
    const float alpha = VXGetFloat(args, 7);
    s->DrawStretched(subimage, x, y, w, h, colour, alpha);
}

void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    DrawTiled(kDrawSpriteTiled, self, args, false);
}

void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    DrawTiled(kDrawSpriteTiledExt, self, args, true);
}

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*) { DrawSelf(self); }

void VXKVL_draw_sprite(CInstance* self, int sprite, double subimage, double x, double y) {
    if (CSprite* s = FastSprite(self, sprite, &subimage, "draw_sprite"))
        s->DrawSimple(float(subimage), float(x), float(y));
}

void VXKVL_draw_sprite_ext(CInstance* self, int sprite, double subimage, double x, double y, double xscale,
                           double yscale, double rotation, uint32_t colour, double alpha) {
    if (CSprite* s = FastSprite(self, sprite, &subimage, "draw_sprite_ext"))
        DrawExt(s, DrawInstanceFor(self, sprite), float(subimage), float(x), float(y), float(xscale), float(yscale),
                float(rotation), colour & 0xFFFFFFu, float(alpha));
}

void VXKVL_draw_sprite_part(CInstance* self, int sprite, double subimage, double left, double top, double width,
                            double height, double x, double y) {
    if (CSprite* s = FastSprite(self, sprite, &subimage, "draw_sprite_part"))
        s->DrawPart(float(subimage), float(left), float(top), float(width), float(height), float(x), float(y), 1, 1,
                    kWhite, GR_Draw_Get_Alpha());
}

void VXKVL_draw_self(CInstance* self) { DrawSelf(self); }
