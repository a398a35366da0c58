// Layer drawing for one pass of the running room.
#include "runtime/draw/scene/layer_draw.h"

#include <algorithm>
#include <cstring>

#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/sequence_draw.h"
#include "runtime/draw/scene/text_item_draw.h"
#include "runtime/draw/scene/tilemap_draw.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_draw.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/value.h"
#include "runtime/skeleton/skeleton_sprite.h"

using namespace rooms;

namespace {

// Marked for destruction, deactivated, being destroyed (a destroy a rollback
// game keeps until its frame is confirmed).
constexpr uint32_t kNotDrawable = INSTANCE_FLAG_MARKED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_ROLLBACK_DESTROY;
constexpr vxMatrix kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Both bits have to be set for a layer to leave the instance to its sequence; with just one of
// them it is still drawn here.
constexpr uint32_t kSequenceDrawn = INSTANCE_FLAG_SEQUENCE_DRIVEN | INSTANCE_FLAG_DRAWN_BY_SEQUENCE;

// Copies the current event's identity when constructed and puts it back when destroyed, so an
// early return from a caller restores it too, and a script run from inside another event leaves
// that event's values intact.
struct SEventScope {
    int object = gamedata::Current_Object, type = gamedata::Current_Event_Type,
        number = gamedata::Current_Event_Number;
    ~SEventScope() {
        gamedata::Current_Object = object;
        gamedata::Current_Event_Type = type;
        gamedata::Current_Event_Number = number;
    }
};

// The whole target in one colour: a strip over clip space at depth 1.
void FillTarget(uint32_t blend, float alpha) {
    vxMatrix saved[3];
    const eMatrix kinds[3] = {eMT_World, eMT_View, eMT_Projection};
    // With all three matrices at identity the corners below are already clip-space positions, so
    // the strip covers the whole viewport whatever camera is active.
    for (int i = 0; i < 3; ++i) {
        Graphics::GetMatrix(kinds[i], saved[i].m);
        Graphics::SetMatrix(kinds[i], kIdentity.m);
    }
    g_States.SaveStates();
    // The strip has to survive whichever way its triangles wind, and fog must not tint a fill that
    // sits at the far depth.
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_FogEnable, 0);
    // Clamped after the conversion to int: 0.5 gives 127, and 1.5 gives 382, held to 255. The top
    // byte of the blend is dropped, so opacity comes from alpha alone.
    const uint32_t a = uint32_t(std::clamp(int(alpha * 255.0f), 0, 255));
    const uint32_t colour = (blend & 0xFFFFFF) | a << 24;
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // A user shader may sample a texture and read texture coordinates, so it gets the blank
    // texture and coordinates running from 0 to 1 across the target. Otherwise position and colour
    // are enough.
    if (g_ActiveUserShader != nullptr && g_pBlankTexture != nullptr) {
        struct V24 {
            float x, y, z;
            uint32_t colour;
            float u, v;
        };
        auto* v = static_cast<V24*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, g_pBlankTexture, sizeof(V24), 4));
        for (int i = 0; i < 4; ++i)
            v[i] = {corners[i][0], corners[i][1], 1, colour, (corners[i][0] + 1) / 2, (corners[i][1] + 1) / 2};
    } else {
        struct V16 {
            float x, y, z;
            uint32_t colour;
        };
        auto* v = static_cast<V16*>(Graphics::AllocVerts(PT_TRIANGLESTRIP, nullptr, sizeof(V16), 4));
        for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 1, colour};
    }
    // The strip is only batched so far. It has to be sent while the identity matrices and the
    // changed states still hold, or it would be drawn with the restored ones.
    Graphics::Flush();
    for (int i = 0; i < 3; ++i) Graphics::SetMatrix(kinds[i], saved[i].m);
    g_States.RestoreStates(true);
}

