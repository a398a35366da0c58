// The collision R-tree against three references on the same boxes, in one
// run: Boost.Geometry's quadratic R-tree (6 entries a node, at least 2, as
// ours), a uniform grid and a scan of every box. 10^4 boxes of 8-48 units
// in a 4096-unit square room; a frame moves 10^3 of them by a few units
// (remove and insert again); queries are 64-unit squares and segments
// spanning up to 96 units on each axis, 10^3 of each per iteration (Boost's
// segment test lacks our one-unit widening, so it may report a few hits
// fewer). The summary prints reference time / our time (above 1: ours
// faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/function_output_iterator.hpp>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/room/collision_tree.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

constexpr int kBoxes = 10000;
constexpr int kMoved = 1000;
constexpr int kQueries = 1000;
constexpr float kWorld = 4096;

struct Scene {
    std::vector<RTreeRect> boxes;
    std::vector<int> moved;              // ids moved each frame
    std::vector<float> dx, dy;           // their steps (back and forth every other frame)
    std::vector<RTreeRect> rectQueries;  // small squares
    std::vector<RTreeLine> lineQueries;  // short segments

    Scene() {
        std::mt19937 rng(1234);
        std::uniform_real_distribution<float> pos(0, kWorld), size(8, 48), step(-6, 6), len(-96, 96);
        for (int i = 0; i < kBoxes; ++i) {
            const float x = pos(rng), y = pos(rng);
            boxes.push_back({x, y, x + size(rng), y + size(rng)});
        }
        for (int i = 0; i < kMoved; ++i) {
            moved.push_back(int(rng() % kBoxes));
            dx.push_back(step(rng));
            dy.push_back(step(rng));
        }
        std::sort(moved.begin(), moved.end());
        moved.erase(std::unique(moved.begin(), moved.end()), moved.end());
        while (int(moved.size()) < kMoved) moved.push_back(int(rng() % kBoxes));  // a few twice: harmless
        for (int i = 0; i < kQueries; ++i) {
            const float x = pos(rng), y = pos(rng);
            rectQueries.push_back({x, y, x + 64, y + 64});
            lineQueries.push_back(RTreeLine::FromPoints(x, y, x + len(rng), y + len(rng)));
        }
    }
};

const Scene& TheScene() {
    static const Scene scene;
    return scene;
}

RTreeRect Shifted(const RTreeRect& r, float dx, float dy) {
    return {r.minX + dx, r.minY + dy, r.maxX + dx, r.maxY + dy};
}

// ---------------------------------------------------------------------------
// The structures, behind one shape: Add (build), Move (old box to new box),
// Query (a square or a segment, fn(id) per hit).
// ---------------------------------------------------------------------------

struct OursIndex {
    RTree<int> tree{1024};
    void Add(const RTreeRect& r, int id) { tree.Insert(r, id); }
    void Move(const RTreeRect& from, const RTreeRect& to, int id) {
        tree.RemoveWithFallback(from, id);
        tree.Insert(to, id);
    }
    template <class Fn>
    void Query(const RTreeRect& q, Fn&& fn) const {
        int32_t count = 0;
        tree.Search(q, count, [&fn](int id) { return fn(id), true; });
    }
    template <class Fn>
    void Query(const RTreeLine& q, Fn&& fn) const {
        int32_t count = 0;
        tree.SearchLine(q, count, [&fn](int id, const RTreeRect&) { return fn(id), true; });
    }
};

using BPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BSegment = bg::model::segment<BPoint>;
using BValue = std::pair<BBox, int>;

struct BoostIndex {
    bgi::rtree<BValue, bgi::quadratic<6, 2>> tree;
    static BBox Geometry(const RTreeRect& r) { return BBox(BPoint(r.minX, r.minY), BPoint(r.maxX, r.maxY)); }
    static BSegment Geometry(const RTreeLine& q) { return BSegment(BPoint(q.x, q.y), BPoint(q.x + q.vx, q.y + q.vy)); }
    void Add(const RTreeRect& r, int id) { tree.insert(BValue(Geometry(r), id)); }
    void Move(const RTreeRect& from, const RTreeRect& to, int id) {
        tree.remove(BValue(Geometry(from), id));
        tree.insert(BValue(Geometry(to), id));
    }
    template <class Q, class Fn>
    void Query(const Q& q, Fn&& fn) const {
        tree.query(bgi::intersects(Geometry(q)),
                   boost::make_function_output_iterator([&fn](const BValue& v) { fn(v.second); }));
    }
};

// A uniform grid: each box listed in every cell it covers; a query visits
// the cells under its bounds and reports a box once through a stamp.
class Grid {
public:
    static constexpr float kCell = 64;
    static constexpr int kSide = int(kWorld / kCell) + 2;  // boxes drift a little past the room

    Grid() : Grid(kBoxes) {}
    explicit Grid(int boxes) : m_cells(size_t(kSide) * kSide), m_boxes(size_t(boxes)), m_stamp(size_t(boxes), 0) {}

