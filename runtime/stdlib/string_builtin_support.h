#pragma once
// Small helpers shared by the string built-in wrappers: reading arguments
// safely, writing results, and turning a too-long result into a script
// error. Internal to runtime/stdlib's string files.
#include <cstring>
#include <string_view>

#include "runtime/script/value/arguments.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/string.h"
#include "runtime/stdlib/string_ops.h"

// The arguments of a built-in that reads the first N by position. A call
// through a method value may pass fewer than the registered count; the
// missing ones read as undefined (so the typed getters raise their kind
// error) instead of reading past the caller's array. Values are borrowed.
template <int N>
class CStringArgs {
public:
    CStringArgs(int argc, RValue* args) {
        if (argc >= N) {
            m_args = args;
            return;
        }
        for (int i = 0; i < N; ++i) {
            if (i < argc)
                m_local[i] = args[i];
            else
                SetUndefined(&m_local[i]);
        }
        m_args = m_local;
    }
    CStringArgs(const CStringArgs&) = delete;
    CStringArgs& operator=(const CStringArgs&) = delete;

    RValue* get() const { return m_args; }
    RValue& operator[](int i) const { return m_args[i]; }

private:
    RValue* m_args;
    RValue m_local[N];
};

// Argument i as a text (VXGetString's conversions, T1).
inline std::string_view StringArg(const RValue* args, int i) {
    const char* text = VXGetString(args, i);
    return text != nullptr ? std::string_view(text, std::strlen(text)) : std::string_view();
}

// result becomes another reference to the string value v.
inline void ShareStringResult(RValue& result, const RValue& v) {
    COPY_RValue(&result, &v);
}

// Runs build(); a result that would pass the longest string raises
// "<name> :: resulting string would be too long" instead (nothing written).
template <typename Build>
void BuildStringResult(const char* name, Build build) {
    try {
        build();
    } catch (const StringTooLong&) {
        VXError("%s :: resulting string would be too long", name);
    }
}

// result becomes the text that build(CStringOut&) makes, or a too-long
// error as above.
template <typename Build>
void OutResult(RValue& result, const char* name, Build build) {
    BuildStringResult(name, [&] {
        CStringOut out;
        build(out);
        out.MoveInto(&result);
    });
}
