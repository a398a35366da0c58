// Every built-in family through the program itself: a data file written by
// kvpack whose bytecode calls a few built-ins of each family and prints what
// they return, run by `tavrin` (headless, or in an X server of its own where
// it draws), its printed lines compared with the expected ones.
//
// One object a row: its create event (and its step, draw and later events,
// for the rows that need frames to pass) first prints "== <row>", then one
// line per value. The rows of one group share a run: a room with one
// instance per row, in row order; the test gathers each row's lines after
// its markers. Headless runs end after the first room's creation, so the
// rows that need frames run in the X server.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/family_program.h"
#include "tests/support/local_http_server.h"
#include "tests/support/spawn_output.h"
#include "tests/support/xvfb_program.h"

namespace {

using namespace famtest;

// The platform's host without code of its own (tests/support/plain_host_main.cpp):
// Tavrin runs only its own game, so data files of a test's own run here.
const std::string kHost = std::string(KV_BINARY_DIR) + "/tests/kv_plain_host";

// What a run printed and how it ended.
struct RunResult {
    // RunHeadless compares a started run's end as one number, so the tests can check it against a
    // plain 0; an empty value never equals 0, so a program that did not start fails the same
    // check.
    std::optional<int> status;  // nullopt: it could not be started; 124: ended after the time limit
    std::vector<std::string> lines;
    // Puts back the newline that RunHeadless strips from each line. The result serves the printout
    // after a failure, while the comparison of rows works on `lines`.
    std::string Text() const {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    }
};

// A test's files: the data file and listing written as `stem`, and a save
// area of its own (XDG_DATA_HOME) for the files the rows write; all
// removed at the end.
struct Scratch {
    // `saves` is built from `stem`, so `stem` has to be initialised first. Members are initialised
    // in the order of their declaration, which makes the order in the last line of this struct
    // matter.
    explicit Scratch(const std::string& name) : stem(apptest::TempPath(name)), saves(stem + "_saves") {
        // The folder is made before the program runs. If one of that name is left from an earlier
        // run, mkdir changes nothing and that folder is used.
        mkdir(saves.c_str(), 0755);
        // The variable is set in the test's own process for the programs started afterwards to
        // inherit, so a Scratch has to exist before the run begins. The last argument, 1, replaces
        // a value that is already set, such as the one an earlier Scratch left.
        setenv("XDG_DATA_HOME", saves.c_str(), 1);
    }
    // Runs after the tests' last use of the files, because each test declares its Scratch before
    // it writes the game. A file that was never written is no error here: std::remove only returns
    // a failure code, which is not read.
    ~Scratch() {
        std::remove((stem + ".ios").c_str());
        std::remove((stem + ".kvasm").c_str());
        // Removed with everything below it, since rows make folders of their own there, such as
        // "default" for ungrouped asynchronous saves and "unzipped" for the extracted archive.
        std::filesystem::remove_all(saves);
    }
    // Declared in this order because the constructor reads `stem` to make `saves`; swapping the
    // two would build `saves` from a string that does not exist yet.
    const std::string stem, saves;
};

// Runs the program headless on `game` (no X server, no window), for at
// most `frames` frames of the virtual clock and 60 seconds.
RunResult RunHeadless(const std::string& game, int frames) {
    // Kept in a variable because `argv` holds only a pointer into it; a temporary string would be
    // gone before the program is started.
    const std::string count = std::to_string(frames);
    // `timeout` ends the host with TERM after 60 seconds and with KILL 5 seconds later if it is
    // still there. It exits with 124 in the first case and 137 (128 + 9) in the second, so a hung
    // program becomes a failed status instead of a hung test. The list ends with a null pointer,
    // as exec-style argument arrays do.
    const char* const argv[] = {"timeout",
                                "-k",
                                "5",
                                "60",
                                kHost.c_str(),
                                "-headless",
                                "-game",
                                game.c_str(),
                                "--kv-virtual-clock",
                                "--kv-frames",
                                count.c_str(),
                                nullptr};
    // Starts with an empty status and no lines, which is what the caller gets if the program
    // cannot be started.
    RunResult r;
    pid_t pid = 0;
    FILE* out = kvtest::SpawnWithOutput(argv, &pid);
    if (!out) return r;
    // fgets takes at most 8191 characters at a time, so a longer line is stored as several entries
    // of `lines`; the values the rows print are far shorter.
    char line[8192];
    // Reads until the output is closed, before waiting for the process. Waiting first could block
    // for good: the child would stop on a full pipe that nobody empties.
    while (std::fgets(line, sizeof line, out)) {
        std::string text = line;
        // Only a final newline is dropped. The last line of the output may come without one, and
        // is then kept whole.
        if (!text.empty() && text.back() == '\n') text.pop_back();
        r.lines.push_back(text);
    }
    std::fclose(out);
    int status = 0;
    // An ordinary exit gives its own code, and an end by a signal gives 128 plus the signal's
    // number as a shell does, so signal 9 reads as 137. If waitpid does not return this child, the
    // status stays empty and the test's comparison with 0 fails.
    if (waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// A group of rows run in one program.
struct Group {
    // Also becomes the last part of the test's name, so it must be unique among the groups and
    // made of letters, digits and underscores, as GoogleTest requires.
    const char* name;
    // A function instead of a finished GameSpec: the game is built inside the test that runs it,
    // not while the parameters are set up before main. Building it then could read constants of
    // other source files before they are initialised.
    GameSpec (*game)();
    // The limit handed to `--kv-frames`. Groups that leave it out, as all those listed below do,
    // run with 3.
    int frames = 3;
};
// GoogleTest finds this overload by its name and prints the group's name for the parameter;
// without it the raw bytes of the struct would appear in the test listing and in failures.
void PrintTo(const Group& g, std::ostream* out) { *out << g.name; }

// Compares every row's printed values with the expected ones; a row that
// printed nothing is named as not reached.
void ExpectRows(const std::vector<Row>& rows, const std::vector<std::string>& output, const std::string& all) {
    // Sorts the printed values under the row whose "== <row>" marker came before them, so rows are
    // looked up by name and their order in the output does not matter.
    const auto printed = Lines(output);
    for (const Row& row : rows) {
        const auto found = printed.find(row.name);
        if (found == printed.end()) {
            // A non-fatal failure, followed by `continue`: one missing row is reported and the
            // remaining rows are still compared, so a single run shows every row that differs.
            ADD_FAILURE() << "row " << row.name << " never ran";
            continue;
        }
        // Compares the whole list of a row's values, so a missing, additional or reordered line
        // fails as well as a wrong one.
        EXPECT_EQ(found->second, Expected(row)) << "row " << row.name;
    }
    // HasFailure covers the whole current test, so the program's output is also printed when an
    // earlier check failed, for example the one on the exit status, even if all rows match.
    if (::testing::Test::HasFailure()) std::printf("--- the program printed:\n%s", all.c_str());
}

// ---- the rows ----
//
// Rows are named "<group>.<registration call>"; values printed as the
// value-to-text conversion gives them (integral reals without decimals,
// others with two, bools as 1 or 0, arrays as "[ a,b ]" with their strings
// quoted).

// A script of one argument: twice its argument.
const Script kTwice{"sc_twice", "push.v outer.0\npush.d 2\nconv.d.v\nmul.v.v\nret.v"};

// `sc_twice` is added as the game's script because the method row calls it: method_call passes an
// argument array that starts at index 1, which is the 21 of array_create(1, 21), and 21 doubled is
// the expected 42. The random row uses calls with one possible result, irandom(0) and choose(5),
// so it does not depend on the generator's sequence.
GameSpec MathGame() {
    // This is bytecode that creates an array, not an array: each place that uses `three` emits the
    // call again and gets a new array of three sevens. Rows that need the same array twice store
    // it with Let first.
    const Value three = Call("array_create", {Num(3), Num(7)});
    // Some expected values worked out: lerp(2, 4, 0.25) is 2 + 2 * 0.25 = 2.5, printed "2.50";
    // clamp(12, 0, 10) is 10; the dot product is 1 * 3 + 2 * 4 = 11. String positions count from
    // 1, so "l" is at 3 in "hello", and three characters from 2 are "ell". The direction from (0,
    // 0) to (0, -10) is 90 because y grows downwards. Doubled braces in a format stand for single
    // ones, so "{{0}}" prints "{0}" and takes no argument.
    return {
        {
            {"Math.InitTypeTestFunctions",
             {Print(Call("is_real", {Num(5)}), "1"), Print(Call("is_string", {Num(5)}), "0"),
              Print(Call("is_string", {Str("a")}), "1"), Print(Call("real", {Str("12.5")}), "12.50"),
              Print(Call("bool", {Num(0.7)}), "1")}},
            {"Math.InitStringConversionFunctions",
             {Print(Call("string", {Num(3.5)}), "3.50"),
              Print(Call("string", {Str("{0} and {1}"), Num(1), Str("b")}), "1 and b"),
              Print(Call("string", {Str("{{0}}"), Num(7)}), "{0}")}},
            {"Math.InitTypeConversionFunctions",
             {Print(Call("int64", {Num(7.9)}), "7"), Print(Call("typeof", {Call("int64", {Num(7.9)})}), "int64"),
              Print(Call("typeof", {Str("x")}), "string"), Print(Call("typeof", {three}), "array")}},
            {"Math.InitMethodFunctions",
             {Let("m", Call("method", {Num(-1), Call("asset_get_index", {Str("sc_twice")})})),
              Print(Call("is_method", {Var("m")}), "1"),
              Print(Call("method_call", {Var("m"), Call("array_create", {Num(1), Num(21)})}), "42")}},
            {"Math.InitArrayFunctions",
             {Let("a", three), Print(Call("array_length", {Var("a")}), "3"),
              Print(Call("array_get", {Var("a"), Num(1)}), "7"), Print(Call("array_length", {Num(4)}), "0")}},
            {"Math.InitArrayIterationFunctions",
             {Let("c", Call("array_concat",
                            {Call("array_create", {Num(2), Num(1)}), Call("array_create", {Num(1), Num(5)})})),
              Print(Var("c"), "[ 1,1,5 ]"), Print(Call("array_reverse", {Var("c")}), "[ 5,1,1 ]")}},
            {"Math.InitArrayEditFunctions",
             {Let("e", Call("array_create", {Num(1), Num(0)})), Do(Call("array_push", {Var("e"), Num(4)})),
              Print(Var("e"), "[ 0,4 ]"), Print(Call("array_first", {Var("e")}), "0"),
              Print(Call("array_last", {Var("e")}), "4"),
              Print(Call("array_equals",
                         {Call("array_create", {Num(2), Str("x")}), Call("array_create", {Num(2), Str("x")})}),
                    "1"),
              Print(Call("array_create", {Num(2), Str("x")}), "[ \"x\",\"x\" ]")}},
            {"Math.InitRandomFunctions",
             {Do(Call("random_set_seed", {Num(42)})), Print(Call("random_get_seed"), "42"),
              Print(Call("irandom", {Num(0)}), "0"), Print(Call("choose", {Num(5)}), "5")}},
            {"Math.InitMathScalarFunctions",
             {Print(Call("abs", {Num(-3)}), "3"), Print(Call("sqrt", {Num(16)}), "4"),
              Print(Call("power", {Num(2), Num(10)}), "1024"), Print(Call("clamp", {Num(12), Num(0), Num(10)}), "10"),
              Print(Call("lerp", {Num(2), Num(4), Num(0.25)}), "2.50")}},
            {"Math.InitStringFunctions",
             {Print(Call("string_upper", {Str("abc")}), "ABC"), Print(Call("string_length", {Str("hello")}), "5"),
              Print(Call("string_pos", {Str("l"), Str("hello")}), "3"),
              Print(Call("string_copy", {Str("hello"), Num(2), Num(3)}), "ell"),
              Print(Call("string_repeat", {Str("ab"), Num(3)}), "ababab"),
              Print(Call("string_replace_all", {Str("a-b-c"), Str("-"), Str("+")}), "a+b+c")}},
            {"Math.InitMathGeometryFunctions",
             {Print(Call("point_distance", {Num(0), Num(0), Num(3), Num(4)}), "5"),
              Print(Call("point_direction", {Num(0), Num(0), Num(0), Num(-10)}), "90"),
              Print(Call("lengthdir_x", {Num(10), Num(180)}), "-10"),
              Print(Call("dot_product", {Num(1), Num(2), Num(3), Num(4)}), "11")}},
        },
        {kTwice}};
}

// The rows share one save area and run in row order, and the zip row relies on that: it packs the
// "family.txt" which the first row wrote. Moving the zip row up, or renaming that file in one
// place, would break it. The CSV row writes its own input.
GameSpec FileGame() {
    // The HTTP row checks only that a request gets an id of 0 or more, and -1 for a scheme it does
    // not take; no answer is waited for here. Its timeouts show both limits: 0 is raised to 1 and
    // 700000 lowered to 600000. In the CSV row, the text has two lines with content, giving a grid
    // 2 wide and 2 high; cell (1, 0) is column 1 of the first line, "b", and cell (0, 1) is the
    // quoted "c,d".
    return {{
        {"File.InitFileFunctions",
         {Let("f", Call("file_text_open_write", {Str("family.txt")})),
          Do(Call("file_text_write_string", {Var("f"), Str("hello")})), Print(Call("file_text_close", {Var("f")}), "1"),
          Print(Call("file_exists", {Str("family.txt")}), "1"),
          Let("f", Call("file_text_open_read", {Str("family.txt")})),
          Print(Call("file_text_read_string", {Var("f")}), "hello"), Do(Call("file_text_close", {Var("f")})),
          Print(Call("filename_ext", {Str("a/b.txt")}), ".txt"),
          Print(Call("filename_name", {Str("a/b.txt")}), "b.txt"), Do(Call("ini_open", {Str("family.ini")})),
          Do(Call("ini_write_real", {Str("s"), Str("k"), Num(2.5)})),
          Print(Call("ini_read_real", {Str("s"), Str("k"), Num(0)}), "2.50"), Do(Call("ini_close"))}},
        {"File.InitHttpFunctions",
         {Print(Compare(Call("http_get", {Str("http://127.0.0.1:9/")}), "ge", Num(0)), "1"),
          Print(Call("http_get", {Str("ftp://127.0.0.1/")}), "-1"), Do(Call("http_set_connect_timeout", {Num(1500)})),
          Print(Call("http_get_connect_timeout"), "1500"), Do(Call("http_set_connect_timeout", {Num(0)})),
          Print(Call("http_get_connect_timeout"), "1"), Do(Call("http_set_connect_timeout", {Num(700000)})),
          Print(Call("http_get_connect_timeout"), "600000")}},
        {"File.InitJsonFunctions",
         {Print(Call("json_stringify", {Call("json_parse", {Str("{\"alpha\":1}")})}), "{\"alpha\":1.0}"),
          Print(Call("json_stringify", {Call("array_create", {Num(2), Num(0.5)})}), "[0.5,0.5]"),
          Print(Member(Call("json_parse", {Str("{\"b\":\"x\"}")}), "b"), "x")}},
        {"File.InitZipFunctions",
         {Let("z", Call("zip_create")), Print(Call("zip_add_file", {Var("z"), Str("in.txt"), Str("family.txt")}), "0"),
          Print(Compare(Call("zip_save", {Var("z"), Str("family.zip")}), "ge", Num(0)), "1")}},
        // Empty lines make no row; a quoted comma belongs to its field.
        {"File.load_csv",
         {Let("f", Call("file_text_open_write", {Str("family.csv")})),
          Do(Call("file_text_write_string", {Var("f"), Str("a,b\n\n\"c,d\",e\n")})),
          Do(Call("file_text_close", {Var("f")})), Let("g", Call("load_csv", {Str("family.csv")})),
          Print(Call("ds_grid_width", {Var("g")}), "2"), Print(Call("ds_grid_height", {Var("g")}), "2"),
          Print(Call("ds_grid_get", {Var("g"), Num(1), Num(0)}), "b"),
          Print(Call("ds_grid_get", {Var("g"), Num(0), Num(1)}), "c,d")}},
    }};
}

// Each row has an object and an instance of its own, so rows can use the same variable name, such
// as `m` in both map rows, without touching each other. No row prints a structure's id, only what
// comes back through it, so the expected values do not depend on how many structures were made
// before.
GameSpec DsGame() {
    // The expected values show the order each structure keeps: the stack gives back the 2 pushed
    // last and is left with one entry, the queue gives "a", which went in first. One ds_list_add
    // with 5 and 6 adds two entries, found at 0 and 1. The grid's sum takes both corners as
    // inclusive: (0, 0) to (2, 1) is the whole 3 by 2 grid, and with 8 in cell (2, 1) and nothing
    // set elsewhere the sum is 8.
    return {{
        {"DS.InitDsFunctions",
         {Let("s", Call("ds_stack_create")), Do(Call("ds_stack_push", {Var("s"), Num(1)})),
          Do(Call("ds_stack_push", {Var("s"), Num(2)})), Print(Call("ds_stack_pop", {Var("s")}), "2"),
          Print(Call("ds_stack_size", {Var("s")}), "1"), Let("q", Call("ds_queue_create")),
          Do(Call("ds_queue_enqueue", {Var("q"), Str("a")})), Do(Call("ds_queue_enqueue", {Var("q"), Str("b")})),
          Print(Call("ds_queue_dequeue", {Var("q")}), "a"), Let("l", Call("ds_list_create")),
          Do(Call("ds_list_add", {Var("l"), Num(5), Num(6)})), Print(Call("ds_list_size", {Var("l")}), "2"),
          Print(Call("ds_list_find_value", {Var("l"), Num(1)}), "6"),
          Print(Call("ds_list_find_index", {Var("l"), Num(5)}), "0")}},
        {"DS.InitDsMapFunctions",
         {Let("m", Call("ds_map_create")), Do(Call("ds_map_add", {Var("m"), Str("k"), Num(3)})),
          Print(Call("ds_map_find_value", {Var("m"), Str("k")}), "3"), Print(Call("ds_map_size", {Var("m")}), "1"),
          Print(Call("ds_map_exists", {Var("m"), Str("nope")}), "0")}},
        {"DS.InitDsMapSecureFunctions",
         {Let("m", Call("ds_map_create")), Do(Call("ds_map_add", {Var("m"), Str("k"), Str("v")})),
          Do(Call("ds_map_secure_save", {Var("m"), Str("family.sec")})),
          Let("n", Call("ds_map_secure_load", {Str("family.sec")})),
          Print(Call("ds_map_find_value", {Var("n"), Str("k")}), "v")}},
        {"DS.InitDsPriorityFunctions",
         {Let("p", Call("ds_priority_create")), Do(Call("ds_priority_add", {Var("p"), Str("low"), Num(1)})),
          Do(Call("ds_priority_add", {Var("p"), Str("high"), Num(9)})),
          Print(Call("ds_priority_find_min", {Var("p")}), "low"),
          Print(Call("ds_priority_find_max", {Var("p")}), "high"), Print(Call("ds_priority_size", {Var("p")}), "2")}},
        {"DS.InitDsGridFunctions",
         {Let("g", Call("ds_grid_create", {Num(3), Num(2)})),
          Do(Call("ds_grid_set", {Var("g"), Num(2), Num(1), Num(8)})),
          Print(Call("ds_grid_get", {Var("g"), Num(2), Num(1)}), "8"), Print(Call("ds_grid_width", {Var("g")}), "3"),
          Print(Call("ds_grid_get_sum", {Var("g"), Num(0), Num(0), Num(2), Num(1)}), "8")}},
    }};
}

// Types and kinds are given as plain numbers, since the bytecode holds the values of the constants
// and not their names. In each buffer_write the second argument is the type and the third the
// value, so (1, 200) writes one byte of 200 and moves the position from 0 to 1.
GameSpec BufferGame() {
    // buffer_peek reads at the offset it is given, here 0, and so finds the 200 although the
    // position has moved past it. The asynchronous row can check only the request's id, because
    // its completion comes in a later frame; the drawing test below covers that part. The data row
    // writes 97, 98 and 99, the bytes of "abc", so its MD5 and SHA-1 are the same texts that the
    // Vexo hash row expects for the string "abc".
    return {{
        {"Buffers.InitBufferFunctions",
         {Let("b", Call("buffer_create", {Num(16), Num(0), Num(1)})),  // buffer_fixed
          Do(Call("buffer_write", {Var("b"), Num(1), Num(200)})),      // buffer_u8
          Print(Call("buffer_tell", {Var("b")}), "1"), Print(Call("buffer_get_size", {Var("b")}), "16"),
          Print(Call("buffer_peek", {Var("b"), Num(0), Num(1)}), "200")}},
        {"Buffers.InitBufferAsyncFunctions",
         {Let("b", Call("buffer_create", {Num(4), Num(0), Num(1)})),
          Print(Compare(Call("buffer_save_async", {Var("b"), Str("family.bin"), Num(0), Num(4)}), "ge", Num(0)), "1")}},
        {"Buffers.InitBufferDataFunctions",
         {Let("b", Call("buffer_create", {Num(3), Num(0), Num(1)})),
          Do(Call("buffer_write", {Var("b"), Num(1), Num(97)})), Do(Call("buffer_write", {Var("b"), Num(1), Num(98)})),
          Do(Call("buffer_write", {Var("b"), Num(1), Num(99)})),
          Print(Call("buffer_base64_encode", {Var("b"), Num(0), Num(3)}), "YWJj"),
          Print(Call("buffer_md5", {Var("b"), Num(0), Num(3)}), "900150983cd24fb0d6963f7d28e17f72"),
          Print(Call("buffer_sha1", {Var("b"), Num(0), Num(3)}), "a9993e364706816aba3e25717850c26c9cd0d89d")}},
    }};
}

// Rows that change a setting of the whole program put it back, since later rows run in the same
// process: collection is switched on and off again, and the game speed goes back to 60. At 30
// frames a second, the other unit of game_get_speed gives 1000000 / 30 = 33333.33 microseconds per
// frame.
GameSpec MiscGame() {
    // In the event row event_user(0) and event_perform(7, 10) both run the same user event, so
    // `hits` goes from 0 to 1 to 2. The debug output row does not use Print: the built-in prints
    // the line itself, so its format carries the "| " that marks a value, array_create(2, 3) fills
    // both places with 3, and popz.v drops the returned value from the stack. The variable row
    // sorts the names before printing them, so the expected text does not depend on the order in
    // which they are listed.
    return {{
        // User event 0 counts its runs in `hits`.
        {"Misc.InitEventFunctions",
         {Let("hits", Num(0)), Do(Call("event_user", {Num(0)})), Print(Var("hits"), "1"),
          Print(Call("event_perform", {Num(7), Num(10)}), "1"), Print(Var("hits"), "2")},
         {},
         {},
         {Let("hits", Add(Var("hits"), Num(1)))}},
        {"Misc.InitExternalFunctions", {Print(Call("external_call", {Num(-1)}), "-1")}},
        {"Misc.InitWindowFunctions", {Print(Call("window_post_message", {Num(0)}), "undefined")}},
        {"Misc.InitDebugOutputFunctions",
         {{Call("show_debug_message_ext", {Str("| {0}-{1}"), Call("array_create", {Num(2), Num(3)})}).code + "popz.v\n",
           "3-3"},
          Print(Call("is_debug_overlay_open"), "0")}},
        {"Misc.InitDebugEventFunction", {Print(Member(Call("debug_event", {Str("GetUsedMem")}), "usedMem"), "-1")}},
        {"Misc.InitCallStackFunction", {Print(Call("is_array", {Call("debug_get_callstack")}), "1")}},
        // The second writer is never saved: the game's end closes it.
        {"Misc.InitGifFunctions",
         {Let("gif", Call("gif_open", {Num(4), Num(4)})), Print(Compare(Var("gif"), "ge", Num(0)), "1"),
          Print(Call("gif_save", {Var("gif"), Str("family.gif")}), "0"),
          Let("unsaved", Call("gif_open", {Num(2), Num(2)})), Print(Compare(Var("unsaved"), "ge", Num(0)), "1")}},
        {"Misc.InitAlarmFunctions",
         {Do(Call("alarm_set", {Num(0), Num(5)})), Print(Call("alarm_get", {Num(0)}), "5"),
          Print(Call("alarm_get", {Num(12)}), "-1")}},
        // `own` is a variable of the bytecode: by name the built-ins reach
        // the bytecode's own slot, and a name first made at run time
        // (`made_here`) gets a slot of its own.
        {"Misc.InitVariableFunctions",
         {Let("own", Num(3)), Print(Call("variable_instance_get", {Var("id"), Str("own")}), "3"),
          Print(Call("variable_instance_exists", {Var("id"), Str("own")}), "1"),
          Do(Call("variable_instance_set", {Var("id"), Str("own"), Num(4)})), Print(Var("own"), "4"),
          Do(Call("variable_instance_set", {Var("id"), Str("made_here"), Num(7)})),
          Print(Call("variable_instance_get", {Var("id"), Str("made_here")}), "7"), Print(Var("own"), "4"),
          Print(Var("kv_stepped"), "0"), Print(Var("kv_drawn"), "0"),
          Let("names", Call("variable_instance_get_names", {Var("id")})),
          Do(Call("array_sort", {Var("names"), Compare(Num(0), "lt", Num(1))})),
          Print(Var("names"), "[ \"kv_drawn\",\"kv_stepped\",\"made_here\",\"own\" ]"),
          Print(Call("variable_instance_get", {Var("id"), Str("x")}), "0"),
          Print(Call("variable_global_exists", {Str("nothing_here")}), "0"),
          Print(Call("variable_struct_get_names", {Call("json_parse", {Str("{\"beta\":1}")})}), "[ \"beta\" ]")}},
        // -headless starts with collection off.
        {"Misc.InitGCFunctions",
         {Print(Call("gc_is_enabled"), "0"), Do(Call("gc_enable", {Num(1)})), Print(Call("gc_is_enabled"), "1"),
          Do(Call("gc_enable", {Num(0)})), Print(Member(Call("gc_get_stats"), "num_generations"), "5")}},
        {"Misc.InitClipboardFunctions", {Print(Call("clipboard_set_text", {Str("family")}), "0")}},
        {"Misc.InitDateFunctions",
         {Let("d", Call("date_create_datetime", {Num(2024), Num(2), Num(29), Num(13), Num(45), Num(30)})),
          Print(Call("date_get_year", {Var("d")}), "2024"), Print(Call("date_get_day", {Var("d")}), "29"),
          Print(Call("date_get_minute", {Var("d")}), "45"), Print(Call("date_leap_year", {Var("d")}), "1"),
          Print(Call("date_days_in_month", {Var("d")}), "29")}},
        // game_get_speed is registered with two arguments; the second is
        // not read.
        {"Misc.InitGameSpeedFunctions",
         {Print(Call("game_get_speed", {Num(0), Num(0)}), "60"), Do(Call("game_set_speed", {Num(30), Num(0)})),
          Print(Call("game_get_speed", {Num(0), Num(0)}), "30"),
          Print(Call("game_get_speed", {Num(1), Num(0)}), "33333.33"), Do(Call("game_set_speed", {Num(60), Num(0)}))}},
        {"Misc.InitExtensionFunctions", {Print(Call("extension_exists", {Str("no_such_extension")}), "0")}},
    }};
}

// The sprite of the plain object: 12 x 20, origin (6, 10).
const char* const kBoxSprite =
    R"("sprites": [{"name": "spr_box", "generate": {"width": 12, "height": 20}, "origin": [6, 10]}], )";

// This game needs more than rows: `sc_twice` for script_execute (4 gives 8), a room of 64 by 48,
// and the sprite that gives the plain object a shape. The sprite's size, origin and name are
// checked by the resource row, so a change to kBoxSprite has to be made there too.
GameSpec GameAndResourceGame() {
    // The first row creates the only plain object at (10, 20), so instance_number is 1 and
    // instance_find(..., 0) is that same instance. With the origin at (6, 10), its 12 by 20 sprite
    // starts at (4, 10) and covers the point (10, 20), which is why position_meeting gives 1. The
    // distance to (13, 24) is 5, from sides of 3 and 4.
    return {
        {
            {"Game.InitGameFunctions",
             {Let("made", Call("instance_create_depth", {Num(10), Num(20), Num(0), PlainObject()})),
              Print(Call("instance_number", {PlainObject()}), "1"), Print(Call("instance_exists", {Var("made")}), "1"),
              Print(Compare(Call("instance_find", {PlainObject(), Num(0)}), "eq", Var("made")), "1"),
              Print(Call("point_distance", {Num(10), Num(20), Num(13), Num(24)}), "5"),
              Print(Call("place_meeting", {Num(10), Num(20), PlainObject()}), "0"),
              Print(Call("position_meeting", {Num(10), Num(20), PlainObject()}), "1")}},
            {"Resource.InitResourceFunctions",
             {Print(Call("sprite_exists", {Num(0)}), "1"), Print(Call("sprite_get_width", {Num(0)}), "12"),
              Print(Call("sprite_get_height", {Num(0)}), "20"), Print(Call("sprite_get_xoffset", {Num(0)}), "6"),
              Print(Call("sprite_get_name", {Num(0)}), "spr_box"),
              Print(Call("object_get_name", {PlainObject()}), "ob_plain"),
              Print(Call("room_get_name", {Num(0)}), "rm_families"),
              Print(Call("script_execute", {Call("asset_get_index", {Str("sc_twice")}), Num(4)}), "8")}},
        },
        {kTwice},
        64,
        48,
        kBoxSprite,
        0};
}

// These rows run with no window, key or pad in use, so they check the idle answers and the parts
// that work on data alone: matrices, vertex formats and vertex buffers. `sc_twice` is there
// because the time sources need a script as their callback.
GameSpec InputGame() {
    // With no key down, code 0 reports 1 and ordinary codes report 0, as does 256. matrix_build
    // with a shift of (1, 2, 3), no rotation and a scale of 1 moves the point (10, 10, 10) to (11,
    // 12, 13). The vertex row adds three positions between vertex_begin and vertex_end, and
    // vertex_get_number counts vertices, hence 3. The format has to be finished first, because
    // vertex_begin takes it.
    return {{
                {"Interaction.InitInteractionFunctions",
                 {Print(Call("keyboard_check", {Num(32)}), "0"), Print(Call("keyboard_check", {Num(0)}), "1"),
                  Print(Call("keyboard_check", {Num(256)}), "0"), Print(Call("mouse_check_button", {Num(1)}), "0"),
                  Print(Call("keyboard_check_pressed", {Num(65)}), "0")}},
                {"Gamepad.InitGamepadFunctions",
                 {Print(Call("gamepad_get_device_count"), "4"), Print(Call("gamepad_is_connected", {Num(0)}), "0"),
                  Print(Call("gamepad_is_connected", {Num(99)}), "0")}},
                // A source of 5 frames under the game source (id 1); call_later's
                // sources are not in the id table.
                {"Time.InitTimeFunctions",
                 {Let("ts",
                      Call("time_source_create", {Num(1), Num(5), Num(1), Call("asset_get_index", {Str("sc_twice")})})),
                  Print(Call("time_source_exists", {Var("ts")}), "1"),
                  Print(Call("time_source_get_period", {Var("ts")}), "5"),
                  Print(Call("time_source_get_state", {Num(1)}), "1"),
                  Print(Call("time_source_exists",
                             {Call("call_later", {Num(5), Num(1), Call("asset_get_index", {Str("sc_twice")})})}),
                        "0")}},
                {"3D.Init3DFunctions",
                 {Print(Call("matrix_build_identity"), "[ 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 ]"),
                  Print(Call("matrix_transform_vertex", {Call("matrix_build", {Num(1), Num(2), Num(3), Num(0), Num(0),
                                                                               Num(0), Num(1), Num(1), Num(1)}),
                                                         Num(10), Num(10), Num(10)}),
                        "[ 11,12,13 ]")}},
                {"Shaders.InitVertexFormats",
                 {Do(Call("vertex_format_begin")), Do(Call("vertex_format_add_position")),
                  Do(Call("vertex_format_add_colour")), Let("fmt", Call("vertex_format_end")),
                  Print(Call("vertex_format_exists", {Var("fmt")}), "1")}},
                {"Shaders.InitShaderFunctions", {Print(Call("shader_current"), "-1")}},
                {"Buffers.InitBufferVertexFunctions",
                 {Do(Call("vertex_format_begin")), Do(Call("vertex_format_add_position")),
                  Let("fmt", Call("vertex_format_end")), Let("vb", Call("vertex_create_buffer")),
                  Do(Call("vertex_begin", {Var("vb"), Var("fmt")})),
                  Do(Call("vertex_position", {Var("vb"), Num(0), Num(0)})),
                  Do(Call("vertex_position", {Var("vb"), Num(1), Num(0)})),
                  Do(Call("vertex_position", {Var("vb"), Num(0), Num(1)})), Do(Call("vertex_end", {Var("vb")})),
                  Print(Call("vertex_get_number", {Var("vb")}), "3")}},
            },
            {kTwice}};
}

// Many of these built-ins answer with a fixed value on this platform, and the rows pin which one:
// "undefined", 0, -1 or an empty text. Code in a game may branch on the difference, so a changed
// default shows up here.
GameSpec VexoGame() {
    // The layer row looks up "Instances" by its name and expects depth 0, then creates a layer at
    // depth 50 and reads its name and depth back through the returned id. In the hash row "hello"
    // has 5 bytes, two more than a multiple of three, so its base64 text ends in a single "=".
    return {{
        {"Vexo.InitVirtualKeyFunctions",
         {Print(Call("virtual_key_add", {Num(0), Num(0), Num(8), Num(8), Num(65)}), "1")}},
        {"Vexo.InitCloudUrlOsFunctions",
         {Print(Call("os_is_paused"), "0"), Print(Call("os_set_orientation_lock", {Num(1), Num(1)}), "0")}},
        {"Vexo.InitGUISizeFunctions",
         {Do(Call("display_set_gui_size", {Num(320), Num(240)})), Print(Call("display_get_gui_width"), "320"),
          Print(Call("display_get_gui_height"), "240")}},
        {"Vexo.InitKeypadOpenFunction", {Print(Call("Vexo_IsKeypadOpen"), "0")}},
        {"Vexo.InitDeviceMouseFunctions", {Print(Call("device_mouse_check_button", {Num(0), Num(1)}), "0")}},
        {"Vexo.InitDevicePointerFunctions", {Print(Call("device_mouse_x_to_gui", {Num(10)}), "undefined")}},
        {"Vexo.InitDeviceStateFunctions", {Print(Call("device_get_tilt_x"), "0")}},
        {"Vexo.InitHashFunctions",
         {Print(Call("base64_encode", {Str("hello")}), "aGVsbG8="),
          Print(Call("md5_string_utf8", {Str("abc")}), "900150983cd24fb0d6963f7d28e17f72"),
          Print(Call("sha1_string_utf8", {Str("abc")}), "a9993e364706816aba3e25717850c26c9cd0d89d")}},
        {"Vexo.InitOsPowerFunctions", {Print(Call("os_powersave_enable", {Num(1)}), "undefined")}},
        {"Vexo.InitReleaseModeFunction", {Print(Call("kvl_release_mode", {Num(1)}), "undefined")}},
        {"Vexo.InitApplicationSurfaceFunctions", {Print(Call("application_surface_is_enabled"), "1")}},
        {"Vexo.InitStubStringFunction", {Print(Call("extension_stubfunc_string"), "")}},
        {"Vexo.InitInputRecordingFunctions", {Print(Call("debug_input_record", {Num(0)}), "undefined")}},
        {"Vexo.InitVideoFunctions", {Print(Call("video_get_status"), "0")}},
        {"Vexo.InitStubRealFunctions",
         {Print(Call("push_local_notification", {Num(0), Str(""), Str(""), Str("")}), "0")}},
        {"Vexo.InitNotSupportedFunctions", {Print(Call("ps4_share_screenshot_enable", {Num(1)}), "-1")}},
        {"Vexo.InitJavaScriptFunctions", {Print(Call("typeof", {Call("@@NewKVLObject@@")}), "struct")}},
        {"Vexo.InitMetroFunctions", {Print(Call("win8_livetile_badge_clear"), "0")}},
        {"Vexo.InitLayerFunctions",
         {Print(Call("layer_exists", {Str("Instances")}), "1"), Print(Call("layer_get_depth", {Str("Instances")}), "0"),
          Let("lay", Call("layer_create", {Num(50), Str("Extra")})),
          Print(Call("layer_get_name", {Var("lay")}), "Extra"), Print(Call("layer_get_depth", {Var("lay")}), "50")}},
    }};
}

// Holds no state; each Group is one test, with its own data file, save area and process.
class TavrinFamilies : public ::testing::TestWithParam<Group> {};

TEST_P(TavrinFamilies, EachRowPrintsWhatItsBuiltInsReturn) {
    // The same spec is written into the data file and later read for the expected values, so a
    // row's code and its expectation cannot drift apart.
    const GameSpec spec = GetParam().game();
    // Has to come before the run, because its constructor sets the save area that the program
    // inherits; it stays alive until the comparison is done and then removes the files.
    const Scratch scratch("families");
    const std::string game = WriteGame(spec, scratch.stem);
    const RunResult run = RunHeadless(game, GetParam().frames);
    // Not an ASSERT: after a bad exit or a timeout the rows printed up to then are still compared,
    // which shows how far the program got.
    EXPECT_EQ(run.status, std::optional<int>(0));
    ExpectRows(spec.rows, run.lines, run.Text());
}

// The last argument names each test after its group instead of its index, so a single group can be
// picked with a filter on its name, and adding a group does not rename the others.
INSTANTIATE_TEST_SUITE_P(Groups, TavrinFamilies,
                         ::testing::Values(Group{"Math", MathGame}, Group{"File", FileGame}, Group{"DS", DsGame},
                                           Group{"Buffers", BufferGame}, Group{"Misc", MiscGame},
                                           Group{"GameAndResource", GameAndResourceGame}, Group{"Input", InputGame},
                                           Group{"Vexo", VexoGame}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- rows that draw or need frames: the program in an X server ----

Value AsyncLoad(const std::string& key) { return Call("ds_map_find_value", {Builtin("async_load"), Str(key)}); }
// Tells a missing key from one with a value. Buffer saves and zip saves both arrive in event 72,
// and every listening instance gets each of them, so the rows first check whether "error" is
// present and only then compare "id" with their own request. AsyncLoad alone could not separate
// the two kinds if their ids were equal.
Value AsyncHas(const std::string& key) { return Call("ds_map_exists", {Builtin("async_load"), Str(key)}); }

// The time source's callback: prints under the time row's marker.
const Script kTick{"sc_tick", Call("show_debug_message", {Str("== Time.InitTimeFunctions")}).code + "popz.v\n" +
                                  Print(Str("tick"), "tick").code + "exit"};

// A piece of JSON to be placed among other keys, hence the comma at its end. In the raw string
// each \n stays as two characters for the JSON reader to turn into a line break, which GLSL needs
// after the #version line. The fragment shader reads neither colour nor texture, so whatever is
// drawn comes out as (1, 1, 0), 0xFFFF00 on the screen.
const char* const kYellowShader = R"("shaders": [{"name": "sh_yellow",
    "vertex": "#version 120\nattribute vec3 in_Position;\nuniform mat4 kv_Matrices[5];\nvoid main() { gl_Position = kv_Matrices[4] * vec4(in_Position, 1.0); }\n",
    "fragment": "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 1.0, 0.0, 1.0); }\n"}], )";

// Four quarters drawn: red and green rectangles, the high-score table, a
// vertex buffer and a shaded rectangle; HTTP from a local server at `url`,
// asynchronous saves, an alarm and a time source that go off in later
// frames.
GameSpec FramesGame(const std::string& url) {
    // A row lists its create, step, draw and user event code, then other events by type and
    // number, then lines expected from elsewhere. The time row needs that last part: its "tick" is
    // printed by `sc_tick`, outside the row's events, and the script repeats the row's marker so
    // that the line is not counted to whichever row printed last. Colours hold red in the lowest
    // byte: rgb(1, 2, 3) is 1 + 2 * 256 + 3 * 65536 = 197121, 255 is red, 65280 green and 16711680
    // blue.
    return {
        {
            {"Graphic.InitGraphicFunctions",
             {Print(Call("make_colour_rgb", {Num(1), Num(2), Num(3)}), "197121"),
              Print(Call("colour_get_red", {Num(197121)}), "1"), Do(Call("draw_set_colour", {Num(255)})),
              Print(Call("draw_get_colour"), "255"), Do(Call("draw_set_alpha", {Num(0.5)})),
              Print(Call("draw_get_alpha"), "0.50"), Do(Call("draw_set_alpha", {Num(1)}))},
             // In the running room its size reads as the room's.
             {Print(Builtin("room_width"), "128"), Print(Builtin("room_height"), "96")},
             {Do(Call("draw_set_colour", {Num(255)})),
              Do(Call("draw_rectangle", {Num(0), Num(0), Num(31), Num(47), Num(0)})),
              Do(Call("draw_set_colour", {Num(65280)})),
              Do(Call("draw_rectangle", {Num(32), Num(0), Num(63), Num(47), Num(0)}))}},
            {"File.InitHttpFunctions(async)",
             {Let("req", Call("http_get", {Str(url)}))},
             {},
             {},
             {},
             {{"Other",
               62,
               {If(Compare(AsyncLoad("id"), "eq", Var("req")),
                   {If(Compare(AsyncLoad("status"), "le", Num(0)),
                       {Print(AsyncLoad("status"), "0"), Print(AsyncLoad("http_status"), "200"),
                        Print(AsyncLoad("result"), "hello world")})})}}}},
            // Saves without a group go to the save area's folder "default";
            // only buffer saves' maps have "error".
            {"Buffers.InitBufferAsyncFunctions(async)",
             {Let("b", Call("buffer_create", {Num(2), Num(0), Num(1)})),
              Do(Call("buffer_write", {Var("b"), Num(1), Num(7)})),
              Do(Call("buffer_write", {Var("b"), Num(1), Num(8)})),
              Let("req", Call("buffer_save_async", {Var("b"), Str("family.bin"), Num(0), Num(2)}))},
             {},
             {},
             {},
             {{"Other",
               72,
               {If(Compare(AsyncHas("error"), "eq", Num(1)),
                   {If(Compare(AsyncLoad("id"), "eq", Var("req")),
                       {Print(AsyncLoad("status"), "1"), Print(AsyncLoad("error"), "0"),
                        Print(Call("file_exists", {Str("default/family.bin")}), "1"),
                        Print(Str("saved"), "saved")})})}}}},
            // The archive is written by an ungrouped asynchronous buffer save:
            // into "default".
            {"File.InitZipFunctions(async)",
             {Let("f", Call("file_text_open_write", {Str("family_zip.txt")})),
              Do(Call("file_text_write_string", {Var("f"), Str("zipped")})), Do(Call("file_text_close", {Var("f")})),
              Let("z", Call("zip_create")), Do(Call("zip_add_file", {Var("z"), Str("in.txt"), Str("family_zip.txt")})),
              Let("req", Call("zip_save", {Var("z"), Str("family.zip")}))},
             {},
             {},
             {},
             {{"Other",
               72,
               {If(Compare(AsyncHas("error"), "eq", Num(0)),
                   {If(Compare(AsyncLoad("id"), "eq", Var("req")),
                       {Print(AsyncLoad("status"), "0"),
                        Print(Call("zip_unzip", {Str("default/family.zip"), Str("unzipped")}), "1"),
                        Let("f", Call("file_text_open_read", {Str("unzipped/in.txt")})),
                        Print(Call("file_text_read_string", {Var("f")}), "zipped"),
                        Do(Call("file_text_close", {Var("f")}))})})}}}},
            {"Misc.InitAlarmFunctions(frames)",
             {Do(Call("alarm_set", {Num(0), Num(2)}))},
             {},
             {},
             {},
             {{"Alarm", 0, {Print(Str("rang"), "rang")}}}},
            // The high-score table drawn in white in the room's lower half.
            {"Interaction.InitInteractionFunctions(draw)",
             {Do(Call("highscore_clear")), Do(Call("highscore_add", {Str("ann"), Num(500)})),
              Print(Call("highscore_value", {Num(1)}), "500"), Print(Call("highscore_name", {Num(1)}), "ann")},
             {},
             {Do(Call("draw_set_colour", {Num(16777215)})),
              Do(Call("draw_highscore", {Num(0), Num(48), Num(63), Num(95)}))}},
            // A blue quad (a strip of two triangles) at the upper right.
            {"Buffers.InitBufferVertexFunctions(draw)",
             {Do(Call("vertex_format_begin")), Do(Call("vertex_format_add_position")),
              Do(Call("vertex_format_add_colour")), Let("fmt", Call("vertex_format_end")),
              Let("vb", Call("vertex_create_buffer")), Do(Call("vertex_begin", {Var("vb"), Var("fmt")})),
              Do(Call("vertex_position", {Var("vb"), Num(64), Num(0)})),
              Do(Call("vertex_colour", {Var("vb"), Num(16711680), Num(1)})),
              Do(Call("vertex_position", {Var("vb"), Num(128), Num(0)})),
              Do(Call("vertex_colour", {Var("vb"), Num(16711680), Num(1)})),
              Do(Call("vertex_position", {Var("vb"), Num(64), Num(48)})),
              Do(Call("vertex_colour", {Var("vb"), Num(16711680), Num(1)})),
              Do(Call("vertex_position", {Var("vb"), Num(128), Num(48)})),
              Do(Call("vertex_colour", {Var("vb"), Num(16711680), Num(1)})), Do(Call("vertex_end", {Var("vb")})),
              Print(Call("vertex_get_number", {Var("vb")}), "4")},
             {},
             {Do(Call("vertex_submit", {Var("vb"), Num(5), Num(-1)}))}},
            // The game's shader paints yellow whatever is drawn: a rectangle at
            // the lower right (shader_reset is registered with one argument,
            // which it does not read).
            {"Shaders.InitShaderFunctions(draw)",
             {Print(Call("shader_is_compiled", {Num(0)}), "1"), Print(Call("shader_get_name", {Num(0)}), "sh_yellow"),
              Print(Call("shaders_are_supported"), "1")},
             {},
             {Do(Call("shader_set", {Num(0)})), Print(Call("shader_current"), "ref shader sh_yellow"),
              Do(Call("draw_rectangle", {Num(64), Num(48), Num(127), Num(95), Num(0)})),
              Do(Call("shader_reset", {Num(0)}))}},
            // A source of 2 frames under the game source (id 1), once.
            {"Time.InitTimeFunctions",
             {Let("ts",
                  Call("time_source_create", {Num(1), Num(2), Num(1), Call("asset_get_index", {Str("sc_tick")})})),
              Do(Call("time_source_start", {Var("ts")}))},
             {},
             {},
             {},
             {},
             {"tick"}},
        },
        {kTick},
        128,
        96,
        kYellowShader};
}

// The local HTTP server of the platform tests, stopped with the test.
struct HelloServer : kvtest::LocalHttpServer {
    // Stops the server on every way out of the test, including a failed ASSERT, which returns from
    // the test's body early.
    ~HelloServer() { Stop(); }
    // Hides the base class's Start, which takes a command line, and calls it with the test
    // server's script; the qualified name is needed, as a plain Start here would find this
    // function.
    bool Start() {
        return LocalHttpServer::Start({"python3", std::string(KV_SOURCE_DIR) + "/tests/support/http_test_server.py"});
    }
};

// A root screenshot and the window in it.
struct WindowShot {
    // Four bytes per pixel, row after row from the top, as Pixel's arithmetic assumes.
    kvplatform::SRgbaImage root;
    // Where the window lies on the screen; its x and y turn window coordinates into positions in
    // `root`.
    apptest::WindowInfo w;
    // Stays false until a screenshot was loaded, and Pixel gives no value while it is, so an
    // unreadable picture counts as not matching instead of being indexed.
    bool read = false;

    // The pixel (x, y) of the window as 0xRRGGBB.
    std::optional<uint32_t> Pixel(int x, int y) const {
        // A point beyond the right or bottom edge of the screenshot has no colour, which also
        // covers a picture smaller than expected.
        if (!read || w.x + x >= root.width || w.y + y >= root.height) return std::nullopt;
        // With the window at (100, 50) on a screen 640 wide, its pixel (10, 20) is at column 110
        // of row 70: (70 * 640 + 110) * 4 = byte 179640. The casts keep the multiplication in
        // size_t.
        const uint8_t* p = &root.pixels[(size_t(w.y + y) * size_t(root.width) + size_t(w.x + x)) * 4];
        // The fourth byte, alpha, is left out, so the result can be compared directly with
        // constants such as 0xFF0000 for red.
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // The number of distinct colours in a rectangle of the window.
    size_t Colours(int x0, int y0, int width, int height) const {
        // Points without a value are skipped, so an unreadable screenshot gives 0 and an evenly
        // filled area gives 1. The test asks for at least 2, which means that something was drawn
        // on a background, without depending on the font's exact pixels.
        std::set<uint32_t> seen;
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x)
                if (const std::optional<uint32_t> p = Pixel(x, y)) seen.insert(*p);
        return seen.size();
    }
};

// Cuts the program's collected output at the line that introduces its standard error. Without
// this, messages from there would follow the last row's marker and be compared as that row's
// values.
std::vector<std::string> StandardOutput(const std::string& output) {
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line) && line != "--- standard error:";) lines.push_back(line);
    return lines;
}

