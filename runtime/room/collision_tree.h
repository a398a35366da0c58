#pragma once
// The collision R-tree: a two-dimensional R-tree of float rectangles whose
// leaf entries carry a payload (the collision trees carry instance
// pointers). Insertion by least enlargement with a quadratic node split,
// removal that reinserts the branches of underfull nodes, and searches by
// rectangle and by line segment whose callback can stop the search. Hits are
// reported in tree order, and collision events and queries follow that
// order, so every step below keeps one exact sequence (first branch wins a
// tie, a removed branch is replaced by the node's last one, ...).
//
// Invariants (Validate checks them all; the local ones are asserted in debug
// builds where they are made):
//  T1. Leaves are level 0; a node's children are one level below it, so all
//      leaves lie at the same depth. A node's level is never negative.
//  T2. A node other than the root holds MinNodes to MAXNODES branches; the
//      root holds 0 to MAXNODES as a leaf, 2 to MAXNODES when internal.
//  T3. A branch's bounds equal the cover of its child's branches.
//  T4. Every stored rectangle is normalised (min <= max on each axis) and
//      lies within +-kRTreeCoordLimit, so every area and every sum of areas
//      stays finite: larger and infinite coordinates are clamped to it.
//  T5. An entry whose rectangle holds a NaN is not in the tree: it waits on
//      the parked list, where searches never see it and RemoveRect still
//      finds it.
// The tree never allocates per search; nodes come from a per-tree pool of
// blocks that is returned only when the tree is destroyed.
//
// A tree may remember each entry's leaf (a LeafMemo): removal then starts at
// that leaf and walks up its parents, changing the tree exactly as the
// search by rectangle would have.
#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC builds also carry the searches over eight lanes (AVX2), taken when the
// processor has them; clang, which the fuzz build uses, keeps four.
#if defined(__SSE2__) && defined(__GNUC__) && !defined(__clang__)
#define KV_RTREE_AVX2 1
#include <immintrin.h>
#endif

#include "runtime/core/memory_manager.h"

// Eight-lane values are made and tested in code shared with four lanes,
// which is only ever called from functions built for AVX2: GCC's note on
// passing them without AVX does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// ---------------------------------------------------------------------------
// Rectangles and segments
// ---------------------------------------------------------------------------

// Stored coordinates are clamped to +-this (T4): (2 x limit)^2 and sums of a
// few such areas stay well inside float range.
inline constexpr float kRTreeCoordLimit = 1e18f;

struct RTreeRect {
    float minX, minY, maxX, maxY;

    // The rectangle of a bounding box (left, top, right, bottom), each
    // minimum the smaller value of its axis. A NaN anywhere gives all NaN,
    // so the box stays out of the tree (T5) instead of landing elsewhere.
    static RTreeRect FromBox(float left, float top, float right, float bottom) {
        if (std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom)) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            return {nan, nan, nan, nan};
        }
        return {left < right ? left : right, top < bottom ? top : bottom, left > right ? left : right,
                top > bottom ? top : bottom};
    }
    bool HasNaN() const { return std::isnan(minX) || std::isnan(minY) || std::isnan(maxX) || std::isnan(maxY); }
    bool operator==(const RTreeRect&) const = default;
};

// v within +-kRTreeCoordLimit (a NaN stays NaN).
inline float RTreeClamp(float v) {
    return v < -kRTreeCoordLimit ? -kRTreeCoordLimit : (v > kRTreeCoordLimit ? kRTreeCoordLimit : v);
}

// The segment from (x, y) to (x + vx, y + vy), stored from its left end
// (vx >= 0).
struct RTreeLine {
    float x, y, vx, vy;

    // The segment between two points, from the one further left; the points
    // are clamped to the coordinate limit first, so infinite ends keep a
    // direction.
    static RTreeLine FromPoints(float x1, float y1, float x2, float y2) {
        x1 = RTreeClamp(x1), y1 = RTreeClamp(y1), x2 = RTreeClamp(x2), y2 = RTreeClamp(y2);
        if (x2 < x1) return {x2, y2, x1 - x2, y1 - y2};
        return {x1, y1, x2 - x1, y2 - y1};
    }
};

// (maxX - minX) x (maxY - minY); never negative for a normalised rectangle.
inline float RectVolume(const RTreeRect& r) {
    const float v = (r.maxX - r.minX) * (r.maxY - r.minY);
    assert(!(v < 0) && "rectangle volume is negative");
    return v;
}

inline RTreeRect CombineRect(const RTreeRect& a, const RTreeRect& b) {
    return {a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY, a.maxX > b.maxX ? a.maxX : b.maxX,
            a.maxY > b.maxY ? a.maxY : b.maxY};
}

// Edges that touch count as overlapping.
inline bool Overlap(const RTreeRect& a, const RTreeRect& b) {
    return !(a.minX > b.maxX || b.minX > a.maxX || a.minY > b.maxY || b.minY > a.maxY);
}

// The segment from (x, y) to (x1, y1), x <= x1, against a rectangle whose
// maximum sides are widened by one unit (a box covers the pixels up to its
// right and bottom edges).
inline bool RTreeSegmentMeets(float x, float y, float x1, float y1, const RTreeRect& r) {
    if (x >= r.maxX + 1 || r.minX > x1) return false;
    if ((y < y1 ? y : y1) >= r.maxY + 1 || r.minY > (y > y1 ? y : y1)) return false;
    const float xs = r.minX > x ? r.minX : x;
    const float ya = r.minX > x ? y + (y1 - y) * (r.minX - x) / (x1 - x) : y;
    const float yb = x1 > r.maxX ? y1 + (y1 - ya) * (r.maxX - x1) / (x1 - xs) : y1;
    if (r.minY > ya && r.minY > yb) return false;
    return ya < r.maxY + 1 || yb < r.maxY + 1;
}

// The slope of the segment from (x, y) to (x1, y1), x <= x1, and a margin
// for deciding boxes by it: the segment's y at a box side taken from the
// slope differs from the y RTreeSegmentMeets computes there by less than
// 2^-19 (|y| + |y1| + 1) while the clipped part is at least kRTreeTinySpan
// wide, and the margin is eight times that. A slope that is not finite gets
// an infinite margin: nothing is decided by it.
inline constexpr float kRTreeTinySpan = 0x1p-100f;
struct RTreeSlope {
    float slope, margin;
    RTreeSlope(float x, float y, float x1, float y1)
        : slope((y1 - y) * (1.0f / (x1 - x))), margin(0x1p-16f * (std::fabs(y) + std::fabs(y1) + 1.0f)) {
        if (!std::isfinite(slope)) {
            slope = 0;
            margin = std::numeric_limits<float>::infinity();
        }
    }
};

