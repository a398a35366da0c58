// The script grid: size and clamping rules, cell operations, regions, disks,
// grid-to-grid copies, statistics, search, shuffle, sort, the debug and
// release forms of cell access, and load_csv into a grid.
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "runtime/core/file_support.h"
#include "runtime/core/random.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/io/file_layer.h"
#include "runtime/io/filesystem.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"

using dstest::Call;
using dstest::ErrorOf;
using dstest::Value;

namespace {

class DsGrid : public dstest::DsTest {
protected:
    void TearDown() override {
        // Some tests end with the release forms switched on. Switching back here, and not at the
        // end of a test, also covers a test that an ASSERT left early.
        Setup_SetupDataStructureFunctions(true);
        DsTest::TearDown();
        // The grid table is global, and tests count on their first grid having index 0, as in the
        // "Grid 0" messages and the raw indexes passed to the direct calls.
        thegrids.Reset();
    }

    // A grid whose cells are given row by row.
    static Value Grid(int w, int h, std::vector<Value> cells = {}) {
        Value g = Call("ds_grid_create", {w, h});
        // With w = 2, cell 5 goes to column 1, row 2. Cells left out keep the 0 they were created
        // with. A width of 0 works only with an empty cell list, since i % w would divide by zero.
        for (size_t i = 0; i < cells.size(); ++i) Call("ds_grid_set", {g, int(i) % w, int(i) / w, cells[i]});
        return g;
    }
    static Value Get(const Value& g, int x, int y) { return Call("ds_grid_get", {g, x, y}); }
    // The cells row by row as reals (strings as NaN).
    static std::vector<double> Reals(const Value& g) {
        std::vector<double> out;
        const int w = int(Call("ds_grid_width", {g}).Real()), h = int(Call("ds_grid_height", {g}).Real());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Value v = Get(g, x, y);
                // Any kind but VALUE_REAL becomes NaN, int64 included. NaN equals nothing, so a
                // comparison with expected numbers fails instead of passing on a converted value.
                out.push_back(v.Kind() == VALUE_REAL ? v.Real() : std::nan(""));
            }
        return out;
    }
    // The cells row by row as texts (reals printed as integers).
    static std::string Texts(const Value& g) {
        std::string out;
        const int w = int(Call("ds_grid_width", {g}).Real()), h = int(Call("ds_grid_height", {g}).Real());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Value v = Get(g, x, y);
                // The number 5 and the string "5" print alike, and fractions are cut off, so tests
                // that care about the kind check it separately with Kind(), Text() or Real().
                out += v.Kind() == VALUE_STRING ? v.Text() : std::to_string(int(v.Real()));
                out += x + 1 < w ? "," : "";
            }
            out += y + 1 < h ? "|" : "";
        }
        return out;
    }
};

// ---- sizes ---------------------------------------------------------------------------

TEST_F(DsGrid, Create_SizesAndErrors) {
    Value g = Grid(3, 2);
    EXPECT_EQ(g.Tag(), DS_TAG_GRID);
    EXPECT_EQ(Reals(g), std::vector<double>(6, 0.0));

    // A width of 0 is a legal size and the height of 5 is still kept. This is the second grid of
    // the test, hence "Grid 1" in the message below; the bad read logs and yields undefined, it
    // raises no error.
    Value empty = Grid(0, 5);
    EXPECT_EQ(Call("ds_grid_width", {empty}).Real(), 0);
    EXPECT_EQ(Call("ds_grid_height", {empty}).Real(), 5);
    EXPECT_EQ(Get(empty, 0, 0).Kind(), VALUE_UNDEFINED);
    EXPECT_NE(console.find("Grid 1, index out of bounds reading [0,0] - size is [0,5]"), std::string::npos);

    EXPECT_EQ(ErrorOf([] { Call("ds_grid_create", {-1, 2}); }), "ds_grid_create :: invalid ds_grid size (-1, 2)");
    // 100000 x 100000 cells: refused, not allocated (and not wrapped in 32 bits).
    EXPECT_EQ(ErrorOf([] {
                  // In 32 bits the product would wrap to 1410065408, which is positive and looks
                  // like a plausible cell count.
                  Call("ds_grid_create", {100000, 100000});
              }),
              "ds_grid_create :: ds_grid size (100000, 100000) is too large");
    EXPECT_EQ(ErrorOf([] {
                  // This product is exactly 2^32 and would wrap to 0, the cell count of an empty
                  // grid.
                  Call("ds_grid_create", {65536, 65536});
              }),
              "ds_grid_create :: ds_grid size (65536, 65536) is too large");
    EXPECT_EQ(ErrorOf([&] {
                  Call("ds_grid_resize", {g, 70000, 70000});
              }),
              "ds_grid_resize :: ds_grid size (70000, 70000) is too large");
    // A refused resize leaves the grid at its old size.
    EXPECT_EQ(Call("ds_grid_width", {g}).Real(), 3);
    // "max is 2" is the number of slots, not the highest index: only the two successful creates
    // took one, the refused ones did not.
    EXPECT_EQ(ErrorOf([] { Call("ds_grid_width", {Value::Ref(DS_TAG_GRID, 9)}); }),
              "ds_grid_width argument 1 invalid reference to (ds_grid) - requested 9 max is 2");
}

