// The readers of the account's record files over their bytes: the course
// row layouts, damaged rows passed over with the rows after them closing up,
// "main" by position, events, chores, the side-panel lists and generator
// states; and tables written as objects numbered from 0.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "app/records/record_files.h"

namespace {

using tavrin::Cell;
using tavrin::Row;

// Renders one cell for comparison: a number cut down to an int, a text in single quotes, and "-"
// for a cell holding neither. The quotes keep the number 5 and the text '5' apart. Fractions are
// lost here (1.5 would print as 1), so compare those directly rather than through this helper.
std::string Num(const Cell& c) {
    if (const double* d = std::get_if<double>(&c)) return std::to_string(int(*d));
    if (const std::string* s = std::get_if<std::string>(&c)) return "'" + *s + "'";
    return "-";
}

// Joins the cells with single spaces, so one string comparison checks a row's length, order and
// kinds together. A row without cells gives an empty string.
std::string Cells(const Row& r) {
    std::string out;
    for (const Cell& c : r) out += (out.empty() ? "" : " ") + Num(c);
    return out;
}

TEST(AccountFileTables, WrittenAsObjectsNumberedFromZero) {
    tavrin::FileWriter w;
    // The two rows differ in length on purpose, since each is written with just the cells it has.
    w.Stamp(20245).AddTable("content", {{1.0, "a"}, {true}}).AddTable("none", {});
    w.AddObject("settings", {{"main", {std::string("x")}}});
    // The whole text is compared, so the order of the keys counts too: they appear in the order of
    // the calls above. Whole numbers keep their ".0", booleans stay true or false, and a table
    // without rows is written as {} and not as [].
    EXPECT_EQ(w.Text(), R"({"sync_time":[20245.0],"content":{"0":[1.0,"a"],"1":[true]},"none":{},)"
                        R"("settings":{"main":["x"]}})");
    const tavrin::FileReader r(w.Text());
    ASSERT_TRUE(r.Object("content"));
    EXPECT_EQ(r.Object("content")->Size(), 2u);
    // An empty table is still found as a table of size 0, which differs from a key that holds no
    // table.
    EXPECT_EQ(r.Object("none")->Size(), 0u);
    EXPECT_FALSE(r.Object("sync_time"));  // a list is no table
    EXPECT_FALSE(r.List("content"));
}

TEST(CourseFileRead, RowLayoutsByTheirLength) {
    // The seven columns, 0 to 6, that every layout below begins with. The rows are then 9, 10, 11,
    // 12 or 14 elements long, and the length decides what the later elements mean. In the
    // 9-element row "s" directly follows column 6, so column 7 is filled with 0 and "s" moves to
    // column 8.
    const std::string base = R"("A","d",30,46000,2,"T",-1)";
    struct Case {
        std::string row;
        std::string cells;
    } cases[] = {
        {base + R"(,"s",80)", "'A' 'd' 30 46000 2 'T' -1 0 's' 80 - 0 0"},
        {base + R"(,15,"s",80)", "'A' 'd' 30 46000 2 'T' -1 15 's' 80 - 0 0"},
        {base + R"(,15,"s",80,"K")", "'A' 'd' 30 46000 2 'T' -1 15 's' 80 'K' 0 0"},
        {base + R"(,15,"s",80,"K",46001)", "'A' 'd' 30 46000 2 'T' -1 15 's' 80 'K' 46001 - -"},
        {base + R"(,15,"s",80,"K",46001,600,660)", "'A' 'd' 30 46000 2 'T' -1 15 's' 80 'K' 46001 600 660"},
        // Unplanned columns written as null stay missing.
        {base + R"(,15,"s",80,"K",0,null,null)", "'A' 'd' 30 46000 2 'T' -1 15 's' 80 'K' 0 - -"},
    };
    // Each row stands alone under "0", so a failure points to its layout and not to a neighbouring
    // row.
    for (const Case& c : cases) {
        const tavrin::CourseRead read = tavrin::ReadCourse(R"({"content":{"0":[)" + c.row + "]}}");
        ASSERT_TRUE(read.content) << c.row;
        ASSERT_EQ(read.content->rows.size(), 1u) << c.row;
        EXPECT_EQ(Cells(read.content->rows[0]), c.cells) << c.row;
    }
    // The dashboard's reader takes columns 0 to 13 whatever the length.
    const tavrin::CourseRead full = tavrin::ReadCourse(R"({"content":{"0":[)" + base + R"(,15,"s",80,"K"]}})", true);
    // The same 11-element row as in the cases above, which ended there in "0 0" with 13 cells.
    // With the second argument true it has 14 cells, and those past its end are missing instead of
    // 0.
    EXPECT_EQ(Cells(full.content->rows[0]), "'A' 'd' 30 46000 2 'T' -1 15 's' 80 'K' - - -");
}

TEST(CourseFileRead, DamagedRowsArePassedOverAndTheRestCloseUp) {
    // A valid row in the 9-element layout. The bad rows below are cut or altered forms of a valid
    // one, each with a single fault.
    const std::string good = R"(["A","d",30,46000,2,"T",-1,"s",80])";
    const tavrin::CourseRead read =
        tavrin::ReadCourse(R"({"content":{"0":)" + good + R"(,"1":["A","d",30,46000,2,"T",-1,"s"],)" +  // too short
                           R"("3":["A","d",30,"soon",2,"T",-1,"s",80],)" +                              // a text date
                           R"("4":)" + good + R"(,"5":"row",)" +                                        // no list
                           R"("2":["A","d",30,46000,2,"T",-1,15,"s","x"]}})");                          // a text grade
    // Stops the test here if there is no table, because the checks below dereference it.
    ASSERT_TRUE(read.content);
    // Six keys: "0" to "5" looked up; "5" is no list, so counts as missing.
    EXPECT_EQ(read.content->rows.size(), 2u);
    // Only "5" is counted. The rows under "1", "2" and "3" were found but refused for their length
    // or kinds, and they leave no trace in this number.
    EXPECT_EQ(read.content->missingKeys, 1u);
}

// The elements of "main" have no names in the file, so each field depends on its index alone. An
// element of the wrong kind or past the end leaves its own field empty and does not spoil the
// others.
TEST(CourseFileRead, MainByPositionAndKind) {
    const tavrin::CourseRead seven = tavrin::ReadCourse(R"({"settings":{"main":["N","D",1,2,-1,-1,"x"]}})");
    ASSERT_TRUE(seven.main);
    EXPECT_EQ(std::get<std::string>(seven.main->name), "N");
    EXPECT_EQ(seven.main->perDay, -1);
    // The schedule type can hold a number or a text: here it is -1, while the ten-element list
    // below has "manual" in the same place.
    EXPECT_EQ(std::get<double>(seven.main->scheduleType), -1);
    // Element 6 is present but is the text "x", so the field stays empty. The two checks after it
    // concern elements past the end of the seven.
    EXPECT_FALSE(seven.main->daysBack);
    EXPECT_FALSE(seven.main->weekdays);
    EXPECT_FALSE(seven.main->startTime);
    // Ten elements, where 7, 8 and 9 are the weekdays, the start time and the end time. The number
    // 3 as the name and the text "late" as the end time are of the wrong kind.
    const tavrin::CourseRead ten =
        tavrin::ReadCourse(R"({"share":[false],"settings":{"main":[3,"D",1,2,1,"manual",2,"W",500,"late"]}})");
    EXPECT_EQ(ten.share, 0);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ten.main->name));
    EXPECT_EQ(ten.main->weekdays, "W");
    EXPECT_EQ(ten.main->startTime, 500);
    EXPECT_FALSE(ten.main->endTime);
    // Not an object, or "settings" without "main".
    EXPECT_FALSE(tavrin::ReadCourse("").isObject);
    EXPECT_FALSE(tavrin::ReadCourse("[1]").isObject);
    // "settings" being there and "main" being there are reported separately. A "content" that is a
    // list gives no table, yet the file still counts as an object.
    const tavrin::CourseRead bare = tavrin::ReadCourse(R"({"settings":{},"content":[]})");
    EXPECT_TRUE(bare.isObject && bare.hasSettings && !bare.main && !bare.content);
}

