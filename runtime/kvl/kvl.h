#pragma once
// The facade through which the application's compiled code is written.
//
// A script is a C++ function of the script shape, an event handler one of
// the event shape (code.h); both begin with KVL_ENTER_* and use the local
// names `self`, `other` (and `result`, `argc`, `args` in scripts) that the
// defining macros give them:
//
//     KVL_VARIABLE(score);                 // in the link unit: a variable record
//     KVL_BUILTIN(string_length);          // a built-in called by index
//
//     KVL_SCRIPT(sc_add)                   // kvl_GlobalScript_sc_add
//     {
//         KVL_ENTER_SCRIPT();
//         KVL_LINE(2);
//         KVL_SELF(score) += KVL_ARG(0);
//         KVL_RETURN(KVL_CALL(string_length, KVL_ARG(1)));
//     }
//
// The link unit lists the records and code entries in the tables that
// InitLLVM hands to the runtime (link.h); KVL_SCRIPT_ENTRY and
// KVL_EVENT_ENTRY make the entries.
//
//  F1. Every script and event handler links its stack-trace record on entry
//      and unlinks it on every exit, also when a script exception passes, so
//      runtime errors carry "<function> (line <n>)" for each running call.
//  F2. A built-in or script record that did not resolve at link time is
//      never called: the call raises a runtime error naming it.
//  F3. Values passed to calls may be VXRValues, plain numbers, bools or
//      texts; temporaries live until the call returns.
#include <concepts>
#include <type_traits>

#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/call/link.h"
#include "runtime/script/object/object.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/game/with_iterator.h"

