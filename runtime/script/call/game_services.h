#pragma once
// What the call protocol, methods, the internal built-ins, the general
// built-ins and the collector's diagnostics need of the game layer
// (instances, objects, scripts, the running room, with-iteration). Declared
// here, below that layer; runtime/game implements it and start-up installs
// it (InstallRuntimeServices). Until installed every answer is "none": no
// script, no instance, a with-statement that has no target.
#include <cstdint>

#include "runtime/script/call/code.h"

class VXObjectBase;
class VXRValue;
struct RValue;

// ---------------------------------------------------------------------------
// Scripts
// ---------------------------------------------------------------------------

// A script: kept in the game layer's script table, numbered from 0 in the
// order added; callers see it as 100000 + the number. Its compiled name is the
// name of its compiled code entry ("kvl_Script_..." / "kvl_GlobalScript_...").
class CScript {
public:
    CCode* GetCode() const { return m_pCode; }

    const char* m_pName = nullptr;      // compiled name, not owned
    int32_t m_index = 0;                // script number; bit 31 marks a constructor
    CCode* m_pCode = nullptr;           // its code block (not owned), or null
    VXObjectBase* m_pStatic = nullptr;  // its static struct, null until made
};

// The script with that number (without the 100000 offset), or null.
CScript* Script_Data(int index);
// How many scripts there are.
int Script_Count();
// The script whose compiled function is `fn`, or null.
CScript* Script_FindCallVXC(PFUNC_KVL_SCRIPT fn);

// ---------------------------------------------------------------------------
// With-iteration
// ---------------------------------------------------------------------------

// The state of one with-statement: the targets as a snapshot list, visited
// from the last to the first (the game layer's with_iterator.h has the rules).
struct SWithIterator {
    VXObjectBase* m_pOriginalSelf = nullptr;
    VXObjectBase* m_pOriginalOther = nullptr;
    VXObjectBase** m_pBase = nullptr;     // the list (entry 0 always null), or null
    VXObjectBase** m_pCurrent = nullptr;  // just past the next entry to visit

    SWithIterator() = default;
    SWithIterator(const SWithIterator&) = delete;
    SWithIterator& operator=(const SWithIterator&) = delete;
    // Frees the list when a script exception leaves the body.
    ~SWithIterator();
};

// ---------------------------------------------------------------------------
// The interface
// ---------------------------------------------------------------------------

struct SVXGameServices {
    // Scripts (see above).
    CScript* (*scriptData)(int index) = nullptr;
    int (*scriptCount)() = nullptr;
    CScript* (*scriptFindCallVXC)(PFUNC_KVL_SCRIPT fn) = nullptr;
    // Instance flags word (instances skipped by dispatch have bits of
    // 0x100003 set); 0 for anything not an instance.
    uint32_t (*instanceFlags)(VXObjectBase* instance) = nullptr;
    // Name of the object of an instance (object kind 1), or null.
    const char* (*instanceObjectName)(VXObjectBase* instance) = nullptr;
    // Visits the running room's active instances in the room's order.
    void (*forEachActiveInstance)(void (*visit)(VXObjectBase* instance, void* context), void* context) = nullptr;
    // A with-statement over `target`: begin returns the number of targets
    // (the body runs when above 0) with *self the first and *other the
    // previous self; next moves to the next target (false at the end); end
    // frees the list and restores self and other.
    int (*withBegin)(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, const VXRValue& target) = nullptr;
    bool (*withNext)(SWithIterator* it, VXObjectBase** self, VXObjectBase** other) = nullptr;
    void (*withEnd)(SWithIterator* it, VXObjectBase** self, VXObjectBase** other) = nullptr;
    // A variable of one object by id (the game layer's variable_access.h):
    // on an instance the ids of its built-ins go to their getter and setter,
    // otherwise the object's own cell, then its prototype chain. The read is
    // true when a value was read; the write gives the setter's answer.
    bool (*variableGetDirect)(VXObjectBase* object, int id, int index, RValue* result, bool prepareArray,
                              bool partOfSet) = nullptr;
    bool (*variableSetDirect)(VXObjectBase* object, int id, int index, RValue* value) = nullptr;
    // Writes a global user variable (a cell of the global object, made as an
    // ordinary member when new; global_variables.h).
    bool (*globalSetVar)(int id, int index, RValue* value) = nullptr;
};
extern SVXGameServices g_GameServices;
