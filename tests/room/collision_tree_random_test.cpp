// A randomised run of the collision R-tree: inserts, removals, moves and
// rectangle and segment searches, each followed by the tree's invariant
// check, a node-for-node comparison with a plain tree that finds entries to
// remove by searching, and searches compared with a scan of every stored
// box; rectangle searches also with Boost.Geometry's R-tree holding the same
// boxes. Run once by a tree that searches for the entries it removes, once
// by one that remembers their leaves, as the collision trees do.
#include <gtest/gtest.h>

#include <boost/function_output_iterator.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "runtime/room/collision_tree.h"

namespace {

// Leaves of int entries (ids below 1024), kept beside them as a collision
// tree keeps them in each instance.
struct IdLeafMemo {
    static constexpr bool kKeeps = true;
    // The leaf an id was last placed in, together with the number of the tree that placed it. Both
    // are needed because every tree using this memo shares one table.
    struct Kept {
        void* leaf;
        uint32_t tree;
    };
    // Starts zeroed and is never cleared, so it still holds the last run's leaves when the next
    // memo-keeping tree starts. It is indexed by id without a bounds check, so a scenario may not
    // use ids of 1024 or more; the largest here has 400.
    static inline Kept s_kept[1024] = {};
    static void Place(int id, void* leaf, uint32_t tree) { s_kept[id] = {leaf, tree}; }
    // Gives null when the id's record was written under another tree number, so a leaf pointer
    // left over from that tree is not handed out.
    static void* Leaf(int id, uint32_t tree) { return s_kept[id].tree == tree ? s_kept[id].leaf : nullptr; }
};
using Tree = RTree<int>;
using MemoTree = RTree<int, 6, 2, IdLeafMemo>;
namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, int>;

BBox ToBoost(const RTreeRect& r) { return BBox(BPoint(r.minX, r.minY), BPoint(r.maxX, r.maxY)); }

// A search's hits in order by a plain recursive walk that tests one branch
// at a time: what the lane-parallel searches must reproduce.
template <class Node, class Meets>
void WalkInOrder(const Node* n, const Meets& meets, std::vector<int>& out) {
    // At level 0 a slot holds an entry's id, above it a child node. A branch whose bounds fail the
    // test is skipped with its whole subtree, so the test must hold for a parent's bounds whenever
    // it holds for an entry below.
    for (int i = 0; i < n->m_count; ++i) {
        if (!meets(n->Bounds(i))) continue;
        if (n->m_level == 0)
            out.push_back(n->slot[i].data);
        else
            WalkInOrder(n->slot[i].child, meets, out);
    }
}

// The same tree kept by the plain steps, one branch at a time and with
// removal by a depth-first search over the branches overlapping the box
// given. The collision tree must stay equal to it node for node (levels,
// branch order, bounds, entries): that is what makes every search report
// the same hits in the same order.
class PlainTree {
public:
    struct Node;
    // In a leaf `child` is null and `data` is the entry; in an inner node `child` is set and
    // `data` is an unused 0.
    struct Branch {
        RTreeRect r;
        Node* child;
        int data;
    };
    struct Node {
        int level;
        std::vector<Branch> b;
    };

    PlainTree() : m_root(New(0)) {}

    // Takes the box by value because sanitizing may change it. A box that sanitizing refuses is
    // parked: only its id is kept, outside the nodes, so no walk from the root meets it.
    void Insert(RTreeRect r, int data) {
        if (!RTreeSanitizeRect(r)) {
            m_parked.push_back(data);
            return;
        }
        InsertAt({r, nullptr, data}, 0);
    }
    // As RTree::RemoveRect: true when no entry held it.
    bool RemoveRect(RTreeRect r, int data) {
        const bool searchable = RTreeSanitizeRect(r);
        if (searchable && Remove(r, data)) return false;
        // Parked ids have no box, so they are matched by id alone. The last one fills the gap,
        // which is harmless because only the number parked is compared.
        for (size_t i = 0; i < m_parked.size(); ++i) {
            if (m_parked[i] != data) continue;
            m_parked[i] = m_parked.back();
            m_parked.pop_back();
            return false;
        }
        // A searchable box that found nothing is a miss. A box that cannot be searched with has
        // tried only the parked ids so far, so the root's cover stands in for it and the whole
        // tree is searched.
        return !(!searchable && Remove(Cover(m_root), data));
    }
    // The result has the opposite sense to RemoveRect: true means removed. The second try searches
    // by the root's cover, which every branch overlaps, and is skipped on an empty root, whose
    // cover would be a made-up zero box.
    bool RemoveWithFallback(const RTreeRect& r, int data) {
        if (!RemoveRect(r, data)) return true;
        return !m_root->b.empty() && Remove(Cover(m_root), data);
    }

