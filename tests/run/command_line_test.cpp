// The command line: tokens (quotes, blanks, bytes from 0x80 up, long tokens,
// more than the list holds), every option into its global, the defaults of
// each parse, the banner, and the tokens as the program's parameters.
#include "runtime/run/command_line.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/game/game_data.h"
#include "runtime/io/filesystem.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/startup.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "tests/support/capture_console.h"

namespace {

// Parses command lines against the real process-wide globals, so isolation rests on this fixture.
// Both console pointers aim at one capture object before a test parses anything, and
// FreeCommandLine afterwards drops what the parse stored. Within one test nothing is cleared
// between steps unless the test parses again or frees, and several tests depend on that
// difference.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedRel = rel_csol;
        m_savedInit = init_csol;
        rel_csol = &m_console;
        init_csol = &m_console;
    }
    void TearDown() override {
        // The free comes before the pointers are restored because -debugoutput can leave init_csol
        // on another console. Restoring last makes the saved value win.
        FreeCommandLine();
        rel_csol = m_savedRel;
        init_csol = m_savedInit;
    }
    // Copies exactly g_nArgC tokens, so comparisons go by text and the result does not depend on
    // the list after a later parse.
    std::vector<std::string> Args() const { return std::vector<std::string>(g_pArgV, g_pArgV + g_nArgC); }

    kvtest::CaptureConsole m_console;
    tagIConsole* m_savedRel = nullptr;
    tagIConsole* m_savedInit = nullptr;
};

// Keeps a value that was not given ("<null>") apart from one given as empty (""). It also avoids
// building a std::string from a null pointer, which is undefined.
std::string Text(const char* owned) { return owned ? owned : "<null>"; }

TEST_F(CommandLine, EveryOptionSetsItsGlobal) {
    // The predicate captures nothing and reads the globals when it is called, so it has to run
    // after the parse and before the free.
    struct Case {
        const char* line;
        std::function<bool()> set;
    };
    const Case cases[] = {
        {"-debug",
         [] { return g_DebugMode && g_PerfDisplayFlags == 0x40000002u && g_PerfDisplayFlagsMinimised == 0x40000002u; }},
        {"-trace", [] { return g_fVMTrace; }},
        {"-vmtrace", [] { return g_fVMDebug; }},
        {"-ext", [] { return ExtDisabled; }},
        {"-noerrors", [] { return g_fSuppressErrors && option_displayerrors == 0; }},
        {"-oldexec", [] { return !g_fVMUse; }},
        {"-noaudio", [] { return g_fNoAudio; }},
        {"-inawindow", [] { return gamedata::g_fInAWindow; }},
        {"-minidump", [] { return g_fCreateMiniDump && !g_fFullMiniDump; }},
        {"-fullminidump", [] { return g_fCreateMiniDump && g_fFullMiniDump; }},
        {"-outputdebugstring", [] { return g_OutputDebugOutput; }},
        {"-minidumpdir /tmp/d", [] { return Text(g_pMiniDumpDirectory) == "/tmp/d"; }},
        {"-game g.ios", [] { return Text(g_pGameName) == "g.ios"; }},
        {"-exit next.ios", [] { return Text(g_pExitGame_CMD) == "next.ios"; }},
        {"-dir /tmp/x", [] { return Text(g_pExitDir_CMD) == "/tmp/x"; }},
        {"-vxdebugpath p.vxdebug", [] { return Text(g_pVXDebugPath) == "p.vxdebug"; }},
        {"-record rec.bin", [] { return g_IO_Record && !g_IO_Playback && Text(g_pIO_RecordFileName) == "rec.bin"; }},
        {"-playback play.bin", [] { return g_IO_Playback && Text(g_pIO_RecordFileName) == "play.bin"; }},
        {"-steam", [] { return g_SteamWorkshop; }},
        {"-nosteamrestart", [] { return !g_fDoSteamRestart; }},
        {"-software", [] { return g_SoftwareVertexProcessing; }},
        {"-intel", [] { return g_bManualClear && g_IntelHWMode; }},
        {"-audiodebug", [] { return g_PerfDisplayFlags == 0x40000010u; }},
        {"-networkdebug", [] { return g_DebugNetworkOutput; }},
        {"-vanillaGFX", [] { return g_bVanillaGFX; }},
        {"-output out.txt", [] { return g_ConsoleOutput && Text(g_ConsoleOutputFileName) == "out.txt"; }},
        {"-debugoutput dbg.txt",
         [] {
             // This option also moves init_csol to the debug console, which is why the loop below
             // sets the pointer again after each case.
             return g_DebugConsoleOutput && Text(g_DebugConsoleOutputFileName) == "dbg.txt" && init_csol == dbg_csol;
         }},
        {"-headless",
         [] {
             // One option switches a whole group: it turns on the small minidump, not the full
             // one, and turns garbage collection off.
             return g_fHeadless && g_fExitAfterFirstRoomCreationCode && g_fNoErrorWindow && g_fDisableWindow &&
                    g_fCreateMiniDump && !g_fFullMiniDump && !g_fDoGC;
         }},
        {"-profiledump prof.txt 250",
         [] { return Text(g_ProfileDumpFileName) == "prof.txt" && g_ProfileDumpInterval == 250; }},
        {"-sleepmargin 4", [] { return g_SleepMargin == 4u && g_OverrideSleepMargin; }},
        {"-multivb", [] { return g_OverrideVBmethod && !g_UseSingleDynamicVB; }},
        {"-novb", [] { return g_OverrideVBmethod && g_UseDrawPrimitiveUP; }},
        {"-compresstextures", [] { return g_CompressTextures; }},
        {"-manualvsync", [] { return g_ManualVSync; }},
        {"-nodirectinput", [] { return g_NoDirectInput; }},
        {"-runTest", [] { return g_RunTest; }},
        {"-wallpaper", [] { return g_fDoWallpaper; }},
        {"-jsonErrors", [] { return g_fJSONErrors; }},
        {"-monitor span", [] { return g_WallpaperDisplayMode == 2; }},
        {"-monitor main", [] { return g_WallpaperDisplayMode == 0 && g_Monitor == -1; }},
        {"-monitor 3", [] { return g_WallpaperDisplayMode == 1 && g_Monitor == 3; }},
    };
    for (const Case& c : cases) {
        ProcessCommandLine(c.line);
        EXPECT_TRUE(c.set()) << c.line;
        FreeCommandLine();  // every global back to its first value
        // Without this, the cases after -debugoutput would start with init_csol away from the
        // capture console.
        init_csol = &m_console;
    }
    // Case matters, unknown tokens are skipped.
    ProcessCommandLine("-NOAUDIO -whatever -noaudio");
    EXPECT_TRUE(g_fNoAudio);
    ProcessCommandLine("-NOAUDIO");
    // The parse before this one had set the flag. False here shows two things at once: the new
    // parse reset it, and the upper-case spelling did not set it again.
    EXPECT_FALSE(g_fNoAudio);
}

