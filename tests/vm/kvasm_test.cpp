// The assembler's words, read back by a decoder written from the format's
// tables in Python (decode_bytecode.py), and its errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/python_oracle.h"
#include "tools/kvasm/kvasm.h"

namespace {

// Passes the script's source and the words' raw bytes to Python. The byte string gets an explicit
// length, four bytes a word, because the words contain zero bytes that would otherwise end it
// early. A failed script is only recorded, so its output still comes back and shows in the
// caller's comparison.
std::string Decoded(const kvasm::Program& p) {
    std::ifstream script(std::string(KV_TEST_DIR) + "/decode_bytecode.py");
    std::stringstream text;
    text << script.rdbuf();
    const std::string bytes(reinterpret_cast<const char*>(p.words.data()), p.words.size() * 4);
    const kvtest::PythonResult r = kvtest::RunPython(text.str(), bytes);
    EXPECT_EQ(r.status, 0) << r.out;
    return r.out;
}

TEST(Kvasm, WordsMatchTheFormat) {
    const kvasm::Program p = kvasm::Assemble(R"(
.entry main args=2 locals=3
top:
    push.d 2.5
    push.l -3
    push.f 0.5
    push.i -9
    push.s "hello"
    push.e 7
    pushi -2
    push.v self.12
    push.v stack.40[]
    push.v 100005.9[]!
    pop.v.i global.7!
    pop.v.v local.2[]
    dup.v 1
    dupswap.i 2 3
    set.v.d ge
    call.i 17 3
    call.v 2
    bf top
    pushenv.struct top
    popenv.exit
    brk.i 0xFFF5 0x0E000005
    brk 0xFFFF
    ret.v
)");
    ASSERT_TRUE(p.ok()) << p.error;
    // The numbers at the left are byte offsets: push.d is one instruction word plus an 8-byte
    // operand, so push.l starts at 12, while pushi keeps its value inside its single word and
    // moves on by 4. The .entry line and the label emit nothing, which is why top resolves to 0.
    // An object number is split: 100005 becomes scope 5 with 100000 to add back. dup.v 1 reads as
    // count=2, one more than its operand.
    EXPECT_EQ(Decoded(p),
              "0: DoPush t1=0 t2=0 real=2.5\n"
              "12: DoPush t1=3 t2=0 int64=-3\n"
              "24: DoPush t1=1 t2=0 float=0.5\n"
              "32: DoPush t1=2 t2=0 int=-9\n"
              "40: DoPush t1=6 t2=0 string=0\n"
              "48: DoPush t1=15 t2=0 immediate=7\n"
              "52: DoPushImmediate t1=0 t2=0 immediate=-2\n"
              "56: DoPush t1=5 t2=0 scope=-1 id=12 target=immediate\n"
              "64: DoPush t1=5 t2=0 scope=0 id=40 index target=popped\n"
              "72: DoPush t1=5 t2=0 scope=5 id=9 index prepare target=immediate +100000\n"
              "80: DoPop t1=5 t2=2 scope=-5 id=7 unconfigurable target=immediate\n"
              "88: DoPop t1=5 t2=5 scope=-7 id=2 index target=immediate\n"
              "96: DoDup t1=5 t2=0 count=2\n"
              "100: DoDup t1=2 t2=0 swap a=2 b=3\n"
              "104: DoSet t1=5 t2=0 kind=5\n"
              "108: DoCall t1=2 t2=0 function=17 args=3\n"
              "116: DoCall t1=5 t2=0 method args=2\n"
              "120: DoBranchFalse target=0\n"
              "124: DoPushEnv target=0 struct\n"
              "128: DoPopEnv t1=0 t2=15 leave\n"
              "132: break code=0xFFF5 operand=0x0E000005\n"
              "140: break code=0xFFFF\n"
              "144: DoRet t1=5 t2=0\n");
    EXPECT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].args, 2);
    EXPECT_EQ(p.entries[0].locals, 3);
    ASSERT_EQ(p.strings.size(), 1u);
    EXPECT_EQ(p.strings[0], "hello");
}

TEST(Kvasm, NamesBecomeUsesAndLink) {
    kvasm::Program p = kvasm::Assemble("push.v self.speed\npop.v.v global.speed\ncall.i show 1\n");
    ASSERT_TRUE(p.ok()) << p.error;
    // The same name under two targets makes two entries, each with its own scope, because a use is
    // recorded per target and not per name.
    ASSERT_EQ(p.variables.size(), 2u);
    EXPECT_EQ(p.variables[0].scope, -1);
    EXPECT_EQ(p.variables[1].scope, -5);
    ASSERT_EQ(p.functions.size(), 1u);
    // Link asks one callback for variables and one for functions, and writes the returned numbers
    // into the words that follow the instructions.
    ASSERT_TRUE(kvasm::Link(
        p, [](const std::string& name, int) { return name == "speed" ? 100003 : -1; },
        [](const std::string& name, int) { return name == "show" ? 42 : -1; }));
    // Each of the three instructions takes two words, so the operands lie at 1, 3 and 5. The low
    // 27 bits of a variable word hold the number.
    EXPECT_EQ(p.words[1] & 0x7FFFFFFu, 100003u);
    EXPECT_EQ(p.words[1] >> 27, 0xA0000000u >> 27);  // the flag bits stay
    EXPECT_EQ(p.words[5], 42u);
    kvasm::Program q = kvasm::Assemble("call.i missing 0\n");
    // A lookup that returns -1 makes Link fail and name the symbol. The listing uses no variables,
    // so the variable callback can be null here.
    EXPECT_FALSE(kvasm::Link(q, nullptr, [](const std::string&, int) { return -1; }));
    EXPECT_EQ(q.error, "unknown function missing");
}

TEST(Kvasm, Errors) {
    const std::pair<const char*, const char*> cases[] = {
        {"frob 1\n", "line 1: unknown instruction frob"},
        {"b nowhere\n", "line 1: unknown label nowhere"},
        {"x:\nx:\n", "line 2: label x defined twice"},
        {"push.q 1\n", "line 1: unknown type suffix .q"},
        {"push.v self\n", "line 1: variable must be TARGET.NAME: self"},
        {"push.s \"open\n", "line 1: unterminated string"},
    };
    for (const auto& [listing, error] : cases) EXPECT_EQ(kvasm::Assemble(listing).error, error) << listing;
}

}  // namespace
