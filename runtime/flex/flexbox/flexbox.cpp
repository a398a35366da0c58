// Configurations, nodes, trees and styles of the flexbox layer (flexbox.h).
#include "runtime/flex/flexbox/flexbox.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "runtime/flex/flexbox/flexbox_node.h"

using flexbox::Length;

namespace {

// YGEdge has a fixed int32_t base, so a caller can hand in any number. Both ends are tested
// because a value such as -1 or 9 would index outside the nine edge slots.
bool EdgeOk(YGEdge edge) { return edge >= 0 && edge <= kYGEdgeMax; }

// Marks dirty when `field` changes (F6).
template <typename T>
void SetField(YGNode* node, T& field, const T& value) {
    // Storing an equal value returns before the dirty mark, so code that reapplies the same style
    // every frame keeps its computed layout.
    if (field == value) return;
    field = value;
    YGNodeMarkDirty(node);
}
// Floats take their own path because an unset one is stored as NaN, and NaN == NaN is false: the
// plain comparison in SetField would count unset over unset as a change.
void SetFloat(YGNode* node, float& field, float value) {
    if (flexbox::SameFloat(field, value)) return;
    field = value;
    YGNodeMarkDirty(node);
}
// Points and percents: NaN stores undefined.
Length Points(float v) { return std::isnan(v) ? Length{} : Length{v, YGUnitPoint}; }
// The number is kept as given, so 50 is stored as 50 with the percent unit and reads back the same
// way. No parent size is applied here.
Length Percent(float v) { return std::isnan(v) ? Length{} : Length{v, YGUnitPercent}; }
YGValue Out(const Length& l) { return YGValue{l.value, l.unit}; }

// Each edge number has its own slot and nothing is spread to the others: setting YGEdgeHorizontal
// writes edges[6] and leaves left (0) and right (2) as they were. Precedence between the slots is
// a matter for layout. With asserts compiled out, a bad edge is ignored and the node stays as
// clean as it was.
void SetEdge(YGNode* node, Length* edges, YGEdge edge, Length value) {
    assert(EdgeOk(edge));
    if (!EdgeOk(edge)) return;
    SetField(node, edges[edge], value);
}
// Reads the one slot and does not fall back to a broader edge: after only YGEdgeAll was set,
// asking for YGEdgeLeft still gives undefined.
YGValue GetEdge(const Length* edges, YGEdge edge) {
    assert(EdgeOk(edge));
    return EdgeOk(edge) ? Out(edges[edge]) : YGValue{NAN, YGUnitUndefined};
}

// The field and the value must be of the same enum type E, while `max` is passed separately, so
// each caller has to pair the field with the limit of its own enum.
template <typename E>
void SetEnum(YGNode* node, E& field, E value, int32_t max) {
    assert(value >= 0 && value <= max);
    if (value < 0 || value > max) return;
    SetField(node, field, value);
}

// Drops one reference and deletes on the last. This relies on a new YGConfig already counting its
// creator as one user. With two nodes on a shared configuration the count is 3: YGConfigFree takes
// it to 2, and the two YGNodeFree calls take it to 0.
void ReleaseConfig(YGConfig* config) {
    if (config && --config->users == 0) delete config;
}

}  // namespace

// NaN is the sole undefined value; an infinity counts as defined.
bool YGFloatIsUndefined(float value) { return std::isnan(value); }

// ---- configuration ----
YGConfigRef YGConfigNew() { return new YGConfig(); }
// Gives up the creator's reference, so it belongs once to each YGConfigNew. A second call would
// use up a reference that a node still holds.
void YGConfigFree(YGConfigRef config) { ReleaseConfig(config); }
void YGConfigSetPointScaleFactor(YGConfigRef config, float factor) {
    assert(factor >= 0 && std::isfinite(factor));
    // NaN fails the >= test and infinity fails isfinite, so both leave the old factor in place.
    // Negative zero passes >= 0, and the conditional turns it into plain 0.
    if (config && factor >= 0 && std::isfinite(factor)) config->pointScaleFactor = factor == 0 ? 0.0f : factor;
}
float YGConfigGetPointScaleFactor(YGConfigRef config) { return config ? config->pointScaleFactor : 1.0f; }

