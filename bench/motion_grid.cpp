// The grid path search on 256 x 256 grids of 1-pixel cells (open, 30%
// random walls, a maze), corner to corner without diagonals, against a
// textbook A* written here (binary heap, Manhattan distance as the
// admissible heuristic, its own arrays reset each search). Both find
// shortest paths: the lengths are checked equal before timing. Ours also
// writes the path asset.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "bench/ratio_reporter.h"
#include "runtime/game/game_assets.h"
#include "runtime/run/motion/motion_grid.h"

namespace {

constexpr int kSide = 256;

// Cells column by column (h * kSide + v), -1 forbidden; start (0, 0) and
// goal (255, 255) free.
using Cells = std::vector<int>;

Cells Open() { return Cells(kSide * kSide, 0); }

Cells RandomWalls(unsigned seed) {
    std::mt19937 rng(seed);
    Cells c(kSide * kSide);
    for (int& v : c) v = rng() % 100 < 30 ? -1 : 0;
    c.front() = c.back() = 0;
    return c;
}

// A perfect maze: passages on even rows and columns, carved by a
// depth-first walk from (0, 0); the last row and column stay walls but for
// a way into the goal corner.
Cells Maze(unsigned seed) {
    std::mt19937 rng(seed);
    Cells c(kSide * kSide, -1);
    auto at = [&c](int h, int v) -> int& { return c[size_t(h * kSide + v)]; };
    std::vector<std::pair<int, int>> stack{{0, 0}};
    at(0, 0) = 0;
    while (!stack.empty()) {
        const auto [h, v] = stack.back();
        int dirs[4] = {0, 1, 2, 3};
        std::shuffle(dirs, dirs + 4, rng);
        bool moved = false;
        for (int d : dirs) {
            const int dh = d == 0 ? 2 : d == 1 ? -2 : 0, dv = d == 2 ? 2 : d == 3 ? -2 : 0;
            const int nh = h + dh, nv = v + dv;
            if (nh < 0 || nv < 0 || nh >= kSide - 1 || nv >= kSide - 1 || at(nh, nv) == 0) continue;
            at(h + dh / 2, v + dv / 2) = 0;
            at(nh, nv) = 0;
            stack.push_back({nh, nv});
            moved = true;
            break;
        }
        if (!moved) stack.pop_back();
    }
    at(kSide - 1, kSide - 2) = 0;
    at(kSide - 1, kSide - 1) = 0;
    at(kSide - 2, kSide - 2) = 0;  // joins the passage at (254, 254)
    return c;
}

// ---- The textbook A* ---------------------------------------------------------

struct AStar {
    std::vector<int> g, parent;
    std::vector<char> closed;

    // Moves of a shortest 4-connected path, -1 when none.
    int Search(const Cells& cells, int start, int goal) {
        const size_t n = cells.size();
        g.assign(n, -1);
        parent.assign(n, -1);
        closed.assign(n, 0);
        const int gh = goal / kSide, gv = goal % kSide;
        auto heuristic = [gh, gv](int c) { return std::abs(c / kSide - gh) + std::abs(c % kSide - gv); };
        using Entry = std::pair<int, int>;  // f, cell
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        g[size_t(start)] = 0;
        open.push({heuristic(start), start});
        while (!open.empty()) {
            const int c = open.top().second;
            open.pop();
            if (closed[size_t(c)]) continue;
            closed[size_t(c)] = 1;
            if (c == goal) break;
            const int h = c / kSide, v = c % kSide;
            const int next[4] = {h > 0 ? c - kSide : -1, h < kSide - 1 ? c + kSide : -1, v > 0 ? c - 1 : -1,
                                 v < kSide - 1 ? c + 1 : -1};
            for (int m : next) {
                if (m < 0 || cells[size_t(m)] < 0 || closed[size_t(m)]) continue;
                const int ng = g[size_t(c)] + 1;
                if (g[size_t(m)] >= 0 && g[size_t(m)] <= ng) continue;
                g[size_t(m)] = ng;
                parent[size_t(m)] = c;
                open.push({ng + heuristic(m), m});
            }
        }
        if (g[size_t(goal)] < 0) return -1;
        int moves = 0;  // walked back as a path is built
        for (int c = goal; c != start; c = parent[size_t(c)]) ++moves;
        return moves;
    }
};

// ---- The cases -----------------------------------------------------------------

struct Case {
    const char* name;
    Cells cells;
    int grid = -1;
};

std::vector<Case>& Cases() {
    static std::vector<Case> cases = [] {
        std::vector<Case> out{{"Open", Open()}, {"RandomWalls", RandomWalls(7)}, {"Maze", Maze(3)}};
        for (Case& c : out) {
            c.grid = Motion_Grid_Create(0, 0, kSide, kSide, 1, 1);
            for (int i = 0; i < kSide * kSide; ++i)
                if (c.cells[size_t(i)] < 0) Motion_Grid_AddCell(c.grid, i / kSide, i % kSide);
            gamedata::CPath path;
            const bool found = Motion_Grid_Path(c.grid, &path, 0, 0, kSide - 1, kSide - 1, false);
            AStar reference;
            const int moves = reference.Search(c.cells, 0, kSide * kSide - 1);
            if (!found || moves != path.GetCount() - 1) {
                std::fprintf(stderr, "%s: grid search %d moves, A* %d\n", c.name, found ? path.GetCount() - 1 : -1,
                             moves);
                std::abort();
            }
            std::printf("%s: shortest path of %d moves, equal for both\n", c.name, moves);
        }
        return out;
    }();
    return cases;
}

void BM_GridPath(benchmark::State& state) {
    const Case& c = Cases()[size_t(state.range(0))];
    state.SetLabel(c.name);
    gamedata::CPath path;
    for (auto _ : state) benchmark::DoNotOptimize(Motion_Grid_Path(c.grid, &path, 0, 0, kSide - 1, kSide - 1, false));
}

void BM_AStar(benchmark::State& state) {
    const Case& c = Cases()[size_t(state.range(0))];
    state.SetLabel(c.name);
    AStar search;
    for (auto _ : state) benchmark::DoNotOptimize(search.Search(c.cells, 0, kSide * kSide - 1));
}

BENCHMARK(BM_GridPath)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStar)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    Cases();  // made and checked before any timing
    KvRatioReporter reporter("Grid path search, 256 x 256, corner to corner, ours / textbook A*:");
    reporter.AddPair("open grid", "BM_GridPath/0", "BM_AStar/0");
    reporter.AddPair("30% random walls (goal <= 1.5)", "BM_GridPath/1", "BM_AStar/1", 1.5);
    reporter.AddPair("maze", "BM_GridPath/2", "BM_AStar/2");
    return KvRunBenchmarksWithRatios(argc, argv, reporter);
}
