#pragma once
// The node record of the flexbox layer (flexbox.h) and the helpers its
// style functions and its layout share. Internal to runtime/flex/flexbox.
#include <cmath>
#include <cstdint>
#include <vector>

#include "runtime/flex/flexbox/flexbox.h"

namespace flexbox {

inline constexpr float kUndefined = NAN;

inline bool IsDefined(float v) { return !std::isnan(v); }
// Equal, NaN equal to NaN.
inline bool SameFloat(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Length {
    float value = kUndefined;
    YGUnit unit = YGUnitUndefined;
    bool operator==(const Length& o) const { return unit == o.unit && SameFloat(value, o.value); }
    bool IsAuto() const { return unit == YGUnitAuto; }
    // Points, or percent of `base` (NaN when the base is); NaN for auto and undefined.
    float Resolve(float base) const {
        if (unit == YGUnitPoint) return value;
        if (unit == YGUnitPercent) return value * base / 100.0f;
        return kUndefined;
    }
};
inline constexpr Length kAuto{NAN, YGUnitAuto};

struct Style {
    YGDirection direction = YGDirectionInherit;
    YGFlexDirection flexDirection = YGFlexDirectionColumn;
    YGJustify justifyContent = YGJustifyFlexStart;
    YGAlign alignContent = YGAlignFlexStart;
    YGAlign alignItems = YGAlignStretch;
    YGAlign alignSelf = YGAlignAuto;
    YGPositionType positionType = YGPositionTypeRelative;
    YGWrap flexWrap = YGWrapNoWrap;
    YGDisplay display = YGDisplayFlex;
    float flex = kUndefined, flexGrow = kUndefined, flexShrink = kUndefined;
    Length flexBasis = kAuto;
    Length margin[9], padding[9], position[9];
    float border[9] = {NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN, NAN};
    float gap[3] = {NAN, NAN, NAN};
    Length size[2] = {kAuto, kAuto};  // width, height
    Length minSize[2], maxSize[2];
    float aspectRatio = kUndefined;
};

// One remembered layout of a node: the constraints it was given and the
// border-box size it gave back.
struct CacheEntry {
    float availW, availH, ownerW, ownerH;
    YGMeasureMode wMode, hMode;
    YGDirection direction;
    bool definiteW, definiteH;
    int8_t unclamped;
    float width, height;
    bool overflow;
};

struct Layout {
    // Unrounded: position in the parent's border box, size (F7).
    float left = 0, top = 0, width = kUndefined, height = kUndefined;
    // Rounded, as read back.
    float rLeft = 0, rTop = 0, rWidth = kUndefined, rHeight = kUndefined;
    YGDirection direction = YGDirectionLTR;
    bool hadOverflow = false;
    float margin[4] = {}, padding[4] = {};  // physical left, top, right, bottom
};

}  // namespace flexbox

struct YGConfig {
    float pointScaleFactor = 1.0f;
    int32_t users = 1;  // the owner's reference and one per node
};

struct YGNode {
    flexbox::Style style;
    flexbox::Layout layout;
    YGNode* parent = nullptr;
    std::vector<YGNode*> children;
    YGConfig* config = nullptr;
    void* context = nullptr;
    YGMeasureFunc measure = nullptr;
    bool dirty = true;
    // F6: the layout that set the children's boxes, and sizing results.
    bool hasLayoutEntry = false;
    flexbox::CacheEntry layoutEntry{};
    static constexpr int kMeasureEntries = 8;
    int measureCount = 0, measureNext = 0;
    flexbox::CacheEntry measureEntries[kMeasureEntries]{};
    float measured[2] = {NAN, NAN};  // the last sizing result (scratch)
    bool measuredOverflow = false;
};

namespace flexbox {
// Lays `root` out (flexbox_layout.cpp).
void CalculateLayout(YGNode* root, float width, float height, YGDirection direction);
}  // namespace flexbox
