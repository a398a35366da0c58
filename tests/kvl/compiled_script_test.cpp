// A small script written the way the application's compiled code is: VXRValue
// locals, arithmetic, string concatenation, an array that grows on write, a
// built-in called by its registry index and a runtime error caught as a
// script exception.
#include <gtest/gtest.h>

#include <string>

#include "runtime/game/game_standin.h"
#include "runtime/kvl/kvl.h"
#include "runtime/script/call/link.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"
#include "tests/support/game_tables.h"
#include "tests/support/loaded_game.h"

namespace shape {

inline void F_Hypot2(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const double a = VXGetReal(args, 0), b = VXGetReal(args, 1);
    result.val = a * a + b * b;
    result.flags = 0;
    result.kind = VALUE_REAL;
}
inline void F_Refuse(RValue&, CInstance*, CInstance*, int, RValue* args) {
    VXError("refused: %s", VXGetString(args, 0));
}

#define SHAPE_VARIABLES(X)
#define SHAPE_BUILTINS(X) X(shape_hypot2) X(shape_refuse)
#define SHAPE_CODE(SCRIPT, FUNCTION, EVENT) SCRIPT(sc_report)
KVL_APPLICATION(SHAPE_VARIABLES, SHAPE_BUILTINS, SHAPE_CODE);

// var total = 0; var squares = [];
// for (var i = 0; i < n; i++) { squares[i] = i * i; total += squares[i]; }
// var text = "n=" + string(n) + " total=" + string(total);
// var h = shape_hypot2(3, 4);
// var caught = "";
// try { shape_refuse("late") } catch (e) { caught = e.message }
// return [text, squares, h, caught, 7 / 2, 7 mod 3];
KVL_SCRIPT(sc_report) {
    KVL_ENTER_SCRIPT();
    const int n = int(KVL_ARG(0).AsReal());
    VXRValue total = 0;
    VXRValue squares;
    for (int i = 0; i < n; ++i) {
        squares(i) = VXRValue(i) * VXRValue(i);
        total += squares[i];
    }
    VXRValue text = VXRValue("n=") + VXRValue(std::to_string(n).c_str()) + VXRValue(" total=") +
                    VXRValue(std::to_string(int(total.AsReal())).c_str());
    VXRValue h = KVL_CALL(shape_hypot2, 3.0, 4.0);
    VXRValue caught = "";
    try {
        KVL_CALL(shape_refuse, "late");
    } catch (const VXKVLException& e) {
        caught = VXRValue(e.Message().c_str());
    }
    VXRValue out;
    out(0) = text;
    out(1) = squares;
    out(2) = h;
    out(3) = caught;
    out(4) = VXRValue(7.0) / VXRValue(2.0);
    out(5) = VXRValue(7) % VXRValue(3);
    KVL_RETURN(out);
}

}  // namespace shape

TEST(CompiledScript, RunsTheApplicationShape) {
    static bool registered = false;
    if (!registered) {
        Function_Add("shape_hypot2", shape::F_Hypot2, 2, false);
        Function_Add("shape_refuse", shape::F_Refuse, 1, false);
        registered = true;
    }
    const char* const noConstructors[] = {nullptr};
    SLinkReport report = testtables::LoadCompiledApp(shape::kvl_InitLLVM, noConstructors);
    ASSERT_GE(shape::kvlf_shape_hypot2.index, 0);

    {
        // The values go before the game ends: ending it frees every array.
        VXRValue n = 5;
        VXRValue* args[] = {&n};
        VXRValue result;
        CInstance* g = AsCInstance(g_pGlobal);
        shape::kvl_GlobalScript_sc_report(g, g, result, 1, args);
        EXPECT_EQ(GetContextStackTop(), nullptr) << "every element write left the write-context stack";

        ASSERT_EQ(result.ArrayLength(), 6);
        EXPECT_STREQ(RValueText(&result[0]), "n=5 total=30");
        const VXRValue& squares = result[1];
        ASSERT_EQ(squares.ArrayLength(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(squares[i].AsReal(), double(i * i)) << i;
        EXPECT_EQ(result[2].AsReal(), 25.0);
        EXPECT_NE(std::string(RValueText(&result[3])).find("refused: late"), std::string::npos);
        EXPECT_EQ(result[4].AsReal(), 3.5);
        EXPECT_EQ(result[5].AsReal(), 1.0);
    }
    EndGame_StandIn();
}

TEST(CompiledScript, HugeIndexWriteRaisesInsteadOfExhaustingMemory) {
    ASSERT_TRUE(kvtest::LoadGame());  // runtime errors are thrown once the game's name tables exist
    VXRValue a;
    a(0) = 1.0;
    bool raised = false;
    try {
        a(2000000000) = 2.0;
    } catch (const VXKVLException& e) {
        raised = e.Message().find("index out of bounds") != std::string::npos;
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(a.ArrayLength(), 1);
}
