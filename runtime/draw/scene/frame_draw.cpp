// One frame of the running room (see frame_draw.h).
#include "runtime/draw/scene/frame_draw.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/gui_space.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/layer_draw.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/error.h"

using namespace rooms;

// Hooks into other parts of the runtime. Each is tested before use, so an unset one just drops its
// step from the frame. cursorSubimage differs from the others: it is a pointer to a number that is
// read, not a function to call.
SFrameDrawHooks g_FrameDrawHooks;
// Non-null only while RoomPassForView draws a view into its own surface; it is cleared before the
// target is reset.
Texture* g_CurrViewSurfaceTexture = nullptr;
KV_SEAM(g_FrameDrawHooks, updateActiveLists, takeNewApplicationSize, cursorSubimage, layoutUILayers);

namespace {

constexpr int kSurfaceFormatRGBA8 = 6;
constexpr uint32_t kClearDepthStencil = eClear_Depth | eClear_Stencil;

void UpdateActive() {
    if (g_FrameDrawHooks.updateActiveLists) g_FrameDrawHooks.updateActiveLists();
}

// The four extents are stored as left, top, right, bottom. SetExtents writes the same order, and
// the two must stay in step.
tagVXRECT CurrentExtents() { return {g_roomExtents[0], g_roomExtents[1], g_roomExtents[2], g_roomExtents[3]}; }

void SetExtents(const tagVXRECT& r) {
    g_roomExtents[0] = r.left;
    g_roomExtents[1] = r.top;
    g_roomExtents[2] = r.right;
    g_roomExtents[3] = r.bottom;
}

void ClearWindow() { GR_Draw_Clear(GR_Window_Get_Color() | 0xFF000000u); }

// The default camera, else the temporary one.
int32_t DefaultCameraId() {
    // Returns -1 when neither camera exists, so callers have to look the id up again and cope with
    // null.
    if (g_CM.GetCamera(g_DefaultCameraID) != nullptr) return g_DefaultCameraID;
    CCamera* temp = g_CM.GetTempCamera();
    return temp != nullptr ? temp->GetID() : -1;
}

// F1, F2: the application surface for this frame. A surface that could not
// be made is not drawn through this frame (its target would fail to set and
// its reset would leave the stack unbalanced), and the region and a pending
// size are taken only by a surface that exists: a size it failed to take is
// not reported as its size.
void PrepareApplicationSurface() {
    SVXGuiSpace& g = g_GuiSpace;
    if (g.surfaceEnabled) {
        // g_bUsingAppSurface still holds the last frame's answer here, as it is assigned only at
        // the end. The test thus picks out the frame in which the surface comes into use, and
        // brings back the earlier size if one was recorded.
        if (!g_bUsingAppSurface && g.previousApplicationWidth > 0 && g.previousApplicationHeight > 0) {
            g.applicationWidth = g.previousApplicationWidth;
            g.applicationHeight = g.previousApplicationHeight;
        }
        // A stored id is not proof of a surface, so one that has since been freed is made again
        // here. Sizes below 1 are raised to 1 for the creation.
        if (g.applicationSurface < 0 || !GR_Surface_Exists(g.applicationSurface)) {
            // Raised only around the creation call, so code that runs inside it can tell this
            // surface from an ordinary one.
            g_creatingApplicationSurface = true;
            const int id = GR_Surface_Create(std::max(1, g.applicationWidth), std::max(1, g.applicationHeight), -1,
                                             kSurfaceFormatRGBA8);
            g_creatingApplicationSurface = false;
            g.applicationSurface = id >= 0 ? id : kNoApplicationSurface;
            // The drawing region is the surface just made.
            if (id >= 0 && g_WindowPlatform.setRegion)
                g_WindowPlatform.setRegion(std::max(1, g.applicationWidth), std::max(1, g.applicationHeight));
        }
        int w = 0, h = 0;
        if (g_FrameDrawHooks.takeNewApplicationSize && g_FrameDrawHooks.takeNewApplicationSize(&w, &h) &&
            g.applicationSurface >= 0 && GR_Surface_Resize(g.applicationSurface, w, h)) {
            g.applicationWidth = w;
            g.applicationHeight = h;
        }
    } else {
        // With the surface switched off, the application size follows the device, since the room
        // is then drawn straight to the window.
        g.applicationWidth = g_DeviceWidth;
        g.applicationHeight = g_DeviceHeight;
        if (g.applicationSurface >= 0 && GR_Surface_Exists(g.applicationSurface))
            GR_Surface_Free(g.applicationSurface, true);
        g.applicationSurface = kNoApplicationSurface;
    }
    // True only when the surface is both wanted and present. Draw_Room reads it for setting the
    // target and again for resetting it, so it must not change in between. The flag below records
    // the wish alone.
    g_bUsingAppSurface = g.surfaceEnabled && g.applicationSurface >= 0;
    g_AppSurfaceEnabled = g.surfaceEnabled;
}

// The whole window with the default camera; R is that rectangle.
tagVXRECT WindowSetup() {
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    SetCameraRect(DefaultCameraId(), 0, 0, float(g_DeviceWidth), float(g_DeviceHeight), 0);
    return {0, 0, float(g_DeviceWidth), float(g_DeviceHeight)};
}

// Judges an object by the front of its instance list alone. A null object or an empty list counts
// as not live.
bool LiveFirst(const gamedata::CObjectKV* object) {
    const CInstance* first = object != nullptr && !object->m_Instances.empty() ? object->m_Instances.front() : nullptr;
    return first != nullptr && (first->m_Instflags & INSTANCE_FLAGS_GONE) == 0;
}

// Who may have the event: nobody (null, false), the one live instance of
// the only object with a handler (it, false), or more (null, true).
CInstance* EventCandidates(int type, int subtype, bool* walkAll) {
    *walkAll = false;
    // Events are numbered 256 to a type: type 8, subtype 72 is slot 2120. The number is computed
    // first but used as an index only after the range test on the next line has passed.
    const int slot = type * 256 + subtype;
    if (type < 0 || type >= 15 || subtype < 0 || subtype > 255 || gamedata::obj_numb_event[slot] == 0) return nullptr;
    const std::vector<int>& objects = gamedata::obj_has_event[slot];
    // The single-object case is worth telling apart because it can avoid the walk over the layers.
    // It does so only if the object has exactly one instance; a second one falls back to the walk.
    if (objects.size() == 1) {
        const gamedata::CObjectKV* object = gamedata::Object_Data(objects[0]);
        if (!LiveFirst(object)) return nullptr;
        if (object->m_Instances.size() > 1) {
            *walkAll = true;
            return nullptr;
        }
        return object->m_Instances.front();
    }
    // With several objects, one live front instance is enough to ask for the full walk, so the
    // loop stops at the first.
    for (int index : objects)
        if (LiveFirst(gamedata::Object_Data(index))) {
            *walkAll = true;
            break;
        }
    return nullptr;
}

// The event walk shared by the draw and pre-draw events.
struct SEventWalk {
    // passMask selects layers by their pass kind and is not consulted when preDraw is set.
    int type, subtype, passMask;
    bool preDraw;
    // Asks for the window to be cleared just before the first handler runs. cleared then tells the
    // caller whether that happened.
    bool clear;
    bool cleared = false;

