// The settings files' shape and readers: the written text against Python's
// json and the runtime's own json_encode form, reading that never fails
// (damaged, cut and wrong-kind files hold nothing), the preferences
// file's outer form and older layouts, and the order of a backup.
#include "app/records/record_files.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <string>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "app/records/text_cipher.h"
#include "tests/support/python_oracle.h"

namespace {

using tavrin::FileList;
using tavrin::FileReader;
using tavrin::FileWriter;

TEST(RecordFiles, WrittenTextIsTheEncodersForm) {
    FileWriter w;
    w.Stamp(20245).Add("ui", {3.0, 0.1, true, false, std::string("Cou\"rse/\n\x01")}).Add("empty", {});
    w.Add("null", {tavrin::FileValue()});
    const std::string text = w.Text();
    EXPECT_EQ(text,
              "{\"sync_time\":[20245.0],\"ui\":[3.0,0.10000000000000001,true,false,\"Cou\\\"rse\\/\\n\\u0001\"],"
              "\"empty\":[],\"null\":[null]}");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Python reads the same values back.
    EXPECT_EQ(
        kvtest::Python("import json,sys\nd=json.load(sys.stdin)\n"
                       "print(d['sync_time'][0], d['ui'][1], d['ui'][2], repr(d['ui'][4]), d['empty'], d['null'])",
                       text),
        "20245.0 0.1 True 'Cou\"rse/\\n\\x01' [] [None]");
}

TEST(RecordFiles, ReadingTakesOnlyListsAndElementsOfTheirKind) {
    const FileReader file(
        "{\"a\":[1.5,true,false,\"t\",null,[1],{}],\"n\":7,\"o\":{\"0\":[1]},\"big\":[12345678901234567890]}");
    ASSERT_TRUE(file.IsObject());
    const auto a = file.List("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Size(), 7u);
    EXPECT_EQ(a->Number(0), 1.5);
    EXPECT_EQ(a->Number(1), 1.0);  // booleans are the numbers 1 and 0
    EXPECT_EQ(a->Number(2), 0.0);
    EXPECT_FALSE(a->Number(3));
    EXPECT_EQ(a->Text(3), "t");
    for (size_t i = 4; i < 9; ++i) EXPECT_FALSE(a->Number(i) || a->Text(i)) << i;  // null, list, map, past the end
    EXPECT_FALSE(file.List("n"));                                                  // a number, not a list
    EXPECT_FALSE(file.List("o"));
    EXPECT_FALSE(file.List("missing"));
    EXPECT_TRUE(file.List("big")->Number(0));

    for (const char* damaged : {"", "{", "{\"a\":[1,", "[1,2]", "3", "null", "\"{}\"", "\xff\xfe{\"a\":[1]}"}) {
        const FileReader f(damaged);
        EXPECT_FALSE(f.List("a")) << damaged;
    }
}

// A file decodes for its reader when it is an object whose table keys hold
// objects and whose list keys hold lists where present; a missing key is no
// damage.
TEST(RecordFiles, AFileDecodesOnlyAsAnObjectWithItsKeysOfTheirKinds) {
    constexpr std::string_view tables[] = {"content"};
    constexpr std::string_view lists[] = {"share"};
    const struct {
        const char* text;
        bool decodes;
    } cases[] = {
        {R"({"share":[1],"content":{"0":[1]}})", true},
        {R"({"share":[1]})", true},  // a key it lacks
        {R"({"other":"x"})", true},  // a key no reader takes
        {"{}", true},
        {R"({"share":[1],"content":{"0":[1)", false},  // cut
        {"", false},
        {"not a file", false},
        {"[1,2]", false},
        {R"("{}")", false},
        {R"({"share":[1],"content":"text"})", false},  // a text where a table stands
        {R"({"content":[[1.0,2.0]]})", false},         // rows, but not as a table
        {R"({"share":{"0":[1]}})", false},             // a table where a list stands
        {R"({"share":"1"})", false},                   // a text where a list stands
        {R"({"content":null})", false},
    };
    for (const auto& c : cases) EXPECT_EQ(tavrin::FileDecodes(c.text, tables, lists), c.decodes) << c.text;
    EXPECT_TRUE(tavrin::FileDecodes(R"({"content":"x"})"));  // a reader of lists only
    EXPECT_FALSE(tavrin::FileDecodes(R"("{\"view\":[1.0]}")"));
}

// A text longer than the decoder takes is a failure of the decoder, not a
// damaged file: the readers say so and take nothing (the bytes are never
// read, so a mapping of untouched pages stands for them).
TEST(RecordFiles, ATextTheDecoderCannotTakeIsItsFailure) {
    const size_t size = size_t(1) << 30;
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(bytes, MAP_FAILED);
    const std::string_view huge(static_cast<const char*>(bytes), size);
    EXPECT_TRUE(tavrin::FileReader(huge).Failed());
    EXPECT_TRUE(tavrin::ReadView(huge).failed);
    EXPECT_TRUE(tavrin::ReadEvents(huge).failed);
    munmap(bytes, size);
    EXPECT_FALSE(tavrin::FileReader("").Failed());
    EXPECT_FALSE(tavrin::ReadView("garbage").failed);
}

// The JSON text of a preferences file as the file holds it.
std::string PreferencesFile(const std::string& json) { return tavrin::PreferencesFileText(json); }

TEST(RecordFiles, PreferencesFileIsEncipheredThenEscaped) {
    const std::string json = "{\"ui\":[1.0,13.0,true,false,\"Course\"],\"breaks\":[]}";
    const std::string file = PreferencesFile(json);
    EXPECT_EQ(file, tavrin::SafeForServer(tavrin::Encipher(json)));
    EXPECT_EQ(tavrin::PreferencesJson(file), json);
    for (const char c : {'&', '=', '+', '%', '\n'}) EXPECT_EQ(file.find(c), std::string::npos) << c;
}

TEST(RecordFiles, PreferencesLayouts) {
    // The current layout, every key.
    auto p = tavrin::ReadPreferences(
        PreferencesFile("{\"sync_time\":[20245.0],\"ui\":[255.0,15.0,false,true,\"Class\"],"
                        "\"time\":[true,false,false,false,false,false,true,480.0,900.0,20.0],\"breaks\":[600.0,615.0],"
                        "\"skew_year\":[0.0,1.0,0.5,2.0],\"skew_week\":[],"
                        "\"grade_ranges\":[90.0,100.0,\"A\",0.0,89.0,\"B\"],\"permissions\":[true,false,true]}"));
    EXPECT_TRUE(p.hasUi);
    EXPECT_FALSE(p.uiOlderLayout);
    EXPECT_EQ(p.accent, 255);
    EXPECT_EQ(p.fontSize, 15);
    EXPECT_EQ(p.gamify, 0);
    EXPECT_EQ(p.darkMode, 1);
    EXPECT_EQ(p.terminology, "Class");
    EXPECT_EQ(p.time[0], 1);
    EXPECT_EQ(p.time[7], 480);
    EXPECT_EQ(p.time[9], 20);
    EXPECT_EQ(p.breaks, (std::vector<double>{600, 615}));
    EXPECT_EQ(p.skewYear, (tavrin::CurvePoints{{0, 1}, {0.5, 2}}));
    EXPECT_FALSE(p.skewCourse);
    ASSERT_TRUE(p.skewWeek);
    EXPECT_TRUE(p.skewWeek->empty());  // present but empty: no curve
    ASSERT_TRUE(p.gradeRanges);
    ASSERT_EQ(p.gradeRanges->size(), 2u);
    EXPECT_EQ((*p.gradeRanges)[1].text, "B");
    EXPECT_EQ(p.permissions, (std::vector<double>{1, 0, 1}));

    // The older four-element "ui": no dark mode; the course word is element 3.
    p = tavrin::ReadPreferences(PreferencesFile("{\"ui\":[255.0,14.0,true,\"Subject\"]}"));
    EXPECT_TRUE(p.uiOlderLayout);
    EXPECT_FALSE(p.darkMode);
    EXPECT_EQ(p.terminology, "Subject");
    EXPECT_EQ(p.fontSize, 14);
}

TEST(RecordFiles, PreferencesShortAndWrongKindsCountAsMissing) {
    const auto p = tavrin::ReadPreferences(PreferencesFile(
        "{\"ui\":[\"red\",13.0],\"time\":[true,\"no\"],\"breaks\":[600.0,\"x\"],\"skew_year\":[0.0,1.0,2.0],"
        "\"skew_course\":{\"0\":[1.0]},\"grade_ranges\":[90.0,100.0,5.0],\"permissions\":\"all\"}"));
    EXPECT_TRUE(p.hasUi);
    EXPECT_FALSE(p.accent);  // a text for a number
    EXPECT_EQ(p.fontSize, 13);
    EXPECT_FALSE(p.gamify || p.darkMode || p.terminology);  // past the end of a short list
    EXPECT_TRUE(p.hasTime);
    EXPECT_EQ(p.time[0], 1);
    for (size_t i = 1; i < p.time.size(); ++i) EXPECT_FALSE(p.time[i]) << i;
    EXPECT_FALSE(p.breaks);
    EXPECT_EQ(p.skewYear, (tavrin::CurvePoints{{0, 1}}));  // the half point is dropped
    EXPECT_FALSE(p.skewCourse);
    EXPECT_FALSE(p.gradeRanges);  // a number for the grade text
    EXPECT_FALSE(p.permissions);

    // Damaged, cut and foreign files hold nothing.
    const std::string whole = PreferencesFile("{\"ui\":[1.0,13.0,true,false,\"Course\"]}");
    for (const std::string& file : {std::string(), whole.substr(0, whole.size() / 2), std::string("{\"ui\":[1.0]}"),
                                    std::string("\x01\x02garbage"), std::string(2000, 'x')}) {
        const auto q = tavrin::ReadPreferences(file);
        EXPECT_FALSE(q.hasUi || q.hasTime || q.breaks || q.gradeRanges || q.permissions) << file;
    }
}

TEST(RecordFiles, ViewStateIcalsAndPicture) {
    auto v = tavrin::ReadView(
        "{\"view\":[\"rm_day_week\",7.0,45000.5,45000.5],\"day\":[\"all\"],\"year\":[\"work\",true],"
        "\"timestamp\":[\"x\"]}");
    EXPECT_TRUE(v.hasView);
    EXPECT_EQ(v.roomName, "rm_day_week");
    EXPECT_EQ(v.days, 7);
    EXPECT_EQ(v.viewDate, 45000.5);
    EXPECT_EQ(v.dayDisplayType, "all");
    EXPECT_EQ(v.yearDisplayType, "work");
    EXPECT_EQ(v.showYearCourses, 1);
    v = tavrin::ReadView("{\"view\":[4.0,\"7\"],\"year\":[\"work\"]}");
    EXPECT_TRUE(v.hasView);
    EXPECT_FALSE(v.roomName || v.days || v.viewDate || v.showYearCourses);

    auto s = tavrin::ReadState(
        "{\"window\":[-50.0,5.0,1024.0,700.0],\"version\":[202660.0],\"sync_id\":[\"123\"],"
        "\"color\":[true]}");
    ASSERT_TRUE(s.window);
    EXPECT_EQ((*s.window)[0], -50);
    EXPECT_EQ(s.version, 202660);
    EXPECT_EQ(std::get<std::string>(*s.syncId), "123");
    EXPECT_EQ(s.darkMode, 1);
    for (const char* bad : {"[0.0,0.0,0.0,700.0]", "[0.0,0.0,-5.0,700.0]", "[0.0,0.0,800.0]", "[0.0,0.0,\"800\",700.0]",
                            "[0.0,0.0,NaN,700.0]"}) {
        s = tavrin::ReadState(std::string("{\"window\":") + bad + ",\"sync_id\":[42.0]}");
        EXPECT_FALSE(s.window) << bad;
        EXPECT_EQ(std::get<double>(*s.syncId), 42);
    }

    EXPECT_FALSE(tavrin::ReadIcalIds("{\"sync_time\":[20245.0]}"));
    EXPECT_EQ(tavrin::ReadIcalIds("{\"icals\":[\"a\",1.0,\"b\",null]}"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tavrin::ReadIcalIds("{\"icals\":[]}"), std::vector<std::string>{});

    EXPECT_TRUE(tavrin::IcalsFileDecodes("{\"sync_time\":[20245.0],\"icals\":[\"a\",null]}"));
    for (const char* damaged : {"{\"icals\":\"a\"}", "{\"icals\":[\"a\",1.0]}", "{\"sync_time\":20245.0}", "[\"a\"]"})
        EXPECT_FALSE(tavrin::IcalsFileDecodes(damaged)) << damaged;
    EXPECT_EQ(tavrin::ReadProfilePicture("{\"sync_time\":[1.0],\"main\":[\"QUJD\"]}"), "QUJD");
    EXPECT_EQ(tavrin::ReadProfilePicture("QUJDXeQjUb[OKXZ]"), "QUJDXeQjUb[OKXZ]");  // the older plain layout
    EXPECT_FALSE(tavrin::ReadProfilePicture("{\"main\":[3.0]}"));
    EXPECT_FALSE(tavrin::ReadProfilePicture("{\"other\":[\"QUJD\"]}"));
}

TEST(RecordFiles, BackupTakesEveryIndexedFileOnceBreadthFirst) {
    const std::vector<std::string> index = {
        "list_of_files.txt", "alice/sub/deep.txt", "alice/a.course", "backup_of_everything_0.zip",
        "state.info",        "bob/b.info",         "alice/a.course", "x/backup_of_everything_1.zip"};
    EXPECT_EQ(tavrin::BackupPaths(index, "/"),
              (std::vector<std::string>{"list_of_files.txt", "state.info", "alice/a.course", "bob/b.info",
                                        "alice/sub/deep.txt"}));
}

}  // namespace