void DrawLayerBackgroundElement(const tagVXRECT& rect, const CLayer* layer, const CLayerBackgroundElement* e) {
    const CBackKV2* b = e->m_pBackground;
    if (b == nullptr || !b->visible) return;
    // A background without a sprite is a plain colour: it covers the whole target and takes no
    // account of layer offset, scale or tiling.
    CSprite* sprite = Sprite_Data(b->index);
    if (sprite == nullptr) {
        FillTarget(b->blend, b->alpha);
        return;
    }
    float sx = b->xscale, sy = b->yscale;
    // Stretching replaces the background's own scale with room size over sprite size: a 683 wide
    // sprite in a 1366 wide room gets 2. A sprite with a zero dimension keeps its own scale, which
    // avoids dividing by zero.
    if (b->stretch && Run_Room && sprite->m_width > 0 && sprite->m_height > 0) {
        sx = float(Run_Room->m_width) / float(sprite->m_width);
        sy = float(Run_Room->m_height) / float(sprite->m_height);
    }
    // A background cannot lay a nine-slice out over its tiles; the tiled
    // draw below refuses such a sprite too when errors are only recorded.
    if (sprite->m_pNineSlice != nullptr && sprite->NineSliceEnabled())
        VXError("Background can't draw sprites that have nine-slice drawing enabled\n");
    // The origin counts as (0, 0) for a background.
    const int32_t ox = sprite->m_xOrigin, oy = sprite->m_yOrigin;
    // The origin belongs to the sprite record that other draws use as well, so it is zeroed just
    // for this call and put back straight after.
    sprite->m_xOrigin = sprite->m_yOrigin = 0;
    // The image index is cut to a whole frame first. The tiling area is the culling rectangle,
    // passed as position and size.
    sprite->DrawTiled(float(int32_t(b->imageIndex)), layer->m_xoffset, layer->m_yoffset, sx, sy, b->htiled, b->vtiled,
                      rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, b->blend & 0xFFFFFF,
                      b->alpha);
    sprite->m_xOrigin = ox;
    sprite->m_yOrigin = oy;
}

// True when it drew nothing because the instance is deactivated.
bool DrawLayerInstanceElement(const tagVXRECT&, const CLayer*, const CLayerInstanceElement* e) {
    CInstance* inst = e->m_pInstance;
    if (inst == nullptr) return false;
    if (!InstanceDrawable(inst) || (inst->m_Instflags & kSequenceDrawn) == kSequenceDrawn)
        return (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0;
    DrawInstanceBody(inst);
    return false;
}

}  // namespace

// A draw event (8, 0) on the object or inherited by it replaces the default drawing altogether;
// the sprite is drawn just when there is none. Visibility is not tested here, so callers check
// InstanceDrawable first, as DrawLayerInstanceElement does.
void DrawInstanceBody(CInstance* inst) {
    const gamedata::CObjectKV* object = inst->m_pObject;
    if (object != nullptr && object->HasEventRecursive(8, 0)) {
        // Set for the length of the event only, so skeleton code can tell which instance is
        // drawing; it must be null again before anything else draws.
        CSkeletonSprite::ms_drawInstance = inst;
        gamedata::Perform_Event(inst, inst, 8, 0);
        CSkeletonSprite::ms_drawInstance = nullptr;
        return;
    }
    CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite == nullptr) return;
    if (inst->m_Instflags & INSTANCE_FLAG_PLAIN_DRAW)
        sprite->DrawSimple(inst);
    else
        sprite->Draw(inst);
}

