// Text and binary file built-ins.
#include "tests/support/file_test_support.h"
#include "tests/support/loaded_game.h"

using namespace filetest;

namespace {

using FileText = FileTest;
using FileBin = FileTest;

// Characters of two, three and four bytes in UTF-8, so a cut or a conversion by single bytes would
// show.
const char kUtf8Line[] = "Grüße, 日本語 🎉";

// ---- text files ------------------------------------------------------------------

TEST_F(FileText, WriteThenRead_RoundTripWithUtf8AndLineEnds) {
    // The folder "notes" does not exist yet; opening for writing has to lead to it being made. A
    // failed open would give -1, so a handle of 1 or more means success.
    Value h = Call("file_text_open_write", {"notes/day.txt"});
    ASSERT_GE(h.Real(), 1);
    Call("file_text_write_string", {h, kUtf8Line});
    Call("file_text_writeln", {h});
    // Each number is written with a blank after it, which is why the file holds "0.5 1e+20 "
    // before the line end.
    Call("file_text_write_real", {h, 0.5});
    Call("file_text_write_real", {h, 1e20});
    Call("file_text_writeln", {h});
    // A lone line feed becomes "\r\n", while a "\r\n" already there is kept and does not grow a
    // second "\r".
    Call("file_text_write_string", {h, "x\ny\r\n"});
    EXPECT_EQ(Call("file_text_close", {h}).Real(), 1);
    EXPECT_EQ(ReadAll(save + "notes/day.txt"), std::string(kUtf8Line) + "\r\n0.5 1e+20 \r\nx\r\ny\r\n");

    h = Call("file_text_open_read", {"notes/day.txt"});
    // Reading a string stops in front of the line end and leaves it unread. The end-of-line test
    // is therefore true here, and readln returns just the two characters left on the line.
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), kUtf8Line);
    EXPECT_EQ(Call("file_text_eoln", {h}).Real(), 1);
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), "\r\n");
    // The first number ends at the blank, and the second read skips that blank before 1e+20. The
    // blank written after the second number is still unread, so readln gives " \r\n".
    EXPECT_EQ(Call("file_text_read_real", {h}).Real(), 0.5);
    EXPECT_EQ(Call("file_text_read_real", {h}).Real(), 1e20);
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), " \r\n");
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "x");
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), "\r\n");
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), "y\r\n");
    // Past the end both string readers give an empty text and raise nothing, so a script that
    // reads too far gets "" back.
    EXPECT_EQ(Call("file_text_eof", {h}).Real(), 1);
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), "");
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "");
    EXPECT_EQ(Call("file_text_close", {h}).Real(), 0) << "a file opened for reading is not written";
}