inline bool Overlap(const RTreeLine& l, const RTreeRect& r) {
    return RTreeSegmentMeets(l.x, l.y, l.x + l.vx, l.y + l.vy, r);
}

// Makes a rectangle storable (T4): normalised, coordinates clamped to the
// limit. False, leaving it as it was, when it holds a NaN. Inline: every
// insertion and removal takes it.
inline bool RTreeSanitizeRect(RTreeRect& r) {
    if (r.HasNaN()) return false;
    r = RTreeRect::FromBox(RTreeClamp(r.minX), RTreeClamp(r.minY), RTreeClamp(r.maxX), RTreeClamp(r.maxY));
    return true;
}
// Makes a segment searchable: end points clamped to the limit, vx >= 0.
// False when it holds a NaN (such a segment meets nothing).
bool RTreeSanitizeLine(RTreeLine& l);

// The quadratic split of `total` rectangles (at most kRTreeMaxSplit) into
// two groups of at least `minFill`: partition[i] becomes 0 or 1.
inline constexpr int kRTreeMaxSplit = 32;
void RTreeChoosePartition(const RTreeRect* rects, int total, int minFill, int8_t* partition);

// The outline colour of the debug drawing for an internal node's level
// (0xBBGGRR) and its alpha: levels 1-11 opaque, later levels invisible.
struct RTreeColour {
    uint32_t colour;
    float alpha;
};
RTreeColour RTreeLevelColour(int level);
inline constexpr RTreeColour kRTreeLeafColour = {0xFFFFFF, 1.0f};

// ---------------------------------------------------------------------------
// Lanes of the node tests
// ---------------------------------------------------------------------------

// The width a search tests a node's boxes at: four lanes (SSE2; one box at a
// time without it) or eight (AVX2). Both give the same hits in the same
// order.
enum class RTreeLanes : uint8_t { kFour, kEight };

#if defined(KV_RTREE_AVX2)
// Whether this processor runs the eight-lane searches; set at start-up
// (false until then, which only means four lanes).
extern const bool kRTreeHasAvx2;
#endif

// The widest lanes this processor runs.
inline RTreeLanes RTreeBestLanes() {
#if defined(KV_RTREE_AVX2)
    if (kRTreeHasAvx2) return RTreeLanes::kEight;
#endif
    return RTreeLanes::kFour;
}

// A node keeps its bounds in quads of four branches (RTree::Quad: minX[4],
// minY[4], maxX[4], maxY[4]); a register holds one quad's lanes of an array,
// or with eight lanes the same array of two quads in a row. The node tests
// are written once over these operations, with the same roundings at every
// width (no fused multiply-add).
inline constexpr int kRTreeQuadFloats = 16;
#if defined(__SSE2__)
struct RTreeLanes4 {
    using V = __m128;
    static constexpr int kQuads = 1;
    [[gnu::always_inline]] static V Set(float v) { return _mm_set1_ps(v); }
    [[gnu::always_inline]] static V Load(const float* quadArray) { return _mm_load_ps(quadArray); }
    [[gnu::always_inline]] static V Add(V a, V b) { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static V Mul(V a, V b) { return _mm_mul_ps(a, b); }
    [[gnu::always_inline]] static V Min(V a, V b) { return _mm_min_ps(a, b); }
    [[gnu::always_inline]] static V Max(V a, V b) { return _mm_max_ps(a, b); }
    [[gnu::always_inline]] static V And(V a, V b) { return _mm_and_ps(a, b); }
    [[gnu::always_inline]] static V Or(V a, V b) { return _mm_or_ps(a, b); }
    [[gnu::always_inline]] static V Gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
    [[gnu::always_inline]] static V Ge(V a, V b) { return _mm_cmpge_ps(a, b); }
    [[gnu::always_inline]] static V Lt(V a, V b) { return _mm_cmplt_ps(a, b); }
    [[gnu::always_inline]] static V Le(V a, V b) { return _mm_cmple_ps(a, b); }
    [[gnu::always_inline]] static unsigned Bits(V m) { return unsigned(_mm_movemask_ps(m)); }
};
#else
struct RTreeLanes4 {};  // one box at a time
#endif

#if defined(KV_RTREE_AVX2)
// Called only from functions built for AVX2, which inline them. Not
// always_inline: GCC would refuse that in the shared node tests, which are
// built for the baseline.
struct RTreeLanes8 {
    using V = __m256;
    static constexpr int kQuads = 2;
    [[gnu::target("avx2")]] static V Set(float v) { return _mm256_set1_ps(v); }
    [[gnu::target("avx2")]] static V Load(const float* quadArray) {
        return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(quadArray)),
                                    _mm_load_ps(quadArray + kRTreeQuadFloats), 1);
    }
    [[gnu::target("avx2")]] static V Add(V a, V b) { return _mm256_add_ps(a, b); }
    [[gnu::target("avx2")]] static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
    [[gnu::target("avx2")]] static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
    [[gnu::target("avx2")]] static V Min(V a, V b) { return _mm256_min_ps(a, b); }
    [[gnu::target("avx2")]] static V Max(V a, V b) { return _mm256_max_ps(a, b); }
    [[gnu::target("avx2")]] static V And(V a, V b) { return _mm256_and_ps(a, b); }
    [[gnu::target("avx2")]] static V Or(V a, V b) { return _mm256_or_ps(a, b); }
    [[gnu::target("avx2")]] static V Gt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GT_OS); }
    [[gnu::target("avx2")]] static V Ge(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_GE_OS); }
    [[gnu::target("avx2")]] static V Lt(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LT_OS); }
    [[gnu::target("avx2")]] static V Le(V a, V b) { return _mm256_cmp_ps(a, b, _CMP_LE_OS); }
    [[gnu::target("avx2")]] static unsigned Bits(V m) { return unsigned(_mm256_movemask_ps(m)); }
};
#endif

// A search's rectangle as lane-wide operands, made once per search.
template <class L>
struct RTreeRectProbe {
#if defined(__SSE2__)
    typename L::V minX, minY, maxX, maxY;
    [[gnu::always_inline]] explicit RTreeRectProbe(const RTreeRect& r)
        : minX(L::Set(r.minX)), minY(L::Set(r.minY)), maxX(L::Set(r.maxX)), maxY(L::Set(r.maxY)) {}
#else
    RTreeRect r;
    explicit RTreeRectProbe(const RTreeRect& r) : r(r) {}
#endif
};