    // Begin: view, shader and (when they run) the begin script.
    void Open(CLayer* layer, bool scripts) {
        if (!preDraw) layer->SetView();
        ExecuteLayerEffect(layer, "layer_begin", type, subtype);
        SetLayerShader(layer->m_shaderID);
        if (scripts) ExecuteLayerScript(layer->m_id, &layer->m_beginScript, type, subtype);
    }
    // Undoes Open in reverse order: script, shader, effect, view. A step added to one needs its
    // counterpart at the mirrored place in the other.
    void Close(CLayer* layer, bool scripts) {
        if (scripts) ExecuteLayerScript(layer->m_id, &layer->m_endScript, type, subtype);
        ResetLayerShader(layer->m_shaderID);
        ExecuteLayerEffect(layer, "layer_end", type, subtype);
        if (!preDraw) layer->RestoreView();
    }
    void Depth(const CLayer* layer) const {
        // The pre-draw event leaves the depth as it is.
        if (preDraw) return;
        if (CLayerManager::m_ForceDepth)
            GR_Depth = CLayerManager::m_ForcedDepth;
        else
            GR_3D_Set_Depth(float(layer->m_depth));
    }
    bool Handles(const CInstance* inst) const {
        return InstanceDrawable(inst) && inst->m_pObject != nullptr &&
               inst->m_pObject->HasEventRecursive(type, subtype);
    }
    void Perform(CInstance* inst) {
        // Clearing waits until an instance is known to handle the event. If none does, cleared
        // stays false and Draw_Room takes care of the clear.
        if (clear && !cleared) {
            ClearWindow();
            cleared = true;
        }
        gamedata::Perform_Event(inst, inst, type, subtype);
    }
    bool Passes(const CLayer* layer) const {
        return layer != nullptr && layer->m_visible && (preDraw || (layer->m_passKind & passMask) != 0);
    }