TEST(EventsFileRead, GroupsRowsAndShare) {
    // "share" has one element, which goes to the neutral group, so the impactful group's value is
    // absent rather than 0. Three keys in the table mean that "0", "1" and "2" are looked up.
    const tavrin::EventsRead read = tavrin::ReadEvents(
        R"({"share":[true],"neutral_events":{"0":[1,1,600,660,"T","D",7,true],"1":[1,1,600,660,"T"],)"
        R"("3":[2,2,0,1439,5,"D",7,false]},"impactful_events":[]})");
    EXPECT_EQ(read.shareNeutral, 1);
    EXPECT_FALSE(read.shareImpactful);
    EXPECT_FALSE(read.impactful);  // a list is no table
    ASSERT_TRUE(read.neutral);
    // Keys "0", "1" and "3": "2" is missing and "3" is not looked up; "1" is
    // short, its missing values absent.
    EXPECT_EQ(read.neutral->missingKeys, 1u);
    ASSERT_EQ(read.neutral->rows.size(), 2u);
    EXPECT_EQ(Cells(read.neutral->rows[0]), "1 1 600 660 'T' 'D' 7 1");
    // Unlike a short course row, this five-element row is kept, because its four leading numbers
    // are there.
    EXPECT_EQ(Cells(read.neutral->rows[1]), "1 1 600 660 'T' - - -");
    // The list under "impactful_events" is enough to set this, although the neutral table was
    // read.
    EXPECT_TRUE(read.damaged);
    // Titles and descriptions as stored: the script takes their texts.
    const tavrin::EventsRead titles = tavrin::ReadEvents(R"({"neutral_events":{"0":[1,1,600,660,5,null,0,0]}})");
    // The number 5 as a title stays a number, without quotes in this rendering, and the null
    // description is a missing cell. Neither counts as damage.
    EXPECT_EQ(Cells(titles.neutral->rows[0]), "1 1 600 660 5 - 0 0");
    EXPECT_FALSE(titles.damaged);
    EXPECT_FALSE(tavrin::ReadEvents("garbage").neutral);
    // A table of another kind leaves the other group whole.
    const tavrin::EventsRead half =
        tavrin::ReadEvents(R"({"impactful_events":[1],"neutral_events":{"0":[1,1,600,660,"T","D",0,false]}})");
    EXPECT_TRUE(half.damaged);
    EXPECT_FALSE(half.impactful);
    ASSERT_TRUE(half.neutral);
    EXPECT_EQ(half.neutral->rows.size(), 1u);
}

