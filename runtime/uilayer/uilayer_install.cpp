// The UI layers behind the hooks of the layers below: the data file's UILR
// chunk, the layer built-ins, the room draw's layout passes, and the
// flex-panel nodes and built-ins that meet UI containers.
#include <cmath>

#include "runtime/core/seams.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_image.h"
#include "runtime/room/layers.h"
#include "runtime/room/ui_layer_hooks.h"
#include "runtime/script/call/code.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/uilayer/uilayer_services.h"
#include "runtime/uilayer/uilayer_structs.h"

namespace kv::uilayer {

SUILayerServices g_UILayerServices;
KV_SEAM(kv::uilayer::g_UILayerServices, shallowCopyVars);

UILayerFlexPanel::UILayerFlexPanel(YGNode* node, bool clipContent) {
    m_node = node;
    m_clipContent = clipContent;
    if (VXContext* c = FLEXPANEL_Context(node)) c->SetContainer(this);
}

namespace {

// ---- the data file ----

// Registers the instances' code with the code table, once a load.
void RegisterCode(BoxData& box) {
    for (auto& panel : box.panels) RegisterCode(*panel);
    for (ElementData& e : box.elements) {
        if (e.kind != kNodeInstance) continue;
        if (e.creationCodeIndex >= 0) e.creationCodeIndex = Code_CreateEntry(uint32_t(e.creationCodeIndex), false);
        if (e.preCreateCodeIndex >= 0) e.preCreateCodeIndex = Code_CreateEntry(uint32_t(e.preCreateCodeIndex), false);
    }
}

void LoadChunk(const gamedata::ImageView& image, uint32_t payload, uint32_t length) {
    UILayers_Free();
    std::vector<LayerData> records = ReadUILayers(image, payload, length);
    for (LayerData& l : records) RegisterCode(l.root);
    UILayers_Load(std::move(records));
}

// ---- the layer built-ins ----

UILayer* AsLayer(void* ui) { return static_cast<UILayer*>(ui); }
const UILayer* AsLayer(const void* ui) { return static_cast<const UILayer*>(ui); }

// Lays the layer out as a room start does: its draw space's rectangle and flags.
void LayoutAsAtStart(UILayer* ui) {
    if (ui->get_draw_space() == GUI_SPACE)
        ui->layout(UILayers_GUI_Rect(), 4);
    else
        ui->layout(UILayers_Calculate_Initial_View_Rect(), 2);
}

// ---- flex-panel nodes in UI layer trees ----

UILayer* UILayerOf(const UILayerContainer* c) {
    return c && c->is_ui_layer() ? static_cast<UILayer*>(const_cast<UILayerContainer*>(c)) : nullptr;
}

// The outermost UI layer on the way from `node` to its root, or null.
UILayer* OutermostUILayer(YGNode* node) {
    UILayer* found = nullptr;
    for (YGNode* up = node; up; up = YGNodeGetParent(up))
        if (UILayer* ui = UILayerOf(FLEXPANEL_Get_UILayer_Container(up))) found = ui;
    return found;
}

// The first UI layer on the way from `node` to its root, or null.
UILayer* find_root_ui_layer(YGNode* node) {
    for (YGNode* up = node; up; up = YGNodeGetParent(up))
        if (UILayer* ui = UILayerOf(FLEXPANEL_Get_UILayer_Container(up))) return ui;
    return nullptr;
}

// The room layer of the first UI layer on the way up from `node`, or null.
rooms::CLayer* find_layer_for_ui_layer_node(YGNode* node) {
    const UILayer* ui = find_root_ui_layer(node);
    return ui ? ui->get_layer() : nullptr;
}

// The highest element creation order in the container and every container below it.
int YGNodeGetDepthRecursive(const UILayerContainer& c) {
    int m = c.get_max_creation_order();
    c.visit_children([&m](const UILayerContainer& child) { m = std::max(m, YGNodeGetDepthRecursive(child)); });
    return m;
}

// Every node of the subtree without a container gets an empty flex panel.
void ensure_ui_tree(YGNode* node) {
    if (!FLEXPANEL_Get_UILayer_Container(node)) new UILayerFlexPanel(node, false);  // owned by the node
    const uint32_t n = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < n; ++i) ensure_ui_tree(YGNodeGetChild(node, i));
}

void ChildInserted(YGNode* parent, YGNode* child) {
    if (UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(child)) {
        for (YGNode* up = parent; up; up = YGNodeGetParent(up)) {
            const UILayerContainer* above = FLEXPANEL_Get_UILayer_Container(up);
            const int m = above ? above->get_max_creation_order() : 0;
            if (m == 0) continue;
            c->offset_creation_order(m - YGNodeGetDepthRecursive(*c) - 1);
            break;
        }
    }
    UILayer* ui = OutermostUILayer(parent);
    if (!ui) return;
    ensure_ui_tree(child);
    if (UILayerContainer* p = FLEXPANEL_Get_UILayer_Container(parent)) p->layout_prepare();
    if (rooms::CLayer* layer = find_layer_for_ui_layer_node(child))
        FLEXPANEL_Get_UILayer_Container(child)->create_elements(layer, true);
    LayoutAsAtStart(ui);
}

void LayoutForRead(YGNode* node) {
    if (UILayer* ui = find_root_ui_layer(node)) LayoutAsAtStart(ui);
}

void MakePanel(YGNode* node, const RValue* elements, bool clipContent) {
    VXContext* context = FLEXPANEL_Context(node);
    if (!context) return;
    if (UILayerContainer* old = context->Container()) {
        // Replaced: it goes with its room-layer elements.
        context->SetContainer(nullptr);
        delete old;
    }
    auto* panel = new UILayerFlexPanel(node, clipContent);  // owned by the node
    ReadElementStructs(*panel, elements);
}

}  // namespace