namespace kvl {

// ---- Frames (F1) ---------------------------------------------------------

// Entry of a script: the stack-trace record, the result made undefined and
// the argument count published for the length of the call.
class ScriptFrame {
public:
    ScriptFrame(const char* name, VXRValue& result, int argc)
        : m_trace(name), m_savedArgument(Argument), m_savedCount(g_ArgumentCount)
    {
        result = VXRValue();
        Argument = nullptr;
        g_ArgumentCount = argc;
    }
    ~ScriptFrame()
    {
        Argument = m_savedArgument;
        g_ArgumentCount = m_savedCount;
    }
    ScriptFrame(const ScriptFrame&) = delete;
    ScriptFrame& operator=(const ScriptFrame&) = delete;
    void Line(int line) { m_trace.line = line; }

private:
    SVXStackTrace m_trace;
    RValue* m_savedArgument;
    int m_savedCount;
};

// Entry of an event handler.
class EventFrame {
public:
    explicit EventFrame(const char* name) : m_trace(name) {}
    EventFrame(const EventFrame&) = delete;
    EventFrame& operator=(const EventFrame&) = delete;
    void Line(int line) { m_trace.line = line; }

private:
    SVXStackTrace m_trace;
};

// ---- Values --------------------------------------------------------------

// Argument i, undefined when missing.
inline const VXRValue& Arg(int argc, VXRValue** args, int i)
{
    return (i >= 0 && i < argc && args[i]) ? *args[i] : static_cast<const VXRValue&>(g_undefinedRV);
}

// A call argument as a value (F3): values as they are, anything else as a
// temporary.
inline const VXRValue& Value(const VXRValue& v) { return v; }
inline const VXRValue& Value(const RValue& v) { return static_cast<const VXRValue&>(v); }
template <typename T>
    requires(!std::derived_from<T, RValue>)
inline VXRValue Value(const T& x)
{
    return VXRValue(x);
}

// An object value of self or other.
inline VXRValue Object(CInstance* inst) { return VXRValue(AsObject(inst)); }

// ---- Variables -----------------------------------------------------------

// The own cell of a variable of an instance or struct, made when missing.
// Storing an array or object through it bypasses the write-context bracket:
// use Set for those.
inline VXRValue& Var(VXObjectBase* obj, const SVXVariableRecord& var)
{
    return static_cast<VXRValue&>(*obj->InternalGetVXVarRefL(var.id));
}
inline VXRValue& Var(CInstance* inst, const SVXVariableRecord& var) { return Var(AsObject(inst), var); }
// A variable read along the prototype chain (a struct's methods live on its
// static struct).
inline const VXRValue& Get(VXObjectBase* obj, const SVXVariableRecord& var)
{
    return static_cast<const VXRValue&>(*obj->InternalGetVXVarRef(var.id));
}
inline const VXRValue& Get(CInstance* inst, const SVXVariableRecord& var) { return Get(AsObject(inst), var); }
// Stores a value into a variable with the object as the write container.
void Set(VXObjectBase* obj, const SVXVariableRecord& var, const VXRValue& value);
inline void Set(CInstance* inst, const SVXVariableRecord& var, const VXRValue& value)
{
    Set(AsObject(inst), var, value);
}
// A global variable (a variable of the global object).
inline VXRValue& Global(const SVXVariableRecord& var) { return Var(g_pGlobal, var); }

// ---- Calls ---------------------------------------------------------------

// Raise the F2 errors.
void UnresolvedBuiltin(const SVXBuiltinRecord& f);
void UnresolvedScript(const SVXScriptRecord& s);

namespace detail {
template <typename... V>
VXRValue CallBuiltinValues(CInstance* self, CInstance* other, const SVXBuiltinRecord& f, const V&... v)
{
    VXRValue result;
    if (f.index < 0) {
        UnresolvedBuiltin(f);
        return result;
    }
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    VXKVL_CallLegacyFunction(self, other, result, int(sizeof...(V)), f.index, pointers);
    return result;
}
template <typename... V>
VXRValue CallMethodValues(CInstance* self, CInstance* other, const VXRValue& method, const V&... v)
{
    VXRValue result;
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    VXKVL_CallMethod(self, other, result, int(sizeof...(V)), method, pointers);
    return result;
}
template <typename... V>
VXRValue CallScriptValues(PFUNC_KVL_SCRIPT fn, CInstance* self, CInstance* other, const V&... v)
{
    VXRValue result;
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    fn(self, other, result, int(sizeof...(V)), pointers);
    return result;
}
template <typename... V>
VXRValue CallScriptIndexValues(CInstance* self, CInstance* other, const SVXScriptRecord& s, const V&... v)
{
    VXRValue result;
    if (s.id < 0) {
        UnresolvedScript(s);
        return result;
    }
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    VXKVL_CallScriptFunction(self, other, result, int(sizeof...(V)), s.id, pointers);
    return result;
}
} // namespace detail

// A built-in by its link record (F2).
template <typename... A>
VXRValue CallBuiltin(CInstance* self, CInstance* other, const SVXBuiltinRecord& f, const A&... a)
{
    return detail::CallBuiltinValues(self, other, f, Value(a)...);
}
// A method value or a callable number.
template <typename... A>
VXRValue CallMethod(CInstance* self, CInstance* other, const VXRValue& method, const A&... a)
{
    return detail::CallMethodValues(self, other, method, Value(a)...);
}
// A compiled script, called directly.
template <typename... A>
VXRValue CallScript(PFUNC_KVL_SCRIPT fn, CInstance* self, CInstance* other, const A&... a)
{
    return detail::CallScriptValues(fn, self, other, Value(a)...);
}
// A script by its link record's index (F2).
template <typename... A>
VXRValue CallScriptIndex(CInstance* self, CInstance* other, const SVXScriptRecord& s, const A&... a)
{
    return detail::CallScriptIndexValues(self, other, s, Value(a)...);
}
// The function index of a script record as a value (F2: -1 raises).
VXRValue ScriptIndex(const SVXScriptRecord& s);
// `new constructor(a...)`: the constructor is a method value or a script index.
template <typename... A>
VXRValue New(CInstance* self, CInstance* other, const VXRValue& constructor, const A&... a)
{
    return detail::CallBuiltinValues(self, other, g_KVLInternal.newObject, constructor, Value(a)...);
}

// The first step of a compiled constructor (called through `new`): the new
// struct takes the constructor's static struct as prototype and is named
// after the constructor. Raises the method layer's error when the
// constructor was not called through `new`.
void EnterConstructor(CInstance* self, const SVXScriptRecord& constructor, const char* className);

// ---- with ----------------------------------------------------------------

// Drives one with-statement: self and other (the caller's locals) are the
// current target and the previous self inside the body, restored after it,
// also when the body breaks out or a script exception passes.
class WithLoop {
public:
    WithLoop(CInstance*& self, CInstance*& other, const VXRValue& target)
        : m_self(self), m_other(other), m_s(AsObject(self)), m_o(AsObject(other))
    {
        m_running = VXKVL_NewWithIterator(&m_it, &m_s, &m_o, target) > 0;
        Publish();
    }
    ~WithLoop()
    {
        VXKVL_DeleteWithIterator(&m_it, &m_s, &m_o);
        Publish();
    }
    WithLoop(const WithLoop&) = delete;
    WithLoop& operator=(const WithLoop&) = delete;
    bool Running() const { return m_running; }
    void Next()
    {
        m_running = VXKVL_WithIteratorNext(&m_it, &m_s, &m_o);
        Publish();
    }

private:
    void Publish()
    {
        m_self = AsCInstance(m_s);
        m_other = AsCInstance(m_o);
    }
    SWithIterator m_it;
    CInstance*& m_self;
    CInstance*& m_other;
    VXObjectBase* m_s;
    VXObjectBase* m_o;
    bool m_running = false;
};

} // namespace kvl