// A text opened from a string keeps its line ends as they are: readln gives "\r\n" for the first
// line and a bare "\n" for the second. At the end of the text eof and eoln are both true, and a
// number reads as 0.
TEST_F(FileText, ReadFromString_LineEndsStayUnreadByReadString) {
    Value h = Call("file_text_open_from_string", {"a\r\nb\nc"});
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "a");
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), "\r\n");
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "b");
    EXPECT_EQ(Call("file_text_readln", {h}).Text(), "\n");
    EXPECT_EQ(Call("file_text_eof", {h}).Real(), 0);
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "c");
    EXPECT_EQ(Call("file_text_eof", {h}).Real(), 1);
    EXPECT_EQ(Call("file_text_eoln", {h}).Real(), 1);
    EXPECT_EQ(Call("file_text_read_real", {h}).Real(), 0);
    Call("file_text_close", {h});

    // A number in place of the text is no script error: the call returns -1 and the message goes
    // to the console.
    EXPECT_EQ(Call("file_text_open_from_string", {12}).Real(), -1);
    EXPECT_NE(console.find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

TEST_F(FileText, OpenRead_SaveAreaThenBundleAndByteOrderMark) {
    // The literal is split because a hex escape takes in all hex digits that follow: joined, the
    // "f" of "from" would become part of \xBF.
    WriteAll(game + "packaged.txt",
             "\xEF\xBB\xBF"
             "from bundle");
    WriteAll(game + "both.txt", "bundle");
    WriteAll(save + "both.txt", "save");
    Value h = Call("file_text_open_read", {"packaged.txt"});
    EXPECT_EQ(Call("file_text_read_string", {h}).Text(), "from bundle");
    // The first file is still open here, so the two must have different handles and read positions
    // of their own.
    Value h2 = Call("file_text_open_read", {"both.txt"});
    EXPECT_EQ(Call("file_text_read_string", {h2}).Text(), "save");
    EXPECT_NE(h.Real(), h2.Real());
    Call("file_text_close", {h});
    Call("file_text_close", {h2});

    // A missing file and a name that leaves the sandbox both give -1 to the script instead of
    // raising an error. The missing one is also named on the console.
    EXPECT_EQ(Call("file_text_open_read", {"missing.txt"}).Real(), -1);
    EXPECT_NE(console.find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos);
    EXPECT_EQ(Call("file_text_open_read", {"../outside.txt"}).Real(), -1);
    EXPECT_EQ(Call("file_text_open_write", {"../outside.txt"}).Real(), -1);
}

TEST_F(FileText, Append_KeepsContentAndCopiesPackagedFiles) {
    WriteAll(save + "log.txt", "one\r\n");
    Value h = Call("file_text_open_append", {"log.txt"});
    Call("file_text_write_string", {h, "two"});
    EXPECT_EQ(Call("file_text_close", {h}).Real(), 1);
    EXPECT_EQ(ReadAll(save + "log.txt"), "one\r\ntwo");

    // This file exists in the bundle alone. Appending starts from its packaged content, but the
    // result goes to the save area and the packaged file stays as it was.
    WriteAll(game + "seed.txt", "packaged\r\n");
    h = Call("file_text_open_append", {"seed.txt"});
    Call("file_text_write_string", {h, "more"});
    Call("file_text_close", {h});
    EXPECT_EQ(ReadAll(save + "seed.txt"), "packaged\r\nmore");
    EXPECT_EQ(ReadAll(game + "seed.txt"), "packaged\r\n");

    // With no such file in either place, appending starts from nothing and the missing folders are
    // made.
    h = Call("file_text_open_append", {"new/dir/fresh.txt"});
    Call("file_text_write_string", {h, "é"});
    Call("file_text_close", {h});
    EXPECT_EQ(ReadAll(save + "new/dir/fresh.txt"), "é");

    // Opening for writing starts empty.
    h = Call("file_text_open_write", {"log.txt"});
    Call("file_text_close", {h});
    EXPECT_EQ(ReadAll(save + "log.txt"), "");
}

TEST_F(FileText, Misuse_RaisesTheScriptErrors) {
    // One handle of each direction, so each call below can be given the wrong one. Handles outside
    // the table, such as 40 and 0, get the same message as a handle of the wrong direction.
    WriteAll(save + "r.txt", "keep");
    Value r = Call("file_text_open_read", {"r.txt"});
    Value w = Call("file_text_open_write", {"w.txt"});
    EXPECT_EQ(ErrorOf([&] { Call("file_text_write_string", {r, "x"}); }), "File not opened for writing.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_writeln", {r}); }), "File not opened for writing.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_read_string", {w}); }), "File is not opened for reading.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_eof", {w}); }), "File is not opened for reading.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_readln", {40}); }), "File is not opened for reading.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_write_real", {0, 1}); }), "File not opened for writing.");
    EXPECT_EQ(Call("file_text_close", {r}).Real(), 0);
    EXPECT_EQ(ReadAll(save + "r.txt"), "keep");
    // The handle of a closed file is still within 1 to 31, so a second close just returns 0. The
    // handles 32 and 0 lie outside that range and raise. An empty text from ErrorOf means that
    // nothing was raised.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(Call("file_text_close", {r}).Real(), 0); }), "") << "closing twice is quiet";
    EXPECT_EQ(ErrorOf([&] { Call("file_text_close", {32}); }), "Trying to close text file that has not been opened.");
    EXPECT_EQ(ErrorOf([&] { Call("file_text_close", {0}); }), "Trying to close text file that has not been opened.");
    Call("file_text_close", {w});
}

