#pragma once
// Script runtime errors, warnings and script exceptions.
//
// A runtime error is raised with VXError(format, ...). On the main thread,
// once the variable name tables exist (Code_Variable_Init has run, i.e. the
// game data is loaded), the decorated error is thrown as VXKVLException, which
// compiled catch blocks and the top-level handler catch. Off the main thread,
// or before the game data is loaded, it is never thrown: it is recorded,
// written to the release console and the game is ended. With -noerrors
// (g_fSuppressErrors) VXError only sets Code_Error_Occured and RETURNS, so a
// caller must always be ready to go on after it (usually: return at once with
// the default result).
#include <atomic>
#include <string>
#include <vector>

#include "runtime/script/value/value.h"
#include "runtime/script/value/vxrvalue.h"

#define VX_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))

// Messages are formatted into this many bytes, terminator included, and
// truncated beyond it.
inline constexpr int VX_ERROR_MESSAGE_BYTES = 1024;

// ---------------------------------------------------------------------------
// Script call stack
// ---------------------------------------------------------------------------

// One record per running compiled function, living on that function's own
// stack frame; s_pStart is the innermost call. The compiled code updates
// `line` as it runs (1 at entry); a negative line means "no line" (built-ins
// called from bytecode). Construct to link, destroy to unlink, so the chain
// stays right when a script exception passes. Main thread only.
struct SVXStackTrace {
    SVXStackTrace* pNext;  // the caller's record
    const char* pName;     // e.g. "kvl_Script_sc_time_to_text"; not owned
    int line;

    static SVXStackTrace* s_pStart;

    explicit SVXStackTrace(const char* name, int startLine = 1) : pNext(s_pStart), pName(name), line(startLine) {
        s_pStart = this;
    }
    ~SVXStackTrace() { s_pStart = pNext; }
    SVXStackTrace(const SVXStackTrace&) = delete;
    SVXStackTrace& operator=(const SVXStackTrace&) = delete;
};

// Text of the call stack as last formatted for an error ("" before any).
const char* vmGetCallStack();

// ---------------------------------------------------------------------------
// The script exception
// ---------------------------------------------------------------------------

// Thrown (and caught by type) for every script exception. It holds the
// thrown value: for a runtime error a struct of class "VXKVLException" with
// "message", "longMessage", "script", "line" and "stacktrace" (an array of
// texts, innermost call first); for a script's throw whatever it threw.
class VXKVLException {
public:
    // A runtime error: builds the error struct. `stack` holds `count` call
    // texts, innermost first; they are copied. self and other are the code's
    // (not used to build the struct).
    VXKVLException(CInstance* self, CInstance* other, const char* message, const char* longMessage, const char* script,
                   int line, const char* const* stack, int count);
    // Any thrown value (a new reference is held for strings and arrays).
    explicit VXKVLException(const RValue& value);

    // The thrown value; compiled catch blocks read it.
    const VXRValue& GetExceptionObject() const { return m_value; }
    const RValue& GetValue() const { return m_value; }

    // Whether the value is a runtime-error struct, and its fields as plain
    // texts (empty / 0 otherwise; non-string members read as empty).
    bool IsRuntimeError() const { return m_isRuntimeError; }
    const std::string& Message() const { return m_message; }
    const std::string& LongMessage() const { return m_longMessage; }
    const std::string& Script() const { return m_script; }
    int Line() const { return m_line; }
    const std::vector<std::string>& StackTrace() const { return m_stack; }

private:
    void ReadTexts();

    VXRValue m_value;
    bool m_isRuntimeError = false;
    std::string m_message;
    std::string m_longMessage;
    std::string m_script;
    int m_line = 0;
    std::vector<std::string> m_stack;
};

// Class name of the runtime-error struct.
inline constexpr const char* VX_EXCEPTION_CLASS = "VXKVLException";

// ---------------------------------------------------------------------------
// Raising and reporting
// ---------------------------------------------------------------------------

void VXError(const char* format, ...) VX_PRINTF_LIKE(1, 2);
// VXError for plain library code: the text is used as it is (no formatting).
void VXErrorC(const char* text);
// "Warning! - <script>(<line>) : <message>\n" to the release console, or an
// error when g_ForceErrorOnWarning is set.
void VXWarning(const char* format, ...) VX_PRINTF_LIKE(1, 2);
// Formats (at most 1024 bytes) to the debug console.
void VXprintf(const char* format, ...) VX_PRINTF_LIKE(1, 2);
// Text of a 32-bit integer in bases 2 to 36 (lower-case digits, leading "-");
// any other base gives "". `buffer` needs 34 bytes. Returns `buffer`.
char* vxitoa(int value, char* buffer, int base);

