// The smart-text scripts and the Bible table in the running program: the
// initialiser's user event 0 builds bible_verses and bible_book_map (again
// at every build, with one map alive), and the scripts called by name give
// the expansions, labels, reading lists and references, raising the
// runtime's errors where the calculations stop. The compiled code also runs
// under the collector's stress mode (runtime/kvl/kvl.h: label gcstress).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/kvl/kvl.h"
#include "tests/support/tavrin_harness.h"

namespace {

using apptest::TavrinHarness;
using kvtest::OwnedValue;
using testing::HasSubstr;

class SmartCodes : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(h.Start()); }

    double Object(const char* name) {
        const OwnedValue index = h.CallBuiltin("asset_get_index", {name});
        return INT32_RValue(&index.v);
    }
    // A new instance of `object`; its id.
    double Create(const char* object) {
        const OwnedValue id = h.CallBuiltin("instance_create_depth", {0, 0, 0, Object(object)});
        return INT32_RValue(&id.v);
    }
    CInstance* Instance(double id) { return CInstance::Find(int(id)); }
    void SetVar(double id, const char* name, const OwnedValue& value) {
        h.CallBuiltin("variable_instance_set", {id, name, value});
    }
    OwnedValue Var(double id, const char* name) { return h.CallBuiltin("variable_instance_get", {id, name}); }
    // The script `name` run with the instance as self.
    OwnedValue CallAs(double id, const char* name, std::vector<OwnedValue> args) {
        const int index = gamedata::Script_Find(name);
        EXPECT_GE(index, 0) << name;
        std::vector<RValue> values;
        for (OwnedValue& a : args) values.push_back(a.v);
        OwnedValue result;
        CInstance* self = Instance(id);
        gamedata::Script_Perform(VX_SCRIPT_INDEX_BASE + index, self, self, int(values.size()), &result.v,
                                 values.data());
        result.Root();
        return result;
    }
    // The initialiser's user event 0, run on a new instance.
    void BuildTable() {
        const double id = Create("ob_globals");
        gamedata::Perform_Event(Instance(id), Instance(id), 7, 10);
    }
    int MapCount() {
        int n = 0;
        for (int i = 0; i < 256; ++i) n += h.CallBuiltin("ds_exists", {i, ds_type_map}).Real() != 0;
        return n;
    }
    std::string Expand(const std::string& text, double n, bool onlyFirst = false) {
        return h.CallScript("sc_assignment_generator_filter_text", {text, n, OwnedValue::Bool(onlyFirst)}).Text();
    }
    std::string Row(const OwnedValue& table, int r) {
        const RValue& row = table.v.pRefArray->m_Array[r];
        std::string out = RValueText(&row.pRefArray->m_Array[0]);
        for (int i = 1; i < 4; ++i) out += "," + std::to_string(int(row.pRefArray->m_Array[i].val));
        return out;
    }

    TavrinHarness h;
};