TEST_F(FileText, Handles_ThirtyOneAtATimeLowestFirst) {
    std::vector<Value> open;
    // The table has room for 31 open files with handles from 1, and the 32nd open raises. Once 7
    // is closed it is the lowest free handle, so the next open gets it.
    for (int i = 1; i <= 31; ++i) {
        open.push_back(Call("file_text_open_from_string", {"x"}));
        EXPECT_EQ(open.back().Real(), i);
    }
    EXPECT_EQ(ErrorOf([&] { Call("file_text_open_write", {"32.txt"}); }),
              "Cannot open another file (maximum exceeded).");
    Call("file_text_close", {7});
    EXPECT_EQ(Call("file_text_open_from_string", {"y"}).Real(), 7);
    // The binary table is independent.
    Value b = Call("file_bin_open", {"b.bin", 1});
    // The text table is full at this point, yet the first binary file still gets handle 1.
    EXPECT_EQ(b.Real(), 1);
    Call("file_bin_close", {b});
}

// ---- binary files ----------------------------------------------------------------

TEST_F(FileBin, WriteThenRead_Bytes) {
    Value h = Call("file_bin_open", {"data/bytes.bin", 1});
    ASSERT_GE(h.Real(), 1);
    // A value keeps its low eight bits: 300 is stored as 300 - 256 = 44 (0x2c) and -1 as 255
    // (0xff).
    for (int v : {0, 127, 128, 255, 300, -1}) Call("file_bin_write_byte", {h, v});
    EXPECT_EQ(Call("file_bin_size", {h}).Real(), 6);
    EXPECT_EQ(Call("file_bin_position", {h}).Real(), 6);
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_read_byte", {h}); }), "Error reading byte.") << "mode 1 does not read";
    EXPECT_EQ(Call("file_bin_close", {h}).Real(), 1);
    // The length is given because the first byte is 0, which would otherwise end the expected text
    // at once.
    EXPECT_EQ(ReadAll(save + "data/bytes.bin"), std::string("\x00\x7f\x80\xff\x2c\xff", 6));

    h = Call("file_bin_open", {"data/bytes.bin", 0});
    EXPECT_EQ(Call("file_bin_size", {h}).Real(), 6);
    // Positions count from 0, so seeking to 3 gives the fourth byte, 255. Two reads then leave the
    // position at 5.
    Call("file_bin_seek", {h, 3});
    EXPECT_EQ(Call("file_bin_read_byte", {h}).Real(), 255);
    EXPECT_EQ(Call("file_bin_read_byte", {h}).Real(), 44);
    EXPECT_EQ(Call("file_bin_position", {h}).Real(), 5);
    // The ignored write does not move the position either: the next read still gets the sixth
    // byte, 255, and the one after it fails at the end.
    Call("file_bin_write_byte", {h, 9});  // mode 0 does not write
    EXPECT_EQ(Call("file_bin_read_byte", {h}).Real(), 255);
    Value result;
    EXPECT_EQ(ErrorOf([&] { result = Call("file_bin_read_byte", {h}); }), "Error reading byte.");
    EXPECT_EQ(Call("file_bin_close", {h}).Real(), 0);
    EXPECT_EQ(ReadAll(save + "data/bytes.bin"), std::string("\x00\x7f\x80\xff\x2c\xff", 6));
}

