// Fused runs of the release loop against the plain handlers, which the
// debugging loop runs one by one: the same results, stores and errors for
// every kind of run, on its fast path and off it.
#include <cmath>
#include <cstdio>
#include <set>

#include "tests/support/vm_fixture.h"
#include "tests/support/vm_programs.h"

namespace vmtest {
namespace {

class VmFused : public Vm {
public:
    // The outcome as text: the result's kind and value, or the error.
    std::string Outcome(CCode* code, std::vector<RValue> args, bool debugLoop) {
        g_VMDebugHooks = SVMDebugHooks{};
        if (debugLoop) g_VMDebugHooks.serverExists = [] { return true; };
        std::string text;
        try {
            RValue r = Run(code, args);
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%u:%.17g", KindOf(&r), KindOf(&r) == VALUE_STRING ? 0.0 : r.val);
            text = buffer;
            if (KindOf(&r) == VALUE_STRING) text += Text(r);
            FREE_RValue(&r);
        } catch (const VXKVLException& e) {
            text = "error: " + e.Message();
        }
        g_VMDebugHooks = SVMDebugHooks{};
        return text;
    }
    // The release loop's outcome, which must be the debugging loop's.
    std::string BothLoops(const char* entry, const std::vector<RValue>& args) {
        const std::string release = Outcome(Block(entry), args, false);
        EXPECT_EQ(release, Outcome(Block(entry), args, true)) << entry;
        return release;
    }
};

// A loop over locals (sum of 0..n-1, stepped by `step`, the comparison and
// branch as given), a store over a local that holds a string, and argument
// comparisons and arithmetic; argument 0 is n, argument 1 the step.
const char* const kPrograms = R"(
.entry loop args=2 locals=3
    push.i 0
    conv.i.v
    pop.v.v local.i
    push.i 0
    conv.i.v
    pop.v.v local.s
    push.v outer.1
    pop.v.v local.k
top:
    pushloc s
    pushloc i
    add.v.v
    pop.v.v local.s
    pushloc i
    push.d 1
    add.d.v
    pop.v.v local.i
    pushloc i
    push.d 100
    set.d.v lt
    bt top
    pushloc s
    pushloc k
    mul.v.v
    pop.v.v local.s
    pushloc s
    push.d 0
    div.d.v
    pop.v.v local.s
    pushloc s
    push.d 5
    set.d.v ne
    bf equal
    pushloc s
    ret.v
equal:
    push.s "equal"
    conv.s.v
    ret.v
.entry args args=2
    push.v outer.0
    push.d 2
    set.d.v le
    bf big
    push.v outer.0
    push.d 0.5
    sub.d.v
    ret.v
big:
    push.v outer.1
    push.d 3
    mul.d.v
    ret.v
.entry middle args=1 locals=2
    ; x > 0: 3 + 7 through a branch into the middle of a run; else x + 7
    push.v outer.0
    pop.v.v local.x
    push.d 3
    conv.d.v
    pushloc x
    push.d 0
    set.d.v gt
    bt inside
    popz.v
    pushloc x
inside:
    push.d 7
    add.d.v
    pop.v.v local.y
    pushloc y
    ret.v
)";

TEST_F(VmFused, ReleaseLoopMatchesThePlainHandlers) {
    Load(kPrograms);
    // Every kind of run is fused somewhere in the listing (a lone argument
    // push and a family member over two variables inside longer runs too).
    const VMTables& t = *Block("loop")->m_pVM->pTables;
    std::set<int> kinds;
    for (const VMFusedRun& run : t.runs) kinds.insert(run.kind);
    EXPECT_EQ(kinds.size(), 7u);
    const double nan = std::nan("");
    struct Case {
        const char* entry;
        std::vector<RValue> args;
        const char* expected;  // release loop's outcome
    } cases[] = {
        {"loop", {RealRValue(0), RealRValue(2)}, "0:inf"},            // fast all through; 4950 * 2 / 0
        {"loop", {RealRValue(0), RealRValue(-2)}, "0:-inf"},
        {"loop", {RealRValue(0), RealRValue(nan)}, nullptr},          // NaN compared
        {"loop", {RealRValue(0), Int64RValue(3)}, nullptr},           // a 64-bit integer local
        {"args", {RealRValue(2), RealRValue(4)}, "0:1.5"},            // compare holds within epsilon
        {"args", {RealRValue(2.5), RealRValue(4)}, "0:12"},
        {"args", {RealRValue(nan), RealRValue(4)}, nullptr},
        {"args", {Int64RValue(1), RealRValue(4)}, nullptr},           // not a real: the plain path
        {"args", {}, nullptr},                                        // missing arguments
        {"middle", {RealRValue(1)}, "0:10"},                          // a branch into a run's middle
        {"middle", {RealRValue(-1)}, "0:6"},
    };
    for (const Case& c : cases) {
        const std::string release = BothLoops(c.entry, c.args);
        if (c.expected) {
            EXPECT_EQ(release, c.expected) << c.entry;
        }
    }
    // A string in a local: the store's own error, from both loops.
    CCode* text = Load(R"(
.entry text locals=2
    push.s "a"
    conv.s.v
    pop.v.v local.t
    push.i 1
    conv.i.v
    pop.v.v local.u
    pushloc t
    push.d 1
    add.d.v
    pop.v.v local.u
    pushloc u
    ret.v
)");
    const std::string release = Outcome(text, {}, false);
    EXPECT_EQ(release.rfind("error: ", 0), 0u) << release;
    EXPECT_EQ(release, Outcome(text, {}, true));
}

// Every comparison with either branch, over a local and over an argument,
// and every family member in each shape of run (a store to the left
// operand's own local or another): the release loop's result is the
// plain handlers', and on reals the expected one.
TEST_F(VmFused, EveryRunCodeMatchesThePlainHandlers) {
    const char* const kinds[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    const char* const ops[] = {"add", "sub", "mul", "div"};
    std::string listing;
    for (const char* kind : kinds) {
        for (const char* branch : {"bt", "bf"}) {
            for (const char* form : {"arg", "local"}) {
                const std::string name = std::string(form) + "_" + kind + "_" + branch;
                listing += ".entry " + name + " args=1 locals=1\n";
                if (form == std::string("arg")) {
                    listing += "    push.v outer.0\n";
                } else {
                    listing += "    push.v outer.0\n    pop.v.v local.x\n    pushloc x\n";
                }
                listing += "    push.d 2\n    set.d.v " + std::string(kind) + "\n    " + branch + " yes_" + name +
                           "\n    push.d 0\n    conv.d.v\n    ret.v\nyes_" + name + ":\n    push.d 1\n    conv.d.v\n" +
                           "    ret.v\n";
            }
        }
    }
    for (const char* op : ops) {
        const std::string o = op;
        listing += ".entry arith_" + o + R"( args=2 locals=3
    push.v outer.0
    pop.v.v local.x
    push.v outer.1
    pop.v.v local.y
    push.d 0
    conv.d.v
    pop.v.v local.z
    pushloc x
    pushloc y
    )" + o + R"(.v.v
    pop.v.v local.x
    pushloc x
    pushloc y
    )" + o + R"(.v.v
    pop.v.v local.z
    pushloc z
    push.d 3
    )" + o + R"(.d.v
    pop.v.v local.z
    pushloc x
    push.d 5
    )" + o + R"(.d.v
    pop.v.v local.y
    push.v outer.0
    push.d 7
    )" + o + R"(.d.v
    pushloc z
    )" + o + R"(.v.v
    pushloc y
    )" + o + R"(.v.v
    ret.v
)";
    }
    Load(listing);
    const double eps = g_KVLMathEpsilon, nan = std::nan("");
    const struct {
        const char* text;
        bool (*holds)(double d, double eps);
    } compares[] = {
        {"lt", [](double d, double e) { return d < -e; }},  {"le", [](double d, double e) { return d <= e; }},
        {"eq", [](double d, double e) { return std::fabs(d) <= e; }},
        {"ne", [](double d, double e) { return std::fabs(d) > e; }},
        {"ge", [](double d, double e) { return d >= -e; }}, {"gt", [](double d, double e) { return d > e; }},
    };
    for (const auto& c : compares) {
        for (const char* branch : {"bt", "bf"}) {
            for (const char* form : {"arg", "local"}) {
                const std::string name = std::string(form) + "_" + c.text + "_" + branch;
                for (double x : {1.0, 2.0, 2 + eps / 2, 2 - eps / 2, 2 + 2 * eps, 3.0}) {
                    const bool taken = c.holds(x - 2, eps) == (branch == std::string("bt"));
                    EXPECT_EQ(BothLoops(name.c_str(), {RealRValue(x)}), taken ? "0:1" : "0:0") << name << " " << x;
                }
                BothLoops(name.c_str(), {RealRValue(nan)});
                BothLoops(name.c_str(), {Int64RValue(2)});
            }
        }
    }
    const struct {
        const char* text;
        double (*apply)(double, double);
    } arith[] = {
        {"add", [](double l, double r) { return l + r; }},
        {"sub", [](double l, double r) { return l - r; }},
        {"mul", [](double l, double r) { return l * r; }},
        {"div", [](double l, double r) { return l / r; }},
    };
    for (const auto& a : arith) {
        const std::string name = std::string("arith_") + a.text;
        for (auto [l, r] : {std::pair{6.0, 1.5}, std::pair{6.0, 0.0}, std::pair{-2.5, 4.0}}) {
            const double x = a.apply(l, r), z = a.apply(a.apply(x, r), 3), y = a.apply(x, 5);
            char expected[64];
            std::snprintf(expected, sizeof expected, "0:%.17g", a.apply(a.apply(a.apply(l, 7), z), y));
            EXPECT_EQ(BothLoops(name.c_str(), {RealRValue(l), RealRValue(r)}), expected) << name;
        }
        BothLoops(name.c_str(), {Int64RValue(6), RealRValue(1.5)});  // off the fast path
        BothLoops(name.c_str(), {RealRValue(6), Int64RValue(2)});
        BothLoops(name.c_str(), {RealRValue(6)});                     // y undefined
    }
}

// Script calls a chain reaches are made by the chain, which goes on in the
// called function with that function's locals (never the caller's cells).
TEST_F(VmFused, ChainsThroughScriptCalls) {
    Load(".entry fib args=1\n" + kFibBody + R"(
.entry outer args=1 locals=2
    push.d 5
    conv.d.v
    pop.v.v local.x
    push.d 0
    conv.d.v
    pop.v.v local.y
    push.v outer.0
    push.d 1
    sub.d.v
    call.i inner 1
    pushloc x
    add.v.v
    ret.v
.entry inner args=1 locals=2
    pushloc x
    push.d 1
    add.d.v
    pop.v.v local.y
    push.v outer.0
    ret.v
.entry counted args=1 locals=2
    push.v outer.0
    push.d 1
    set.d.v lt
    bt done
    push.v outer.0
    push.d 1
    sub.d.v
    call.i counted 1
    push.d 1
    add.d.v
    ret.v
done:
    push.d 0
    conv.d.v
    ret.v
.entry echo args=1
    push.v outer.0
    call.i same 1
    ret.v
.entry same args=1
    push.v outer.0
    ret.v
.entry under args=1
    ; the returned value above another entry: released by the return
    push.v outer.0
    push.v outer.0
    call.i same 1
    ret.v
.entry fewer args=1
    ; one argument passed of the two declared: the second is undefined
    push.v outer.0
    call.i second 1
    ret.v
.entry second args=2
    push.v outer.1
    ret.v
.entry more args=1
    ; two passed to a function declaring one
    push.d 7
    conv.d.v
    push.v outer.0
    call.i same 2
    ret.v
)");
    struct Case {
        const char* entry;
        std::vector<RValue> args;
        const char* expected;  // null: an error, the same from both loops
    } cases[] = {
        {"fib", {RealRValue(15)}, "0:610"},
        {"fib", {Int64RValue(10)}, "0:55"},     // off the fast path at every level
        {"outer", {RealRValue(3)}, nullptr},    // the callee's unset x, not the caller's
        {"counted", {RealRValue(200)}, "0:200"},
        {"counted", {RealRValue(-1)}, "0:0"},
        {"echo", {RealRValue(4)}, "0:4"},
        {"under", {RealRValue(4)}, "0:4"},
        {"fewer", {RealRValue(4)}, "5:0"},
        {"more", {RealRValue(4)}, "0:4"},
    };
    for (const Case& c : cases) {
        const std::string release = BothLoops(c.entry, c.args);
        if (c.expected) {
            EXPECT_EQ(release, c.expected) << c.entry;
        }
        else EXPECT_EQ(release.rfind("error: ", 0), 0u) << c.entry << ": " << release;
    }
    // A string handed back through returns of a lone variable keeps one
    // reference (the leak checker and the text see any other count).
    for (const char* entry : {"echo", "under"}) {
        RValue text{};
        VXCreateString(&text, "handed back");
        EXPECT_EQ(BothLoops(entry, {text}), "1:0handed back") << entry;
        FREE_RValue(&text);
    }
}

}  // namespace
}  // namespace vmtest