TEST_F(SmartCodes, UserEventZeroBuildsTheTableAndEachBuildLeavesOneMap) {
    // The initialiser's create event ends with its user event 0: the table
    // is there from the start, and each build replaces its map.
    ASSERT_EQ(h.Global("bible_verses").Kind(), uint32_t(VALUE_ARRAY)) << "built at start";
    const int mapsBefore = MapCount();
    BuildTable();
    EXPECT_EQ(MapCount(), mapsBefore);
    const OwnedValue verses = h.Global("bible_verses");
    ASSERT_EQ(verses.Kind(), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(verses.v.pRefArray->length, 1189);
    EXPECT_EQ(Row(verses, 0), "Genesis,1,31,31");
    EXPECT_EQ(Row(verses, 594), "Psalms,117,2,15870");
    EXPECT_EQ(Row(verses, 596), "Psalms,119,176,16075");
    EXPECT_EQ(Row(verses, 928), "Malachi,4,6,23145");
    EXPECT_EQ(Row(verses, 929), "Matthew,1,25,23170");
    EXPECT_EQ(Row(verses, 1167), "Revelation,1,20,30718");
    EXPECT_EQ(Row(verses, 1188), "Revelation,22,21,31102");
    double total = 0;
    for (int r = 0; r < 1189; ++r) {
        const RValue* row = verses.v.pRefArray->m_Array[r].pRefArray->m_Array;
        total += row[2].val;
        ASSERT_EQ(row[3].val, total) << r;
    }

    const OwnedValue map = h.Global("bible_book_map");
    EXPECT_EQ(h.CallBuiltin("ds_map_size", {map}).Real(), 66);
    for (auto [book, row] : std::vector<std::pair<const char*, double>>{
             {"Genesis", 0}, {"Exodus", 50}, {"Psalms", 478}, {"Malachi", 925}, {"Matthew", 929}, {"Revelation", 1167}})
        EXPECT_EQ(h.CallBuiltin("ds_map_find_value", {map, book}).Real(), row) << book;
    for (const char* missing : {"Psalm", "1Samuel", "genesis"})
        EXPECT_EQ(h.CallBuiltin("ds_map_find_value", {map, missing}).Kind(), uint32_t(VALUE_UNDEFINED)) << missing;
    // Every book's value is its chapter 1, the row after another book's last.
    for (int r = 1; r < 1189; ++r) {
        const RValue* row = verses.v.pRefArray->m_Array[r].pRefArray->m_Array;
        if (row[1].val != 1) continue;
        EXPECT_EQ(h.CallBuiltin("ds_map_find_value", {map, RValueText(&row[0])}).Real(), r);
    }

    // The rows are kept as text, to compare with the next build's table.
    std::vector<std::string> rows;
    for (int r = 0; r < 1189; ++r) rows.push_back(Row(verses, r));
    const void* oldTable = verses.v.pRefArray;
    BuildTable();
    EXPECT_EQ(MapCount(), mapsBefore);
    const OwnedValue again = h.Global("bible_verses");
    EXPECT_NE(static_cast<const void*>(again.v.pRefArray), oldTable);
    for (int r = 0; r < 1189; ++r) ASSERT_EQ(Row(again, r), rows[r]);
    EXPECT_EQ(h.CallBuiltin("ds_map_find_value", {h.Global("bible_book_map"), "Psalms"}).Real(), 478);
}

TEST_F(SmartCodes, ScriptsGiveTheExpansionsLabelsAndReferences) {
    struct Case {
        const char* text;
        double n;
        bool onlyFirst;
        const char* result;
    } cases[] = {
        {"Assignment <basic,1,n,1>", 3, false, "Assignment 3"},
        {"<basic,1,A,1>", 2, false, "B"},
        {"<basic,1,I,1>", 4, false, "IV"},
        {"<loop,1,n,a,2>", 5, false, "3a"},
        {"<loop,1,n,repeat,2>", 4, false, "2"},
        {"<loop,1,n,loop,2>", 4, false, "2"},
        {"<loop,1,n,loop,0>", 4, false, "<loop,1,n,loop,0>"},
        {"<range,1,10>", 3, false, "21-30"},
        {"<Basic,1,n,1> <basic,-1,n,1> <basic,,n,1>", 1, false, "<Basic,1,n,1> <basic,-1,n,1> <basic,,n,1>"},
        {"a<basic,1,x,1>b", 1, false, "ab"},
        {"a < b <basic,1,n,1>", 1, false, "a < b 1"},
        {"<basic,1,n,1> and <basic,1,n,1>", 2, true, "2 and <basic,1,n,1>"},
        {"<basic,1,n,1> and <basic,1,n,1>", 2, false, "2 and 2"},
        {"<basic,<basic,1,n,1>,n,1>", 1, false, "<basic,1,n,1>"},
        {"no codes > here", 7, false, "no codes > here"},
        {"", 1, false, ""},
        // No smart-text or generator editor: a bible code stays.
        {"<bible,Genesis,1,Revelation,22,-1,10>", 1, false, "<bible,Genesis,1,Revelation,22,-1,10>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(c.text, c.n, c.onlyFirst), c.result) << c.text << " " << c.n;

    struct Label {
        const char* style;
        double value;
        const char* label;
    } labels[] = {
        {"n", 14, "14"},    {"n", 2.5, "2.50"},   {"a", 27, "ba"},      {"A", 676, "ZZ"},  {"a", 677, "{a"},
        {"a", 0, "`"},      {"i", 1994, "mcmxciv"}, {"I", 3999, "MMMCMXCIX"}, {"I", 4001, "?I"}, {"I", 12.5, "X"},
        {"I", -5, ""},      {"N", 1, ""},         {"", 1, ""},          {"nn", 1, ""},
    };
    for (const Label& l : labels)
        EXPECT_EQ(h.CallScript("sc_sequential", {l.style, l.value}).Text(), l.label) << l.style << " " << l.value;
    EXPECT_EQ(h.CallScript("sc_sequential", {1, 1}).Text(), "");  // a style that is no text

    struct Ref {
        std::vector<OwnedValue> args;
        const char* text;
    } refs[] = {
        {{"Genesis", "1", -1, "Genesis", "1", -1}, "Genesis 1"},
        {{"Genesis", "1", -1, "Genesis", "3", -1}, "Genesis 1-3"},
        {{"Genesis", "2", -1, "Genesis", "1", -1}, "Genesis 2-1"},
        {{"Genesis", "50", -1, "Exodus", "2", -1}, "Genesis 50 to Exodus 2"},
        {{"Genesis", "1", "1", "Genesis", "1", "1"}, "Genesis 1:1"},
        {{"Genesis", "1", "1", "Genesis", "1", "10"}, "Genesis 1:1-10"},
        {{"Genesis", "1", "31", "Genesis", "2", "9"}, "Genesis 1:31-2:9"},
        {{"Revelation", "22", "16", "Genesis", "1", "9"}, "Revelation 22:16 to Genesis 1:9"},
        {{"genesis", "1", "-1", "Genesis", "1", "-1"}, "genesis 1 to Genesis 1"},
    };
    for (Ref& r : refs) EXPECT_EQ(h.CallScript("sc_bible_ref", r.args).Text(), r.text) << r.text;
    EXPECT_EQ(kvtest::ErrorOf([&] { h.CallScript("sc_bible_ref", {"Genesis", 1, "1", "Genesis", "1", "2"}); }),
              "unable to add a number to string");
}

TEST_F(SmartCodes, BibleCodesReadTheSmartTextListFirstThenTheGeneratorsFill) {
    const std::string code = "bible,Genesis,1,Revelation,22,-1,10";
    const std::string text = "Read <" + code + ">";
    const double generator = Create("ob_assignment_generator");
    SetVar(generator, "bible_list", OwnedValue::Array({}));
    // No preview: the count is 0, so the fill leaves the key alone.
    EXPECT_EQ(Expand(text, 1), text);
    EXPECT_THAT(Var(generator, "bible_list").Texts(), testing::ElementsAre(code));

    const double preview = Create("ob_assignment_generator_preview");
    SetVar(preview, "item_count", 3);
    // The generator's list is keyed by the code already: kept, even short.
    EXPECT_EQ(Expand(text, 1), text);
    SetVar(generator, "bible_list", OwnedValue::Array({}));
    EXPECT_EQ(Expand(text, 1), "Read Genesis 1:1-10");
    EXPECT_EQ(Expand(text, 3), "Read Genesis 1:21-30");
    EXPECT_EQ(Expand(text, 4), text);
    EXPECT_THAT(Var(generator, "bible_list").Texts(),
                testing::ElementsAre(code, "Genesis 1:1-10", "Genesis 1:11-20", "Genesis 1:21-30"));

    // A smart-text editor keyed by the code serves it, and the generator's
    // list is left as it is.
    const double editor = Create("ob_smart_text");
    SetVar(editor, "bible_list", OwnedValue::Array({code, "first", "second"}));
    EXPECT_EQ(Expand(text, 2), "Read second");
    EXPECT_EQ(Expand(text, 3), text);
    EXPECT_EQ(Var(generator, "bible_list").Texts().size(), 4u);
    // Another code: the generator's list is rebuilt for it.
    EXPECT_EQ(Expand("<bible,Genesis,49,x,x,2,-1>", 2), "<bible,Genesis,49,x,x,2,-1>");  // fields 2, 4: digits
    EXPECT_EQ(Expand("<bible,Genesis,49,x,1,2,-1>", 2), "Exodus 1-2");
    EXPECT_EQ(Var(generator, "bible_list").Texts().front(), "bible,Genesis,49,x,1,2,-1");
    // A fill stopped by an error leaves the code as it is, and nothing is raised.
    EXPECT_EQ(Expand("<bible,Genesys,1,Revelation,22,1,-1>", 1), "<bible,Genesys,1,Revelation,22,1,-1>");
    EXPECT_THAT(Var(generator, "bible_list").Texts(), testing::ElementsAre("bible,Genesys,1,Revelation,22,1,-1"));
}

TEST_F(SmartCodes, TheFillRebuildsTheCallersListAndRaisesWhereItStops) {
    const double editor = Create("ob_smart_text");
    auto fields = [](std::initializer_list<OwnedValue> f) { return OwnedValue::Array(f); };
    auto fill = [&](const OwnedValue& f) {
        return kvtest::ErrorOf([&] { CallAs(editor, "sc_bible_list_fill", {f}); });
    };
    // No preview: no readings, no error.
    EXPECT_EQ(fill(fields({"bible", "Genesis", "1", "Revelation", "22", "-1", "-1"})), "");
    EXPECT_THAT(Var(editor, "bible_list").Texts(), testing::ElementsAre("bible,Genesis,1,Revelation,22,-1,-1"));

    const double preview = Create("ob_assignment_generator_preview");
    SetVar(preview, "item_count", 3);
    EXPECT_EQ(fill(fields({"bible", "Malachi", "4", "Matthew", "2", "-1", "-1"})), "");
    EXPECT_THAT(Var(editor, "bible_list").Texts(),
                testing::ElementsAre("bible,Malachi,4,Matthew,2,-1,-1", "Malachi 4:1 to Matthew 1:12",
                                     "Matthew 1:13-2:5", "Matthew 2:6-23"));
    EXPECT_EQ(fill(fields({"bible", "Revelation", "21", "x", "x", "3", "-1"})), "");
    EXPECT_THAT(Var(editor, "bible_list").Texts(),
                testing::ElementsAre("bible,Revelation,21,x,x,3,-1", "Revelation 21 to Genesis 1", "Genesis 2-4",
                                     "Genesis 5-7"));

    struct Stop {
        OwnedValue fields;
        const char* error;
        std::vector<std::string> list;
    } stops[] = {
        {fields({"bible", "Psalm", "1", "Psalms", "2", "-1", "-1"}), "invalid type for",
         {"bible,Psalm,1,Psalms,2,-1,-1"}},
        {fields({"bible", "Genesis", "x", "Genesis", "2", "1", "-1"}), "unable to convert string \"x\" to number",
         {"bible,Genesis,x,Genesis,2,1,-1"}},
        {fields({"bible", "Genesis", "1"}), "index out of bounds request 5 maximum size is 3", {"bible,Genesis,1"}},
        {fields({"bible", "Genesis", "0", "Genesis", "2", "1", "-1"}), "index out of bounds request -1",
         {"bible,Genesis,0,Genesis,2,1,-1"}},
        {OwnedValue("bible,Genesis"), "trying to index variable that is not an array", {""}},
    };
    for (Stop& s : stops) {
        EXPECT_THAT(fill(s.fields), HasSubstr(s.error)) << s.error;
        EXPECT_EQ(Var(editor, "bible_list").Texts(), s.list) << s.error;
    }
    // A field that is no text stops the key's joining: the list stays.
    EXPECT_EQ(fill(fields({"bible", 1})), "unable to add a number to string");
    EXPECT_EQ(Var(editor, "bible_list").Texts(), std::vector<std::string>{""});
}

}  // namespace
