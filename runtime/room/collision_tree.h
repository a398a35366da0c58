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
//  T2. A node other than the root holds MinNodes to MaxNodes branches; the
//      root holds 0 to MaxNodes as a leaf, 2 to MaxNodes when internal.
//  T3. A branch's bounds equal the cover of its child's branches.
//  T4. Every stored rectangle is normalised (min <= max on each axis) and
//      lies within +-kRTreeCoordLimit, so every area and every sum of areas
//      stays finite: larger and infinite coordinates are clamped to it.
//  T5. An entry whose rectangle holds a NaN is not in the tree: it waits on
//      the parked list, where searches never see it and RemoveRect still
//      finds it.
// The tree never allocates per search; nodes come from a per-tree pool of
// blocks that is returned only when the tree is destroyed.
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/core/memory_manager.h"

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
// limit. False, leaving it as it was, when it holds a NaN.
bool RTreeSanitizeRect(RTreeRect& r);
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
// The tree
// ---------------------------------------------------------------------------

// DataType is a small value copied bitwise and compared with == (a pointer).
template <class DataType, int MaxNodes = 6, int MinNodes = 2>
class RTree {
    static_assert(std::is_trivially_copyable_v<DataType>, "entries are copied bitwise");
    static_assert(MinNodes >= 1 && MinNodes * 2 <= MaxNodes + 1 && MaxNodes < kRTreeMaxSplit);

public:
    struct Node;
    union Slot {
        Node* child;    // internal nodes
        DataType data;  // leaves
    };
    // A node's bounds sit in quads of four branches, each quad one cache
    // line of parallel arrays, so a search tests four boxes at once. Lanes
    // past m_count hold stale values and are masked off.
    static constexpr int kQuads = (MaxNodes + 3) / 4;
    static constexpr int kLanes = kQuads * 4;
    struct Quad {
        float minX[4], minY[4], maxX[4], maxY[4];
    };

    // A search's rectangle or segment as its lane-wide operands, made once
    // per search.
    struct RectProbe {
#if defined(__SSE2__)
        __m128 minX, minY, maxX, maxY;
        explicit RectProbe(const RTreeRect& r)
            : minX(_mm_set1_ps(r.minX)),
              minY(_mm_set1_ps(r.minY)),
              maxX(_mm_set1_ps(r.maxX)),
              maxY(_mm_set1_ps(r.maxY)) {}
#else
        RTreeRect r;
        explicit RectProbe(const RTreeRect& r) : r(r) {}
#endif
    };
    // The segment from (x, y) to (x1, y1), x <= x1.
    struct LineProbe {
        float sx, sy, sx1, sy1;
#if defined(__SSE2__)
        __m128 x, y, x1, y1, low, high, slope, margin;
        LineProbe(float px, float py, float px1, float py1)
            : sx(px),
              sy(py),
              sx1(px1),
              sy1(py1),
              x(_mm_set1_ps(px)),
              y(_mm_set1_ps(py)),
              x1(_mm_set1_ps(px1)),
              y1(_mm_set1_ps(py1)),
              low(_mm_set1_ps(py < py1 ? py : py1)),
              high(_mm_set1_ps(py > py1 ? py : py1)) {
            const RTreeSlope s(px, py, px1, py1);
            slope = _mm_set1_ps(s.slope);
            margin = _mm_set1_ps(s.margin);
        }
#else
        LineProbe(float px, float py, float px1, float py1) : sx(px), sy(py), sx1(px1), sy1(py1) {}
#endif
    };

