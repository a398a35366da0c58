#pragma once
// Deep copy of script values (variable_clone) and the copy of all variables
// of one object into another (object assignment).
//
//  D1. The copy descends `depth` levels: the value itself is copied at the
//      given depth, its elements or members at depth - 1; at depth < 0 a
//      value is shared (plain copy).
//  D2. g_recursiveReferenceMap maps the address of every source cell already
//      copied to the value made for it, so a cell met twice yields the same
//      copy. It is recorded before the members are copied, so a container
//      that holds itself (directly or through others) ends: the copy of a
//      cycle is a cycle.
//  D3. The visited map V maps every copied object (and array proxy) to its
//      copy; afterwards Fixup_Scriptrefs rebinds the copied methods whose
//      bound self was copied to that copy. The fixed map F keeps the walk
//      from visiting a container twice.
//  D4. Main thread only; not re-entrant (g_recursiveReferenceMap is
//      process-wide and emptied at the end of each copy).
#include "runtime/core/hash_map.h"
#include "runtime/script/value/value.h"

using VXObjectMap = CHashMap<VXObjectBase*, VXObjectBase*, 3>;
using VXCellCopyMap = CHashMap<const RValue*, RValue, 3>;

// Null outside a copy.
extern VXCellCopyMap* g_recursiveReferenceMap;

class CScriptRef;

// A new method (into *out, which holds nothing) with the source's function,
// binding, call value and static struct.
VXObjectBase* NewMethodCopy(const CScriptRef* from, RValue* out);

// Copies *src into *out (which holds nothing) per D1-D3. Raises
// "variable_clone :: argument is unset" for an unset source.
void Variable_Clone(RValue* out, VXObjectBase* self, VXObjectBase* other, const RValue* src, int depth,
                    VXObjectMap* visited);
// Rebinds copied methods inside *value (D3).
void Fixup_Scriptrefs(RValue* value, int depth, VXObjectMap* visited, VXObjectMap* fixed);
// The whole variable_clone: *out (holding nothing) becomes the copy.
void VariableCloneTop(RValue* out, VXObjectBase* self, VXObjectBase* other, const RValue* src, int depth);
// Copies every variable of source into destination (new cells from
// allocCell), replacing destination's variables of the same slots; methods
// bound to source become bound to destination.
void InstanceCopyAllVariables(VXObjectBase* destination, VXObjectBase* source, int depth, RValue* (*allocCell)());