// The segment from (x, y) to (x1, y1), x <= x1, likewise.
template <class L>
struct RTreeLineProbe {
    float sx, sy, sx1, sy1;
#if defined(__SSE2__)
    typename L::V x, y, x1, y1, low, high, slope, margin;
    [[gnu::always_inline]] RTreeLineProbe(float px, float py, float px1, float py1)
        : sx(px),
          sy(py),
          sx1(px1),
          sy1(py1),
          x(L::Set(px)),
          y(L::Set(py)),
          x1(L::Set(px1)),
          y1(L::Set(py1)),
          low(L::Set(py < py1 ? py : py1)),
          high(L::Set(py > py1 ? py : py1)) {
        const RTreeSlope s(px, py, px1, py1);
        slope = L::Set(s.slope);
        margin = L::Set(s.margin);
    }
#else
    RTreeLineProbe(float px, float py, float px1, float py1) : sx(px), sy(py), sx1(px1), sy1(py1) {}
#endif
};

// ---------------------------------------------------------------------------
// The tree
// ---------------------------------------------------------------------------

// Where a tree keeps the leaf of each entry. Place(data, leaf, tree) is
// called whenever an entry lands in another leaf of the tree with that id;
// Leaf(data, tree) gives what was last placed for that id, else null. The
// answer may be stale (the entry has left the tree since): the tree uses it
// only after finding the entry in that leaf. This one keeps nothing.
struct RTreeNoLeafMemo {
    static constexpr bool kKeeps = false;
    template <class DataType>
    static void Place(DataType, void*, uint32_t) {}
    template <class DataType>
    static void* Leaf(DataType, uint32_t) {
        return nullptr;
    }
};

// Tree ids for leaf memos: never 0, and a destroyed tree's id is not reused
// (so a memo never leads into a freed pool).
inline std::atomic<uint32_t> g_RTreeLastId{0};

// DataType is a small value copied bitwise and compared with == (a pointer).
template <class DataType, int MAXNODES = 6, int MinNodes = 2, class LeafMemo = RTreeNoLeafMemo>
class RTree {
    static_assert(std::is_trivially_copyable_v<DataType>, "entries are copied bitwise");
    static_assert(MinNodes >= 1 && MinNodes * 2 <= MAXNODES + 1 && MAXNODES < kRTreeMaxSplit);

public:
    struct Node;
    union Slot {
        Node* child;    // internal nodes
        DataType data;  // leaves
    };
    // A node's bounds sit in quads of four branches, each quad one cache
    // line of parallel arrays, so a search tests four boxes at once. Lanes
    // past m_count hold stale values and are masked off.
    static constexpr int kQuads = (MAXNODES + 3) / 4;
    static constexpr int kLanes = kQuads * 4;
    struct Quad {
        float minX[4], minY[4], maxX[4], maxY[4];
    };

    static_assert(sizeof(Quad) == kRTreeQuadFloats * sizeof(float));
    // Eight-lane searches cover a node of two quads in one register.
#if defined(KV_RTREE_AVX2)
    static constexpr bool kEightLanes = kQuads == 2;
#else
    static constexpr bool kEightLanes = false;
#endif

    // A node's branches a search follows or reports (hit), and those passing
    // a quicker test that `hit` implies (maybe).
    struct Masks {
        unsigned maybe, hit;
    };

    // 64-byte aligned: the count, level and slots fill the first cache
    // line, each quad one more.
    struct alignas(64) Node {
        int32_t m_count;  // branches in use
        int32_t m_level;  // 0 leaf; -1 while a fresh node is unfilled
        Node* m_parent;   // null for the root (and free nodes)
        Slot slot[MAXNODES];
        alignas(64) Quad quad[kQuads];

        RTreeRect Bounds(int i) const {
            const Quad& q = quad[i >> 2];
            const int j = i & 3;
            return {q.minX[j], q.minY[j], q.maxX[j], q.maxY[j]};
        }
        void SetBounds(int i, const RTreeRect& r) {
            Quad& q = quad[i >> 2];
            const int j = i & 3;
            q.minX[j] = r.minX;
            q.minY[j] = r.minY;
            q.maxX[j] = r.maxX;
            q.maxY[j] = r.maxY;
        }
        bool IsLeaf() const { return m_level == 0; }
        unsigned LiveLanes() const { return (1u << m_count) - 1; }
        // The quads holding branches in use: a node of four branches or
        // fewer leaves its second quad's cache line alone.
        int UsedQuads() const { return (m_count + 3) >> 2; }

        // Bit i set when branch i is in use and overlaps the rectangle (as
        // Overlap).
        template <class L>
        unsigned OverlapMask(const RTreeRectProbe<L>& p) const {
            unsigned apart = 0;
#if defined(__SSE2__)
            for (int g = 0; g < kQuads / L::kQuads; ++g) {
                const Quad& q = quad[g * L::kQuads];
                const auto out = L::Or(L::Or(L::Gt(p.minX, L::Load(q.maxX)), L::Gt(L::Load(q.minX), p.maxX)),
                                       L::Or(L::Gt(p.minY, L::Load(q.maxY)), L::Gt(L::Load(q.minY), p.maxY)));
                apart |= L::Bits(out) << (g * L::kQuads * 4);
            }
#else
            for (int i = 0; i < m_count; ++i) apart |= unsigned(!Overlap(Bounds(i), p.r)) << i;
#endif
            return ~apart & LiveLanes();
        }
        unsigned OverlapMask(const RTreeRect& r) const { return OverlapMask(RTreeRectProbe<RTreeLanes4>(r)); }

