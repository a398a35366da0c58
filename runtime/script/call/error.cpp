// Raising, decorating, showing and catching script runtime errors.
#include "runtime/script/call/error.h"

#include "runtime/core/console.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error_console.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include "runtime/core/seams.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

SVXStackTrace* SVXStackTrace::s_pStart = nullptr;

// Set when VXError is suppressed and when Code_Report_Error_Text records a text; while it is true,
// Code_Report_Error_Text keeps the first report and ignores later ones.
std::atomic<bool> Code_Error_Occured{false};
std::string Code_Error_String;
std::atomic<bool> Display_Error_Occurred{false};
// Set once Error_Show decides to end the game; from then on Error_Show returns at once.
std::atomic<bool> aborterror{false};
// While true, VXError only sets Code_Error_Occured and returns without throwing, and Error_Show
// leaves out its log line.
bool g_fSuppressErrors = false;
bool g_fJSONErrors = false;
bool g_ForceErrorOnWarning = false;
bool g_ForceBreakOnError = false;
bool g_fVMDebug = false;
bool g_fJSIgnoreBadRefs = false;
// The error window is shown for the exact value 1, not for any other non-zero value.
int option_displayerrors = 1;
bool option_aborterrors = false;
bool g_fNoErrorWindow = false;
int g_ReturnCode = 0;
// The script's handler for uncaught exceptions; undefined means none, which VXCatchKVLException
// finds out with RValue_IsCallable.
RValue g_unhandledException = {{0}, 0, VALUE_UNDEFINED};

// Refilled by the place hook at the start of each Error_Show_Action and read by Header; without
// the hook it keeps whatever it held before.
SVXErrorPlace g_ErrorPlace;
SVXErrorServices g_ErrorServices;
KV_SEAM(g_ErrorServices, eventName, objectName, timeLineName, roomName, place, currentExec, leaveFullScreen,
        showMessage, clearInput, endGame, terminate, debuggerShowError, quit, valueToString, jsonEncode);

namespace {

// Error_Show may run on any thread; the shown text is guarded.
std::mutex s_displayMutex;
std::string s_displayErrorMessage;

// Text of the call stack last formatted for an error (main thread).
std::string s_callStackText;

// Size of the decoration buffer: headers are cut at this many characters.
constexpr size_t kHeaderChars = 32767;

bool OnMainThread() { return IsMainThread(); }

void LeaveFullScreen() {
    if (g_ErrorServices.leaveFullScreen) g_ErrorServices.leaveFullScreen();
}

const char* OrUnknown(const char* name) { return name ? name : "<unknown>"; }

// vsnprintf writes at most limit - 1 characters and a terminator but returns the length it wanted,
// so the result is cut to the smaller of the two: with limit 1024, a text of 1500 characters gives
// 1023. A formatting failure gives an empty string. The limit must be at least 1.
std::string FormatV(size_t limit, const char* format, va_list ap) {
    std::string out(limit, '\0');
    int n = std::vsnprintf(out.data(), limit, format, ap);
    out.resize(n < 0 ? 0 : std::min(static_cast<size_t>(n), limit - 1));
    return out;
}

std::string Format(size_t limit, const char* format, ...) VX_PRINTF_LIKE(2, 3);
std::string Format(size_t limit, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string out = FormatV(limit, format, ap);
    va_end(ap);
    return out;
}

// The decimal number at the end of a compiled event's name (its action).
int TrailingNumber(const char* name, int fallback) {
    size_t len = std::strlen(name);
    size_t start = len;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    // "kvl_Object_door_Step_12" gives 12; a name that does not end in a digit gives the fallback.
    if (start == len) return fallback;
    return std::atoi(name + start);
}

// Every form puts the error text after the place, so when the result exceeds kHeaderChars it is
// the end of the text that is lost, not the place. The + 1 at each call is room for the
// terminator.
std::string Header(const char* text, int action) {
    const SVXErrorPlace& p = g_ErrorPlace;
    const SVXErrorServices& s = g_ErrorServices;
    switch (p.eventType) {
    case VX_EVENT_TIMELINE:
        // For a time line event the objectIndex field holds the time line's index and eventNumber
        // the step.
        return Format(kHeaderChars + 1, "ERROR in action number %d\nat time step%d of time line %s:\n%s", action,
                      p.eventNumber, OrUnknown(s.timeLineName ? s.timeLineName(p.objectIndex) : nullptr), text);
    // The braces are needed: without them the later case labels would jump past the initialisation
    // of prefix, which does not compile.
    case VX_EVENT_SHADER: {
        std::string prefix = p.shaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                              : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        return Format(kHeaderChars + 1, "%s%s\n\n\n%s\n", prefix.c_str(), OrUnknown(p.shaderName), text);
    }
    case VX_EVENT_ROOM_CREATION:
        return Format(kHeaderChars + 1, "FATAL ERROR in Room Creation Code for room %s\n\n\n%s\n",
                      OrUnknown(s.roomName ? s.roomName(p.roomIndex) : nullptr), text);
    default:
        return Format(kHeaderChars + 1, "ERROR in action number %d\nof %s for object %s:\n%s", action,
                      OrUnknown(s.eventName ? s.eventName(p.eventType, p.eventNumber) : nullptr),
                      OrUnknown(s.objectName ? s.objectName(p.objectIndex) : nullptr), text);
    }
}

}  // namespace