TEST(TavrinDrawingFamilies, RowsPrintAndDrawWhatTheirBuiltInsDo) {
    // Declared before the program, so it is destroyed after it and can answer for as long as the
    // program runs.
    HelloServer server;
    // Fatal, because without the server the HTTP row could never print its result and the wait
    // below would use up its whole minute.
    ASSERT_TRUE(server.Start()) << "the local HTTP server did not start";
    // The address becomes part of the HTTP row's bytecode, so it has to be known, and the server
    // running, before the game is written.
    const GameSpec spec = FramesGame(server.Url("http", "127.0.0.1", "/hello"));
    const Scratch scratch("families");
    const std::string game = WriteGame(spec, scratch.stem);
    // Declared after `scratch`, so the program is gone before its data file and save area are
    // removed.
    apptest::XvfbProgram program;
    // Started without -headless: this run needs a window to draw in and frames that go on passing
    // until the test ends it.
    ASSERT_TRUE(program.Start({kHost, "-game", game})) << program.Output();
    // Until the last of the rows' later lines came.
    const auto until = apptest::Clock::now() + apptest::Seconds(60);
    // Counts how many of the five late results have not been printed yet. They come from the HTTP
    // answer, the buffer save, the zip save, the alarm and the time source, and each is the last
    // line its row prints, so seeing it means that the row is complete. With 0 left, the wait
    // ends.
    auto missing = [&] {
        int n = 0;
        for (const char* line : {"| hello world", "| saved", "| zipped", "| rang", "| tick"})
            n += program.CountLines(line) == 0;
        return n;
    };
    // Also ends when the program has exited or the minute is over, without failing here: a line
    // that never came is reported with its row by ExpectRows. WaitExit gives an optional, which is
    // true for any exit status, 0 included.
    while (missing() && apptest::Clock::now() < until && !program.WaitExit(apptest::Seconds(0)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::optional<apptest::WindowInfo> window = apptest::FindWindow(program);
    // Fatal because the window's position is read below through `*window`, for every screenshot.
    ASSERT_TRUE(window) << program.Output();
    // The presented frame reaches the screen in its own time.
    const std::string shot = apptest::TempPath("families") + "_" + std::to_string(getpid()) + ".png";
    // Declared outside the loop so that the checks after it see the values of the last screenshot.
    // They start empty, and an empty value differs from every colour, so it never ends the loop.
    std::optional<uint32_t> left, right, quad, shaded;
    size_t scores = 0;  // colours in the high-score table's half
    const auto deadline = apptest::Clock::now() + apptest::Seconds(30);
    // Takes at least one screenshot, then repeats until all five areas look right or 30 seconds
    // are over. Checking only the first one could catch the window before its frame is shown.
    do {
        // Captures the whole screen rather than the window, which is why the window's position has
        // to be added in Pixel.
        ASSERT_EQ(program.X("import -window root " + apptest::ShellQuote(shot)).status, 0);
        // A new object each time, so `read` is false again and a failed load cannot leave the
        // previous picture's pixels in use.
        WindowShot seen{{}, *window};
        seen.read = kvplatform::ReadPngFile(shot.c_str(), &seen.root);
        // The points are taken well inside their areas, away from edges: (10, 20) in the red
        // rectangle from (0, 0) to (31, 47), and (50, 20) in the green one beside it. They are
        // room coordinates used as window pixels, so the test counts on the window showing the 128
        // by 96 room at its own size.
        left = seen.Pixel(10, 20);
        right = seen.Pixel(50, 20);
        // The lower left quarter, x 0 to 63 and y 48 to 95, where draw_highscore writes its table
        // in white.
        scores = seen.Colours(0, 48, 64, 48);
        // The middle of the blue strip, which spans x 64 to 128 and y 0 to 48. Its two triangles
        // share a diagonal, so both are needed to fill the whole area.
        quad = seen.Pixel(96, 20);
        // Inside the rectangle from (64, 48) to (127, 95) that is drawn with the shader set. The
        // drawing colour is never yellow, so this value can come only from the shader.
        shaded = seen.Pixel(96, 70);
    } while ((left != 0xFF0000u || right != 0x00FF00u || scores < 2 || quad != 0x0000FFu || shaded != 0xFFFF00u) &&
             apptest::Clock::now() < deadline);
    // These checks repeat the loop's conditions one by one, so that after a timeout the message
    // names the area that is wrong and the picture to look at.
    EXPECT_EQ(left, std::optional<uint32_t>(0xFF0000u)) << "screenshot " << shot;
    EXPECT_EQ(right, std::optional<uint32_t>(0x00FF00u)) << "screenshot " << shot;
    EXPECT_GE(scores, 2u) << "the high-score table drew nothing; screenshot " << shot;
    EXPECT_EQ(quad, std::optional<uint32_t>(0x0000FFu)) << "the vertex buffer; screenshot " << shot;
    EXPECT_EQ(shaded, std::optional<uint32_t>(0xFFFF00u)) << "the shader; screenshot " << shot;
    // The screenshot is kept after a failure, as the messages above give its path.
    if (!HasFailure()) std::remove(shot.c_str());
    // The program runs until it is told to end, so it must still be there to receive the signal;
    // one that ended by itself fails here.
    ASSERT_TRUE(program.Signal(SIGTERM));
    // Expects the program to take SIGTERM as a request to quit and to end with status 0; being
    // killed by the signal would not count as that.
    EXPECT_EQ(program.WaitExit(), std::optional<int>(0));
    // Comes after the exit, when the output is complete. Only the standard output is compared,
    // while the whole output is passed on for the printout after a failure.
    ExpectRows(spec.rows, StandardOutput(program.Output()), program.Output());
}

}  // namespace