TEST_F(FileBin, ReadWrite_PackagedFileLandsInSaveArea) {
    WriteAll(game + "level.dat", "ABCD");
    // Mode 2 reads and writes at one shared position. Reading 'A' moves it to 1, so 'z' replaces
    // 'B'. Seeking to 4 stands at the end, where 'E' makes the file longer: "AzCDE".
    Value h = Call("file_bin_open", {"level.dat", 2});
    EXPECT_EQ(Call("file_bin_read_byte", {h}).Real(), 'A');
    Call("file_bin_write_byte", {h, 'z'});
    Call("file_bin_seek", {h, 4});
    Call("file_bin_write_byte", {h, 'E'});
    EXPECT_EQ(Call("file_bin_close", {h}).Real(), 1);
    EXPECT_EQ(ReadAll(save + "level.dat"), "AzCDE");
    EXPECT_EQ(ReadAll(game + "level.dat"), "ABCD");

    EXPECT_EQ(Call("file_bin_open", {"missing.dat", 0}).Real(), -1);
    EXPECT_NE(console.find("Error opening binary file missing.dat"), std::string::npos);
    // Mode 2 makes a file that is missing, where mode 0 fails. Closing it without a write still
    // leaves an empty file on disk.
    h = Call("file_bin_open", {"created.dat", 2});
    EXPECT_EQ(Call("file_bin_size", {h}).Real(), 0);
    Call("file_bin_close", {h});
    EXPECT_TRUE(Exists(save + "created.dat"));
}

TEST_F(FileBin, Rewrite_WritesBackThenStartsEmpty) {
    WriteAll(save + "r.bin", "1234");
    Value h = Call("file_bin_open", {"r.bin", 2});
    Call("file_bin_seek", {h, 4});
    Call("file_bin_write_byte", {h, '5'});
    // The handle stays open across the rewrite. "12345" reaches the disk first, then the content
    // in memory is emptied, so the later close writes "x" alone.
    Call("file_bin_rewrite", {h});
    EXPECT_EQ(ReadAll(save + "r.bin"), "12345");
    EXPECT_EQ(Call("file_bin_size", {h}).Real(), 0);
    Call("file_bin_write_byte", {h, 'x'});
    Call("file_bin_close", {h});
    EXPECT_EQ(ReadAll(save + "r.bin"), "x");
}

TEST_F(FileBin, Misuse_RaisesTheScriptErrors) {
    Value h = Call("file_bin_open", {"m.bin", 1});
    Call("file_bin_close", {h});
    // Unlike a text file, a binary file closed a second time raises an error.
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_close", {h}); }), "Trying to close unopened file.");
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_rewrite", {h}); }), "Trying to rewrite unopened file.");
    for (const char* name : {"file_bin_position", "file_bin_size", "file_bin_read_byte"})
        EXPECT_EQ(ErrorOf([&] { Call(name, {h}); }), "File is not opened.") << name;
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_seek", {h, 0}); }), "File is not opened.");
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_write_byte", {-3, 0}); }), "File is not opened.");

    // Handle 1 was freed above, so all 31 places are open to this loop. The same file may be open
    // many times at once.
    for (int i = 1; i <= 31; ++i) Call("file_bin_open", {"m.bin", 0});
    EXPECT_EQ(ErrorOf([&] { Call("file_bin_open", {"m.bin", 0}); }), "Cannot open another file (maximum exceeded).");
}

TEST_F(FileBin, Shutdown_WritesBinaryFilesDropsTextFiles) {
    Value b = Call("file_bin_open", {"b.bin", 1});
    Call("file_bin_write_byte", {b, 'b'});
    Value t = Call("file_text_open_write", {"t.txt"});
    Call("file_text_write_string", {t, "t"});
    // Both files are still open here. Shutting down writes the changed binary file as a close
    // would, while unfinished text is lost and its file is never made.
    FINALIZE_Function_File();
    EXPECT_EQ(ReadAll(save + "b.bin"), "b");
    EXPECT_FALSE(Exists(save + "t.txt"));
}

}  // namespace
