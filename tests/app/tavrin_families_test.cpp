// Every built-in family through the program itself: a data file written by
// kvpack whose bytecode calls a few built-ins of each family and prints what
// they return, run by `tavrin` (headless, or in an X server of its own where
// it draws), its printed lines compared with the expected ones.
//
// One object a row: its create event (and its step event, for the rows that
// need a frame to pass) first prints "== <row>", then one line per value.
// The rows of one group share a run: a room with one instance per row, in
// row order; the test gathers each row's lines after its markers.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/family_program.h"
#include "tests/support/spawn_output.h"
#include "tests/support/xvfb_program.h"

namespace {

using namespace famtest;

const std::string kTavrin = std::string(KV_BINARY_DIR) + "/app/tavrin";

// What a run printed and how it ended.
struct RunResult {
    std::optional<int> status;  // nullopt: it did not end in time (killed)
    std::vector<std::string> lines;
    std::string Text() const {
        std::string text;
        for (const std::string& l : lines) text += l + "\n";
        return text;
    }
};

// Runs the program headless on `game` for `frames` frames of the virtual
// clock (no X server, no window).
RunResult RunHeadless(const std::string& game, int frames) {
    const std::string count = std::to_string(frames);
    const char* const argv[] = {kTavrin.c_str(), "-headless", "-game", game.c_str(), "--kv-virtual-clock",
                                "--kv-frames", count.c_str(), nullptr};
    RunResult r;
    pid_t pid = 0;
    FILE* out = kvtest::SpawnWithOutput(argv, &pid);
    if (!out) return r;
    char line[8192];
    while (std::fgets(line, sizeof line, out)) {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        r.lines.push_back(text);
    }
    std::fclose(out);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// A group of rows run in one program.
struct Group {
    const char* name;
    std::vector<Row> (*rows)();
    int frames = 3;
};
void PrintTo(const Group& g, std::ostream* out) { *out << g.name; }

// Compares every row's printed values with the expected ones; a row that
// printed nothing is named as not reached.
void ExpectRows(const std::vector<Row>& rows, const std::vector<std::string>& output, const std::string& all) {
    const auto printed = Lines(output);
    for (const Row& row : rows) {
        const auto found = printed.find(row.name);
        if (found == printed.end()) {
            ADD_FAILURE() << "row " << row.name << " never ran\n" << all;
            continue;
        }
        EXPECT_EQ(found->second, Expected(row)) << "row " << row.name;
    }
}

// ---- the rows ----

std::vector<Row> MathRows() {
    return {
        {"Math.InitMathFunctions",
         {Print(Call("abs", {Num(-3)}), "3"), Print(Call("sqrt", {Num(16)}), "4"),
          Print(Call("clamp", {Num(12), Num(0), Num(10)}), "10"),
          Print(Call("lerp", {Num(2), Num(4), Num(0.25)}), "2.50")}},
        {"Math.InitStringFunctions",
         {Print(Call("string_upper", {Str("abc")}), "ABC"), Print(Call("string_length", {Str("hello")}), "5"),
          Print(Call("string_pos", {Str("l"), Str("hello")}), "3")}},
    };
}

class TavrinFamilies : public ::testing::TestWithParam<Group> {};

TEST_P(TavrinFamilies, EachRowPrintsWhatItsBuiltInsReturn) {
    const std::vector<Row> rows = GetParam().rows();
    const std::string game = WriteGame(rows, apptest::TempPath("families"));
    const RunResult run = RunHeadless(game, GetParam().frames);
    EXPECT_EQ(run.status, std::optional<int>(0)) << run.Text();
    ExpectRows(rows, run.lines, run.Text());
}

INSTANTIATE_TEST_SUITE_P(Groups, TavrinFamilies, ::testing::Values(Group{"Math", MathRows}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
