#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/ini_file.h"
#include "tests/support/save_and_game_folders.h"

namespace {

std::string Written(IniFile& ini, bool inOrder = true) {
    char* t = ini.WriteIniFile(inOrder);
    std::string s = t;
    EXPECT_EQ(s.size(), ini.CalcFileSize());
    KV_FREE(t);
    return s;
}

// Looks a value up, "<none>" when the key is absent.
std::string Value(const IniFile& ini, const char* section, const char* key) {
    return ini.ReadString(section, key, "<none>");
}

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

TEST(IniFile, Grammar_Table) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"[a]\nx = 1 ; note\ny='two; three' tail\n", "a", "x", "1"},
        {"[a]\nx = 1 ; note\ny='two; three' tail\n", "a", "y", "two; three"},
        {"[s]\nkey=\"unterminated\nnext=1", "s", "key", "unterminated"},
        {"[s]\nkey=\"unterminated\nnext=1", "s", "next", "1"},
        {"[s]\nk=\nz=2", "s", "k", "<none>"},
        {"[s]\nk=\nz=2", "s", "z", "2"},
        {"[s]\nk=", "s", "k", ""},
        {"[s]\nk=   # c\n", "s", "k", "<none>"},
        {"[s]\nk=   # c", "s", "k", "<none>"},
        {"[s]\r\nk=v\r\n", "s", "k", "v"},  // CR ends the value
        {"[s]\nk=v  \t\n", "s", "k", "v"},  // trailing blanks cut
        {"[s]\nk=\"  padded  \" rest\n", "s", "k", "  padded  "},
        {"[s]\nk=\r v\n", "s", "k", "v"},           // a lone CR is white space
        {"[s]\nk  \t= v\n", "s", "k", "v"},         // name trimmed
        {"[s]\n=v\n", "s", "", "v"},                // empty name
        {"[s]\njunk\nk=v\n", "s", "junk\nk", "v"},  // a line without "=" starts the next name
        {"[s]\nk=1\nk=2\n", "s", "k", "1"},         // first occurrence wins
        {"x=1\n[s]\n", "s", "x", "<none>"},         // keys before the first "[" are not read
        {"\xEF\xBB\xBF[s]\nk=v", "s", "k", "v"},
        {"; c\n[s]\nk=v", "s", "k", "v"},
        {"; c\r\n[s]\nk=v", "s", "k", "v"},
        {"; c\r[s]\nk=v", "s", "k", "v"},
        {"[s]\nk=v#c\nj=w;c", "s", "j", "w"},
        {"[s]\nk=v#c\nj=w;c", "s", "k", "v"},
        {"[ A ]\nk=1\n[a]\nk=2", " A ", "k", "1"},
        {"[ A ]\nk=1\n[a]\nk=2", "a", "k", "2"},
        {"[ A ]\nk=1\n[a]\nk=2", "A", "k", "<none>"},
        {"[s]\nk=1\n[bad\nk2=2", "s", "k2", "<none>"},  // unclosed header
        {"[s]\nK=1", "s", "k", "<none>"},               // case-sensitive
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.SetText(c.text);
        EXPECT_EQ(Value(ini, c.section, c.key), c.value) << "text: " << c.text;
    }
}

TEST(IniFile, Grammar_StructureAndSizes) {
    IniFile ini;
    ini.SetText("no sections here\nk=v\n");
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_EQ(g_LastFileSize, 21u);

    IniFile rep;  // a repeated header adds to the first section of that name
    rep.SetText("[s]\na=1\n[t]\nb=2\n[s]\nc=3\na=9\n");
    EXPECT_EQ(rep.Sections().size(), 2u);
    EXPECT_EQ(Value(rep, "s", "a"), "1");
    EXPECT_EQ(Value(rep, "s", "c"), "3");
    EXPECT_EQ(Written(rep), "[s]\r\na=\"1\"\r\nc=\"3\"\r\n[t]\r\nb=\"2\"\r\n");

    IniFile nums;
    nums.SetText("[n]\ni=42abc\nneg=-7\nnone=abc\nf=2.5x\nbig=99999999999\n");
    EXPECT_EQ(nums.ReadInt("n", "i", -1), 42);
    EXPECT_EQ(nums.ReadInt("n", "neg", -1), -7);
    EXPECT_EQ(nums.ReadInt("n", "none", -1), 0);
    EXPECT_EQ(nums.ReadInt("n", "missing", -1), -1);
    EXPECT_EQ(nums.ReadInt("n", "big", 0), 2147483647);
    EXPECT_FLOAT_EQ(nums.ReadFloat("n", "f", 0), 2.5f);
    EXPECT_FLOAT_EQ(nums.ReadFloat("x", "f", 1.5f), 1.5f);
    EXPECT_STREQ(nums.ReadString("n", "none", "d"), "abc");
}

