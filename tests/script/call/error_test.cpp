// Runtime errors, warnings and script exceptions.
#include "runtime/script/call/error.h"

#include "runtime/run/command_line.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error_console.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "tests/support/capture_console.h"
#include "tests/support/loaded_game.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using kvtest::CaptureConsole;

// Writes to the standard error stream (what death tests can see).
class StderrConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    // Adds no line break of its own, so the patterns in the death tests have to spell out the
    // breaks contained in the text.
    void Output(const char* format, ...) override {
        va_list ap;
        va_start(ap, format);
        std::vfprintf(stderr, format, ap);
        va_end(ap);
    }
};

// Knows the events the tests use and returns null for others. The header then prints "<unknown>",
// as the row with type 8 in Headers_ByEventType shows.
const char* EventName(int type, int number) {
    if (type == 0) return "Create Event";
    if (type == 3 && number == 0) return "Step Event";
    return nullptr;
}
const char* ObjectName(int index) { return index == 3 ? "obj_player" : nullptr; }
const char* TimeLineName(int index) { return index == 1 ? "tl_intro" : nullptr; }
const char* RoomName(int index) { return index == 0 ? "rm_main" : nullptr; }

// Counts how often the error code called each hook and keeps the last window text. SetUp replaces
// it with a fresh one, so the counts in a test start at 0.
struct HookLog {
    int endGame = 0;
    int terminate = 0;
    int clearInput = 0;
    int quit = 0;
    std::string shown;
};
// Static because the hooks are lambdas without captures and have no other way to reach the log.
HookLog s_log;

// Members of the runtime-error struct.
std::string Member(const VXObjectBase* obj, const char* name) {
    const RValue* v = obj->FindValue(name);
    const char* text = v ? RValueText(v) : nullptr;
    return text ? text : "<none>";
}

// Loads a game, fills the error services with recording hooks and swaps both consoles for
// capturing ones, so a test can check what an error throws, logs and shows. The state touched is
// global, so TearDown has to undo it.
class Errors : public ::testing::Test {
protected:
    void SetUp() override {
        // The variable tables decide whether VXError throws: with them it raises a script
        // exception, without them it shows the error and ends the game, as
        // BeforeGameData_ShownAndGameEnded checks.
        ASSERT_TRUE(kvtest::LoadGame());  // the game's variable tables
        g_ErrorServices.eventName = EventName;
        g_ErrorServices.objectName = ObjectName;
        g_ErrorServices.timeLineName = TimeLineName;
        g_ErrorServices.roomName = RoomName;
        g_ErrorServices.endGame = [] { ++s_log.endGame; };
        g_ErrorServices.terminate = [] { ++s_log.terminate; };
        g_ErrorServices.clearInput = [] { ++s_log.clearInput; };
        g_ErrorServices.showMessage = [](const char* text) { s_log.shown = text; };
        g_ErrorPlace = SVXErrorPlace();
        g_ErrorPlace.eventType = 0;
        g_ErrorPlace.objectIndex = 3;
        // The header counts actions from 1, so index 4 is printed as "action number 5". Event type
        // 0 and object 3 give "Create Event" and "obj_player".
        g_ErrorPlace.actionIndex = 4;
        s_log = HookLog();
        m_savedRel = rel_csol;
        m_savedDbg = dbg_csol;
        rel_csol = &m_rel;
        dbg_csol = &m_dbg;
    }
    void TearDown() override {
        // The capturing consoles are members of the fixture and are destroyed with it, so the
        // global pointers go back to the saved consoles first.
        rel_csol = m_savedRel;
        dbg_csol = m_savedDbg;
        g_ErrorServices = SVXErrorServices();
        g_ErrorPlace = SVXErrorPlace();
        g_fSuppressErrors = false;
        g_ForceErrorOnWarning = false;
        FreeCommandLine();  // the command line's switches back to their first values
        Code_Error_Occured = false;
        Display_Error_Occurred = false;
        // Left set, this flag would keep the errors of later tests from being shown or logged.
        aborterror = false;
        kvtest::UnloadGame();
        // The name tables survive UnloadGame and need this separate step.
        Code_Variable_Shutdown();
    }

