#pragma once
// UI layers: interface layouts of the data file that belong to no room. Each
// is a tree of flexbox boxes (the layer's root and its flex panels, each a
// flex-panel node) whose leaves are layer elements. The loader builds them,
// every room start gives them room layers (once: they then move from room to
// room with their elements and instances), every GUI pass and view pass lays
// them out, and the game end destroys them (a restart builds them again).
//
//  L1. A box is the container of its node (the node's context names it). A
//      UI layer is owned by the layer list; a flex panel by its node (deleting
//      the node destroys it). Destroying a UI layer takes the containers off
//      every node of its tree and destroys them: its nodes stay in the node
//      table as plain nodes, so old references never reach freed memory.
//      When the data file goes (UILayers_Free) the nodes are deleted too.
//  L2. A UI layer's room layer gets depth n (its position in the list, from
//      1) and the draw-pass mask 4 (GUI space) or 2 (view space); a layout
//      with other flags, or of an invisible room layer laid out before, does
//      nothing.
//  L3. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/draw/rect.h"
#include "runtime/flex/flexbox/flexbox.h"
#include "runtime/uilayer/uilayer_elements.h"
#include "runtime/uilayer/uilayer_records.h"

class IBuffer;
struct RValue;
namespace rooms {
class CLayer;
}

namespace kv::uilayer {

enum : int32_t { GUI_SPACE = 1, VIEW_SPACE = 2 };

class UILayerBase {
public:
    virtual ~UILayerBase() = default;
};

class UILayerRoot : public UILayerBase {
public:
    virtual void create_layer(int depth) = 0;
    virtual void destroy_layer() = 0;
    virtual void layout(const tagVXRECT& rect, int flags) = 0;
};

class UILayerChild : public UILayerBase {};

// The style a box gives its children, as the data file holds it.
struct ContainerFlexProperties {
    struct FlexValue {
        float value = 0;
        int32_t unit = 0;  // 0 undefined, 1 point, 2 percent, 3 auto

        // One dispatch on the unit, run when the switch goes (a moved-from
        // switch runs none); each handler may be set once.
        class Switch {
        public:
            explicit Switch(const FlexValue* value) : m_value(value) {}
            Switch(Switch&& other) noexcept;
            Switch(const Switch&) = delete;
            Switch& operator=(const Switch&) = delete;
            ~Switch();
            Switch& if_undefined(std::function<void()> f);
            Switch& if_point(std::function<void(float)> f);
            Switch& if_percent(std::function<void(float)> f);
            Switch& if_auto(std::function<void()> f);

            std::function<void()> m_undefined;
            std::function<void(float)> m_point;
            std::function<void(float)> m_percent;
            std::function<void()> m_auto;

        private:
            const FlexValue* m_value;
        };
        Switch if_undefined(std::function<void()> f) const;
        Switch if_point(std::function<void(float)> f) const;
        Switch if_percent(std::function<void(float)> f) const;
        Switch if_auto(std::function<void()> f) const;
    };

    ContainerFlexProperties() = default;
    explicit ContainerFlexProperties(const ContainerFlexData& d);
    void apply_flex_properties_to_node(YGNode* node) const;

    int32_t alignItems = 0, flexDirection = 0, flexWrap = 0, alignContent = 0;
    float rowGap = 0, columnGap = 0;
    FlexValue paddingLeft, paddingRight, paddingTop, paddingBottom;
    int32_t justifyContent = 0, layoutDirection = 0;
};

class UILayerContainer : public UILayerBase {
public:
    ~UILayerContainer() override;
    virtual bool is_ui_layer() const = 0;

    void create_elements(rooms::CLayer* layer, bool runEvents);
    void layout_prepare();
    void position(const tagVXRECT& parent, const tagVXRECT& clip, bool clipping);
    static YGSize measure_node(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                               YGMeasureMode heightMode);
    void visit_children(const std::function<void(UILayerContainer&)>& f);
    void visit_children(const std::function<void(const UILayerContainer&)>& f) const;
    void set_visibility(bool visible);
    void offset_creation_order(int n);
    int get_max_creation_order() const;
    bool get_clip_content() const { return m_clipContent; }
    YGNode* get_flexnode() const { return m_node; }
    const std::vector<std::unique_ptr<UILayerElement>>& elements() const { return m_elements; }
    // *result becomes the array of the structs of the box's own elements, in order.
    void serialise_elements(RValue* result) const;
    void add_element(std::unique_ptr<UILayerElement> e) { m_elements.push_back(std::move(e)); }
    // The node is going first: the box no longer looks at it.
    void forget_node() { m_node = nullptr; }

protected:
    UILayerContainer() = default;
    // The node, named `name` when given, as the last child of `parent` (none
    // for a layer root), and the box's children from the file.
    void build(YGNode* parent, const BoxData& box);