    // Level, count, then each branch (bounds and entry), depth first.
    static void Dump(const Node* n, std::vector<float>& out) {
        // Everything goes into one float list so that two trees compare with a single vector
        // equality. Levels, counts and ids are small enough for a float to hold exactly.
        out.push_back(float(n->level));
        out.push_back(float(n->b.size()));
        for (const Branch& b : n->b) {
            out.insert(out.end(), {b.r.minX, b.r.minY, b.r.maxX, b.r.maxY});
            if (n->level == 0)
                out.push_back(float(b.data));
            else
                Dump(b.child, out);
        }
    }
    // The same dump for the collision tree's own node type. It must write its values in exactly
    // the order of the overload above, or equal trees would compare as different.
    template <class TreeNode>
    static void Dump(const TreeNode* n, std::vector<float>& out) {
        out.push_back(float(n->m_level));
        out.push_back(float(n->m_count));
        for (int i = 0; i < n->m_count; ++i) {
            const RTreeRect r = n->Bounds(i);
            out.insert(out.end(), {r.minX, r.minY, r.maxX, r.maxY});
            if (n->m_level == 0)
                out.push_back(float(n->slot[i].data));
            else
                Dump(n->slot[i].child, out);
        }
    }
    const Node* Root() const { return m_root; }
    size_t Parked() const { return m_parked.size(); }

private:
    Node* New(int level) {
        // Each node is its own allocation, so pointers held by branches stay valid when the vector
        // grows.
        m_nodes.push_back(std::make_unique<Node>(Node{level, {}}));
        return m_nodes.back().get();
    }
    static RTreeRect Cover(const Node* n) {
        if (n->b.empty()) return {0, 0, 0, 0};
        RTreeRect r = n->b[0].r;
        for (size_t i = 1; i < n->b.size(); ++i) r = CombineRect(r, n->b[i].r);
        return r;
    }

    // `level` is the level of the node that receives the branch: 0 for an entry, the old node's
    // level for a branch being reinserted. When the root splits, a new root one level higher takes
    // the old root first and its sibling second; that order shows in the dump.
    void InsertAt(const Branch& b, int level) {
        Node* other = nullptr;
        if (!InsertRec(b, m_root, &other, level)) return;
        Node* root = New(m_root->level + 1);
        root->b = {{Cover(m_root), m_root, 0}, {Cover(other), other, 0}};
        m_root = root;
    }
    // Returns true when `n` had to split; `*other` is then the new sibling, which the caller must
    // link in.
    bool InsertRec(const Branch& b, Node* n, Node** other, int level) {
        if (n->level == level) return Add(b, n, other);
        size_t best = 0;
        float bestArea = 0, bestIncr = 0;
        for (size_t i = 0; i < n->b.size(); ++i) {
            // The branch whose bounds grow least wins, then the smaller one, then the earlier one.
            // With growths 5, 3, 3 and areas 10, 40, 20, the second replaces the first on growth
            // and the third replaces the second on area.
            const float area = RectVolume(n->b[i].r), incr = RectVolume(CombineRect(b.r, n->b[i].r)) - area;
            if (i == 0 || incr < bestIncr || (incr == bestIncr && area < bestArea)) best = i, bestArea = area, bestIncr = incr;
        }
        Node* split = nullptr;
        if (!InsertRec(b, n->b[best].child, &split, level)) {
            // Without a split the child only gained something, so widening its bounds is enough.
            n->b[best].r = CombineRect(b.r, n->b[best].r);
            return false;
        }
        // After a split the child has lost branches to its sibling, so its bounds are computed
        // afresh; widening the old ones would leave them too large. Adding the sibling here may
        // split this node in turn.
        n->b[best].r = Cover(n->b[best].child);
        return Add({Cover(split), split, 0}, n, other);
    }
    bool Add(const Branch& b, Node* n, Node** other) {
        // A node holds at most six branches; the seventh forces a split.
        if (n->b.size() < 6) {
            n->b.push_back(b);
            return false;
        }
        // The copy is taken before `n` is cleared below. The new branch comes last, since the
        // partition is chosen from the boxes in this order.
        std::vector<Branch> all = n->b;
        all.push_back(b);
        RTreeRect rects[7];
        int8_t part[7];
        for (int i = 0; i < 7; ++i) rects[i] = all[size_t(i)].r;
        RTreeChoosePartition(rects, 7, 2, part);
        *other = New(n->level);
        n->b.clear();
        // Group 0 stays in the old node and the rest goes to the new one, each keeping its
        // relative order.
        for (int i = 0; i < 7; ++i) (part[i] == 0 ? n : *other)->b.push_back(all[size_t(i)]);
        return true;
    }