// ---- Definitions -------------------------------------------------------------

#define KVL_SCRIPT_SIGNATURE(fn)                                                                          \
    VXRValue& fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, VXRValue& result, \
                 [[maybe_unused]] int argc, [[maybe_unused]] VXRValue** args)
#define KVL_EVENT_SIGNATURE(fn) void fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other)
// kvl_GlobalScript_<name>, kvl_Script_<name>, kvl_Object_<object>_<Event>_<n>.
#define KVL_SCRIPT(name) KVL_SCRIPT_SIGNATURE(kvl_GlobalScript_##name)
#define KVL_FUNCTION(name) KVL_SCRIPT_SIGNATURE(kvl_Script_##name)
#define KVL_EVENT(object, event, n) KVL_EVENT_SIGNATURE(kvl_Object_##object##_##event##_##n)

#define KVL_ENTER_SCRIPT() ::kvl::ScriptFrame kvl_frame_(__func__, result, argc)
#define KVL_ENTER_EVENT() ::kvl::EventFrame kvl_frame_(__func__)
// The source line shown in error texts from here on.
#define KVL_LINE(n) kvl_frame_.Line(n)
#define KVL_ARG(i) ::kvl::Arg(argc, args, (i))
#define KVL_RETURN(value)             \
    do {                              \
        result = ::kvl::Value(value); \
        return result;                \
    } while (0)

// ---- Link records ------------------------------------------------------------

#define KVL_VARIABLE(name) SVXVariableRecord kvlv_##name{#name, -1}
#define KVL_EXTERN_VARIABLE(name) extern SVXVariableRecord kvlv_##name
#define KVL_BUILTIN(name) SVXBuiltinRecord kvlf_##name{#name, -1}
#define KVL_EXTERN_BUILTIN(name) extern SVXBuiltinRecord kvlf_##name
// The script record of compiled function `fn` and its code entries.
#define KVL_SCRIPT_RECORD(fn) SVXScriptRecord kvlsr_##fn{#fn, -1}
#define KVL_EXTERN_SCRIPT_RECORD(fn) extern SVXScriptRecord kvlsr_##fn
#define KVL_SCRIPT_ENTRY(fn) SVXCodeEntry{#fn, {.pScript = fn}, &kvlsr_##fn}
#define KVL_EVENT_ENTRY(fn) SVXCodeEntry{#fn, {.pEvent = fn}, nullptr}

// ---- Variables, calls, with, throw -------------------------------------------

#define KVL_SELF(name) ::kvl::Var(self, kvlv_##name)
#define KVL_OTHER(name) ::kvl::Var(other, kvlv_##name)
#define KVL_GLOBAL(name) ::kvl::Global(kvlv_##name)
#define KVL_CALL(name, ...) ::kvl::CallBuiltin(self, other, kvlf_##name __VA_OPT__(, ) __VA_ARGS__)
#define KVL_CALL_SCRIPT(fn, ...) ::kvl::CallScript(fn, self, other __VA_OPT__(, ) __VA_ARGS__)
#define KVL_CALL_METHOD(method, ...) ::kvl::CallMethod(self, other, (method)__VA_OPT__(, ) __VA_ARGS__)
#define KVL_NEW(constructor, ...) ::kvl::New(self, other, (constructor)__VA_OPT__(, ) __VA_ARGS__)
#define KVL_WITH(target) \
    for (::kvl::WithLoop kvl_with_(self, other, ::kvl::Value(target)); kvl_with_.Running(); kvl_with_.Next())
// throw value; catch with `catch (const VXKVLException& e)` and read
// e.GetExceptionObject().
#define KVL_THROW(value) throw VXKVLException(::kvl::Value(value))