    void Layer(CLayer* layer) {
        // Layer scripts run in every pre-draw walk, but in the draw events only when a script
        // instance is set.
        const bool scripts = preDraw || CLayerManager::m_pScriptInstance != nullptr;
        Open(layer, scripts);
        Depth(layer);
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr;) {
            // Taken before the event runs, since the handler may remove the current element from
            // the list.
            CLayerElementBase* next = e->m_pNext;
            if (e->m_type != eLayerElementType_Instance) {
                // On a room-pass layer the first element that is not an instance ends the walk, so
                // an instance placed after it would get no event. On layers of other kinds such
                // elements are stepped over.
                if (layer->m_passKind == kPassRoom) break;
                e = next;
                continue;
            }
            CInstance* inst = static_cast<CLayerInstanceElement*>(e)->m_pInstance;
            if (inst != nullptr) {
                // The same early end applies to a deactivated instance: on a room-pass layer
                // nothing behind it is visited.
                if ((inst->m_Instflags & INSTANCE_FLAG_DEACTIVATED) && layer->m_passKind == kPassRoom) break;
                if (Handles(inst)) Perform(inst);
            }
            e = next;
        }
        Close(layer, scripts);
    }

    // One candidate instance: its own layer only; layer scripts run for
    // the pre-draw alone.
    void Single(CRoom* room, CInstance* inst) {
        CLayer* layer = CLayerManager::GetLayerFromID(room, inst->m_nLayerID);
        if (!Passes(layer)) return;
        Open(layer, preDraw);
        // Even when the instance turns out not to handle the event, the layer has been opened and
        // is closed below, so view and shader are put back.
        if (Handles(inst)) {
            Depth(layer);
            Perform(inst);
        }
        Close(layer, preDraw);
    }

    void Run() {
        CRoom* room = Run_Room;
        if (room == nullptr) return;
        // A script instance forces the full walk, because layer scripts have to run even on layers
        // where no instance handles the event.
        bool walkAll = CLayerManager::m_pScriptInstance != nullptr;
        CInstance* single = walkAll ? nullptr : EventCandidates(type, subtype, &walkAll);
        if (single != nullptr) return Single(room, single);
        if (!walkAll) return;
        // Runs from the tail of the list to its head, so the head layer draws last and covers the
        // others wherever depth does not decide.
        for (CLayer* layer = room->m_Layers.m_Layers.m_pLast; layer != nullptr; layer = layer->m_pPrev)
            if (Passes(layer)) Layer(layer);
    }
};

// The active camera's begin script and matrices; its view size replaces
// the given one.
void BeginActiveCamera(float* width, float* height) {
    CCamera* camera = g_CM.GetActiveCamera();
    if (camera == nullptr) return;
    // Begin comes before the matrices are applied, so what its script changes on the camera counts
    // for this pass. With no active camera the caller's width and height stand.
    camera->Begin();
    camera->ApplyMatrices();
    *width = camera->GetViewWidth();
    *height = camera->GetViewHeight();
}