void UILayers_InstallServices() {
    gamedata::g_UILayerDataServices.load = LoadChunk;
    gamedata::g_UILayerDataServices.free = UILayers_Free;

    rooms::SUILayerHooks& r = rooms::g_UILayerHooks;
    r.byName = [](const char* name) -> void* { return UILayers_Get_By_Name(name); };
    r.byLayer = [](const rooms::CLayer* layer) -> void* { return UILayers_Get_By_Layer(layer); };
    r.getOffset = [](const void* ui, bool x) { return x ? AsLayer(ui)->get_xoffset() : AsLayer(ui)->get_yoffset(); };
    r.setOffset = [](void* ui, bool x, float v) { x ? AsLayer(ui)->set_xoffset(v) : AsLayer(ui)->set_yoffset(v); };
    r.updateLayout = [](void* ui) { UILayer_UpdateLayout(AsLayer(ui)); };
    r.layoutShown = [](void* ui) { LayoutAsAtStart(AsLayer(ui)); };
    r.flexpanelNode = [](const void* ui) {
        YGNode* node = AsLayer(ui)->get_flexpanel_node();
        return node ? FLEXPANEL_Get_Index(node) : -1;
    };
    r.shiftElement = [](void* e, bool x, float delta) { static_cast<UILayerElement*>(e)->shift_offset(x, delta); };
    r.scaleElement = [](void* e, bool x, float v) { static_cast<UILayerElement*>(e)->set_scale(x, v); };

    g_FrameDrawHooks.layoutUILayers = UILayers_Layout;

    SFlexPanelContainerHooks& f = g_FlexPanelContainerHooks;
    f.destroy = [](UILayerContainer* c) {
        c->forget_node();  // its node may be freed already
        delete c;
    };
    f.isUILayer = [](const UILayerContainer* c) { return c->is_ui_layer(); };
    f.setVisibility = [](UILayerContainer* c, bool visible) { c->set_visibility(visible); };
    f.childInserted = ChildInserted;
    f.layoutForRead = LayoutForRead;
    f.makePanel = MakePanel;
    f.writeElements = [](const UILayerContainer* c, RValue* out) { c->serialise_elements(out); };
    f.clipContent = [](const UILayerContainer* c) { return c->get_clip_content(); };
}

}  // namespace kv::uilayer