namespace {

void DrawLayerSpriteElement(const tagVXRECT&, const CLayer* layer, const CLayerSpriteElement* e) {
    CSprite* sprite = Sprite_Data(e->m_spriteIndex);
    if (sprite == nullptr) return;
    // Tiling on either axis takes this route, which has no rotation: m_imageAngle counts only in
    // the plain draw below.
    if (e->m_tileH || e->m_tileV) {
        sprite->DrawTiled(e->m_imageIndex, e->m_x + layer->m_xoffset, e->m_y + layer->m_yoffset, e->m_imageScaleX,
                          e->m_imageScaleY, e->m_tileH, e->m_tileV, e->m_tileArea[0], e->m_tileArea[1],
                          e->m_tileArea[2], e->m_tileArea[3], e->m_imageBlend, e->m_imageAlpha);
        return;
    }
    sprite->Draw(e->m_imageIndex, e->m_x + layer->m_xoffset, e->m_y + layer->m_yoffset, e->m_imageScaleX,
                 e->m_imageScaleY, e->m_imageAngle, e->m_imageBlend, e->m_imageAlpha);
}

// A part of frame 0 of a sprite at the tile's own position (culled there)
// plus the layer offset.
void DrawTilePart(const tagVXRECT& rect, const CLayer* layer, int32_t spriteIndex, float x, float y, int32_t left,
                  int32_t top, int32_t w, int32_t h, float sx, float sy, uint32_t colour, float alpha) {
    CSprite* sprite = Sprite_Data(spriteIndex);
    if (sprite == nullptr) return;
    // A negative scale puts the far corner before the near one, so the test below takes the min
    // and max of both. With x 100, w 16 and sx -2 the part spans 68 to 100. A part that merely
    // touches the rectangle's edge is still drawn.
    const float x2 = x + float(w) * sx, y2 = y + float(h) * sy;
    if (std::min(x, x2) > rect.right || std::min(y, y2) > rect.bottom || std::max(x, x2) < rect.left ||
        std::max(y, y2) < rect.top)
        return;
    sprite->DrawPart(0, float(left), float(top), float(w), float(h), x + layer->m_xoffset, y + layer->m_yoffset, sx,
                     sy, colour, alpha);
}

void DrawLayerTileElement(const tagVXRECT& rect, const CLayer* layer, const CLayerTileElement* e) {
    if (!e->m_visible) return;
    DrawTilePart(rect, layer, e->m_index, e->m_x, e->m_y, e->m_xo, e->m_yo, e->m_w, e->m_h, e->m_imageScaleX,
                 e->m_imageScaleY, e->m_imageBlend, e->m_imageAlpha);
}

void DrawLayerOldTilemapElement(const tagVXRECT& rect, const CLayer* layer, const CLayerOldTilemapElement* e) {
    // Tiles are stored in linked slabs. At most 32 entries of a slab are read, even if its used
    // count says more.
    for (const CTileSlab* slab = e->m_slabs.m_pFirst; slab != nullptr; slab = slab->m_pNext)
        for (int32_t i = 0; i < std::min(slab->m_used, 32); ++i) {
            const STileRuntime& t = slab->tiles[i];
            if (t.visible)
                DrawTilePart(rect, layer, t.index, t.x, t.y, t.left, t.top, t.width, t.height, t.xscale, t.yscale,
                             t.blend, t.alpha);
        }
}

void DrawLayerParticleElement(const tagVXRECT&, const CLayer*, const CLayerParticleElement* e) {
    ParticleSystem_DrawElement(e);
}

// The scissor rectangle of an element's clip rectangle: view-space UI layers
// scale it from the active camera's view to the viewport, and display-space
// ones take it from GUI to window coordinates.
void ScissorFor(const CLayer* layer, const float* clip, int out[4]) {
    float sx = 1, sy = 1;
    if (layer->m_passKind == kPassUIView) {
        const CCamera* camera = g_CM.GetActiveCamera();
        // Without a camera, or with a view of zero size, the scale stays 1 and nothing is divided
        // by zero.
        if (camera && camera->GetViewWidth() != 0 && camera->GetViewHeight() != 0) {
            sx = float(g_ViewPortW) / camera->GetViewWidth();
            sy = float(g_ViewPortH) / camera->GetViewHeight();
        }
    }
    const bool views = Run_Room && Run_Room->m_enableViews;
    const float ox = views ? float(g_ViewPortX) : 0, oy = views ? float(g_ViewPortY) : 0;
    float x = clip[0] * sx + ox, y = clip[1] * sy + oy;
    // The right and bottom edges of a clip rectangle are inclusive, hence the 1: edges 10 and 19
    // make 10 units, or 20 pixels at a scale of 2.
    float w = (clip[2] - clip[0] + 1) * sx, h = (clip[3] - clip[1] + 1) * sy;
    if (layer->m_passKind == kPassUIGui) {
        // Both corners are converted and the size is taken from their difference, so the GUI scale
        // reaches width and height as well as the position.
        const float x0 = gui_x_to_mouse_x(x, y), y0 = gui_y_to_mouse_y(x, y);
        const float x1 = gui_x_to_mouse_x(x + w, y + h), y1 = gui_y_to_mouse_y(x + w, y + h);
        x = x0;
        y = y0;
        w = x1 - x0;
        h = y1 - y0;
    }
    out[0] = int(x);
    out[1] = int(y);
    out[2] = int(w);
    out[3] = int(h);
}

// Walks the layer's elements in list order and changes the scissor only when the wanted clip
// differs from the one in force, since each change costs a flush. savedScissor is what applies to
// elements without a clip rectangle.
void DrawElements(const tagVXRECT& rect, CLayer* layer, const int savedScissor[4]) {
    const float* clipInForce = nullptr;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        // Tested before the clip handling, so a skipped element causes no flush.
        if (!e->m_bDrawable) continue;
        if (e->m_pClipRect == nullptr) {
            if (clipInForce != nullptr) {
                // Elements batched so far belong to the old clip and have to be sent before the
                // scissor moves; the same holds at each change below.
                Graphics::Flush();
                Graphics::ScissorRect(savedScissor[0], savedScissor[1], savedScissor[2], savedScissor[3]);
                clipInForce = nullptr;
            }
        } else if (clipInForce == nullptr || std::memcmp(clipInForce, e->m_pClipRect, 4 * sizeof(float)) != 0) {
            int s[4];
            ScissorFor(layer, e->m_pClipRect, s);
            Graphics::Flush();
            Graphics::ScissorRect(s[0], s[1], s[2], s[3]);
            clipInForce = e->m_pClipRect;
        }
        switch (e->m_type) {
            case eLayerElementType_Background:
                DrawLayerBackgroundElement(rect, layer, static_cast<CLayerBackgroundElement*>(e));
                break;
            case eLayerElementType_Instance: {
                auto* element = static_cast<CLayerInstanceElement*>(e);
                const CInstance* inst = element->m_pInstance;
                if (inst && (inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) && layer->m_passKind == kPassRoom)
                    goto done;
                DrawLayerInstanceElement(rect, layer, element);
                break;
            }
            case eLayerElementType_Sprite:
                DrawLayerSpriteElement(rect, layer, static_cast<CLayerSpriteElement*>(e));
                break;
            case eLayerElementType_Tilemap:
                DrawLayerTilemapElement(rect, layer, static_cast<CLayerTilemapElement*>(e), 0, 0, 0);
                break;
            case eLayerElementType_OldTilemap:
                DrawLayerOldTilemapElement(rect, layer, static_cast<CLayerOldTilemapElement*>(e));
                break;
            case eLayerElementType_Tile:
                DrawLayerTileElement(rect, layer, static_cast<CLayerTileElement*>(e));
                break;
            case eLayerElementType_Text:
                // The text draw takes the rectangle as a float pointer, which relies on its edges
                // lying one after another from left.
                DrawLayerTextElement(&rect.left, layer, static_cast<CLayerTextElement*>(e));
                break;
            case eLayerElementType_Sequence:
                DrawLayerSequenceElement(rect, layer, static_cast<CLayerSequenceElement*>(e));
                break;
            case eLayerElementType_ParticleSystem:
                DrawLayerParticleElement(rect, layer, static_cast<CLayerParticleElement*>(e));
                break;
            default:
                break;
        }
    }
done:
    // Both ways out of the loop arrive here, so a clip left by the last element does not carry
    // over to the next layer.
    if (clipInForce != nullptr) {
        Graphics::Flush();
        Graphics::ScissorRect(savedScissor[0], savedScissor[1], savedScissor[2], savedScissor[3]);
    }
}

}  // namespace