        // Bit i set when branch i is in use and the segment meets it (as
        // Overlap: the same answer in every case); `maybe` adds the branches
        // the segment's bounds overlap.
        template <class L>
        [[gnu::always_inline]] Masks LineMasks(const RTreeLineProbe<L>& p) const {
#if defined(__SSE2__)
            constexpr int kWidth = L::kQuads * 4;
            constexpr unsigned kAll = (1u << kWidth) - 1;
            Masks m = LineGroupMasks(0, LiveLanes() & kAll, p);
            for (int g = 1; g < kQuads / L::kQuads && g * L::kQuads < UsedQuads(); ++g) {
                const Masks more = LineGroupMasks(g, (LiveLanes() >> (g * kWidth)) & kAll, p);
                m.maybe |= more.maybe << (g * kWidth);
                m.hit |= more.hit << (g * kWidth);
            }
            return m;
#else
            unsigned mask = 0;
            for (int i = 0; i < m_count; ++i)
                mask |= unsigned(RTreeSegmentMeets(p.sx, p.sy, p.sx1, p.sy1, Bounds(i))) << i;
            return {mask, mask};
#endif
        }
        unsigned LineMask(float x, float y, float x1, float y1) const {
            return LineMasks(RTreeLineProbe<RTreeLanes4>(x, y, x1, y1)).hit;
        }
#if defined(KV_RTREE_AVX2)
        // LineMask over eight lanes; only where kRTreeHasAvx2 holds.
        [[gnu::target("avx2"), gnu::flatten]] unsigned LineMaskEight(float x, float y, float x1,
                                                                     float y1) const requires kEightLanes {
            return LineMasks(RTreeLineProbe<RTreeLanes8>(x, y, x1, y1)).hit;
        }
#endif

#if defined(__SSE2__)
        // LineMasks of lane group g (quads g * L::kQuads on), its lanes
        // limited to `live`.
        template <class L>
        [[gnu::always_inline]] Masks LineGroupMasks(int g, unsigned live, const RTreeLineProbe<L>& p) const {
            const Quad& q = quad[g * L::kQuads];
            const auto one = L::Set(1.0f);
            const auto lx = L::Load(q.minX), ly = L::Load(q.minY);
            const auto hx = L::Load(q.maxX), hy1 = L::Add(L::Load(q.maxY), one);
            const auto apart =
                L::Or(L::Or(L::Ge(p.x, L::Add(hx, one)), L::Gt(lx, p.x1)), L::Or(L::Ge(p.low, hy1), L::Gt(ly, p.high)));
            const unsigned in = ~L::Bits(apart) & live;
            // Boxes the segment needs no clipping against keep ya = y and
            // yb = y1, so passing the bounding test is meeting them.
            const unsigned clipped = L::Bits(L::Or(L::Gt(lx, p.x), L::Gt(p.x1, hx))) & in;
            if (clipped == 0) return {in, in};
            // For the others the segment's y at the clipped box sides comes
            // from the slope; a box clear of it by the margin is decided.
            const auto xs = L::Max(lx, p.x), xe = L::Min(hx, p.x1);
            const auto ya = L::Add(p.y, L::Mul(p.slope, L::Sub(xs, p.x)));
            const auto yb = L::Add(p.y, L::Mul(p.slope, L::Sub(xe, p.x)));
            const auto lo = L::Min(ya, yb), hi = L::Max(ya, yb);
            const auto sureHit = L::And(L::Ge(hi, L::Add(ly, p.margin)), L::Lt(lo, L::Sub(hy1, p.margin)));
            const auto sureMiss = L::Or(L::Lt(hi, L::Sub(ly, p.margin)), L::Ge(lo, L::Add(hy1, p.margin)));
            // Past the right side, or a clipped part too short to bound the
            // rounding, the slope says nothing.
            const auto boundable = L::And(L::Le(p.x, hx), L::Ge(L::Sub(p.x1, xs), L::Set(kRTreeTinySpan)));
            unsigned hit = (in & ~clipped) | (L::Bits(L::And(boundable, sureHit)) & clipped);
            const unsigned open = ~L::Bits(L::And(boundable, L::Or(sureHit, sureMiss))) & clipped;
            if (open != 0) hit |= ExactLineMask(g * L::kQuads * 4, open, p.sx, p.sy, p.sx1, p.sy1);
            return {in, hit};
        }

        // The lanes among `open` (bit j: branch first + j) the segment
        // meets, by the one-box test.
        [[gnu::noinline]] unsigned ExactLineMask(int first, unsigned open, float x, float y, float x1, float y1) const {
            unsigned hit = 0;
            for (; open != 0; open &= open - 1) {
                const int j = __builtin_ctz(open);
                hit |= unsigned(RTreeSegmentMeets(x, y, x1, y1, Bounds(first + j))) << j;
            }
            return hit;
        }
#endif
    };
    struct Branch {
        RTreeRect bounds;
        Slot slot;
    };