// ---- nodes and trees ----
YGNodeRef YGNodeNewWithConfig(YGConfigRef config) {
    auto* node = new YGNode();
    // A shared configuration gains a user for this node, which YGNodeFree gives back.
    if (config) {
        ++config->users;
        node->config = config;
    } else {
        // No increment here: the node is itself the creator, so its single release in YGNodeFree
        // deletes the private configuration.
        node->config = new YGConfig();
    }
    return node;
}

// Frees this node alone. Its children survive as parentless roots that the caller still owns, so
// freeing a whole tree means visiting each node. Null is accepted.
void YGNodeFree(YGNodeRef node) {
    if (!node) return;
    // Going through YGNodeRemoveChild also marks the parent dirty, and it leaves no pointer to the
    // freed node in the parent's list.
    if (node->parent) YGNodeRemoveChild(node->parent, node);
    // The children outlive this node, so their parent pointers must be cleared before the delete;
    // YGNodeMarkDirty and YGNodeInsertChild both read them later.
    for (YGNode* child : node->children) child->parent = nullptr;
    node->children.clear();
    ReleaseConfig(node->config);
    delete node;
}

// The node must be non-null here and in the accessors that follow, which dereference it directly.
void* YGNodeGetContext(YGNodeConstRef node) { return node->context; }
// The context is an opaque pointer: setting it does not dirty the node, and YGNodeFree does not
// release what it points to.
void YGNodeSetContext(YGNodeRef node, void* context) { node->context = context; }

// An index equal to the child count appends. To move a child, remove it from its old parent first,
// since a child that still has a parent is refused.
void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, uint32_t index) {
    assert(child->parent == nullptr && index <= node->children.size());
    // The walk starts at `node` itself, so it catches inserting a node into itself as well as
    // inserting an ancestor. It exists only as an assert; without asserts, keeping the tree free
    // of cycles is the caller's duty.
    for (const YGNode* up = node; up; up = up->parent) assert(up != child);
    if (child->parent || index > node->children.size()) return;
    // Later children move up by one: inserting c at index 1 of [a, b] gives [a, c, b].
    node->children.insert(node->children.begin() + index, child);
    child->parent = node;
    // The child may already be dirty, and its flag does not travel up on insertion. Marking the
    // new parent restores the rule that a dirty node has only dirty ancestors.
    YGNodeMarkDirty(node);
}

// Found by a linear search. If `child` is not in the list nothing changes and the node is not
// dirtied. The removed child is not freed; it goes back to the caller as a root.
void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child) {
    auto it = std::find(node->children.begin(), node->children.end(), child);
    if (it == node->children.end()) return;
    node->children.erase(it);
    child->parent = nullptr;
    // Its box no longer comes from this parent.
    child->hasLayoutEntry = false;
    YGNodeMarkDirty(node);
}

void YGNodeRemoveAllChildren(YGNodeRef node) {
    // Clearing an already empty list is no change, so the node stays clean.
    if (node->children.empty()) return;
    for (YGNode* child : node->children) {
        // Done before the list is cleared, while the children can still be reached through it.
        child->parent = nullptr;
        child->hasLayoutEntry = false;
    }
    node->children.clear();
    YGNodeMarkDirty(node);
}

YGNodeRef YGNodeGetChild(YGNodeRef node, uint32_t index) {
    // The index is unsigned, so a negative number converted by a caller becomes very large and
    // also yields null.
    return index < node->children.size() ? node->children[index] : nullptr;
}
uint32_t YGNodeGetChildCount(YGNodeConstRef node) { return uint32_t(node->children.size()); }
YGNodeRef YGNodeGetParent(YGNodeRef node) { return node->parent; }

void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measure) {
    // Setting the same function again does not drop cached measurements. When the content behind
    // an unchanged function changes, the caller has to call YGNodeMarkDirty.
    if (node->measure == measure) return;
    node->measure = measure;
    YGNodeMarkDirty(node);
}
bool YGNodeHasMeasureFunc(YGNodeConstRef node) { return node->measure != nullptr; }

void YGNodeMarkDirty(YGNodeRef node) {
    // Stops at the first node already dirty, relying on all ancestors of a dirty node being dirty
    // too. With leaf, middle and root where middle is dirty, only leaf is marked and root is taken
    // to be dirty already. Code that clears or sets the flag elsewhere must keep this rule, or a
    // change below would never reach the root.
    for (YGNode* n = node; n && !n->dirty; n = n->parent) n->dirty = true;
}
bool YGNodeIsDirty(YGNodeConstRef node) { return node->dirty; }