void RoomPassForView(CRoom* room, int view) {
    const CViewKV& v = *room->m_views[view];
    // Saved here and put back at the end, so that whatever runs during this view cannot alter the
    // scale used to place the next one.
    const float savedX = g_GuiDisplay.displayScaleX, savedY = g_GuiDisplay.displayScaleY;
    g_CurrViewSurfaceTexture = nullptr;
    float width = float(v.portWidth), height = float(v.portHeight);
    // Decided once and reused at the end, so the target is reset exactly when it was set, even if
    // the surface is freed while the view is drawn.
    const bool toSurface = v.surfaceId >= 0 && GR_Surface_Exists(v.surfaceId);
    if (toSurface) {
        // Sends out the batched vertices while the old target is still bound; otherwise they would
        // land in the view's surface.
        Graphics::Flush();
        g_CM.SetActiveCamera(v.cameraId);
        VXKVL_surface_set_target(v.surfaceId, -1);
        g_CurrViewSurfaceTexture = GR_Texture_Get_Surface(GR_Surface_Get_Texture(v.surfaceId));
        width = float(GR_Surface_Get_Width(v.surfaceId));
        height = float(GR_Surface_Get_Height(v.surfaceId));
        GR_D3D_Set_View_Port(0, 0, int(width), int(height));
    } else {
        // Port coordinates are scaled to the current target, and adding 0.5 before the cut rounds
        // to the nearest pixel: a port x of 33 at scale 1.5 is 49.5 and becomes 50.
        GR_D3D_Set_View_Port(int(float(v.portX) * savedX + 0.5f), int(float(v.portY) * savedY + 0.5f),
                             int(float(v.portWidth) * savedX + 0.5f), int(float(v.portHeight) * savedY + 0.5f));
    }
    g_CM.SetActiveCamera(v.cameraId);
    BeginActiveCamera(&width, &height);
    DrawTheRoom(CurrentExtents(), width, height);
    // Made active again because the events in the room pass may have switched cameras, and End has
    // to reach the camera this view began with.
    g_CM.SetActiveCamera(v.cameraId);
    if (CCamera* camera = g_CM.GetActiveCamera()) camera->End();
    g_CM.SetActiveCamera(nullptr);
    if (toSurface) {
        g_CurrViewSurfaceTexture = nullptr;
        VXKVL_surface_reset_target();
    }
    g_GuiDisplay.displayScaleX = savedX;
    g_GuiDisplay.displayScaleY = savedY;
}

void RoomPasses(CRoom* room) {
    if (room->m_enableViews) {
        if (room->m_clearViewportBackground) ClearWindow();
        for (int i = 0; i < int(kRoomViewCount); ++i) {
            // Set before the view is drawn, so events and coordinate conversions inside it refer
            // to this view.
            Current_View = i;
            if (room->m_views[i]->visible) RoomPassForView(room, i);
        }
        Graphics::Flush();
        return;
    }
    Current_View = 0;
    Graphics::Flush();
    GR_D3D_Set_View_Port(0, 0, g_GuiSpace.applicationWidth, g_GuiSpace.applicationHeight);
    const int32_t id = DefaultCameraId();
    // Without views the camera covers the whole room while the viewport covers the whole
    // application area, so a 1000 x 500 room is stretched to fit that area.
    SetCameraRect(id, 0, 0, float(room->m_width), float(room->m_height), 0);
    float width = float(g_GuiSpace.applicationWidth), height = float(g_GuiSpace.applicationHeight);
    BeginActiveCamera(&width, &height);
    DrawTheRoom(CurrentExtents(), width, height);
    // Looked up again by id rather than kept as a pointer, since the camera may have gone during
    // the room's events.
    if (CCamera* camera = g_CM.GetCamera(id)) camera->End();
    g_CM.SetActiveCamera(nullptr);
}

void GuiPass() {
    // Two structures carry this flag. Both are raised before the GUI view is set and both are
    // lowered at the end.
    g_GuiSpace.inGuiZone = true;
    g_GuiDisplay.inGuiZone = true;
    SetGuiView();
    const tagVXRECT r = CurrentExtents();
    if (g_FrameDrawHooks.layoutUILayers) g_FrameDrawHooks.layoutUILayers(r, kPassUIGui);
    // The rows run in this order, each with its subtype and layer mask. The row with subtype -1 is
    // not an event: it marks the point where the layers of mask 4 are drawn, after 72 and 74 and
    // before 64, 73 and 75.
    const struct { int subtype, mask; } events[] = {{72, 4}, {74, 3}, {-1, 4}, {64, 3}, {73, 4}, {75, 3}};
    for (const auto& ev : events) {
        if (ev.subtype < 0)
            DrawRoomLayers(CurrentExtents(), 4);
        else
            ExecuteDrawEvent(r, 8, ev.subtype, ev.mask);
        UpdateActive();
    }
    g_GuiSpace.inGuiZone = false;
    g_GuiDisplay.inGuiZone = false;
}