TEST_F(DsGrid, Resize_KeepsTheOverlap) {
    Value g = Grid(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Two columns and three rows overlap. Column 2 (3, 6, 9) is dropped and the new fourth row is
    // filled with 0.
    Call("ds_grid_resize", {g, 2, 4});
    EXPECT_EQ(Texts(g), "1,2|4,5|7,8|0,0");
    // Unlike create, resize accepts negative sizes and reports them back. The product of -2 and -3
    // is 6, so code that walks the cells must look at width and height separately and not at their
    // product.
    Call("ds_grid_resize", {g, -2, -3});
    EXPECT_EQ(Call("ds_grid_width", {g}).Real(), -2);
    // Nothing to visit in a grid without cells.
    Call("ds_grid_set_region", {g, 0, 0, 5, 5, 1});
    Call("ds_grid_shuffle", {g});
    Call("ds_grid_sort", {g, 0, true});
    // With no cells to visit a sum is 0, but a maximum has no value to give and comes back
    // undefined.
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 5, 5}).Real(), 0);
    EXPECT_EQ(Call("ds_grid_get_max", {g, 0, 0, 5, 5}).Kind(), VALUE_UNDEFINED);
    // The old cells went with the negative size, so growing again shows zeros and not 1,2.
    Call("ds_grid_resize", {g, 2, 1});
    EXPECT_EQ(Texts(g), "0,0");
}

TEST_F(DsGrid, CopyClearAndSetForms) {
    Value a = Grid(2, 1, {"x", 4});
    Value b = Grid(5, 5);
    // The target takes over the size as well as the cells: b shrinks from 5 x 5 to 2 x 1.
    Call("ds_grid_copy", {b, a});
    EXPECT_EQ(Texts(b), "x,4");
    Call("ds_grid_clear", {a, "c"});
    EXPECT_EQ(Texts(a), "c,c");
    // Clearing the source must not show in the copy, so the two grids cannot share cells.
    EXPECT_EQ(Texts(b), "x,4");
    // The post form returns the value that was replaced, the pre form the value just written.
    EXPECT_EQ(Call("ds_grid_set_post", {b, 0, 0, 9}).Text(), "x");
    EXPECT_EQ(Call("ds_grid_set_pre", {b, 1, 0, 7}).Real(), 7);
    EXPECT_EQ(Texts(b), "9,7");
    Call("ds_grid_set", {b, 2, 0, 1});
    EXPECT_NE(console.find("Grid 1, index out of bounds writing [2,0] - size is [2,1]"), std::string::npos);
    Call("ds_grid_destroy", {a});
    // 5 is the kind code of grids in ds_exists.
    EXPECT_EQ(Call("ds_exists", {a, 5}).Real(), 0);
}