// ---- layout ----
void YGNodeCalculateLayout(YGNodeRef node, float width, float height, YGDirection direction) {
    flexbox::CalculateLayout(node, width, height, direction);
}
float YGNodeLayoutGetLeft(YGNodeConstRef node) { return node->layout.rLeft; }
float YGNodeLayoutGetTop(YGNodeConstRef node) { return node->layout.rTop; }
// An edge coordinate, not a distance from the parent's right side: left 10 and width 30 give 40.
float YGNodeLayoutGetRight(YGNodeConstRef node) { return node->layout.rLeft + node->layout.rWidth; }
float YGNodeLayoutGetBottom(YGNodeConstRef node) { return node->layout.rTop + node->layout.rHeight; }
float YGNodeLayoutGetWidth(YGNodeConstRef node) { return node->layout.rWidth; }
float YGNodeLayoutGetHeight(YGNodeConstRef node) { return node->layout.rHeight; }
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef node) { return node->layout.direction; }
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef node) { return node->layout.hadOverflow; }

namespace {
// Physical edge (0-3) of a layout edge query.
int PhysicalEdge(YGNodeConstRef node, YGEdge edge) {
    // Uses the direction computed by layout, not the style's, which may still say inherit.
    const bool rtl = node->layout.direction == YGDirectionRTL;
    switch (edge) {
    case YGEdgeLeft:
        return 0;
    case YGEdgeTop:
        return 1;
    case YGEdgeRight:
        return 2;
    case YGEdgeBottom:
        return 3;
    case YGEdgeStart:
        // Start and end swap under right-to-left: start is then the right edge (2) and end the
        // left (0).
        return rtl ? 2 : 0;
    case YGEdgeEnd:
        return rtl ? 0 : 2;
    // Horizontal, vertical and all name several edges, so no single computed value answers them;
    // the getters below turn -1 into NaN.
    default:
        return -1;
    }
}
}  // namespace

// Returns the margin that layout computed, whereas YGNodeStyleGetMargin returns the length and
// unit that were set.
float YGNodeLayoutGetMargin(YGNodeConstRef node, YGEdge edge) {
    const int e = PhysicalEdge(node, edge);
    return e < 0 ? NAN : node->layout.margin[e];
}
float YGNodeLayoutGetPadding(YGNodeConstRef node, YGEdge edge) {
    const int e = PhysicalEdge(node, edge);
    return e < 0 ? NAN : node->layout.padding[e];
}

// ---- style: enums ----
void YGNodeStyleSetDirection(YGNodeRef node, YGDirection v) {
    SetEnum(node, node->style.direction, v, kYGDirectionMax);
}
YGDirection YGNodeStyleGetDirection(YGNodeConstRef node) { return node->style.direction; }
void YGNodeStyleSetFlexDirection(YGNodeRef node, YGFlexDirection v) {
    SetEnum(node, node->style.flexDirection, v, kYGFlexDirectionMax);
}
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef node) { return node->style.flexDirection; }
void YGNodeStyleSetJustifyContent(YGNodeRef node, YGJustify v) {
    SetEnum(node, node->style.justifyContent, v, kYGJustifyMax);
}
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef node) { return node->style.justifyContent; }
void YGNodeStyleSetAlignContent(YGNodeRef node, YGAlign v) { SetEnum(node, node->style.alignContent, v, kYGAlignMax); }
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef node) { return node->style.alignContent; }
void YGNodeStyleSetAlignItems(YGNodeRef node, YGAlign v) { SetEnum(node, node->style.alignItems, v, kYGAlignMax); }
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef node) { return node->style.alignItems; }
void YGNodeStyleSetAlignSelf(YGNodeRef node, YGAlign v) { SetEnum(node, node->style.alignSelf, v, kYGAlignMax); }
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef node) { return node->style.alignSelf; }
void YGNodeStyleSetPositionType(YGNodeRef node, YGPositionType v) {
    SetEnum(node, node->style.positionType, v, kYGPositionTypeMax);
}
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef node) { return node->style.positionType; }
void YGNodeStyleSetFlexWrap(YGNodeRef node, YGWrap v) { SetEnum(node, node->style.flexWrap, v, kYGWrapMax); }
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef node) { return node->style.flexWrap; }
void YGNodeStyleSetDisplay(YGNodeRef node, YGDisplay v) { SetEnum(node, node->style.display, v, kYGDisplayMax); }
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef node) { return node->style.display; }

