#pragma once
// STAND-IN(uilayer): what the layer built-ins call of subjects before
// those subjects exist, with the signatures they will have: UI layers and
// flex panels (the UI-layer subject replaces them), the font count (fonts),
// the tilemap and tile drawers and the draw depth (room drawing and the
// graphics back end). Each keeps only the state the layer built-ins read or
// write, so tests can fill it; by default there are no UI layers or fonts.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>


namespace rooms {

class CLayer;
struct CLayerTilemapElement;

// ---- UI layers (STAND-IN(uilayer): the UI-layer subject replaces this) ----
// Draw spaces of a UI layer.
enum : int32_t { kUIDrawSpaceGui = 1, kUIDrawSpaceView = 2 };

// The UI-layer item that made a layer element (CLayerElementBase::
// m_pUIElement points at one): its own offsets and scales.
struct SUIElement {
    float m_xoffset = 0, m_yoffset = 0;
    float m_xscale = 1, m_yscale = 1;
};

class UILayer {
public:
    float get_xoffset() const { return m_xoffset; }
    float get_yoffset() const { return m_yoffset; }
    void set_xoffset(float x) { m_xoffset = x; }
    void set_yoffset(float y) { m_yoffset = y; }
    // Lays the elements out in `rect` (x, y, w, h) for the pass kind given;
    // this record keeps the call.
    void layout(const float rect[4], int32_t passKind);
    // The root flex-panel node (here its table index).
    int32_t get_flexpanel_node() const { return m_flexpanelNode; }

    std::string m_name;
    int32_t m_drawSpace = kUIDrawSpaceGui;
    float m_xoffset = 0, m_yoffset = 0;
    int32_t m_flexpanelNode = -1;
    int32_t m_layoutCount = 0;         // layout and UILayer_UpdateLayout calls
    int32_t m_lastLayoutPassKind = 0;  // pass kind of the last layout call
    float m_lastLayoutRect[4] = {};
};

// The UI layer of that name (case-sensitive), or null.
UILayer* UILayers_Get_By_Name(const char* name);
// The UI layer owning a room layer (same name, matching draw space), or null.
UILayer* UILayers_Get_By_Layer(const CLayer* layer);
// Lays one UI layer out again against its stored rectangle; nothing for null.
void UILayer_UpdateLayout(UILayer* layer);
// The rectangle of view-space UI layers and of the window's GUI space.
void UILayers_Calculate_Initial_View_Rect(float rect[4]);
void Calc_GUI_Matrices_And_Rect(void* matrices, void* unused, float rect[4]);
// Index of a flex-panel node in the flex-panel table.
int32_t FLEXPANEL_Get_Index(int32_t node);
// Test hooks: adds a UI layer (owned by this table) / forgets them all.
UILayer* UILayers_Add_StandIn(const char* name, int32_t drawSpace);
void UILayers_Clear_StandIn();

// ---- tile drawing: the scene layer's, through these hooks ----
// Without hooks (the room layer alone) each call is recorded instead.
struct STileDrawHooks {
    void (*tilemap)(const float* roomExtents, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                    float depth) = nullptr;
    void (*tile)(const float* roomExtents, int32_t tileset, uint32_t value, int32_t frame, float x, float y,
                 float depth) = nullptr;
};
extern STileDrawHooks g_TileDrawHooks;
// One call as made while no hook is set.
struct STileDrawCall {
    bool tilemap;  // DrawLayerTilemapElement, else DrawTile
    const CLayerTilemapElement* element;
    int32_t tileset;
    uint32_t value;
    int32_t frame;
    float x, y, depth;
};
void DrawLayerTilemapElement(const float* roomExtents, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth);
void DrawTile(const float* roomExtents, int32_t tileset, uint32_t value, int32_t frame, float x, float y, float depth);
std::vector<STileDrawCall>& TileDraws_StandIn();

}  // namespace rooms