TEST_F(CommandLine, TokensQuotesAndArguments) {
    // Blanks, tab and newline separate tokens, and quotes are removed wherever they stand. So a"b
    // c"d opens a quote in mid-token and gives "ab cd", while "" gives an empty token that still
    // counts, for six in all.
    ProcessCommandLine("  -game \"my game/file.ios\"\t-noaudio\n a\"b c\"d \"\" last  ");
    EXPECT_EQ(Text(g_pGameName), "my game/file.ios");
    EXPECT_TRUE(g_fNoAudio);
    EXPECT_EQ(Args(), (std::vector<std::string>{"-game", "my game/file.ios", "-noaudio", "ab cd", "", "last"}));
    // The tokens are the program's parameters.
    ASSERT_EQ(ParamCount(), 6);
    char* text = nullptr;
    // The index counts from 0 with -game as token 0, so 3 is "ab cd". The string handed back
    // belongs to the caller, who releases it with KV_FREE.
    ParamStr(&text, 3);
    EXPECT_STREQ(text, "ab cd");
    KV_FREE(text);
    // A new parse starts the list again.
    ProcessCommandLine("one");
    EXPECT_EQ(Args(), std::vector<std::string>{"one"});
    EXPECT_EQ(ParamCount(), 1);
}

TEST_F(CommandLine, BytesFrom0x80UpAreOrdinaryCharacters) {
    // 0xA0 (a continuation byte) and 0xC3 0xA9 (é) below "!" when compared signed.
    ProcessCommandLine("-game caf\xc3\xa9\xa0x.ios -noaudio");
    EXPECT_EQ(Text(g_pGameName), "caf\xc3\xa9\xa0x.ios");
    EXPECT_TRUE(g_fNoAudio);
    // If 0xA0 or another high byte were taken for a blank, the name would split and the count
    // would rise above 3.
    EXPECT_EQ(g_nArgC, 3);
}

