#pragma once
// The tests' one kit for built-ins: the owned script value, calling a
// registered built-in by name, and catching the script error a call raises.
// Shared by the per-area test supports.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"

namespace kvtest {

// Keeps the arrays and structs that tests hold alive across collections: the
// collector frees an array or struct nothing in the heap reaches, whatever a
// native holder's count says, and frames (or a stressed collection at a safe
// point inside a built-in) run while a test holds one. Each object is put in
// the global object container once, while any holder has it, unless the
// runtime already keeps it there (then the runtime's entry is left alone).
// Nothing is rooted before a game has loaded its container.
class HeldRoots {
public:
    // An object rooted by Hold and the container it went into.
    using Key = std::pair<GCObjectContainer*, VXObjectBase*>;

    // Roots what `value` keeps alive; {null, null} when there is nothing to
    // root.
    static Key Hold(const RValue& value) {
        VXObjectBase* obj = GCObjectOfValue(&value);
        GCObjectContainer* container = g_pGCObjectContainer;
        if (obj == nullptr || container == nullptr || !Rootable(value, obj)) return {};
        Entry& e = Entries()[{container, obj}];
        if (e.count++ == 0) {
            e.ours = !container->Contains(obj);
            if (e.ours) container->AddObject(obj);
        }
        return {container, obj};
    }
    // Whether the run that the held object came from has ended: its
    // container is no longer the global one, and the shutdown freed the
    // object with the rest of that run's heap.
    static bool Gone(const Key& key) { return key.second != nullptr && key.first != g_pGCObjectContainer; }
    // Drops one hold taken by Hold; the last one takes the object out of the
    // container it went into, if that is still the global one.
    static void Release(const Key& key) {
        if (key.second == nullptr) return;
        auto& entries = Entries();
        const auto it = entries.find(key);
        if (it == entries.end() || --it->second.count > 0) return;
        if (it->second.ours && key.first == g_pGCObjectContainer) key.first->RemoveObject(key.second);
        entries.erase(it);
    }

    // What the holder at `holder` rooted, taken off the record ({null, null}
    // when nothing). Kept by the holder's address: an owned value stays a
    // bare 16-byte cell, as tests pass arrays of them as arguments.
    static Key Take(const void* holder) {
        auto& holders = Holders();
        const auto it = holders.find(holder);
        if (it == holders.end()) return {};
        const Key key = it->second;
        holders.erase(it);
        return key;
    }
    static Key Of(const void* holder) {
        const auto it = Holders().find(holder);
        return it == Holders().end() ? Key{} : it->second;
    }
    static void Record(const void* holder, const Key& key) {
        if (key.second != nullptr) Holders()[holder] = key;
    }

private:
    struct Entry {
        int count = 0;
        bool ours = false;  // put in the container by Hold
    };
    // Arrays (owned by their proxies) and structs: what the collector alone
    // frees. Instances and the engine's own objects are freed by the runtime.
    static bool Rootable(const RValue& value, const VXObjectBase* obj) {
        return (value.kind & KIND_MASK) == VALUE_ARRAY || obj->m_kind == OBJECT_KIND_STRUCT ||
               obj->m_kind == OBJECT_KIND_OBJECT;
    }
    // Never destroyed: values of static storage go after every static.
    static std::map<Key, Entry>& Entries() {
        static auto* entries = new std::map<Key, Entry>();
        return *entries;
    }
    static std::unordered_map<const void*, Key>& Holders() {
        static auto* holders = new std::unordered_map<const void*, Key>();
        return *holders;
    }
};

// The script value tests own: releases itself, and keeps the array or struct
// it holds rooted while it holds it (HeldRoots). The one owned-value type of
// the tests (areas may add makers in a derived type). Code that writes `v`
// directly calls Root() afterwards.
struct OwnedValue {
    RValue v;
    OwnedValue() { SetUndefined(&v); }
    explicit OwnedValue(const RValue& raw) {
        SetUndefined(&v);
        COPY_RValue(&v, &raw);
        Root();
    }
    OwnedValue(double d) {
        v.val = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    }                                                          // NOLINT: implicit on purpose
    OwnedValue(int i) : OwnedValue(static_cast<double>(i)) {}  // NOLINT
    OwnedValue(const char* text) {
        SetUndefined(&v);
        VXCreateString(&v, text);
    }                                                                  // NOLINT
    OwnedValue(const std::string& text) : OwnedValue(text.c_str()) {}  // NOLINT
    OwnedValue(const OwnedValue& o) {
        SetUndefined(&v);
        COPY_RValue(&v, &o.v);
        Root();
    }
    OwnedValue& operator=(const OwnedValue& o) {
        if (this == &o) return *this;
        Forget();
        COPY_RValue(&v, &o.v);
        Root();
        return *this;
    }
    ~OwnedValue() {
        Forget();
        HeldRoots::Release(HeldRoots::Take(this));
        FREE_RValue(&v);
    }