// The pointer is good only until the next Error_Show_Action on the main thread replaces the text;
// copy it to keep it.
const char* vmGetCallStack() { return s_callStackText.c_str(); }

std::string Display_Error_Message_Get() {
    // Returns a copy made under the lock, so the caller never reads a string another thread is
    // replacing.
    std::lock_guard<std::mutex> lock(s_displayMutex);
    return s_displayErrorMessage;
}

void Display_Error_Message_Set(const char* text) {
    std::lock_guard<std::mutex> lock(s_displayMutex);
    s_displayErrorMessage = text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------
// Raising
// ---------------------------------------------------------------------------

void VXError(const char* format, ...) {
    // This path returns to the caller, so code after a VXError call must cope with running on.
    if (g_fSuppressErrors) {
        Code_Error_Occured = true;
        return;
    }
    va_list ap;
    va_start(ap, format);
    std::string message = FormatV(VX_ERROR_MESSAGE_BYTES, format, ap);
    va_end(ap);
    // On the main thread, with the name tables ready, this throws a VXKVLException; otherwise the
    // error is shown and control may come back here.
    Error_Show_Action(message.c_str(), true, false);
}

// Passing the text as an argument keeps a percent sign in it, as in "50% done", from being read as
// a conversion.
void VXErrorC(const char* text) { VXError("%s", text ? text : ""); }

void VXWarning(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string message = FormatV(VX_ERROR_MESSAGE_BYTES, format, ap);
    va_end(ap);
    if (g_ForceErrorOnWarning) {
        VXError("%s", message.c_str());
        return;
    }
    const SVXStackTrace* top = SVXStackTrace::s_pStart;
    rel_csol->Output("Warning! - %s(%d) : %s\n", top ? top->pName : "<unknown>", top ? top->line + 1 : 0,
                     message.c_str());
}

void VXprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string message = FormatV(VX_ERROR_MESSAGE_BYTES, format, ap);
    va_end(ap);
    dbg_csol->Output("%s", message.c_str());
}

// The caller's buffer must fit the longest result: 33 bytes in base 2, for 32 digits and the
// terminator.
char* vxitoa(int value, char* buffer, int base) { return _itoa(value, buffer, base); }

// ---------------------------------------------------------------------------
// Decorating and showing
// ---------------------------------------------------------------------------

