#pragma once
// Variable built-ins: globals, instance and struct variables by name or by
// slot number ("hash"), names, iteration, removal, statics and deep copy.
//
// Target of the instance and struct built-ins: argument 0 when it is an
// object value (struct, instance or method), else the first target of the id
// it holds. Without a target the getters give undefined and the setters and
// removers do nothing.
#include "runtime/script/value/value.h"

// Registers variable_global_exists .. static_set as one run, in the order
// the Misc family (runtime/run/builtin_registry_init.cpp) gives them.
void InitVariableFunctions();

// Compiled-code entry points of variable_struct_set / variable_struct_remove.
void VXKVL_variable_struct_set(CInstance* self, CInstance* other, const RValue* target, const char* name,
                               RValue* value);
void VXKVL_variable_struct_remove(CInstance* self, CInstance* other, const RValue* target, const char* name);

// Whether the object (an instance through the variable reader, any other
// object along its prototype chain) holds a set value for the variable number.
bool DoVariableInstanceExists(VXObjectBase* obj, int var);

void F_VariableGlobalExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceExistsFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceRemove(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceRemoveFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableInstanceForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGetHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StaticGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StaticSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
