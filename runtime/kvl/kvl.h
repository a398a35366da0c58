#pragma once
// The facade through which the application's compiled code is written.
//
// The application lists its variables, built-ins and code entries once, in
// X-macro lists, and KVL_APPLICATION makes every link record, the tables and
// kvl_InitLLVM from them (counts derived):
//
//     #define APP_VARIABLES(X) X(points) X(name)
//     #define APP_BUILTINS(X) X(string_length)
//     #define APP_CODE(SCRIPT, FUNCTION, EVENT) SCRIPT(sc_add) FUNCTION(Point) EVENT(obj_ball, Step, 0)
//     KVL_APPLICATION(APP_VARIABLES, APP_BUILTINS, APP_CODE)
//
// Each entry is then defined once, by its short name. A script or event
// handler begins with KVL_ENTER_* and uses the local names `self`, `other`
// (and `result`, `argc`, `args` in scripts) that the defining macros give:
//
//     KVL_SCRIPT(sc_add)                   // kvl_GlobalScript_sc_add
//     {
//         KVL_ENTER_SCRIPT();
//         KVL_SELF(points) += KVL_ARG(0);  // through the write barrier
//         KVL_RETURN(KVL_CALL(string_length, KVL_ARG(1)));   // line 2
//     }
//
//  F1. Every script and event handler links its stack-trace record on entry
//      and unlinks it on every exit, also when a script exception passes, so
//      runtime errors carry "<function> (line <n>)" for each running call.
//      Each call (KVL_CALL*, KVL_NEW, KVL_WITH, KVL_THROW) and each variable
//      access (KVL_SELF, KVL_OTHER, KVL_GLOBAL, KVL_FIELD, KVL_BUILTIN*)
//      records its own line: n counts source lines from the KVL_ENTER_* line,
//      the next line being 1; before any of them the line is 1.
//  F2. A built-in or script record that did not resolve at link time is
//      never called: the call raises a runtime error naming it.
//  F3. Values passed to calls may be VXRValues, variables, elements, plain
//      numbers, bools or texts; temporaries live until the call returns.
//  F4. Every store the application writes goes through the collector's write
//      barrier with the right container (gc_hooks.h B1): variables of self,
//      other, the global object and structs (kvl::Var), and elements
//      (Element, VXElementRef), for plain and compound assignments and
//      steps alike.
//  F5. The end of the outermost compiled call is a safe point of the
//      collector's stress mode (gc_stress.h).
//  F6. Built-in variables (x of self, room, mouse_x ...) are read and
//      written through their getter and setter by the id the link step gave
//      their name (builtin_variables.h B1): KVL_BUILTIN(name), or
//      KVL_BUILTIN_AT(name, i) for an indexed one (alarm[i], view_xview[i]).
//      KVL_SELF names the variables that live in variable cells: given a
//      built-in's name (builtin_variable_names.h) it fails to compile, with
//      a static_assert naming KVL_BUILTIN. A struct bound as self (a
//      constructor's) keeps even built-in names in cells, which
//      KVL_BUILTIN reaches (B5). A built-in's name reached through a value
//      (KVL_OTHER, KVL_FIELD) on an instance reads and writes the built-in.
//  F7. Reading a variable never set raises "Variable <object>.<name>(<target>,
//      <id>) not set before reading it." ("global variable name '<name>'
//      index (<id>) not set before reading it." for a global), as the
//      interpreter does; Kind() asks without the error.
//  F8. Values, variables and elements test as conditions (if, while, !, &&,
//      ||) by the runtime's truth rule, BOOL_RValue: numbers above 0.5,
//      texts "true"/"false" or numbers, objects that exist, undefined
//      false; an array ("bool argument is array"), an unset value and a
//      text that is no truth value raise.
//  F9. Elements read and write with one syntax, v[i], v[i][j], on any
//      variable (KVL_SELF, KVL_OTHER, KVL_GLOBAL, KVL_FIELD), the index an
//      int or a value read as an int32 (INT32_RValue); stores,
//      compound assignments and steps go through the barrier with each
//      array's container (Element). A struct's field is KVL_FIELD(value,
//      name), also of an element: KVL_FIELD(KVL_SELF(list)[i], name).
// F10. kvl::Array{a, b} and kvl::Struct{{"name", v}} are the language's
//      array and struct literals, made by the runtime's own literal paths.
// F11. The language's named constants (vk_*, c_*, ev_*, fa_*, bm_*, mb_*,
//      gp_*, ds_type_*, pr_*, tm_* ...) are constexpr ints of one table
//      (kvl_constants.h).
#include <array>
#include <concepts>
#include <initializer_list>
#include <exception>
#include <iterator>
#include <type_traits>

#include "runtime/game/builtin_variable_names.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/with_iterator.h"
#include "runtime/kvl/kvl_constants.h"
#include "runtime/kvl/link_table.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/link.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/gc/gc_stress.h"
#include "runtime/script/object/arguments_object.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/vxrvalue.h"

namespace kvl {

// ---- Frames (F1, F5) -----------------------------------------------------

// The stack-trace record of a running compiled call, and the safe point at
// the end of the outermost one. The frames' destructors may throw: a script
// exception raised by a dispose method that the safe point's collection
// calls leaves the call (never while another exception passes).
class Frame {
public:
    Frame(const char* name, CInstance* self, CInstance* other)
        : m_trace(name), m_self(self), m_other(other), m_uncaught(std::uncaught_exceptions()) {}
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    void Line(int line) { m_trace.line = line; }

protected:
    // No safe point while an exception passes: the catcher still runs code.
    bool EndsOutermost() const { return m_trace.pNext == nullptr && std::uncaught_exceptions() == m_uncaught; }