// The reports of the events reader: a text that is no object lacks both
// tables; a missing row key is reported once, a row passed over for its kinds
// is not; a decoder failure is reported alone.
TEST(EventsFileRead, ReportsByGroupInTheReadersOrder) {
    const std::vector<std::string> groups = {"impactful_events", "neutral_events"};
    // Joins the reports with "; " so that their number and order are checked in one comparison.
    const auto reports = [&](const std::string& text, bool own) {
        std::string out;
        for (const std::string& r : tavrin::EventsReports(tavrin::ReadEvents(text), own, groups))
            out += (out.empty() ? "" : "; ") + r;
        return out;
    };
    EXPECT_EQ(reports("", true), "impactful_events load main; neutral_events load main");
    EXPECT_EQ(reports(R"({"impactful_events":"x","neutral_events":{}})", false), "impactful_events load main");
    // The impactful table has one key, so "0" is looked up and not found, which gives the report.
    // The neutral table has its "0", but the row begins with a text and is passed over silently.
    EXPECT_EQ(reports(R"({"impactful_events":{"1":[1,1,0,0]},"neutral_events":{"0":["x",1,0,0]}})", true),
              "impactful_events load event");
    // The flag is set by hand, as a real decoder failure needs an enormous text. This read has no
    // tables either, which would otherwise give a "load main" report for each group; the failure
    // replaces them.
    tavrin::EventsRead failed;
    failed.failed = true;
    EXPECT_EQ(tavrin::EventsReports(failed, true, groups), std::vector<std::string>{"failed calendar load event"});
    EXPECT_EQ(tavrin::EventsReports(failed, false, groups),
              std::vector<std::string>{"failed teacher calendar load event"});
}