void DrawCursor() {
    CSprite* sprite = Sprite_Data(Cursor_Sprite);
    if (sprite == nullptr) return;
    vxMatrix view = kGuiIdentity;
    // Shifts the origin to the window's centre: in a 1280 x 720 window a mouse at (640, 360) ends
    // up at (0, 0) in view space.
    view.m[12] = -float(g_DeviceWidth) / 2;
    view.m[13] = -float(g_DeviceHeight) / 2;
    view.m[14] = 16000;
    Graphics::SetMatrix(eMT_View, view.m);
    bool& ignore = CSprite::ms_ignoreCull;
    const bool saved = ignore;
    // Switched on for this one draw and then put back to its earlier value, so the cursor is not
    // dropped by sprite culling set up for another view.
    ignore = true;
    const int frame = g_FrameDrawHooks.cursorSubimage ? *g_FrameDrawHooks.cursorSubimage : 0;
    sprite->Draw(float(frame), float(GR_Window_Mouse_Get_X()), float(GR_Window_Mouse_Get_Y()), 1, 1, 0, 0xFFFFFF, 1);
    ignore = saved;
}

}  // namespace

void SetCameraRect(int32_t cameraId, float x, float y, float w, float h, float angle) {
    CCamera* camera = g_CM.GetCamera(cameraId);
    // Made active even when null, so no earlier camera stays active. The rectangle then goes to
    // the view area directly instead of to a camera.
    g_CM.SetActiveCamera(camera);
    if (camera == nullptr)
        GR_D3D_Set_View_Area(x, y, w, h, angle);
    else
        UpdateCamera(x, y, w, h, angle, camera);
}

void UpdateViews() {
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    if (!room->m_enableViews) {
        // With views off, the definitions from a room or frame that used them are removed. The
        // display scale is left as the caller set it.
        for (int i = 0; i < int(kRoomViewCount); ++i) GR_Window_View_UnDefine(i);
        return;
    }
    // The cameras are updated in a loop of their own, so every visible view's camera is done
    // before the next loop reads the view rectangles. Current_View names the view while its camera
    // updates.
    for (int i = 0; i < int(kRoomViewCount); ++i) {
        const CViewKV& v = *room->m_views[i];
        if (!v.visible) continue;
        Current_View = i;
        if (CCamera* camera = g_CM.GetCamera(v.cameraId)) camera->CameraUpdate();
        Current_View = 0;
    }
    // Starts inside out so that the first visible view replaces all four edges.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < int(kRoomViewCount); ++i) {
        // Undefined before the visibility test, so a view that has just been hidden does not keep
        // its old definition.
        GR_Window_View_UnDefine(i);
        const CViewKV& v = *room->m_views[i];
        if (!v.visible) continue;
        GR_Window_View_Define(i, float(v.portX), float(v.portY), float(v.portWidth), float(v.portHeight), v.viewX,
                              v.viewY, v.viewWidth, v.viewHeight, v.angle, v.surfaceId, v.cameraId);
        left = std::min(left, float(v.portX));
        right = std::max(right, float(v.portX + v.portWidth));
        top = std::min(top, float(v.portY));
        bottom = std::max(bottom, float(v.portY + v.portHeight));
    }
    // Scales the box around all visible ports to the application size. Two 640-wide ports at x = 0
    // and x = 640 span 1280, so an application width of 1920 gives a scale of 1.5.
    g_GuiDisplay.displayScaleX = float(g_GuiSpace.applicationWidth) / (right - left);
    g_GuiDisplay.displayScaleY = float(g_GuiSpace.applicationHeight) / (bottom - top);
}

void DrawTheRoom(tagVXRECT rect, float width, float height) {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_DrawTheRoom);
    SetExtents(rect);
    CRoom* room = Run_Room;
    if (room != nullptr && room->m_clearDisplayBuffer) {
        const int64_t start = Timing_Time();
        // Clears depth and stencil only, so colours already drawn by earlier views stay. It
        // happens on each call, which keeps one view's depths from hiding the next view's drawing.
        Graphics::Clear(0, 1.0f, 0, kClearDepthStencil);
        g_GLSleepTime += Timing_Time() - start;
    }
    if (g_FrameDrawHooks.layoutUILayers) g_FrameDrawHooks.layoutUILayers({0, 0, width, height}, kPassUIView);
    // Subtype 72 runs before the layers and 73 after them. The extents are read again for each
    // step instead of reusing rect, so a change made by an event reaches the following steps.
    ExecuteDrawEvent(CurrentExtents(), 8, 72, 3);
    UpdateActive();
    DrawRoomLayers(CurrentExtents(), 3);
    UpdateActive();
    ExecuteDrawEvent(CurrentExtents(), 8, 73, 3);
    UpdateActive();
}

void ExecuteDrawEvent(tagVXRECT rect, int type, int subtype, int passMask) {
    // The extents stay set after the event; nothing puts the former ones back.
    SetExtents(rect);
    SEventWalk{type, subtype, passMask, false, false}.Run();
}

