#pragma once
// Small helpers shared by the string built-in wrappers: reading arguments
// safely, writing results, and turning a too-long result into a script
// error. Internal to runtime/stdlib's string files.
#include <cstring>
#include <string_view>

#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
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

// The holder of a string value whose text is there and ends with a zero
// byte after its size; null otherwise.
inline const RefString* StringHolderOf(const RValue& v) {
    if (KindOf(&v) != VALUE_STRING) return nullptr;
    const RefString* h = v.pRefString;
    return h != nullptr && h->m_thing != nullptr && h->m_thing[h->size()] == 0 ? h : nullptr;
}

// Argument i as a text (VXGetString's conversions, T1). A short string is
// measured inline by its holder's size (the text ends at a zero byte all
// the same).
inline std::string_view StringArg(const RValue* args, int i) {
    if (const RefString* h = StringHolderOf(args[i]); h != nullptr && h->size() <= 32) {
        uint32_t k = 0;
        while (k < h->size() && h->m_thing[k] != 0) ++k;
        return std::string_view(h->m_thing, k);
    }
    const char* text = VXGetString(args, i);
    return text != nullptr ? std::string_view(text, std::strlen(text)) : std::string_view();
}

// Argument i's bytes: a string value's whole text by its holder's size,
// zero bytes included (for engines that stop at the first one themselves),
// other kinds as StringArg. The text ends with a zero byte either way.
inline std::string_view StringArgBytes(const RValue* args, int i) {
    if (const RefString* h = StringHolderOf(args[i])) return std::string_view(h->m_thing, h->size());
    return StringArg(args, i);
}

// result becomes another reference to the string value v.
inline void ShareStringResult(RValue& result, const RValue& v) { COPY_RValue(&result, &v); }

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