    SVXStackTrace m_trace;
    CInstance* m_self;
    CInstance* m_other;
    int m_uncaught;
};

// Entry of a script: the result made undefined and the argument count
// published for the length of the call.
class ScriptFrame : public Frame {
public:
    ScriptFrame(const char* name, CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
        : Frame(name, self, other),
          m_result(result),
          m_args(args),
          m_argc(argc),
          m_savedArgument(Argument),
          m_savedCount(g_ArgumentCount) {
        result = VXRValue();
        Argument = nullptr;
        g_ArgumentCount = argc;
    }
    ~ScriptFrame() noexcept(false) {
        Argument = m_savedArgument;
        g_ArgumentCount = m_savedCount;
        if (g_GCStressMode && EndsOutermost())
            GCSafePoint(AsObject(m_self), AsObject(m_other), &m_result, m_argc,
                        reinterpret_cast<RValue* const*>(m_args));  // X1: a VXRValue is an RValue
    }

private:
    const VXRValue& m_result;
    VXRValue** m_args;
    int m_argc;
    RValue* m_savedArgument;
    int m_savedCount;
};

// Entry of an event handler.
class EventFrame : public Frame {
public:
    EventFrame(const char* name, CInstance* self, CInstance* other) : Frame(name, self, other) {}
    ~EventFrame() noexcept(false) {
        if (g_GCStressMode && EndsOutermost()) GCSafePoint(AsObject(m_self), AsObject(m_other));
    }
};

// ---- Values --------------------------------------------------------------

// Argument i, undefined when missing.
inline const VXRValue& Arg(int argc, VXRValue** args, int i) {
    return (i >= 0 && i < argc && args[i]) ? *args[i] : static_cast<const VXRValue&>(g_undefinedRV);
}

class Var;
template <int Depth>
class Element;
class BuiltinVar;

// The facade's places: variables, built-in variables and elements, which
// read as values and store through the write barrier.
template <typename T>
struct IsPlaceType : std::false_type {};
template <>
struct IsPlaceType<Var> : std::true_type {};
template <>
struct IsPlaceType<BuiltinVar> : std::true_type {};
template <int Depth>
struct IsPlaceType<Element<Depth>> : std::true_type {};
template <typename T>
concept Place = IsPlaceType<std::remove_cvref_t<T>>::value;

// A call argument as a value (F3): values as they are, anything else as a
// temporary.
inline const VXRValue& Value(const VXRValue& v) { return v; }
inline const VXRValue& Value(const RValue& v) { return static_cast<const VXRValue&>(v); }
inline const VXRValue& Value(const VXElementRef& e) { return e.Get(); }
inline const VXRValue& Value(const Var& v);
template <int Depth>
inline const VXRValue& Value(const Element<Depth>& e);
inline VXRValue Value(const BuiltinVar& b);
template <typename T>
requires(!std::derived_from<T, RValue> && !Place<T> && !std::same_as<T, VXElementRef>) inline VXRValue Value(const T& x) {
    return VXRValue(x);
}

// An object value of self or other.
inline VXRValue Object(CInstance* inst) { return VXRValue(AsObject(inst)); }

// ---- Variables (F4) ------------------------------------------------------

// Stores a value into a variable (by its record or slot) with the object as
// the write container.
void SetSlot(VXObjectBase* obj, int slot, const VXRValue& value);
inline void Set(VXObjectBase* obj, const SVXVariableRecord& var, const VXRValue& value) { SetSlot(obj, var.id, value); }
inline void Set(CInstance* inst, const SVXVariableRecord& var, const VXRValue& value) {
    Set(AsObject(inst), var, value);
}
// A variable read along the prototype chain (a struct's methods live on its
// static struct); a variable found nowhere is made undefined in the object.
inline const VXRValue& Get(VXObjectBase* obj, const SVXVariableRecord& var) {
    return static_cast<const VXRValue&>(*obj->InternalGetVXVarRef(var.id));
}
// The errors of a variable read that finds the variable never set (its
// name, and the target it was read through: -1 self, -2 other, -5 global,
// -9 a value's struct or instance). With errors suppressed the read goes on
// with the cell as it is.
void NotSet(VXObjectBase* obj, const SVXVariableRecord& var, int target);
// A built-in variable of an instance named through a variable (F6: a
// built-in's name given to KVL_SELF): read through its getter into one of a
// few temporaries, each valid until several more such reads have been made;
// stored through its setter, a read-only one refused with its name.
const VXRValue& GetInstanceBuiltin(VXObjectBase* obj, const SVXVariableRecord& var);
void SetInstanceBuiltin(VXObjectBase* obj, const SVXVariableRecord& var, const VXRValue& value);
// Whether a variable of `obj` is a built-in of an instance (ids below the
// first variable slot name built-ins).
inline bool IsInstanceBuiltin(const VXObjectBase* obj, const SVXVariableRecord& var) {
    return var.id >= 0 && var.id < VX_FIRST_VARIABLE_SLOT && obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE;
}

// The object of a struct or instance value, for its variables. A number
// (real, int32, int64, bool, reference) is an object index, giving the
// object's first instance, or an instance id (VXKVL_FindInstance); finding
// none raises "Unable to find any instance for object index ...". Other
// kinds raise "unable to access variable <name> of a value that is not a
// struct or instance". With errors suppressed a failed lookup gives the
// global object.
VXObjectBase* ObjectOf(const VXRValue& value, const SVXVariableRecord& var);

// A variable of an instance or struct, as the application reads and writes
// it. Reads go along the prototype chain (Get). Assignments, compound
// assignments and steps store through Set or the same bracket; element
// writes bracket the object and then the array. The cell is looked up again
// for every operation, so a Var stays valid while the object's variables
// grow.
class Var {
public:
    // `target` names how the variable was reached, for error texts (NotSet).
    Var(VXObjectBase* obj, const SVXVariableRecord& var, int target = -1) : m_obj(obj), m_var(&var), m_target(target) {}
    Var(CInstance* inst, const SVXVariableRecord& var, int target = -1) : Var(AsObject(inst), var, target) {}
    Var(const Var&) = default;

