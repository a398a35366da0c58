// Out-of-line parts of the compiled-code facade.
#include "runtime/kvl/kvl.h"

#include "runtime/game/variable_access.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/conversion.h"

namespace kvl {

// Var assignments, kvl::Set and the Struct literal's members all store through here. The cell is
// looked up by slot for each store; when the lookup gives null, the value is dropped without an
// error.
void SetSlot(VXObjectBase* obj, int slot, const VXRValue& value) {
    RValue* cell = obj->InternalGetVXVarRefL(slot);
    if (cell == nullptr) return;
    // A number into a cell that holds none of the collector's things needs
    // no container for the barrier (F4).
    if (RValue_CopyIsPlain(cell, &value)) {
        *cell = value;
        return;
    }
    // The object must be on the context stack before the copy, since that is where the write
    // barrier finds the container of the cell.
    PushContextStack(obj);
    COPY_RValue(cell, &value);
    PopContextStack(1);
}

Struct::Struct(std::initializer_list<Member> members) {
    // Called with no arguments, so no constructor runs; the new struct is written into this value,
    // which is why pObj can be read on the next line.
    F_JSNewKVLObject(*this, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = pObj;
    for (const Member& m : members) {
        // A member made from a link record has a null name and uses the record's id; one made from
        // a text has its slot found, or allocated, by name.
        const int slot = m.var != nullptr ? m.var->id : Code_Variable_FindAlloc_Slot_From_Name(obj, m.name);
        SetSlot(obj, slot, m.value);
    }
}

void NotSet(VXObjectBase* obj, const SVXVariableRecord& var, int target) {
    const char* name = var.pName ? var.pName : "<unnamed>";
    if (target == -5)
        VXError("global variable name '%s' index (%d) not set before reading it.", name, var.id);
    else
        VXError("Variable %s.%s(%d, %d) not set before reading it.", Variable_GetObjectName(obj, nullptr, -1, var.id),
                name, target, var.id);
}

const VXRValue& GetInstanceBuiltin(VXObjectBase* obj, const SVXVariableRecord& var) {
    // Enough for the built-ins one expression reads at once (compiled code
    // runs on the main thread). Plain cells, released when reused: a value
    // left in one at exit stays reachable from here.
    static RValue temporaries[8];
    static unsigned next = 0;
    // The eight cells are reused in turn: reads 0 to 7 take cells 0 to 7, and read 8 frees and
    // refills cell 0. A returned reference therefore holds through seven more reads and must be
    // copied to last longer.
    RValue& out = temporaries[next++ % std::size(temporaries)];
    FREE_RValue(&out);
    SetUndefined(&out);
    // When the getter answers false, whatever it left in the cell is released and the read gives
    // undefined.
    if (!Variable_GetValue_Direct(obj, var.id, ARRAY_INDEX_NO_INDEX, &out)) {
        FREE_RValue(&out);
        SetUndefined(&out);
    }
    return static_cast<const VXRValue&>(out);
}

void SetInstanceBuiltin(VXObjectBase* obj, const SVXVariableRecord& var, const VXRValue& value) {
    // The setter takes a pointer to a non-const value, so it works on a copy and the caller's
    // value stays as it was.
    VXRValue copy(value);
    Variable_SetValue_Direct(obj, var.id, ARRAY_INDEX_NO_INDEX, &copy);
}

VXObjectBase* ObjectOf(const VXRValue& value, const SVXVariableRecord& var) {
    switch (value.Kind()) {
    case VALUE_OBJECT:
        // An object value with a null pointer falls through to the error below.
        if (value.pObj != nullptr) return value.pObj;
        break;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        // An object index or instance id; VXKVL_FindInstance reports a miss.
        if (CInstance* inst = VXKVL_FindInstance(INT32_RValue(&value))) return AsObject(inst);
        return g_pGlobal;
    default:
        break;
    }
    VXError("unable to access variable %s of a value that is not a struct or instance",
            var.pName ? var.pName : "<unnamed>");
    return g_pGlobal;  // errors suppressed: the access goes to the global object
}

void FillLinkRecord(SLLVMVars* vars, int variableCount, SVXVariableRecord** variables, SVXBuiltinRecord** builtins,
                    SVXCodeEntry* code, int codeCount) {
    // Both counts describe the one table in ppVars. The tables are stored by pointer, not copied,
    // so they must outlive the link record.
    vars->nGlobalVariables = variableCount;
    vars->nInstanceVariables = variableCount;
    vars->nKVLCode = codeCount;
    vars->ppVars = variables;
    vars->ppFuncs = builtins;
    vars->pKVLFuncs = code;
    vars->ppStackTrace = &SVXStackTrace::s_pStart;
}

// BuiltinVar calls this for an id outside the built-in table; an unlinked record's -1, compared as
// unsigned, counts as outside too.
void NotBuiltin(const SVXVariableRecord& var) {
    VXError("%s is not a built-in variable", var.pName ? var.pName : "<unnamed>");
}

void ReadOnlyBuiltin(const SVXVariableRecord& var) {
    VXError("unable to set built in variable %s\n", var.pName ? var.pName : "<unnamed>");
}

void UnresolvedBuiltin(const SVXBuiltinRecord& f) {
    VXError("unable to call built-in function %s: it was not found when the code was linked",
            f.pName ? f.pName : "<unnamed>");
}

void UnresolvedScript(const SVXScriptRecord& s) {
    VXError("unable to call script %s: it was not found when the code was linked", s.pName ? s.pName : "<unnamed>");
}

void EnterConstructor(CInstance* self, const SVXScriptRecord& constructor, const char* className) {
    // With errors suppressed the call returns here, leaving the new struct without prototype or
    // constructor name.
    if (constructor.id < 0) {
        UnresolvedScript(constructor);
        return;
    }
    VXKVL_SetStaticObject(self, VXKVL_GetStaticObject(constructor.id));
    VXKVL_SetObjectConstructorName(self, className);
}

VXRValue ScriptIndex(const SVXScriptRecord& s) {
    if (s.id < 0) {
        UnresolvedScript(s);
        return VXRValue();
    }
    // The index travels as a real: id 7 becomes 7.0.
    return VXRValue(double(s.id));
}

}  // namespace kvl