// data_file.h F6 through every reader: another kind under a key it takes, a
// row it passes over, or an element of a kind it does not take is damage; a
// null element, a missing key or a key no reader takes is none.
TEST(AccountFileDamage, ValuesTheReaderCannotUseAreDamage) {
    // Valid rows, one for each kind of table. The cases use them whole where a file should pass,
    // or write out a variant with one element changed, so the expected damage has a single cause.
    const std::string event = "[1,1,600,660,\"T\",\"D\",7,false]";
    const std::string chore = R"(["C",5,"L",false,46000,-1,"before",540,"daily","W","M","X"])";
    const std::string course = R"(["A","d",30,46000,2,"T",-1,"s",80])";
    const std::string tier = R"(["N","D","T",30,1])";
    const struct {
        const char* reader;
        std::string text;
        bool damaged;
    } cases[] = {
        {"events", R"({"sync_time":[1],"share":[1,0],"neutral_events":{"0":)" + event + "}}", false},
        {"events", R"({"neutral_events":{"0":[1,1,600,660,null,null,null,null]},"extra":"x"})", false},
        {"events", R"({"share":"yes","neutral_events":{}})", true},
        {"events", R"({"share":[1,"no"]})", true},
        {"events", R"({"sync_time":{"0":[1]}})", true},
        {"events", R"({"neutral_events":{"0":[1,1,600,660,["T"],"D",7,false]}})", true},
        {"events", R"({"neutral_events":{"0":[1,1,600]}})", true},
        {"events", R"({"neutral_events":{"0":)" + event + R"(,"1":"row"}})", true},
        {"chores", R"({"share":[1],"content":{"0":)" + chore + "}}", false},
        {"chores", R"({"content":{"0":["C",5,3,false,46000,-1,"before",540,"daily","W","M","X"]}})", true},
        {"chores", R"({"content":{"0":["C",5,"L",false,46000,-1,{},540,"daily","W","M","X"]}})", true},
        {"course", R"({"share":[1],"content":{"0":)" + course + R"(},"settings":{"main":["K","",1,2,1,"m",2]}})",
         false},
        {"course", R"({"content":{"0":["A","d",30,"soon",2,"T",-1,"s",80]}})", true},
        {"course", R"({"settings":{"main":"K"}})", true},
        {"course", R"({"settings":{"main":[3,"",1,2,1,"m",2]}})", true},
        {"panel", R"({"order":["k",5],"colors":[1,null],"bars":[false],"visible":[1],"name":["A"]})", false},
        {"panel", R"({"order":["k"],"colors":["red"]})", true},
        {"panel", R"({"order":[["k"]]})", true},
        {"panel", R"({"order":"k"})", true},
        {"generator", R"({"tiers":{"0":)" + tier + R"(},"indent":[0,1],"sizes":[1,2,false]})", false},
        {"generator", R"({"tiers":{"0":["N","D","T","thirty",1]}})", true},
        {"generator", R"({"indent":[0,"x"]})", true},
        {"generator", R"({"sizes":[1,2]})", true},
        {"view", R"({"view":["rm_year",1,46000,46000],"day":["normal"],"year":["work",1]})", false},
        {"view", R"({"view":["rm_year","7"]})", true},
        {"view", R"({"day":"normal"})", true},
    };
    for (const auto& c : cases) {
        const std::string reader = c.reader;
        // The panel reader returns no damage flag here, so its decode check is negated instead.
        // The last branch takes every name not matched before it, so a misspelt reader name in a
        // case would silently run the view reader.
        const bool damaged = reader == "events"      ? tavrin::ReadEvents(c.text).damaged
                             : reader == "chores"    ? tavrin::ReadChores(c.text).damaged
                             : reader == "course"    ? tavrin::ReadCourse(c.text).damaged
                             : reader == "panel"     ? !tavrin::PanelFileDecodes(c.text)
                             : reader == "generator" ? tavrin::ReadGenerator(c.text).damaged
                                                     : tavrin::ReadView(c.text).damaged;
        EXPECT_EQ(damaged, c.damaged) << c.reader << " " << c.text;
    }
}

