// The shader filter host.
#include "runtime/effects/filter_host.h"

#include <cmath>
#include <string>

#include "runtime/core/timing.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/effects/effect_info.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_refs.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"

namespace {

// Implements the host object that runs one shader over a room layer. The constructor installs the
// hooks as script methods, which find their host through self and forward to the C++ methods; Step
// keeps the clock the shader reads. LayerBegin may redirect drawing into a pooled capture surface.
// LayerEnd then draws either that capture or the whole current target through the shader, with
// uniforms taken from the host's members. m_captureSurface links the two calls: -1 means nothing
// was captured, so LayerEnd has to follow LayerBegin within the same draw event.
VXObjectBase* g_filterHostPrototype = nullptr;

constexpr vxMatrix kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// Multiplied in after a projection, this turns y = 0.5 into -0.5 and leaves x, z and w alone.
constexpr vxMatrix kFlipY{{1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Self comes from the script call and can be some other object, so the kind is checked before the
// downcast. On null the hooks below do nothing beyond returning 0.
FilterHost* HostOf(CInstance* self) {
    auto* obj = reinterpret_cast<VXObjectBase*>(self);
    return obj && obj->m_kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(obj) : nullptr;
}

// LayerBegin and LayerEnd both test this, so outside that one event neither half of the pair
// touches surfaces or render states.
bool InDrawEvent() { return gamedata::Current_Event_Type == 8 && gamedata::Current_Event_Number == 0; }

// Texel size for a uniform: 64 gives 0.015625. A zero or negative size gives 0 instead of a
// division by zero.
float Reciprocal(double size) { return size > 0 ? float(1.0 / size) : 0.0f; }

vxMatrix Current(eMatrix which) {
    vxMatrix m;
    Graphics::GetMatrix(which, m.m);
    return m;
}

// With all three matrices at identity, vertex positions are clip-space coordinates, which
// DrawOverTarget relies on.
void SetIdentity() { Graphics::SetMatrices(kIdentity.m, kIdentity.m, kIdentity.m); }

// Draws surface `s` over the whole target through the identity matrices.
void DrawOverTarget(int s, int w, int h) {
    // The target spans -1 to 1, so a surface 640 wide is scaled by 2/640 and runs from -1 to 1.
    // The sign picks the edge y starts from: with 1 it runs from 1 down to -1, otherwise from -1
    // up to 1, matching the vertical direction of the active target.
    const float sign = g_RenderTargetActive == 1 ? 1.0f : -1.0f;
    GR_Surface_Draw(s, -1.0f, sign, 2.0f / float(w), -2.0f * sign / float(h), 0.0f, 0xFFFFFF, 1.0f);
    // The quad has to be submitted now, because callers change shader, target or matrices straight
    // afterwards.
    Graphics::Flush();
}

}  // namespace

// Shader and description may each be null. Without both, the per-parameter handle tables are not
// filled, and SetParameterUniforms checks for that.
FilterHost::FilterHost(Shader* shader, std::shared_ptr<const EffectInfo> info)
    : VXObjectBase(0, int(VALUE_UNSET)), m_pShader(shader), m_pInfo(std::move(info)) {
    m_kind = OBJECT_KIND_FILTER_HOST;
    RegisterNew();
    JS_SharedPrototypeObjectConstructor(this, &g_filterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    const struct {
        const char* name;
        void (*fn)(RValue&, CInstance*, CInstance*, int, RValue*);
        int argc;
    } methods[] = {{"cleanup", F_FilterHost_cleanup, 0},       {"step", F_FilterHost_step, 0},
                   {"layer_begin", F_FilterHost_layer_begin, 1}, {"layer_end", F_FilterHost_layer_end, 1},
                   {"room_start", F_FilterHost_room_start, 0},   {"room_end", F_FilterHost_room_end, 0},
                   {"@@Dispose@@", F_FilterHost_dispose, 0}};
    // The hooks become ordinary members, so the effects manager can call them by name exactly as
    // it does on a struct made by a script.
    for (const auto& m : methods) Add(m.name, static_cast<VXObjectBase*>(JS_SetupFunction(m.fn, m.argc, false)), 0);
    if (m_pShader) GetCommonShaderConstants();
    if (m_pShader && m_pInfo) GetCustomShaderConstants();
}

FilterHost::~FilterHost() = default;

void FilterHost::GetCommonShaderConstants() {
    m_vTime = Shader_Get_Uniform_Handle(m_pShader, "kv_vTime");
    m_pTime = Shader_Get_Uniform_Handle(m_pShader, "kv_pTime");
    m_surfaceDimensions = Shader_Get_Uniform_Handle(m_pShader, "kv_pSurfaceDimensions");
    m_surfaceTexelSize = Shader_Get_Uniform_Handle(m_pShader, "kv_pSurfaceTexelSize");
    m_camOffset = Shader_Get_Uniform_Handle(m_pShader, "kv_pCamOffset");
    m_preMultiplyAlpha = Shader_Get_Uniform_Handle(m_pShader, "kv_pPreMultiplyAlpha");
}

// Builds three tables parallel to the description's parameters, -1 where nothing was looked up. A
// sampler called "noise" also looks up "noiseDimensions" and "noiseTexelSize"; for other types the
// last two tables stay at -1.
void FilterHost::GetCustomShaderConstants() {
    const size_t n = m_pInfo->params.size();
    m_paramHandles.assign(n, -1);
    m_dimensionsHandles.assign(n, -1);
    m_texelSizeHandles.assign(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const EffectParameterInfo& p = m_pInfo->params[i];
        if (!p.name) continue;
        if (p.type == EFFECT_PARAM_SAMPLER) {
            m_paramHandles[i] = Shader_Get_Sampler_Index(m_pShader, p.name->c_str());
            m_dimensionsHandles[i] = Shader_Get_Uniform_Handle(m_pShader, (*p.name + "Dimensions").c_str());
            m_texelSizeHandles[i] = Shader_Get_Uniform_Handle(m_pShader, (*p.name + "TexelSize").c_str());
        } else {
            m_paramHandles[i] = Shader_Get_Uniform_Handle(m_pShader, p.name->c_str());
        }
    }
}

// The first call only records the start time, with -1 meaning not started yet; later calls measure
// from it. Time therefore begins at the host's first step, not at its creation.
void FilterHost::Step() {
    const int64_t now = Timing_Time();
    if (m_startTime == -1)
        m_startTime = now;
    else
        m_elapsedTime = now - m_startTime;
}

// Turns a speed into a repeating phase, so the shader gets a small number however long the game
// runs. With v = 2, m = 10 and t = 12 the period is 5, the remainder 2 and the result 0.4; v = -2
// gives -0.4. A modulation that is not positive, or a zero speed, returns v unchanged.
double FilterHost::TimeModulated(double v, float m, double t) {
    if (!(m > 0) || v == 0) return v;
    const double period = double(m) / std::fabs(v);
    const double phase = std::fmod(t, period) / period;
    return v < 0 ? -phase : phase;
}

void FilterHost::LayerBegin(int) {
    if (!InDrawEvent()) return;
    // Read afresh on each call, so a script may switch it between frames. When it is absent, unset
    // or false nothing is captured, and LayerEnd filters everything already on the target.
    const RValue* single = FindValue(kSingleLayerMember);
    if (single == nullptr || (single->kind & KIND_MASK) == VALUE_UNSET || !VXGetBool(single, 0)) return;
    const int target = VXKVL_surface_get_target();
    // The capture matches the current target's size, or the device's when no surface is set, so it
    // can later be drawn back one to one.
    const int w = target >= 0 ? GR_Surface_Get_Width(target) : g_DeviceWidth;
    const int h = target >= 0 ? GR_Surface_Get_Height(target) : g_DeviceHeight;
    m_captureSurface = g_EffectsManager.AcquireTempSurface(w, h);
    // The matrices are read before the target switch and applied again after it, so the layer
    // lands in the capture with the same view it would have had on the original target.
    m_savedWorld = Current(eMT_World);
    m_savedView = Current(eMT_View);
    m_savedProjection = Current(eMT_Projection);
    if (g_RenderTargetActive == 1) vxMatrix::Multiply(m_savedProjection, Current(eMT_Projection), kFlipY);
    VXKVL_surface_set_target_ext(0, m_captureSurface, -1);
    // A pooled surface may still hold an earlier picture; clearing to zero alpha leaves only this
    // layer's pixels in it.
    GR_Draw_Clear_Alpha(0, 0);
    Graphics::SetMatrix(eMT_World, m_savedWorld.m);
    if (CCamera* camera = g_CM.GetActiveCamera()) {
        camera->SetViewMat(m_savedView);
        camera->SetProjMat(m_savedProjection);
        camera->ApplyMatrices();
    } else {
        Graphics::SetMatrices(nullptr, m_savedView.m, m_savedProjection.m);
    }
    // Saved before the blend change below; LayerEnd's first RestoreStates undoes it.
    g_States.SaveStates();
    // Alpha gets factors of its own only while blending is at this exact combination with no
    // separate alpha. Any other blend setup is left as it is.
    if (g_States.GetRenderState(eRS_SeparateAlphaBlendEnable) == 0 && g_States.GetRenderState(eRS_SrcBlend) == 5 &&
        g_States.GetRenderState(eRS_DestBlend) == 6) {
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SrcBlendAlpha, 8);
        g_States.SetRenderState(eRS_DestBlendAlpha, 2);
    }
}

void FilterHost::SetParameterUniforms() {
    // The sizes differ when the constructor had no shader to look handles up in; indexing the
    // tables would then run past their end.
    if (!m_pInfo || m_paramHandles.size() != m_pInfo->params.size()) return;
    const double t = Time();
    for (size_t i = 0; i < m_pInfo->params.size(); ++i) {
        const EffectParameterInfo& p = m_pInfo->params[i];
        if (!p.name) continue;
        // Values come from the host's members at draw time, so a script's change shows at the next
        // LayerEnd. A missing or unset member is skipped.
        const RValue* v = FindValue(p.name->c_str());
        if (v == nullptr || (v->kind & KIND_MASK) == VALUE_UNSET) continue;
        const int handle = m_paramHandles[i];
        // The length comes from the script's array, not the description. Time modulation is
        // applied to each float element separately; an array given for a sampler sets nothing.
        if ((v->kind & KIND_MASK) == VALUE_ARRAY && v->pRefArray) {
            const int n = v->pRefArray->length;
            if (p.type == EFFECT_PARAM_INT || p.type == EFFECT_PARAM_BOOL) {
                std::vector<int> values(static_cast<size_t>(n));
                for (int k = 0; k < n; ++k) values[size_t(k)] = VXGetInt32(&v->pRefArray->m_Array[k], 0);
                Shader_Set_Uniform_IA(handle, n, values.data());
            } else if (p.type == EFFECT_PARAM_FLOAT) {
                std::vector<float> values(static_cast<size_t>(n));
                for (int k = 0; k < n; ++k)
                    values[size_t(k)] =
                        float(TimeModulated(VXGetReal(&v->pRefArray->m_Array[k], 0), p.timeModulation, t));
                Shader_Set_Uniform_FA(handle, n, values.data());
            }
            continue;
        }
        switch (p.type) {
        case EFFECT_PARAM_INT:
        case EFFECT_PARAM_BOOL: Shader_Set_Uniform_I(handle, 1, VXGetInt32(v, 0), 0, 0, 0); break;
        case EFFECT_PARAM_FLOAT:
            Shader_Set_Uniform_F(handle, 1, TimeModulated(VXGetReal(v, 0), p.timeModulation, t), 0, 0, 0);
            break;
        case EFFECT_PARAM_SAMPLER: {
            const int sprite = VXGetRef(v, 0, 0x1000001, Sprite_Exists, false, true);
            CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
            if (!s || s->m_type != SPRITE_TYPE_BITMAP) break;
            // Set before the handle test, so a shader that declares only the size uniforms still
            // receives them.
            Shader_Set_Uniform_F(m_dimensionsHandles[i], 2, s->m_width, s->m_height, 0, 0);
            Shader_Set_Uniform_F(m_texelSizeHandles[i], 2, Reciprocal(s->m_width), Reciprocal(s->m_height), 0, 0);
            if (handle < 0) break;  // the shader has no such sampler
            eTextureArg kind;
            Texture* texture = TextureFromArg(int64_t(s->GetTexture(0)), &kind);
            if (kind != eTextureArg::Missing) {
                // Geometry already batched must be drawn with the old texture before the slot
                // changes.
                Graphics::Flush();
                Graphics::SetTexture(handle, texture);
            }
            g_States.SetSamplerState(handle, eSamp_AddressU, p.repeat ? 0 : 1);
            g_States.SetSamplerState(handle, eSamp_AddressV, p.repeat ? 0 : 1);
            g_States.SetSamplerState(handle, eSamp_MagFilter, p.filter ? 1 : 0);
            g_States.SetSamplerState(handle, eSamp_MinFilter, p.filter ? 1 : 0);
            break;
        }
        default: break;
        }
    }
}

// Two paths. With a capture, the original target comes back and the capture is blended onto it
// through the shader. Without one, the target s is drawn through the shader into a temporary d,
// and d is copied back over s, since a surface cannot be read while it is being drawn to.
void FilterHost::LayerEnd(int) {
    if (!InDrawEvent()) return;
    const int s = VXKVL_surface_get_target();
    if (s < 0) return;
    const int w = GR_Surface_Get_Width(s), h = GR_Surface_Get_Height(s);
    const bool single = m_captureSurface != -1;
    int d = -1;
    if (single) {
        // Undoes LayerBegin in reverse: its saved states first, then its target. This must come
        // before the SaveStates below, so that saves and restores stay nested.
        g_States.RestoreStates(true);
        VXKVL_surface_reset_target();
        Graphics::SetMatrix(eMT_World, m_savedWorld.m);
        if (CCamera* camera = g_CM.GetTempCamera()) {
            camera->SetViewMat(m_savedView);
            camera->SetProjMat(m_savedProjection);
            camera->ApplyMatrices();
        }
    } else {
        d = g_EffectsManager.AcquireTempSurface(w, h);
    }
    Shader* previousShader = g_ActiveUserShader;
    g_States.SaveStates();
    // Taken after any capture target is gone and before the identity matrices are set, so these
    // are the values to put back at the end. The camera position is read here for the same reason.
    const vxMatrix world = Current(eMT_World), view = Current(eMT_View), projection = Current(eMT_Projection);
    const float depth = GR_Depth;
    float camX = 0, camY = 0;
    if (CCamera* camera = g_CM.GetActiveCamera()) camX = camera->GetViewX(), camY = camera->GetViewY();
    if (!single) VXKVL_surface_set_target_ext(0, d, -1);

    // The shader must be current before the uniforms are set, since they go to the active program.
    Shader_Set(m_pShader);
    FlushShader();
    g_States.SetRenderState(eRS_ZEnable, 0);
    g_States.SetRenderState(eRS_ZWriteEnable, 0);
    // Blending off makes the filtered result replace the pixels of d, alpha included; the capture
    // path turns it on again further down.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_ColorWriteEnable, 0xF);
    g_States.SetRenderState(eRS_CullMode, 0);
    SetIdentity();

    const double t = Time();
    Shader_Set_Uniform_F(m_vTime, 1, t, 0, 0, 0);
    Shader_Set_Uniform_F(m_pTime, 1, t, 0, 0, 0);
    Shader_Set_Uniform_F(m_surfaceDimensions, 2, w, h, 0, 0);
    Shader_Set_Uniform_F(m_surfaceTexelSize, 2, Reciprocal(w), Reciprocal(h), 0, 0);
    Shader_Set_Uniform_F(m_camOffset, 2, camX, camY, 0, 0);
    // Tells the shader to premultiply only for a capture, which is then blended over the picture
    // beneath.
    Shader_Set_Uniform_F(m_preMultiplyAlpha, 1, single ? 1 : 0, 0, 0, 0);
    SetParameterUniforms();

    if (single) {
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
        GR_D3D_Set_Blend_Ext(2, 6);  // alpha too: the back end always blends alpha by its own factors
    }
    GR_Depth = 0;
    const rooms::CRoom* room = rooms::Run_Room;
    if (room && room->m_enableViews && Current_View >= 0 && Current_View < int(rooms::kRoomViewCount)) {
        const rooms::CViewKV* v = room->m_views[Current_View];
        // A view with its own surface gets a scissor covering that whole surface; otherwise the
        // port is scaled to display size, so a port 100 wide at scale 2 gives 200. With views off
        // the scissor is left alone.
        if (v && v->surfaceId >= 0 && GR_Surface_Exists(v->surfaceId))
            Graphics::ScissorRect(0, 0, GR_Surface_Get_Width(v->surfaceId), GR_Surface_Get_Height(v->surfaceId));
        else if (v) {
            const float sx = rooms::g_GuiDisplay.displayScaleX, sy = rooms::g_GuiDisplay.displayScaleY;
            Graphics::ScissorRect(int(float(v->portX) * sx), int(float(v->portY) * sy), int(float(v->portWidth) * sx),
                                  int(float(v->portHeight) * sy));
        }
    }
    DrawOverTarget(single ? m_captureSurface : s, w, h);

    if (!single) {
        VXKVL_surface_reset_target();
        // Read after the target reset so that the viewport put back belongs to s, then widened so
        // the copy covers all of it.
        const int32_t vx = g_ViewPortX, vy = g_ViewPortY, vw = g_ViewPortW, vh = g_ViewPortH;
        GR_D3D_Set_View_Port(0, 0, w, h);
        SetIdentity();
        // The copy back runs without the filter's shader, otherwise the effect would be applied
        // twice.
        Shader_Set(nullptr);
        FlushShader();
        DrawOverTarget(d, w, h);
        g_EffectsManager.ReleaseTempSurface(d);
        GR_D3D_Set_View_Port(vx, vy, vw, vh);
    } else {
        g_EffectsManager.ReleaseTempSurface(m_captureSurface);
        // Back to -1, so a later LayerEnd with no capture takes the whole-target path.
        m_captureSurface = -1;
    }
    // Pairs with the SaveStates in this method; shader, depth and matrices are put back by hand
    // from the copies taken above.
    g_States.RestoreStates(true);
    Shader_Set(previousShader);
    FlushShader();
    GR_Depth = depth;
    Graphics::SetMatrices(world.m, view.m, projection.m);
}

// A capture is still held here only if a LayerBegin had no matching LayerEnd.
void FilterHost::RoomEnd() {
    if (m_captureSurface != -1) GR_Surface_Free(m_captureSurface, false);
    m_captureSurface = -1;
}

void F_FilterHost_cleanup(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    if (FilterHost* h = HostOf(self)) h->Cleanup();
}
void F_FilterHost_step(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    if (FilterHost* h = HostOf(self)) h->Step();
}
void F_FilterHost_layer_begin(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    // A call without arguments passes -1; LayerBegin and LayerEnd ignore the number.
    const int layer = argc > 0 ? VXGetInt32(args, 0) : -1;
    if (FilterHost* h = HostOf(self)) h->LayerBegin(layer);
}
void F_FilterHost_layer_end(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    const int layer = argc > 0 ? VXGetInt32(args, 0) : -1;
    if (FilterHost* h = HostOf(self)) h->LayerEnd(layer);
}
void F_FilterHost_room_start(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    if (FilterHost* h = HostOf(self)) h->RoomStart();
}
void F_FilterHost_room_end(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    if (FilterHost* h = HostOf(self)) h->RoomEnd();
}
// Runs the same Cleanup as the "cleanup" hook, so one host can go through it more than once.
void F_FilterHost_dispose(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    VXSetReal(&result, 0);
    if (FilterHost* h = HostOf(self)) h->Cleanup();
}
