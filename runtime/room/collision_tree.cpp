// The steps of the collision R-tree that do not depend on its entry type:
// sanitising rectangles and segments, the quadratic split and the colours of
// the debug drawing.
#include "runtime/room/collision_tree.h"

namespace {

// Scratch of one node split: the rectangles of the buffered branches and
// their cover, and the two groups as they fill.
struct PartitionVars {
    int8_t* m_partition;  // per branch: 0, 1, or -1 while unassigned
    int m_total;
    int m_minFill;
    int m_count[2];
    RTreeRect cover[2];
    float area[2];
    const RTreeRect* branchBuffer;
    RTreeRect coverAll;
    float coverAllArea;
};

void Classify(int index, int group, PartitionVars& p) {
    assert(p.m_partition[index] == -1 && "branch classified twice");
    p.m_partition[index] = int8_t(group);
    p.cover[group] = p.m_count[group] == 0 ? p.branchBuffer[index] : CombineRect(p.branchBuffer[index], p.cover[group]);
    p.area[group] = RectVolume(p.cover[group]);
    ++p.m_count[group];
}

// The pair wasting the most area when combined seeds the groups; the
// earliest pair wins a tie.
void PickSeeds(PartitionVars& p) {
    float area[kRTreeMaxSplit];
    for (int i = 0; i < p.m_total; ++i) area[i] = RectVolume(p.branchBuffer[i]);
    float worst = -p.coverAllArea - 1;
    int seed0 = 0, seed1 = 1;
    for (int a = 0; a < p.m_total - 1; ++a) {
        for (int b = a + 1; b < p.m_total; ++b) {
            const float waste = RectVolume(CombineRect(p.branchBuffer[a], p.branchBuffer[b])) - area[a] - area[b];
            if (waste > worst) {
                worst = waste;
                seed0 = a;
                seed1 = b;
            }
        }
    }
    Classify(seed0, 0, p);
    Classify(seed1, 1, p);
}

}  // namespace

#if defined(KV_RTREE_AVX2)
const bool kRTreeHasAvx2 = [] {
    __builtin_cpu_init();  // static constructors may run before the library's own
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

bool RTreeSanitizeLine(RTreeLine& l) {
    const float x1 = l.x + l.vx, y1 = l.y + l.vy;  // NaN too when an infinite start meets an infinite length
    if (std::isnan(l.x) || std::isnan(l.y) || std::isnan(x1) || std::isnan(y1)) return false;
    l = RTreeLine::FromPoints(l.x, l.y, x1, y1);
    return true;
}

void RTreeChoosePartition(const RTreeRect* rects, int total, int minFill, int8_t* partition) {
    assert(total >= 2 && total <= kRTreeMaxSplit && minFill * 2 <= total);
    PartitionVars p{partition, total, minFill, {0, 0}, {}, {0, 0}, rects, rects[0], 0};
    for (int i = 1; i < total; ++i) p.coverAll = CombineRect(p.coverAll, rects[i]);
    p.coverAllArea = RectVolume(p.coverAll);
    for (int i = 0; i < total; ++i) partition[i] = -1;
    PickSeeds(p);

    while (p.m_count[0] + p.m_count[1] < total && p.m_count[0] < total - minFill && p.m_count[1] < total - minFill) {
        float biggest = -1;
        int chosen = -1, chosenGroup = 0;
        for (int i = 0; i < total; ++i) {
            if (partition[i] != -1) continue;
            const float growth0 = RectVolume(CombineRect(rects[i], p.cover[0])) - p.area[0];
            const float growth1 = RectVolume(CombineRect(rects[i], p.cover[1])) - p.area[1];
            float diff = growth1 - growth0;
            int group = 0;
            if (diff < 0) {
                group = 1;
                diff = -diff;
            }
            if (diff > biggest || (diff == biggest && p.m_count[group] < p.m_count[chosenGroup])) {
                biggest = diff;
                chosen = i;
                chosenGroup = group;
            }
        }
        assert(chosen >= 0);
        Classify(chosen, chosenGroup, p);
    }

    if (p.m_count[0] + p.m_count[1] < total) {
        const int group = p.m_count[0] >= total - minFill ? 1 : 0;
        for (int i = 0; i < total; ++i)
            if (partition[i] == -1) Classify(i, group, p);
    }
    assert(p.m_count[0] + p.m_count[1] == total && "split counts do not add up");
    assert(p.m_count[0] >= minFill && p.m_count[1] >= minFill && "split group below the minimum fill");
}

RTreeColour RTreeLevelColour(int level) {
    static constexpr uint32_t kColours[] = {0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0x000088,
                                            0x008800, 0x880000, 0x888800, 0x008888, 0x880088};
    if (level >= 1 && level <= 11) return {kColours[level - 1], 1.0f};
    return {0, 0.0f};
}