// ---- style: flex factors ----
void YGNodeStyleSetFlex(YGNodeRef node, float v) { SetFloat(node, node->style.flex, v); }
float YGNodeStyleGetFlex(YGNodeConstRef node) { return node->style.flex; }
void YGNodeStyleSetFlexGrow(YGNodeRef node, float v) { SetFloat(node, node->style.flexGrow, v); }
float YGNodeStyleGetFlexGrow(YGNodeConstRef node) {
    // Only the answer is replaced by 0; the field keeps its NaN, so an unset factor stays distinct
    // from an explicit 0.
    return std::isnan(node->style.flexGrow) ? 0.0f : node->style.flexGrow;
}
void YGNodeStyleSetFlexShrink(YGNodeRef node, float v) { SetFloat(node, node->style.flexShrink, v); }
float YGNodeStyleGetFlexShrink(YGNodeConstRef node) {
    return std::isnan(node->style.flexShrink) ? 0.0f : node->style.flexShrink;
}
void YGNodeStyleSetFlexBasis(YGNodeRef node, float v) {
    // NaN is caught before Points, which would turn it into undefined; an unset basis has to be
    // auto.
    SetField(node, node->style.flexBasis, std::isnan(v) ? flexbox::kAuto : Points(v));
}
void YGNodeStyleSetFlexBasisPercent(YGNodeRef node, float v) {
    SetField(node, node->style.flexBasis, std::isnan(v) ? flexbox::kAuto : Percent(v));
}
void YGNodeStyleSetFlexBasisAuto(YGNodeRef node) { SetField(node, node->style.flexBasis, flexbox::kAuto); }
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef node) { return Out(node->style.flexBasis); }

// ---- style: edges and gaps ----
void YGNodeStyleSetPosition(YGNodeRef node, YGEdge e, float v) { SetEdge(node, node->style.position, e, Points(v)); }
void YGNodeStyleSetPositionPercent(YGNodeRef node, YGEdge e, float v) {
    SetEdge(node, node->style.position, e, Percent(v));
}
YGValue YGNodeStyleGetPosition(YGNodeConstRef node, YGEdge e) { return GetEdge(node->style.position, e); }
void YGNodeStyleSetMargin(YGNodeRef node, YGEdge e, float v) { SetEdge(node, node->style.margin, e, Points(v)); }
void YGNodeStyleSetMarginPercent(YGNodeRef node, YGEdge e, float v) {
    SetEdge(node, node->style.margin, e, Percent(v));
}
void YGNodeStyleSetMarginAuto(YGNodeRef node, YGEdge e) { SetEdge(node, node->style.margin, e, flexbox::kAuto); }
YGValue YGNodeStyleGetMargin(YGNodeConstRef node, YGEdge e) { return GetEdge(node->style.margin, e); }
void YGNodeStyleSetPadding(YGNodeRef node, YGEdge e, float v) { SetEdge(node, node->style.padding, e, Points(v)); }
void YGNodeStyleSetPaddingPercent(YGNodeRef node, YGEdge e, float v) {
    SetEdge(node, node->style.padding, e, Percent(v));
}
YGValue YGNodeStyleGetPadding(YGNodeConstRef node, YGEdge e) { return GetEdge(node->style.padding, e); }
// Borders are plain floats with no unit, so SetEdge does not fit and the range check is repeated
// here.
void YGNodeStyleSetBorder(YGNodeRef node, YGEdge e, float v) {
    assert(EdgeOk(e));
    if (EdgeOk(e)) SetFloat(node, node->style.border[e], v);
}
float YGNodeStyleGetBorder(YGNodeConstRef node, YGEdge e) {
    assert(EdgeOk(e));
    return EdgeOk(e) ? node->style.border[e] : NAN;
}
// As with edges, YGGutterAll has its own slot (2); setting it does not overwrite the column or row
// gap.
void YGNodeStyleSetGap(YGNodeRef node, YGGutter g, float v) {
    assert(g >= 0 && g <= kYGGutterMax);
    if (g >= 0 && g <= kYGGutterMax) SetFloat(node, node->style.gap[g], v);
}
float YGNodeStyleGetGap(YGNodeConstRef node, YGGutter g) {
    assert(g >= 0 && g <= kYGGutterMax);
    return g >= 0 && g <= kYGGutterMax ? node->style.gap[g] : NAN;
}

