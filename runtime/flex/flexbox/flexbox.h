#pragma once
// Our flexbox layout layer: nodes with a CSS-like flex style, laid out into
// boxes. Standard library only; the flex-panel node table above it calls
// exactly these functions, named in the C style the rest of the runtime
// uses for them.
//
//  F1. Defaults: flex direction column, flex-shrink 0, align-content
//      flex-start, align-items stretch, position relative, no automatic
//      minimum size. Sizes are border-box sizes.
//  F2. Unset lengths read back undefined (NaN value, unit undefined); width,
//      height and flex basis are auto until set (NaN value, unit auto).
//      Gaps, borders, flex and aspect ratio read back NaN until set; grow and
//      shrink read back 0.
//  F3. `flex` > 0 grows with a basis of 0 (when the basis is auto), `flex` < 0
//      shrinks by -flex; an explicit grow or shrink wins over `flex`.
//  F4. Edges resolve most specific first: start/end (by direction), then
//      left/top/right/bottom, then horizontal/vertical, then all.
//  F5. Static position ignores insets; relative shifts the box after layout;
//      absolute places it in the parent's padding box.
//  F6. A style change marks the node and its ancestors dirty; a layout
//      recomputes only dirty nodes or those offered other constraints, and
//      measure results are cached per node until it is dirtied.
//  F7. Computed boxes are rounded to the configuration's point-scale grid
//      (factor 0: no rounding); the unrounded boxes are kept for the cache.
//  F8. Ranges (edges 0-8, gutters 0-2, enum numbers) are checked by callers;
//      the layer asserts them and ignores values outside them.
//  F9. Main thread only.
#include <cstdint>

enum YGAlign : int32_t {
    YGAlignAuto = 0,
    YGAlignFlexStart = 1,
    YGAlignCenter = 2,
    YGAlignFlexEnd = 3,
    YGAlignStretch = 4,
    YGAlignBaseline = 5,
    YGAlignSpaceBetween = 6,
    YGAlignSpaceAround = 7,
    YGAlignSpaceEvenly = 8,
};
enum YGDisplay : int32_t { YGDisplayFlex = 0, YGDisplayNone = 1 };
enum YGFlexDirection : int32_t {
    YGFlexDirectionColumn = 0,
    YGFlexDirectionColumnReverse = 1,
    YGFlexDirectionRow = 2,
    YGFlexDirectionRowReverse = 3,
};
enum YGWrap : int32_t { YGWrapNoWrap = 0, YGWrapWrap = 1, YGWrapWrapReverse = 2 };
enum YGJustify : int32_t {
    YGJustifyFlexStart = 0,
    YGJustifyCenter = 1,
    YGJustifyFlexEnd = 2,
    YGJustifySpaceBetween = 3,
    YGJustifySpaceAround = 4,
    YGJustifySpaceEvenly = 5,
};
enum YGDirection : int32_t { YGDirectionInherit = 0, YGDirectionLTR = 1, YGDirectionRTL = 2 };
enum YGPositionType : int32_t { YGPositionTypeStatic = 0, YGPositionTypeRelative = 1, YGPositionTypeAbsolute = 2 };
enum YGEdge : int32_t {
    YGEdgeLeft = 0,
    YGEdgeTop = 1,
    YGEdgeRight = 2,
    YGEdgeBottom = 3,
    YGEdgeStart = 4,
    YGEdgeEnd = 5,
    YGEdgeHorizontal = 6,
    YGEdgeVertical = 7,
    YGEdgeAll = 8,
};
enum YGGutter : int32_t { YGGutterColumn = 0, YGGutterRow = 1, YGGutterAll = 2 };
enum YGUnit : int32_t { YGUnitUndefined = 0, YGUnitPoint = 1, YGUnitPercent = 2, YGUnitAuto = 3 };
enum YGMeasureMode : int32_t { YGMeasureModeUndefined = 0, YGMeasureModeExactly = 1, YGMeasureModeAtMost = 2 };