// Decorates `text` with where it happened and throws it as VXKVLException
// (main thread, game data loaded, !noThrow); otherwise shows it.
void Error_Show_Action(const char* text, bool abort, bool noThrow);
// Shows an error (error window when allowed, release console) and, with
// abort, ends the game. Does nothing once an error has ended the game.
void Error_Show(const char* text, bool abort);
// Lays the text out for the error window and shows it; true means abort.
bool ShowForm(const char* text, bool mayContinue);
// Records a compile error of a code block's text (nothing is shown).
// `codeKind` 1 is a program block, anything else an expression.
void Code_Report_Error_Text(const char* codeText, int codeKind, int position, const char* message);
// The same for a code block: its text and kind.
class CCode;
void Code_Report_Error(CCode* code, int position, const char* message);

// Top-level handler of a script exception that escaped every script: runs the
// unhandled-exception handler, or prints / shows the error, then quits.
[[noreturn]] void VXCatchKVLException(const VXKVLException& e);
// Writes the script call stack to the release console and rethrows the C++
// exception being handled.
[[noreturn]] void VXCatchUnhandledCPUException();

// ---------------------------------------------------------------------------
// Error state (process-wide)
// ---------------------------------------------------------------------------

extern std::atomic<bool> Code_Error_Occured;  // raised while suppressed, or compile error
extern std::string Code_Error_String;         // last compile-error text
extern std::atomic<bool> Display_Error_Occurred;
extern std::atomic<bool> aborterror;  // the game is being ended by an error
extern bool g_fSuppressErrors;        // -noerrors
extern bool g_fJSONErrors;            // -jsonErrors
extern bool g_ForceErrorOnWarning;    // debug command "ErrorOnWarning"
extern bool g_ForceBreakOnError;      // debug command "BreakOnError" (for the debugger)
extern bool g_fVMDebug;               // debug commands "VMTraceOn"/"VMTraceOff" (interpreter trace)
extern bool g_fJSIgnoreBadRefs;       // debug commands "VMBadRefsIgnore"/"VMBadRefsCrash"
extern int option_displayerrors;      // game option: show the error window
extern bool option_aborterrors;       // game option: every error ends the game
extern bool g_fNoErrorWindow;         // game option
extern int g_ReturnCode;              // process exit code

// The handler set by exception_unhandled_handler; undefined when none.
extern RValue g_unhandledException;

// The last error shown (a copy), "" before any.
std::string Display_Error_Message_Get();
// Replaces the last error text (the error_last built-in variable's write).
void Display_Error_Message_Set(const char* text);

// ---------------------------------------------------------------------------
// Where the running code is (read when an error is decorated)
// ---------------------------------------------------------------------------

// Event types with their own error header.
inline constexpr int VX_EVENT_TIMELINE = 100000;
inline constexpr int VX_EVENT_SHADER = -1;
inline constexpr int VX_EVENT_ROOM_CREATION = -2;

// The place of the running code as the error header names it: refreshed
// from the game's current event, object and room by the `place` hook below
// as each error is decorated; the names come from the other hooks.
struct SVXErrorPlace {
    int eventType = 0;            // current event type, or one of VX_EVENT_*
    int eventNumber = 0;          // current event number (time step for time lines)
    int objectIndex = -1;         // current object (time line index for time lines)
    int roomIndex = -1;           // current room
    int actionIndex = 0;          // current action index (shown + 1)
    bool shaderFragment = false;  // failing shader stage: fragment, else vertex
    const char* shaderName = nullptr;
};
extern SVXErrorPlace g_ErrorPlace;

// What the bytecode interpreter reports of the current execution.
struct SVXErrorExec {
    bool present = false;        // a bytecode execution is current
    bool hasCode = false;        // ... and it has code with debug information
    const char* name = nullptr;  // the execution's (script) name
    int line = 0;
    const char* sourceLine = nullptr;  // text of that source line
    CInstance* self = nullptr;
    CInstance* other = nullptr;
};

// Services of later layers used by error reporting. Every
// hook may be null, which means the service does not exist yet and the step
// is skipped (names print as "<unknown>").
struct SVXErrorServices {
    const char* (*eventName)(int type, int number) = nullptr;
    const char* (*objectName)(int objectIndex) = nullptr;
    const char* (*timeLineName)(int index) = nullptr;
    const char* (*roomName)(int roomIndex) = nullptr;
    // Fills the place from the running event (all but the shader fields).
    void (*place)(SVXErrorPlace* out) = nullptr;
    bool (*currentExec)(SVXErrorExec* out) = nullptr;  // false: none
    void (*leaveFullScreen)() = nullptr;
    void (*showMessage)(const char* text) = nullptr;        // modal error window
    void (*clearInput)() = nullptr;                         // IO_Clear
    void (*endGame)() = nullptr;                            // next room = -400
    void (*terminate)() = nullptr;                          // platform fatal-exit hook
    bool (*debuggerShowError)(const char* text) = nullptr;  // true: a debugger took it
    void (*quit)() = nullptr;                               // Quit() of the frame loop
    // Text of a thrown value that is not a runtime error (into *out).
    void (*valueToString)(const RValue& value, std::string* out) = nullptr;
    // Pretty-printed JSON of a thrown value (into *out).
    void (*jsonEncode)(const RValue& value, std::string* out) = nullptr;
};
extern SVXErrorServices g_ErrorServices;