void Error_Show_Action(const char* text, bool abort, bool noThrow) {
    if (!text) text = "";

    // Must come before the action number and the header are worked out, since both read
    // g_ErrorPlace.
    if (g_ErrorServices.place) g_ErrorServices.place(&g_ErrorPlace);
    SVXErrorExec exec;
    // The order of the tests matters: exec.present is looked at only after the hook exists and has
    // reported success.
    bool haveExec = g_ErrorServices.currentExec && g_ErrorServices.currentExec(&exec) && exec.present;

    // The stored action index counts from 0 and the message from 1. For a compiled object event
    // the number ending its name replaces this one.
    int action = g_ErrorPlace.actionIndex + 1;
    int line = 0;
    if (haveExec && exec.hasCode) {
        line = exec.line;
        if (exec.name && std::strncmp(exec.name, "kvl_Object", 10) == 0) action = TrailingNumber(exec.name, action);
    }

    // The script call stack, innermost first; its first name is the script.
    const char* scriptName = nullptr;
    std::vector<std::string> stack;
    std::string callStackText;
    for (const SVXStackTrace* rec = SVXStackTrace::s_pStart; rec; rec = rec->pNext) {
        const char* name = rec->pName ? rec->pName : "";
        if (!scriptName) scriptName = name;
        stack.push_back(rec->line < 0 ? std::string(name) : Format(1024, "%s (line %d)", name, rec->line));
        callStackText += stack.back();
        callStackText += '\n';
    }
    // s_callStackText has no lock, so only the main thread may write it.
    if (OnMainThread()) s_callStackText = callStackText;

    std::string header = Header(text, action);

    std::string longMessage;
    if (haveExec) {
        TErrStreamConsole console;
        console.Output("%s\n", header.c_str());
        if (exec.hasCode)
            console.Output(" at %s (line %d) - %s\n", scriptName ? scriptName : OrUnknown(exec.name), line,
                           exec.sourceLine ? exec.sourceLine : "");
        else
            console.Output("at %s\n", OrUnknown(exec.name));
        // Copied out because the console and its buffer end with this block.
        longMessage = console.Text();
    } else {
        longMessage = header;
    }

    // The exception builds script objects with named members, hence the demand for ready tables
    // and the main thread. When it is thrown, the abort argument plays no part; what happens next
    // is up to whoever catches it. In all other cases the error goes to Error_Show.
    if (!noThrow && Code_Variable_TablesReady() && OnMainThread()) {
        const char* script = scriptName ? scriptName : (haveExec ? OrUnknown(exec.name) : "unknown");
        // These pointers borrow from the strings in stack, which must not change until the
        // exception's constructor has read them.
        std::vector<const char*> texts;
        texts.reserve(stack.size());
        for (const std::string& s : stack) texts.push_back(s.c_str());
        throw VXKVLException(haveExec ? exec.self : nullptr, haveExec ? exec.other : nullptr, text, longMessage.c_str(),
                             script, line, texts.data(), static_cast<int>(texts.size()));
    }
    Error_Show(longMessage.c_str(), abort);
}

void Error_Show(const char* text, bool abort) {
    // Keeps errors raised while the game is shutting down from opening another window or running
    // the end hooks again.
    if (aborterror) return;
    if (!text) text = "";
    abort = abort || option_aborterrors;
    // The window and the input state belong to the main thread: an error
    // raised elsewhere is recorded and logged only.
    bool mainThread = OnMainThread();
    if (!g_fNoErrorWindow && mainThread) LeaveFullScreen();
    if (mainThread) {
        // When abort was not asked for, ShowForm's answer decides: true once the message has gone
        // out, which ends the game, and false when the debugger took the error, which lets it run
        // on.
        if (!g_fNoErrorWindow && option_displayerrors == 1) {
            if (abort)
                ShowForm(text, false);
            else
                abort = ShowForm(text, true);
        }
        if (g_ErrorServices.clearInput) g_ErrorServices.clearInput();
    }
    {
        // The lock is held for the assignment alone. The mutex is not recursive, so a hook called
        // under it that asked for the message would deadlock.
        std::lock_guard<std::mutex> lock(s_displayMutex);
        s_displayErrorMessage = text;
    }
    if (!g_fSuppressErrors) rel_csol->Output("ERROR!!! :: %s\n", text);
    // Raised after the text is stored, so a thread that sees the flag finds a message in place.
    Display_Error_Occurred = true;
    if (abort) {
        // Set before the hooks run, so that an error raised inside them is dropped by the test at
        // the top instead of coming back here.
        aborterror = true;
        if (g_ErrorServices.endGame) g_ErrorServices.endGame();
        if (g_ErrorServices.terminate) g_ErrorServices.terminate();
    }
}

bool ShowForm(const char* text, bool mayContinue) {
    (void)mayContinue;  // the window on this platform always ends the game
    LeaveFullScreen();
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    std::string line;
    for (const char* p = text ? text : ""; *p; ++p) {
        char c = *p;
        if (c == '\t') {
            line.append(7, ' ');
        } else if (c == '\r' || c == '\n') {
            out += line;
            out += "\r\n";
            line.clear();
            // A CR/LF pair, or a doubled CR or LF, ends one line only.
            char next = p[1];
            // Any two break characters in a row count as one: "a\n\nb" shows no blank line and
            // "a\n\n\nb" shows one.
            if (next == '\r' || next == '\n') ++p;
        } else {
            line += c;
        }
    }
    out += line;

    // A debugger that accepts the error replaces both the log output and the message box.
    if (g_ErrorServices.debuggerShowError && g_ErrorServices.debuggerShowError(out.c_str())) return false;
    dbg_csol->Output("%s\n", out.c_str());
    if (g_ErrorServices.showMessage) g_ErrorServices.showMessage(out.c_str());
    return true;
}