    // An empty tree whose pool hands out nodes in blocks of `blockSize`.
    explicit RTree(int blockSize = 1024) : m_id(++g_RTreeLastId), nodePool{blockSize > 0 ? blockSize : 1} {
        m_root = AllocNode();
        m_root->m_level = 0;
    }
    ~RTree() {
        for (int32_t i = 0; i < nodePool.blockCount; ++i) KV_FREE(nodePool.blocks[i]);
        KV_FREE(nodePool.blocks);
        KV_FREE(m_parked);
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // True while a search is calling back into code that may move entries;
    // set by the caller (RTreeSearchGuard), read by the tree's upkeep.
    bool searching = false;

    // Adds an entry at leaf level. A rectangle with a NaN parks it (T5);
    // others are sanitised first (T4). The entry must not be present.
    void Insert(RTreeRect rect, DataType data) {
        ++m_size;
        if (!RTreeSanitizeRect(rect)) {
            Park(data);
            return;
        }
        Branch b;
        b.bounds = rect;
        b.slot.data = data;
        InsertRect(b, 0);
    }

    // Removes the entry holding `data`, looking only below branches that
    // overlap `rect` (the stored rectangle, or one overlapping it), then on
    // the parked list. True when no entry held it; the tree is then unchanged.
    bool RemoveRect(RTreeRect rect, DataType data) {
        const bool searchable = RTreeSanitizeRect(rect);
        if (searchable && RemoveFromTree(rect, data)) return false;
        if (Unpark(data)) return false;
        if (!searchable && RemoveFromTree(NodeCover(m_root), data)) return false;
        return true;
    }

    // RemoveRect by `rect`, then by the cover of the whole tree, which
    // reaches every entry. True when the entry was found and removed.
    bool RemoveWithFallback(const RTreeRect& rect, DataType data) {
        if (!RemoveRect(rect, data)) return true;
        return m_root->m_count > 0 && RemoveFromTree(NodeCover(m_root), data);
    }

    // Calls fn(data) for each entry overlapping `rect`, in tree order, adding
    // one to `count` per entry visited; fn returns false to stop. False when
    // a callback stopped the search.
    template <class Fn>
    bool Search(RTreeRect rect, int32_t& count, Fn&& fn) const {
        if (rect.HasNaN()) return true;
        const RTreeRectProbe<RTreeLanes4> probe(rect);
        return Walk([&probe](const Node* n) { return n->OverlapMask(probe); }, count,
                    [&fn](const Node* n, int i) { return fn(n->slot[i].data); });
    }

    // As Search, for the entries the segment meets; fn(data, entry rectangle).
    template <class Fn>
    bool SearchLine(RTreeLine line, int32_t& count, Fn&& fn) const {
        return SearchLineAt(RTreeBestLanes(), line, count, fn);
    }
    // SearchLine at a given lane width; eight lanes fall back to four where
    // the processor or the node size has no use for them. (A rectangle's
    // test is short enough that eight lanes gain nothing.)
    template <class Fn>
    bool SearchLineAt(RTreeLanes lanes, RTreeLine line, int32_t& count, Fn&& fn) const {
        if (!RTreeSanitizeLine(line)) return true;
        assert(line.vx >= 0 && "segment runs right to left");
#if defined(KV_RTREE_AVX2)
        if constexpr (kEightLanes)
            if (lanes == RTreeLanes::kEight && kRTreeHasAvx2) return SearchLineEight(line, count, fn);
#endif
        (void)lanes;
        return SearchLineFour(line, count, fn);
    }

    // The number of entries overlapping `rect`.
    int32_t Count(const RTreeRect& rect) const {
        int32_t count = 0;
        Search(rect, count, [](DataType) { return true; });
        return count;
    }

    // Outlines the tree for debugging: line(x1, y1, x2, y2, RTreeColour) is
    // called four times a rectangle (left, top, right, bottom edge). Each
    // internal branch of level L is grown by L units and drawn in that
    // level's colour; the walk descends only into branches overlapping
    // `clip`; leaf entries overlapping it are drawn exactly, in white.
    template <class LineFn>
    bool Draw(const RTreeRect& clip, LineFn&& line) const {
        DrawNode(m_root, clip, line);
        return true;
    }

    // The cover of every entry in the tree (parked ones aside).
    RTreeRect Cover() const { return NodeCover(m_root); }
    const Node* Root() const { return m_root; }
    int RootLevel() const { return m_root->m_level; }
    // Entries held, parked ones included.
    int32_t Size() const { return m_size; }
    int32_t ParkedCount() const { return m_parkedCount; }
    int32_t BlockCount() const { return nodePool.blockCount; }

    // Null when the tree meets T1-T5 and holds Size() entries, else the
    // first broken rule.
    const char* Validate() const {
        int32_t entries = 0;
        if (m_root == nullptr) return "no root";
        if (m_root->m_level > 0 && m_root->m_count < 2) return "internal root with fewer than 2 branches";
        if (m_root->m_parent != nullptr) return "the root has a parent link";
        if (const char* why = ValidateNode(m_root, true, &entries)) return why;
        if (entries + m_parkedCount != m_size) return "entry count differs from the size";
        return nullptr;
    }

private:
    static constexpr int kMaxDepth = 64;  // with MinNodes >= 2: 2^63 entries

    // -- node pool --------------------------------------------------------

    Node* AllocNode() {
        Node* n = nodePool.freeList;
        if (n != nullptr) {
            nodePool.freeList = n->slot[0].child;
        } else {
            if (nodePool.blockCount == 0 || nodePool.usedInLastBlock == nodePool.blockSize) {
                KV_SETLENGTH(&nodePool.blocks, size_t(nodePool.blockCount + 1) * sizeof(Node*));
                // Aligned for the node; each node is cleared when first
                // handed out, not the whole block at once (a tree that a
                // room's reset makes anew uses few of them).
                nodePool.blocks[nodePool.blockCount++] = static_cast<Node*>(MemoryManager::AllocAligned(
                    size_t(nodePool.blockSize) * sizeof(Node), alignof(Node), __FILE__, __LINE__, false));
                nodePool.usedInLastBlock = 0;
            }
            n = &nodePool.blocks[nodePool.blockCount - 1][nodePool.usedInLastBlock++];
            // Cleared, so the padding lanes hold numbers.
            std::memset(static_cast<void*>(n), 0, sizeof(Node));
        }
        n->m_count = 0;
        n->m_level = -1;
        n->m_parent = nullptr;
        return n;
    }
    void FreeNode(Node* n) {
        n->m_count = 0;
        n->m_level = -1;
        n->slot[0].child = nodePool.freeList;
        nodePool.freeList = n;
    }

    // -- parked entries (T5) ----------------------------------------------

    void Park(DataType data) {
        if (m_parkedCount == m_parkedCapacity) {
            m_parkedCapacity = m_parkedCapacity ? m_parkedCapacity * 2 : 8;
            KV_SETLENGTH(&m_parked, size_t(m_parkedCapacity) * sizeof(DataType));
        }
        m_parked[m_parkedCount++] = data;
    }
    bool Unpark(DataType data) {
        for (int32_t i = 0; i < m_parkedCount; ++i) {
            if (m_parked[i] == data) {
                m_parked[i] = m_parked[--m_parkedCount];
                --m_size;
                return true;
            }
        }
        return false;
    }

    // -- rectangles of nodes ----------------------------------------------

    static RTreeRect NodeCover(const Node* n) {
        assert(n != nullptr);
        if (n->m_count == 0) return {0, 0, 0, 0};
        RTreeRect r = n->Bounds(0);
        // Unrolled: the addresses of the lanes are constants then.
#pragma GCC unroll 8
        for (int i = 1; i < MAXNODES; ++i) {
            if (i == n->m_count) break;
            r = CombineRect(r, n->Bounds(i));
        }
        return r;
    }
    static Branch BranchOf(const Node* n, int i) { return {n->Bounds(i), n->slot[i]}; }
    // Branch i of n becomes b, which is new to n: its child's parent link
    // or its entry's leaf follows.
    void SetBranch(Node* n, int i, const Branch& b) {
        CopyBranch(n, i, b);
        Adopt(n, b.slot);
    }
    static void CopyBranch(Node* n, int i, const Branch& b) {
        n->SetBounds(i, b.bounds);
        n->slot[i] = b.slot;
    }
    void Adopt(Node* n, const Slot& s) {
        if (n->m_level > 0)
            s.child->m_parent = n;
        else
            LeafMemo::Place(s.data, n, m_id);
    }

    // -- insertion ----------------------------------------------------------

    // Inserts `b` into the node of `level` (0 for entries; a reinserted
    // subtree keeps its own level). True when the root split.
    bool InsertRect(const Branch& b, int level) {
        assert(level >= 0 && level <= m_root->m_level && "insertion level above the root");
        Node* other = nullptr;
        if (!InsertRectRec(b, m_root, &other, level)) return false;
        Node* root = AllocNode();
        root->m_level = m_root->m_level + 1;
        SetBranch(root, 0, {NodeCover(m_root), Slot{m_root}});
        SetBranch(root, 1, {NodeCover(other), Slot{other}});
        root->m_count = 2;
        m_root = root;
        return true;
    }

    // True when `node` split, the new sibling in *other.
    bool InsertRectRec(const Branch& b, Node* node, Node** other, int level) {
        assert(node != nullptr && node->m_level >= level && "insertion level above the node");
        if (node->m_level > level) {
            const int i = PickBranch(b.bounds, node);
            Node* child = node->slot[i].child;
            Node* split = nullptr;
            if (!InsertRectRec(b, child, &split, level)) {
                node->SetBounds(i, CombineRect(b.bounds, node->Bounds(i)));
                return false;
            }
            node->SetBounds(i, NodeCover(child));
            return AddBranch({NodeCover(split), Slot{split}}, node, other);
        }
        return AddBranch(b, node, other);
    }

    // Least enlargement, then least area; full ties keep the earlier branch.
    static int PickBranch(const RTreeRect& r, const Node* n) {
#if defined(__SSE2__)
        // The same operations as RectVolume and CombineRect, lane by lane;
        // then without branches: the least enlargement, the least area
        // among the branches that tie on it, the first of those. Stored
        // boxes are finite (T4), so no lane in use is infinite; the others
        // are made so.
        const __m128 rMinX = _mm_set1_ps(r.minX), rMinY = _mm_set1_ps(r.minY);
        const __m128 rMaxX = _mm_set1_ps(r.maxX), rMaxY = _mm_set1_ps(r.maxY);
        const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
        const unsigned live = n->LiveLanes();
        __m128 area[kQuads], incr[kQuads];
        __m128 least = inf;
        for (int c = 0; c < kQuads; ++c) {
            const Quad& q = n->quad[c];
            const __m128 lx = _mm_load_ps(q.minX), ly = _mm_load_ps(q.minY);
            const __m128 hx = _mm_load_ps(q.maxX), hy = _mm_load_ps(q.maxY);
            const __m128 a = _mm_mul_ps(_mm_sub_ps(hx, lx), _mm_sub_ps(hy, ly));
            const __m128 w = _mm_sub_ps(_mm_max_ps(rMaxX, hx), _mm_min_ps(rMinX, lx));
            const __m128 h = _mm_sub_ps(_mm_max_ps(rMaxY, hy), _mm_min_ps(rMinY, ly));
            assert((unsigned(_mm_movemask_ps(_mm_cmplt_ps(a, _mm_setzero_ps()))) & (live >> (c * 4)) & 15) == 0 &&
                   "rectangle volume is negative");
            area[c] = a;
            incr[c] = OnLanes(live >> (c * 4), _mm_sub_ps(_mm_mul_ps(w, h), a), inf);
            least = _mm_min_ps(least, incr[c]);
        }
        least = LaneMin(least);
        unsigned tied = 0;
        for (int c = 0; c < kQuads; ++c) tied |= unsigned(_mm_movemask_ps(_mm_cmpeq_ps(incr[c], least))) << (c * 4);
        tied &= live;
        assert(tied != 0);
        if ((tied & (tied - 1)) == 0) return __builtin_ctz(tied);
        least = inf;
        for (int c = 0; c < kQuads; ++c) least = _mm_min_ps(least, OnLanes(tied >> (c * 4), area[c], inf));
        least = LaneMin(least);
        unsigned smallest = 0;
        for (int c = 0; c < kQuads; ++c) smallest |= unsigned(_mm_movemask_ps(_mm_cmpeq_ps(area[c], least))) << (c * 4);
        return __builtin_ctz(smallest & tied);
#else
        int best = 0;
        float bestArea = RectVolume(n->Bounds(0));
        float bestIncr = RectVolume(CombineRect(r, n->Bounds(0))) - bestArea;
        for (int i = 1; i < n->m_count; ++i) {
            const float area = RectVolume(n->Bounds(i));
            const float incr = RectVolume(CombineRect(r, n->Bounds(i))) - area;
            if (incr < bestIncr || (incr == bestIncr && area < bestArea)) best = i, bestArea = area, bestIncr = incr;
        }
        return best;
#endif
    }
#if defined(__SSE2__)
    // `v` in the lanes whose bits (0-3) are set in `lanes`, `other` in the rest.
    static __m128 OnLanes(unsigned lanes, __m128 v, __m128 other) {
        const __m128i bit = _mm_setr_epi32(1, 2, 4, 8);
        const __m128 on = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(int(lanes & 15)), bit), bit));
        return _mm_or_ps(_mm_and_ps(on, v), _mm_andnot_ps(on, other));
    }
    // The least of the four lanes, in every lane.
    static __m128 LaneMin(__m128 v) {
        v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
        return _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    }