    // Roots what `v` holds now, letting go of what was rooted before.
    void Root() {
        const HeldRoots::Key now = HeldRoots::Hold(v);
        HeldRoots::Release(HeldRoots::Take(this));
        HeldRoots::Record(this, now);
    }

    static OwnedValue Bool(bool b) {
        OwnedValue x(b ? 1.0 : 0.0);
        x.v.kind = VALUE_BOOL;
        return x;
    }
    // A new array of copies of the items.
    static OwnedValue Array(const std::vector<OwnedValue>& items) {
        OwnedValue x;
        x.v.pRefArray = ARRAY_RefAlloc();
        x.v.kind = VALUE_ARRAY;
        int i = 0;
        for (const OwnedValue& item : items) SET_RValue_Array(&x.v, const_cast<RValue*>(&item.v), nullptr, i++);
        x.Root();
        return x;
    }

    double Real() const { return v.val; }
    double Num() const { return v.val; }
    std::string Text() const {
        const char* t = RValueText(&v);
        return t ? t : "<not a string>";
    }
    uint32_t Kind() const { return v.kind & KIND_MASK; }
    // Texts of a string array's elements.
    std::vector<std::string> Texts() const {
        if (Kind() != VALUE_ARRAY) return {"<not an array>"};
        std::vector<std::string> out;
        for (int i = 0; i < v.pRefArray->length; ++i) {
            const char* t = RValueText(&v.pRefArray->m_Array[i]);
            out.push_back(t ? t : "<not a string>");
        }
        return out;
    }

private:
    // A value of a run that has ended is let go of without touching it.
    void Forget() {
        if (!HeldRoots::Gone(HeldRoots::Of(this))) return;
        SetUndefined(&v);
        HeldRoots::Release(HeldRoots::Take(this));
    }
};

static_assert(sizeof(OwnedValue) == sizeof(RValue), "arrays of owned values are passed as argument arrays");

// Calls the registered built-in `name`; `V` is a value type holding its
// RValue in a member `v`.
template <class V>
V CallBuiltin(const char* name, std::vector<V>& args) {
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (V& a : args) pointers.push_back(&a.v);
    V result;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, static_cast<int>(args.size()), index, pointers.data());
    if constexpr (requires { result.Root(); }) result.Root();
    return result;
}

// The index of built-in `name`, registered as `fn` (no arguments) when it
// is not registered yet (callbacks passed to built-ins by index).
inline double BuiltinIndex(const char* name, TRoutine fn) {
    int index = -1;
    if (!Code_Function_Find(name, &index)) {
        Function_Add(name, fn, 0, false);
        Code_Function_Find(name, &index);
    }
    return index;
}

// Message of the script error f raises, "" when none.
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const VXKVLException& e) {
        return e.Message();
    }
    return "";
}

}  // namespace kvtest