// The largest number of each enum (the checks of F8).
inline constexpr int32_t kYGAlignMax = 8, kYGDisplayMax = 1, kYGFlexDirectionMax = 3, kYGWrapMax = 2, kYGJustifyMax = 5,
                         kYGDirectionMax = 2, kYGPositionTypeMax = 2, kYGEdgeMax = 8, kYGGutterMax = 2;

struct YGValue {
    float value;
    YGUnit unit;
};
struct YGSize {
    float width;
    float height;
};

struct YGConfig;
struct YGNode;
using YGConfigRef = YGConfig*;
using YGNodeRef = YGNode*;
using YGNodeConstRef = const YGNode*;
// Offered size and mode per axis (F2: NaN with mode undefined); returns the
// content size (border and padding excluded).
using YGMeasureFunc = YGSize (*)(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode);

bool YGFloatIsUndefined(float value);

// ---- configuration ----
YGConfigRef YGConfigNew();
// Frees the configuration once no node uses it any more (nodes keep theirs
// alive, so a node outliving the configuration's owner stays sound).
void YGConfigFree(YGConfigRef config);
void YGConfigSetPointScaleFactor(YGConfigRef config, float factor);  // >= 0; 0: no rounding
float YGConfigGetPointScaleFactor(YGConfigRef config);

// ---- nodes and trees ----
// A node on `config` (null: a default configuration of its own).
YGNodeRef YGNodeNewWithConfig(YGConfigRef config);
// Detaches the node from its parent and its children from it, then frees it.
void YGNodeFree(YGNodeRef node);
void* YGNodeGetContext(YGNodeConstRef node);
void YGNodeSetContext(YGNodeRef node, void* context);
// Inserts a parentless child at 0..count (asserted; never a node's ancestor).
void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, uint32_t index);
void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child);
void YGNodeRemoveAllChildren(YGNodeRef node);
YGNodeRef YGNodeGetChild(YGNodeRef node, uint32_t index);  // null past the end
uint32_t YGNodeGetChildCount(YGNodeConstRef node);
YGNodeRef YGNodeGetParent(YGNodeRef node);
void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measure);  // null removes it
bool YGNodeHasMeasureFunc(YGNodeConstRef node);
// Marks the node and its ancestors dirty (F6).
void YGNodeMarkDirty(YGNodeRef node);
bool YGNodeIsDirty(YGNodeConstRef node);

// ---- layout ----
// Lays the tree below `node` out in the given size (NaN: unconstrained).
void YGNodeCalculateLayout(YGNodeRef node, float width, float height, YGDirection direction);
// The computed box relative to the parent's border box (F7). Right and
// bottom are the box's right and bottom edges in the same coordinates.
float YGNodeLayoutGetLeft(YGNodeConstRef node);
float YGNodeLayoutGetTop(YGNodeConstRef node);
float YGNodeLayoutGetRight(YGNodeConstRef node);
float YGNodeLayoutGetBottom(YGNodeConstRef node);
float YGNodeLayoutGetWidth(YGNodeConstRef node);   // NaN before the first layout
float YGNodeLayoutGetHeight(YGNodeConstRef node);  // NaN before the first layout
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef node);
// Whether the children needed more main-axis room than the node had.
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef node);
// Computed margin and padding of a physical edge (left, top, right, bottom;
// start and end resolve by the computed direction).
float YGNodeLayoutGetMargin(YGNodeConstRef node, YGEdge edge);
float YGNodeLayoutGetPadding(YGNodeConstRef node, YGEdge edge);

// ---- style ----
void YGNodeStyleSetDirection(YGNodeRef node, YGDirection value);
YGDirection YGNodeStyleGetDirection(YGNodeConstRef node);
void YGNodeStyleSetFlexDirection(YGNodeRef node, YGFlexDirection value);
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef node);
void YGNodeStyleSetJustifyContent(YGNodeRef node, YGJustify value);
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef node);
void YGNodeStyleSetAlignContent(YGNodeRef node, YGAlign value);
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef node);
void YGNodeStyleSetAlignItems(YGNodeRef node, YGAlign value);
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef node);
void YGNodeStyleSetAlignSelf(YGNodeRef node, YGAlign value);
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef node);
void YGNodeStyleSetPositionType(YGNodeRef node, YGPositionType value);
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef node);
void YGNodeStyleSetFlexWrap(YGNodeRef node, YGWrap value);
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef node);
void YGNodeStyleSetDisplay(YGNodeRef node, YGDisplay value);
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef node);