#endif

    // Appends `b`, splitting a full node. True when it split.
    bool AddBranch(const Branch& b, Node* node, Node** other) {
        assert(node != nullptr);
        if (node->m_count < MAXNODES) {
            SetBranch(node, node->m_count++, b);
            return false;
        }
        SplitNode(node, b, other);
        return true;
    }

    static constexpr int kSplitTotal = MAXNODES + 1;

    void SplitNode(Node* node, const Branch& extra, Node** other) {
        assert(node->m_count == MAXNODES && "splitting a node that is not full");
        Branch branchBuffer[kSplitTotal];
        RTreeRect rects[kSplitTotal];
        GetBranches(node, extra, branchBuffer, rects);
        int8_t partition[kSplitTotal];
        RTreeChoosePartition(rects, kSplitTotal, MinNodes, partition);
        Node* sibling = AllocNode();
        sibling->m_level = node->m_level;
        node->m_count = 0;
        LoadNodes(node, sibling, branchBuffer, partition);
        *other = sibling;
    }

    // The full node's branches and the extra one, in that order, with their
    // rectangles.
    static void GetBranches(const Node* node, const Branch& extra, Branch* buffer, RTreeRect* rects) {
        for (int i = 0; i < MAXNODES; ++i) buffer[i] = BranchOf(node, i);
        buffer[MAXNODES] = extra;
        for (int i = 0; i < kSplitTotal; ++i) rects[i] = buffer[i].bounds;
    }

    // Every buffered branch, in buffer order, to the emptied node (group 0)
    // or its new sibling (group 1).
    void LoadNodes(Node* node, Node* sibling, const Branch* buffer, const int8_t* partition) {
        for (int i = 0; i < kSplitTotal; ++i) {
            assert((partition[i] == 0 || partition[i] == 1) && "branch left out of the split");
            Node* to = partition[i] == 0 ? node : sibling;
            // Branches staying in `node` keep their links.
            if (to == node && i < MAXNODES)
                CopyBranch(to, to->m_count++, buffer[i]);
            else
                SetBranch(to, to->m_count++, buffer[i]);
        }
        assert(node->m_count + sibling->m_count == kSplitTotal && "split counts do not add up");
        assert(node->m_count >= MinNodes && sibling->m_count >= MinNodes && "split group below the minimum fill");
    }

    // -- removal ------------------------------------------------------------

    // The nodes taken out of the tree during one removal, whose branches wait
    // to be reinserted: a singly linked list, the latest first. Its links
    // live in the removal's own frame, one for each level at most.
    struct ListNode {
        Node* node;
        ListNode* next;
    };
    struct ReinsertList {
        ListNode links[kMaxDepth];
        int used = 0;
        ListNode* head = nullptr;
        void Push(Node* n) {
            assert(used < kMaxDepth);
            ListNode* link = &links[used++];
            link->node = n;
            link->next = head;
            head = link;
        }
    };

    // Removes `data` from the tree proper, reinserting the branches of nodes
    // left underfull. True when found.
    bool RemoveFromTree(const RTreeRect& rect, DataType data) {
        ReinsertList reinsert;
        Node* leaf = nullptr;
        int index = 0;
        if (Locate(data, &leaf, &index)) {
            // The search by `rect` reaches the entry exactly when `rect`
            // overlaps the leaf's branch, which every branch above covers.
            if (Node* parent = leaf->m_parent; parent && !Overlap(parent->Bounds(BranchIndex(parent, leaf)), rect))
                return false;
            RemoveFromLeaf(leaf, index, reinsert);
        } else if (!RemoveRectRec(rect, data, m_root, reinsert)) {
            return false;
        }
        --m_size;
        for (ListNode* link = reinsert.head; link != nullptr; link = link->next) {
            Node* n = link->node;
            for (int i = 0; i < n->m_count; ++i) InsertRect(BranchOf(n, i), n->m_level);
            FreeNode(n);
        }
        if (m_root->m_level > 0 && m_root->m_count == 1) {
            Node* old = m_root;
            m_root = old->slot[0].child;
            m_root->m_parent = nullptr;
            FreeNode(old);
        }
        return true;
    }

    bool RemoveRectRec(const RTreeRect& rect, DataType data, Node* node, ReinsertList& reinsert) {
        assert(node != nullptr && node->m_level >= 0);
        if (node->m_level == 0) {
            for (int i = 0; i < node->m_count; ++i) {
                if (node->slot[i].data == data) {
                    DisconnectBranch(node, i);
                    return true;
                }
            }
            return false;
        }
        // The mask stays valid: a child that fails leaves the tree unchanged.
        for (unsigned m = node->OverlapMask(rect); m != 0; m &= m - 1) {
            const int i = __builtin_ctz(m);
            Node* child = node->slot[i].child;
            if (!RemoveRectRec(rect, data, child, reinsert)) continue;
            if (child->m_count >= MinNodes) {
                node->SetBounds(i, NodeCover(child));
            } else {
                reinsert.Push(child);
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // The last branch in use moves into slot i (in the same node: its links
    // stay right).
    static void DisconnectBranch(Node* n, int i) {
        assert(i >= 0 && i < n->m_count);
        CopyBranch(n, i, BranchOf(n, n->m_count - 1));
        --n->m_count;
    }

    // The leaf holding `data` and its branch there, when the memo knows it.
    bool Locate(DataType data, Node** leaf, int* index) const {
        if constexpr (!LeafMemo::kKeeps) return false;
        Node* n = static_cast<Node*>(LeafMemo::Leaf(data, m_id));
        if (n == nullptr || n->m_level != 0) return false;  // a pool node of this tree, maybe reused
        for (int i = 0; i < n->m_count; ++i) {
            if (n->slot[i].data == data) {
                *leaf = n;
                *index = i;
                return true;
            }
        }
        return false;
    }

    static int BranchIndex(const Node* parent, const Node* child) {
        for (int i = 0;; ++i) {
            assert(i < parent->m_count && "a node missing from its parent");
            if (parent->slot[i].child == child) return i;
        }
    }

    // RemoveRectRec's changes for the entry at leaf->slot[index], made from
    // the leaf up: each parent takes its child's new cover, or dissolves a
    // child left underfull (queued for reinsertion, deepest first). A cover
    // that comes out bit for bit as stored ends the walk: by T3 every branch
    // above keeps its bounds too.
    void RemoveFromLeaf(Node* leaf, int index, ReinsertList& reinsert) {
        DisconnectBranch(leaf, index);
        for (Node* child = leaf; Node* node = child->m_parent; child = node) {
            const int i = BranchIndex(node, child);
            if (child->m_count >= MinNodes) {
                const RTreeRect cover = NodeCover(child), was = node->Bounds(i);
                if (std::memcmp(&cover, &was, sizeof cover) == 0) break;
                node->SetBounds(i, cover);
            } else {
                reinsert.Push(child);
                DisconnectBranch(node, i);
            }
        }
    }

    // -- searches -----------------------------------------------------------

    // The four-lane segment search.
    template <class Fn>
    bool SearchLineFour(const RTreeLine& line, int32_t& count, Fn& fn) const {
        const RTreeLineProbe<RTreeLanes4> probe(line.x, line.y, line.x + line.vx, line.y + line.vy);
        return Walk([&probe](const Node* n) { return n->LineMasks(probe).hit; }, count, LineVisit(fn));
    }
#if defined(KV_RTREE_AVX2)
    // The eight-lane one: the walk, the node tests and the callback are
    // inlined into it (flatten), so it runs in AVX2 throughout. Its node
    // test is built for AVX2 too: eight-lane values may pass only between
    // such functions, also in builds that inline nothing. It starts into a
    // node's first branch on the bounding test (Masks), which four lanes,
    // testing a node in two steps, gain nothing from.
    template <class Fn>
    [[gnu::target("avx2"), gnu::flatten]] bool SearchLineEight(const RTreeLine& line, int32_t& count, Fn& fn) const {
        const RTreeLineProbe<RTreeLanes8> probe(line.x, line.y, line.x + line.vx, line.y + line.vy);
        return Walk(
            [&probe](const Node* n) __attribute__((target("avx2"))) { return n->LineMasks(probe); }, count,
            LineVisit(fn));
    }
#endif
    template <class Fn>
    static auto LineVisit(Fn& fn) {
        return [&fn](const Node* n, int i) { return fn(n->slot[i].data, n->Bounds(i)); };
    }

    // Depth-first in branch order without recursion or allocation: children
    // are pushed last-first so they pop in order. mask(node) gives the bits
    // of the branches to follow or report, or Masks: those (hit) and a
    // superset known sooner (maybe).
    template <class Mask, class Visit>
    [[gnu::always_inline]] bool Walk(Mask&& mask, int32_t& count, Visit&& visit) const {
        const Node* stack[kMaxDepth * MAXNODES];
        int top = 0;
        const Node* n = m_root;
        for (;;) {
            const Masks m = ToMasks(mask(n));
            if (n->m_level > 0) {
                if (m.hit != 0) {
                    // Into the first branch met at once, the others later in
                    // order. The first of `maybe` nearly always is that
                    // branch: taking it on a predicted jump, not waiting for
                    // `hit`, starts the node below while this one's test
                    // ends (the asm keeps the jump from becoming a select).
                    int i = __builtin_ctz(m.maybe);
                    if (m.maybe != m.hit && ((m.hit >> i) & 1) == 0) {
                        asm volatile("" : "+r"(i));
                        i = __builtin_ctz(m.hit);
                    }
                    const Node* first = n->slot[i].child;
                    for (unsigned later = m.hit & (m.hit - 1); later != 0;) {
                        const int j = 31 - __builtin_clz(later);
                        later &= ~(1u << j);
                        const Node* child = n->slot[j].child;
                        Prefetch(child);
                        stack[top++] = child;
                    }
                    n = first;
                    continue;
                }
            } else {
                for (unsigned h = m.hit; h != 0; h &= h - 1) {
                    ++count;
                    if (!visit(n, __builtin_ctz(h))) return false;
                }
            }
            if (top == 0) return true;
            n = stack[--top];
        }
    }
    static Masks ToMasks(Masks m) { return m; }
    static Masks ToMasks(unsigned hit) { return {hit, hit}; }

    // Starts loading a node that is searched later.
    static void Prefetch(const Node* n) {
        const char* p = reinterpret_cast<const char*>(n);
        for (size_t at = 0; at < sizeof(Node); at += 64) {
#if defined(KV_RTREE_AVX2)
            // GCC drops __builtin_prefetch in functions built for another target.
            asm("prefetcht0 %0" : : "m"(p[at]));
#else
            __builtin_prefetch(p + at);
#endif
        }
    }

    template <class LineFn>
    static void Outline(const RTreeRect& r, RTreeColour c, LineFn& line) {
        line(r.minX, r.minY, r.minX, r.maxY, c);
        line(r.minX, r.minY, r.maxX, r.minY, c);
        line(r.maxX, r.minY, r.maxX, r.maxY, c);
        line(r.minX, r.maxY, r.maxX, r.maxY, c);
    }

    template <class LineFn>
    static void DrawNode(const Node* n, const RTreeRect& clip, LineFn& line) {
        const int level = n->m_level;
        for (int i = 0; i < n->m_count; ++i) {
            const RTreeRect r = n->Bounds(i);
            if (level > 0) {
                const float g = float(level);
                Outline({r.minX - g, r.minY - g, r.maxX + g, r.maxY + g}, RTreeLevelColour(level), line);
                if (Overlap(r, clip)) DrawNode(n->slot[i].child, clip, line);
            } else if (Overlap(r, clip)) {
                Outline(r, kRTreeLeafColour, line);
            }
        }
    }

    // -- validation ---------------------------------------------------------

    const char* ValidateNode(const Node* n, bool isRoot, int32_t* entries) const {
        if (n->m_level < 0) return "negative level";
        if (n->m_count < 0 || n->m_count > MAXNODES) return "branch count out of range";
        if (!isRoot && n->m_count < MinNodes) return "node below the minimum fill";
        for (int i = 0; i < n->m_count; ++i) {
            const RTreeRect r = n->Bounds(i);
            if (r.HasNaN() || !(r.minX <= r.maxX) || !(r.minY <= r.maxY)) return "rectangle not normalised";
            if (r.minX < -kRTreeCoordLimit || r.maxX > kRTreeCoordLimit || r.minY < -kRTreeCoordLimit ||
                r.maxY > kRTreeCoordLimit)
                return "rectangle beyond the coordinate limit";
            if (n->m_level == 0) {
                ++*entries;
                if (LeafMemo::kKeeps && LeafMemo::Leaf(n->slot[i].data, m_id) != n)
                    return "an entry's remembered leaf is not its leaf";
                continue;
            }
            const Node* child = n->slot[i].child;
            if (child == nullptr) return "null child";
            if (child->m_level != n->m_level - 1) return "child level is not one below its parent";
            if (child->m_parent != n) return "a child's parent link is not its parent";
            if (const char* why = ValidateNode(child, false, entries)) return why;
            if (!(NodeCover(child) == r)) return "branch bounds differ from the child's cover";
        }
        return nullptr;
    }

    // -- state --------------------------------------------------------------

    const uint32_t m_id;  // for the leaf memo

    // The node allocator: blocks of blockSize nodes, never freed singly.
    struct NodePool {
        int32_t blockSize;
        Node** blocks = nullptr;
        int32_t blockCount = 0;
        int32_t usedInLastBlock = 0;
        Node* freeList = nullptr;  // threaded through slot[0]
    } nodePool;

    Node* m_root = nullptr;
    int32_t m_size = 0;
    DataType* m_parked = nullptr;  // T5
    int32_t m_parkedCount = 0;
    int32_t m_parkedCapacity = 0;
};

// Sets a tree's searching flag for the lifetime of the guard.
template <class Tree>
class RTreeSearchGuard {
public:
    explicit RTreeSearchGuard(Tree& tree) : m_tree(tree), m_was(tree.searching) { tree.searching = true; }
    ~RTreeSearchGuard() { m_tree.searching = m_was; }
    RTreeSearchGuard(const RTreeSearchGuard&) = delete;
    RTreeSearchGuard& operator=(const RTreeSearchGuard&) = delete;

private:
    Tree& m_tree;
    bool m_was;
};

#pragma GCC diagnostic pop
