// The handlers that compute: the arithmetic and logic family, negation and
// complement, comparison, conversion, duplication and branches.
#include <cmath>

#include "tests/support/vm_fixture.h"

namespace vmtest {
namespace {

using VmValues = Vm;

struct Expect {
    const char* listing;
    uint32_t kind;     // of the whole result
    double real;       // reals, bools and 32-bit integers (as reals)
    int64_t whole;     // 64-bit integers
    const char* text;  // strings, or the error's message
};

void Check(Vm& vm, const Expect& c) {
    CCode* code = vm.Load(c.listing);
    if (c.kind == VALUE_UNSET) {
        EXPECT_EQ(vm.ErrorOf(code), c.text) << c.listing;
        return;
    }
    RValue r = vm.Run(code);
    EXPECT_EQ(KindOf(&r), c.kind) << c.listing;
    if (c.kind == VALUE_STRING)
        EXPECT_EQ(Vm::Text(r), c.text) << c.listing;
    else if (c.kind == VALUE_INT64)
        EXPECT_EQ(r.v64, c.whole) << c.listing;
    else if (c.kind == VALUE_INT32)
        EXPECT_EQ(r.v32, int32_t(c.whole)) << c.listing;
    else
        EXPECT_EQ(r.val, c.real) << c.listing;
}

constexpr uint32_t kError = VALUE_UNSET;

TEST_F(VmValues, Family) {
    const Expect cases[] = {
        // Strings: parsed on the right of a real, concatenated, repeated.
        {"push.d 1.5\npush.s \"2.7\"\nadd.s.d\n", VALUE_REAL, 3.5, 0, nullptr},
        {"push.s \"2.7\"\nconv.s.v\npush.d 1.5\nconv.d.v\nadd.v.v\n", kError, 0, 0, "DoAdd :: Execution Error"},
        {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s\n", VALUE_STRING, 0, 0, "abcd"},
        {"push.i 3\npush.s \"ab\"\nmul.s.i\n", VALUE_STRING, 0, 0, "ababab"},
        {"push.i 0\npush.s \"ab\"\nmul.s.i\n", VALUE_STRING, 0, 0, ""},
        // Division and its integer forms.
        {"push.i 7\npush.i 2\ndiv.i.i\n", VALUE_REAL, 3, 0, nullptr},
        {"push.i 7\nconv.i.v\npush.d 2\nconv.d.v\ndiv.v.v\n", VALUE_REAL, 3.5, 0, nullptr},
        {"push.d 7.9\npush.d 2.5\nrem.d.d\n", VALUE_REAL, 3, 0, nullptr},
        {"push.i 5\npush.d 0.5\nrem.d.i\n", kError, 0, 0, "DoRem :: Divide by zero"},
        {"push.d 5\npush.d 1e-11\nmod.d.d\n", kError, 0, 0, "DoMod :: Divide by zero"},
        {"push.i 5\npush.i 0\nmod.i.i\n", kError, 0, 0, "DoMod :: Divide by zero"},
        {"push.i -2147483648\npush.i -1\ndiv.i.i\n", VALUE_REAL, -2147483648.0, 0, nullptr},
        {"push.i -7\npush.i 2\nmod.i.i\n", VALUE_REAL, -1, 0, nullptr},
        // 64-bit and mixed results.
        {"push.l 4\npush.i 3\nmul.i.l\n", VALUE_INT64, 0, 12, nullptr},
        {"push.i 2147483647\npush.i 1\nadd.i.i\n", VALUE_REAL, -2147483648.0, 0, nullptr},
        // Shifts: (-8 as I) >> 1 and >> 1.0; the sign-clearing form.
        {"push.i -8\npush.i 1\nshr.i.i\n", VALUE_REAL, -4, 0, nullptr},
        {"push.i -8\npush.d 1\nshr.d.i\n", VALUE_REAL, 4294967292.0, 0, nullptr},
        {"push.i -8\npush.i 1\n.word 0x14228000\n", VALUE_REAL, 2147483644.0, 0, nullptr},
        {"push.i 1\npush.l 40\nshl.l.i\n", VALUE_INT64, 0, int64_t(1) << 40, nullptr},
        // Bitwise and logical forms.
        {"push.d 6.9\npush.i 3\nand.i.d\n", VALUE_REAL, 2, 0, nullptr},
        {"push.b 1\npush.b 0\nor.b.b\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.b 1\npush.b 1\nxor.b.b\n", VALUE_BOOL, 0, 0, nullptr},
    };
    for (const Expect& c : cases) Check(*this, c);
}

TEST_F(VmValues, OperandErrors) {
    // An undefined right operand, an array on the left of a multiplication.
    const Expect cases[] = {
        // (argument 5 of none reads as undefined)
        {"push.d 1\nconv.d.v\npush.v outer.5\nsub.v.v\n", kError, 0, 0, "DoSub :1: undefined value"},
        {"push.v outer.5\npush.d 1\nconv.d.v\nsub.v.v\n", kError, 0, 0, "DoSub :2: undefined value"},
        {"push.v outer.5\npush.d 1\nconv.d.v\nmul.v.v\n", kError, 0, 0, "undefined value"},
        {"push.d 1\nconv.d.v\npush.v outer.5\nshl.v.v\n", kError, 0, 0, "DoShl :: undefined value"},
        {"push.v outer.5\nneg.v\n", kError, 0, 0, "DoNeg :1: undefined value"},
        {"call.i @@NewKVLArray@@ 0\npush.d 1\nconv.d.v\nmul.v.v\n", kError, 0, 0, "Variable is malformed"},
    };
    for (const Expect& c : cases) Check(*this, c);
}

TEST_F(VmValues, Comparison) {
    const Expect cases[] = {
        {"push.d 1\npush.d 1.000001\nset.d.d eq\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d 1\npush.d 1.0001\nset.d.d eq\n", VALUE_BOOL, 0, 0, nullptr},
        {"push.s \"10\"\npush.s \"9\"\nset.s.s lt\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.s \"ab\"\npush.s \"ab\"\nset.s.s eq\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d 5\npush.s \"5\"\nset.s.d eq\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d 5\npush.s \"five\"\nset.s.d ne\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d 5\npush.s \"five\"\nset.s.d lt\n", kError, 0, 0, "unable to convert string \"five\" to float"},
        {"push.b 1\npush.s \"TRUE\"\nset.s.b eq\n", VALUE_BOOL, 1, 0, nullptr},
        // A struct against a number: only not-equal holds.
        {"call.i @@NewKVLObject@@ 0\npush.d 1\nconv.d.v\nset.v.v eq\n", VALUE_BOOL, 0, 0, nullptr},
        {"call.i @@NewKVLObject@@ 0\npush.d 1\nconv.d.v\nset.v.v ne\n", VALUE_BOOL, 1, 0, nullptr},
        {"call.i @@Null@@ 0\ncall.i @@Null@@ 0\nset.v.v eq\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d inf\npush.d inf\nset.d.d eq\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d nan\npush.d 1\nset.d.d ne\n", VALUE_BOOL, 1, 0, nullptr},
    };
    for (const Expect& c : cases) Check(*this, c);
}

TEST_F(VmValues, Conversion) {
    const Expect cases[] = {
        {"push.d 1\nconv.d.s\n", VALUE_STRING, 0, 0, "1"},
        {"push.b 1\nconv.b.s\n", VALUE_STRING, 0, 0, "true"},
        {"push.d 2.75\nconv.d.f\nconv.f.d\n", VALUE_REAL, 2.75, 0, nullptr},  // a float is the same real
        {"push.d -2.75\nconv.d.i\n", VALUE_REAL, -2, 0, nullptr},
        {"push.s \"0.75\"\nconv.s.b\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.s \"12\"\nconv.s.l\n", VALUE_INT64, 0, 12, nullptr},
        {"push.l 5\nconv.l.v\n", VALUE_INT64, 0, 5, nullptr},
        {"push.s \"x1\"\nconv.s.d\n", kError, 0, 0, "unable to convert string \"x1\" to float"},
        {"call.i @@Null@@ 0\nconv.v.b\n", VALUE_BOOL, 0, 0, nullptr},
        {"call.i @@Null@@ 0\nconv.v.d\n", kError, 0, 0, "DoConv :1: illegal undefined/null use"},
    };
    for (const Expect& c : cases) Check(*this, c);
}

TEST_F(VmValues, NegationAndComplement) {
    const Expect cases[] = {
        {"push.d 2.5\nneg.d\n", VALUE_REAL, -2.5, 0, nullptr},
        {"push.s \"4\"\nneg.s\n", VALUE_REAL, -4, 0, nullptr},
        {"push.i 5\nnot.i\n", VALUE_REAL, -6, 0, nullptr},
        {"push.b 0\nnot.b\n", VALUE_BOOL, 1, 0, nullptr},
        {"push.d 5.9\nconv.d.v\nnot.v\n", VALUE_REAL, -6, 0, nullptr},
    };
    for (const Expect& c : cases) Check(*this, c);
}

// A string operand of the family (but add and mul) and of negation is read
// as a real, raw or in a variable; text that is no number raises the
// conversion error. With errors suppressed the failing run ends quietly, and
// the operand's string is released once whichever way it went (run twice:
// a string released twice would be gone the second time).
TEST_F(VmValues, StringOperandsAreReadAsRealsAndReleasedOnce) {
    const Expect cases[] = {
        {"push.d 5\npush.s \"2\"\nsub.s.d\n", VALUE_REAL, 3, 0, nullptr},
        {"push.s \"7\"\nconv.s.v\npush.d 2\nconv.d.v\nsub.v.v\n", VALUE_REAL, 5, 0, nullptr},
        {"push.s \"6\"\nconv.s.v\nneg.v\n", VALUE_REAL, -6, 0, nullptr},
        {"push.d 1\npush.s \"x\"\nsub.s.d\n", kError, 0, 0, "unable to convert string \"x\" to float"},
        {"push.d 1\npush.s \"x\"\nconv.s.v\ndiv.v.d\n", kError, 0, 0, "unable to convert string \"x\" to float"},
        {"push.s \"x\"\nneg.s\n", kError, 0, 0, "unable to convert string \"x\" to float"},
        {"push.s \"x\"\nconv.s.v\nnot.v\n", kError, 0, 0, "unable to convert string \"x\" to float"},
    };
    for (const Expect& c : cases) Check(*this, c);
    for (const Expect& c : cases) {
        if (c.kind != kError) continue;
        CCode* code = Load(c.listing);
        for (int pass = 0; pass < 2; ++pass) {
            g_fSuppressErrors = true;
            Code_Error_Occured = false;
            EXPECT_EQ(ErrorOf(code), "") << c.listing;
            EXPECT_TRUE(Code_Error_Occured) << c.listing;
            g_fSuppressErrors = false;
            Code_Error_Occured = false;
        }
    }
}

TEST_F(VmValues, DuplicatedStringsAreIndependent) {
    // dup of a string: two holders; the first is changed by a concatenation
    // and the second still reads as before.
    CCode* c = Load(R"(
    push.s "ab"
    dup.s 0
    push.s "cd"
    add.s.s
    popz.s
    ret.s
)");
    RValue r = Run(c);
    EXPECT_EQ(Text(r), "ab");
}

TEST_F(VmValues, SwapAndBranches) {
    // 10 - 3 after swapping the operands; a loop that counts to 5.
    RValue r = Run(Load("push.i 3\npush.i 10\ndupswap.i 1 1\nsub.i.i\n"));
    EXPECT_EQ(r.val, 7);
    r = Run(Load(R"(
.entry loop locals=1
    push.i 0
    conv.i.v
    pop.v.v local.n
top:
    pushloc n
    push.i 5
    conv.i.v
    set.v.v lt
    bf done
    pushloc n
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v local.n
    b top
done:
    pushloc n
    ret.v
)"));
    EXPECT_EQ(r.val, 5);
}

}  // namespace
}  // namespace vmtest
