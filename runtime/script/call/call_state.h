#pragma once
// The state a script call publishes for its length: the running script's
// argument block and count, and the constructor flag. Kept in one 16-byte
// record so that a call that sets all three (script_execute) saves and puts
// them back with one load and one store each way.
//
// The names the rest of the runtime uses (`Argument`, `g_ArgumentCount`,
// `g_VXCConstructorCalledFromNew`) are constant references to the record's
// fields: they compile to the same direct accesses as plain globals.
#include <cstdint>

#include "runtime/script/value/value.h"

struct alignas(16) SVXCallState {
    RValue* argument = nullptr;  // the running script's argument block (null: none)
    int32_t argumentCount = 0;   // its number of values
    int32_t constructorFromNew = 0;  // positive while a constructor is entered on behalf of `new`
};
static_assert(sizeof(SVXCallState) == 16, "one 16-byte record");

extern SVXCallState g_callState;  // main-thread state

// The argument array and count of the running script function; set by the
// compiled-code entry (kvl.h) and the interpreter on every call and return.
inline constexpr RValue*& Argument = g_callState.argument;
inline constexpr int32_t& g_ArgumentCount = g_callState.argumentCount;
// Positive while a constructor is entered on behalf of `new`.
inline constexpr int32_t& g_VXCConstructorCalledFromNew = g_callState.constructorFromNew;

// Publishes a call's state for the lifetime of the scope and puts the
// caller's back however the call ends (a script exception included).
class VXCallStateScope {
public:
    VXCallStateScope(RValue* args, int32_t count, int32_t constructorFromNew) : m_saved(g_callState) {
        g_callState = SVXCallState{args, count, constructorFromNew};
    }
    ~VXCallStateScope() { g_callState = m_saved; }
    VXCallStateScope(const VXCallStateScope&) = delete;
    VXCallStateScope& operator=(const VXCallStateScope&) = delete;

private:
    SVXCallState m_saved;
};

// Keeps the caller's call state for the lifetime of the scope and puts it
// back however the scope ends, for a callee that publishes its own and leaves
// it (a call entry, registry.h).
class VXCallStateKeep {
public:
    VXCallStateKeep() : m_saved(g_callState) {}
    ~VXCallStateKeep() { g_callState = m_saved; }
    VXCallStateKeep(const VXCallStateKeep&) = delete;
    VXCallStateKeep& operator=(const VXCallStateKeep&) = delete;

private:
    SVXCallState m_saved;
};

// The same for the argument block and count alone (the constructor flag is
// left as the call leaves it).
class VXArgumentScope {
public:
    VXArgumentScope(RValue* args, int32_t count) : m_args(g_callState.argument), m_count(g_callState.argumentCount) {
        g_callState.argument = args;
        g_callState.argumentCount = count;
    }
    ~VXArgumentScope() {
        g_callState.argument = m_args;
        g_callState.argumentCount = m_count;
    }
    VXArgumentScope(const VXArgumentScope&) = delete;
    VXArgumentScope& operator=(const VXArgumentScope&) = delete;

private:
    RValue* m_args;
    int32_t m_count;
};
