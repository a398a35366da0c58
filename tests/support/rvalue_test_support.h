#pragma once
// Plain script values for tests: numbers, kinds and object values built in
// place (no references taken), a new empty struct, and a value's text.
#include <cstdint>
#include <string>

#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"

namespace rvtest {

// A value of that kind with every other bit zero.
inline RValue Kind(uint32_t kind) {
    RValue v{};
    v.kind = kind;
    return v;
}

inline RValue Real(double d) {
    RValue v = Kind(VALUE_REAL);
    v.val = d;
    return v;
}

inline RValue Int32(int32_t i) {
    RValue v = Kind(VALUE_INT32);
    v.v32 = i;
    return v;
}

inline RValue Undef() { return Kind(VALUE_UNDEFINED); }

inline RValue ObjValue(VXObjectBase* o) {
    RValue v = Kind(VALUE_OBJECT);
    v.pObj = o;
    return v;
}

// A new empty struct as the struct constructor makes it.
inline VXObjectBase* NewStruct() {
    RValue v{};
    JS_StandardBuiltInObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    return v.pObj;
}

inline std::string Text(const RValue& v) { return RValueText(&v) ? RValueText(&v) : "<not a string>"; }

}  // namespace rvtest
