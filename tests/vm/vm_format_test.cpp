// The instruction format, buffers and their shared tables, the proof that
// refuses bytecode before it runs, the word writer and the line lookup.
#include "tests/support/vm_fixture.h"

namespace vmtest {
namespace {

using VmFormat = Vm;

// The two sizes differ for the same type: type 5 takes 16 bytes on the stack but 4 as an operand
// in the code. 0x15 modulo 16 is 5, so it gives that same 4.
TEST_F(VmFormat, OperandSizes) {
    EXPECT_EQ(ParamSizeOnStack(-1), 0);
    EXPECT_EQ(ParamSizeOnStack(5), 16);
    EXPECT_EQ(ParamSizeOnStack(7), 0);
    EXPECT_EQ(ParamSize(0x15), 4);  // the type is taken modulo 16
    EXPECT_EQ(ParamSize(3), 8);
    EXPECT_EQ(ParamSize(7), 0);
}

// A null, zero-length buffer still converts successfully, and both tables end up with one entry
// instead of none.
TEST_F(VmFormat, EmptyBufferConvertsToSpareEntries) {
    VMBuffer b(nullptr, 0, 0, 0);
    ASSERT_TRUE(b.convertBuffer());
    EXPECT_EQ(b.pTables->handlers.size(), 1u);
    EXPECT_EQ(b.pTables->offsetToIndex.size(), 1u);
}

TEST_F(VmFormat, CallsChooseTheirHandlerAtConversion) {
    // call.i N 0 for N = a built-in, a script, 500000, an extension, 499999.
    CCode* c = Load(R"(
    call.i @@This@@ 0
    popz.v
    call.i 100000 0
    popz.v
    call.i 500000 0
    popz.v
    call.i 500001 0
    popz.v
    pushi 0
    call.i 499999 1
    popz.v
)");
    // Handlers are indexed by instruction, not by word or byte: a call.i with its operand counts
    // once, and so does the popz.v after it. The first four calls are therefore at 0, 2, 4 and 6,
    // and the extra pushi at 8 moves the last one to 9.
    const VMHandler* h = c->m_pVM->pHandlers;
    EXPECT_EQ(h[0], DoCallLibrary);
    EXPECT_EQ(h[2], DoCallKVL);
    EXPECT_EQ(h[4], DoCallKVL);
    EXPECT_EQ(h[6], DoCall);
    EXPECT_EQ(h[9], DoCall);
}

TEST_F(VmFormat, SharedTablesOutliveTheirFirstOwner) {
    CCode* c = Load("push.i 6\npush.i 7\nmul.i.i\n");
    // Built over the same code address and size, so its conversion finds the tables the first
    // buffer made instead of making new ones.
    auto* second = new VMBuffer(c->m_pVM->pCode, c->m_pVM->size, 0, 0);
    ASSERT_TRUE(second->convertBuffer());
    EXPECT_EQ(second->pTables, c->m_pVM->pTables);  // converted once
    // The first buffer goes; the block runs on the second one's share.
    delete c->m_pVM;
    // Until this assignment the block still points at the deleted buffer, so it must come before
    // Run. The product 6 * 7 shows that the code and the tables both survived the deletion.
    c->m_pVM = second;
    RValue r = Run(c);
    EXPECT_EQ(r.val, 42);
}

// Each listing breaks one rule, and the expected text tells which check caught it. In the bt skip
// case the jump arrives with an empty stack but the fall-through brings the int 2, so the paths
// disagree at the label. In the conv.d.v case the int takes 4 bytes, which leaves the converted
// value starting 4 bytes off an 8-byte boundary.
TEST_F(VmFormat, ProofRefusesUnsafeBytecode) {
    struct Case {
        const char* listing;
        const char* error;
    } cases[] = {
        {".word 0x40020000", "instruction runs past the end"},                          // push.i without its operand
        {"push.i 1\n.word 0x167FFFFF\n", "branch target is not an instruction start"},  // into an operand
        {".word 0x16000010\n", "branch target is not an instruction start"},            // past the end
        {"popz.v\n", "pop below the frame"},
        {"push.i 1\npopz.v\n", "stack entry of another type"},
        {"push.i 1\npush.i 1\nset.i.i 0\n", "comparison of an unknown kind"},
        {"push.i 1\npush.i 1\nset.i.i 7\n", "comparison of an unknown kind"},
        {"push.s \"a\"\npush.d 1\nadd.d.s\n", "operand pair outside the instruction's table"},
        {"push.i 1\nbt skip\npush.i 2\nskip:\n", "stack differs where paths meet"},
        {"brk 0\n", "break code no handler defines"},
        {"brk 0x1234\n", "break code no handler defines"},
        {"push.i 1\npop.i.7 self.1\n", "store of an unknown value type"},
        {"push.i 1\nconv.i.v\n.word 0x0555FFF9\n", "store to a local without its variable word"},
        {"push.i 1\nconv.i.v\n.word 0x0552FFF9\n", "store to a local without its variable word"},
        {"push.i 1\nconv.i.v\n.word 0x0555FFF7\n", "store to a stack-top or member target without its variable word"},
        {"push.i 1\nconv.i.v\n.word 0x0555FFF6\n", "store to a stack-top or member target without its variable word"},
        {".word 0x0585FFF6\n", "store to a stack-top or member target without its variable word"},  // delete form
        {"call.i 99999 0\n", "built-in number outside the table"},
        {".word 0x40060000 77\n", "string number outside the table"},
        {"pushbltn 4000\n", "built-in variable number outside the table"},
        {"popenv done\ndone:\n", "stack entry of another type"},
        {"call.i -5 0\n", "built-in number outside the table"},
        {"push.i 1\npush.d 1\nconv.d.v\n", "value entry not on an 8-byte boundary"},
        {"push.i 1\nconv.i.v\ncall.i @@try_hook@@ 1\n", "built-in called with fewer arguments than it declares"},
    };
    // The proof is called directly first, to read its reason from the buffer, and then the block
    // is run to see that the refusal also reaches the caller as an error.
    for (const Case& c : cases) {
        CCode* code = Load(c.listing, false);
        EXPECT_FALSE(VMBuffer_ProveEntry(code->m_pVM, 0)) << c.listing;
        // One side is made a std::string so that the texts are compared and not the two pointers.
        EXPECT_EQ(std::string(code->m_pVM->VerifyError()), c.error) << c.listing;
        // Nothing unproved runs: the run is refused with the place.
        EXPECT_NE(ErrorOf(code).find("refused at offset"), std::string::npos) << c.listing;
    }
}

// The body has no expectation of its own: it relies on Load, called here without the false that
// the refusal cases pass, to report a listing that is not accepted.
TEST_F(VmFormat, ProofAcceptsTheDefinedOddForms) {
    // Store kinds 8 (delete) and 9 (unset), leaving a with-block early, the
    // reorder store and swaps.
    for (const char* listing : {
             "pop.v.8 local.a\npopz.v\n",
             "pop.v.9 local.a\n",
             "pushi -4\npushenv leave\nleave:\npopenv.exit\n",
             "push.i 1\npush.d 2\npop.e.d 1 1\npopz.d\n",
             "push.i 1\npush.i 2\ndupswap.i 1 1\npopz.i\npopz.i\n",
         })
        Load(listing);
}

TEST_F(VmFormat, WriteBufferGrowsAndLaysOutValues) {
    // Starts at 4 bytes, less than the first Add needs, so the buffer has to grow on the way to
    // 32: two words (8), a double (8), an int64 (8), then a bool and a float of 4 bytes each.
    VMWriteBuffer w(4);
    w.Add(2, 0x11u, 0x22u);
    w.AddVal(1.5);
    w.AddVal(int64_t(-2));
    w.AddVal(true);
    w.AddVal(2.5f);
    ASSERT_EQ(w.Used(), 32);
    EXPECT_GE(w.size, 32);
    const auto* words = reinterpret_cast<const uint32_t*>(w.pCode);
    EXPECT_EQ(words[0], 0x11u);
    double d;
    // The double begins at word 2, byte 8. It is copied out because reading it through the word
    // pointer would break the aliasing rules.
    std::memcpy(&d, &words[2], 8);
    EXPECT_EQ(d, 1.5);
    // The int64 -2 fills words 4 and 5, low half first, and the bool after it takes a whole word.
    EXPECT_EQ(words[4], 0xFFFFFFFEu);
    EXPECT_EQ(words[5], 0xFFFFFFFFu);
    EXPECT_EQ(words[6], 1u);
}

TEST_F(VmFormat, LineLookup) {
    const char* source = "a = 1;\n #line other.gml 40\nb = 2;\nc = 3;";
    // Each record pairs a code offset with a position in the source text. A lookup takes the last
    // record at or before the offset: 17 lies between 16 and 24, so it gives the third.
    VMDebugInfo records[] = {{0, 0}, {8, 9}, {16, 30}, {24, 200}};
    VMBuffer lines(reinterpret_cast<uint8_t*>(records), int(sizeof records), 0, 0);
    EXPECT_EQ(VM::DebugInfo(&lines, 4), &records[0]);
    EXPECT_EQ(VM::DebugInfo(&lines, 17), &records[2]);
    EXPECT_EQ(VM::DebugInfo(nullptr, 0), nullptr);
    EXPECT_EQ(VM::DebugLineNumber(&records[0], source, nullptr), 1);
    char* file = nullptr;
    // Position 9 lies on the directive's line; 30 on the line after it.
    EXPECT_EQ(VM::DebugLineNumber(&records[1], source, &file), 40);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file, "other.gml");
    // The file name is handed over as an allocation that the caller must free; passing nullptr, as
    // the other lookups do, asks for none.
    KV_FREE(file);
    EXPECT_EQ(VM::DebugLineNumber(&records[2], source, nullptr), 41);
    EXPECT_EQ(VM::DebugLineNumber(&records[3], source, nullptr), -1);  // past the end
    EXPECT_STREQ(VM::DebugLine(&records[2], source), "b = 2;");
    EXPECT_STREQ(VM::DebugLine(nullptr, source), "<unknown source line>");
    const std::string longLine(300, 'x');
    VMDebugInfo one{0, 5};
    // A line of 300 characters is cut to 255.
    EXPECT_EQ(std::strlen(VM::DebugLine(&one, longLine.c_str())), 255u);
    EXPECT_EQ(VM::DebugLineNumber(&one, "no newline", nullptr), 1);
}

TEST_F(VmFormat, DisassemblerReadsListingsBack) {
    const kvasm::Program p = kvasm::Assemble("push.d 2.5\npushi -3\nconv.i.v\nadd.v.d\nret.v\n");
    ASSERT_TRUE(p.ok()) << p.error;
    // The length is passed in words, but the offsets printed at the left are in bytes: push.d
    // takes 12, so pushi is shown at 12 and conv.i.v at 16.
    const std::string text = kvasm::Disassemble(p.words.data(), p.words.size());
    EXPECT_EQ(text,
              "     0: push.d 2.5\n"
              "    12: pushi -3\n"
              "    16: conv.i.v\n"
              "    20: add.v.d\n"
              "    24: ret.v\n");
}

}  // namespace
}  // namespace vmtest
