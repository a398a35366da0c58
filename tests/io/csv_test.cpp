// CSV tables: splitting text into rows and fields, and reading CSV files
// through the file layer.
#include "runtime/io/csv.h"

#include <map>
#include <string>

#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"

using namespace filetest;

namespace {
// Keeps what the parser hands over, for checking afterwards. The sizes stay at -1 until Begin is
// called, which tells a parse that never began from an empty table.
struct Table : CSVSink {
    int width = -1, height = -1;
    std::map<std::pair<int, int>, std::string> cells;
    bool Begin(int w, int h) override {
        width = w;
        height = h;
        return true;
    }
    void Cell(int c, int r, const char* t) override { cells[{c, r}] = t; }
};
std::pair<int, int> Key(int c, int r) { return {c, r}; }
// Looking up a cell that was not delivered adds an empty one to the map, so absence is tested with
// cells.count.
std::string At(Table& t, int c, int r) { return t.cells[Key(c, r)]; }
bool Parse(std::string text, Table& t) { return ParseCSV(text.data(), text.size(), t); }
using CSVFiles = FileTest;

}  // namespace

TEST(CSV, QuotesLineEndsAndWidth) {
    Table t;
    // The empty line gives no row, and a doubled quote inside quotes gives one quote.
    ASSERT_TRUE(Parse("a,b\r\n\r\n\"c,\"\"d\",e\r\n", t));
    EXPECT_EQ(t.width, 2);
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(At(t, 0, 0), "a");
    EXPECT_EQ(At(t, 1, 0), "b");
    EXPECT_EQ(At(t, 0, 1), "c,\"d");
    EXPECT_EQ(At(t, 1, 1), "e");
    EXPECT_EQ(t.cells.size(), 4u);

    Table m;  // line ends inside quotes, CR alone, extra fields, no final line end
    // The first row sets the width of 2, so the 3 and 4 of the second row are dropped. The last
    // row delivers just its one cell.
    ASSERT_TRUE(Parse("\xEF\xBB\xBFx,y\r\"multi\nline\",2,3,4\n\n\n5", m));
    EXPECT_EQ(m.width, 2);
    EXPECT_EQ(m.height, 3);
    EXPECT_EQ(At(m, 0, 0), "x");
    EXPECT_EQ(At(m, 0, 1), "multi\nline");
    EXPECT_EQ(At(m, 1, 1), "2");
    EXPECT_EQ(m.cells.count(Key(2, 1)), 0u);
    EXPECT_EQ(At(m, 0, 2), "5");
    EXPECT_EQ(m.cells.count(Key(1, 2)), 0u);

    Table e;
    EXPECT_FALSE(Parse("\r\n\n\r", e));
    EXPECT_FALSE(Parse("", e));
    EXPECT_FALSE(Parse("\xEF\xBB\xBF", e));
    EXPECT_EQ(e.width, -1);
}

TEST_F(CSVFiles, FromFiles) {
    WriteAll(game + "t.csv", "p,q\n1,2\n");
    Table t;
    EXPECT_TRUE(ReadCSVFile("t.csv", t));
    EXPECT_EQ(t.height, 2);
    EXPECT_EQ(At(t, 1, 1), "2");
    Table missing;
    EXPECT_FALSE(ReadCSVFile("none.csv", missing));
}