    // ---- Reading
    // The value; a variable never set raises NotSet's error, as the
    // interpreter's reads do. A built-in's name on an instance reads the
    // built-in.
    const VXRValue& Get() const {
        if (IsInstanceBuiltin(m_obj, *m_var)) [[unlikely]]
            return GetInstanceBuiltin(m_obj, *m_var);
        const VXRValue& v = ::kvl::Get(m_obj, *m_var);
        if (v.Kind() == VALUE_UNSET) [[unlikely]]
            NotSet(m_obj, *m_var, m_target);
        return v;
    }
    operator const VXRValue&() const { return Get(); }
    // The kind without the read's error: VALUE_UNSET for a variable never set.
    uint32_t Kind() const {
        return IsInstanceBuiltin(m_obj, *m_var) ? Get().Kind() : ::kvl::Get(m_obj, *m_var).Kind();
    }
    bool IsUndefined() const { return Kind() == VALUE_UNDEFINED; }
    double AsReal() const { return Get().AsReal(); }
    int32_t AsInt32() const { return Get().AsInt32(); }
    int64_t AsInt64() const { return Get().AsInt64(); }
    bool AsBool() const { return Get().AsBool(); }
    // The variable tested as a condition (the value's truth rule).
    explicit operator bool() const { return Get().AsBool(); }
    int ArrayLength() const { return Get().ArrayLength(); }
    // Element i of the array the variable holds, read and written with the
    // one syntax: v[i], v[i][j], v[i] = x, v[i] += x, ++v[i] (Element).
    Element<1> operator[](int i) const;
    // An index given as a value (a variable, an element, a result) is read
    // as an int32 by the runtime's conversion, its errors included.
    template <typename I>
    requires(!std::integral<I>) Element<1> operator[](const I& index) const;
    // A variable of the struct or instance this variable holds.
    Var Field(const SVXVariableRecord& var) const { return Var(ObjectOf(Get(), var), var, -9); }

    // ---- Storing
    Var& operator=(const VXRValue& value) {
        if (IsInstanceBuiltin(m_obj, *m_var)) [[unlikely]]
            SetInstanceBuiltin(m_obj, *m_var, value);
        else
            Set(m_obj, *m_var, value);
        return *this;
    }
    Var& operator=(const Var& other) { return *this = VXRValue(other.Get()); }
    template <typename T>
    requires(!std::derived_from<T, RValue> && !std::same_as<T, Var>) Var& operator=(const T& x) {
        return *this = VXRValue(Value(x));
    }

    // Compound assignments and steps read the variable (along the chain),
    // work the value out and store it through Set. Only a number updated by
    // a number in the object's own cell is worked out in place: the cell
    // then holds a number before and after, which the barrier has nothing to
    // do for (no array or object stored, none overwritten).
    template <typename T>
    Var& operator+=(const T& x) {
        const VXRValue& r = Value(x);
        return Modify(IsNumber(r), [&](VXRValue& c) { c += r; });
    }
    template <typename T>
    Var& operator-=(const T& x) {
        const VXRValue& r = Value(x);
        return Modify(IsNumber(r), [&](VXRValue& c) { c -= r; });
    }
    template <typename T>
    Var& operator*=(const T& x) {
        const VXRValue& r = Value(x);
        return Modify(IsNumber(r), [&](VXRValue& c) { c *= r; });
    }
    template <typename T>
    Var& operator/=(const T& x) {
        const VXRValue& r = Value(x);
        return Modify(IsNumber(r), [&](VXRValue& c) { c /= r; });
    }
    template <typename T>
    Var& operator%=(const T& x) {
        const VXRValue& r = Value(x);
        return Modify(IsNumber(r), [&](VXRValue& c) { c %= r; });
    }
    Var& operator++() {
        return Modify(true, [](VXRValue& c) { ++c; });
    }
    Var& operator--() {
        return Modify(true, [](VXRValue& c) { --c; });
    }
    VXRValue operator++(int) {
        VXRValue before(Get());
        ++*this;
        return before;
    }
    VXRValue operator--(int) {
        VXRValue before(Get());
        --*this;
        return before;
    }

private:
    template <int Depth>
    friend class Element;
    VXObjectBase* Object() const { return m_obj; }
    // The own cell, made when missing: only for stores bracketed with the
    // object as container.
    VXRValue& OwnCell() const { return static_cast<VXRValue&>(*m_obj->InternalGetVXVarRefL(m_var->id)); }

