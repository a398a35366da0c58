/*
 * Checks number, case and wide-string conversion, and the console objects that pass text to
 * standard output, to a hook and to files. Global flags and file names choose the receivers, so
 * the console tests share a fixture that resets them after each test. The hook gathers what it is
 * given in one string, which the tests compare with the captured standard output.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"

namespace {

// A file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string g_hooked;
// The bool serves as a repeat count, so a newline is added once or not at all.
void Hook(const char* text, size_t length, bool lineEnd) { g_hooked.append(text, length).append(lineEnd, '\n'); }

// Restores the output settings a test changed.
struct ConsoleSettings : testing::Test {
    void TearDown() override {
        g_fInhibitDefaultOutput = false;
        g_pOutputFunc = nullptr;
        g_DebugConsoleOutput = false;
        // The name points into a string local to the test body, which is gone by now, so the
        // pointer must not outlive the test.
        g_DebugConsoleOutputFileName = nullptr;
        g_ConsoleOutput = false;
        g_ConsoleOutputFileName = nullptr;
        g_hooked.clear();
    }
};

}  // namespace

TEST(Itoa, Table) {
    struct Case {
        int value, base;
        const char* text;
    } cases[] = {
        {255, 16, "ff"},
        {-10, 10, "-10"},
        {5, 1, ""},
        {5, 37, ""},
        {0, 2, "0"},
        {0, 10, "0"},
        {35, 36, "z"},
        {-255, 16, "-ff"},
        {10, 2, "1010"},
        {-1, 2, "-1"},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 2, "-10000000000000000000000000000000"},
    };
    // Bases outside 2 to 36 give an empty string. The longest result, INT_MIN in base 2, takes a
    // sign, 32 digits and a terminator: 34 of the 40 bytes.
    for (const auto& c : cases) {
        char buf[40];
        // Filled with non-zero bytes so that a missing terminator shows up in the comparison.
        memset(buf, 'x', sizeof buf);
        EXPECT_STREQ(_itoa(c.value, buf, c.base), c.text) << c.value << " base " << c.base;
    }
}

TEST(CaseConversion, OnlyAsciiLettersChange) {
    // The two bytes after the 1 form one UTF-8 letter; changing either would make it another
    // character.
    char up[] = "abc1\xC3\xA9Z";
    EXPECT_STREQ(strupr(up), "ABC1\xC3\xA9Z");
    char low[] = "ABC1\xC3\x89z";
    EXPECT_STREQ(strlwr(low), "abc1\xC3\x89z");
}

TEST(WideStrings, RoundTripAndSignExtension) {
    // Each char is widened as a signed value, so 0x80 becomes 0xFF80. The way back keeps the low
    // byte, which restores the text.
    uint16_t* w = ASCIIToUnicode("A\x80\xFFz");
    EXPECT_EQ(w[0], 0x41);
    EXPECT_EQ(w[1], 0xFF80);
    EXPECT_EQ(w[2], 0xFFFF);
    EXPECT_EQ(w[3], 0x7A);
    EXPECT_EQ(w[4], 0);
    char* back = UnicodeToASCII(w);
    EXPECT_STREQ(back, "A\x80\xFFz");
    // Both conversions return a new block that the caller must give back to MemoryManager.
    MemoryManager::Free(w);
    MemoryManager::Free(back);

    // 0x1234 keeps only 0x34, and the zero unit ends the text before 0x42.
    const uint16_t units[] = {0x1234, 0x41, 0, 0x42};
    char* cut = UnicodeToASCII(units);
    // The literal is split because "\x34A" would be read as one hex escape.
    EXPECT_STREQ(cut,
                 "\x34"
                 "A");
    MemoryManager::Free(cut);
}

TEST_F(ConsoleSettings, Output_PrintsAndCallsHook) {
    g_pOutputFunc = Hook;
    testing::internal::CaptureStdout();
    dbg_csol->Output("n=%d %s\n", 7, "x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "n=7 x\n");
    EXPECT_EQ(g_hooked, "n=7 x\n");

    // The flag silences standard output only; the hook still gets the text.
    g_fInhibitDefaultOutput = true;
    testing::internal::CaptureStdout();
    rel_csol->Output("quiet\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_hooked, "n=7 x\nquiet\n");
}

TEST_F(ConsoleSettings, Output_LongTextCutForHookOnly) {
    g_pOutputFunc = Hook;
    std::string big(6000, 'q');
    testing::internal::CaptureStdout();
    dbg_csol->Output("%s", big.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 6000u);
    // One byte of the buffer goes to the terminator.
    EXPECT_EQ(g_hooked.size(), size_t(kConsoleBufferSize - 1));
}

// Text without formatting reaches every receiver as Output("%.*s\n") would,
// "%" signs and all, cut the same way for all but standard output.
TEST_F(ConsoleSettings, OutputText_SameAsFormattedOutput) {
    g_pOutputFunc = Hook;
    testing::internal::CaptureStdout();
    // Read as a format, the "% d" in this text would be taken for a conversion.
    rel_csol->OutputText("100% done", 4, true);
    rel_csol->OutputText("100% done", 9, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "100%\n100% done");
    EXPECT_EQ(g_hooked, "100%\n100% done");

    g_hooked.clear();
    const std::string big(6000, 'q');
    testing::internal::CaptureStdout();
    dbg_csol->OutputText(big.data(), big.size(), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), big + "\n");
    // The newline counts towards the limit: size - 2 letters plus the newline fill the same size -
    // 1 characters as formatted output.
    EXPECT_EQ(g_hooked, std::string(kConsoleBufferSize - 2, 'q') + "\n");
}

TEST_F(ConsoleSettings, Output_AppendsToTheFileOfItsKind) {
    char dir[] = "/tmp/kvconsoleXXXXXX";
    // mkdtemp writes the final name over the X characters, so dir has to be a writable array.
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string debugFile = std::string(dir) + "/debug.txt";
    std::string plainFile = std::string(dir) + "/out.txt";
    g_fInhibitDefaultOutput = true;
    g_DebugConsoleOutput = true;
    g_DebugConsoleOutputFileName = debugFile.c_str();
    g_ConsoleOutput = true;
    g_ConsoleOutputFileName = plainFile.c_str();

    dbg_csol->Output("one\n");
    dbg_csol->Output("two %d\n", 2);
    dbg_csol->OutputText("three and more", 5, true);
    // A console built with false writes to the plain output file, dbg_csol to the debug file.
    TConsole plain(false);
    plain.Output("plain\n");
    EXPECT_EQ(ReadAll(debugFile), "one\ntwo 2\nthree\n");
    EXPECT_EQ(ReadAll(plainFile), "plain\n");

    // A file that cannot be opened is skipped.
    g_ConsoleOutputFileName = "/nonexistent-folder/x.txt";
    plain.Output("lost\n");

    // rmdir removes empty folders only, so the files go first.
    unlink(debugFile.c_str());
    unlink(plainFile.c_str());
    rmdir(dir);
}

TEST_F(ConsoleSettings, DummyConsole_SwallowsEverything) {
    g_pOutputFunc = Hook;
    testing::internal::CaptureStdout();
    init_csol->Output("nothing %d\n", 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(g_hooked, "");
    EXPECT_TRUE(init_csol->Create("t", false));
}

TEST_F(ConsoleSettings, ReportSpineError_KeepsLastAndCounts) {
    g_fInhibitDefaultOutput = true;
    g_pOutputFunc = Hook;
    // The counter is not reset between tests, so only its growth is compared.
    int before = g_SpineErrorCount;
    ReportSpineError("bad bone");
    std::string longText(2000, 'b');
    ReportSpineError(longText.c_str());
    EXPECT_EQ(g_SpineErrorCount, before + 2);
    EXPECT_EQ(std::string(g_LastSpineError), longText.substr(0, 1023));
    // "Spine Error:" is 12 characters, "bad bone" 8 and the newline 1, which makes 21.
    EXPECT_EQ(g_hooked.substr(0, 21), "Spine Error:bad bone\n");
}
