// Controller mappings: the line parser (well-formed lines, its kept quirks,
// malformed lines), the text form, the database and its GUID lookup, the
// start-up loading order, and the values a mapping computes.
#include "runtime/run/gamepad/gamepad_mapping.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/core/console.h"
#include "tests/support/capture_console.h"
#include "tests/support/save_and_game_folders.h"

namespace {

// The text form of a line's mapping, "none" when it gives none.
std::string Reread(const std::string& line) {
    // Parsing and writing back shows in one string what the parser understood. The result is null
    // when the line lacks its GUID and name fields, hence the check before ToString.
    std::unique_ptr<SGamepadMapping> m = SGamepadMapping::CreateFromString(line.c_str());
    return m ? m->ToString() : "none";
}

// The database is a static list shared by all tests, so it is emptied both before and after each
// one. The console is captured because the parser reports problems there instead of returning
// them.
class GamepadMapping : public ::testing::Test {
protected:
    void SetUp() override {
        GamepadMapping_ClearDatabase();
        saved_ = dbg_csol;
        dbg_csol = &console_;
    }
    void TearDown() override {
        dbg_csol = saved_;
        GamepadMapping_ClearDatabase();
    }
    kvtest::CaptureConsole console_;
    tagIConsole* saved_ = nullptr;
};

TEST_F(GamepadMapping, LinesReadAsTheirTextForm) {
    struct Case {
        const char* line;
        const char* text;
    };
    // Positions inside a value are fixed. In a12~ the place two after the 'a' holds the '2', so
    // the inversion is lost. In h12.4 the mask is read from the '.', which gives 0, whereas in
    // h0.12 it starts at the digits and gives 12. Button numbers too large for an int stop at
    // 2147483647, and text that is no number reads as 0. A platform that is empty or unknown
    // becomes Windows, but a line without a platform item gets the running one.
    const Case cases[] = {
        {"abc,Pad", "none"},
        {"abc", "none"},
        {"", "none"},
        {"abc,Pad,", "abc,Pad,platform:linux,"},
        {"g,n,a:b0,zz:b1,lefty:a1~,dpup:h0.1", "g,n,platform:linux,a:b0,dpup:h0.1,lefty:a1~,"},
        // Kept quirks: '~' two places after the 'a', the mask three after the 'h'.
        {"g,n,leftx:a12~", "g,n,platform:linux,leftx:a12,"},
        {"g,n,dpup:h12.4", "g,n,platform:linux,dpup:h12.0,"},
        {"g,n,dpup:h0.12", "g,n,platform:linux,dpup:h0.12,"},
        // Half axes, names ignoring case, controls in id order.
        {"g,n,DPUP:-a1,dpdown:+a1,LeftX:a0,A:b3", "g,n,platform:linux,a:b3,dpup:-a1,dpdown:+a1,leftx:a0,"},
        {"g,n,+leftx:h0.2,-leftx:h0.8", "g,n,platform:linux,+leftx:h0.2,-leftx:h0.8,"},
        // An item without ':' ends the walk; empty values and unknown controls are ignored.
        {"g,n,a:b0,junk,b:b1", "g,n,platform:linux,a:b0,"},
        {"g,n,a:,b:b1,,x:b2", "g,n,platform:linux,b:b1,"},
        {"g,n,:b1,nothing:b2", "g,n,platform:linux,"},
        // Platforms.
        {"g,n,platform:WINDOWS", "g,n,platform:Windows,"},
        {"g,n,platform:mac os x", "g,n,platform:Mac OS X,"},
        {"g,n,platform:LINUX,a:b1", "g,n,platform:linux,a:b1,"},
        {"g,n,platform:Android", "g,n,platform:android,"},
        {"g,n,platform:", "g,n,platform:Windows,"},
        {"g,n,platform:Amiga", "g,n,platform:Windows,"},
        // Values cut short read nothing beyond themselves.
        {"g,n,leftx:a", "g,n,platform:linux,leftx:a0,"},
        {"g,n,leftx:a~", "g,n,platform:linux,leftx:a0,"},
        {"g,n,leftx:a1", "g,n,platform:linux,leftx:a1,"},
        {"g,n,leftx:-a", "g,n,platform:linux,leftx:-a0,"},
        {"g,n,dpup:h", "g,n,platform:linux,dpup:h0.0,"},
        {"g,n,dpup:h0", "g,n,platform:linux,dpup:h0.0,"},
        {"g,n,dpup:h0.,x:b1", "g,n,platform:linux,x:b1,dpup:h0.0,"},
        {"g,n,a:b", "g,n,platform:linux,a:b0,"},
        {"g,n,a:b99999999999999", "g,n,platform:linux,a:b2147483647,"},
        {"g,n,a:bx7", "g,n,platform:linux,a:b0,"},
    };
    for (const Case& c : cases) EXPECT_EQ(Reread(c.line), c.text) << c.line;
}

TEST_F(GamepadMapping, UnknownSourcesLeaveTheControlAndSayWhy) {
    struct Case {
        const char* line;
        const char* text;
        const char* message;
    };
    // A bad value costs just its own item: b:b2 after it is still read, and a b1 set earlier for
    // the same control stays. A sign with no source behind it is bad too.
    const Case cases[] = {
        {"g,n,a:q1,b:b2", "g,n,platform:linux,b:b2,", "Unable to parse gamepad mapping value - q1\n"},
        {"g,n,a:+", "g,n,platform:linux,", "Unable to parse gamepad mapping value - +\n"},
        {"g,n,a:-", "g,n,platform:linux,", "Unable to parse gamepad mapping value - -\n"},
        {"g,n,a:b1,a:z", "g,n,platform:linux,a:b1,", "Unable to parse gamepad mapping value - z\n"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since the comparison below is with the entire output and not a
        // search in it.
        console_.text.clear();
        EXPECT_EQ(Reread(c.line), c.text) << c.line;
        EXPECT_EQ(console_.text, c.message) << c.line;
    }
}

TEST_F(GamepadMapping, TextFormReadsBackIntoTheSameMapping) {
    // The lines include values that change on the first reading, such as an unknown control, an
    // unknown platform and a mask too large for an int.
    std::vector<std::string> lines = {"g,n,a:b0,zz:b1,lefty:a1~,dpup:h0.1", "g,n,dpup:h12.0", "g,n,leftx:+a3~",
                                      "g,n,a:b1,platform:Amiga", "g,n,righty:-h1.99999999999"};
    // The table ends with a null pointer, which stops the loop.
    for (int i = 0; g_GamepadMappingTable[i]; ++i) lines.emplace_back(g_GamepadMappingTable[i]);
    for (const std::string& line : lines) {
        const std::string once = Reread(line);
        // The text is compared with its own second reading and not with the source line, because
        // the first reading may drop items, reorder controls and change case.
        EXPECT_EQ(Reread(once), once) << line;
    }
    // A hat numbered 10 or more keeps its mask in the text but not on reading.
    EXPECT_EQ(Reread("g,n,dpup:h0016"), "g,n,platform:linux,dpup:h16.16,");
    // Three places after the 'h', h0016 has the digits 16 but h16.16 has the '.', so the mask that
    // was 16 is now read as 0.
    EXPECT_EQ(Reread("g,n,platform:linux,dpup:h16.16,"), "g,n,platform:linux,dpup:h16.0,");
}

TEST_F(GamepadMapping, BuiltInTableStartsWithItsFixedRowAndHoldsLinuxRows) {
    EXPECT_STREQ(g_GamepadMappingTable[0],
                 "030000008f0e00000300000009010000,2 In 1 Joystick,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,"
                 "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,"
                 "rightshoulder:b5,rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b3,y:b0,"
                 "platform:Linux");
    int rows = 0;
    for (; g_GamepadMappingTable[rows]; ++rows) {
        const std::string line = g_GamepadMappingTable[rows];
        const std::string guid = line.substr(0, line.find(','));
        // A GUID is 16 bytes written as two hexadecimal digits each.
        EXPECT_EQ(guid.size(), 32u) << line;
        // The cast is required: the character functions are undefined for negative values, which a
        // plain char can hold.
        for (char c : guid) EXPECT_TRUE(std::isxdigit(uint8_t(c)) && !std::isupper(uint8_t(c))) << line;
        EXPECT_TRUE(line.ends_with(",platform:Linux")) << line;
    }
    // Anything in the console after the load must come from the load itself.
    console_.text.clear();
    // The return value counts the mappings added, so equality with the number of rows shows that
    // none was rejected.
    EXPECT_EQ(SGamepadMapping::CreateFromStringArray(g_GamepadMappingTable), rows);
    EXPECT_EQ(console_.text, "");  // every source of every row is understood
    // Loaded in order: the first row is the oldest entry.
    const SGamepadMapping* last = SGamepadMapping::s_pGPDatabaseEntries;
    while (last->next) last = last->next;
    // Entries are added at the front, which leaves the first row at the end of the list.
    EXPECT_EQ(last->name, "2 In 1 Joystick");
    EXPECT_TRUE(last->fromDatabase);
}

TEST_F(GamepadMapping, FileTextSplitsAtLineBreakRunsAndSkipsComments) {
    const std::string text =
        "# a comment,x,a:b1\r\n"
        "\n"
        "00000000000000000000000000000001,One,a:b1,platform:Linux\r\n\r\n"
        "broken line\n"
        "00000000000000000000000000000002,Two,a:b2,platform:Linux\r"
        "00000000000000000000000000000003,Three,a:b3,platform:Linux";
    // Three of the five written lines count. The comment line has both commas and would parse as a
    // mapping if it were not skipped, a lone carriage return ends a line as well, and the last
    // line needs no line break.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(text.data(), text.size()), 3);
    EXPECT_EQ(console_.text, "Unable to parse mapping string - broken line\n");
    // The last line of the text is the newest entry and so the head of the list.
    EXPECT_EQ(SGamepadMapping::s_pGPDatabaseEntries->name, "Three");

    // The text ends at its length or its first zero byte.
    const std::string cut(
        "00000000000000000000000000000004,Four,a:b4\0"
        "0,Five,a:b5\n",
        54);
    // The string was built with an explicit length to keep the zero byte inside it. That byte
    // follows the 42 characters of the first row, so reading stops there even though the size
    // given is 54; the text behind it has two commas and would otherwise count as a second row.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(cut.data(), cut.size()), 1);
    // The ten characters cut the text inside its first comment, so the rows behind them must not
    // be reached.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(text.data(), 10), 0);  // "# a commen"
    // A null pointer gives 0 even with a length that is not zero.
    EXPECT_EQ(SGamepadMapping::CreateFromFileAsString(nullptr, 5), 0);
}

TEST_F(GamepadMapping, FindFromGUIDTakesTheNewestMappingOfThisPlatform) {
    const uint8_t guid[16] = {0x03, 0, 0, 0, 0x5e, 0x04, 0, 0, 0x8e, 0x02, 0, 0, 0x14, 0x01, 0, 0};
    // The bytes are written in order as lower-case hexadecimal pairs, with leading zeros kept:
    // 0x03 gives 03 and 0x5e gives 5e.
    EXPECT_EQ(GamepadGUIDText(guid), "030000005e0400008e02000014010000");
    EXPECT_EQ(SGamepadMapping::FindFromGUID(guid), nullptr);

    const char* const lines[] = {"030000005E0400008E02000014010000,Old,a:b0,platform:Linux",
                                 "030000005e0400008e02000014010000,New,a:b1,platform:Linux",
                                 "030000005e0400008e02000014010000,Other,a:b2,platform:Windows",
                                 "030000005e0400008e02000014010000,Mac,a:b2,platform:Mac OS X", nullptr};
    // Rows for other platforms are stored and counted as well; the platform matters when a mapping
    // is looked up.
    EXPECT_EQ(SGamepadMapping::CreateFromStringArray(lines), 4);
    const SGamepadMapping* found = SGamepadMapping::FindFromGUID(guid);
    ASSERT_NE(found, nullptr);
    // The Mac and Windows rows were added later and so come first in the list, but the search
    // passes over them. Of the two Linux rows, New is the later one.
    EXPECT_EQ(found->name, "New");

    const char* const unplatformed[] = {"030000005e0400008e02000014010000,Default,a:b3", nullptr};
    SGamepadMapping::CreateFromStringArray(unplatformed);  // no platform: the running one
    // Having no platform item, the row was stored as one for the running platform, and as the
    // newest it now hides New.
    EXPECT_EQ(SGamepadMapping::FindFromGUID(guid)->name, "Default");
}

TEST_F(GamepadMapping, StartUpLoadsTableThenFileThenEnvironment) {
    kvtest::SaveAndGameFolders folders;
    ASSERT_TRUE(folders.CreateFolders("kvgamepadmappingtest"));
    const std::string guid = "ffeeddccbbaa99887766554433221100";
    // The stream is a temporary, so it is flushed and closed at the end of the statement, before
    // the database is loaded from the file.
    std::ofstream(folders.save + "gamecontrollerdb.txt") << guid << ",From File,a:b1,platform:Linux\n";
    // The final 1 replaces a value already set in the environment, so the test does not depend on
    // the machine it runs on.
    setenv("SDL_GAMECONTROLLERCONFIG", (guid + ",From Environment,a:b2,platform:Linux").c_str(), 1);

    int rows = 0;
    while (g_GamepadMappingTable[rows]) ++rows;
    // The sum is the built-in rows plus one mapping from the file and one from the environment.
    EXPECT_EQ(GamepadMapping_LoadDatabase(), rows + 2);
    const uint8_t bytes[16] = {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88,
                               0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00};
    // Both added rows share this GUID. The one loaded last is found first, so the environment
    // overrides the file, and the file's row is next in the list.
    EXPECT_EQ(SGamepadMapping::FindFromGUID(bytes)->name, "From Environment");
    EXPECT_EQ(SGamepadMapping::FindFromGUID(bytes)->next->name, "From File");

    // Removed so that later loads in this process do not pick it up.
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    GamepadMapping_ClearDatabase();
    EXPECT_EQ(SGamepadMapping::CreateFromFile("gamecontrollerdb.txt"), 1);
    EXPECT_EQ(SGamepadMapping::CreateFromFile("missing.txt"), 0);
    folders.RemoveFolders();
}

TEST_F(GamepadMapping, MappedValuesFollowTheSourcesRanges) {
    struct Case {
        const char* sources;
        int control;
        float axis0, axis1;
        float button0;
        int32_t hat0;
        float expect;
    };
    // These are the control ids that GetMappedPadValue takes, written out as numbers.
    const int LEFTX = 16, A = 0, DPRIGHT = 15, LEFTTRIGGER = 6, MINUS_LEFTX = 18;
    // An axis feeding a button or trigger is moved from -1..1 to 0..1 by (v + 1) / 2, so 0.0 gives
    // 0.5 and -1 gives 0. In the case with two sources, 0.5 + 1.0 = 1.5 is limited to 1. Control
    // ids outside the known ones, such as 40 and -1, give 0.
    const Case cases[] = {
        // A hat feeding both halves of a stick axis.
        {"+leftx:h0.2,-leftx:h0.8", LEFTX, 0, 0, 0, 0x2, 1.0f},
        {"+leftx:h0.2,-leftx:h0.8", LEFTX, 0, 0, 0, 0x8, -1.0f},
        {"+leftx:h0.2,-leftx:h0.8", LEFTX, 0, 0, 0, 0x0, 0.0f},
        // A half axis asked alone is clamped at 0 like every control but the four sticks.
        {"+leftx:h0.2,-leftx:h0.8", MINUS_LEFTX, 0, 0, 0, 0x8, 0.0f},
        // A whole axis gives the raw value; inverted, its negation.
        {"leftx:a0", LEFTX, -0.25f, 0, 0, 0, -0.25f},
        {"leftx:a0", LEFTX, 0.75f, 0, 0, 0, 0.75f},
        {"leftx:a0~", LEFTX, 0.75f, 0, 0, 0, -0.75f},
        {"leftx:a0", LEFTX, 1.5f, 0, 0, 0, 0.0f},  // outside -1..1: skipped
        // A half axis feeding a button: its other half is skipped.
        {"dpright:+a1", DPRIGHT, 0, 1.0f, 0, 0, 1.0f},
        {"dpright:+a1", DPRIGHT, 0, 0.0f, 0, 0, 0.5f},
        {"dpright:+a1", DPRIGHT, 0, -1.0f, 0, 0, 0.0f},
        {"lefttrigger:a0", LEFTTRIGGER, -1.0f, 0, 0, 0, 0.0f},
        {"lefttrigger:a0", LEFTTRIGGER, 1.0f, 0, 0, 0, 1.0f},
        {"a:b0", A, 0, 0, 1.0f, 0, 1.0f},
        // Sources beyond what the device has are skipped.
        {"a:b7", A, 0, 0, 1.0f, 0, 0.0f},
        {"leftx:a2", LEFTX, 1.0f, 1.0f, 0, 0, 0.0f},
        {"dpright:h1.2", DPRIGHT, 0, 0, 0, 0x2, 0.0f},
        // Several sources add up, clamped to the control's range.
        {"leftx:a0,+leftx:b0", LEFTX, 0.5f, 0, 1.0f, 0, 1.0f},
        {"", 40, 0, 0, 0, 0, 0.0f},
        {"", -1, 0, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        // The prefix supplies the GUID and name fields, so even an empty source list makes a valid
        // mapping and the pointer below is not null.
        const std::string line = std::string("g,n,") + c.sources;
        std::unique_ptr<SGamepadMapping> m = SGamepadMapping::CreateFromString(line.c_str());
        const float axes[2] = {c.axis0, c.axis1};
        const float buttons[1] = {c.button0};
        const int32_t hats[1] = {c.hat0};
        // The counts 2, 1 and 1 are the lengths of the three arrays. Sources are checked against
        // them, which is why a2, b7 and h1 contribute nothing.
        EXPECT_FLOAT_EQ(m->GetMappedPadValue(c.control, axes, 2, buttons, 1, hats, 1), c.expect)
            << c.sources << " control " << c.control;
    }
}

TEST_F(GamepadMapping, UsedAxesAndButtonsAreMarkedWithinTheCount) {
    std::unique_ptr<SGamepadMapping> m =
        SGamepadMapping::CreateFromString("g,n,a:b1,b:b9,leftx:a0,righty:a3~,dpup:h0.1,dpdown:+a5");
    // Filled with 7, a value the call does not write, so the zeros expected below prove that
    // unused places are cleared and not just left alone.
    uint8_t axes[4] = {7, 7, 7, 7};
    // The axes a0 and a3 are marked, whichever control they feed and whether or not they are
    // inverted. a5 lies beyond the count of 4 and must not be written, as the array ends there.
    m->GetMappedAxes(axes, 4);
    EXPECT_EQ(std::vector<uint8_t>(axes, axes + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
    uint8_t buttons[3] = {7, 7, 7};
    // b1 is marked and b9 is beyond the count of 3. The hat source of dpup marks neither a button
    // nor an axis.
    m->GetMappedButtons(buttons, 3);
    EXPECT_EQ(std::vector<uint8_t>(buttons, buttons + 3), (std::vector<uint8_t>{0, 1, 0}));
}

}  // namespace