void Code_Report_Error_Text(const char* codeText, int codeKind, int position, const char* message) {
    LeaveFullScreen();
    if (Code_Error_Occured) return;
    Code_Error_Occured = true;
    if (!codeText) codeText = "";
    if (!message) message = "";
    int length = static_cast<int>(std::strlen(codeText));
    // Clamped so that the loop below cannot read outside the text; a position equal to the length
    // points just past the last character.
    if (position < 0) position = 0;
    if (position > length) position = length;

    int line = 1, column = 0, lineStart = 0;
    for (int i = 0; i < position; ++i) {
        if (codeText[i] == '\n') {
            ++line;
            column = 0;
            lineStart = i + 1;
        } else if (codeText[i] != '\r') {
            // Carriage returns are not counted, so CR/LF text gives the same columns as LF text.
            ++column;
        }
    }
    const char* lineEnd = std::strchr(codeText + lineStart, '\n');
    std::string lineText(codeText + lineStart, lineEnd ? lineEnd - (codeText + lineStart) : length - lineStart);

    // Kind 1 quotes just the offending line; any other kind is treated as an expression and quoted
    // whole, without a line number.
    if (codeKind == 1)
        Code_Error_String = Format(VX_ERROR_MESSAGE_BYTES * 4, "Error in code at line %d:\n   %s\n\nat position %d: %s",
                                   line, lineText.c_str(), column + 1, message);
    else
        Code_Error_String = Format(VX_ERROR_MESSAGE_BYTES * 4, "Error in expression: %s\n position %d: %s", codeText,
                                   column + 1, message);
}

void Code_Report_Error(CCode* code, int position, const char* message) {
    Code_Report_Error_Text(code != nullptr ? code->GetText() : nullptr, code != nullptr ? code->m_codeKind : 1,
                           position, message);
}

// ---------------------------------------------------------------------------
// The exception and the top-level handler
// ---------------------------------------------------------------------------

namespace {

// The prototype of one runtime-error struct (a new one per error): its
// "toString" gives the struct's text form, so a caught error prints its
// members.
VXObjectBase* NewErrorPrototype() {
    VXObjectBase* proto = JS_NewPrototypeObject("[[VXKVLException]]", nullptr);
    CScriptRef* toString = JS_SetupFunction(F_KVL_Object_prototype_toString, 0, false);
    proto->Add("toString", static_cast<VXObjectBase*>(toString), RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE);
    return proto;
}

std::string MemberText(const VXObjectBase* obj, const char* name) {
    const RValue* v = obj->FindValue(name);
    const char* text = v ? RValueText(v) : nullptr;
    return text ? text : "";
}

}  // namespace

// self and other are accepted but not kept. The struct built here is what a script sees when it
// catches the error.
VXKVLException::VXKVLException(CInstance*, CInstance*, const char* message, const char* longMessage, const char* script,
                               int line, const char* const* stack, int count) {
    VXObjectBase* obj = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    obj->m_pClass = VX_EXCEPTION_CLASS;
    obj->m_pPrototype = NewErrorPrototype();
    DeterminePotentialRoot(obj, obj->m_pPrototype);
    obj->Add("message", message ? message : "", 0);
    obj->Add("longMessage", longMessage ? longMessage : "", 0);
    obj->Add("script", script ? script : "unknown", 0);
    // Stored as a real because ReadTexts accepts no other kind for the line and would fall back to
    // 0.
    obj->Add("line", double(line), 0);

    RValue trace;
    trace.flags = 0;
    trace.kind = VALUE_ARRAY;
    // Stack index i becomes array index i, so the innermost call stays at 0; a count of 0 leaves
    // an empty array.
    trace.pRefArray = ARRAY_RefAlloc();
    // Filled from the last to the first, so the array grows once.
    for (int i = count - 1; i >= 0; --i) {
        RValue text{};
        VXSetString(&text, stack[i] ? stack[i] : "");
        text.flags = 0;
        SET_RValue(&trace, &text, nullptr, i);
        FREE_RValue(&text);
    }
    obj->Add("stacktrace", trace, 0);
    FREE_RValue(&trace);

    // m_value must be set first, as ReadTexts takes the texts back out of it. Both constructors
    // share that path, so the C++ copies match the struct's members.
    m_value = VXRValue(obj);
    ReadTexts();
}