bool InstanceDrawable(const CInstance* instance) {
    return instance != nullptr && (instance->m_Instflags & INSTANCE_FLAG_VISIBLE) &&
           (instance->m_Instflags & kNotDrawable) == 0;
}

// An id of -1 means the layer has no shader. ResetLayerShader needs the same id afterwards: it
// does nothing for -1 either, so a shader set elsewhere stays in place.
void SetLayerShader(int32_t shaderId) {
    if (shaderId != -1) VXKVL_shader_set(shaderId);
}

void ResetLayerShader(int32_t shaderId) {
    if (shaderId != -1) VXKVL_shader_reset();
}

// Runs a layer's begin or end script as if it were an event of the given type, with the layer id
// standing in as the current object. The value is either a callable object or a script index; null
// or -1 runs nothing.
void ExecuteLayerScript(int32_t layerId, const void* scriptValue, int type, int number) {
    const RValue* value = static_cast<const RValue*>(scriptValue);
    if (value == nullptr) return;
    SEventScope scope;
    gamedata::Current_Object = layerId;
    gamedata::Current_Event_Type = type;
    gamedata::Current_Event_Number = number;
    RValue result;
    SetUndefined(&result);
    // An object value is called directly and gets no self instance; the index route below supplies
    // one.
    if ((value->kind & KIND_MASK) == VALUE_OBJECT) {
        Call_RValue(nullptr, &result, const_cast<RValue*>(value), 0, nullptr);
    } else {
        int32_t index = VXGetInt32(value, 0);
        if (index == -1) return;
        // Script indices may come with or without the 100000 base: 12 becomes 100012, while 100012
        // stays as it is.
        if (index < 100000) index += 100000;
        CLayerManager::NeedScriptInstanceFor(*value);
        CInstance* self = CLayerManager::m_pScriptInstance;
        if (self == nullptr) return;
        // The layer manager's one script instance serves whichever layer is running, so it is tied
        // to this layer for the call and untied afterwards. Left tied, it would still claim to be
        // on this layer later.
        self->m_Instflags |= INSTANCE_FLAG_ON_LAYER;
        self->m_nLayerID = layerId;
        gamedata::Script_Perform(index, self, self, 0, &result, nullptr);
        self->m_Instflags &= ~uint32_t(INSTANCE_FLAG_ON_LAYER);
        self->m_nLayerID = -1;
    }
    // The script's return value is not used but may hold a reference, so it is released. The early
    // returns above leave before a script has written to it.
    FREE_RValue(&result);
}

