// STAND-IN(uilayer) (see layer_standins.h).
#include "runtime/room/layer_standins.h"

#include <cstring>
#include <memory>

#include "runtime/core/seams.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"

namespace rooms {

// ---- UI layers ----

namespace {

std::vector<std::unique_ptr<UILayer>>& UILayers() {
    static std::vector<std::unique_ptr<UILayer>> layers;
    return layers;
}

}  // namespace

void UILayer::layout(const float rect[4], int32_t passKind) {
    ++m_layoutCount;
    m_lastLayoutPassKind = passKind;
    std::memcpy(m_lastLayoutRect, rect, sizeof m_lastLayoutRect);
}

UILayer* UILayers_Get_By_Name(const char* name) {
    if (!name) return nullptr;
    for (auto& l : UILayers())
        if (l->m_name == name) return l.get();
    return nullptr;
}

UILayer* UILayers_Get_By_Layer(const CLayer* layer) {
    if (!layer || !layer->m_pName) return nullptr;
    UILayer* ui = UILayers_Get_By_Name(layer->m_pName);
    if (!ui) return nullptr;
    const int32_t space = layer->m_passKind == kPassUIGui ? kUIDrawSpaceGui : kUIDrawSpaceView;
    return ui->m_drawSpace == space ? ui : nullptr;
}

void UILayer_UpdateLayout(UILayer* layer) {
    if (layer) layer->layout(layer->m_lastLayoutRect, layer->m_lastLayoutPassKind);
}

void UILayers_Calculate_Initial_View_Rect(float rect[4]) {
    CRoom* room = Run_Room;
    rect[0] = rect[1] = 0;
    rect[2] = room ? float(room->m_width) : 0;
    rect[3] = room ? float(room->m_height) : 0;
}

void Calc_GUI_Matrices_And_Rect(void*, void*, float rect[4]) { UILayers_Calculate_Initial_View_Rect(rect); }

int32_t FLEXPANEL_Get_Index(int32_t node) { return node; }

UILayer* UILayers_Add_StandIn(const char* name, int32_t drawSpace) {
    auto layer = std::make_unique<UILayer>();
    layer->m_name = name;
    layer->m_drawSpace = drawSpace;
    UILayers().push_back(std::move(layer));
    return UILayers().back().get();
}

void UILayers_Clear_StandIn() { UILayers().clear(); }

// ---- tile drawing ----

STileDrawHooks g_TileDrawHooks;
KV_SEAM(rooms::g_TileDrawHooks, tilemap, tile);

std::vector<STileDrawCall>& TileDraws_StandIn() {
    static std::vector<STileDrawCall> calls;
    return calls;
}

void DrawLayerTilemapElement(const float* rect, CLayer* layer, CLayerTilemapElement* element, float x, float y,
                             float depth) {
    if (g_TileDrawHooks.tilemap) return g_TileDrawHooks.tilemap(rect, layer, element, x, y, depth);
    TileDraws_StandIn().push_back({true, element, -1, 0, 0, x, y, depth});
}

void DrawTile(const float* rect, int32_t tileset, uint32_t value, int32_t frame, float x, float y, float depth) {
    if (g_TileDrawHooks.tile) return g_TileDrawHooks.tile(rect, tileset, value, frame, x, y, depth);
    TileDraws_StandIn().push_back({false, nullptr, tileset, value, frame, x, y, depth});
}

}  // namespace rooms
