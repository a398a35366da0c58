// The flexbox layout of flexbox.h: sizing and placing a node's children by
// the CSS flexible box model, with the defaults of F1, the cache of F6 and
// the rounding of F7.
//
// A node is laid out by LayoutNode(node, constraints, perform): the constraints
// give each axis a border-box size and a mode (exactly that size, at most
// it, or unconstrained) and the sizes percentages resolve against. Without
// `perform` the call only sizes the node (node->measured); with it the node
// also places its children and stores its own computed size. Positions are
// written by the parent.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "runtime/flex/flexbox/flexbox_node.h"

namespace flexbox {
namespace {

// Sizes and places a tree of flex nodes by recursion, then rounds the boxes to the pixel grid.
// CalculateLayout turns the root's style into constraints, runs LayoutNode with `perform` and ends
// with RoundLayout. LayoutNode answers from the node's cache where it can; otherwise it sizes a
// leaf itself or hands a container to LayoutChildren, which calls LayoutNode again for its
// children, first to measure and then to perform. A call's result is left in the node's `measured`
// fields, so it must be read before the next call on that node. The constraints are the cache key:
// a new field that affects a size must also enter CacheEntry and Matches.
struct Constraints {
    float availW, availH;
    YGMeasureMode wMode, hMode;
    float ownerW, ownerH;       // bases of the node's own percent paddings, margins and limits
    YGDirection direction;      // the parent's resolved direction
    bool definiteW, definiteH;  // an exact size is a base for the children's percentages
    int8_t unclamped = -1;      // axis (0 width, 1 height) sized without the node's limits: a flex base size
};

// All ten fields take part, since a differing one could give another size. The floats go through
// SameFloat because an unconstrained axis carries an undefined value, which as NaN would never
// equal itself under ==.
bool Matches(const CacheEntry& e, const Constraints& c) {
    return e.wMode == c.wMode && e.hMode == c.hMode && SameFloat(e.availW, c.availW) && SameFloat(e.availH, c.availH) &&
           SameFloat(e.ownerW, c.ownerW) && SameFloat(e.ownerH, c.ownerH) && e.direction == c.direction &&
           e.definiteW == c.definiteW && e.definiteH == c.definiteH && e.unclamped == c.unclamped;
}

bool IsRow(YGFlexDirection d) { return d == YGFlexDirectionRow || d == YGFlexDirectionRowReverse; }

float Or0(float v) { return IsDefined(v) ? v : 0.0f; }

// The style length of physical edge `phys` (0 left, 1 top, 2 right, 3
// bottom) by F4.
const Length& EdgeLength(const Length* edges, int phys, bool rtl) {
    // On the horizontal edges the logical edge wins, then the physical one, then the horizontal
    // shorthand, then the value for all edges.
    if (phys == 0 || phys == 2) {
        // Left is the start edge in LTR (true != false) and the end edge in RTL (true != true);
        // right is the reverse.
        const int logical = (phys == 0) != rtl ? YGEdgeStart : YGEdgeEnd;
        if (edges[logical].unit != YGUnitUndefined) return edges[logical];
        if (edges[phys].unit != YGUnitUndefined) return edges[phys];
        if (edges[YGEdgeHorizontal].unit != YGUnitUndefined) return edges[YGEdgeHorizontal];
    } else {
        if (edges[phys].unit != YGUnitUndefined) return edges[phys];
        if (edges[YGEdgeVertical].unit != YGUnitUndefined) return edges[YGEdgeVertical];
    }
    // This may still be an undefined length, so callers pass the resolved value through Or0 or
    // test it with IsDefined.
    return edges[YGEdgeAll];
}

// Same precedence as EdgeLength, but borders are plain floats, so "set" is tested with IsDefined
// instead of a unit.
float EdgeBorder(const float* border, int phys, bool rtl) {
    float v;
    if (phys == 0 || phys == 2) {
        const int logical = (phys == 0) != rtl ? YGEdgeStart : YGEdgeEnd;
        v = IsDefined(border[logical]) ? border[logical]
            : IsDefined(border[phys])  ? border[phys]
                                       : border[YGEdgeHorizontal];
    } else {
        v = IsDefined(border[phys]) ? border[phys] : border[YGEdgeVertical];
    }
    if (!IsDefined(v)) v = border[YGEdgeAll];
    // An unset or negative border counts as 0, which keeps padding + border from going below 0.
    return IsDefined(v) && v > 0 ? v : 0.0f;
}

// Physical per-edge values of a node, resolved.
struct Box {
    float margin[4];  // auto margins as 0
    bool autoMargin[4];
    float pb[4];  // padding + border
    float padding[4];
};

// One base serves all four edges, so percentages on top and bottom also resolve against a width.
// The caller picks `rtl`: the node's own direction for its paddings, the parent's for margins that
// place it.
Box ResolveBox(const YGNode* n, bool rtl, float pctBase) {
    Box b{};
    for (int e = 0; e < 4; ++e) {
        const Length& m = EdgeLength(n->style.margin, e, rtl);
        b.autoMargin[e] = m.IsAuto();
        // A margin may stay negative and pull a box outwards, while the padding below is cut off
        // at 0.
        b.margin[e] = Or0(m.Resolve(pctBase));
        const float p = std::max(0.0f, Or0(EdgeLength(n->style.padding, e, rtl).Resolve(pctBase)));
        b.padding[e] = p;
        b.pb[e] = p + EdgeBorder(n->style.border, e, rtl);
    }
    return b;
}

// An inherited direction with nothing to inherit from, as can happen at the root, becomes LTR.
YGDirection Resolve(YGDirection own, YGDirection parent) {
    if (own != YGDirectionInherit) return own;
    return parent == YGDirectionInherit ? YGDirectionLTR : parent;
}

// Limits of one axis (0 width, 1 height), border-box, NaN when none.
struct Limits {
    float min, max;
};
Limits AxisLimits(const YGNode* n, int axis, float base) {
    return Limits{n->style.minSize[axis].Resolve(base), n->style.maxSize[axis].Resolve(base)};
}
// The size within the limits and never below padding + border (min wins over max).
float Bound(float v, Limits l, float pb) {
    // The order makes min win: v = 50 with max 40 and min 60 becomes 40, then 60, and with pb = 70
    // ends at 70. An undefined v fails every comparison and comes out undefined.
    if (IsDefined(l.max) && v > l.max) v = l.max;
    if (IsDefined(l.min) && v < l.min) v = l.min;
    return std::max(v, pb);
}

// An explicit flexGrow wins, even when it is 0; otherwise a positive `flex` is the factor.
float GrowOf(const YGNode* n) {
    if (IsDefined(n->style.flexGrow)) return n->style.flexGrow;
    return IsDefined(n->style.flex) && n->style.flex > 0 ? n->style.flex : 0.0f;
}
// A negative `flex` acts as a shrink factor: -2 with no flexShrink gives 2. A positive one adds no
// shrink.
float ShrinkOf(const YGNode* n) {
    if (IsDefined(n->style.flexShrink)) return n->style.flexShrink;
    return IsDefined(n->style.flex) && n->style.flex < 0 ? -n->style.flex : 0.0f;
}
// The flex basis style in effect (F3).
Length BasisOf(const YGNode* n) {
    // Only a point or percent basis counts as set. Without one, a positive `flex` starts the item
    // at 0, so the space is shared by factor and not by content. In the remaining case auto sends
    // LayoutChildren on to the main size, the aspect ratio and then the content.
    const Length& b = n->style.flexBasis;
    if (b.unit == YGUnitPoint || b.unit == YGUnitPercent) return b;
    if (IsDefined(n->style.flex) && n->style.flex > 0) return Length{0, YGUnitPoint};
    return kAuto;
}

// The gap of the given gutter wins over the one for all gutters; unset and negative gaps count as
// 0.
float GapOf(const YGNode* n, YGGutter g) {
    const float v = IsDefined(n->style.gap[g]) ? n->style.gap[g] : n->style.gap[YGGutterAll];
    return IsDefined(v) && v > 0 ? v : 0.0f;
}

YGAlign AlignOf(const YGNode* parent, const YGNode* child) {
    return child->style.alignSelf == YGAlignAuto ? parent->style.alignItems : child->style.alignSelf;
}

void LayoutNode(YGNode* n, const Constraints& c, bool perform);

// The node's own limits on an axis, none on the axis of a flex base size.
Limits NodeLimits(const YGNode* n, const Constraints& c, int axis) {
    // The limits must stay out of a flex base size because the parent applies them itself later.
    // Content of 300 with a maximum of 200 has to report a basis of 300, from which the parent
    // derives the hypothetical size 200.
    if (c.unclamped == axis) return Limits{kUndefined, kUndefined};
    return AxisLimits(n, axis, axis == 0 ? c.ownerW : c.ownerH);
}

// Sets a hidden subtree to empty boxes.
void ZeroLayout(YGNode* n) {
    n->layout.left = n->layout.top = 0;
    n->layout.width = n->layout.height = 0;
    n->layout.hadOverflow = false;
    for (float& v : n->layout.margin) v = 0;
    for (float& v : n->layout.padding) v = 0;
    // The cache has to go with the boxes. A later hit in LayoutNode would restore this node's
    // width and height but leave the children at the zeros written here.
    n->hasLayoutEntry = false;
    n->measureCount = n->measureNext = 0;
    n->dirty = false;
    for (YGNode* child : n->children) ZeroLayout(child);
}

// One flow child while its parent lays it out.
struct Item {
    // Lead and trail are named in flow order, so the placement code can run forwards for every
    // direction; reversed axes are mirrored only when physical positions are written.
    YGNode* node;
    Box box;
    float mainMarginLead, mainMarginTrail, crossMarginLead, crossMarginTrail;  // flow order
    bool mainAutoLead, mainAutoTrail, crossAutoLead, crossAutoTrail;
    // `basis` is the flex base size before limits, `hypMain` the same within limits, `target` the
    // main size after flexing, and `cross` the cross size. All four are border-box sizes without
    // margins.
    float basis, hypMain, target, cross;
    float unclamped;  // the target before the limits (flexing)
    float pbMain, pbCross;
    Limits mainLimits, crossLimits;
    float grow, shrink;
    bool frozen;
    bool crossDefinite;  // a definite cross size of its own
    // Set when the item has no cross size of its own, is aligned stretch and has no auto cross
    // margin. Its `cross` is then replaced by the line's room during placement.
    bool stretched;
    float mainPos, crossPos;  // flow coordinates within the content box
};

// LayoutChildren fills a line in stages: the range and length while breaking, the cross size once
// the items are measured, and the position only when performing.
struct Line {
    size_t first, last;  // items [first, last)
    float mainLength;    // outer hypothetical sizes and gaps
    // The largest outer cross size of the items at first; a single line or align-content stretch
    // can change it afterwards.
    float cross;
    float crossPos;
};

// The free-space distribution of CSS's "resolve the flexible lengths", for
// items [first, last) in an inner main size of `space`.
void ResolveFlexible(std::vector<Item>& items, size_t first, size_t last, float space, float gaps) {
    // The choice between growing and shrinking is made once for the whole line, from the sizes
    // after limits, and holds for all the rounds below.
    float sumHyp = gaps;
    for (size_t i = first; i < last; ++i)
        sumHyp += items[i].hypMain + items[i].mainMarginLead + items[i].mainMarginTrail;
    const bool growing = sumHyp < space;
    for (size_t i = first; i < last; ++i) {
        Item& it = items[i];
        it.target = it.hypMain;
        const float factor = growing ? it.grow : it.shrink;
        // An item is settled at once if it has no factor or if its limits already moved it against
        // the flexing. With basis 100 and a maximum of 80 on a growing line it stays at 80, and
        // the others share what it leaves.
        it.frozen = factor <= 0 || (growing && it.basis > it.hypMain) || (!growing && it.basis < it.hypMain);
    }
    // Frozen items count with their final size and the rest with their basis, so space given up or
    // taken by a limit returns to the pool in the next round.
    auto freeSpace = [&] {
        float used = gaps;
        for (size_t i = first; i < last; ++i) {
            const Item& it = items[i];
            used += (it.frozen ? it.target : it.basis) + it.mainMarginLead + it.mainMarginTrail;
        }
        return space - used;
    };
    // Taken before any round, because factors that sum to less than 1 claim a share of the initial
    // free space and not of what remains later.
    const float initialFree = freeSpace();
    // A round with a violation freezes at least one item, so one round more than there are items
    // is enough. The bound also ends the loop when non-finite sizes make the violation NaN, where
    // nothing freezes.
    for (int round = 0; round <= int(last - first); ++round) {
        bool anyUnfrozen = false;
        float sumFactor = 0, sumScaled = 0;
        for (size_t i = first; i < last; ++i) {
            const Item& it = items[i];
            if (it.frozen) continue;
            anyUnfrozen = true;
            sumFactor += growing ? it.grow : it.shrink;
            // Shrinking is weighted by the content part of the basis, as padding and border cannot
            // shrink.
            sumScaled += it.shrink * (it.basis - it.pbMain > 0 ? it.basis - it.pbMain : 0);
        }
        if (!anyUnfrozen) break;
        float free = freeSpace();
        // With a single grow factor of 0.5 and 100 free, only 50 is handed out and the rest stays
        // empty. Magnitudes are compared because free space is negative while shrinking.
        if (sumFactor < 1) {
            const float scaled = initialFree * sumFactor;
            if (std::fabs(scaled) < std::fabs(free)) free = scaled;
        }
        float violation = 0;
        for (size_t i = first; i < last; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            float t = it.basis;
            if (growing) {
                if (sumFactor > 0) t += free * it.grow / sumFactor;
            } else if (sumScaled > 0) {
                // Bases of 300 and 100 with no padding, equal shrink factors and a space of 200
                // lose 200 in the ratio 300 to 100, ending at 150 and 50. If no item has content
                // to give, the bases stand.
                t += free * (it.shrink * std::max(0.0f, it.basis - it.pbMain)) / sumScaled;
            }
            it.unclamped = t;
            it.target = Bound(t, it.mainLimits, it.pbMain);
            // The sum tells which kind of limit outweighs the other: positive when minimums added
            // more than maximums took away.
            violation += it.target - t;
        }
        // Freeze: all on no violation, the min-violators on a positive total,
        // the max-violators on a negative one.
        for (size_t i = first; i < last; ++i) {
            Item& it = items[i];
            if (it.frozen) continue;
            // Two items with basis 0 and equal grow factors in a space of 200 get 100 each. If the
            // first has a maximum of 60, the total is -40, so it freezes at 60 and the second
            // receives 140 in the next round.
            const float diff = it.target - it.unclamped;
            if (violation == 0 || (violation > 0 && diff > 0) || (violation < 0 && diff < 0)) it.frozen = true;
        }
        if (violation == 0) break;
    }
}

// Offset of the first item and the space between items for `free` space
// over `count` items (justify-content and align-content share it).
void Distribute(int mode, float free, size_t count, float* lead, float* between) {
    *lead = 0;
    *between = 0;
    // With 90 free over 3 items, space-between puts 45 between them, space-around 30 with 15 in
    // front, and space-evenly 22.5 in both places. The results come on top of any gap, which the
    // caller adds.
    switch (mode) {
    // Centre and end accept negative free space and then give a negative lead, so the content
    // overflows at the start. The three spacing modes leave everything at the start in that case.
    case YGJustifyCenter:
        *lead = free / 2;
        break;
    case YGJustifyFlexEnd:
        *lead = free;
        break;
    case YGJustifySpaceBetween:
        // A single item has no space between, and the test on count also avoids a division by
        // zero.
        if (free > 0 && count > 1) *between = free / float(count - 1);
        break;
    case YGJustifySpaceAround:
        if (free > 0 && count > 0) {
            *between = free / float(count);
            *lead = *between / 2;
        }
        break;
    case YGJustifySpaceEvenly:
        if (free > 0 && count > 0) {
            *between = free / float(count + 1);
            *lead = *between;
        }
        break;
    default:
        break;
    }
}

// Lets the lines of a wrapping container share Distribute with justify-content. Stretch ends up as
// flex-start here, so the caller has to handle it first.
int JustifyOfAlign(YGAlign a) {
    switch (a) {
    case YGAlignCenter:
        return YGJustifyCenter;
    case YGAlignFlexEnd:
        return YGJustifyFlexEnd;
    case YGAlignSpaceBetween:
        return YGJustifySpaceBetween;
    case YGAlignSpaceAround:
        return YGJustifySpaceAround;
    case YGAlignSpaceEvenly:
        return YGJustifySpaceEvenly;
    default:
        return YGJustifyFlexStart;
    }
}

// Lays a measured leaf out (content size from the measure callback).
void MeasureLeaf(YGNode* n, const Constraints& c, const Box& box, Limits lw, Limits lh, float* w, float* h) {
    const float pbW = box.pb[0] + box.pb[2], pbH = box.pb[1] + box.pb[3];
    // The callback works in content sizes, so padding and border come off here and are added back
    // to its result. With at most 100 and 20 of padding it is offered 80, and an answer of 50
    // makes the box 70.
    const float innerW = IsDefined(c.availW) ? std::max(0.0f, c.availW - pbW) : kUndefined;
    const float innerH = IsDefined(c.availH) ? std::max(0.0f, c.availH - pbH) : kUndefined;
    // With both sizes fixed the content cannot change the result, so the callback is not called.
    if (c.wMode == YGMeasureModeExactly && c.hMode == YGMeasureModeExactly) {
        *w = Bound(c.availW, lw, pbW);
        *h = Bound(c.availH, lh, pbH);
        return;
    }
    // An unconstrained axis is passed as undefined whatever number the constraints hold. On an
    // exact axis the callback's answer is ignored below.
    const YGSize s = n->measure(n, c.wMode == YGMeasureModeUndefined ? kUndefined : innerW, c.wMode,
                                c.hMode == YGMeasureModeUndefined ? kUndefined : innerH, c.hMode);
    *w = Bound(c.wMode == YGMeasureModeExactly ? c.availW : Or0(s.width) + pbW, lw, pbW);
    *h = Bound(c.hMode == YGMeasureModeExactly ? c.availH : Or0(s.height) + pbH, lh, pbH);
}

// The node's own size in one axis from its style, NaN when auto.
float StyleSize(const YGNode* n, int axis, float base) { return n->style.size[axis].Resolve(base); }

void LayoutChildren(YGNode* n, const Constraints& c, bool perform, const Box& box, YGDirection dir, float* outW,
                    float* outH, bool* overflow);

void LayoutNode(YGNode* n, const Constraints& c, bool perform) {
    // F6: a dirty node forgets what it knew.
    if (n->dirty) {
        // Cleared before any work so that entries stored by one call can serve the next one in the
        // same pass.
        n->dirty = false;
        n->hasLayoutEntry = false;
        n->measureCount = 0;
        n->measureNext = 0;
    }
    // The last performed layout answers both kinds of call, as the subtree's boxes still stand
    // from it. A hit returns without visiting the children, so a change further down is noticed
    // only if this node is marked dirty as well.
    if (n->hasLayoutEntry && Matches(n->layoutEntry, c)) {
        n->measured[0] = n->layoutEntry.width;
        n->measured[1] = n->layoutEntry.height;
        n->measuredOverflow = n->layoutEntry.overflow;
        if (perform) {
            n->layout.width = n->measured[0];
            n->layout.height = n->measured[1];
        }
        return;
    }
    // Sizing results serve sizing only. A performing call must go on, because the children have
    // not been placed for those constraints.
    if (!perform) {
        for (int i = 0; i < n->measureCount; ++i) {
            const CacheEntry& e = n->measureEntries[i];
            if (Matches(e, c)) {
                n->measured[0] = e.width;
                n->measured[1] = e.height;
                n->measuredOverflow = e.overflow;
                return;
            }
        }
    }

    const YGDirection dir = Resolve(n->style.direction, c.direction);
    const bool rtl = dir == YGDirectionRTL;
    const Box box = ResolveBox(n, rtl, c.ownerW);
    const Limits lw = NodeLimits(n, c, 0), lh = NodeLimits(n, c, 1);
    float w = 0, h = 0;
    bool overflow = false;
    const float pbW = box.pb[0] + box.pb[2], pbH = box.pb[1] + box.pb[3];
    bool hasFlow = false;
    // Absolute children count here too, since LayoutChildren has to place them even when there are
    // no others.
    for (const YGNode* child : n->children)
        if (child->style.display != YGDisplayNone) hasFlow = true;
    // The callback is used only for a node without children; with children their layout decides
    // the size.
    if (n->measure && n->children.empty()) {
        MeasureLeaf(n, c, box, lw, lh, &w, &h);
    } else if (!hasFlow) {
        // With nothing visible inside, an axis that is not exact takes the size of padding and
        // border, raised to the minimum if there is one.
        w = Bound(c.wMode == YGMeasureModeExactly ? c.availW : pbW, lw, pbW);
        h = Bound(c.hMode == YGMeasureModeExactly ? c.availH : pbH, lh, pbH);
        // The offered room caps even the minimum: a minimum of 100 in at most 60 gives 60. Padding
        // and border still set the floor.
        if (c.wMode == YGMeasureModeAtMost) w = std::min(w, std::max(c.availW, pbW));
        if (c.hMode == YGMeasureModeAtMost) h = std::min(h, std::max(c.availH, pbH));
        if (perform)
            for (YGNode* child : n->children) ZeroLayout(child);
    } else {
        LayoutChildren(n, c, perform, box, dir, &w, &h, &overflow);
    }

    // Absurd styles (infinities, sums past the float range) give empty
    // boxes, never non-finite ones.
    if (!std::isfinite(w)) w = 0;
    if (!std::isfinite(h)) h = 0;
    n->measured[0] = w;
    n->measured[1] = h;
    n->measuredOverflow = overflow;
    // The key is the constraints as received, not the resolved values, so that Matches compares
    // like with like. The values are listed by position and must follow the order of CacheEntry's
    // fields.
    CacheEntry e{c.availW,    c.availH,    c.ownerW,    c.ownerH, c.wMode, c.hMode, c.direction,
                 c.definiteW, c.definiteH, c.unclamped, w,        h,       overflow};
    if (perform) {
        n->layout.width = w;
        n->layout.height = h;
        n->layout.direction = dir;
        n->layout.hadOverflow = overflow;
        for (int i = 0; i < 4; ++i) {
            n->layout.margin[i] = box.margin[i];
            n->layout.padding[i] = box.padding[i];
        }
        n->layoutEntry = e;
        n->hasLayoutEntry = true;
    } else {
        // The sizing entries form a ring: once it is full, the oldest is overwritten. The count
        // stops at the capacity, and the lookup scans them all, so their order does not matter.
        n->measureEntries[n->measureNext] = e;
        n->measureNext = (n->measureNext + 1) % YGNode::kMeasureEntries;
        n->measureCount = std::min(n->measureCount + 1, int(YGNode::kMeasureEntries));
    }
}

// Constraints of a child given its main and cross sizes and modes.
Constraints ChildConstraints(bool row, float main, YGMeasureMode mainMode, float cross, YGMeasureMode crossMode,
                             float pctW, float pctH, YGDirection dir, bool defMain, bool defCross) {
    // Main and cross become width and height here: in a column, main 50 lands in availH.
    // `unclamped` keeps its default of -1, so the child's limits apply unless the caller sets an
    // axis.
    Constraints cc{};
    cc.availW = row ? main : cross;
    cc.wMode = row ? mainMode : crossMode;
    cc.availH = row ? cross : main;
    cc.hMode = row ? crossMode : mainMode;
    cc.ownerW = pctW;
    cc.ownerH = pctH;
    cc.direction = dir;
    cc.definiteW = row ? defMain : defCross;
    cc.definiteH = row ? defCross : defMain;
    return cc;
}

// Works in flow coordinates throughout: collects the items with their bases, breaks them into
// lines, flexes the main sizes, then finds the cross sizes. The order is fixed, as a cross size
// can depend on the flexed main size, such as text that wraps. Both output sizes are written
// before the sizing-only return.
void LayoutChildren(YGNode* n, const Constraints& c, bool perform, const Box& box, YGDirection dir, float* outW,
                    float* outH, bool* overflow) {
    const bool rtl = dir == YGDirectionRTL;
    const YGFlexDirection fd = n->style.flexDirection;
    const bool row = IsRow(fd);
    // Two reversals cancel out: row-reverse under RTL runs left to right again. A column ignores
    // the direction on its main axis.
    const bool mainReversed = row ? ((fd == YGFlexDirectionRowReverse) != rtl) : fd == YGFlexDirectionColumnReverse;
    const bool wrap = n->style.flexWrap != YGWrapNoWrap;
    // In a column the cross axis is horizontal, so RTL flips it, and wrap-reverse flips it once
    // more.
    const bool crossReversed = ((!row) && rtl) != (n->style.flexWrap == YGWrapWrapReverse);
    // Physical edges: main start/end, cross start/end in flow order.
    const int mainLeadEdge = row ? (mainReversed ? 2 : 0) : (mainReversed ? 3 : 1);
    // Edges are numbered around the box, so adding 2 gives the opposite one: right (2) leads to
    // left (0), bottom (3) to top (1).
    const int mainTrailEdge = (mainLeadEdge + 2) % 4;
    const int crossLeadEdge = row ? (crossReversed ? 3 : 1) : (crossReversed ? 2 : 0);
    const int crossTrailEdge = (crossLeadEdge + 2) % 4;

    const float pbW = box.pb[0] + box.pb[2], pbH = box.pb[1] + box.pb[3];
    const float pbMain = row ? pbW : pbH, pbCross = row ? pbH : pbW;
    const YGMeasureMode mainMode = row ? c.wMode : c.hMode, crossMode = row ? c.hMode : c.wMode;
    const float availMain = row ? c.availW : c.availH, availCross = row ? c.availH : c.availW;
    const Limits lw = NodeLimits(n, c, 0), lh = NodeLimits(n, c, 1);
    const Limits mainLim = row ? lw : lh, crossLim = row ? lh : lw;
    const float availInnerMain =
        IsDefined(availMain) && mainMode != YGMeasureModeUndefined ? std::max(0.0f, availMain - pbMain) : kUndefined;
    // Stays undefined on an unconstrained axis, and otherwise stops at 0 when padding and border
    // exceed the room.
    const float availInnerCross = IsDefined(availCross) && crossMode != YGMeasureModeUndefined
                                      ? std::max(0.0f, availCross - pbCross)
                                      : kUndefined;
    const bool exactMain = mainMode == YGMeasureModeExactly, exactCross = crossMode == YGMeasureModeExactly;
    // An exact size alone is not enough for percentages; the caller must also have marked that
    // axis definite.
    const bool defMain = exactMain && (row ? c.definiteW : c.definiteH);
    const bool defCross = exactCross && (row ? c.definiteH : c.definiteW);
    // Items in a row are separated by the column gutter and its lines by the row gutter; in a
    // column the two swap.
    const float mainGap = GapOf(n, row ? YGGutterColumn : YGGutterRow);
    const float crossGap = GapOf(n, row ? YGGutterRow : YGGutterColumn);
    // Percent bases of the children: the content box where it is definite.
    const float pctMain = defMain ? availInnerMain : kUndefined;
    const float pctCrossSize = defCross ? availInnerCross : kUndefined;
    const float pctW = row ? pctMain : pctCrossSize, pctH = row ? pctCrossSize : pctMain;
    // Margins and paddings of children resolve against the width.
    const float marginBase = IsDefined(pctW) ? pctW : (row ? availInnerMain : availInnerCross);

    std::vector<Item> items;
    std::vector<YGNode*> absolutes;
    items.reserve(n->children.size());
    for (YGNode* child : n->children) {
        if (child->style.display == YGDisplayNone) {
            // Only a performing call may clear the boxes, because a sizing call must leave the
            // stored layout alone.
            if (perform) ZeroLayout(child);
            continue;
        }
        if (child->style.positionType == YGPositionTypeAbsolute) {
            // Set aside so that they take no part in lines, flexing or the container's size; they
            // are placed once that size is known.
            absolutes.push_back(child);
            continue;
        }
        Item it{};
        it.node = child;
        const bool childRtl = Resolve(child->style.direction, dir) == YGDirectionRTL;
        it.box = ResolveBox(child, childRtl, marginBase);
        // Margins are the parent's edges, so they follow the parent's direction.
        const Box pm = ResolveBox(child, rtl, marginBase);
        for (int e = 0; e < 4; ++e) {
            it.box.margin[e] = pm.margin[e];
            it.box.autoMargin[e] = pm.autoMargin[e];
        }
        it.mainMarginLead = it.box.margin[mainLeadEdge];
        it.mainMarginTrail = it.box.margin[mainTrailEdge];
        it.crossMarginLead = it.box.margin[crossLeadEdge];
        it.crossMarginTrail = it.box.margin[crossTrailEdge];
        it.mainAutoLead = it.box.autoMargin[mainLeadEdge];
        it.mainAutoTrail = it.box.autoMargin[mainTrailEdge];
        it.crossAutoLead = it.box.autoMargin[crossLeadEdge];
        it.crossAutoTrail = it.box.autoMargin[crossTrailEdge];
        it.pbMain = row ? it.box.pb[0] + it.box.pb[2] : it.box.pb[1] + it.box.pb[3];
        it.pbCross = row ? it.box.pb[1] + it.box.pb[3] : it.box.pb[0] + it.box.pb[2];
        // On an indefinite axis the base passed here is undefined, so a percentage has no size to
        // refer to.
        const Limits clw = AxisLimits(child, 0, pctW), clh = AxisLimits(child, 1, pctH);
        it.mainLimits = row ? clw : clh;
        it.crossLimits = row ? clh : clw;
        it.grow = GrowOf(child);
        it.shrink = ShrinkOf(child);

        const float styleMain = StyleSize(child, row ? 0 : 1, pctMain);
        const float styleCross = StyleSize(child, row ? 1 : 0, pctCrossSize);
        const float ratio = child->style.aspectRatio;
        const bool hasRatio = IsDefined(ratio) && ratio > 0;
        it.crossDefinite = IsDefined(styleCross);
        const Length basisStyle = BasisOf(child);
        // The basis is taken from the first source that resolves: the flex basis, the main size,
        // the cross size through the aspect ratio, and last the content. A basis that does not
        // resolve falls through to the next one.
        float basis = basisStyle.Resolve(pctMain);
        if (!IsDefined(basis)) basis = styleMain;
        // The ratio is width over height. With a ratio of 2, a height of 50 gives a row item a
        // width of 100, and a width of 100 gives a column item a height of 50.
        if (!IsDefined(basis) && hasRatio && IsDefined(styleCross))
            basis = row ? styleCross * ratio : styleCross / ratio;
        if (!IsDefined(basis)) {
            // Content size: unconstrained along the main axis.
            const float crossRoom = IsDefined(availInnerCross)
                                        ? std::max(0.0f, availInnerCross - it.crossMarginLead - it.crossMarginTrail)
                                        : kUndefined;
            float crossSize = kUndefined;
            YGMeasureMode cm = YGMeasureModeUndefined;
            const YGAlign align = AlignOf(n, child);
            if (IsDefined(styleCross)) {
                crossSize = Bound(styleCross, it.crossLimits, it.pbCross);
                cm = YGMeasureModeExactly;
            } else if (IsDefined(crossRoom)) {
                crossSize = crossRoom;
                // A stretched item in a single line of exact cross size will get just this size,
                // so it is measured at it. A wrapping container does not know its line sizes yet
                // and can only offer an upper bound.
                cm = (!wrap && exactCross && align == YGAlignStretch && !it.crossAutoLead && !it.crossAutoTrail)
                         ? YGMeasureModeExactly
                         : YGMeasureModeAtMost;
                if (cm == YGMeasureModeExactly) crossSize = Bound(crossSize, it.crossLimits, it.pbCross);
            }
            // The cross size is already settled by stretching here, so the ratio gives the basis
            // without measuring the child.
            if (hasRatio && cm == YGMeasureModeExactly) {
                basis = row ? crossSize * ratio : crossSize / ratio;
            } else {
                Constraints cc = ChildConstraints(row, kUndefined, YGMeasureModeUndefined, crossSize, cm, pctW, pctH,
                                                  dir, false, cm == YGMeasureModeExactly && defCross);
                // Switches off the child's own limits on the main axis, as they are applied to the
                // basis further down.
                cc.unclamped = row ? 0 : 1;
                LayoutNode(child, cc, false);
                basis = child->measured[row ? 0 : 1];
            }
        }
        // The basis keeps ignoring min and max, because flexing starts from it; only the
        // hypothetical size below, used for breaking lines, respects them.
        it.basis = std::max(basis, it.pbMain);
        it.hypMain = Bound(it.basis, it.mainLimits, it.pbMain);
        items.push_back(it);
    }

    // Lines.
    std::vector<Line> lines;
    // The width at which lines break. With at most 300 offered, a maximum of 200 and 20 of padding
    // and border, it is the smaller of 280 and 180. With neither room nor maximum it is undefined
    // and everything stays on one line.
    const float breakAt =
        IsDefined(availInnerMain)
            ? (IsDefined(mainLim.max) && !exactMain ? std::min(availInnerMain, mainLim.max - pbMain) : availInnerMain)
            : (IsDefined(mainLim.max) ? mainLim.max - pbMain : kUndefined);
    for (size_t i = 0; i < items.size();) {
        Line line{i, i, 0, 0, 0};
        float length = 0;
        for (; i < items.size(); ++i) {
            const Item& it = items[i];
            const float outer = it.hypMain + it.mainMarginLead + it.mainMarginTrail;
            const float add = (i > line.first ? mainGap : 0) + outer;
            // The first item is accepted whatever its size, so each line holds at least one and
            // the outer loop advances. With room 100 and gap 10, items of 60, 30 and 40 break
            // after the second: 60 + 10 + 30 just fits.
            if (wrap && i > line.first && IsDefined(breakAt) && length + add > breakAt) break;
            length += add;
        }
        line.last = i;
        line.mainLength = length;
        lines.push_back(line);
    }

    // The node's main size.
    float innerMain;
    if (exactMain) {
        innerMain = availInnerMain;
    } else {
        // The longest line sets the size, measured with hypothetical sizes since flexing needs
        // this result first. It stays 0 when only absolute children exist.
        float content = 0;
        for (const Line& l : lines) content = std::max(content, l.mainLength);
        float size = Bound(content + pbMain, mainLim, pbMain);
        // The offered room wins over the node's minimum, but not over its padding and border.
        if (mainMode == YGMeasureModeAtMost) size = std::max(std::min(size, availMain), pbMain);
        innerMain = size - pbMain;
    }

    // Flexing and the items' cross sizes.
    for (const Line& l : lines) {
        // The test comes before the subtraction because the indices are unsigned and an empty
        // range would wrap around.
        const float gaps = l.last > l.first ? mainGap * float(l.last - l.first - 1) : 0;
        ResolveFlexible(items, l.first, l.last, innerMain, gaps);
    }
    // A single line in a container of exact cross size fills it, so the line's size is known
    // before the items are measured.
    const bool knownLineCross = !wrap && exactCross;
    for (Item& it : items) {
        YGNode* child = it.node;
        const YGAlign align = AlignOf(n, child);
        const float styleCross = StyleSize(child, row ? 1 : 0, pctCrossSize);
        const float ratio = child->style.aspectRatio;
        it.stretched = !IsDefined(styleCross) && align == YGAlignStretch && !it.crossAutoLead && !it.crossAutoTrail;
        if (IsDefined(styleCross)) {
            it.cross = Bound(styleCross, it.crossLimits, it.pbCross);
        } else if (IsDefined(ratio) && ratio > 0) {
            // Uses the flexed main size, so the ratio holds after growing or shrinking: a row item
            // of 200 with ratio 2 becomes 100 high. The result then serves as a base for the
            // child's percentages.
            it.cross = Bound(row ? it.target / ratio : it.target * ratio, it.crossLimits, it.pbCross);
            it.crossDefinite = true;
        } else if (it.stretched && knownLineCross) {
            it.cross = Bound(availInnerCross - it.crossMarginLead - it.crossMarginTrail, it.crossLimits, it.pbCross);
        } else {
            const float crossRoom = IsDefined(availInnerCross)
                                        ? std::max(0.0f, availInnerCross - it.crossMarginLead - it.crossMarginTrail)
                                        : kUndefined;
            // Measured again at the flexed main size, since the content may wrap differently than
            // it did for the basis. The cross size is only an upper bound, so it is not marked
            // definite.
            const Constraints cc = ChildConstraints(row, it.target, YGMeasureModeExactly, crossRoom,
                                                    IsDefined(crossRoom) ? YGMeasureModeAtMost : YGMeasureModeUndefined,
                                                    pctW, pctH, dir, defMain, false);
            LayoutNode(child, cc, false);
            it.cross = child->measured[row ? 1 : 0];
        }
    }

    // Line cross sizes and the node's cross size.
    for (Line& l : lines) {
        // Starting from 0 keeps negative margins from making the line negative.
        float m = 0;
        for (size_t i = l.first; i < l.last; ++i)
            m = std::max(m, items[i].cross + items[i].crossMarginLead + items[i].crossMarginTrail);
        l.cross = m;
        if (!wrap) {
            if (exactCross) {
                l.cross = availInnerCross;
            } else {
                // The container's limits apply to the line itself, so that stretched items fill a
                // minimum size. Content of 30 with a minimum of 50 and 10 of padding gives a line
                // of 40.
                l.cross = Bound(m + pbCross, crossLim, pbCross) - pbCross;
                if (crossMode == YGMeasureModeAtMost) l.cross = std::min(l.cross, availInnerCross);
            }
        }
    }
    float innerCross;
    if (exactCross) {
        innerCross = availInnerCross;
    } else {
        float total = 0;
        // The gap goes between lines, so the first one adds none.
        for (size_t i = 0; i < lines.size(); ++i) total += lines[i].cross + (i ? crossGap : 0);
        float size = Bound(total + pbCross, crossLim, pbCross);
        if (crossMode == YGMeasureModeAtMost) size = std::max(std::min(size, availCross), pbCross);
        innerCross = size - pbCross;
    }
    const float mainSize = innerMain + pbMain, crossSize = innerCross + pbCross;
    *outW = row ? mainSize : crossSize;
    *outH = row ? crossSize : mainSize;

    // Main-axis placement (overflow is known without placing).
    bool over = false;
    for (const Line& l : lines) {
        float used = l.last > l.first ? mainGap * float(l.last - l.first - 1) : 0;
        for (size_t i = l.first; i < l.last; ++i)
            used += items[i].target + items[i].mainMarginLead + items[i].mainMarginTrail;
        // The tolerance keeps float rounding in the sums from being reported as overflow. Only the
        // main axis is tested here.
        if (innerMain - used < 0 && std::fabs(innerMain - used) > 1e-4f) over = true;
    }
    // Sizing stops here, before any position is written or any child is laid out for good.
    if (!perform) {
        for (const Item& it : items) over = over || it.node->measuredOverflow;
        *overflow = over;
        return;
    }

    // Align-content over the lines.
    if (wrap) {
        float used = 0;
        for (size_t i = 0; i < lines.size(); ++i) used += lines[i].cross + (i ? crossGap : 0);
        const float free = innerCross - used;
        float lead = 0, between = 0;
        // Stretch shares positive space equally over the lines: lines of 20 and 40 with 40 left
        // become 40 and 60. This has to precede item placement, which reads the line's cross size.
        if (n->style.alignContent == YGAlignStretch) {
            if (free > 0 && !lines.empty())
                for (Line& l : lines) l.cross += free / float(lines.size());
        } else {
            Distribute(JustifyOfAlign(n->style.alignContent), free, lines.size(), &lead, &between);
        }
        float pos = lead;
        for (Line& l : lines) {
            l.crossPos = pos;
            pos += l.cross + crossGap + between;
        }
    } else if (!lines.empty()) {
        // A single line needs no distribution, as its size was already fitted to the container.
        lines[0].crossPos = 0;
    }

    for (const Line& l : lines) {
        float used = l.last > l.first ? mainGap * float(l.last - l.first - 1) : 0;
        int autos = 0;
        for (size_t i = l.first; i < l.last; ++i) {
            used += items[i].target + items[i].mainMarginLead + items[i].mainMarginTrail;
            autos += int(items[i].mainAutoLead) + int(items[i].mainAutoTrail);
        }
        float free = innerMain - used;
        float lead = 0, between = 0, autoShare = 0;
        // Auto margins take the free space before justify-content can. With 90 free and three auto
        // margins in the line, each gets 30. When nothing is free they stay 0 and justify-content
        // decides.
        if (autos > 0 && free > 0) {
            autoShare = free / float(autos);
        } else {
            Distribute(n->style.justifyContent, free, l.last - l.first, &lead, &between);
        }
        float pos = lead;
        for (size_t i = l.first; i < l.last; ++i) {
            Item& it = items[i];
            // `pos` runs over outer boxes, while mainPos is the start of the border box behind the
            // leading margin. Two items of 50 with gap 10 in 150 under space-between have 40 free
            // and land at 0 and 100.
            if (it.mainAutoLead) pos += autoShare;
            pos += it.mainMarginLead;
            it.mainPos = pos;
            pos += it.target + it.mainMarginTrail + (it.mainAutoTrail ? autoShare : 0) + mainGap + between;
        }
        // Cross placement within the line.
        for (size_t i = l.first; i < l.last; ++i) {
            Item& it = items[i];
            // Done here and not earlier because align-content may just have enlarged the line. The
            // item's own limits still apply, so it can end up smaller than the line.
            if (it.stretched)
                it.cross = Bound(l.cross - it.crossMarginLead - it.crossMarginTrail, it.crossLimits, it.pbCross);
            const float outer = it.cross + it.crossMarginLead + it.crossMarginTrail;
            const float room = l.cross - outer;
            float offset = 0;
            if (it.crossAutoLead || it.crossAutoTrail) {
                // Auto margins on the cross axis replace alignment: two centre the item, a leading
                // one pushes it to the end, a trailing one leaves it at the start. Without room
                // the item stays at the start.
                if (room > 0) offset = it.crossAutoLead && it.crossAutoTrail ? room / 2 : (it.crossAutoLead ? room : 0);
            } else {
                // Room may be negative here, in which case a centred item sticks out on both
                // sides. Values not listed leave the item at the start of the line.
                switch (AlignOf(n, it.node)) {
                case YGAlignCenter:
                    offset = room / 2;
                    break;
                case YGAlignFlexEnd:
                    offset = room;
                    break;
                default:
                    break;
                }
            }
            it.crossPos = l.crossPos + offset + it.crossMarginLead;
        }
    }

    // Final layout of each item and its physical position.
    const float innerMainStart = box.pb[mainLeadEdge], innerCrossStart = box.pb[crossLeadEdge];
    for (Item& it : items) {
        YGNode* child = it.node;
        // The flexed main size is a base for the child's own percentages if the container's is
        // definite or the child has a main size that resolves.
        const bool childDefMain = defMain || IsDefined(StyleSize(child, row ? 0 : 1, pctMain));
        const bool childDefCross = it.crossDefinite || (it.stretched && defCross);
        const Constraints cc = ChildConstraints(row, it.target, YGMeasureModeExactly, it.cross, YGMeasureModeExactly,
                                                pctW, pctH, dir, childDefMain, childDefCross);
        // Both sizes are settled by now, so the child takes them as exact and only arranges its
        // content. LayoutNode does not set the child's position, which follows below.
        LayoutNode(child, cc, true);
        over = over || child->layout.hadOverflow;
        const float flowMain = innerMainStart + it.mainPos, flowCross = innerCrossStart + it.crossPos;
        // A reversed axis is mirrored at the container's border box. In a width of 200, a flow
        // position of 10 and a size of 50 give 200 - 10 - 50 = 140. The flow position already
        // includes the padding and border of the leading side.
        const float physMain = mainReversed ? mainSize - flowMain - it.target : flowMain;
        const float physCross = crossReversed ? crossSize - flowCross - it.cross : flowCross;
        float left = row ? physMain : physCross, top = row ? physCross : physMain;
        // The shift is applied after placement, so siblings do not move. Left wins over right and
        // top over bottom, and a right or bottom offset counts in the opposite direction.
        if (child->style.positionType == YGPositionTypeRelative) {
            const float l = EdgeLength(child->style.position, 0, rtl).Resolve(pctW);
            const float r = EdgeLength(child->style.position, 2, rtl).Resolve(pctW);
            const float t = EdgeLength(child->style.position, 1, rtl).Resolve(pctH);
            const float b = EdgeLength(child->style.position, 3, rtl).Resolve(pctH);
            left += IsDefined(l) ? l : (IsDefined(r) ? -r : 0);
            top += IsDefined(t) ? t : (IsDefined(b) ? -b : 0);
        }
        child->layout.left = std::isfinite(left) ? left : 0;
        child->layout.top = std::isfinite(top) ? top : 0;
    }

    // Absolute children in the padding box.
    const float cbW = *outW - EdgeBorder(n->style.border, 0, rtl) - EdgeBorder(n->style.border, 2, rtl);
    const float cbH = *outH - EdgeBorder(n->style.border, 1, rtl) - EdgeBorder(n->style.border, 3, rtl);
    // Offsets count from the padding box while positions count from the border box, so the left
    // and top borders are added back below.
    const float borderL = EdgeBorder(n->style.border, 0, rtl), borderT = EdgeBorder(n->style.border, 1, rtl);
    for (YGNode* child : absolutes) {
        const bool childRtl = Resolve(child->style.direction, dir) == YGDirectionRTL;
        // Two boxes are needed: the margins follow the parent's direction, the paddings and
        // borders the child's own.
        const Box cb = ResolveBox(child, rtl, cbW);
        const Box own = ResolveBox(child, childRtl, cbW);
        const float pbCW = own.pb[0] + own.pb[2], pbCH = own.pb[1] + own.pb[3];
        const Limits clw = AxisLimits(child, 0, cbW), clh = AxisLimits(child, 1, cbH);
        const float l = EdgeLength(child->style.position, 0, rtl).Resolve(cbW);
        const float r = EdgeLength(child->style.position, 2, rtl).Resolve(cbW);
        const float t = EdgeLength(child->style.position, 1, rtl).Resolve(cbH);
        const float b = EdgeLength(child->style.position, 3, rtl).Resolve(cbH);
        float w = StyleSize(child, 0, cbW), h = StyleSize(child, 1, cbH);
        const float mW = cb.margin[0] + cb.margin[2], mH = cb.margin[1] + cb.margin[3];
        // An auto width between two set offsets fills the space: 200 less 10 and 20 leaves 170,
        // less margins. This can turn negative, but Bound below raises it to at least padding and
        // border.
        if (!IsDefined(w) && IsDefined(l) && IsDefined(r)) w = cbW - l - r - mW;
        if (!IsDefined(h) && IsDefined(t) && IsDefined(b)) h = cbH - t - b - mH;
        const float ratio = child->style.aspectRatio;
        // The ratio fills in one missing size and has no effect when both are known or both are
        // missing. It runs before the limits, which can therefore break the proportion.
        if (IsDefined(ratio) && ratio > 0) {
            if (IsDefined(w) && !IsDefined(h))
                h = w / ratio;
            else if (IsDefined(h) && !IsDefined(w))
                w = h * ratio;
        }
        if (IsDefined(w)) w = Bound(w, clw, pbCW);
        if (IsDefined(h)) h = Bound(h, clh, pbCH);
        if (!IsDefined(w) || !IsDefined(h)) {
            // An unknown width may take at most what offsets and margins leave, while an unknown
            // height is left free to follow the content.
            const float roomW = std::max(0.0f, cbW - mW - Or0(l) - Or0(r));
            const Constraints cc{IsDefined(w) ? w : roomW,
                                 IsDefined(h) ? h : kUndefined,
                                 IsDefined(w) ? YGMeasureModeExactly : YGMeasureModeAtMost,
                                 IsDefined(h) ? YGMeasureModeExactly : YGMeasureModeUndefined,
                                 cbW,
                                 cbH,
                                 dir,
                                 false,
                                 false};
            LayoutNode(child, cc, false);
            if (!IsDefined(w)) w = child->measured[0];
            if (!IsDefined(h)) h = child->measured[1];
        }
        // Both sizes are known now and marked definite, so percentages inside the child resolve
        // against them.
        const Constraints fc{w, h, YGMeasureModeExactly, YGMeasureModeExactly, cbW, cbH, dir, true, true};
        LayoutNode(child, fc, true);
        float x, y;
        if (IsDefined(l)) {
            x = borderL + l + cb.margin[0];
        } else if (IsDefined(r)) {
            // Measured back from the right side of the padding box: with a border of 2, a box of
            // 200, an offset of 10 and a width of 50 the child starts at 142.
            x = borderL + cbW - r - cb.margin[2] - w;
        } else {
            // Undefined marks an axis without offsets, which takes the static position below. Each
            // axis is decided on its own, so a child can have a set left and a static top.
            x = kUndefined;
        }
        if (IsDefined(t)) {
            y = borderT + t + cb.margin[1];
        } else if (IsDefined(b)) {
            y = borderT + cbH - b - cb.margin[3] - h;
        } else {
            y = kUndefined;
        }
        // Static position: as the only item of the content box.
        const float childMain = row ? w : h, childCross = row ? h : w;
        const float outerMain = childMain + cb.margin[mainLeadEdge] + cb.margin[mainTrailEdge];
        const float outerCross = childCross + cb.margin[crossLeadEdge] + cb.margin[crossTrailEdge];
        float lead = 0, between = 0;
        // With a count of one, space-between leaves the child at the start, while space-around and
        // space-evenly centre it as long as there is free space.
        Distribute(n->style.justifyContent, innerMain - outerMain, 1, &lead, &between);
        float flowMain = innerMainStart + lead + cb.margin[mainLeadEdge];
        float crossOffset = 0;
        switch (AlignOf(n, child)) {
        case YGAlignCenter:
            crossOffset = (innerCross - outerCross) / 2;
            break;
        case YGAlignFlexEnd:
            crossOffset = innerCross - outerCross;
            break;
        default:
            break;
        }
        float flowCross = innerCrossStart + crossOffset + cb.margin[crossLeadEdge];
        const float physMain = mainReversed ? mainSize - flowMain - childMain : flowMain;
        const float physCross = crossReversed ? crossSize - flowCross - childCross : flowCross;
        if (!IsDefined(x)) x = row ? physMain : physCross;
        if (!IsDefined(y)) y = row ? physCross : physMain;
        child->layout.left = std::isfinite(x) ? x : 0;
        child->layout.top = std::isfinite(y) ? y : 0;
    }
    *overflow = over;
}

// A scale of 2 rounds to steps of one half: 1.3 becomes 2.6, then 3, then 1.5. Halves round away
// from zero.
float RoundTo(float v, float scale) { return std::round(v * scale) / scale; }

// F7: rounds the boxes of the subtree; `absLeft`/`absTop` is the unrounded
// position of the parent's border box.
void RoundLayout(YGNode* n, float absLeft, float absTop, float scale) {
    Layout& l = n->layout;
    // The unrounded position is carried down the tree, so rounding errors do not add up with
    // depth.
    const float x = absLeft + l.left, y = absTop + l.top;
    if (scale > 0) {
        l.rLeft = RoundTo(l.left, scale);
        l.rTop = RoundTo(l.top, scale);
        // The size is the distance between the rounded absolute edges, not the rounded size. From
        // x = 0.4 a width of 10.3 spans 0 to 11 and becomes 11, where plain rounding would give
        // 10.
        l.rWidth = RoundTo(x + l.width, scale) - RoundTo(x, scale);
        l.rHeight = RoundTo(y + l.height, scale) - RoundTo(y, scale);
    } else {
        // A scale of 0 or less turns rounding off. The rounded values have their own fields in
        // either case, so a later pass that reuses cached boxes starts from exact ones.
        l.rLeft = l.left;
        l.rTop = l.top;
        l.rWidth = l.width;
        l.rHeight = l.height;
    }
    for (YGNode* child : n->children) RoundLayout(child, x, y, scale);
}

// One axis of the root's constraints: its own size, else the size it is
// given less its margins, else at most its maximum, else unconstrained.
void RootAxis(float styleSize, float given, float margins, Limits limits, float pb, float* avail, YGMeasureMode* mode) {
    // Margins come off only the given size, since they have to fit inside it: 300 given with
    // margins of 20 leaves 280. A size from the style is taken as it is. Both are bounded here.
    if (IsDefined(styleSize) || IsDefined(given)) {
        *avail = Bound(IsDefined(styleSize) ? styleSize : given - margins, limits, pb);
        *mode = YGMeasureModeExactly;
    } else {
        *avail = limits.max;
        *mode = IsDefined(limits.max) ? YGMeasureModeAtMost : YGMeasureModeUndefined;
    }
}

}  // namespace

// The given width and height double as bases for the root's percentages and may be undefined, in
// which case the style or the content decides.
void CalculateLayout(YGNode* root, float width, float height, YGDirection direction) {
    const float ownerW = width, ownerH = height;
    const bool rtl = Resolve(root->style.direction, direction) == YGDirectionRTL;
    const Box box = ResolveBox(root, rtl, ownerW);
    const float pbW = box.pb[0] + box.pb[2], pbH = box.pb[1] + box.pb[3];
    Constraints c{};
    c.ownerW = ownerW;
    c.ownerH = ownerH;
    c.direction = direction;
    RootAxis(StyleSize(root, 0, ownerW), width, box.margin[0] + box.margin[2], AxisLimits(root, 0, ownerW), pbW,
             &c.availW, &c.wMode);
    RootAxis(StyleSize(root, 1, ownerH), height, box.margin[1] + box.margin[3], AxisLimits(root, 1, ownerH), pbH,
             &c.availH, &c.hMode);
    // Only an exact axis can serve the children's percentages; under a mere maximum the size is
    // not known until the content is laid out.
    c.definiteW = c.wMode == YGMeasureModeExactly;
    c.definiteH = c.hMode == YGMeasureModeExactly;
    LayoutNode(root, c, true);
    // The root has no parent to place it, so its position is set here, from its own left and top
    // margins.
    root->layout.left = std::isfinite(box.margin[0]) ? box.margin[0] : 0;
    root->layout.top = std::isfinite(box.margin[1]) ? box.margin[1] : 0;
    const YGConfig* config = root->config;
    // Rounding runs last and over the whole tree, because it needs the final positions of all
    // ancestors. Without a config it rounds to whole units.
    RoundLayout(root, 0, 0, config ? config->pointScaleFactor : 1.0f);
}

}  // namespace flexbox
