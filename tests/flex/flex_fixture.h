#pragma once
// Fixture of the flex-panel tests: a loaded game with the flexpanel_*
// built-ins registered, runtime errors thrown, and the node table emptied
// after each test the way quitting empties it, with what the test left
// unreachable collected.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "runtime/flex/flexpanel.h"
#include "runtime/json/json.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/stdlib/method_functions.h"
#include "tests/support/builtin_fixture.h"

namespace flextest {

using builtintest::Call;
using builtintest::ErrorOf;
using builtintest::V;

inline void InitFlex() { InitYogaFunctions(); }

class Flex : public builtintest::Builtins<InitFlex> {
protected:
    void TearDown() override {
        FreeAllFlexPanels();
        FINALIZE_Yoga();
        // The objects the test made (error structs with their call-stack
        // arrays, result structs) go as they go when the game ends: with the
        // prototypes and methods the runtime cached, collected before the kit
        // frees the arrays that are left. An uncollected struct would keep
        // cells naming freed arrays for the next collection in this process.
        FreeAllObjects();
        for (int i = 0; i < 3; ++i) DoFullGC();  // a dispose method abandons a collection
        ResetMethodValues();
        builtintest::Builtins<InitFlex>::TearDown();
    }
};

// The node a reference value names.
inline YGNode* NodeOf(const V& ref) { return FLEXPANEL_Node_At(int32_t(uint32_t(ref.v.v64))); }
inline int32_t IndexOf(const V& ref) { return int32_t(uint32_t(ref.v.v64)); }

// Member `name` of a struct value, NaN / undefined when absent.
inline double Num(const V& st, const char* name) {
    if (st.Kind() != VALUE_OBJECT) return NAN;
    const RValue* m = st.v.pObj->FindValue(name);
    return m ? REAL_RValue_Ex(m) : NAN;
}
inline V Member(const V& st, const char* name) {
    if (st.Kind() != VALUE_OBJECT) return V();
    const RValue* m = st.v.pObj->FindValue(name);
    return m ? V(*m) : V();
}
inline bool Has(const V& st, const char* name) {
    const RValue* m = st.Kind() == VALUE_OBJECT ? st.v.pObj->FindValue(name) : nullptr;
    return m && KindOf(m) != VALUE_UNSET;
}

// A JSON-like text of a value with the members of structs sorted by name
// (numbers as %g), so that texts compare whatever the member order.
inline std::string Canon(const RValue* v) {
    switch (KindOf(v)) {
    case VALUE_STRING:
        return std::string("\"") + RValueText(v) + "\"";
    case VALUE_BOOL:
        return v->val != 0 ? "true" : "false";
    case VALUE_ARRAY: {
        std::string out = "[";
        for (int i = 0; v->pRefArray && i < v->pRefArray->length; ++i)
            out += (i ? "," : "") + Canon(&v->pRefArray->m_Array[i]);
        return out + "]";
    }
    case VALUE_OBJECT: {
        std::map<std::string, std::string> members;
        if (v->pObj->m_vxvarsMap)
            v->pObj->m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
                if (KindOf(cell) != VALUE_UNSET) members[Code_Variable_Find_Name(-1, slot)] = Canon(cell);
            });
        std::string out = "{";
        for (const auto& [k, text] : members) out += (out.size() > 1 ? "," : "") + ("\"" + k + "\":" + text);
        return out + "}";
    }
    case VALUE_UNDEFINED:
        return "undefined";
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "%g", REAL_RValue_Ex(v));
        return text;
    }
    }
}
inline std::string Json(const V& value) { return Canon(&value.v); }

// A struct parsed from JSON text.
inline V Parse(const char* text) {
    V out;
    EXPECT_TRUE(JsonParse(&out.v, text)) << text;
    out.Root();
    return out;
}

}  // namespace flextest