bool ExecutePreDrawEvent(tagVXRECT rect, int type, int subtype, bool clear) {
    SetExtents(rect);
    // The mask is 0 because a pre-draw walk takes every visible layer whatever its pass kind.
    SEventWalk walk{type, subtype, 0, true, clear};
    walk.Run();
    return walk.cleared;
}

void AspectAdjustedRect(float sw, float sh, float x, float y, float width, float height, bool keepAspect,
                        float out[4]) {
    out[0] = x;
    out[1] = y;
    out[2] = width;
    out[3] = height;
    // An empty source has no ratio to keep, so the full rectangle stands and the divisions below
    // never see a zero.
    if (!keepAspect || sw <= 0 || sh <= 0) return;
    const float a = sw / sh;
    // A target too tall for the source keeps its width and is centred vertically: 1280 x 720 into
    // 1000 x 1000 gives a height of 562.5 at y + 218.75.
    if (height > width / a) {
        const float h = sh / sw * width;
        out[1] = y + (height - h) / 2;
        out[3] = h;
    } else if (width / a > height) {
        // A target too wide keeps its height: 640 x 480 into 1920 x 1080 gives a width of 1440 at
        // x + 240. When the ratios match, neither branch applies and the rectangle is filled.
        const float w = a * height;
        out[0] = x + (width - w) / 2;
        out[2] = w;
    }
}

void RenderSurface_AspectAdjusted(int surface, float x, float y, float width, float height, bool keepAspect,
                                  bool /*unused*/, bool resetStates) {
    // Anything batched earlier goes out first, under the states it was drawn with, before those
    // are changed below.
    Graphics::Flush();
    if (!GR_Surface_Exists(surface) || GR_Surface_Get_Texture(surface) < 0) return;
    const float sw = float(GR_Surface_Get_Width(surface)), sh = float(GR_Surface_Get_Height(surface));
    // Remembered because the surface is drawn with no user shader when states are reset; it is set
    // again at the end.
    Shader* shader = g_ActiveUserShader;
    if (resetStates) {
        // Straight to GL: the recorded states stay as they are and all go
        // out again after the draw.
        for (uint32_t state : {eRS_CullMode, eRS_ZEnable, eRS_Lighting, eRS_FogEnable, eRS_AlphaBlendEnable,
                               eRS_AlphaTestEnable, eRS_StencilEnable})
            Graphics::SetRenderState(state, 0);
        Shader_Set(nullptr);
        FlushShader();
    }
    float r[4];
    AspectAdjustedRect(sw, sh, x, y, width, height, keepAspect, r);
    // A framebuffer copy wherever it writes the same pixels as the quad: a
    // software rasteriser then copies rows instead of shading every pixel
    // of the window, and the frame's recording sees the window wholly
    // rewritten by the frame.
    if (!GR_Surface_CopyStretched(surface, r[0], r[1], r[2], r[3]))
        GR_Surface_DrawStretched(surface, r[0], r[1], r[2], r[3], 0xFFFFFF, 1);
    // The quad may still be in the batch, so it has to be sent before the states and the shader
    // come back.
    Graphics::Flush();
    if (resetStates) {
        g_States.Force();
        Shader_Set(shader);
        FlushShader();
    }
}