// Wraps any thrown value. A runtime-error struct that a script throws again is recognised by its
// class and gets its texts back.
VXKVLException::VXKVLException(const RValue& value) : m_value(value) { ReadTexts(); }

void VXKVLException::ReadTexts() {
    const VXObjectBase* obj = KindOf(&m_value) == VALUE_OBJECT ? m_value.pObj : nullptr;
    m_isRuntimeError = obj && obj->m_pClass && std::strcmp(obj->m_pClass, VX_EXCEPTION_CLASS) == 0;
    if (!m_isRuntimeError) return;
    m_message = MemberText(obj, "message");
    m_longMessage = MemberText(obj, "longMessage");
    m_script = MemberText(obj, "script");
    const RValue* line = obj->FindValue("line");
    m_line = line && (KindOf(line) == VALUE_REAL) ? int(line->val) : 0;
    m_stack.clear();
    const RValue* trace = obj->FindValue("stacktrace");
    if (trace && KindOf(trace) == VALUE_ARRAY && trace->pRefArray) {
        const RefDynamicArrayOfRValue* a = trace->pRefArray;
        for (int i = 0; i < a->length; ++i) {
            const char* text = RValueText(&a->m_Array[i]);
            // A null text still adds an entry, so positions match those of the script array.
            m_stack.emplace_back(text ? text : "");
        }
    }
}

// Does not return: it reports the exception in one of three ways, then exits the process. The exit
// status is 1 unless the script's handler supplies another.
void VXCatchKVLException(const VXKVLException& e) {
    int status = 1;
    const SVXErrorServices& hooks = g_ErrorServices;
    if (RValue_IsCallable(&g_unhandledException)) {
        // Preset to 1, so a handler that leaves the result alone still gives exit status 1.
        RValue result;
        result.flags = 0;
        result.kind = VALUE_REAL;
        result.val = 1.0;
        VXCallUnhandledExceptionHandler(g_unhandledException, e.GetValue(), &result);
        // Set only after the handler has run, so errors inside it are still raised; from the
        // conversion of its result onwards, VXError no longer throws.
        g_fSuppressErrors = true;
        status = INT32_RValue(&result);
        FREE_RValue(&result);
    } else if (g_fJSONErrors && hooks.jsonEncode) {
        // The JSON layer writes the thrown value (start-up installs it).
        std::string json;
        hooks.jsonEncode(e.GetValue(), &json);
        std::fprintf(stderr, "FATAL ERROR:\n%s\n", json.c_str());
    } else {
        TErrStreamConsole report;
        // A value thrown by a script has no long message or stack, so its text alone is the
        // report.
        if (!e.IsRuntimeError()) {
            std::string text;
            if (hooks.valueToString)
                hooks.valueToString(e.GetValue(), &text);
            else
                text = VXValueText(e.GetValue()).c_str();
            report.Output("%s\n", text.c_str());
        } else {
            std::string rule(92, '#');
            report.Output("%s\n", rule.c_str());
            report.Output("%s", e.LongMessage().c_str());
            report.Output("%s\n", rule.c_str());
            for (const std::string& s : e.StackTrace()) report.Output("%s\n", s.c_str());
        }
        Error_Show(report.Text(), true);
    }
    // Stored before the quit hook is called, so code run by the hook can already read it.
    g_ReturnCode = status;
    if (hooks.quit) {
        // Anything thrown by the hook is swallowed, so the exit below is still reached with the
        // chosen status.
        try {
            hooks.quit();
        } catch (...) {}
    }
    std::exit(status);
}

void VXCatchUnhandledCPUException() {
    // The call stack printed is the one saved by the last Error_Show_Action on the main thread,
    // and is empty if there was none.
    rel_csol->Output("Unhandled C++ exception\nKVL Callstack is :-\n%s\n", vmGetCallStack());
    // Passes on the exception now being handled, so this must be called while one is active; with
    // none, the language calls std::terminate.
    throw;
}