TEST(ChoresFileRead, RowsOfTwelveWithNumbersWhereNumbersBelong) {
    const std::string row = R"(["C",5,"L",false,46000,-1,"before",540,"daily","W","M","X"])";
    // All four keys are looked up. "1" has eleven elements instead of twelve and "3" has the text
    // "5" where a number belongs, so only "0" and "2" remain.
    const tavrin::ChoresRead read = tavrin::ReadChores(
        R"({"share":[false],"content":{"0":)" + row + R"(,"2":)" + row +
        R"(,"1":["C",5,"L",false,46000,-1,"before",540,"daily","W","M"],"3":["C","5","L",false,46000,-1,"b",540,"d","W","M","X"]}})");
    EXPECT_EQ(read.share, 0);
    ASSERT_TRUE(read.content);
    EXPECT_EQ(read.content->rows.size(), 2u);
    EXPECT_EQ(Cells(read.content->rows[0]), "'C' 5 'L' 0 46000 -1 'before' 540 'daily' 'W' 'M' 'X'");
    const tavrin::ChoresRead lists =
        tavrin::ReadChores(R"({"content":{"0":["C",5,3,false,46000,-1,"before",540,"daily",true,"M",null]}})");
    // A wrong kind in a text column (3, true or null here) only empties that cell and the row
    // stays, whereas a wrong kind in a number column drops the whole row.
    EXPECT_EQ(Cells(lists.content->rows[0]), "'C' 5 - 0 46000 -1 'before' 540 'daily' - 'M' -");
    EXPECT_FALSE(tavrin::ReadChores("[1,2]").content);
}

TEST(PanelFileRead, OrderAndItsListsByKind) {
    // Without a list under "order" nothing is returned, whatever the other lists hold.
    EXPECT_FALSE(tavrin::ReadPanel(R"({"colors":[1]})"));
    EXPECT_FALSE(tavrin::ReadPanel(R"({"order":"c1"})"));
    const std::optional<tavrin::PanelRead> read = tavrin::ReadPanel(
        R"({"order":["c1",5,null],"colors":[255,"red"],"bars":[true,false,1],"visible":[1],"name":["A",3]})");
    ASSERT_TRUE(read);
    EXPECT_EQ(Cells(read->order), "'c1' 5 -");
    // The unusable "red" keeps its place as an empty element, so the later positions do not shift.
    ASSERT_EQ(read->colors.size(), 2u);
    EXPECT_EQ(read->colors[0], 255);
    EXPECT_FALSE(read->colors[1]);
    EXPECT_EQ(read->bars[0], 1);
    EXPECT_EQ(read->bars[1], 0);
    EXPECT_EQ(read->visible.size(), 1u);
    EXPECT_EQ(read->names[0], "A");
    EXPECT_FALSE(read->names[1]);
    // An empty order is a valid result and differs from the missing one above.
    EXPECT_TRUE(tavrin::ReadPanel(R"({"order":[]})")->order.empty());
}

TEST(GeneratorStateRead, TiersIndentAndSizes) {
    // Two keys mean that "0" and "1" are looked up, so the tier under "2" is never reached.
    const tavrin::GeneratorRead read = tavrin::ReadGenerator(
        R"({"tiers":{"0":["N","D","T",30,1],"2":["N","D",5,30,1]},"indent":[0,"x",1],"sizes":[2,12,true]})");
    ASSERT_TRUE(read.tiers);
    ASSERT_EQ(read.tiers->size(), 2u);  // "0" and "1" looked up
    EXPECT_EQ((*read.tiers)[0]->name, "N");
    EXPECT_EQ((*read.tiers)[0]->time, 30);
    // The missing tier keeps an empty slot, unlike course rows, which close up. Check a slot
    // before using it.
    EXPECT_FALSE((*read.tiers)[1]);
    ASSERT_TRUE(read.indent);
    EXPECT_EQ(read.indent->size(), 3u);
    EXPECT_FALSE((*read.indent)[1]);
    ASSERT_TRUE(read.sizes);
    // The count is element 1 and the collapse flag element 2, with true read as 1.
    EXPECT_EQ(read.sizes->count, 12);
    EXPECT_EQ(read.sizes->collapse, 1);
    // The sizes are taken together or not at all: two elements are too few, and 1e999 in the next
    // check is beyond the range of a double.
    EXPECT_FALSE(tavrin::ReadGenerator(R"({"sizes":[2,12]})").sizes);
    EXPECT_FALSE(tavrin::ReadGenerator(R"({"sizes":[2,12,1e999]})").sizes);
    const tavrin::GeneratorRead none = tavrin::ReadGenerator("");
    EXPECT_TRUE(!none.tiers && !none.indent && !none.sizes);
}

}  // namespace
