// UI layers: boxes, styles, the layer list and its layout (uilayer.h L1-L3).
#include "runtime/uilayer/uilayer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_typed.h"
#include "runtime/core/console.h"
#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/script/call/code.h"

using rooms::CLayer;
using rooms::CLayerManager;
using rooms::Run_Room;

namespace kv::uilayer {

namespace {

// Builds trees of flexbox boxes from data-file records, gives each tree a room layer and turns
// yoga's layout into rectangles for the elements. The records stay in one shared state, so the
// list can be destroyed and built again. Loading or reloading fills the list, creating attaches
// room layers and does the first layout, later passes call layout, and destroying empties the
// list. A layout goes down the tree three times: to prepare measure functions, in yoga's
// calculation, which calls back to measure leaves, and to position. Child boxes are reached
// through the nodes, whose contexts name them.
struct State {
    std::vector<LayerData> kept;  // the records of the chunk, for reloads
    bool loaded = false;
    std::vector<std::unique_ptr<UILayer>> layers;
    bool created = false;
};
// The static sits inside the function, so it is made at the first call, whatever order the
// program's other statics are initialised in.
State& S() {
    static State s;
    return s;
}

// Stands for no limit on an axis whose measure mode is undefined.
constexpr float kLargest = std::numeric_limits<float>::max();

// The pass mask of a draw space: GUI_SPACE (1) gives 4, VIEW_SPACE (2) gives 2, anything else 1.
// UILayers_Create passes the same 4 and 2 as layout flags, so the two places must change together.
int32_t MaskOf(int32_t drawSpace) { return drawSpace == GUI_SPACE ? 4 : drawSpace == VIEW_SPACE ? 2 : 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Flex values and container styles
// ---------------------------------------------------------------------------

using FlexValue = ContainerFlexProperties::FlexValue;

// Takes over the dispatch along with the handlers. The source's value is set to null so that its
// destructor runs no handler, and a switch returned by value still fires once.
FlexValue::Switch::Switch(Switch&& other) noexcept
    : m_undefined(std::move(other.m_undefined)),
      m_point(std::move(other.m_point)),
      m_percent(std::move(other.m_percent)),
      m_auto(std::move(other.m_auto)),
      m_value(other.m_value) {
    other.m_value = nullptr;
}

// Runs the handler that matches the unit: unit 2 with value 50 calls m_percent(50), and a unit
// without a handler does nothing. In a chained call the switch is a temporary, so this happens at
// the end of the whole statement, after the last handler is set. The destructor is noexcept, so a
// handler that throws ends the program.
FlexValue::Switch::~Switch() {
    if (!m_value) return;
    switch (m_value->unit) {
    case 0:
        if (m_undefined) m_undefined();
        break;
    case 1:
        if (m_point) m_point(m_value->value);
        break;
    case 2:
        if (m_percent) m_percent(m_value->value);
        break;
    case 3:
        if (m_auto) m_auto();
        break;
    default:
        break;
    }
}

// Returns the same switch, so a chain adds its handlers to one object.
FlexValue::Switch& FlexValue::Switch::if_undefined(std::function<void()> f) {
    m_undefined = std::move(f);
    return *this;
}
FlexValue::Switch& FlexValue::Switch::if_point(std::function<void(float)> f) {
    m_point = std::move(f);
    return *this;
}
FlexValue::Switch& FlexValue::Switch::if_percent(std::function<void(float)> f) {
    m_percent = std::move(f);
    return *this;
}
FlexValue::Switch& FlexValue::Switch::if_auto(std::function<void()> f) {
    m_auto = std::move(f);
    return *this;
}
// Starts a chain. The switch keeps a pointer to this value, which must therefore live until the
// statement ends.
FlexValue::Switch FlexValue::if_undefined(std::function<void()> f) const {
    Switch s(this);
    s.if_undefined(std::move(f));
    return s;
}
FlexValue::Switch FlexValue::if_point(std::function<void(float)> f) const {
    Switch s(this);
    s.if_point(std::move(f));
    return s;
}
FlexValue::Switch FlexValue::if_percent(std::function<void(float)> f) const {
    Switch s(this);
    s.if_percent(std::move(f));
    return s;
}
FlexValue::Switch FlexValue::if_auto(std::function<void()> f) const {
    Switch s(this);
    s.if_auto(std::move(f));
    return s;
}

namespace {

FlexValue Value(const FlexValueData& d) { return {d.value, d.unit}; }

// A unit the property does not take keeps yoga's default, with a line.
void NotAccepted(const char* property, const FlexValue& v) {
    dbg_csol->Output("UI layer: unit %d is not accepted for %s; the layout default is kept\n", v.unit, property);
}

}  // namespace

// The file's padding array runs left, right, top, bottom; the flex panel reads its position and
// margin arrays in the same order.
ContainerFlexProperties::ContainerFlexProperties(const ContainerFlexData& d)
    : alignItems(d.alignItems),
      flexDirection(d.flexDirection),
      flexWrap(d.flexWrap),
      alignContent(d.alignContent),
      rowGap(d.rowGap),
      columnGap(d.columnGap),
      paddingLeft(Value(d.padding[0])),
      paddingRight(Value(d.padding[1])),
      paddingTop(Value(d.padding[2])),
      paddingBottom(Value(d.padding[3])),
      justifyContent(d.justifyContent),
      layoutDirection(d.layoutDirection) {}

// The integers are cast straight to yoga's enums, so the numbers in the records have to be yoga's
// own enum values.
void ContainerFlexProperties::apply_flex_properties_to_node(YGNode* node) const {
    YGNodeStyleSetAlignItems(node, YGAlign(alignItems));
    YGNodeStyleSetFlexDirection(node, YGFlexDirection(flexDirection));
    YGNodeStyleSetFlexWrap(node, YGWrap(flexWrap));
    YGNodeStyleSetAlignContent(node, YGAlign(alignContent));
    YGNodeStyleSetGap(node, YGGutterRow, rowGap);
    YGNodeStyleSetGap(node, YGGutterColumn, columnGap);
    const std::pair<YGEdge, const FlexValue*> paddings[] = {{YGEdgeLeft, &paddingLeft},
                                                            {YGEdgeRight, &paddingRight},
                                                            {YGEdgeTop, &paddingTop},
                                                            {YGEdgeBottom, &paddingBottom}};
    // Each chain dispatches at its semicolon, before the loop moves on. Undefined padding has no
    // handler and leaves the node as it was; auto only prints a line.
    for (auto [edge, v] : paddings)
        v->if_point([node, edge = edge](float x) { YGNodeStyleSetPadding(node, edge, x); })
            .if_percent([node, edge = edge](float x) { YGNodeStyleSetPaddingPercent(node, edge, x); })
            .if_auto([v = v] { NotAccepted("padding", *v); });
    YGNodeStyleSetJustifyContent(node, YGJustify(justifyContent));
    YGNodeStyleSetDirection(node, YGDirection(layoutDirection));
}

// ---------------------------------------------------------------------------
// Boxes
// ---------------------------------------------------------------------------

UILayerContainer::~UILayerContainer() {
    // The node may still name this box (a UI layer's root, L1).
    if (m_node) {
        // Clears the context only if it still names this box. DropPanels and ~UILayer clear it
        // before they get here, and a node that names another container keeps it.
        if (VXContext* c = FLEXPANEL_Context(m_node); c && c->Container() == this) c->SetContainer(nullptr);
    }
}

// Makes the node, then the children in file order. Each entry of box.order says which list the
// next child comes from, and each list has its own counter: true, false, true takes panels[0],
// elements[0], panels[1]. A panel's constructor calls build again for its own children, so the
// recursion runs through the new below. Elements get no node; the box owns them.
void UILayerContainer::build(YGNode* parent, const BoxData& box) {
    m_node = FLEXPANEL_Create_Node(this);
    if (!m_node) return;
    if (parent) YGNodeInsertChild(parent, m_node, YGNodeGetChildCount(parent));
    size_t panel = 0, element = 0;
    for (bool isPanel : box.order) {
        if (isPanel)
            new UILayerFlexPanel(m_node, *box.panels[panel++]);  // owned by its node (L1)
        else
            m_elements.push_back(MakeElement(box.elements[element++]));
    }
}

namespace {

// The containers of the node's children, in child order (the layout's own
// walks: no function object is made per call).
template <class F>
void EachChildBox(YGNode* node, F&& f) {
    if (!node) return;
    // The count is read once, so f must not insert or remove children of this node. A child node
    // without a box is skipped together with everything below it.
    const uint32_t n = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < n; ++i)
        if (UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(YGNodeGetChild(node, i))) f(*c);
}

}  // namespace

void UILayerContainer::visit_children(const std::function<void(UILayerContainer&)>& f) { EachChildBox(m_node, f); }

void UILayerContainer::visit_children(const std::function<void(const UILayerContainer&)>& f) const {
    if (!m_node) return;
    const uint32_t n = YGNodeGetChildCount(m_node);
    for (uint32_t i = 0; i < n; ++i)
        if (const UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(YGNodeGetChild(m_node, i))) f(*c);
}

// Child boxes create their elements before this box creates its own. The display test comes last
// so that a hidden box also hides the elements just made.
void UILayerContainer::create_elements(CLayer* layer, bool runEvents) {
    visit_children([&](UILayerContainer& c) { c.create_elements(layer, runEvents); });
    for (auto& e : m_elements) e->create_element(layer, runEvents);
    if (m_node && YGNodeStyleGetDisplay(m_node) == YGDisplayNone) set_visibility(false);
}

void UILayerContainer::layout_prepare() {
    EachChildBox(m_node, [](UILayerContainer& c) { c.layout_prepare(); });
    if (!m_node) return;
    if (YGNodeGetChildCount(m_node) > 0) {
        // Yoga takes a measure function only on a node without children, so a box that has gained
        // some must give it up before the calculation.
        YGNodeSetMeasureFunc(m_node, nullptr);
    } else {
        YGNodeSetMeasureFunc(m_node, &UILayerContainer::measure_node);
        // Yoga keeps the sizes of clean nodes, so a change in the elements' content alone would go
        // unnoticed. Only a leaf with a measure function may be marked dirty, so this must follow
        // the line above.
        YGNodeMarkDirty(m_node);
    }
}

// Yoga's callback for a leaf box. The elements share one rectangle, so the box needs the largest
// width and the largest height among them, each taken by itself. Elements of 120 by 20 and 80 by
// 50 give 120 by 50 when both modes are undefined. A width of at most 100 cuts that to 100, and a
// width of exactly 200 gives 200.
YGSize UILayerContainer::measure_node(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                      YGMeasureMode heightMode) {
    const UILayerContainer* box = FLEXPANEL_Get_UILayer_Container(node);
    // A measure function registered for the node runs first, and its size replaces the one yoga
    // passed in for the steps below.
    if (FLEXPANEL_NodeHasMeasureFunc(node)) {
        const YGSize s = FLEXPANEL_NodeMeasureFunc(node, width, widthMode, height, heightMode);
        width = s.width;
        height = s.height;
    }
    const float aw = widthMode == YGMeasureModeUndefined ? kLargest : width;
    const float ah = heightMode == YGMeasureModeUndefined ? kLargest : height;
    float mw = 0, mh = 0;
    if (box)
        for (const auto& e : box->m_elements) {
            const YGSize s = e->measure_item(node, aw, ah);
            mw = std::max(mw, s.width);
            mh = std::max(mh, s.height);
        }
    auto pick = [](YGMeasureMode mode, float given, float largest) {
        return mode == YGMeasureModeUndefined ? largest
               : mode == YGMeasureModeExactly ? given
                                              : std::min(given, largest);
    };
    return {pick(widthMode, width, mw), pick(heightMode, height, mh)};
}

// Turns yoga's offsets, which are relative to the parent node, into absolute rectangles from the
// top down, so it must run after the calculation. The right and bottom edges are inclusive, hence
// the - 1: a parent left of 10, an offset of 5 and a width of 100 give 15 to 114.
void UILayerContainer::position(const tagVXRECT& parent, const tagVXRECT& clip, bool clipping) {
    if (!m_node) return;
    tagVXRECT box;
    box.left = parent.left + YGNodeLayoutGetLeft(m_node);
    box.top = parent.top + YGNodeLayoutGetTop(m_node);
    box.right = box.left + YGNodeLayoutGetWidth(m_node) - 1;
    box.bottom = box.top + YGNodeLayoutGetHeight(m_node) - 1;
    tagVXRECT inner = clip;
    // A clipping box narrows the clip to its overlap with the one from above, so nested clips can
    // only shrink: a box from 15 to 114 in a clip from 0 to 99 leaves 15 to 99. With no overlap,
    // right ends up below left. The whole subtree then gets clipping as true.
    if (m_clipContent) {
        // The incoming clip is the layer's rectangle until a clipping box is met.
        inner = tagVXRECT{std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
                          std::min(box.bottom, clip.bottom)};
        clipping = true;
    }
    EachChildBox(m_node, [&](UILayerContainer& c) { c.position(box, inner, clipping); });
    for (auto& e : m_elements) e->position(box, inner, clipping);
}

// A node with display none overrides the request for its whole subtree, so showing a layer does
// not reveal a panel that its style switches off.
void UILayerContainer::set_visibility(bool visible) {
    if (m_node && YGNodeStyleGetDisplay(m_node) == YGDisplayNone) visible = false;
    visit_children([visible](UILayerContainer& c) { c.set_visibility(visible); });
    for (auto& e : m_elements) e->set_visibility(visible);
}

void UILayerContainer::offset_creation_order(int n) {
    visit_children([n](UILayerContainer& c) { c.offset_creation_order(n); });
    for (auto& e : m_elements) e->set_creation_order(e->get_creation_order() + n);
}

// Looks at the box's own elements and not at child boxes. A box without elements gives 0.
int UILayerContainer::get_max_creation_order() const {
    int m = 0;
    for (const auto& e : m_elements) m = std::max(m, e->get_creation_order());
    return m;
}

// ---------------------------------------------------------------------------
// Flex panels
// ---------------------------------------------------------------------------

UILayerFlexPanel::UILayerFlexPanel(YGNode* parent, const BoxData& box) {
    const FlexPanelData& d = box.panel;
    // Comes first because the style calls need m_node. When it returns, the panels inside this one
    // are complete, styles included.
    build(parent, box);
    if (!m_node) return;
    YGNode* node = m_node;
    ContainerFlexProperties(d.container).apply_flex_properties_to_node(node);
    if (d.name) FLEXPANEL_Set_Name(node, d.name);
    width = Value(d.width);
    height = Value(d.height);
    minWidth = Value(d.minWidth);
    minHeight = Value(d.minHeight);
    maxWidth = Value(d.maxWidth);
    maxHeight = Value(d.maxHeight);
    left = Value(d.position[0]);
    right = Value(d.position[1]);
    top = Value(d.position[2]);
    bottom = Value(d.position[3]);
    positionType = d.positionType;
    alignSelf = d.alignSelf;
    marginLeft = Value(d.margin[0]);
    marginRight = Value(d.margin[1]);
    marginTop = Value(d.margin[2]);
    marginBottom = Value(d.margin[3]);
    flexGrow = d.flexGrow;
    flexShrink = d.flexShrink;
    m_clipContent = d.clipContent;

    // The chain starts on the member and not on a temporary, because the switch points at it until
    // the semicolon. An undefined width, height or margin prints a line, while undefined limits
    // and positions pass silently.
    width.if_point([node](float v) { YGNodeStyleSetWidth(node, v); })
        .if_percent([node](float v) { YGNodeStyleSetWidthPercent(node, v); })
        .if_auto([node] { YGNodeStyleSetWidthAuto(node); })
        .if_undefined([this] { NotAccepted("width", width); });
    height.if_point([node](float v) { YGNodeStyleSetHeight(node, v); })
        .if_percent([node](float v) { YGNodeStyleSetHeightPercent(node, v); })
        .if_auto([node] { YGNodeStyleSetHeightAuto(node); })
        .if_undefined([this] { NotAccepted("height", height); });
    // One row per limit, with the name for the console line and yoga's two setters, so that the
    // four share a loop. The handler may hold l by reference because it runs before the iteration
    // ends.
    const struct {
        const FlexValue* v;
        const char* name;
        void (*point)(YGNodeRef, float);
        void (*percent)(YGNodeRef, float);
    } limits[] = {{&minWidth, "minimum width", YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent},
                  {&minHeight, "minimum height", YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent},
                  {&maxWidth, "maximum width", YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent},
                  {&maxHeight, "maximum height", YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent}};
    for (const auto& l : limits)
        l.v->if_point([node, f = l.point](float v) { f(node, v); })
            .if_percent([node, f = l.percent](float v) { f(node, v); })
            .if_auto([&l] { NotAccepted(l.name, *l.v); });
    const std::pair<YGEdge, const FlexValue*> positions[] = {
        {YGEdgeLeft, &left}, {YGEdgeRight, &right}, {YGEdgeTop, &top}, {YGEdgeBottom, &bottom}};
    for (auto [edge, v] : positions)
        v->if_point([node, edge = edge](float x) { YGNodeStyleSetPosition(node, edge, x); })
            .if_percent([node, edge = edge](float x) { YGNodeStyleSetPositionPercent(node, edge, x); })
            .if_auto([v = v] { NotAccepted("position", *v); });
    YGNodeStyleSetPositionType(node, YGPositionType(positionType));
    YGNodeStyleSetAlignSelf(node, YGAlign(alignSelf));
    const std::pair<YGEdge, const FlexValue*> margins[] = {
        {YGEdgeLeft, &marginLeft}, {YGEdgeRight, &marginRight}, {YGEdgeTop, &marginTop}, {YGEdgeBottom, &marginBottom}};
    // Margins take auto, so they have a yoga setter where paddings and positions print a line.
    for (auto [edge, v] : margins)
        v->if_point([node, edge = edge](float x) { YGNodeStyleSetMargin(node, edge, x); })
            .if_percent([node, edge = edge](float x) { YGNodeStyleSetMarginPercent(node, edge, x); })
            .if_auto([node, edge = edge] { YGNodeStyleSetMarginAuto(node, edge); })
            .if_undefined([v = v] { NotAccepted("margin", *v); });
    YGNodeStyleSetFlexGrow(node, flexGrow);
    YGNodeStyleSetFlexShrink(node, flexShrink);
}

// ---------------------------------------------------------------------------
// UI layers
// ---------------------------------------------------------------------------

UILayer::UILayer(const LayerData& data) : ContainerFlexProperties(data.style) {
    build(nullptr, data.root);
    // The style comes from the ContainerFlexProperties base, which is filled before this body
    // runs.
    if (m_node) apply_flex_properties_to_node(m_node);
    m_name = data.name ? data.name : "";
    m_drawSpace = data.drawSpace;
    m_visible = data.visible;
    if (m_node) FLEXPANEL_Set_Name(m_node, m_name.c_str());
}

namespace {

// Takes the containers off every node below `node` and destroys them (L1).
void DropPanels(YGNode* node) {
    // Goes depth first, so the boxes further down are destroyed before the child's own. The nodes
    // stay linked, which keeps the count and the indices valid during the loop.
    const uint32_t n = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < n; ++i) {
        YGNode* child = YGNodeGetChild(node, i);
        DropPanels(child);
        VXContext* c = FLEXPANEL_Context(child);
        if (UILayerContainer* box = c ? c->Container() : nullptr) {
            // Cleared before the delete, so the node never names a destroyed box.
            c->SetContainer(nullptr);
            delete box;
        }
    }
}

}  // namespace

UILayer::~UILayer() {
    if (m_node) {
        DropPanels(m_node);
        // The list owns this box, so the root's context is only cleared, while the panels below it
        // are deleted.
        if (VXContext* c = FLEXPANEL_Context(m_node)) c->SetContainer(nullptr);
    }
    m_elements.clear();
}

// Without a live room, or when no layer is added, no elements are created.
void UILayer::create_layer(int depth) {
    if (!Run_Room) return;
    m_layer = CLayerManager::AddLayer(Run_Room, depth, m_name.c_str(), MaskOf(m_drawSpace));
    if (!m_layer) return;
    m_layer->m_visible = m_visible;
    create_elements(m_layer, false);
}

// The pointer is dropped even when there is no room to remove the layer from, so later calls do
// not follow an old one.
void UILayer::destroy_layer() {
    if (m_layer && Run_Room) CLayerManager::RemoveLayer(Run_Room, m_layer->m_id, true);
    m_layer = nullptr;
}

void UILayer::layout(const tagVXRECT& rect, int flags) {
    // m_laidOut lets an invisible layer through once, so that its elements get a first position.
    // With m_layer null neither test applies, and the layout runs for any flags.
    if (m_layer && ((!m_layer->m_visible && m_laidOut) || flags != m_layer->m_passKind)) return;
    if (!m_node) return;
    // Stored before the offsets are added, so UILayer_UpdateLayout can pass it in again without
    // the offsets piling up.
    m_lastRect = rect;
    m_lastFlags = flags;
    layout_prepare();
    ++g_flexpanelLayoutDepth;  // no tree edits while measure functions run (flexpanel.h N4)
    YGNodeCalculateLayout(m_node, rect.right - rect.left, rect.bottom - rect.top, YGDirection(layoutDirection));
    --g_flexpanelLayoutDepth;
    tagVXRECT r = rect;
    // The offsets of display_set_gui_maximise (only a maximised GUI has them).
    const bool maximised = g_GuiSpace.maximise;
    // kGuiNoOffset marks an axis without an offset and must not be added as a number; the two axes
    // are tested separately.
    if (maximised && g_GuiSpace.xOffset != kGuiNoOffset) {
        r.left += g_GuiSpace.xOffset;
        r.right += g_GuiSpace.xOffset;
    }
    if (maximised && g_GuiSpace.yOffset != kGuiNoOffset) {
        r.top += g_GuiSpace.yOffset;
        r.bottom += g_GuiSpace.yOffset;
    }
    // Offsets are added after the calculation, so they move the result and its clip without
    // resizing them: 0 to 640 with m_xoffset 20 becomes 20 to 660.
    r.left += m_xoffset;
    r.right += m_xoffset;
    r.top += m_yoffset;
    r.bottom += m_yoffset;
    // The layer's rectangle serves as both parent and first clip; false says that no box has
    // clipped yet.
    position(r, r, false);
    m_laidOut = true;
}

// ---------------------------------------------------------------------------
// The list
// ---------------------------------------------------------------------------

namespace {

// Appends without clearing, so the list should be empty before a load or reload; UILayers_Destroy
// leaves it that way.
void Build() {
    for (const LayerData& d : S().kept) S().layers.push_back(std::make_unique<UILayer>(d));
}

}  // namespace

bool UILayers_Load(std::vector<LayerData> records) {
    S().kept = std::move(records);
    S().loaded = true;
    Build();
    return true;
}

bool UILayers_Reload() {
    if (S().loaded) Build();
    return true;
}

tagVXRECT UILayers_GUI_Rect() { return Calc_GUI_Matrices_And_Rect(nullptr, nullptr); }

// The first visible view decides, and later ones are not looked at. Its camera's size comes first,
// then that of an existing surface, then the port. With views off or none visible, the room's size
// stands. A room of 1366 by 768 whose first visible view has a 640 by 360 camera gives {0, 0, 640,
// 360}.
tagVXRECT UILayers_Calculate_Initial_View_Rect() {
    rooms::CRoom* room = Run_Room;
    if (!room) return {0, 0, 0, 0};
    float w = float(room->m_width), h = float(room->m_height);
    if (room->m_enableViews) {
        for (const rooms::CViewKV* v : room->m_views) {
            if (!v || !v->visible) continue;
            if (const CCamera* camera = g_CM.GetCamera(v->cameraId)) {
                w = camera->GetViewWidth();
                h = camera->GetViewHeight();
            } else if (v->surfaceId >= 0 && GR_Surface_Exists(v->surfaceId)) {
                w = float(GR_Surface_Get_Width(v->surfaceId));
                h = float(GR_Surface_Get_Height(v->surfaceId));
            } else {
                w = float(v->portWidth);
                h = float(v->portHeight);
            }
            break;
        }
    }
    return {0, 0, w, h};
}

// The created flag keeps a second call from adding room layers again until UILayers_Destroy resets
// it. Depths follow the list, so three layers get 1, 2 and 3. A layer in any other draw space gets
// a room layer but no layout here.
void UILayers_Create() {
    State& s = S();
    if (s.created) return;
    const tagVXRECT gui = UILayers_GUI_Rect(), view = UILayers_Calculate_Initial_View_Rect();
    int n = 1;
    for (auto& layer : s.layers) {
        layer->create_layer(n++);
        if (layer->get_draw_space() == GUI_SPACE)
            layer->layout(gui, 4);
        else if (layer->get_draw_space() == VIEW_SPACE)
            layer->layout(view, 2);
    }
    s.created = true;
}

// Room layers are removed while the boxes and their elements still exist, then the list is emptied
// from the back. The kept records stay for UILayers_Reload.
void UILayers_Destroy() {
    State& s = S();
    for (auto& layer : s.layers) layer->destroy_layer();
    while (!s.layers.empty()) s.layers.pop_back();
    s.created = false;
}

void UILayers_Free() {
    // The data file goes: the layers' nodes go too (references to them are
    // refused as deleted nodes from here on).
    std::vector<YGNode*> roots;
    // Collected first, because UILayers_Destroy frees the layers that hold these pointers while
    // the nodes themselves live on.
    for (auto& layer : S().layers)
        if (YGNode* node = layer->get_flexpanel_node()) roots.push_back(node);
    UILayers_Destroy();
    for (YGNode* node : roots)
        if (FLEXPANEL_Context(node)) FLEXPANEL_Delete_Node(node, true);
    S().kept.clear();
    S().loaded = false;
}

// Every layer is offered the same rectangle; layout turns away those whose pass does not match the
// flags.
void UILayers_Layout(const tagVXRECT& rect, int flags) {
    for (auto& layer : S().layers) layer->layout(rect, flags);
}

// Before the first layout the stored flags are 0, so a room layer with a nonzero m_passKind makes
// this do nothing.
void UILayer_UpdateLayout(UILayer* layer) {
    if (layer) layer->layout(layer->last_rect(), layer->last_flags());
}

// The match is exact and case-sensitive; among layers of the same name the first in the list wins.
UILayer* UILayers_Get_By_Name(const char* name) {
    if (!name) return nullptr;
    for (auto& layer : S().layers)
        if (layer->get_name() == name) return layer.get();
    return nullptr;
}

UILayer* UILayers_Get_By_Layer(const CLayer* layer) {
    // Needed because a UI layer without a room layer holds null and would match.
    if (!layer) return nullptr;
    for (auto& ui : S().layers)
        if (ui->get_layer() == layer) return ui.get();
    return nullptr;
}

const std::vector<std::unique_ptr<UILayer>>& UILayers_List() { return S().layers; }

// ---------------------------------------------------------------------------
// Debug records
// ---------------------------------------------------------------------------

namespace {

void PutBytes(IBuffer* b, const void* bytes, size_t n) {
    b->WriteArray(eBuffer_U8, static_cast<const unsigned char*>(bytes), int(n));
}

void PutU32(IBuffer* b, uint32_t v) { PutBytes(b, &v, 4); }

// Walks the records in the order build uses and writes the instances that have an object and
// creation code. The count is shared by the whole recursion and also picks the debug name, so a
// skipped element uses up no name: with firstName 10, the third record written takes name 12.
void WriteRecords(IBuffer* b, const BoxData& box, int firstName, uint32_t& count) {
    size_t panel = 0, element = 0;
    for (bool isPanel : box.order) {
        if (isPanel) {
            WriteRecords(b, *box.panels[panel++], firstName, count);
            continue;
        }
        const ElementData& e = box.elements[element++];
        if (e.kind != kNodeInstance || e.objectIndex < 0) continue;
        const CCode* code = Code_GetEntry(e.creationCodeIndex);
        if (!code || code->m_codeIndex == -1) continue;
        PutU32(b, uint32_t(e.creationCodeIndex));
        // Widened to 64 bits, so the field takes 8 bytes on a 32-bit build too.
        const uint64_t identity = reinterpret_cast<uintptr_t>(code);
        PutBytes(b, &identity, 8);
        const char* name = gamedata::GetDebugInstanceName(firstName + int(count));
        if (!name) name = "<null>";
        // The length includes the closing zero: a name of 4 characters is stored with length 5,
        // and its record takes 4 + 8 + 4 + 5 + 4 = 25 bytes.
        const uint32_t length = uint32_t(std::strlen(name) + 1);
        PutU32(b, length);
        PutBytes(b, name, length);
        PutU32(b, uint32_t(e.objectIndex));
        ++count;
    }
}

}  // namespace

// Reads the kept records and not the live layers, so it works whether or not the list is built at
// the moment.
void UILayers_WriteInstCreationCodeDebugData(IBuffer* buffer, int firstNameIndex) {
    if (!S().loaded) {
        PutU32(buffer, 0);
        return;
    }
    // The total is known only after the walk, so a 0 holds its place. The code then seeks back to
    // fill it in and returns to the end, so that the next write follows the records.
    const int at = int(buffer->m_position);
    PutU32(buffer, 0);
    uint32_t count = 0;
    for (const LayerData& l : S().kept) WriteRecords(buffer, l.root, firstNameIndex, count);
    const int end = int(buffer->m_position);
    buffer->Seek(eBuffer_Start, at);
    PutU32(buffer, count);
    buffer->Seek(eBuffer_Start, end);
}

}  // namespace kv::uilayer