    // 64-byte aligned: the count, level and slots fill the first cache
    // line, each quad one more.
    struct alignas(64) Node {
        int32_t m_count;  // branches in use
        int32_t m_level;  // 0 leaf; -1 while a fresh node is unfilled
        Slot slot[MaxNodes];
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
        unsigned OverlapMask(const RectProbe& p) const {
            unsigned apart = 0;
#if defined(__SSE2__)
            for (int c = 0; c < kQuads; ++c) {
                const Quad& q = quad[c];
                const __m128 out = _mm_or_ps(
                    _mm_or_ps(_mm_cmpgt_ps(p.minX, _mm_load_ps(q.maxX)), _mm_cmpgt_ps(_mm_load_ps(q.minX), p.maxX)),
                    _mm_or_ps(_mm_cmpgt_ps(p.minY, _mm_load_ps(q.maxY)), _mm_cmpgt_ps(_mm_load_ps(q.minY), p.maxY)));
                apart |= unsigned(_mm_movemask_ps(out)) << (c * 4);
            }
#else
            for (int i = 0; i < m_count; ++i) apart |= unsigned(!Overlap(Bounds(i), p.r)) << i;
#endif
            return ~apart & LiveLanes();
        }
        unsigned OverlapMask(const RTreeRect& r) const { return OverlapMask(RectProbe(r)); }

