// File-system, file-search, file-name, command-line and CSV built-ins.
#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"

#include <map>

#include "runtime/core/memory_manager.h"
#include "runtime/io/filesystem.h"

using namespace filetest;

namespace {

using FileSystem = FileTest;
using FileFind = FileTest;
using FileNames = FileTest;

// ---- files ---------------------------------------------------------------------

TEST_F(FileSystem, ExistsDelete_ChangesOnlyTheSaveArea) {
    // The fixture strings game and save end in a separator, so a file name can be appended
    // directly. The files are written straight to disk, so the set-up doesn't depend on the
    // built-ins under test.
    WriteAll(game + "packaged.txt", "p");
    WriteAll(save + "mine.txt", "m");
    EXPECT_EQ(Call("file_exists", {"packaged.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"mine.txt"}).Real(), 1);
    EXPECT_EQ(Call("file_exists", {"nothing.txt"}).Real(), 0);
    mkdir((game + "folder").c_str(), 0777);
    EXPECT_EQ(Call("file_exists", {"folder"}).Real(), 1);  // folders count

    // Both the kind and the value are checked: a refused delete yields a boolean false, not the
    // number 0. The file must also still be on disk, since the bundle is only for reading.
    Value deleted = Call("file_delete", {"packaged.txt"});
    EXPECT_EQ(deleted.Kind(), VALUE_BOOL);
    EXPECT_EQ(deleted.Real(), 0);
    EXPECT_TRUE(Exists(game + "packaged.txt"));
    EXPECT_EQ(Call("file_delete", {"mine.txt"}).Real(), 1);
    EXPECT_FALSE(Exists(save + "mine.txt"));
    // Deleting the same name twice fails the second time. The next line shows that a full path
    // doesn't open the bundle to deletion either.
    EXPECT_EQ(Call("file_delete", {"mine.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_delete", {(game + "packaged.txt").c_str()}).Real(), 0);
}

TEST_F(FileSystem, Rename_WithinTheSaveArea) {
    WriteAll(save + "a.txt", "A");
    WriteAll(save + "b.txt", "B");
    // The target folder has to exist first: file_rename doesn't create folders, as the nofolder
    // case below shows.
    mkdir((save + "dir").c_str(), 0777);
    EXPECT_EQ(Call("file_rename", {"a.txt", "dir/c.txt"}).Real(), 1);
    EXPECT_EQ(ReadAll(save + "dir/c.txt"), "A");
    EXPECT_EQ(Call("file_rename", {"dir/c.txt", "b.txt"}).Real(), 1) << "an existing target is replaced";
    EXPECT_EQ(ReadAll(save + "b.txt"), "A");
    EXPECT_EQ(Call("file_rename", {"b.txt", "nofolder/x.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_rename", {"b.txt", "../escaped.txt"}).Real(), 0);
    EXPECT_EQ(Call("file_rename", {"missing.txt", "x.txt"}).Real(), 0);
    // The last three renames all fail, and a failed rename must leave its source where it was.
    EXPECT_TRUE(Exists(save + "b.txt"));
    EXPECT_FALSE(Exists(root + "/escaped.txt"));
}

TEST_F(FileSystem, Copy_FromBundleOrSaveIntoSaveArea) {
    // The explicit length 3 keeps the zero byte inside the string; without it the text would end
    // after the first T. This makes the test catch a copy that treats the data as text.
    WriteAll(game + "template.dat", std::string("T\0T", 3));
    // Success is 0 and failure -1 here, unlike the 1 and 0 of file_delete and file_rename. The
    // copies folder doesn't exist yet, so the copy has to create it.
    EXPECT_EQ(Call("file_copy", {"template.dat", "copies/one.dat"}).Real(), 0);
    EXPECT_EQ(ReadAll(save + "copies/one.dat"), std::string("T\0T", 3));
    // The old content is 14 bytes and the new one 3, so a copy that overwrote without truncating
    // would leave a tail behind and fail the comparison.
    WriteAll(save + "copies/two.dat", "old and longer");
    EXPECT_EQ(Call("file_copy", {"copies/one.dat", "copies/two.dat"}).Real(), 0);
    EXPECT_EQ(ReadAll(save + "copies/two.dat"), std::string("T\0T", 3));

    // Failure is reported twice, by the return value and by a console message that repeats the
    // name as the script passed it.
    EXPECT_EQ(Call("file_copy", {"missing.dat", "x.dat"}).Real(), -1);
    EXPECT_NE(console.find("Unable to open source file missing.dat"), std::string::npos);
    EXPECT_EQ(Call("file_copy", {"template.dat", "../out.dat"}).Real(), -1);
    EXPECT_NE(console.find("Unable to open destination file ../out.dat"), std::string::npos);
    EXPECT_FALSE(Exists(root + "/out.dat"));
}

// ---- folders ---------------------------------------------------------------------

TEST_F(FileSystem, Directories_CreateExistsDestroy) {
    mkdir((game + "packaged_dir").c_str(), 0777);
    EXPECT_EQ(Call("directory_exists", {"packaged_dir"}).Real(), 1);
    EXPECT_EQ(Call("directory_exists", {"made/deep"}).Real(), 0);
    // Neither made nor deep exists, so one call has to create both levels.
    EXPECT_EQ(Call("directory_create", {"made/deep"}).Real(), 1);
    EXPECT_EQ(Call("directory_exists", {"made/deep"}).Real(), 1);
    EXPECT_EQ(Call("directory_create", {"made/deep"}).Real(), 1) << "already there";
    WriteAll(save + "made/deep/f.txt", "x");
    WriteAll(save + "plain.txt", "x");
    // A plain file doesn't count as a folder, whereas file_exists does accept folders.
    EXPECT_EQ(Call("directory_exists", {"plain.txt"}).Real(), 0);
    EXPECT_EQ(Call("directory_create", {"../outside_dir"}).Real(), 0);

    Call("directory_destroy", {"made"});
    EXPECT_FALSE(Exists(save + "made"));
    EXPECT_TRUE(Exists(save + "plain.txt"));
}

TEST_F(FileSystem, DirectoryDestroy_RefusesRootAndOutside) {
    WriteAll(save + "keep.txt", "x");
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0777);
    WriteAll(outside + "/precious.txt", "x");
    // The name link lies inside the save area but leads out of it, so a check of the path text
    // alone would let it through.
    ASSERT_EQ(symlink(outside.c_str(), (save + "link").c_str()), 0);
    ASSERT_TRUE(File_MakeTempDir("kvfiletest"));  // whitelisted, but not the save area
    std::string temp = File_TempDir();
    mkdir((temp + "sub").c_str(), 0777);

    // Several spellings reduce to the save folder itself, for example "sub/..", "./" and its full
    // path with or without the last separator. The others are places outside it, reached by a full
    // path, by ".." or through the link.
    const std::string refused[] = {"",   ".", "./", "sub/..", save,   save.substr(0, save.size() - 1),
                                   game, "/", "..", outside,  "link", temp + "sub",
                                   root};
    // Results are ignored here; what counts is the state of the disk, checked once after every
    // name has been tried.
    for (const std::string& name : refused) Call("directory_destroy", {name});
    EXPECT_TRUE(Exists(save + "keep.txt"));
    EXPECT_TRUE(Exists(outside + "/precious.txt"));
    EXPECT_TRUE(Exists(save + "link"));
    EXPECT_TRUE(Exists(temp + "sub"));
    DestroyTempDir();

    // A link inside the save area to a folder inside it goes, its target stays.
    mkdir((save + "inner").c_str(), 0777);
    WriteAll(save + "inner/f.txt", "x");
    ASSERT_EQ(symlink((save + "inner").c_str(), (save + "inner_link").c_str()), 0);
    // Called directly rather than through the script layer, to check its own result. Following the
    // link instead of removing it would delete inner/f.txt.
    EXPECT_TRUE(Directory_Destroy("inner_link"));
    EXPECT_TRUE(Exists(save + "inner/f.txt"));
    EXPECT_FALSE(Exists(save + "inner_link"));
}

// ---- file search -------------------------------------------------------------------

TEST_F(FileFind, SaveMatchesThenBundleMatchesWithoutDuplicates) {
    // b.txt exists in both places and must be reported once: the save area gives a.txt and b.txt,
    // then the bundle adds only c.txt. skip.dat shows that the pattern filters.
    for (const char* n : {"a.txt", "b.txt", "skip.dat"}) WriteAll(save + n, "s");
    for (const char* n : {"b.txt", "c.txt"}) WriteAll(game + n, "g");
    EXPECT_EQ(Call("file_find_first", {"*.txt", 0}).Text(), "a.txt");
    EXPECT_EQ(Call("file_find_next").Text(), "b.txt");
    EXPECT_EQ(Call("file_find_next").Text(), "c.txt");
    EXPECT_EQ(Call("file_find_next").Text(), "");
    // Asking again after the end keeps giving empty text, and so does asking after the search is
    // closed.
    EXPECT_EQ(Call("file_find_next").Text(), "");
    Call("file_find_close");
    EXPECT_EQ(Call("file_find_next").Text(), "");

    EXPECT_EQ(Call("file_find_first", {"*.none", 0}).Text(), "");
    EXPECT_EQ(Call("file_find_next").Text(), "");
}

TEST_F(FileFind, SubfoldersFoldersAndPackagedNames) {
    mkdir((save + "acct").c_str(), 0777);
    mkdir((save + "acct/sub").c_str(), 0777);
    WriteAll(save + "acct/x.course", "");
    WriteAll(game + "Upper.TXT", "");
    WriteAll(game + "lower.txt", "");
    std::vector<std::string> names;
    // Results are bare names without the acct/ prefix, and empty text ends the loop.
    for (Value n = Call("file_find_first", {"acct/*", 0}); !n.Text().empty(); n = Call("file_find_next"))
        names.push_back(n.Text());
    EXPECT_EQ(names, (std::vector<std::string>{"sub", "x.course"})) << "folders are found too";
    // The bundle form of a pattern is lower case.
    EXPECT_EQ(Call("file_find_first", {"*.TXT", 0}).Text(), "lower.txt");
    // "*.TXT" is matched in the bundle as "*.txt", so lower.txt is found and Upper.TXT is not,
    // although it fits the pattern as typed.
    EXPECT_EQ(Call("file_find_next").Text(), "");
}

TEST_F(FileFind, MatchesThroughLinksLeadingOutAreDropped) {
    std::string outside = root + "/outside";
    mkdir(outside.c_str(), 0777);
    WriteAll(outside + "/secret.txt", "x");
    mkdir((save + "real").c_str(), 0777);
    WriteAll(save + "real/secret.txt", "x");
    ASSERT_EQ(symlink(outside.c_str(), (save + "evil").c_str()), 0);
    // The pattern fits evil/secret.txt and real/secret.txt, and both would be reported under the
    // same name. Only the empty second result and the count of 1 prove that one was dropped.
    EXPECT_EQ(Call("file_find_first", {"*/secret.txt", 0}).Text(), "secret.txt");
    EXPECT_EQ(Call("file_find_next").Text(), "");
    EXPECT_EQ(g_vxFindData.count, 1);
    EXPECT_EQ(Call("file_find_first", {"../*", 0}).Text(), "") << "a pattern outside the sandbox finds nothing";
}

// ---- file names --------------------------------------------------------------------

TEST_F(FileNames, TextFunctions) {
    struct Case {
        const char* fn;
        std::vector<Value> args;
        const char* expected;
    };
    // The extension starts at the last dot, even one in a folder name: "a.b/c" is cut to "a" and
    // becomes "a.d". When changing an extension, a dot is added only if the name had none, so
    // "file" with "txt" gives "file.txt" but "f.png" with "jpg" gives "fjpg".
    const Case cases[] = {
        {"filename_name", {"dir/sub\\file.txt"}, "file.txt"},
        {"filename_name", {"file.txt"}, "file.txt"},
        {"filename_name", {"dir/"}, ""},
        {"filename_path", {"dir/f.txt"}, "dir/"},
        {"filename_path", {"a\\b\\f.txt"}, "a\\b\\"},
        {"filename_path", {""}, ""},
        {"filename_path", {"nowhere.txt"}, ""},
        {"filename_dir", {"dir/f.txt"}, "dir"},
        {"filename_dir", {"dir//f.txt"}, "dir"},
        {"filename_dir", {"nowhere.txt"}, ""},
        {"filename_ext", {"dir.old/file"}, ".old/file"},
        {"filename_ext", {"a/b.tar.gz"}, ".gz"},
        {"filename_ext", {"noext"}, ""},
        {"filename_drive", {"c:/x/y"}, "c:/x/y"},
        {"filename_change_ext", {"a.b/c", ".d"}, "a.d"},
        {"filename_change_ext", {"file", "txt"}, "file.txt"},
        {"filename_change_ext", {"file", ".txt"}, "file.txt"},
        {"filename_change_ext", {"file", ""}, "file"},
        {"filename_change_ext", {"f.png", "jpg"}, "fjpg"},
    };
    // The failure message reads args[0], so each row needs at least one argument.
    for (const Case& c : cases) EXPECT_EQ(Call(c.fn, c.args).Text(), c.expected) << c.fn << " " << c.args[0].Text();
}

TEST_F(FileNames, PathOfABareName_IsTheFolderWhereItWasFound) {
    WriteAll(save + "here.txt", "");
    WriteAll(game + "there.txt", "");
    // With no folder in the name, the result depends on which area holds the file; a name found in
    // neither gives empty text, as the nowhere.txt rows show. filename_path keeps the final
    // separator and filename_dir drops it.
    EXPECT_EQ(Call("filename_path", {"here.txt"}).Text(), save);
    EXPECT_EQ(Call("filename_path", {"there.txt"}).Text(), game);
    EXPECT_EQ(Call("filename_dir", {"here.txt"}).Text(), Save());
    EXPECT_EQ(Call("filename_dir", {"there.txt"}).Text(), Game());

    Value null;
    null.v.kind = VALUE_NULL;
    EXPECT_EQ(ErrorOf([&] { Call("filename_path", {null}); }), "null string passed to filename_path");
    EXPECT_EQ(ErrorOf([&] { Call("filename_dir", {null}); }), "null string passed to filename_dir");
    EXPECT_EQ(Call("filename_name", {null}).Text(), "");
    EXPECT_EQ(Call("file_attributes", {"here.txt", 0}).Real(), 0);
}

// ---- command line and environment ----------------------------------------------------

TEST_F(FileNames, ParametersAndEnvironment) {
    const char* argv[] = {"/opt/tavrin/tavrin", "-game", "/opt/tavrin/game.ios"};
    SetCommandLineArguments(3, argv);
    // The program path counts as parameter 0, so valid indexes are 0 to 2; 3 and -1 give empty
    // text instead of an error.
    EXPECT_EQ(Call("parameter_count").Real(), 3);
    EXPECT_EQ(Call("parameter_string", {0}).Text(), "/opt/tavrin/tavrin");
    EXPECT_EQ(Call("parameter_string", {2}).Text(), "/opt/tavrin/game.ios");
    EXPECT_EQ(Call("parameter_string", {3}).Text(), "");
    EXPECT_EQ(Call("parameter_string", {-1}).Text(), "");
    char* copy = nullptr;
    // ParamStr hands the caller an allocated string, to be released with KV_FREE. For an index out
    // of range the pointer comes out null.
    ParamStr(&copy, 1);
    EXPECT_STREQ(copy, "-game");
    KV_FREE(copy);
    ParamStr(&copy, 5);
    EXPECT_EQ(copy, nullptr);
    // The arguments are global state, so they are cleared before other tests run.
    SetCommandLineArguments(0, nullptr);

    setenv("KV_FILE_TEST_VARIABLE", "välue", 1);
    EXPECT_EQ(Call("environment_get_variable", {"KV_FILE_TEST_VARIABLE"}).Text(), "välue");
    unsetenv("KV_FILE_TEST_VARIABLE");
    EXPECT_EQ(Call("environment_get_variable", {"KV_FILE_TEST_VARIABLE"}).Text(), "");
}

// ---- CSV -------------------------------------------------------------------------------

// A stand-in grid table: grid index -> (column, row) -> text.
std::map<int, std::map<std::pair<int, int>, std::string>> s_grids;
// Grid index -> (width, height). The map's size serves as the next index, so the first grid
// created gets 0.
std::map<int, std::pair<int, int>> s_sizes;

TEST_F(FileSystem, LoadCsv_BuildsAGridOfStrings) {
    g_FileGridServices.create = [](int w, int h) {
        int index = static_cast<int>(s_sizes.size());
        s_sizes[index] = {w, h};
        return index;
    };
    g_FileGridServices.setString = [](int g, int x, int y, const char* text) { s_grids[g][{x, y}] = text; };
    // The blank line makes no row, the quoted comma doesn't split the cell, and a doubled quote
    // stands for one. That leaves two rows of two cells.
    WriteAll(save + "table.csv", "a,b\r\n\r\n\"c, \"\"q\"\"\",e\r\n");
    Value grid = Call("load_csv", {"table.csv"});
    EXPECT_EQ(grid.Kind(), VALUE_REF);
    // The upper 32 bits of the reference hold a type tag and the lower 32 the grid index. The
    // signed cast lets 0xFFFFFFFF read as -1, the index returned below for a missing file or one
    // with only line breaks.
    EXPECT_EQ(static_cast<uint32_t>(grid.v.v64 >> 32), 0x2000004u);
    int index = static_cast<int32_t>(grid.v.v64 & 0xFFFFFFFF);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(s_sizes[0], std::make_pair(2, 2));
    EXPECT_EQ((s_grids[0][{0, 1}]), "c, \"q\"");
    EXPECT_EQ((s_grids[0][{1, 1}]), "e");

    Value missing = Call("load_csv", {"missing.csv"});
    EXPECT_EQ(static_cast<int32_t>(missing.v.v64 & 0xFFFFFFFF), -1);
    WriteAll(save + "empty.csv", "\r\n\n");
    EXPECT_EQ(static_cast<int32_t>(Call("load_csv", {"empty.csv"}).v.v64 & 0xFFFFFFFF), -1);
    EXPECT_EQ(ErrorOf([] { Call("load_csv", {3}); }), "load_csv - parameter should be a filename");
    // The hooks are global, so they are reset to keep later tests from writing into these maps.
    g_FileGridServices = SFileGridServices{};
}

}  // namespace