// Calls the named function on the layer's effect object with the layer id as its one argument. The
// enabled flag is not looked at here; ExecuteLayerEffect does that. A layer whose effect value
// yields no object is passed over.
void ExecuteEffectFunction(CLayer* layer, const char* name, int type, int number) {
    if (layer == nullptr || name == nullptr) return;
    VXObjectBase* host = EffectsManager::GetEffectFromRValue(layer->m_effect);
    if (host == nullptr) return;
    SEventScope scope;
    gamedata::Current_Object = layer->m_id;
    gamedata::Current_Event_Type = type;
    gamedata::Current_Event_Number = number;
    RValue id{};
    VXSetInt32(&id, layer->m_id);
    CallObjectFunc(host, name, 1, &id);
}

void ExecuteLayerEffect(CLayer* layer, const char* name, int type, int number) {
    if ((layer->m_effect.kind & KIND_MASK) == VALUE_UNDEFINED || !layer->m_effectEnabled) return;
    ExecuteEffectFunction(layer, name, type, number);
}

// Draws the visible layers whose pass kind shares a bit with the mask, walking the list from tail
// to head, so layers nearer the head are drawn later. Each layer is bracketed in a fixed order:
// view, effect, shader, script, elements, then the same undone in reverse.
void DrawRoomLayers(const tagVXRECT& rect, int passMask) {
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    int savedScissor[4];
    // Taken once before the first layer, so every layer returns to the scissor the pass started
    // with.
    std::memcpy(savedScissor, g_scissorRect, sizeof savedScissor);
    for (CLayer* layer = room->m_Layers.m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev) {
        if (!layer->m_visible || (layer->m_passKind & passMask) == 0) continue;
        // A forced depth overrides the depth of each layer alike.
        if (CLayerManager::m_ForceDepth)
            GR_Depth = CLayerManager::m_ForcedDepth;
        else
            GR_3D_Set_Depth(float(layer->m_depth));
        // Comes before the effect and the scripts so that they already run in the layer's own
        // view; RestoreView is last for the same reason.
        layer->SetView();
        ExecuteLayerEffect(layer, "layer_begin", 8, 0);
        SetLayerShader(layer->m_shaderID);
        // Runs after the layer shader is set, so what the script draws goes through that shader;
        // the end script likewise runs before the reset.
        ExecuteLayerScript(layer->m_id, &layer->m_beginScript, 8, 0);
        DrawElements(rect, layer, savedScissor);
        ExecuteLayerScript(layer->m_id, &layer->m_endScript, 8, 0);
        ResetLayerShader(layer->m_shaderID);
        ExecuteLayerEffect(layer, "layer_end", 8, 0);
        layer->RestoreView();
    }
    // Sends what the last layer left batched, before the caller goes on to change targets or
    // states.
    Graphics::Flush();
}