void DrawHardwareCursor(float x, float y, float alpha) {
    // The layout has to match what the batch expects: three floats, a colour and two floats make
    // 24 bytes, and that size is passed to AllocVerts.
    struct V24 {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    // White with the alpha in the top byte, limited to 0-255 after truncation: 0.5 gives
    // 0x7FFFFFFF.
    const uint32_t colour = 0xFFFFFFu | uint32_t(std::clamp(int(alpha * 255.0f), 0, 255)) << 24;
    auto* v = static_cast<V24*>(Graphics::AllocVerts(PT_TRIANGLELIST, g_MouseCursor, sizeof(V24), 6));
    // A square of 64 units centred on the given point, built below from two triangles that share
    // the diagonal from (x0, y0) to (x1, y1).
    const float x0 = x - 32, y0 = y - 32, x1 = x + 32, y1 = y + 32;
    v[0] = {x0, y0, 1, colour, 0, 0};
    v[1] = {x1, y0, 1, colour, 1, 0};
    v[2] = {x1, y1, 1, colour, 1, 1};
    v[3] = {x1, y1, 1, colour, 1, 1};
    v[4] = {x0, y1, 1, colour, 0, 1};
    v[5] = {x0, y0, 1, colour, 0, 0};
}

void Draw_Room_SetSize() {
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    int w = room->m_width, h = room->m_height;
    if (room->m_enableViews) {
        // With views on, the size is the farthest right and bottom edge of the visible ports, and
        // never below 8 before the display limit applies. Ports ending at 640 and 1280 give a
        // width of 1280.
        w = h = 8;
        for (int i = 0; i < int(kRoomViewCount); ++i) {
            const CViewKV& v = *room->m_views[i];
            if (!v.visible) continue;
            w = std::max(w, v.portX + v.portWidth);
            h = std::max(h, v.portY + v.portHeight);
        }
    }
    w = std::min(w, Graphics_DisplayWidth());
    h = std::min(h, Graphics_DisplayHeight());
    // The region is set only when it differs, so calling this repeatedly with an unchanged room
    // does nothing further.
    if (w != GR_Window_Get_Region_Width() || h != GR_Window_Get_Region_Height()) GR_D3D_Set_Region(w, h);
}

void Draw_Room() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_DrawRoom);
    CRoom* room = Run_Room;
    // Must come first: it settles g_bUsingAppSurface and the application size, on which the
    // target, the viewport and the scale below depend.
    PrepareApplicationSurface();
    tagVXRECT r = WindowSetup();
    g_GuiDisplay.displayScaleX = g_GuiDisplay.displayScaleY = 1;
    const bool clearFlag = room != nullptr && room->m_clearDisplayBuffer;
    const bool cleared = ExecutePreDrawEvent(r, 8, 76, clearFlag);
    UpdateActive();
    // When the room goes to the application surface, the window's own clear is put off until that
    // target has been reset. Without the surface the clear has to happen at once, before the room
    // is drawn into the window.
    bool pendingClear = false;
    if (clearFlag && !cleared) {
        if (g_bUsingAppSurface)
            pendingClear = true;
        else
            ClearWindow();
    }
    // Set after the pre-draw event, which therefore draws to the window, and before the views,
    // which draw to the surface.
    if (g_bUsingAppSurface) VXKVL_surface_set_target_ext(0, g_GuiSpace.applicationSurface, -1);
    UpdateViews();
    g_CurrViewSurfaceTexture = nullptr;
    if (room != nullptr) RoomPasses(room);
    if (g_bUsingAppSurface) {
        const int64_t start = Timing_Time();
        VXKVL_surface_reset_target();
        g_GLSleepTime += Timing_Time() - start;
    }

    // The room pass has moved the viewport, the camera and the extents, so the whole window is set
    // up again for the steps that follow.
    r = {0, 0, float(g_DeviceWidth), float(g_DeviceHeight)};
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
    GR_D3D_Set_View_Area(0, 0, float(g_DeviceWidth), float(g_DeviceHeight), 0);
    SetCameraRect(DefaultCameraId(), 0, 0, float(g_DeviceWidth), float(g_DeviceHeight), 0);
    // Subtype 77 runs in window pixels at scale 1. The scale worked out by UpdateViews is put back
    // afterwards, so the GUI pass sees it.
    const float savedX = g_GuiDisplay.displayScaleX, savedY = g_GuiDisplay.displayScaleY;
    g_GuiDisplay.displayScaleX = g_GuiDisplay.displayScaleY = 1;
    if (pendingClear) ClearWindow();
    ExecuteDrawEvent(r, 8, 77, 3);
    UpdateActive();
    g_GuiDisplay.displayScaleX = savedX;
    g_GuiDisplay.displayScaleY = savedY;
    GR_3D_Set_Depth(0);

    // With automatic drawing off, the room's picture stays in the surface, and it reaches the
    // window only if some event draws it there.
    if (g_GuiSpace.surfaceAutoDraw && g_bUsingAppSurface)
        RenderSurface_AspectAdjusted(g_GuiSpace.applicationSurface, 0, 0, float(g_DeviceWidth), float(g_DeviceHeight),
                                     g_KeepAspectRatio, false, true);
    GuiPass();

    // A target set in an event and not reset would carry over into the next frame, so it is
    // reported here. The return then skips the cursor and the final camera and view reset.
    if (StackSP != 0) {
        VXError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", StackSP);
        return;
    }
    DrawCursor();
    g_CM.SetActiveCamera(nullptr);
    Current_View = 0;
}