    bool Remove(const RTreeRect& r, int data) {
        // Nodes left with too few branches, already unlinked from the tree. The recursion adds
        // them from the leaf upwards, so taking them from the back reinserts the highest level
        // first.
        std::vector<Node*> reinsert;
        if (!RemoveRec(r, data, m_root, reinsert)) return false;
        while (!reinsert.empty()) {
            Node* n = reinsert.back();
            reinsert.pop_back();
            // Each branch goes back to the level it came from, so subtrees keep their depth. The
            // node is out of the tree, so these inserts cannot change the vector being walked.
            for (const Branch& b : n->b) InsertAt(b, n->level);
        }
        // Done only after the reinserts, which need a node at each old level to still exist. One
        // step is enough, as a node below the root keeps at least two branches.
        if (m_root->level > 0 && m_root->b.size() == 1) m_root = m_root->b[0].child;
        return true;
    }
    // The last branch moves into the gap, so removing B from A, B, C, D leaves A, D, C. Later
    // searches report hits in this new order.
    static void Disconnect(Node* n, size_t i) {
        n->b[i] = n->b.back();
        n->b.pop_back();
    }
    bool RemoveRec(const RTreeRect& r, int data, Node* n, std::vector<Node*>& reinsert) {
        for (size_t i = 0; i < n->b.size(); ++i) {
            if (n->level == 0) {
                // Only the id is compared in a leaf, not the box. A search box therefore removes
                // an entry it does not touch, as long as it overlaps the bounds of every branch
                // leading to the leaf.
                if (n->b[i].data != data) continue;
                Disconnect(n, i);
                return true;
            }
            if (!Overlap(n->b[i].r, r) || !RemoveRec(r, data, n->b[i].child, reinsert)) continue;
            Node* child = n->b[i].child;
            // Two is the least a node below the root may hold. A child left with one branch is
            // unlinked and its remainder reinserted; otherwise its bounds shrink to what is left.
            // The root has no parent to make this test, so it may hold fewer.
            if (child->b.size() >= 2) {
                n->b[i].r = Cover(child);
            } else {
                reinsert.push_back(child);
                Disconnect(n, i);
            }
            return true;
        }
        return false;
    }

    // Declared before the root because the constructor creates the root through New, which needs
    // this vector to exist already.
    std::vector<std::unique_ptr<Node>> m_nodes;  // kept to the end of the run
    Node* m_root;
    std::vector<int> m_parked;
};

struct Entry {
    bool present = false;
    RTreeRect given{};   // as inserted
    RTreeRect stored{};  // as the tree keeps it
    // Sanitizing refused the box: the entry counts towards the tree's size, but no search may
    // report it.
    bool parked = false;
};

struct Scenario {
    const char* name;
    unsigned seed;
    int ids;         // entries available
    int operations;  // how many
    float world;     // coordinates lie in 0 to world
    bool clustered;  // boxes snapped to a coarse lattice: many equal boxes
};

// Applies each change to the tree under test, the plain tree and Boost's tree, with `m_entries` as
// the record of what should be stored. The generator is seeded from the scenario, so both tree
// types go through the same operations as long as the checks pass.
template <class TreeType>
class RandomTree {
public:
    explicit RandomTree(const Scenario& run) : m_run(run), m_rng(run.seed), m_entries(size_t(run.ids)) {}

