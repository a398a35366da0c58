#pragma once
// What the accessor properties of sequence objects and curves share: the
// index rules of scalar and list properties and the list assignment.
//
//  P1. A scalar property given an index raises "trying to index a property
//      which is not an array" and changes nothing.
//  P2. A list read without an index gives a new array of its entries; with
//      index i, entry i ("Trying to access entry %d in an array with %d
//      elements" outside).
//  P3. A list assigned an array takes its entries (each of the list's object
//      kind, else nothing changes); assigned at index i, i may replace an
//      entry or append just after the last. A value that is no array is
//      ignored.
#include <cstdint>
#include <vector>

#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/conversion.h"
#include "runtime/sequence/sequence_base.h"

class CInstance;

namespace sequences {

class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
void AttachCurvePrototype(CAnimCurve* c);
void AttachChannelPrototype(CAnimCurveChannel* c);
void AttachPointPrototype(CCurvePoint* p);

inline bool HasIndex(const RValue* index) { return int32_t(INT64_RValue(index)) != ARRAY_INDEX_NO_INDEX; }
// P1: true when there is no index; raises otherwise.
inline bool NoIndex(const RValue* index) {
    if (!HasIndex(index)) return true;
    VXError("trying to index a property which is not an array");
    return false;
}

struct SListTexts {
    int kind;                  // the entries' object kind
    const char* notEntry;      // "Entry %d in array passed to ... is not ..."
    const char* invalidArray;  // a non-empty array without its items
    const char* notParameter;  // an indexed value of the wrong kind
    const char* badIndex;      // "Array index %d passed to ... is invalid ..."
};

// P2.
// `outOfRange` takes the index and the count.
template <class T>
void GetList(RValue& result, const std::vector<T*>& list, const RValue* index,
             const char* outOfRange = "Trying to access entry %d in an array with %d elements") {
    if (HasIndex(index)) {
        const int64_t i = INT64_RValue(index);
        if (i < 0 || i >= int64_t(list.size())) {
            VXError(outOfRange, int(i), int(list.size()));
            return;
        }
        VXSetObject(&result, list[size_t(i)]);
        return;
    }
    RefDynamicArrayOfRValue* array = NewScriptArray(int(list.size()));
    for (size_t i = 0; i < list.size(); ++i) VXSetObject(&array->m_Array[i], list[i]);
    VXSetArray(&result, array);
}

inline VXObjectBase* ObjectOfKind(const RValue& v, int kind) {
    return (v.kind & KIND_MASK) == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind == kind ? v.pObj : nullptr;
}

// P3 (args: the value, then the index); true when the list changed.
template <class T>
bool SetList(VXObjectBase* owner, std::vector<T*>& list, RValue* args, const SListTexts& t) {
    if (HasIndex(&args[1])) {
        VXObjectBase* o = ObjectOfKind(args[0], t.kind);
        if (o == nullptr) {
            VXError("%s", t.notParameter);
            return false;
        }
        const int32_t i = INT32_RValue(&args[1]);
        if (i < 0 || size_t(i) > list.size()) {
            VXError(t.badIndex, i);
            return false;
        }
        if (size_t(i) == list.size())
            list.push_back(static_cast<T*>(o));
        else
            list[size_t(i)] = static_cast<T*>(o);
        SeqStore(owner, o);
        return true;
    }
    if ((args[0].kind & KIND_MASK) != VALUE_ARRAY || args[0].pRefArray == nullptr) return false;
    const RefDynamicArrayOfRValue* a = args[0].pRefArray;
    if (a->length > 0 && a->m_Array == nullptr) {
        VXError("%s", t.invalidArray);
        return false;
    }
    std::vector<T*> entries;
    for (int i = 0; i < a->length; ++i) {
        VXObjectBase* o = ObjectOfKind(a->m_Array[i], t.kind);
        if (o == nullptr) {
            VXError(t.notEntry, i);
            return false;
        }
        entries.push_back(static_cast<T*>(o));
    }
    list = std::move(entries);
    for (T* e : list) SeqStore(owner, e);
    return true;
}

}  // namespace sequences
