// Result maps of asynchronous requests over the ds_map table.
#include "runtime/async/async_map.h"

#include <cstring>

#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_native.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace {

// The value stored under a text key, or null. Caller holds the lock.
const RValue* Lookup(int map, const char* key) {
    CDS_Map* m = GetDsMap(map);
    if (m == nullptr || key == nullptr) return nullptr;
    RValue k;
    SetUndefined(&k);
    VXCreateString(&k, key);
    MapStore* entry = m->Find(&k);
    FREE_RValue(&k);
    // Points into the map's own entry, so it may be used only while the caller still holds the
    // lock.
    return entry != nullptr ? &entry->m_value : nullptr;
}

}  // namespace

int AsyncMap_Create() { return CreateDsMap(0); }

bool AsyncMap_Exists(int map) { return GetDsMap(map) != nullptr; }

bool AsyncMap_AddReal(int map, const char* key, double value) { return AddToDsMap(map, key, value); }

bool AsyncMap_AddString(int map, const char* key, const char* text) {
    return AddToDsMap(map, key, text != nullptr ? text : "");
}

bool AsyncMap_AddStringTaking(int map, const char* key, char* text, size_t length) {
    RValue v;
    v.flags = 0;
    v.kind = VALUE_STRING;
    // The length stops at the first 0 byte: "ab\0cd" with length 5 gives 2.
    v.pRefString = RefString::Create(text, uint32_t(strnlen(text, length)) & REFSTRING_SIZE_MASK);
    const bool added = F_DsMapAdd_Internal(map, key, &v);
    // Gives up this function's hold on the string whether or not the map accepted it.
    FREE_RValue(&v);
    return added;
}

void AsyncMap_Destroy(int map, bool quiet) { DestroyDsMap(map, quiet); }

bool AsyncMap_FindReal(int map, const char* key, double& value) {
    DS_AutoMutex lock;
    const RValue* v = Lookup(map, key);
    if (v == nullptr) return false;
    // Only number kinds pass: a string "12" is not converted but returns false, with value left
    // untouched.
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        value = REAL_RValue_Ex(v);
        return true;
    default:
        return false;
    }
}

bool AsyncMap_FindString(int map, const char* key, std::string& text) {
    DS_AutoMutex lock;
    const RValue* v = Lookup(map, key);
    if (v == nullptr || KindOf(v) != VALUE_STRING) return false;
    // Copied while the lock is held, so the caller's text does not depend on the entry afterwards.
    text = RValueText(v);
    return true;
}

int AsyncMap_Count(int map) {
    DS_AutoMutex lock;
    CDS_Map* m = GetDsMap(map);
    // An empty map gives 0, which keeps it apart from a missing one.
    return m != nullptr ? m->Size() : -1;
}

void AsyncMap_ForEach(int map, AsyncMapVisitor visit, void* context) {
    DS_AutoMutex lock;
    CDS_Map* m = GetDsMap(map);
    if (m == nullptr) return;
    // The walk yields keys only, hence the second lookup for the entry. The same key pointer is
    // used to step on after visit returns, so a visitor must not remove entries.
    for (RValue* key = m->FindFirst(); key != nullptr; key = m->FindNext(key)) {
        MapStore* entry = m->Find(key);
        if (entry == nullptr) continue;
        // Views without the nesting marks; nothing is copied or kept.
        RValue k = entry->m_key;
        // The marks are cleared on these local values only; the entry in the map keeps its own.
        RValue v = entry->m_value;
        k.kind &= KIND_MASK;
        v.kind &= KIND_MASK;
        // Runs with the data-structure lock held, so a visitor must not wait for "HttpMutex" here
        // unless its thread already holds it (lock order R2).
        visit(context, k, v);
    }
}