    RTreeRect RandomBox() {
        // Of a hundred values, 0 and 1 give a NaN corner, 2 an infinite right side, 3 a box
        // reaching to minus infinity, 4 to 9 reversed corners, and the other ninety an ordinary
        // box.
        const int odd = Pick(100);
        const float inf = std::numeric_limits<float>::infinity();
        float x = Coordinate(), y = Coordinate();
        float w = m_run.clustered ? 8 : Real(0, 40), h = m_run.clustered ? 8 : Real(0, 40);
        if (odd < 2) return {std::numeric_limits<float>::quiet_NaN(), y, x + w, y + h};
        if (odd < 3) return {x, y, inf, y + h};
        if (odd < 4) return {-inf, -inf, x, y};
        if (odd < 10) return {x + w, y + h, x, y};  // reversed corners
        return {x, y, x + w, y + h};
    }

    RTreeLine RandomLine() { return RTreeLine::FromPoints(Coordinate(), Coordinate(), Coordinate(), Coordinate()); }

    // The id must not be present. The tree gets the box as drawn and must sanitize it itself; the
    // sanitized copy is what searches are expected to see. Parked entries stay out of Boost's
    // tree.
    void Insert(int id) {
        Entry& e = m_entries[size_t(id)];
        e.present = true;
        e.given = RandomBox();
        e.stored = e.given;
        e.parked = !RTreeSanitizeRect(e.stored);
        m_tree.Insert(e.given, id);
        m_plain.Insert(e.given, id);
        if (!e.parked) m_boost.insert(BValue(ToBoost(e.stored), id));
    }

    // The id must be present. Each case ends with the entry gone from all the trees, whichever way
    // it was looked up.
    void Remove(int id) {
        Entry& e = m_entries[size_t(id)];
        if (!e.parked) {
            ASSERT_EQ(m_boost.remove(BValue(ToBoost(e.stored), id)), 1u);
        }
        switch (Pick(4)) {
        case 0:  // by the box given
            ASSERT_FALSE(m_tree.RemoveRect(e.given, id));
            m_plain.RemoveRect(e.given, id);
            break;
        case 1: {  // by a box overlapping the stored one
            // For a parked entry any box will do, as those are found by id. Otherwise it is a
            // half-unit box at the stored box's minimum corner.
            const RTreeRect r = e.parked ? RTreeRect{0, 0, 1, 1}
                                         : RTreeRect{e.stored.minX, e.stored.minY, e.stored.minX + 0.5f,
                                                     e.stored.minY + 0.5f};
            ASSERT_FALSE(m_tree.RemoveRect(r, id));
            m_plain.RemoveRect(r, id);
            break;
        }
        case 2: {  // by an unrelated box: found exactly when a search by it reaches the entry
            const RTreeRect r = RandomBox();
            const bool missed = m_tree.RemoveRect(r, id);
            // The plain tree's removal runs inside the assertion, so both trees have made the same
            // attempt before a miss is followed up by the box originally given.
            ASSERT_EQ(missed, m_plain.RemoveRect(r, id));
            if (!missed) break;
            ASSERT_TRUE(m_tree.RemoveWithFallback(e.given, id));
            m_plain.RemoveWithFallback(e.given, id);
            break;
        }
        default: {  // by an unrelated box, with the whole-tree fallback
            const RTreeRect r = RandomBox();
            ASSERT_TRUE(m_tree.RemoveWithFallback(r, id));
            m_plain.RemoveWithFallback(r, id);
        }
        }
        e.present = false;
    }