// The collector proxy comes with the first array stored (by a set, a copy
// or a text read) and goes when the grid is destroyed.
TEST_F(DsGrid, Proxy_MadeForCollectableCells) {
    // This test works on CDS_Grid objects directly, outside the handle table, to get at m_pProxy.
    CDS_Grid g(2, 2);
    Value n(1);
    g.Set(0, 0, &n.v);
    g.Clear(&n.v);
    // Plain numbers need no collector, so neither a set nor a clear with one creates the proxy.
    EXPECT_EQ(g.m_pProxy, nullptr);
    // A 1 x 1 grid holding the array [1].
    const char* text = "5B020000010000000100000002000000010000000000000000000000000000F03F";
    EXPECT_TRUE(g.ReadFromString(text, false));
    ASSERT_NE(g.m_pProxy, nullptr);
    EXPECT_EQ(g.m_pProxy->m_type, DS_TYPE_GRID);
    CDS_Grid copy(1, 1);
    copy.Assign(&g);
    EXPECT_NE(copy.m_pProxy, nullptr);
    int visited = 0;
    g.ForEachValue([&](RValue*) { ++visited; });
    // The read replaced the 2 x 2 size by 1 x 1, so one cell is visited and not four.
    EXPECT_EQ(visited, 1);
}

// ---- cell operations -----------------------------------------------------------------

TEST_F(DsGrid, AddAndMultiply_ByKind) {
    Value g = Grid(4, 1, {"a", 3, "abc", 2});
    // Two strings are joined. When the kinds differ the operand replaces the cell, so 3 plus "b"
    // gives "b" and "abc" plus 5 gives 5.
    Call("ds_grid_add", {g, 0, 0, "b"});
    Call("ds_grid_add", {g, 1, 0, "b"});
    Call("ds_grid_add", {g, 2, 0, 5});
    Call("ds_grid_multiply", {g, 3, 0, 4});
    EXPECT_EQ(Texts(g), "ab,b,5,8");
    // Multiplying a string cell by a number leaves the string as it was.
    Call("ds_grid_multiply", {g, 0, 0, 3});
    EXPECT_EQ(Get(g, 0, 0).Text(), "ab");

    const std::string half(800, 'p');
    Call("ds_grid_set", {g, 0, 0, half.c_str()});
    Call("ds_grid_add", {g, 0, 0, std::string(800, 'q').c_str()});
    const std::string joined = Get(g, 0, 0).Text();
    // A joined string is cut at 1023 characters: all 800 of the first part and 223 of the second.
    EXPECT_EQ(joined.size(), 1023u);
    EXPECT_EQ(joined, half + std::string(223, 'q'));

    // The whole console text is compared below, so earlier output has to go first.
    console.clear();
    Call("ds_grid_add", {g, -1, 0, 1});
    // Valid columns are 0 to 3, so x equal to the width is already outside, just like -1.
    Call("ds_grid_multiply", {g, 4, 0, 1});
    EXPECT_EQ(console,
              "Grid 0, index out of bounds writing [-1,0] - size is [4,1]\n"
              "Grid 0, index out of bounds writing [4,0] - size is [4,1]\n");
    EXPECT_EQ(ErrorOf([&] { Call("ds_grid_add", {g, 1, 0, Value()}); }), "");  // string cell: a set
    Call("ds_grid_set", {g, 1, 0, Value()});
    // An undefined cell has no string to replace and no number to add to, so here the same call
    // raises an error.
    EXPECT_EQ(ErrorOf([&] { Call("ds_grid_add", {g, 1, 0, 1}); }), "REAL argument incorrect type undefined");
}