        // Bit i set when branch i is in use and the segment meets it (as
        // Overlap: the same answer in every case).
        [[gnu::always_inline]] unsigned LineMask(const LineProbe& p) const {
#if defined(__SSE2__)
            unsigned mask = LineQuadMask(0, LiveLanes() & 0xF, p);
            for (int c = 1; c < kQuads && c < UsedQuads(); ++c)
                mask |= LineQuadMask(c, (LiveLanes() >> (c * 4)) & 0xF, p) << (c * 4);
            return mask;
#else
            unsigned mask = 0;
            for (int i = 0; i < m_count; ++i)
                mask |= unsigned(RTreeSegmentMeets(p.sx, p.sy, p.sx1, p.sy1, Bounds(i))) << i;
            return mask;
#endif
        }
        unsigned LineMask(float x, float y, float x1, float y1) const { return LineMask(LineProbe(x, y, x1, y1)); }

#if defined(__SSE2__)
        // The lanes of quad c among `live` that the segment meets.
        [[gnu::always_inline]] unsigned LineQuadMask(int c, unsigned live, const LineProbe& p) const {
            const Quad& q = quad[c];
            const __m128 one = _mm_set1_ps(1.0f);
            const __m128 lx = _mm_load_ps(q.minX), ly = _mm_load_ps(q.minY);
            const __m128 hx = _mm_load_ps(q.maxX), hy1 = _mm_add_ps(_mm_load_ps(q.maxY), one);
            const __m128 apart = _mm_or_ps(_mm_or_ps(_mm_cmpge_ps(p.x, _mm_add_ps(hx, one)), _mm_cmpgt_ps(lx, p.x1)),
                                           _mm_or_ps(_mm_cmpge_ps(p.low, hy1), _mm_cmpgt_ps(ly, p.high)));
            const unsigned in = ~unsigned(_mm_movemask_ps(apart)) & live;
            // Boxes the segment needs no clipping against keep ya = y and
            // yb = y1, so passing the bounding test is meeting them.
            const unsigned clipped =
                unsigned(_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(lx, p.x), _mm_cmpgt_ps(p.x1, hx)))) & in;
            if (clipped == 0) return in;
            // For the others the segment's y at the clipped box sides comes
            // from the slope; a box clear of it by the margin is decided.
            const __m128 xs = _mm_max_ps(lx, p.x), xe = _mm_min_ps(hx, p.x1);
            const __m128 ya = _mm_add_ps(p.y, _mm_mul_ps(p.slope, _mm_sub_ps(xs, p.x)));
            const __m128 yb = _mm_add_ps(p.y, _mm_mul_ps(p.slope, _mm_sub_ps(xe, p.x)));
            const __m128 lo = _mm_min_ps(ya, yb), hi = _mm_max_ps(ya, yb);
            const __m128 sureHit =
                _mm_and_ps(_mm_cmpge_ps(hi, _mm_add_ps(ly, p.margin)), _mm_cmplt_ps(lo, _mm_sub_ps(hy1, p.margin)));
            const __m128 sureMiss =
                _mm_or_ps(_mm_cmplt_ps(hi, _mm_sub_ps(ly, p.margin)), _mm_cmpge_ps(lo, _mm_add_ps(hy1, p.margin)));
            // Past the right side, or a clipped part too short to bound the
            // rounding, the slope says nothing.
            const __m128 boundable =
                _mm_and_ps(_mm_cmple_ps(p.x, hx), _mm_cmpge_ps(_mm_sub_ps(p.x1, xs), _mm_set1_ps(kRTreeTinySpan)));
            unsigned hit = (in & ~clipped) | (unsigned(_mm_movemask_ps(_mm_and_ps(boundable, sureHit))) & clipped);
            const unsigned open =
                ~unsigned(_mm_movemask_ps(_mm_and_ps(boundable, _mm_or_ps(sureHit, sureMiss)))) & clipped;
            if (open != 0) hit |= ExactLineMask(c, open, p);
            return hit;
        }

        // The lanes of quad c among `open` the segment meets, by the one-box
        // test.
        [[gnu::noinline]] unsigned ExactLineMask(int c, unsigned open, const LineProbe& p) const {
            unsigned hit = 0;
            for (; open != 0; open &= open - 1) {
                const int j = __builtin_ctz(open);
                hit |= unsigned(RTreeSegmentMeets(p.sx, p.sy, p.sx1, p.sy1, Bounds(c * 4 + j))) << j;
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
    explicit RTree(int blockSize = 1024) : m_blockSize(blockSize > 0 ? blockSize : 1) {
        m_root = AllocNode();
        m_root->m_level = 0;
    }
    ~RTree() {
        for (int32_t i = 0; i < m_blockCount; ++i) KV_FREE(m_blocks[i]);
        KV_FREE(m_blocks);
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
        const RectProbe probe(rect);
        return Walk([&probe](const Node* n) { return n->OverlapMask(probe); }, count,
                    [&fn](const Node* n, int i) { return fn(n->slot[i].data); });
    }

    // As Search, for the entries the segment meets; fn(data, entry rectangle).
    template <class Fn>
    bool SearchLine(RTreeLine line, int32_t& count, Fn&& fn) const {
        if (!RTreeSanitizeLine(line)) return true;
        assert(line.vx >= 0 && "segment runs right to left");
        const LineProbe probe(line.x, line.y, line.x + line.vx, line.y + line.vy);
        return Walk([&probe](const Node* n) { return n->LineMask(probe); }, count,
                    [&fn](const Node* n, int i) { return fn(n->slot[i].data, n->Bounds(i)); });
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
    int32_t BlockCount() const { return m_blockCount; }

    // Null when the tree meets T1-T5 and holds Size() entries, else the
    // first broken rule.
    const char* Validate() const {
        int32_t entries = 0;
        if (m_root == nullptr) return "no root";
        if (m_root->m_level > 0 && m_root->m_count < 2) return "internal root with fewer than 2 branches";
        if (const char* why = ValidateNode(m_root, true, &entries)) return why;
        if (entries + m_parkedCount != m_size) return "entry count differs from the size";
        return nullptr;
    }

private:
    static constexpr int kMaxDepth = 64;  // with MinNodes >= 2: 2^63 entries

    // -- node pool --------------------------------------------------------

    Node* AllocNode() {
        Node* n = m_freeList;
        if (n != nullptr) {
            m_freeList = n->slot[0].child;
        } else {
            if (m_blockCount == 0 || m_usedInLastBlock == m_blockSize) {
                KV_SETLENGTH(&m_blocks, size_t(m_blockCount + 1) * sizeof(Node*));
                // Cleared, so the padding lanes hold numbers; aligned for the node.
                m_blocks[m_blockCount++] =
                    static_cast<Node*>(KV_ALLOC_ALIGNED(size_t(m_blockSize) * sizeof(Node), alignof(Node)));
                m_usedInLastBlock = 0;
            }
            n = &m_blocks[m_blockCount - 1][m_usedInLastBlock++];
        }
        n->m_count = 0;
        n->m_level = -1;
        return n;
    }
    void FreeNode(Node* n) {
        n->m_count = 0;
        n->m_level = -1;
        n->slot[0].child = m_freeList;
        m_freeList = n;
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
        for (int i = 1; i < MaxNodes; ++i) {
            if (i == n->m_count) break;
            r = CombineRect(r, n->Bounds(i));
        }
        return r;
    }
    static Branch BranchOf(const Node* n, int i) { return {n->Bounds(i), n->slot[i]}; }
    static void SetBranch(Node* n, int i, const Branch& b) {
        n->SetBounds(i, b.bounds);
        n->slot[i] = b.slot;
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
        alignas(16) float area[kLanes], incr[kLanes];
#if defined(__SSE2__)
        // The same operations as RectVolume and CombineRect, lane by lane.
        const __m128 rMinX = _mm_set1_ps(r.minX), rMinY = _mm_set1_ps(r.minY);
        const __m128 rMaxX = _mm_set1_ps(r.maxX), rMaxY = _mm_set1_ps(r.maxY);
        for (int c = 0; c < kQuads; ++c) {
            const Quad& q = n->quad[c];
            const int i = c * 4;
            const __m128 lx = _mm_load_ps(q.minX), ly = _mm_load_ps(q.minY);
            const __m128 hx = _mm_load_ps(q.maxX), hy = _mm_load_ps(q.maxY);
            const __m128 a = _mm_mul_ps(_mm_sub_ps(hx, lx), _mm_sub_ps(hy, ly));
            const __m128 w = _mm_sub_ps(_mm_max_ps(rMaxX, hx), _mm_min_ps(rMinX, lx));
            const __m128 h = _mm_sub_ps(_mm_max_ps(rMaxY, hy), _mm_min_ps(rMinY, ly));
            _mm_store_ps(area + i, a);
            _mm_store_ps(incr + i, _mm_sub_ps(_mm_mul_ps(w, h), a));
        }
#else
        for (int i = 0; i < n->m_count; ++i) {
            area[i] = RectVolume(n->Bounds(i));
            incr[i] = RectVolume(CombineRect(r, n->Bounds(i))) - area[i];
        }
#endif
        int best = 0;
        for (int i = 1; i < n->m_count; ++i) {
            assert(!(area[i] < 0) && "rectangle volume is negative");
            if (incr[i] < incr[best] || (incr[i] == incr[best] && area[i] < area[best])) best = i;
        }
        return best;
    }

    // Appends `b`, splitting a full node. True when it split.
    bool AddBranch(const Branch& b, Node* node, Node** other) {
        assert(node != nullptr);
        if (node->m_count < MaxNodes) {
            SetBranch(node, node->m_count++, b);
            return false;
        }
        SplitNode(node, b, other);
        return true;
    }

    void SplitNode(Node* node, const Branch& extra, Node** other) {
        assert(node->m_count == MaxNodes && "splitting a node that is not full");
        constexpr int total = MaxNodes + 1;
        Branch buffer[total];
        RTreeRect rects[total];
        for (int i = 0; i < MaxNodes; ++i) buffer[i] = BranchOf(node, i);
        buffer[MaxNodes] = extra;
        for (int i = 0; i < total; ++i) rects[i] = buffer[i].bounds;
        int8_t partition[total];
        RTreeChoosePartition(rects, total, MinNodes, partition);
        Node* sibling = AllocNode();
        sibling->m_level = node->m_level;
        node->m_count = 0;
        for (int i = 0; i < total; ++i) {
            assert((partition[i] == 0 || partition[i] == 1) && "branch left out of the split");
            Node* to = partition[i] == 0 ? node : sibling;
            SetBranch(to, to->m_count++, buffer[i]);
        }
        assert(node->m_count + sibling->m_count == total && "split counts do not add up");
        assert(node->m_count >= MinNodes && sibling->m_count >= MinNodes && "split group below the minimum fill");
        *other = sibling;
    }

    // -- removal ------------------------------------------------------------

    // Removes `data` from the tree proper, reinserting the branches of nodes
    // left underfull. True when found.
    bool RemoveFromTree(const RTreeRect& rect, DataType data) {
        Node* reinsert[kMaxDepth];
        int pending = 0;
        if (!RemoveRectRec(rect, data, m_root, reinsert, &pending)) return false;
        --m_size;
        while (pending > 0) {  // the most recently dissolved node first
            Node* n = reinsert[--pending];
            for (int i = 0; i < n->m_count; ++i) InsertRect(BranchOf(n, i), n->m_level);
            FreeNode(n);
        }
        if (m_root->m_level > 0 && m_root->m_count == 1) {
            Node* old = m_root;
            m_root = old->slot[0].child;
            FreeNode(old);
        }
        return true;
    }

    bool RemoveRectRec(const RTreeRect& rect, DataType data, Node* node, Node** reinsert, int* pending) {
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
            if (!RemoveRectRec(rect, data, child, reinsert, pending)) continue;
            if (child->m_count >= MinNodes) {
                node->SetBounds(i, NodeCover(child));
            } else {
                assert(*pending < kMaxDepth);
                reinsert[(*pending)++] = child;
                DisconnectBranch(node, i);
            }
            return true;
        }
        return false;
    }

    // The last branch in use moves into slot i.
    static void DisconnectBranch(Node* n, int i) {
        assert(i >= 0 && i < n->m_count);
        SetBranch(n, i, BranchOf(n, n->m_count - 1));
        --n->m_count;
    }

    // -- searches -----------------------------------------------------------

    // Depth-first in branch order without recursion or allocation: children
    // are pushed last-first so they pop in order. mask(node) gives the bits
    // of the branches to follow or report.
    template <class Mask, class Visit>
    bool Walk(Mask&& mask, int32_t& count, Visit&& visit) const {
        const Node* stack[kMaxDepth * MaxNodes];
        int top = 0;
        const Node* n = m_root;
        for (;;) {
            unsigned m = mask(n);
            if (n->m_level > 0) {
                if (m != 0) {  // into the first child at once, the others later in order
                    const Node* first = n->slot[__builtin_ctz(m)].child;
                    for (m &= m - 1; m != 0;) {
                        const int i = 31 - __builtin_clz(m);
                        m &= ~(1u << i);
                        const Node* later = n->slot[i].child;
                        Prefetch(later);
                        stack[top++] = later;
                    }
                    n = first;
                    continue;
                }
            } else {
                for (; m != 0; m &= m - 1) {
                    ++count;
                    if (!visit(n, __builtin_ctz(m))) return false;
                }
            }
            if (top == 0) return true;
            n = stack[--top];
        }
    }

    // Starts loading a node that is searched later.
    static void Prefetch(const Node* n) {
        const char* p = reinterpret_cast<const char*>(n);
        for (size_t at = 0; at < sizeof(Node); at += 64) __builtin_prefetch(p + at);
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
        if (n->m_count < 0 || n->m_count > MaxNodes) return "branch count out of range";
        if (!isRoot && n->m_count < MinNodes) return "node below the minimum fill";
        for (int i = 0; i < n->m_count; ++i) {
            const RTreeRect r = n->Bounds(i);
            if (r.HasNaN() || !(r.minX <= r.maxX) || !(r.minY <= r.maxY)) return "rectangle not normalised";
            if (r.minX < -kRTreeCoordLimit || r.maxX > kRTreeCoordLimit || r.minY < -kRTreeCoordLimit ||
                r.maxY > kRTreeCoordLimit)
                return "rectangle beyond the coordinate limit";
            if (n->m_level == 0) {
                ++*entries;
                continue;
            }
            const Node* child = n->slot[i].child;
            if (child == nullptr) return "null child";
            if (child->m_level != n->m_level - 1) return "child level is not one below its parent";
            if (const char* why = ValidateNode(child, false, entries)) return why;
            if (!(NodeCover(child) == r)) return "branch bounds differ from the child's cover";
        }
        return nullptr;
    }

    // -- state --------------------------------------------------------------

    // Node pool: blocks of m_blockSize nodes, never freed singly.
    int32_t m_blockSize;
    Node** m_blocks = nullptr;
    int32_t m_blockCount = 0;
    int32_t m_usedInLastBlock = 0;
    Node* m_freeList = nullptr;  // threaded through slot[0]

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