    void Move(int id) {
        Entry& e = m_entries[size_t(id)];
        if (!e.parked) {
            ASSERT_EQ(m_boost.remove(BValue(ToBoost(e.stored), id)), 1u);
        }
        ASSERT_TRUE(m_tree.RemoveWithFallback(e.given, id));
        m_plain.RemoveWithFallback(e.given, id);
        e.present = false;
        // Insert draws a new box, so a move may also park an entry or bring a parked one back.
        Insert(id);
    }

    // Segment searches run at both lane widths on the same tree where the
    // processor has eight.
    static std::vector<RTreeLanes> Widths() {
        if (RTreeBestLanes() == RTreeLanes::kEight) return {RTreeLanes::kFour, RTreeLanes::kEight};
        return {RTreeLanes::kFour};
    }

    void CompareRect(const RTreeRect& query) {
        std::vector<int> want, got;
        // A query with a NaN must find nothing, so `want` stays empty, yet the search must still
        // report that it ran to the end.
        if (!query.HasNaN()) {
            for (size_t id = 0; id < m_entries.size(); ++id) {
                const Entry& e = m_entries[id];
                if (e.present && !e.parked && Overlap(query, e.stored)) want.push_back(int(id));
            }
        }
        int32_t count = 0;
        ASSERT_TRUE(m_tree.Search(query, count, [&](int id) {
            got.push_back(id);
            return true;
        }));
        ASSERT_EQ(count, int32_t(got.size()));
        if (!query.HasNaN()) {
            std::vector<int> ordered;
            WalkInOrder(
                m_tree.Root(), [&](const RTreeRect& r) { return Overlap(query, r); }, ordered);
            ASSERT_EQ(got, ordered) << "hits out of tree order";
        }
        // The scan collects ids in ascending order while the tree reports them in its own order,
        // so sorting has to wait until the order has been checked.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want);
        if (!query.HasNaN()) {
            std::vector<int> second;
            m_boost.query(bgi::intersects(ToBoost(query)),
                          boost::make_function_output_iterator([&](const BValue& v) { second.push_back(v.second); }));
            std::sort(second.begin(), second.end());
            ASSERT_EQ(second, want) << "Boost.Geometry disagrees";
        }
        // Stopping after k hits makes exactly k calls.
        if (!want.empty()) {
            // Picks a stop from the first hit to the last. With k = 3 the callback answers true,
            // true, false. Even when k is the total number of hits, the search must return false,
            // because the last callback asked it to stop.
            const int k = 1 + Pick(int(want.size()));
            int calls = 0;
            count = 0;
            const bool finished = m_tree.Search(query, count, [&](int) { return ++calls < k; });
            ASSERT_EQ(calls, k);
            ASSERT_EQ(finished, false);
        }
    }

    void CompareLine(RTreeLine line) {
        std::vector<int> want, got;
        // The expected hits come from a sanitized copy, while the tree gets the line as drawn and
        // must do its own sanitizing. A line that cannot be sanitized is expected to hit nothing.
        RTreeLine clean = line;
        const bool searchable = RTreeSanitizeLine(clean);
        if (searchable) {
            for (size_t id = 0; id < m_entries.size(); ++id) {
                const Entry& e = m_entries[id];
                if (e.present && !e.parked && Overlap(clean, e.stored)) want.push_back(int(id));
            }
        }
        std::vector<int> ordered;
        if (searchable)
            WalkInOrder(
                m_tree.Root(), [&](const RTreeRect& r) { return Overlap(clean, r); }, ordered);
        for (const RTreeLanes lanes : Widths()) {
            got.clear();
            int32_t count = 0;
            ASSERT_TRUE(m_tree.SearchLineAt(lanes, line, count, [&](int id, const RTreeRect& r) {
                EXPECT_EQ(r, m_entries[size_t(id)].stored);
                got.push_back(id);
                return true;
            }));
            ASSERT_EQ(count, int32_t(got.size()));
            ASSERT_EQ(got, ordered) << "hits out of tree order, lanes " << int(lanes);
        }
        // Only the last width's hits are compared with the scan; the others have already matched
        // the same ordered walk.
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, want);
    }