TEST(IniFile, WriteBack_KeepsFirstOrderAndAppends) {
    IniFile ini;
    ini.SetText("[s]\nb=2\na=1\n");
    EXPECT_EQ(ini.SetKey("s", "a", "3"), 1);
    EXPECT_EQ(ini.SetKey("t", "z", nullptr), 1);
    EXPECT_EQ(Written(ini), "[s]\r\nb=\"2\"\r\na=\"3\"\r\n[t]\r\nz=\"\"\r\n");
    // By name instead of creation order.
    ini.SetKey("0first", "k", "v");
    EXPECT_EQ(Written(ini, false), "[0first]\r\nk=\"v\"\r\n[s]\r\na=\"3\"\r\nb=\"2\"\r\n[t]\r\nz=\"\"\r\n");

    EXPECT_EQ(ini.SetKey(nullptr, "k", "v"), 0);
    EXPECT_EQ(ini.SetKey("s", nullptr, "v"), 0);
    EXPECT_TRUE(ini.DeleteKey("s", "b"));
    EXPECT_FALSE(ini.DeleteKey("s", "b"));
    EXPECT_FALSE(ini.DeleteKey("nope", "b"));
    EXPECT_TRUE(ini.DeleteSection("t"));
    EXPECT_FALSE(ini.DeleteSection("t"));
    EXPECT_EQ(Written(ini), "[s]\r\na=\"3\"\r\n[0first]\r\nk=\"v\"\r\n");
}

TEST(IniFile, Quotes_SurviveWriteAndRead) {
    const char* values[] = {"say \"hi\"",        "it's",       "both \" and '", "'single", "", "  spaced  ",
                            "semi;colon # hash", "\"quoted\"", "mid\"dle"};
    IniFile ini;
    for (size_t i = 0; i < std::size(values); ++i) ini.SetKey("q", ("k" + std::to_string(i)).c_str(), values[i]);
    std::string text = Written(ini);
    IniFile back;
    back.SetText(text.c_str());
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(Value(back, "q", ("k" + std::to_string(i)).c_str()), values[i]) << text;
    EXPECT_NE(text.find("k0='say \"hi\"'\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("k1=\"it's\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("k2=both \" and '\r\n"), std::string::npos) << text;
}

class IniFiles : public testing::Test, protected kvtest::SaveAndGameFolders {
protected:
    void SetUp() override { ASSERT_TRUE(CreateFolders("kvini")); }
    void TearDown() override { RemoveFolders(); }
    void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
};

TEST_F(IniFiles, ReadsSaveAreaFirstAndWritesThere) {
    Write(game + "o.ini", "[w]\nk=bundle\n");
    {
        IniFile bundleOnly("o.ini", true, true);
        EXPECT_EQ(Value(bundleOnly, "w", "k"), "bundle");
        EXPECT_FALSE(bundleOnly.Changed());
        char* t = bundleOnly.WriteIniFile(true);  // unchanged: no file written
        KV_FREE(t);
        EXPECT_EQ(access((save + "o.ini").c_str(), F_OK), -1);
    }
    Write(save + "o.ini", "[w]\nk=save\n");
    IniFile ini("o.ini", false, false);
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_TRUE(ini.ReadIniFile());
    EXPECT_EQ(Value(ini, "w", "k"), "save");
    ini.SetKey("w", "n", "say \"x\"");
    KV_FREE(ini.WriteIniFile(true));
    EXPECT_FALSE(ini.Changed());
    EXPECT_EQ(ReadAll(save + "o.ini"), "[w]\r\nk=\"save\"\r\nn='say \"x\"'\r\n");
    EXPECT_EQ(ReadAll(game + "o.ini"), "[w]\nk=bundle\n");

    IniFile again("o.ini", true, false);
    EXPECT_EQ(Value(again, "w", "n"), "say \"x\"");
}

TEST_F(IniFiles, MissingFileKeepsPathAndFlushCommand) {
    IniFile ini("new/cfg.ini", true, false);
    EXPECT_FALSE(ini.ReadIniFile());
    EXPECT_TRUE(ini.Sections().empty());
    ini.SetKey("a", "b", "c");
    EXPECT_EQ(ini.SetKey("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"), 1);
    EXPECT_EQ(ReadAll(save + "new/cfg.ini"), "[a]\r\nb=\"c\"\r\n");
    EXPECT_EQ(ini.GetSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_EQ(ini.SetKey("SYSTEM_COMMAND", "OTHER", "x"), 1);
    EXPECT_EQ(ini.GetSection("SYSTEM_COMMAND"), nullptr);
    EXPECT_TRUE(ini.Changed());

    // From a string: no path, nothing written.
    IniFile fromString;
    fromString.SetText("[a]\nb=1\n");
    fromString.SetKey("a", "b", "2");
    EXPECT_EQ(Written(fromString), "[a]\r\nb=\"2\"\r\n");
    EXPECT_EQ(fromString.Path(), nullptr);

    // A name that leaves the save area is neither read nor written.
    Write(root + "/outside.ini", "[o]\nk=v\n");
    IniFile escape("../outside.ini", true, false);
    EXPECT_TRUE(escape.Sections().empty());
    escape.SetKey("o", "k", "changed");
    KV_FREE(escape.WriteIniFile(true));
    EXPECT_EQ(ReadAll(root + "/outside.ini"), "[o]\nk=v\n");
    // Nor one that a link in the save area leads out of it.
    ASSERT_EQ(symlink((root + "/outside.ini").c_str(), (save + "linked.ini").c_str()), 0);
    IniFile linked("linked.ini", true, false);
    EXPECT_TRUE(linked.Sections().empty());
    linked.SetKey("o", "k", "changed");
    KV_FREE(linked.WriteIniFile(true));
    EXPECT_EQ(ReadAll(root + "/outside.ini"), "[o]\nk=v\n");
}
