#pragma once
// Shared pieces of the data-structure built-ins (ds_functions.cpp for
// stacks, queues, lists and priority queues, ds_map_functions.cpp for maps):
// result setters and the handle check. Built-ins only: engine code never
// reads argument arrays.
#include <cstdint>

#include "runtime/core/memory_manager.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

namespace dsfn {

// The arguments a handle check reads: a built-in of variable count called
// with none sees one undefined argument (and so the standard type error).
inline const RValue* HandleArgs(int argc, const RValue* args) {
    static const RValue kUndefined = {{0.0}, 0, VALUE_UNDEFINED};
    return argc >= 1 ? args : &kUndefined;
}

// The handle check: the live structure named by args[i], or null after the
// check's error (which returns only when errors are suppressed).
template <class T>
T* Arg(const RValue* args, int i, uint32_t tag, DsTable<T>& table) {
    const int index = VXGetRef(args, i, int(tag), table.used, table.Slots());
    return index < 0 ? nullptr : table.entries[index];
}

// The handle index checked against the used count only (the destroy
// built-ins of lists and maps), or -1 after an error.
inline int IndexArg(const RValue* args, int i, uint32_t tag, int used) {
    return VXGetRef(args, i, int(tag), used, nullptr);
}

// "<built-in> :: too many elements" when a structure would pass
// DS_MAX_ELEMENTS.
inline void RaiseFull() { VXError("%s :: too many elements", GetFunctionName(g_pFunction)); }

// result becomes a string holding a structure's text form.
template <class T>
void WriteText(RValue& result, T* ds) {
    const char* text = nullptr;
    ds->WriteToString(text);
    FREE_RValue(&result);
    VXCreateString(&result, text != nullptr ? text : "");
    MemoryManager::Free(text);
}

// The text of a read built-in's argument; null for a missing text.
inline const char* TextArg(const RValue* args, int i) {
    const uint32_t kind = args[i].kind & KIND_MASK;
    if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return nullptr;
    return VXGetString(args, i);
}

}  // namespace dsfn

// The DS family's run of map built-ins, ds_map_create .. ds_map_read
// (ds_map_functions.cpp); the secure map rows follow (runtime/json/ds_secure.h).
void InitDsMapFunctions();
