// INI built-ins over the one open INI file.
#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"

#include "runtime/core/memory_manager.h"
#include "runtime/io/ini_session.h"

using namespace filetest;

namespace {

class IniBuiltins : public FileTest {
protected:
    void TearDown() override {
        KV_FREE(Ini_Close());
        FileTest::TearDown();
    }
};

TEST_F(IniBuiltins, Values_NumbersAndDefaults) {
    Call("ini_open_from_string", {"[a]\nb=1,5\nc=abc\nd= 2.25e1 \n"});
    EXPECT_EQ(Call("ini_read_real", {"a", "b", 9}).Real(), 1) << "the comma stops the number";
    EXPECT_EQ(Call("ini_read_real", {"a", "c", 9}).Real(), 0);
    EXPECT_EQ(Call("ini_read_real", {"a", "d", 9}).Real(), 22.5);
    EXPECT_EQ(Call("ini_read_real", {"a", "missing", 9}).Real(), 9);
    EXPECT_EQ(Call("ini_read_string", {"a", "missing", 12}).Text(), "12");
    EXPECT_EQ(Call("ini_read_string", {"nope", "b", "dflt"}).Text(), "dflt");

    Call("ini_write_real", {"a", "b", 0.5});
    EXPECT_EQ(Call("ini_read_string", {"a", "b", ""}).Text(), "0.500000");
    Call("ini_write_real", {"n", "one", 1});
    EXPECT_EQ(Call("ini_read_string", {"n", "one", ""}).Text(), "1.000000");
    EXPECT_EQ(VXKVL_ini_read_real("n", "one", 0), 1.0);
    VXKVL_ini_write_real("n", "two", 2);
    EXPECT_EQ(Call("ini_read_real", {"n", "two", 0}).Real(), 2);
}

TEST_F(IniBuiltins, QuotesAndSpecialCharacters_SurviveTheFile) {
    const char* values[] = {
        "say \"hi\"", "it's", "both ' and \"", "  padded  ", "semi;colon # hash", "", "Grüße 日本",
    };
    Call("ini_open", {"settings.ini"});
    int i = 0;
    for (const char* v : values) Call("ini_write_string", {"s", "k" + std::to_string(i++), v});
    EXPECT_FALSE(Exists(save + "settings.ini")) << "nothing is written before the close";
    Call("ini_close");
    ASSERT_TRUE(Exists(save + "settings.ini"));

    Call("ini_open", {"settings.ini"});
    i = 0;
    for (const char* v : values) EXPECT_EQ(Call("ini_read_string", {"s", "k" + std::to_string(i++), "?"}).Text(), v);
}

TEST_F(IniBuiltins, OpenClose_WriteBackOnlyWhenChangedAndNamed) {
    // A missing file opens empty and is not created when nothing changed.
    Call("ini_open", {"none.ini"});
    EXPECT_EQ(Call("ini_close").Text(), "");
    EXPECT_FALSE(Exists(save + "none.ini"));
    EXPECT_EQ(Call("ini_close").Text(), "") << "nothing open";

    // A packaged file is read from the bundle, written to the save area.
    WriteAll(game + "defaults.ini", "[w]\nx=1\n");
    Call("ini_open", {"defaults.ini"});
    Call("ini_write_string", {"w", "y", "2"});
    // Opening another file writes the changed one back first; an empty name
    // changes nothing.
    Call("ini_open", {""});
    EXPECT_EQ(Call("ini_read_string", {"w", "x", ""}).Text(), "1");
    Call("ini_open", {"other.ini"});
    EXPECT_EQ(ReadAll(save + "defaults.ini"), "[w]\r\nx=\"1\"\r\ny=\"2\"\r\n");
    EXPECT_EQ(ReadAll(game + "defaults.ini"), "[w]\nx=1\n");

    // Reopening the same name sees what was written back.
    Call("ini_write_string", {"o", "k", "v"});
    Call("ini_open", {"other.ini"});
    EXPECT_EQ(Call("ini_read_string", {"o", "k", ""}).Text(), "v");

    // Text opened from a string is never written; its close returns the text.
    Call("ini_open_from_string", {"[t]\na=1\n"});
    Call("ini_write_string", {"t", "b", "2"});
    EXPECT_EQ(Call("ini_close").Text(), "[t]\r\na=\"1\"\r\nb=\"2\"\r\n");
}

TEST_F(IniBuiltins, FlushCommand_WritesAtOnce) {
    Call("ini_open", {"flush.ini"});
    Call("ini_write_string", {"a", "b", "c"});
    Call("ini_write_string", {"SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"});
    EXPECT_EQ(ReadAll(save + "flush.ini"), "[a]\r\nb=\"c\"\r\n");
    EXPECT_EQ(Call("ini_section_exists", {"SYSTEM_COMMAND"}).Real(), 0);
}

TEST_F(IniBuiltins, KeysAndSections_LookupAndDelete) {
    Call("ini_open", {"k.ini"});
    Call("ini_write_string", {"s1", "a", "1"});
    Call("ini_write_string", {"s1", "b", "2"});
    Call("ini_write_string", {"s2", "c", "3"});
    EXPECT_EQ(Call("ini_key_exists", {"s1", "a"}).Real(), 1);
    EXPECT_EQ(Call("ini_key_exists", {"s2", "a"}).Real(), 0);
    EXPECT_EQ(Call("ini_section_exists", {"s2"}).Real(), 1);
    Call("ini_key_delete", {"s1", "a"});
    Call("ini_section_delete", {"s2"});
    EXPECT_EQ(Call("ini_key_exists", {"s1", "a"}).Real(), 0);
    EXPECT_EQ(Call("ini_section_exists", {"s2"}).Real(), 0);
    char* text = VXKVL_ini_close();
    EXPECT_STREQ(text, "[s1]\r\nb=\"2\"\r\n");
    KV_FREE(text);
    EXPECT_EQ(ReadAll(save + "k.ini"), "[s1]\r\nb=\"2\"\r\n");
    EXPECT_EQ(VXKVL_ini_close(), nullptr);
}

TEST_F(IniBuiltins, NoOpenFile_RaisesTheScriptErrors) {
    const std::string read = "Trying to read from undefined INI file";
    const std::string write = "Trying to write to undefined INI file";
    const std::string change = "Trying to change undefined INI file";
    EXPECT_EQ(ErrorOf([] { Call("ini_read_string", {"a", "b", ""}); }), read);
    EXPECT_EQ(ErrorOf([] { Call("ini_read_real", {"a", "b", 0}); }), read);
    EXPECT_EQ(ErrorOf([] { Call("ini_key_exists", {"a", "b"}); }), read);
    EXPECT_EQ(ErrorOf([] { Call("ini_section_exists", {"a"}); }), read);
    EXPECT_EQ(ErrorOf([] { Call("ini_write_string", {"a", "b", ""}); }), write);
    EXPECT_EQ(ErrorOf([] { Call("ini_write_real", {"a", "b", 1}); }), write);
    EXPECT_EQ(ErrorOf([] { Call("ini_key_delete", {"a", "b"}); }), change);
    EXPECT_EQ(ErrorOf([] { Call("ini_section_delete", {"a"}); }), change);
    EXPECT_EQ(ErrorOf([] { VXKVL_ini_read_real("a", "b", 1); }), read);
}

}  // namespace