    template <typename Op>
    Var& Modify(bool operandIsNumber, Op apply) {
        RValue* own = m_obj->InternalReadVXVar(m_var->id);
        if (operandIsNumber && own != nullptr && IsNumber(*own)) {
            apply(static_cast<VXRValue&>(*own));
            return *this;
        }
        VXRValue value(Get());
        apply(value);
        return *this = value;
    }
    static bool IsNumber(const RValue& v) { return v.kind == VALUE_REAL || v.kind == VALUE_INT32; }

    VXObjectBase* m_obj;
    const SVXVariableRecord* m_var;
    int m_target;
};

inline const VXRValue& Value(const Var& v) { return v.Get(); }

// An element of the array a variable holds, at any depth (v[i], v[i][j]
// ...). Reading follows the path with the value's own element reads (their
// errors: not an array, out of bounds). Every store brackets the object as
// the write container of the variable's array, then each array along the
// path as the container of the next (VXRValue::ElementCellLeftOnContextStack:
// arrays made, copied on write or grown as needed, each staying where it
// was), stores into the last cell and pops them all, also when the store
// raises. An element holds its variable and indices by value, so it stays
// valid while the arrays grow.
template <int Depth>
class Element {
public:
    Element(const Var& var, const std::array<int, Depth>& path) : m_var(var), m_path(path) {}
    Element(const Element&) = default;

    // ---- Reading
    const VXRValue& Get() const {
        const VXRValue* v = &m_var.Get();
        for (int i : m_path) v = &(*v)[i];
        return *v;
    }
    operator const VXRValue&() const { return Get(); }
    explicit operator bool() const { return Get().AsBool(); }
    uint32_t Kind() const { return Get().Kind(); }
    bool IsUndefined() const { return Get().IsUndefined(); }
    double AsReal() const { return Get().AsReal(); }
    int32_t AsInt32() const { return Get().AsInt32(); }
    int64_t AsInt64() const { return Get().AsInt64(); }
    bool AsBool() const { return Get().AsBool(); }
    int ArrayLength() const { return Get().ArrayLength(); }
    // Element j of this element's array.
    Element<Depth + 1> operator[](int j) const {
        std::array<int, Depth + 1> path;
        for (int k = 0; k < Depth; ++k) path[k] = m_path[k];
        path[Depth] = j;
        return Element<Depth + 1>(m_var, path);
    }
    template <typename I>
    requires(!std::integral<I>) Element<Depth + 1> operator[](const I& index) const {
        return (*this)[Value(index).AsInt32()];
    }

    // ---- Storing
    Element& operator=(const VXRValue& value) {
        // `value` may be an element of these arrays, which may move as they grow.
        const VXRValue copy(value);
        return Store([&](VXRValue& cell) { COPY_RValue(&cell, &copy); });
    }
    Element& operator=(const Element& other) { return *this = VXRValue(other.Get()); }
    template <typename T>
    requires(!std::derived_from<T, RValue> && !std::same_as<T, Element>) Element& operator=(const T& x) {
        return *this = VXRValue(Value(x));
    }
    template <typename T>
    Element& operator+=(const T& x) {
        const VXRValue r(Value(x));
        return Store([&](VXRValue& c) { c += r; });
    }
    template <typename T>
    Element& operator-=(const T& x) {
        const VXRValue r(Value(x));
        return Store([&](VXRValue& c) { c -= r; });
    }
    template <typename T>
    Element& operator*=(const T& x) {
        const VXRValue r(Value(x));
        return Store([&](VXRValue& c) { c *= r; });
    }
    template <typename T>
    Element& operator/=(const T& x) {
        const VXRValue r(Value(x));
        return Store([&](VXRValue& c) { c /= r; });
    }
    template <typename T>
    Element& operator%=(const T& x) {
        const VXRValue r(Value(x));
        return Store([&](VXRValue& c) { c %= r; });
    }
    Element& operator++() {
        return Store([](VXRValue& c) { ++c; });
    }
    Element& operator--() {
        return Store([](VXRValue& c) { --c; });
    }
    VXRValue operator++(int) {
        VXRValue before(Get());
        ++*this;
        return before;
    }
    VXRValue operator--(int) {
        VXRValue before(Get());
        --*this;
        return before;
    }

private:
    template <typename F>
    Element& Store(F apply) {
        VXWriteContext container(m_var.Object());
        struct Pop {
            int n = 0;
            ~Pop() { PopContextStack(n); }
        } pushed;
        VXRValue* cell = &m_var.OwnCell();
        for (int i : m_path) {
            cell = &cell->ElementCellLeftOnContextStack(i);
            ++pushed.n;
        }
        apply(*cell);
        return *this;
    }
    Var m_var;
    std::array<int, Depth> m_path;
};

inline Element<1> Var::operator[](int i) const { return Element<1>(*this, {i}); }
template <typename I>
requires(!std::integral<I>) inline Element<1> Var::operator[](const I& index) const {
    return (*this)[Value(index).AsInt32()];
}
template <int Depth>
inline const VXRValue& Value(const Element<Depth>& e) {
    return e.Get();
}

// A global variable (a variable of the global object).
inline Var Global(const SVXVariableRecord& var) { return Var(g_pGlobal, var, -5); }

// ---- Built-in variables (F6) ---------------------------------------------

// Raise the F6 errors: the record names no built-in / a read-only one.
void NotBuiltin(const SVXVariableRecord& var);
void ReadOnlyBuiltin(const SVXVariableRecord& var);

// A built-in variable of self by its link record. A getter that refuses
// (a contact point that does not exist, a value not set yet) reads as
// undefined; a setter that refuses has reported why.
class BuiltinVar {
public:
    BuiltinVar(CInstance* self, const SVXVariableRecord& var, int index = ARRAY_INDEX_NO_INDEX)
        : m_self(self), m_var(&var), m_index(index) {}