void YGNodeStyleSetFlex(YGNodeRef node, float value);
float YGNodeStyleGetFlex(YGNodeConstRef node);
void YGNodeStyleSetFlexGrow(YGNodeRef node, float value);
float YGNodeStyleGetFlexGrow(YGNodeConstRef node);
void YGNodeStyleSetFlexShrink(YGNodeRef node, float value);
float YGNodeStyleGetFlexShrink(YGNodeConstRef node);
void YGNodeStyleSetFlexBasis(YGNodeRef node, float value);
void YGNodeStyleSetFlexBasisPercent(YGNodeRef node, float value);
void YGNodeStyleSetFlexBasisAuto(YGNodeRef node);
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef node);

void YGNodeStyleSetPosition(YGNodeRef node, YGEdge edge, float value);
void YGNodeStyleSetPositionPercent(YGNodeRef node, YGEdge edge, float value);
YGValue YGNodeStyleGetPosition(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetMargin(YGNodeRef node, YGEdge edge, float value);
void YGNodeStyleSetMarginPercent(YGNodeRef node, YGEdge edge, float value);
void YGNodeStyleSetMarginAuto(YGNodeRef node, YGEdge edge);
YGValue YGNodeStyleGetMargin(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetPadding(YGNodeRef node, YGEdge edge, float value);
void YGNodeStyleSetPaddingPercent(YGNodeRef node, YGEdge edge, float value);
YGValue YGNodeStyleGetPadding(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetBorder(YGNodeRef node, YGEdge edge, float value);
float YGNodeStyleGetBorder(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetGap(YGNodeRef node, YGGutter gutter, float value);
float YGNodeStyleGetGap(YGNodeConstRef node, YGGutter gutter);

void YGNodeStyleSetWidth(YGNodeRef node, float value);
void YGNodeStyleSetWidthPercent(YGNodeRef node, float value);
void YGNodeStyleSetWidthAuto(YGNodeRef node);
YGValue YGNodeStyleGetWidth(YGNodeConstRef node);
void YGNodeStyleSetHeight(YGNodeRef node, float value);
void YGNodeStyleSetHeightPercent(YGNodeRef node, float value);
void YGNodeStyleSetHeightAuto(YGNodeRef node);
YGValue YGNodeStyleGetHeight(YGNodeConstRef node);
void YGNodeStyleSetMinWidth(YGNodeRef node, float value);
void YGNodeStyleSetMinWidthPercent(YGNodeRef node, float value);
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef node);
void YGNodeStyleSetMinHeight(YGNodeRef node, float value);
void YGNodeStyleSetMinHeightPercent(YGNodeRef node, float value);
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef node);
void YGNodeStyleSetMaxWidth(YGNodeRef node, float value);
void YGNodeStyleSetMaxWidthPercent(YGNodeRef node, float value);
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef node);
void YGNodeStyleSetMaxHeight(YGNodeRef node, float value);
void YGNodeStyleSetMaxHeightPercent(YGNodeRef node, float value);
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef node);
void YGNodeStyleSetAspectRatio(YGNodeRef node, float value);
float YGNodeStyleGetAspectRatio(YGNodeConstRef node);

// Make a limit or an inset undefined again; a value already undefined leaves
// the node clean.
void YGNodeStyleSetMinWidthUndefined(YGNodeRef node);
void YGNodeStyleSetMinHeightUndefined(YGNodeRef node);
void YGNodeStyleSetMaxWidthUndefined(YGNodeRef node);
void YGNodeStyleSetMaxHeightUndefined(YGNodeRef node);
void YGNodeStyleSetPositionUndefined(YGNodeRef node, YGEdge edge);