TEST_F(DsGrid, RegionsAndDisks_ClampAndCover) {
    Value g = Grid(4, 4);
    // Corners may come in any order and lie outside: x 5 to -3 becomes 0 to 3, and y 5 to 1
    // becomes 1 to 3, which leaves row 0 untouched.
    Call("ds_grid_set_region", {g, 5, 5, -3, 1, 1});
    EXPECT_EQ(Texts(g), "0,0,0,0|1,1,1,1|1,1,1,1|1,1,1,1");
    // A region wholly outside covers nothing. Pulling both corners to the nearest edge would
    // wrongly add 1 to cell (3,3).
    Call("ds_grid_add_region", {g, 10, 10, 12, 12, 1});
    Call("ds_grid_multiply_region", {g, 1, 2, 2, 3, 3});
    EXPECT_EQ(Texts(g), "0,0,0,0|1,1,1,1|1,3,3,1|1,3,3,1");

    Value d = Grid(5, 5);
    // Cells at a distance of exactly the radius belong to the disk. The diagonal neighbours, at
    // about 1.41, do not.
    Call("ds_grid_set_disk", {d, 2, 2, 1, 1});
    EXPECT_EQ(Texts(d), "0,0,0,0,0|0,0,1,0,0|0,1,1,1,0|0,0,1,0,0|0,0,0,0,0");
    // Radius 0 hits a cell only when the centre lies exactly on it: (1, 1) turns 1... no other
    // cell, while (1.5, 1) lies between two cells and changes none.
    Call("ds_grid_add_disk", {d, 1.0, 1.0, 0.0, 5});
    Call("ds_grid_add_disk", {d, 1.5, 1.0, 0.0, 5});
    Call("ds_grid_multiply_disk", {d, 4, 4, 0.5, 7});
    // Every distance from a NaN centre is NaN and no cell may count as inside.
    Call("ds_grid_set_disk", {d, std::nan(""), 1, 3, 9});
    Call("ds_grid_set_disk", {d, 1e300, 1, 1, 9});  // clamped before it becomes an integer
    EXPECT_EQ(Texts(d), "0,0,0,0,0|0,5,1,0,0|0,1,1,1,0|0,0,1,0,0|0,0,0,0,0");
}

TEST_F(DsGrid, GridRegion_OverlappingCopiesDoNotSmear) {
    Value g = Grid(4, 1, {"a", "b", "c", "d"});
    // Cells 0 to 2 move one column right within the same grid. Copying from left to right would
    // read cells already overwritten and give "a,a,a,a".
    Call("ds_grid_set_grid_region", {g, g, 0, 0, 2, 0, 1, 0});
    EXPECT_EQ(Texts(g), "a,a,b,c");
    Value h = Grid(4, 1, {"a", "b", "c", "d"});
    // Moving left needs the opposite order: from right to left the result would be "c,c,c,d". The
    // cell "a" would land in column -1 and is dropped.
    Call("ds_grid_set_grid_region", {h, h, 0, 0, 2, 0, -1, 0});
    EXPECT_EQ(Texts(h), "b,c,c,d");
    // Rows the same way, and a target that runs off the grid is cut.
    Value v = Grid(1, 4, {1, 2, 3, 4});
    Call("ds_grid_set_grid_region", {v, v, 0, 0, 0, 3, 0, 1});
    EXPECT_EQ(Texts(v), "1|1|2|3");
    Value src = Grid(2, 2, {1, 2, 3, 4});
    Value dst = Grid(3, 3);
    // The source region is clamped to 0..1 first, and its clamped corner lands on (2,2). Only that
    // cell fits in the target, so it becomes 0 + 1.
    Call("ds_grid_add_grid_region", {dst, src, -5, -5, 9, 9, 2, 2});
    // Source cell (1,1) holds 4, so cell (2,2) becomes 1 * 4.
    Call("ds_grid_multiply_grid_region", {dst, src, 1, 1, 1, 1, 2, 2});
    // Adding a source offset of 1 to the largest int would overflow 32 bits, and a wrapped
    // position must not end up inside the grid.
    Call("ds_grid_set_grid_region", {dst, src, 0, 0, 1, 1, 2147483647, -2147483647 - 1});
    EXPECT_EQ(Texts(dst), "0,0,0|0,0,0|0,0,4");
}

// ---- statistics and search ------------------------------------------------------------