    VXRValue Get() const {
        VXRValue v;
        if (!Variable_GetBuiltIn_Direct(m_self, m_var->id, m_index, &v)) {
            if (static_cast<unsigned>(m_var->id) >= static_cast<unsigned>(builtin_numb)) NotBuiltin(*m_var);
            v = VXRValue();
        }
        return v;
    }
    operator VXRValue() const { return Get(); }
    uint32_t Kind() const { return Get().Kind(); }
    double AsReal() const { return Get().AsReal(); }
    int32_t AsInt32() const { return Get().AsInt32(); }
    int64_t AsInt64() const { return Get().AsInt64(); }
    bool AsBool() const { return Get().AsBool(); }
    explicit operator bool() const { return Get().AsBool(); }

    BuiltinVar& operator=(const VXRValue& value) {
        VXRValue copy(value);
        if (!Variable_SetBuiltIn_Direct(m_self, m_var->id, m_index, &copy)) Refused();
        return *this;
    }
    BuiltinVar& operator=(const BuiltinVar& other) { return *this = other.Get(); }
    template <typename T>
    requires(!std::derived_from<T, RValue> && !std::same_as<T, BuiltinVar>) BuiltinVar& operator=(const T& x) {
        return *this = VXRValue(Value(x));
    }
    template <typename T>
    BuiltinVar& operator+=(const T& x) {
        return *this = Get() + Value(x);
    }
    template <typename T>
    BuiltinVar& operator-=(const T& x) {
        return *this = Get() - Value(x);
    }
    template <typename T>
    BuiltinVar& operator*=(const T& x) {
        return *this = Get() * Value(x);
    }
    template <typename T>
    BuiltinVar& operator/=(const T& x) {
        return *this = Get() / Value(x);
    }
    BuiltinVar& operator++() { return *this += 1.0; }
    BuiltinVar& operator--() { return *this -= 1.0; }

private:
    // A set that answered false: explain it unless the setter did.
    void Refused() const {
        const int id = m_var->id;
        if (static_cast<unsigned>(id) >= static_cast<unsigned>(builtin_numb))
            NotBuiltin(*m_var);
        else if (builtin_variables[id].f_setroutine == nullptr)
            ReadOnlyBuiltin(*m_var);
    }
    CInstance* m_self;
    const SVXVariableRecord* m_var;
    int m_index;
};

inline VXRValue Value(const BuiltinVar& b) { return b.Get(); }

// Operators on places read the place's value (vxrvalue.h X3, X4).
#define KVL_PLACE_BINARY_OPERATOR_(OP, R)                                                                        \
    template <Place P, typename T>                                                                               \
    inline R operator OP(const P& a, const T& b) {                                                               \
        if constexpr (VXPlainNumber<T>)                                                                          \
            return a.Get() OP b;                                                                                 \
        else                                                                                                     \
            return a.Get() OP Value(b);                                                                          \
    }                                                                                                            \
    template <typename T, Place P>                                                                               \
    requires(!Place<T>) inline R operator OP(T&& a, const P& b) {                                                \
        if constexpr (VXPlainNumber<std::remove_cvref_t<T>> || std::derived_from<std::remove_cvref_t<T>, VXRValue>) \
            return std::forward<T>(a) OP b.Get();                                                                \
        else                                                                                                     \
            return Value(a) OP b.Get();                                                                          \
    }
KVL_PLACE_BINARY_OPERATOR_(+, VXRValue)
KVL_PLACE_BINARY_OPERATOR_(-, VXRValue)
KVL_PLACE_BINARY_OPERATOR_(*, VXRValue)
KVL_PLACE_BINARY_OPERATOR_(/, VXRValue)
KVL_PLACE_BINARY_OPERATOR_(%, VXRValue)
KVL_PLACE_BINARY_OPERATOR_(==, bool)
KVL_PLACE_BINARY_OPERATOR_(!=, bool)
KVL_PLACE_BINARY_OPERATOR_(<, bool)
KVL_PLACE_BINARY_OPERATOR_(<=, bool)
KVL_PLACE_BINARY_OPERATOR_(>, bool)
KVL_PLACE_BINARY_OPERATOR_(>=, bool)
#undef KVL_PLACE_BINARY_OPERATOR_

// ---- Literals --------------------------------------------------------------

// An array literal, [a, b, c]: a new array of the values in order, made by
// the compiled-code array literal of the runtime (VXKVL_CreateConstantArray,
// as the interpreter's "@@NewKVLArray@@" does it). It is a value:
//     KVL_SELF(list) = kvl::Array{1, "a", KVL_SELF(x)};
class Array : public VXRValue {
public:
    template <typename... T>
    Array(const T&... values) {
        Make(Value(values)...);
    }

private:
    template <typename... V>
    void Make(const V&... values) {
        VXKVL_CreateConstantArray(*this, nullptr, int(sizeof...(V)), static_cast<const VXRValue*>(&values)...);
    }
};

// A struct literal, {name: v, n: 3}: a new plain struct (the runtime's
// "@@NewKVLObject@@" without a constructor) whose variables are stored in
// order through the write barrier, the struct as their container. A name is
// a text or a link record; a name given twice keeps its last value.
//     KVL_SELF(item) = kvl::Struct{{"name", v}, {"n", 3}};
class Struct : public VXRValue {
public:
    struct Member {
        template <typename T>
        Member(const char* name, const T& value) : name(name), value(Value(value)) {}
        template <typename T>
        Member(const SVXVariableRecord& var, const T& value) : name(nullptr), var(&var), value(Value(value)) {}
        const char* name;
        const SVXVariableRecord* var = nullptr;
        VXRValue value;
    };
    Struct(std::initializer_list<Member> members);
};

// ---- Calls ---------------------------------------------------------------

// Raise the F2 errors.
void UnresolvedBuiltin(const SVXBuiltinRecord& f);
void UnresolvedScript(const SVXScriptRecord& s);

namespace detail {
template <typename... V>
VXRValue CallBuiltinValues(CInstance* self, CInstance* other, const SVXBuiltinRecord& f, const V&... v) {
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
VXRValue CallMethodValues(CInstance* self, CInstance* other, const VXRValue& method, const V&... v) {
    VXRValue result;
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    VXKVL_CallMethod(self, other, result, int(sizeof...(V)), method, pointers);
    return result;
}
template <typename... V>
VXRValue CallScriptValues(PFUNC_KVL_SCRIPT fn, CInstance* self, CInstance* other, const V&... v) {
    VXRValue result;
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    fn(self, other, result, int(sizeof...(V)), pointers);
    return result;
}
template <typename... V>
VXRValue CallScriptIndexValues(CInstance* self, CInstance* other, const SVXScriptRecord& s, const V&... v) {
    VXRValue result;
    if (s.id < 0) {
        UnresolvedScript(s);
        return result;
    }
    VXRValue* pointers[sizeof...(V) + 1] = {const_cast<VXRValue*>(&v)...};
    VXKVL_CallScriptFunction(self, other, result, int(sizeof...(V)), s.id, pointers);
    return result;
}
}  // namespace detail

// A built-in by its link record (F2).
template <typename... A>
VXRValue CallBuiltin(CInstance* self, CInstance* other, const SVXBuiltinRecord& f, const A&... a) {
    return detail::CallBuiltinValues(self, other, f, Value(a)...);
}
// A method value or a callable number.
template <typename... A>
VXRValue CallMethod(CInstance* self, CInstance* other, const VXRValue& method, const A&... a) {
    return detail::CallMethodValues(self, other, method, Value(a)...);
}
// A compiled script, called directly.
template <typename... A>
VXRValue CallScript(PFUNC_KVL_SCRIPT fn, CInstance* self, CInstance* other, const A&... a) {
    return detail::CallScriptValues(fn, self, other, Value(a)...);
}
// A script by its link record's index (F2).
template <typename... A>
VXRValue CallScriptIndex(CInstance* self, CInstance* other, const SVXScriptRecord& s, const A&... a) {
    return detail::CallScriptIndexValues(self, other, s, Value(a)...);
}
// The function index of a script record as a value (F2: -1 raises).
VXRValue ScriptIndex(const SVXScriptRecord& s);
// `new constructor(a...)`: the constructor is a method value or a script index.
template <typename... A>
VXRValue New(CInstance* self, CInstance* other, const VXRValue& constructor, const A&... a) {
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
        : m_self(self), m_other(other), m_s(AsObject(self)), m_o(AsObject(other)) {
        m_running = VXKVL_NewWithIterator(&m_it, &m_s, &m_o, target) > 0;
        Publish();
    }
    ~WithLoop() {
        VXKVL_DeleteWithIterator(&m_it, &m_s, &m_o);
        Publish();
    }
    WithLoop(const WithLoop&) = delete;
    WithLoop& operator=(const WithLoop&) = delete;
    bool Running() const { return m_running; }
    void Next() {
        m_running = VXKVL_WithIteratorNext(&m_it, &m_s, &m_o);
        Publish();
    }

private:
    void Publish() {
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

// Fills the link record from an application's tables (KVL_APPLICATION).
void FillLinkRecord(SLLVMVars* vars, int variableCount, SVXVariableRecord** variables, SVXBuiltinRecord** builtins,
                    SVXCodeEntry* code, int codeCount);

}  // namespace kvl

// ---- The game built-ins' twins ----------------------------------------------------
// Compiled code calls these with native values; each runs the body of its
// built-in (runtime/gamelib/game_functions*.cpp).
bool VXKVL_instance_exists(CInstance* self, CInstance* other, const RValue& target);
int VXKVL_instance_number(CInstance* self, CInstance* other, int32_t object);
void VXKVL_instance_destroy(CInstance* self, CInstance* other, int argc, RValue* args);
void VXKVL_instance_change(CInstance* self, int32_t object, bool runEvents);
int VXKVL_instance_create(float x, float y, int32_t object);
void VXKVL_instance_activate_object(CInstance* self, CInstance* other, int32_t target, int domain);
bool VXKVL_instance_waiting_for_activation(int32_t object);
void VXKVL_room_goto_previous();
void VXKVL_room_goto_next();
void VXKVL_room_restart();
void VXKVL_game_end(int argc, RValue* args);
void VXKVL_game_restart();
bool VXKVL_place_free(CInstance* self, float x, float y);
bool VXKVL_position_meeting(CInstance* self, CInstance* other, float x, float y, const RValue& target);
void VXKVL_move_snap(CInstance* self, float hsnap, float vsnap);
void VXKVL_motion_set(CInstance* self, float direction, float speed);

// ---- Names -------------------------------------------------------------------
// kvl_GlobalScript_<name>, kvl_Script_<name>, kvl_Object_<object>_<Event>_<n>;
// link records kvlv_<variable>, kvlf_<built-in>, kvlsr_<function>.

#define KVL_SCRIPT_NAME(name) kvl_GlobalScript_##name
#define KVL_FUNCTION_NAME(name) kvl_Script_##name
#define KVL_EVENT_NAME(object, event, n) kvl_Object_##object##_##event##_##n
// The script record of a script or function, by its short name.
#define KVL_SCRIPT_RECORD(name) kvlsr_kvl_GlobalScript_##name
#define KVL_FUNCTION_RECORD(name) kvlsr_kvl_Script_##name

// ---- Definitions -------------------------------------------------------------

#define KVL_SCRIPT_SIGNATURE(fn)                                                                        \
    VXRValue& fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, VXRValue& result, \
                 [[maybe_unused]] int argc, [[maybe_unused]] VXRValue** args)
#define KVL_EVENT_SIGNATURE(fn) void fn([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other)
#define KVL_SCRIPT(name) KVL_SCRIPT_SIGNATURE(KVL_SCRIPT_NAME(name))
#define KVL_FUNCTION(name) KVL_SCRIPT_SIGNATURE(KVL_FUNCTION_NAME(name))
#define KVL_EVENT(object, event, n) KVL_EVENT_SIGNATURE(KVL_EVENT_NAME(object, event, n))

#define KVL_ENTER_SCRIPT()                                                    \
    ::kvl::ScriptFrame kvl_frame_(__func__, self, other, result, argc, args); \
    [[maybe_unused]] constexpr int kvl_enterLine_ = __LINE__
#define KVL_ENTER_EVENT()                                \
    ::kvl::EventFrame kvl_frame_(__func__, self, other); \
    [[maybe_unused]] constexpr int kvl_enterLine_ = __LINE__
// The entry of constructor function `name` (called through `new`).
#define KVL_ENTER_CONSTRUCTOR(name) \
    KVL_ENTER_SCRIPT();             \
    ::kvl::EnterConstructor(self, KVL_FUNCTION_RECORD(name), #name)
#define KVL_ARG(i) ::kvl::Arg(argc, args, (i))
#define KVL_RETURN(value)             \
    do {                              \
        result = ::kvl::Value(value); \
        return result;                \
    } while (0)
// F1: the line of the code that uses it, counted from KVL_ENTER_*. Outside
// a compiled call (code that reaches variables through the facade from
// plain C++) the namespace-scope fallbacks below are found and no line is
// recorded.
#define KVL_AT_LINE_() kvl_frame_.Line(__LINE__ - kvl_enterLine_)
namespace kvl {
struct NoFrame {
    void Line(int) const {}
};
}  // namespace kvl
inline constexpr ::kvl::NoFrame kvl_frame_{};
inline constexpr int kvl_enterLine_ = 0;

// ---- The link unit -----------------------------------------------------------
// KVL_APPLICATION(VARIABLES, BUILTINS, CODE) takes three X-macro lists:
// VARIABLES(X) and BUILTINS(X) name each entry as X(name); CODE(SCRIPT,
// FUNCTION, EVENT) names the code entries in their order (which numbers the
// scripts) as SCRIPT(name), FUNCTION(name) and EVENT(object, event, n). It
// declares every function and defines, as inline variables (so a header of
// the application may hold it), the records, kvl_variables, kvl_builtins,
// kvl_code, kvl_variableCount, kvl_codeCount, kvl_InitLLVM and kvl_linkTable
// (the same list as the link table kvpack binds the manifest with,
// link_table.h). A FUNCTION entry is a constructor: kvpack gives its script
// the constructor bit.

#define KVL_VARIABLE_RECORD_(name) inline SVXVariableRecord kvlv_##name{#name, -1};
#define KVL_BUILTIN_RECORD_(name) inline SVXBuiltinRecord kvlf_##name{#name, -1};
#define KVL_VARIABLE_POINTER_(name) &kvlv_##name,
#define KVL_BUILTIN_POINTER_(name) &kvlf_##name,
#define KVL_COUNT_ONE_(name) +1
#define KVL_DECLARE_SCRIPT_(name) \
    KVL_SCRIPT(name);             \
    inline SVXScriptRecord KVL_SCRIPT_RECORD(name){"kvl_GlobalScript_" #name, -1};
#define KVL_DECLARE_FUNCTION_(name) \
    KVL_FUNCTION(name);             \
    inline SVXScriptRecord KVL_FUNCTION_RECORD(name){"kvl_Script_" #name, -1};
#define KVL_DECLARE_EVENT_(object, event, n) KVL_EVENT(object, event, n);
#define KVL_SCRIPT_ENTRY_(name) \
    SVXCodeEntry{"kvl_GlobalScript_" #name, {.pScript = KVL_SCRIPT_NAME(name)}, &KVL_SCRIPT_RECORD(name)},
#define KVL_FUNCTION_ENTRY_(name) \
    SVXCodeEntry{"kvl_Script_" #name, {.pScript = KVL_FUNCTION_NAME(name)}, &KVL_FUNCTION_RECORD(name)},
#define KVL_EVENT_ENTRY_(object, event, n) \
    SVXCodeEntry{"kvl_Object_" #object "_" #event "_" #n, {.pEvent = KVL_EVENT_NAME(object, event, n)}, nullptr},

#define KVL_APPLICATION(VARIABLES, BUILTINS, CODE)                                                            \
    VARIABLES(KVL_VARIABLE_RECORD_)                                                                           \
    BUILTINS(KVL_BUILTIN_RECORD_)                                                                             \
    CODE(KVL_DECLARE_SCRIPT_, KVL_DECLARE_FUNCTION_, KVL_DECLARE_EVENT_)                                      \
    inline SVXVariableRecord* kvl_variables[] = {VARIABLES(KVL_VARIABLE_POINTER_) nullptr};                   \
    inline SVXBuiltinRecord* kvl_builtins[] = {BUILTINS(KVL_BUILTIN_POINTER_) nullptr};                       \
    inline SVXCodeEntry kvl_code[] = {CODE(KVL_SCRIPT_ENTRY_, KVL_FUNCTION_ENTRY_, KVL_EVENT_ENTRY_){}};      \
    inline constexpr int kvl_variableCount = 0 VARIABLES(KVL_COUNT_ONE_);                                     \
    inline constexpr int kvl_codeCount = int(std::size(kvl_code)) - 1; /* an empty list has the end entry */  \
    inline void kvl_InitLLVM(SLLVMVars* vars) {                                                               \
        ::kvl::FillLinkRecord(vars, kvl_variableCount, kvl_variables, kvl_builtins, kvl_code, kvl_codeCount); \
    }                                                                                                         \
    inline constexpr const char* kvl_linkTable = KVL_LINK_TABLE(CODE);                                        \
    static_assert(true, "")

// ---- Variables, calls, with, throw (F1 lines, F4 stores) ---------------------

// Each access records its line (F1), so that its errors carry it.
// KVL_SELF names a variable that lives in a cell: a built-in variable's name
// fails to compile (F6).
#define KVL_SELF(name)                                                                                  \
    ((void)[] {                                                                                         \
        static_assert(!IsBuiltinVariableName(#name), "KVL_SELF(" #name "): " #name                      \
                                                     " is a built-in variable: use KVL_BUILTIN(" #name ")"); \
    },                                                                                                  \
     KVL_AT_LINE_(), ::kvl::Var(self, kvlv_##name, -1))
#define KVL_OTHER(name) (KVL_AT_LINE_(), ::kvl::Var(other, kvlv_##name, -2))
#define KVL_GLOBAL(name) (KVL_AT_LINE_(), ::kvl::Global(kvlv_##name))
// A built-in variable of self (F6), and an indexed one (alarm[i]).
#define KVL_BUILTIN(name) (KVL_AT_LINE_(), ::kvl::BuiltinVar(self, kvlv_##name))
#define KVL_BUILTIN_AT(name, i) (KVL_AT_LINE_(), ::kvl::BuiltinVar(self, kvlv_##name, (i)))
// Variable `name` of the struct or instance `value` holds.
#define KVL_FIELD(value, name) \
    (KVL_AT_LINE_(), ::kvl::Var(::kvl::ObjectOf(::kvl::Value(value), kvlv_##name), kvlv_##name, -9))
#define KVL_CALL(name, ...) (KVL_AT_LINE_(), ::kvl::CallBuiltin(self, other, kvlf_##name __VA_OPT__(, ) __VA_ARGS__))
// A script or function of the application, called directly or by its index.
#define KVL_CALL_SCRIPT(name, ...) \
    (KVL_AT_LINE_(), ::kvl::CallScript(KVL_SCRIPT_NAME(name), self, other __VA_OPT__(, ) __VA_ARGS__))
#define KVL_CALL_FUNCTION(name, ...) \
    (KVL_AT_LINE_(), ::kvl::CallScript(KVL_FUNCTION_NAME(name), self, other __VA_OPT__(, ) __VA_ARGS__))
#define KVL_CALL_SCRIPT_INDEX(name, ...) \
    (KVL_AT_LINE_(), ::kvl::CallScriptIndex(self, other, KVL_SCRIPT_RECORD(name) __VA_OPT__(, ) __VA_ARGS__))
#define KVL_SCRIPT_INDEX(name) ::kvl::ScriptIndex(KVL_SCRIPT_RECORD(name))
#define KVL_FUNCTION_INDEX(name) ::kvl::ScriptIndex(KVL_FUNCTION_RECORD(name))
#define KVL_CALL_METHOD(method, ...) \
    (KVL_AT_LINE_(), ::kvl::CallMethod(self, other, (method)__VA_OPT__(, ) __VA_ARGS__))
#define KVL_NEW(constructor, ...) (KVL_AT_LINE_(), ::kvl::New(self, other, (constructor)__VA_OPT__(, ) __VA_ARGS__))
#define KVL_WITH(target)                                                                                      \
    for (::kvl::WithLoop kvl_with_((KVL_AT_LINE_(), self), other, ::kvl::Value(target)); kvl_with_.Running(); \
         kvl_with_.Next())
// throw value; catch with `catch (const VXKVLException& e)` and read
// e.GetExceptionObject().
#define KVL_THROW(value) throw(KVL_AT_LINE_(), VXKVLException(::kvl::Value(value)))

// The language's named constants (kvl_constants.h), unqualified:
// KVL_CALL(keyboard_check, vk_left), KVL_CALL(draw_set_colour, c_red).
using namespace ::kvl::constants;