// ---- style: sizes ----
namespace {
// Width (0) or height (1): NaN stores auto.
void SetSize(YGNode* node, int axis, float v, Length (*make)(float)) {
    // `make` is Points or Percent. Both map NaN to undefined, so the test for auto has to come
    // first.
    SetField(node, node->style.size[axis], std::isnan(v) ? flexbox::kAuto : make(v));
}
}  // namespace
void YGNodeStyleSetWidth(YGNodeRef node, float v) { SetSize(node, 0, v, Points); }
void YGNodeStyleSetWidthPercent(YGNodeRef node, float v) { SetSize(node, 0, v, Percent); }
void YGNodeStyleSetWidthAuto(YGNodeRef node) { SetField(node, node->style.size[0], flexbox::kAuto); }
YGValue YGNodeStyleGetWidth(YGNodeConstRef node) { return Out(node->style.size[0]); }
void YGNodeStyleSetHeight(YGNodeRef node, float v) { SetSize(node, 1, v, Points); }
void YGNodeStyleSetHeightPercent(YGNodeRef node, float v) { SetSize(node, 1, v, Percent); }
void YGNodeStyleSetHeightAuto(YGNodeRef node) { SetField(node, node->style.size[1], flexbox::kAuto); }
YGValue YGNodeStyleGetHeight(YGNodeConstRef node) { return Out(node->style.size[1]); }
// Limits differ from sizes: NaN goes through Points and becomes undefined, meaning no limit,
// rather than auto.
void YGNodeStyleSetMinWidth(YGNodeRef node, float v) { SetField(node, node->style.minSize[0], Points(v)); }
void YGNodeStyleSetMinWidthPercent(YGNodeRef node, float v) { SetField(node, node->style.minSize[0], Percent(v)); }
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef node) { return Out(node->style.minSize[0]); }
void YGNodeStyleSetMinHeight(YGNodeRef node, float v) { SetField(node, node->style.minSize[1], Points(v)); }
void YGNodeStyleSetMinHeightPercent(YGNodeRef node, float v) { SetField(node, node->style.minSize[1], Percent(v)); }
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef node) { return Out(node->style.minSize[1]); }
void YGNodeStyleSetMaxWidth(YGNodeRef node, float v) { SetField(node, node->style.maxSize[0], Points(v)); }
void YGNodeStyleSetMaxWidthPercent(YGNodeRef node, float v) { SetField(node, node->style.maxSize[0], Percent(v)); }
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef node) { return Out(node->style.maxSize[0]); }
void YGNodeStyleSetMaxHeight(YGNodeRef node, float v) { SetField(node, node->style.maxSize[1], Points(v)); }
void YGNodeStyleSetMaxHeightPercent(YGNodeRef node, float v) { SetField(node, node->style.maxSize[1], Percent(v)); }
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef node) { return Out(node->style.maxSize[1]); }
// A ratio carries no unit, and NaN unsets it again.
void YGNodeStyleSetAspectRatio(YGNodeRef node, float v) { SetFloat(node, node->style.aspectRatio, v); }
float YGNodeStyleGetAspectRatio(YGNodeConstRef node) { return node->style.aspectRatio; }

// Length{} is the same value that Points and Percent produce for NaN, so this equals calling the
// setter with NaN.
void YGNodeStyleSetMinWidthUndefined(YGNodeRef node) { SetField(node, node->style.minSize[0], Length{}); }
void YGNodeStyleSetMinHeightUndefined(YGNodeRef node) { SetField(node, node->style.minSize[1], Length{}); }
void YGNodeStyleSetMaxWidthUndefined(YGNodeRef node) { SetField(node, node->style.maxSize[0], Length{}); }
void YGNodeStyleSetMaxHeightUndefined(YGNodeRef node) { SetField(node, node->style.maxSize[1], Length{}); }
void YGNodeStyleSetPositionUndefined(YGNodeRef node, YGEdge edge) {
    // Clears this one slot only. If left is cleared while horizontal is still set, the horizontal
    // inset applies to the left side.
    SetEdge(node, node->style.position, edge, Length{});
}