    // The exception VXError raises with the text "boom".
    static VXKVLException Raise(const char* text = "boom") {
        try {
            // The text is passed as an argument and not as the format, so a percent sign in it is
            // harmless.
            VXError("%s", text);
        } catch (const VXKVLException& e) {
            return e;
        }
        ADD_FAILURE() << "VXError did not throw";
        // Reached only if VXError returned. The failure is already recorded, and an exception
        // holding undefined lets the caller carry on.
        return VXKVLException(g_undefinedRV);
    }

    CaptureConsole m_rel, m_dbg;
    tagIConsole* m_savedRel = nullptr;
    tagIConsole* m_savedDbg = nullptr;
};

// ---- the error struct ------------------------------------------------------------

TEST_F(Errors, VXError_InScriptCalledFromCreateEvent) {
    // A record links itself into the call stack when it is constructed, and the newest is listed
    // first. `script` is made after `event`, so it is entry 0 of the trace and supplies the
    // Script() text.
    SVXStackTrace event("kvl_Object_obj_player_Create_0");
    event.line = 3;
    SVXStackTrace script("kvl_Script_sc_move");
    script.line = 12;
    // Starts with undefined so that the caught exception can be copied out of the handler and
    // checked after it.
    VXKVLException e(g_undefinedRV);
    try {
        VXError("x %d", 5);
        FAIL() << "VXError returned";
    } catch (const VXKVLException& caught) {
        e = caught;
    }
    EXPECT_EQ(e.Message(), "x 5");
    EXPECT_EQ(e.Script(), "kvl_Script_sc_move");
    EXPECT_EQ(e.LongMessage(), "ERROR in action number 5\nof Create Event for object obj_player:\nx 5");
    ASSERT_EQ(e.StackTrace().size(), 2u);
    EXPECT_EQ(e.StackTrace()[0], "kvl_Script_sc_move (line 12)");
    EXPECT_EQ(e.StackTrace()[1], "kvl_Object_obj_player_Create_0 (line 3)");
    EXPECT_EQ(e.Line(), 0) << "no bytecode execution gives a line";
    EXPECT_STREQ(vmGetCallStack(), "kvl_Script_sc_move (line 12)\nkvl_Object_obj_player_Create_0 (line 3)\n");

    // The thrown value is the struct itself.
    const RValue& v = e.GetValue();
    // The kind is asserted before pObj is read, since the checks that follow depend on it being an
    // object.
    ASSERT_EQ(v.kind, VALUE_OBJECT);
    const VXObjectBase* obj = v.pObj;
    EXPECT_STREQ(obj->m_pClass, "VXKVLException");
    EXPECT_EQ(obj->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(Member(obj, "message"), "x 5");
    EXPECT_EQ(Member(obj, "longMessage"), e.LongMessage());
    EXPECT_EQ(Member(obj, "script"), "kvl_Script_sc_move");
    const RValue* line = obj->FindValue("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->kind, VALUE_REAL);
    EXPECT_EQ(line->flags, 0u);
    // The struct holds the trace as an array with one text for each call, in the same order as
    // StackTrace().
    const RValue* trace = obj->FindValue("stacktrace");
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->kind, VALUE_ARRAY);
    ASSERT_EQ(trace->pRefArray->length, 2);
    EXPECT_STREQ(RValueText(&trace->pRefArray->m_Array[0]), "kvl_Script_sc_move (line 12)");
    ASSERT_NE(obj->m_pPrototype, nullptr);
    EXPECT_STREQ(obj->m_pPrototype->m_pClass, "[[VXKVLException]]");
    EXPECT_EQ(obj->m_pPrototype->m_kind, 29);
    EXPECT_EQ(obj->m_pPrototype->m_pPrototype, nullptr);
}

TEST_F(Errors, VXError_CaughtStructPrintsItsMembers) {
    SVXStackTrace script("kvl_Script_sc_move");
    script.line = 12;
    const VXKVLException e = Raise("x 5");
    // The prototype's "toString" (configurable and writable, not enumerable)
    // gives the struct's text form: a caught error converts to its members.
    const VXObjectBase* proto = e.GetValue().pObj->m_pPrototype;
    const RValue* toString = proto->FindValue("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(toString->kind, VALUE_OBJECT);
    EXPECT_EQ(toString->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(toString->flags, uint32_t(RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE));
    const std::string text = VXValueText(e.GetValue()).c_str();
    // rfind with position 0 can match only at the start, so this is a test for the prefix. The
    // members are then looked up one by one, which leaves their order open.
    EXPECT_EQ(text.rfind("{ ", 0), 0u) << text;
    EXPECT_NE(text.find("message : \"x 5\""), std::string::npos) << text;
    EXPECT_NE(text.find("script : \"kvl_Script_sc_move\""), std::string::npos) << text;
    EXPECT_NE(text.find("stacktrace : [ \"kvl_Script_sc_move (line 12)\" ]"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 2), " }") << text;
}

TEST_F(Errors, VXError_WithoutCallStackAndLinelessCalls) {
    VXKVLException e = Raise();
    EXPECT_EQ(e.Script(), "unknown");
    EXPECT_TRUE(e.StackTrace().empty());
    {
        // A line of -1 stands for a call without a line, and the trace then has the bare name. The
        // inner scope unlinks the record before the list head is checked below.
        SVXStackTrace builtin("string_length", -1);
        e = Raise();
    }
    ASSERT_EQ(e.StackTrace().size(), 1u);
    EXPECT_EQ(e.StackTrace()[0], "string_length") << "a call without a line is its name alone";
    EXPECT_EQ(SVXStackTrace::s_pStart, nullptr);
}

TEST_F(Errors, VXError_TruncatesTheMessageTo1024Bytes) {
    // 3000 characters are cut to 1023, which leaves one of the 1024 bytes for the terminating
    // zero. The limit applies to the message alone: the header still comes on top of the 1023
    // characters in the long message.
    std::string big(3000, 'a');
    VXKVLException e = Raise(big.c_str());
    EXPECT_EQ(e.Message(), std::string(1023, 'a'));
    EXPECT_EQ(e.LongMessage(),
              "ERROR in action number 5\nof Create Event for object obj_player:\n" + std::string(1023, 'a'));
}

TEST_F(Errors, Headers_ByEventType) {
    // The object column is also the time line's index in the first row, where the number 30 is the
    // step. Rows that do not use an index have -1 there. The shader and room headers end with a
    // line break, the others do not.
    struct Case {
        int type;
        int number;
        int object;
        int room;
        bool fragment;
        const char* header;
    } cases[] = {
        {VX_EVENT_TIMELINE, 30, 1, -1, false, "ERROR in action number 5\nat time step30 of time line tl_intro:\nboom"},
        {VX_EVENT_SHADER, 0, -1, -1, true,
         "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_blur\n\n\nboom\n"},
        {VX_EVENT_SHADER, 0, -1, -1, false,
         "FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_blur\n\n\nboom\n"},
        {VX_EVENT_ROOM_CREATION, 0, -1, 0, false, "FATAL ERROR in Room Creation Code for room rm_main\n\n\nboom\n"},
        {3, 0, 3, -1, false, "ERROR in action number 5\nof Step Event for object obj_player:\nboom"},
        // Names the layers cannot give print as "<unknown>".
        {8, 64, 9, -1, false, "ERROR in action number 5\nof <unknown> for object <unknown>:\nboom"},
    };
    for (const Case& c : cases) {
        // Sets the place anew in each round, so that no row depends on what the row before it left
        // behind.
        g_ErrorPlace.eventType = c.type;
        g_ErrorPlace.eventNumber = c.number;
        g_ErrorPlace.objectIndex = c.object;
        g_ErrorPlace.roomIndex = c.room;
        g_ErrorPlace.shaderFragment = c.fragment;
        g_ErrorPlace.shaderName = "sh_blur";
        EXPECT_EQ(Raise().LongMessage(), c.header) << c.type;
    }
}

TEST_F(Errors, BytecodeExecution_GivesLineActionAndSourceText) {
    // The hook fills in the bytecode execution that is running. With hasCode set, its line becomes
    // Line(), and the long message gains a last line with the name, the line and the source text.
    // The action number is now 7, as at the end of the execution's name, and not 4 + 1 = 5.
    g_ErrorServices.currentExec = [](SVXErrorExec* out) {
        out->present = true;
        out->hasCode = true;
        out->name = "kvl_Object_obj_player_Step_7";
        out->line = 21;
        out->sourceLine = "x = y / 0;";
        return true;
    };
    g_ErrorPlace.eventType = 3;
    VXKVLException e = Raise();
    EXPECT_EQ(e.Line(), 21);
    EXPECT_EQ(e.Script(), "kvl_Object_obj_player_Step_7") << "the execution's name without a call stack";
    EXPECT_EQ(e.LongMessage(),
              "ERROR in action number 7\nof Step Event for object obj_player:\nboom\n"
              " at kvl_Object_obj_player_Step_7 (line 21) - x = y / 0;\n");

    // This execution has a name but leaves hasCode unset. The message then ends in "at" and the
    // name, with no line or source text, and the action number is back to 4 + 1 = 5.
    g_ErrorServices.currentExec = [](SVXErrorExec* out) {
        out->present = true;
        out->name = "gml_method";
        return true;
    };
    e = Raise();
    EXPECT_EQ(e.LongMessage(), "ERROR in action number 5\nof Step Event for object obj_player:\nboom\nat gml_method\n");
}

// ---- catching -----------------------------------------------------------------------

void ScriptThatFails() {
    // The record is a local object, so its destructor unlinks it while the exception passes
    // through this function. Nothing in the handler has to repair the call stack.
    SVXStackTrace record("kvl_Script_sc_fails");
    record.line = 4;
    VXError("bad thing %s", "happened");
}

TEST_F(Errors, ScriptTry_CatchesAndTheCallStackUnwinds) {
    SVXStackTrace outer("kvl_Script_sc_outer");
    bool caught = false;
    try {
        ScriptThatFails();
    } catch (const VXKVLException& e) {
        caught = true;
        EXPECT_EQ(e.Message(), "bad thing happened");
        EXPECT_EQ(e.Script(), "kvl_Script_sc_fails");
        // The unwinding is finished by the time the handler runs, so the list already starts at
        // the outer record again, while the exception keeps the script name it took at the throw.
        EXPECT_EQ(SVXStackTrace::s_pStart, &outer) << "the failing call's record is unlinked";
    }
    // Makes the test fail if nothing was thrown, because the checks in the handler would then
    // simply not run.
    EXPECT_TRUE(caught);
}

TEST_F(Errors, Exception_HoldsAThrownValue) {
    RValue text;
    VXSetString(&text, "thrown text");
    text.flags = 0;
    {
        // The exception holds its own reference to the value: the count goes from 1 to 2 here, to
        // 3 with the copy, and back to 1 when both go out of scope.
        VXKVLException e(text);
        EXPECT_EQ(text.pRefString->refCount(), 2);
        VXKVLException copy(e);
        EXPECT_EQ(text.pRefString->refCount(), 3);
        EXPECT_FALSE(copy.IsRuntimeError());
        EXPECT_STREQ(RValueText(&copy.GetValue()), "thrown text");
    }
    EXPECT_EQ(text.pRefString->refCount(), 1);
    FREE_RValue(&text);

    // A runtime-error struct thrown on by script code keeps its texts.
    VXKVLException original = Raise("rethrown");
    // Built from the struct, not copied from the first exception, so the message has to be read
    // back out of the struct's members.
    VXKVLException again(original.GetValue());
    EXPECT_TRUE(again.IsRuntimeError());
    EXPECT_EQ(again.Message(), "rethrown");
}

// ---- suppressed, not thrown ---------------------------------------------------------

TEST_F(Errors, NoErrors_OnlyRecords) {
    // With this switch VXError returns to its caller, so code after the call goes on running. The
    // one trace checked here is Code_Error_Occured: nothing is logged and the display flag stays
    // false.
    g_fSuppressErrors = true;
    EXPECT_NO_THROW(VXError("ignored %d", 1));
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(m_rel.text, "");
    EXPECT_FALSE(Display_Error_Occurred);
}

TEST_F(Errors, BeforeGameData_ShownAndGameEnded) {
    // Puts the program back into its state before any game data was loaded. TearDown calls this a
    // second time, so it has to accept tables that are already gone.
    Code_Variable_Shutdown();
    EXPECT_NO_THROW(VXError("too early"));
    const std::string header = "ERROR in action number 5\nof Create Event for object obj_player:\ntoo early";
    EXPECT_EQ(Display_Error_Message_Get(), header);
    EXPECT_TRUE(Display_Error_Occurred);
    EXPECT_TRUE(aborterror);
    EXPECT_EQ(m_rel.text, "ERROR!!! :: " + header + "\n");
    EXPECT_EQ(s_log.endGame, 1);
    EXPECT_EQ(s_log.terminate, 1);
    EXPECT_EQ(s_log.clearInput, 1);
    // The window text is not the logged text: it opens with a line of 43 underscores, and each
    // line break becomes CR LF.
    EXPECT_EQ(s_log.shown, "\r\n" + std::string(43, '_') +
                               "\r\nERROR in action number 5\r\nof Create Event for object obj_player:\r\ntoo early");

    // Once the game is ending, further errors are neither shown nor logged.
    m_rel.text.clear();
    // aborterror is set by now, so this call changes neither the log nor the stored message, and
    // endGame is not called again.
    VXError("later");
    EXPECT_EQ(m_rel.text, "");
    EXPECT_EQ(Display_Error_Message_Get(), header);
    EXPECT_EQ(s_log.endGame, 1);
}

TEST_F(Errors, OffMainThread_RecordedNotThrown) {
    bool threw = false;
    // An exception that leaves a thread's function ends the process through std::terminate, so the
    // worker catches whatever comes and reports it through the flag.
    std::thread worker([&] {
        try {
            VXError("from a worker %d", 2);
        } catch (...) {
            threw = true;
        }
    });
    // Joined before the flag, the log and the stored message are read, so the two threads do not
    // touch them at the same time.
    worker.join();
    EXPECT_FALSE(threw);
    EXPECT_EQ(Display_Error_Message_Get(),
              "ERROR in action number 5\nof Create Event for object obj_player:\nfrom a worker 2");
    EXPECT_TRUE(aborterror);
    EXPECT_EQ(s_log.shown, "") << "the window belongs to the main thread";
    EXPECT_EQ(s_log.clearInput, 0);
    EXPECT_EQ(s_log.endGame, 1);
}

TEST_F(Errors, ErrorShow_WindowChoicesAndAbort) {
    // Works through a switch that stays set after this call. FreeCommandLine in TearDown takes it
    // back.
    ProcessCommandLine("-noerrors");  // no error window
    Error_Show("quiet one", false);
    EXPECT_EQ(s_log.shown, "");
    EXPECT_FALSE(aborterror);
    EXPECT_EQ(s_log.clearInput, 1) << "input is cleared also without a window";
    EXPECT_EQ(Display_Error_Message_Get(), "quiet one");

    // Loads the game again with other options. The second argument of Error_Show is false both
    // times, yet this error aborts, so the option outweighs the argument. endGame stands at 1
    // afterwards, which also shows that the quiet error did not end the game.
    ASSERT_TRUE(kvtest::LoadGame(kvtest::GameWithOptionBits("[4, 9, 29, 21]")));  // every error ends the game
    Error_Show("aborts", false);
    EXPECT_TRUE(aborterror);
    EXPECT_EQ(s_log.endGame, 1);
}

TEST_F(Errors, ShowForm_LayoutAndDebugger) {
    // The tab becomes seven spaces, which puts b at column 8. CR LF, a lone CR and a lone LF each
    // count as a line break, and the blank line between c and d is dropped.
    EXPECT_TRUE(ShowForm("a\tb\r\nc\n\nd\re", true));
    EXPECT_EQ(s_log.shown, "\r\n" + std::string(43, '_') + "\r\na       b\r\nc\r\nd\r\ne");
    EXPECT_EQ(m_dbg.text, s_log.shown + "\n") << "the window's text also goes to the debug console";

    // Static because the hook is a lambda without captures.
    static std::string toDebugger;
    g_ErrorServices.debuggerShowError = [](const char* text) {
        toDebugger = text;
        return true;
    };
    s_log.shown.clear();
    // When the debugger hook returns true it takes the place of the window: it gets the same
    // laid-out text, the window hook is not called, and the result changes to false.
    EXPECT_FALSE(ShowForm("x", true)) << "a connected debugger continues";
    EXPECT_EQ(toDebugger, "\r\n" + std::string(43, '_') + "\r\nx");
    EXPECT_EQ(s_log.shown, "");
}

// ---- warnings and small helpers -------------------------------------------------------

TEST_F(Errors, Warning_FormatAndForcedError) {
    VXWarning("value %d is odd", 3);
    EXPECT_EQ(m_rel.text, "Warning! - <unknown>(0) : value 3 is odd\n");
    m_rel.text.clear();
    {
        SVXStackTrace record("kvl_Script_sc_warn");
        // A warning prints the record's line plus one, so 8 comes out as 9. The call stack of an
        // error prints the line as it is stored.
        record.line = 8;
        VXWarning("careful");
    }
    EXPECT_EQ(m_rel.text, "Warning! - kvl_Script_sc_warn(9) : careful\n");

    g_ForceErrorOnWarning = true;
    try {
        // The warning is formatted once and its text then handed on as data. Used as a format a
        // second time, the "% s" in "100% sure" would be read as a conversion.
        VXWarning("%s", "100% sure");
        FAIL() << "no error";
    } catch (const VXKVLException& e) {
        EXPECT_EQ(e.Message(), "100% sure") << "the percent sign is kept";
    }
}

TEST_F(Errors, Printf_ToTheDebugConsole) {
    // No line break is added: the console receives exactly the formatted text.
    VXprintf("n=%d %s", 4, "done");
    EXPECT_EQ(m_dbg.text, "n=4 done");
}

TEST_F(Errors, UnhandledCppException_LogsCallStackAndRethrows) {
    {
        // The scope ends before the exception below is thrown, so the record is already unlinked
        // then. The expected log still names it, because the handler prints the call stack text
        // that the last error formatted.
        SVXStackTrace record("kvl_Script_sc_cpp");
        record.line = 6;
        Raise();  // formats the call stack
    }
    bool rethrown = false;
    try {
        try {
            throw std::runtime_error("native failure");
        } catch (...) {
            // Has to be called from inside a catch block: it logs and then rethrows the exception
            // being handled, and outside a handler there would be none.
            VXCatchUnhandledCPUException();
        }
    } catch (const std::runtime_error& e) {
        rethrown = std::string(e.what()) == "native failure";
    }
    EXPECT_TRUE(rethrown);
    EXPECT_EQ(m_rel.text, "Unhandled C++ exception\nKVL Callstack is :-\nkvl_Script_sc_cpp (line 6)\n\n");
}

TEST(ErrorHelpers, Vxitoa) {
    struct Case {
        int value;
        int base;
        const char* text;
    } cases[] = {{-255, 16, "-ff"}, {255, 16, "ff"}, {0, 10, "0"},
                 {5, 2, "101"},     {35, 36, "z"},   {-2147483647 - 1, 10, "-2147483648"},
                 {7, 1, ""},        {7, 37, ""}};
    for (const Case& c : cases) {
        // Base 2 needs the most room: 32 digits, a sign and the terminating zero make 34
        // characters.
        char buffer[40];
        EXPECT_STREQ(vxitoa(c.value, buffer, c.base), c.text) << c.value << " base " << c.base;
    }
}

TEST(ErrorHelpers, CompileErrorReport) {
    // The report is stored only while this flag is clear, so it is cleared before each report that
    // is meant to be kept.
    Code_Error_Occured = false;
    // Offsets count from 0 and positions from 1. The second line starts at offset 7, so offset 11
    // is position 11 - 7 + 1 = 5, the semicolon. The argument 1 selects the program form, 2 the
    // expression form.
    Code_Report_Error_Text("a = 1;\nb = ;\nc = 3;", 1, 11, "unexpected ;");
    EXPECT_EQ(Code_Error_String, "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected ;");
    EXPECT_TRUE(Code_Error_Occured);

    Code_Report_Error_Text("x", 1, 0, "second error");
    EXPECT_EQ(Code_Error_String, "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected ;")
        << "the first error stays";

    Code_Error_Occured = false;
    // Offset 4 is the asterisk, at position 5. The expression form quotes the whole text and gives
    // no line number.
    Code_Report_Error_Text("1 + * 2", 2, 4, "bad operand");
    EXPECT_EQ(Code_Error_String, "Error in expression: 1 + * 2\n position 5: bad operand");
    Code_Error_Occured = false;
    // Offset 99 is cut back to the end of the text at 6. The second line starts at 4 after CR LF,
    // so the position is 6 - 4 + 1 = 3, just past the d.
    Code_Report_Error_Text("ab\r\ncd", 1, 99, "end");
    EXPECT_EQ(Code_Error_String, "Error in code at line 2:\n   cd\n\nat position 3: end") << "clamped, CR not counted";
    Code_Error_Occured = false;
}

// A code block's compile error reads the block's text, and its kind picks
// the program or the expression form.
TEST(ErrorHelpers, CompileErrorReportOfACodeBlock) {
    // `special` selects the expression form. Both forms count the position from the start of the
    // line, 11 - 7 + 1 = 5, although the expression form prints the text from its beginning.
    const struct {
        bool special;
        const char* expected;
    } cases[] = {
        {false, "Error in code at line 2:\n   b = ;\n\nat position 5: unexpected ;"},
        {true, "Error in expression: a = 1;\nb = ;\n position 5: unexpected ;"},
    };
    for (const auto& c : cases) {
        CCode code(7, c.special);
        code.m_pText = "a = 1;\nb = ;";
        Code_Error_Occured = false;
        Code_Report_Error(&code, 11, "unexpected ;");
        EXPECT_EQ(Code_Error_String, c.expected) << c.special;
        EXPECT_TRUE(Code_Error_Occured);
    }
    Code_Error_Occured = false;
}

TEST(ErrorHelpers, StreamConsole_AppendsAndGrows) {
    TErrStreamConsole console;
    // The starting capacity, which the first six long pieces below do not exceed.
    EXPECT_EQ(console.Capacity(), 102400u);
    console.Output("%s-%d", "a", 1);
    console.Output("|");
    EXPECT_STREQ(console.Text(), "a-1|");
    std::string piece(20000, 'p');
    console.Output("%s", piece.c_str());
    EXPECT_EQ(std::strlen(console.Text()), 4u + 16383u) << "a piece is cut at 16384 bytes";
    // After these five the length is 4 + 6 * 16383 = 98302. One more piece makes 114685, which is
    // above 102400.
    for (int i = 0; i < 5; ++i) console.Output("%s", piece.c_str());
    EXPECT_EQ(console.Capacity(), 102400u) << "98302 bytes so far: the next piece crosses the capacity";
    console.Output("%s", piece.c_str());
    EXPECT_EQ(std::strlen(console.Text()), 4u + 7u * 16383u);
    // Growth adds the length of the piece that did not fit plus 1024 spare bytes, giving 119807.
    // It does not double the buffer.
    EXPECT_EQ(console.Capacity(), 102400u + 16383u + 1024u);
}

// ---- the top-level handler ------------------------------------------------------------------

class TopLevel : public Errors {
protected:
    // In the threadsafe style the child process starts the test program afresh and runs this test
    // again up to its EXPECT_EXIT, so SetUp runs in the child too. Errors::SetUp comes first
    // because the name tables it loads are what makes VXError throw.
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        Errors::SetUp();
        // The name tables stay (errors throw); the game's data goes first, as
        // the child leaves through exit, which frees none of it.
        kvtest::UnloadGame();
    }
};

TEST_F(TopLevel, NoHandler_ReportShownExitStatus1) {
    // The record is gone when the lambda returns, so the call stack in the report has to come from
    // the exception itself and not from the live list.
    VXKVLException e = [] {
        SVXStackTrace record("kvl_Script_sc_top");
        record.line = 2;
        return Raise("x 5");
    }();
    EXPECT_EXIT(
        {
            rel_csol = new StderrConsole;
            g_ErrorServices.quit = [] {
                // The hook also throws, and the expected status is still 1: an exception out of
                // quit must not keep the handler from ending the process.
                std::fputs("quit ran\n", stderr);
                throw 5;
            };
            VXCatchKVLException(e);
        },
        ::testing::ExitedWithCode(1),
        "ERROR!!! :: #{92}\nERROR in action number 5\nof Create Event for object obj_player:\nx 5#{92}\n"
        "kvl_Script_sc_top \\(line 2\\)\n\nquit ran");
}

TEST_F(TopLevel, ThrownString_ReportedAsItsText) {
    RValue text;
    VXSetString(&text, "just a string");
    text.flags = 0;
    VXKVLException e(text);
    // The exception holds its own reference, so the string is still there when the child reports
    // it.
    FREE_RValue(&text);
    // A thrown plain value is reported as its text alone, without the rows of # signs, the action
    // header or a call stack.
    EXPECT_EXIT(
        {
            rel_csol = new StderrConsole;
            VXCatchKVLException(e);
        },
        ::testing::ExitedWithCode(1), "ERROR!!! :: just a string\n\n");
}

// Handlers of the unhandled exception: report the thrown value's class and
// give the exit status.
void HandlerExit0(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // args[0] is read only when exactly one argument came, so a wrong count prints "?" and fails
    // the pattern.
    std::fprintf(stderr, "handler got %s (%d argument)\n", argc == 1 ? args[0].pObj->m_pClass : "?", argc);
    result.kind = VALUE_REAL;
    result.val = 0.0;
}
// Returns a status that differs from both 0 and the 1 used without a handler, so it can come only
// from this result.
void HandlerExit3(RValue& result, CInstance*, CInstance*, int, RValue*) {
    result.kind = VALUE_REAL;
    result.val = 3.0;
}

TEST_F(TopLevel, Handler_ResultIsTheExitStatus) {
    VXKVLException e = Raise("handled");
    for (auto [handler, status] : {std::pair{&HandlerExit0, 0}, std::pair{&HandlerExit3, 3}}) {
        // The handler is registered inside the child, so the parent's function table does not
        // change. The empty pattern for the second handler matches whatever is printed, which
        // leaves the exit status as its check.
        EXPECT_EXIT(
            {
                InstallRuntimeServices();
                int index = -1;
                Function_Add(status == 0 ? "test_handler_0" : "test_handler_3", handler, 1, false);
                Code_Function_Find(status == 0 ? "test_handler_0" : "test_handler_3", &index);
                g_unhandledException.kind = VALUE_REAL;
                g_unhandledException.val = index;
                VXCatchKVLException(e);
            },
            ::testing::ExitedWithCode(status), status == 0 ? "handler got VXKVLException \\(1 argument\\)" : "");
    }
}

// -jsonErrors: the JSON layer that start-up installs writes the thrown value,
// a runtime error's struct (its member names those of a loaded game) or any
// value a script threw.
TEST_F(TopLevel, JsonErrors_PrintTheThrownValueAsJson) {
    // SetUp has unloaded the game, so the child loads one again for the member names. Status 9
    // tells a failed load from the expected 1. The pattern allows for an optional space after the
    // colon and for the line written as 0 or 0.0.
    EXPECT_EXIT(
        {
            InstallRuntimeServices();
            if (!kvtest::LoadGame()) std::exit(9);
            VXKVLException e = Raise("x 5");
            g_fJSONErrors = true;
            VXCatchKVLException(e);
        },
        ::testing::ExitedWithCode(1),
        "^FATAL ERROR:\n\\{\n +\"message\": ?\"x 5\",\n +\"longMessage\": ?\"ERROR in action number [^\n]*x 5\","
        "\n +\"script\": ?\"[^\n]*\",\n +\"line\": ?0(\\.0)?,\n +\"stacktrace\": ?\\[");

    // A thrown string becomes a quoted JSON string directly after the heading, not an object with
    // members. It needs no loaded game, since no member names are involved.
    EXPECT_EXIT(
        {
            InstallRuntimeServices();
            RValue thrown;
            VXSetString(&thrown, "plain text");
            thrown.flags = 0;
            VXKVLException text(thrown);
            FREE_RValue(&thrown);
            g_fJSONErrors = true;
            VXCatchKVLException(text);
        },
        ::testing::ExitedWithCode(1), "^FATAL ERROR:\n\"plain text\"\n");
}

}  // namespace