TEST_F(DsGrid, Statistics_OverRegionsAndDisks) {
    Value g = Grid(3, 1, {1, "2", 3});
    // The region sum reads the string "2" as a number: 1 + 2 + 3.
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 2, 0}).Real(), 6);
    EXPECT_EQ(Call("ds_grid_get_mean", {g, 0, 0, 2, 0}).Real(), 2);
    // The disk covers all three cells but its sum skips the string: 1 + 3. The mean divides by the
    // two cells counted, not by three.
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {g, 1, 0, 1}).Real(), 4);
    EXPECT_EQ(Call("ds_grid_get_disk_mean", {g, 1, 0, 1}).Real(), 2);
    // No cells give a mean of 0, not the NaN of 0 / 0.
    EXPECT_EQ(Call("ds_grid_get_mean", {g, 5, 5, 6, 6}).Real(), 0);
    Call("ds_grid_set", {g, 1, 0, Value::Int64(9)});
    // The disk sum skips an int64 cell too, while the region sum includes it: 1 + 9 + 3.
    EXPECT_EQ(Call("ds_grid_get_disk_sum", {g, 1, 0, 1}).Real(), 4);
    EXPECT_EQ(Call("ds_grid_get_sum", {g, 0, 0, 2, 0}).Real(), 13);
    Call("ds_grid_set", {g, 1, 0, "a"});
    EXPECT_NE(ErrorOf([&] { Call("ds_grid_get_sum", {g, 0, 0, 2, 0}); }), "");

    // The first of equal extremes wins: 5 and 5 + 1e-9 compare equal.
    Value m = Grid(3, 1, {1, 5, 5 + 1e-9});
    EXPECT_EQ(Call("ds_grid_get_max", {m, 0, 0, 2, 0}).Real(), 5);
    EXPECT_EQ(Call("ds_grid_get_disk_max", {m, 1, 0, 5}).Real(), 5);
    // The corners are swapped in x, and the search still covers all three cells.
    EXPECT_EQ(Call("ds_grid_get_min", {m, 2, 0, 0, 0}).Real(), 1);
    EXPECT_EQ(Call("ds_grid_get_max", {m, 4, 4, 5, 5}).Kind(), VALUE_UNDEFINED);

    Value mixed = Grid(3, 1, {2, "10", 10});
    console.clear();
    // The string "10" and the number 10 compare equal, so the earlier one wins and the result is a
    // text.
    EXPECT_EQ(Call("ds_grid_get_max", {mixed, 0, 0, 2, 0}).Text(), "10");
    EXPECT_EQ(console, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    console.clear();
    Call("ds_grid_get_disk_min", {mixed, 1, 0, 1});
    EXPECT_EQ(console, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
    // The release forms do the same search without the warning about mixed kinds.
    Setup_SetupDataStructureFunctions(false);
    console.clear();
    Call("ds_grid_get_min", {mixed, 0, 0, 2, 0});
    EXPECT_EQ(console, "");
}

TEST_F(DsGrid, ValueSearch_FirstInColumnOrder) {
    // The two 7s sit at (2,1) and (1,2). The search walks down a column before it moves to the
    // next one.
    Value g = Grid(3, 3, {0, 0, 0, 0, 0, 7, 0, 7, 0});
    EXPECT_EQ(Call("ds_grid_value_exists", {g, 0, 0, 2, 2, 7}).Real(), 1);
    EXPECT_EQ(Call("ds_grid_value_x", {g, 0, 0, 2, 2, 7}).Real(), 1);  // (1,2) comes before (2,1)
    EXPECT_EQ(Call("ds_grid_value_y", {g, 0, 0, 2, 2, 7}).Real(), 2);
    EXPECT_EQ(Call("ds_grid_value_x", {g, 0, 0, 2, 2, 8}).Real(), -1);
    EXPECT_EQ(Call("ds_grid_value_exists", {g, 0, 0, 2, 1, 7}).Real(), 1);
    // A disk of radius 0 looks at its centre cell alone.
    EXPECT_EQ(Call("ds_grid_value_disk_exists", {g, 2, 1, 0, 7}).Real(), 1);
    EXPECT_EQ(Call("ds_grid_value_disk_x", {g, 0, 0, 1, 7}).Real(), -1);
    // The disk around (1,1) reaches both 7s, and the column order again picks (1,2).
    EXPECT_EQ(Call("ds_grid_value_disk_y", {g, 1, 1, 1, 7}).Real(), 2);
}

// ---- shuffle and sort ---------------------------------------------------------------------

TEST_F(DsGrid, Shuffle_KeepsTheCells) {
    std::vector<Value> cells;
    // Strings and numbers are mixed, but all twelve texts differ, so a lost or doubled cell shows
    // up.
    for (int i = 0; i < 12; ++i) cells.push_back(i % 3 == 0 ? Value(std::to_string(i).c_str()) : Value(i));
    Value g = Grid(4, 3, cells);
    const std::string before = Texts(g);
    InitRandom(7);
    Call("ds_grid_shuffle", {g});
    const std::string after = Texts(g);
    // This relies on the fixed seed, since a shuffle may in principle return the order it was
    // given.
    EXPECT_NE(after, before);
    auto sorted = [](std::string s) {
        // Cells may move between rows, so the row separators are turned into commas before the
        // text is split.
        std::replace(s.begin(), s.end(), '|', ',');
        std::vector<std::string> parts;
        size_t start = 0;
        // The loop runs one step past the last character, because the last cell has no comma after
        // it.
        for (size_t i = 0; i <= s.size(); ++i)
            if (i == s.size() || s[i] == ',') parts.push_back(s.substr(start, i - start)), start = i + 1;
        std::sort(parts.begin(), parts.end());
        return parts;
    };
    EXPECT_EQ(sorted(after), sorted(before));
    // Repeatable from the same seed.
    Value h = Grid(4, 3, cells);
    InitRandom(7);
    Call("ds_grid_shuffle", {h});
    EXPECT_EQ(Texts(h), after);
}

TEST_F(DsGrid, Sort_MovesWholeRows) {
    Value g = Grid(2, 4, {3, "c", 1, "a", 4, "d", 2, "b"});
    Call("ds_grid_sort", {g, 0, true});
    EXPECT_EQ(Texts(g), "1,a|2,b|3,c|4,d");
    Call("ds_grid_sort", {g, 1, false});
    EXPECT_EQ(Texts(g), "4,d|3,c|2,b|1,a");
    // The grid has columns 0 and 1 only. The rows are in descending order at this point, so any
    // ascending sort would change them.
    Call("ds_grid_sort", {g, 2, true});
    Call("ds_grid_sort", {g, -1, true});
    EXPECT_EQ(Texts(g), "4,d|3,c|2,b|1,a");
}

// Keys that are no strict order (NaN, undefined, arrays, mixed kinds) leave
// a permutation of the rows and never read outside the grid.
TEST_F(DsGrid, Sort_ToleratesKeysThatDoNotOrder) {
    const int rows = 200;
    Value g = Grid(2, rows);
    // Five kinds of key take turns, 40 rows each. A standard sort has undefined behaviour when the
    // comparison is no strict weak order, and these keys give none.
    for (int y = 0; y < rows; ++y) {
        Value key;
        switch (y % 5) {
        case 0:
            key = Value(std::nan(""));
            break;
        case 1:
            key = Value();
            break;
        case 2:
            key = Value("s");
            break;
        case 3:
            // y % 7 repeats, so there are equal keys among the numbers as well.
            key = Value(double(y % 7));
            break;
        default:
            key = Value::Int64(y);
            break;
        }
        Call("ds_grid_set", {g, 0, y, key});
        // Column 1 carries the original row number, which identifies each row after the sorts.
        Call("ds_grid_set", {g, 1, y, y});
    }
    Call("ds_grid_sort", {g, 0, true});
    Call("ds_grid_sort", {g, 0, false});
    std::vector<int> seen;
    for (int y = 0; y < rows; ++y) seen.push_back(int(Get(g, 1, y).Real()));
    std::sort(seen.begin(), seen.end());
    // Sorted, the row numbers must be 0 to 199 without a gap or a repeat.
    for (int y = 0; y < rows; ++y) ASSERT_EQ(seen[size_t(y)], y);
}

// ---- debug and release forms ---------------------------------------------------------------

TEST_F(DsGrid, ReleaseForms_SkipSilently) {
    Value g = Grid(2, 2, {1, 2, 3, 4});
    Setup_SetupDataStructureFunctions(false);
    console.clear();
    Call("ds_grid_set", {g, 10, 10, 9});
    EXPECT_EQ(Get(g, 10, 10).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Get(g, 1, 1).Real(), 4);
    // In the release forms even a handle to no grid is skipped without an error.
    Call("ds_grid_set", {Value::Ref(DS_TAG_GRID, 5), 0, 0, 9});
    EXPECT_EQ(Get(Value::Ref(DS_TAG_GRID, 5), 0, 0).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(console, "");
    EXPECT_EQ(Texts(g), "1,2|3,4");

    // The direct calls follow the same switch.
    VXRValue r;
    // The direct calls take a plain index. 0 is g, the first grid of this test.
    VXKVL_ds_grid_get(r, 0, 5, 5);
    EXPECT_EQ(KindOf(&r), VALUE_UNDEFINED);
    VXKVL_ds_grid_set(7, 0, 0, r);
    Setup_SetupDataStructureFunctions(true);
    // With the debug forms back on, a missing grid raises an error, while a bad cell in an
    // existing grid, as below, is only logged.
    EXPECT_EQ(ErrorOf([] {
                  VXRValue x;
                  VXKVL_ds_grid_get(x, 7, 0, 0);
              }),
              "Data structure with index does not exist.");
    VXRValue nine(9.0);
    VXKVL_ds_grid_set(0, 1, 0, nine);
    VXKVL_ds_grid_get(r, 0, 1, 0);
    EXPECT_EQ(r.val, 9);
    VXKVL_ds_grid_set(0, -1, 0, nine);
    EXPECT_NE(console.find("Grid 0, index out of bounds writing [-1,0] - size is [2,2]"), std::string::npos);
    VXRValue created;
    VXKVL_ds_grid_create(created, 1, 1);
    // The new index is read from the low 32 bits of the result. Index 0 is taken, so it is 1.
    EXPECT_EQ(int32_t(created.v64), 1);
    EXPECT_EQ(ErrorOf([] {
                  Call("ds_grid_to_mp_grid", {0, 0});
              }),
              "ds_grid_to_mp_grid :: Invalid source or destination grid");
}

// ---- load_csv ----------------------------------------------------------------------------

TEST_F(DsGrid, LoadCsv_FillsAGridOfStrings) {
    // mkdtemp writes the final name into this buffer, so it must be a writable array.
    char tmpl[] = "/tmp/kvgridcsvXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string save = std::string(tmpl) + "/";
    setenv("KELVANE_SAVE_DIR", save.c_str(), 1);
    sysSetIdentifier("kvgridtest");
    SetWorkingDirectory(nullptr);
    InstallGridFileServices();
    // The file holds a byte order mark, both kinds of line end, a quoted field with a comma and
    // doubled quotes, a row too long and a row too short. The temporary stream closes at the end
    // of the statement, so the data is on disk before LoadCSV reads it.
    std::ofstream(save + "table.csv", std::ios::binary) << "\xEF\xBB\xBFname,n\r\n\"x, \"\"y\"\"\",2,extra\nshort\n";
    const int index = LoadCSV("table.csv");
    // A failed load returns -1, which must not be used as a grid index below.
    ASSERT_GE(index, 0);
    Value g = Value::Ref(DS_TAG_GRID, index);
    // The first row sets the width, so "extra" in the second row is dropped.
    EXPECT_EQ(Call("ds_grid_width", {g}).Real(), 2);
    EXPECT_EQ(Call("ds_grid_height", {g}).Real(), 3);
    // The byte order mark is not part of the first field.
    EXPECT_EQ(Get(g, 0, 0).Text(), "name");
    EXPECT_EQ(Get(g, 0, 1).Text(), "x, \"y\"");
    // Fields stay strings even when they look like numbers.
    EXPECT_EQ(Get(g, 1, 1).Text(), "2");
    EXPECT_EQ(Get(g, 0, 2).Text(), "short");
    EXPECT_EQ(Get(g, 1, 2).Kind(), VALUE_REAL);  // missing field: the grid's 0
    EXPECT_EQ(LoadCSV("missing.csv"), -1);
    unsetenv("KELVANE_SAVE_DIR");
    sysSetIdentifier(nullptr);
    std::remove((save + "table.csv").c_str());
    // rmdir removes only an empty directory, so the file has to go first.
    rmdir(tmpl);
}

}  // namespace