    void Insert(const RTreeRect& r, int id) {
        m_boxes[size_t(id)] = r;
        ForCells(r, [&](std::vector<int>& cell) { cell.push_back(id); });
    }
    void Remove(int id) {
        ForCells(m_boxes[size_t(id)], [&](std::vector<int>& cell) {
            for (size_t i = 0; i < cell.size(); ++i) {
                if (cell[i] == id) {
                    cell[i] = cell.back();
                    cell.pop_back();
                    return;
                }
            }
        });
    }
    void Add(const RTreeRect& r, int id) { Insert(r, id); }
    void Move(const RTreeRect&, const RTreeRect& to, int id) {
        Remove(id);
        Insert(to, id);
    }
    template <class Q, class Fn>
    void Query(const Q& q, Fn&& fn) {
        ++m_now;
        ForCells(Bounds(q), [&](std::vector<int>& cell) {
            for (int id : cell) {
                if (m_stamp[size_t(id)] == m_now) continue;
                m_stamp[size_t(id)] = m_now;
                if (Overlap(q, m_boxes[size_t(id)])) fn(id);
            }
        });
    }

private:
    // The cells to visit: under the query, for a segment under its bounds
    // widened by the one unit of the segment test.
    static RTreeRect Bounds(const RTreeRect& q) { return q; }
    static RTreeRect Bounds(const RTreeLine& q) {
        return RTreeRect::FromBox(q.x - 1, q.y - 1, q.x + q.vx + 1, q.y + q.vy + 1);
    }
    static int Cell(float v) {
        const int c = int(std::floor(v / kCell)) + 1;
        return c < 0 ? 0 : (c >= kSide ? kSide - 1 : c);
    }
    template <class Fn>
    void ForCells(const RTreeRect& r, Fn&& fn) {
        const int x0 = Cell(r.minX), x1 = Cell(r.maxX), y0 = Cell(r.minY), y1 = Cell(r.maxY);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) fn(m_cells[size_t(y) * kSide + size_t(x)]);
    }

    std::vector<std::vector<int>> m_cells;
    std::vector<RTreeRect> m_boxes;
    std::vector<uint32_t> m_stamp;
    uint32_t m_now = 0;
};

// A scan of every box (queries only).
struct ScanIndex {
    std::vector<RTreeRect> boxes;
    void Add(const RTreeRect& r, int) { boxes.push_back(r); }
    template <class Q, class Fn>
    void Query(const Q& q, Fn&& fn) const {
        for (int i = 0; i < int(boxes.size()); ++i)
            if (Overlap(q, boxes[size_t(i)])) fn(i);
    }
};

// ---------------------------------------------------------------------------
// The benchmarks
// ---------------------------------------------------------------------------

template <class Index>
void Fill(Index& index, const std::vector<RTreeRect>& boxes) {
    for (int i = 0; i < int(boxes.size()); ++i) index.Add(boxes[size_t(i)], i);
}

template <class Index>
void BM_Insert(benchmark::State& state) {
    const Scene& s = TheScene();
    for (auto _ : state) {
        Index index;
        Fill(index, s.boxes);
        benchmark::DoNotOptimize(&index);
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

// One frame moves kMoved boxes; the next moves them back.
template <class Index>
void BM_Move(benchmark::State& state) {
    const Scene& s = TheScene();
    std::vector<RTreeRect> boxes = s.boxes;
    Index index;
    Fill(index, boxes);
    float sign = 1;
    for (auto _ : state) {
        for (size_t i = 0; i < s.moved.size(); ++i) {
            RTreeRect& r = boxes[size_t(s.moved[i])];
            const RTreeRect next = Shifted(r, sign * s.dx[i], sign * s.dy[i]);
            index.Move(r, next, s.moved[i]);
            r = next;
        }
        sign = -sign;
    }
    state.SetItemsProcessed(state.iterations() * kMoved);
}

const std::vector<RTreeRect>& Queries(const Scene& s, RTreeRect*) { return s.rectQueries; }
const std::vector<RTreeLine>& Queries(const Scene& s, RTreeLine*) { return s.lineQueries; }

template <class Index, class Q>
void BM_Query(benchmark::State& state) {
    const Scene& s = TheScene();
    Index index;
    Fill(index, s.boxes);
    for (auto _ : state) {
        long sum = 0;
        for (const Q& q : Queries(s, static_cast<Q*>(nullptr))) index.Query(q, [&sum](int id) { sum += id; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kQueries);
}

}  // namespace

int main(int argc, char** argv) {
    using Fn = void (*)(benchmark::State&);
    struct Row {
        const char* what;
        Fn ours, boost, grid, scan;  // scan: queries only
    };
    const Row rows[] = {
        {"Insert", BM_Insert<OursIndex>, BM_Insert<BoostIndex>, BM_Insert<Grid>, nullptr},
        {"Move", BM_Move<OursIndex>, BM_Move<BoostIndex>, BM_Move<Grid>, nullptr},
        {"QueryRect", BM_Query<OursIndex, RTreeRect>, BM_Query<BoostIndex, RTreeRect>, BM_Query<Grid, RTreeRect>,
         BM_Query<ScanIndex, RTreeRect>},
        {"QueryLine", BM_Query<OursIndex, RTreeLine>, BM_Query<BoostIndex, RTreeLine>, BM_Query<Grid, RTreeLine>,
         BM_Query<ScanIndex, RTreeLine>},
    };
    KvRatioReporter reporter("reference time / collision R-tree time (above 1: the R-tree faster)", true);
    for (const Row& row : rows) {
        const std::string w = row.what;
        const std::pair<const char*, Fn> runs[] = {
            {"BM_RTree_", row.ours}, {"BM_Boost_", row.boost}, {"BM_Grid_", row.grid}, {"BM_Scan_", row.scan}};
        for (const auto& [prefix, fn] : runs)
            if (fn != nullptr) benchmark::RegisterBenchmark((prefix + w).c_str(), fn)->Unit(benchmark::kMicrosecond);
        // Goals: ahead of Boost everywhere; queries 20x the scan and within 2x of the grid.
        reporter.AddPair(w + " vs Boost.Geometry", "BM_RTree_" + w, "BM_Boost_" + w, 1.0);
        reporter.AddPair(w + " vs grid", "BM_RTree_" + w, "BM_Grid_" + w, row.scan ? 0.5 : 0);
        if (row.scan != nullptr) reporter.AddPair(w + " vs scan", "BM_RTree_" + w, "BM_Scan_" + w, 20.0);
    }
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