    std::vector<std::unique_ptr<UILayerElement>> m_elements;
    YGNode* m_node = nullptr;
    bool m_clipContent = false;
};

class UILayer final : public UILayerRoot, public UILayerContainer, public ContainerFlexProperties {
public:
    explicit UILayer(const LayerData& data);
    ~UILayer() override;
    void create_layer(int depth) override;
    void destroy_layer() override;
    void layout(const tagVXRECT& rect, int flags) override;
    bool is_ui_layer() const override { return true; }

    std::string get_name() const { return m_name; }
    rooms::CLayer* get_layer() const { return m_layer; }
    YGNode* get_flexpanel_node() const { return m_node; }
    float get_xoffset() const { return m_xoffset; }
    float get_yoffset() const { return m_yoffset; }
    void set_xoffset(float x) { m_xoffset = x; }
    void set_yoffset(float y) { m_yoffset = y; }
    int32_t get_draw_space() const { return m_drawSpace; }
    bool laid_out() const { return m_laidOut; }
    const tagVXRECT& last_rect() const { return m_lastRect; }
    int32_t last_flags() const { return m_lastFlags; }

private:
    std::string m_name;
    int32_t m_drawSpace = GUI_SPACE;
    bool m_visible = true;
    bool m_laidOut = false;
    rooms::CLayer* m_layer = nullptr;
    tagVXRECT m_lastRect{};
    int32_t m_lastFlags = 0;
    float m_xoffset = 0, m_yoffset = 0;
};

class UILayerFlexPanel final : public UILayerChild, public UILayerContainer {
public:
    using FlexValue = ContainerFlexProperties::FlexValue;
    // From the data file, inside the box whose node is `parent`.
    UILayerFlexPanel(YGNode* parent, const BoxData& box);
    // For a script-made node: adopts it unchanged (its style stays), no elements yet.
    UILayerFlexPanel(YGNode* node, bool clipContent);
    bool is_ui_layer() const override { return false; }

    FlexValue width, height, minWidth, minHeight, maxWidth, maxHeight, left, right, top, bottom;
    int32_t positionType = 0, alignSelf = 0;
    FlexValue marginLeft, marginRight, marginTop, marginBottom;
    float flexGrow = 0, flexShrink = 0;
};

// ---- the UI layer list ----
// Builds the UI layers from the records of a UILR chunk (the records are
// kept for reloads); true.
bool UILayers_Load(std::vector<LayerData> records);
// Builds them again from the kept records (none when none were loaded).
bool UILayers_Reload();
// Room layers for every UI layer and their first layout (once).
void UILayers_Create();
tagVXRECT UILayers_Calculate_Initial_View_Rect();
// Room layers and UI layers go (L1); the list is empty after.
void UILayers_Destroy();
// UILayers_Destroy, and the kept records are forgotten (the data file goes).
void UILayers_Free();
void UILayers_Layout(const tagVXRECT& rect, int flags);
void UILayer_UpdateLayout(UILayer* layer);
UILayer* UILayers_Get_By_Name(const char* name);
UILayer* UILayers_Get_By_Layer(const rooms::CLayer* layer);
const std::vector<std::unique_ptr<UILayer>>& UILayers_List();
// The debugger's records of the UI layers' instance creation code.
void UILayers_WriteInstCreationCodeDebugData(IBuffer* buffer, int firstNameIndex);
// The GUI rectangle (the GUI matrices' rectangle) as room start uses it.
tagVXRECT UILayers_GUI_Rect();

// Fills the hooks of the layers below (game data, rooms, room drawing, flex
// panels) with the UI layers; the start-up calls it.
void UILayers_InstallServices();

}  // namespace kv::uilayer