TEST_F(CommandLine, ValuesAtTheEndGivenTwiceAndDebugAfterGame) {
    ProcessCommandLine("-noaudio -game");
    EXPECT_EQ(Text(g_pGameName), "") << "a value at the very end is empty";
    // The game's name outlives a parse, so it has to be freed before the next step can start
    // without one.
    FreeCommandLine();
    ProcessCommandLine("-game a.ios -exit x.ios -game b.ios -exit y.ios");
    // When an option is repeated, the last value wins.
    EXPECT_EQ(Text(g_pGameName), "b.ios");
    EXPECT_EQ(Text(g_pExitGame_CMD), "y.ios");
    FreeCommandLine();

    ProcessCommandLine("-game a.ios -debug");
    // -debug acts only while no game name is set, so the order of the two options decides the
    // result.
    EXPECT_FALSE(g_DebugMode) << "-debug after -game";
    EXPECT_FALSE(g_fVerboseConsole) << "-debug after -game has no effect at all";
    FreeCommandLine();
    ProcessCommandLine("-debug -game a.ios");
    EXPECT_TRUE(g_DebugMode);
    // Every parse resets the defaults first; the game's name stays, so
    // -debug is no longer taken.
    ProcessCommandLine("-debug");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_EQ(Text(g_pGameName), "a.ios");
}

TEST_F(CommandLine, DefaultsOfEachParse) {
    ProcessCommandLine("-debug -ext -record r.bin -playback p.bin -oldexec -noaudio -inawindow -audiodebug");
    ProcessCommandLine("");
    EXPECT_FALSE(g_DebugMode);
    EXPECT_FALSE(ExtDisabled);
    EXPECT_FALSE(g_IO_Record);
    EXPECT_FALSE(g_IO_Playback);
    // This default is on, unlike the flags around it, and -oldexec had switched it off.
    EXPECT_TRUE(g_fVMUse);
    EXPECT_FALSE(g_fNoAudio);
    EXPECT_FALSE(gamedata::g_fInAWindow);
    EXPECT_EQ(g_PerfDisplayFlags, 0u);
    // An absent line only resets; the arguments stay.
    ProcessCommandLine("-noaudio a");
    ProcessCommandLine(nullptr);
    EXPECT_FALSE(g_fNoAudio);
    EXPECT_EQ(g_nArgC, 2);
}

TEST_F(CommandLine, LongTokensAreCutAndOnlyTheFirstHundredKept) {
    // The name has to be longer than COMMAND_TOKEN_MAX to test the cut. With a larger limit substr
    // would return the whole name and the check would still pass.
    const std::string longName(3000, 'n');
    ProcessCommandLine(("-game " + longName + " -noaudio").c_str());
    EXPECT_EQ(Text(g_pGameName), longName.substr(0, COMMAND_TOKEN_MAX));
    EXPECT_TRUE(g_fNoAudio) << "the token after a long one is read whole";

    std::string line;
    for (int i = 0; i < 150; ++i) line += "t" + std::to_string(i) + " ";
    // This makes 151 tokens, t0 to t149 and -trace. The list holds t0 to t99, so -trace falls
    // outside it and has to act without being stored.
    line += "-trace";
    m_console.text.clear();
    ProcessCommandLine(line.c_str());
    ASSERT_EQ(g_nArgC, COMMAND_ARGS_MAX);
    EXPECT_STREQ(g_pArgV[99], "t99");
    EXPECT_TRUE(g_fVMTrace) << "later tokens still act";
    size_t lines = 0;
    // Each search starts one character past the last hit, so no hit counts twice. The 51 tokens
    // over the limit must produce a single line.
    for (size_t at = 0; (at = m_console.text.find("only the first 100", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, 1u);
}

TEST_F(CommandLine, BannerOncePerParse) {
    const std::string banner =
        "\n***************************************\n *     Kelvane v2026.0.0.32908    *\n"
        "***************************************\n";
    ProcessCommandLine("-noaudio");
    ProcessCommandLine(nullptr);
    size_t count = 0;
    for (size_t at = 0; (at = m_console.text.find(banner, at)) != std::string::npos; ++at) ++count;
    // The null line prints the banner too, although it brings no tokens.
    EXPECT_EQ(count, 2u);
}

TEST_F(CommandLine, GetNextCmdAtTheEndReturnsThePosition) {
    EXPECT_EQ(GetNextCmd(0, nullptr), 0);
    EXPECT_EQ(GetNextCmd(3, "abc"), 3);
    EXPECT_STREQ(g_CmdBuffer, "");
    // The returned position is the one just after the token, here the blank at index 2. Passing it
    // back in skips that blank, reads "cd" and stops at 5, the length of the text.
    EXPECT_EQ(GetNextCmd(0, "ab cd"), 2);
    EXPECT_STREQ(g_CmdBuffer, "ab");
    EXPECT_EQ(GetNextCmd(2, "ab cd"), 5);
    EXPECT_STREQ(g_CmdBuffer, "cd");
}

}  // namespace