    void Check() {
        const char* why = m_tree.Validate();
        ASSERT_EQ(why, nullptr) << why;
        // Size counts parked entries too, so `present` includes them.
        int present = 0, parked = 0;
        for (const Entry& e : m_entries) {
            present += e.present;
            parked += e.present && e.parked;
        }
        ASSERT_EQ(m_tree.Size(), present);
        ASSERT_EQ(m_tree.ParkedCount(), parked);
        ASSERT_EQ(size_t(parked), m_plain.Parked());
        std::vector<float> ours, plain;
        PlainTree::Dump(m_tree.Root(), ours);
        PlainTree::Dump(m_plain.Root(), plain);
        ASSERT_EQ(ours, plain) << "the tree differs from the plain one";
    }

    void Go() {
        for (int op = 0; op < m_run.operations; ++op) {
            const int id = Pick(m_run.ids);
            const bool present = m_entries[size_t(id)].present;
            // Below 40 an absent id is inserted and a present one moved; 40 to 59 removes, 60 to
            // 79 moves, and both do nothing for an absent id. The rest are searches. An absent id
            // thus enters twice as often as a present one leaves, which settles at about two
            // thirds present: some 8 of 12 in the smallest run, close enough to a node's limit of
            // six to cross it often.
            const int what = Pick(100);
            if (what < 40) {
                if (present)
                    Move(id);
                else
                    Insert(id);
            } else if (what < 60) {
                if (present) Remove(id);
            } else if (what < 80) {
                if (present) Move(id);
            } else if (what < 90) {
                CompareRect(SmallQuery());
            } else {
                CompareLine(RandomLine());
            }
            // A failed ASSERT returns only from the helper it stands in, so the loop must look for
            // it here, before more operations run on trees that may no longer agree.
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << m_run.name << ": operation " << op;
                return;
            }
            Check();
            CompareRect(SmallQuery());
            CompareLine(RandomLine());
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << m_run.name << ": after operation " << op;
                return;
            }
        }
        // Everything out again: the tree ends empty and valid.
        for (int id = 0; id < m_run.ids; ++id)
            if (m_entries[size_t(id)].present) Remove(id);
        // Catches a failure to restore the structure on the way down: with everything removed, the
        // root must be a leaf again.
        Check();
        EXPECT_EQ(m_tree.Size(), 0);
        EXPECT_EQ(m_tree.RootLevel(), 0);
    }

private:
    // `n` must be above zero; the result lies in 0 to n - 1.
    int Pick(int n) { return int(m_rng() % unsigned(n)); }
    // The standard does not fix how this distribution uses the generator, so the same seed may
    // give other boxes with another standard library.
    float Real(float a, float b) { return std::uniform_real_distribution<float>(a, b)(m_rng); }
    float Coordinate() {
        const float v = Real(0, m_run.world);
        // Rounds down to a multiple of 16, so 37 becomes 32. Ordinary clustered boxes are 8 wide
        // and high, so two of them are either equal or apart.
        return m_run.clustered ? std::floor(v / 16) * 16 : v;
    }
    RTreeRect SmallQuery() {
        if (Pick(20) == 0) return RandomBox();  // now and then one that is not finite
        const float x = Coordinate(), y = Coordinate();
        return {x, y, x + Real(0, 60), y + Real(0, 60)};
    }

    Scenario m_run;
    std::mt19937 m_rng;
    std::vector<Entry> m_entries;
    TreeType m_tree{64};
    PlainTree m_plain;
    bgi::rtree<BValue, bgi::quadratic<6, 2>> m_boost;
};

TEST(CollisionTreeRandom, MatchesAScanAfterEveryOperation) {
    const Scenario runs[] = {
        {"few entries: the root splits and collapses often", 1, 12, 4000, 200, false},
        {"a few hundred entries", 2, 400, 6000, 1000, false},
        {"equal boxes on a lattice", 3, 300, 5000, 160, true},
        {"dense overlapping boxes", 4, 200, 4000, 60, false},
    };
    for (const Scenario& run : runs) {
        SCOPED_TRACE(run.name);
        // Each run builds new trees from the same scenario, so nothing carries over except the
        // shared leaf memo.
        RandomTree<Tree>(run).Go();
        RandomTree<MemoTree>(run).Go();
    }
}

}  // namespace
