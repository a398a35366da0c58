// Handlers that read and write script variables: constants and strings,
// variables of every scope, locals, globals and built-in variables.
#include <cstdio>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/global_variables.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/vm/vm_internal.h"

namespace {

// A decoded variable access: target, id, index and the popped containers.
struct Access {
    // Targets below zero name a scope or a popped container, as the cases in ReadVariable and
    // WriteVariable show. The default -1 selects self.
    int target = -1;
    int id = -1;
    int index = ARRAY_INDEX_NO_INDEX;
    bool prepareArray = false;
    RValue* container = nullptr;  // -9 and -10 (on the stack)
    RValue* key = nullptr;        // -10
};

// Pops what the variable word says (reads: index when bit 31 is clear or bit
// 28 is set; stores: when bit 31 is clear).
uint8_t* DecodeAccess(uint32_t op, uint32_t vw, bool hasWord, uint8_t* sp, bool store, Access& a) {
    // An instruction without a variable word takes its target from the immediate and pops nothing.
    // The id stays -1 and there is no index.
    if (!hasWord) {
        a.target = VMImm(op);
        return sp;
    }
    a.id = int(vw & 0x7FFFFFFu);
    // Bit 28 has this meaning for reads alone. On a store it pops no index, and Store uses it to
    // clear a flag on the value.
    a.prepareArray = !store && (vw & 0x10000000u);
    const bool index = store ? !(vw & 0x80000000u) : (!(vw & 0x80000000u) || (vw & 0x10000000u));
    // Pop order is index, target, then container and key. With bits 31, 29 and 28 clear and target
    // -9, the index is at sp, the target at sp+4 and the container at sp+8, so sp moves up by 24.
    if (index) {
        a.index = VMRead<int32_t>(sp);
        sp += 4;
    }
    if (vw & 0x20000000u) {
        a.target = VMImm(op);
    } else {
        a.target = VMRead<int32_t>(sp);
        sp += 4;
    }
    // Bit 30 lifts the target into the range of instance ids: 5 becomes 100005. This comes before
    // the container test, so a lifted -9 is 99991 and pops no container.
    if (vw & 0x40000000u) a.target += 100000;
    if (a.target == -9) {
        a.container = VMValue(sp);
        sp += 16;
    } else if (a.target == -10) {
        // The container lies on top of its key, 16 bytes each. Both are pointers into the stack,
        // so the caller must release them before it writes over those slots.
        a.container = VMValue(sp);
        a.key = VMValue(sp + 16);
        sp += 32;
    }
    return sp;
}

// The returned text goes into error and debug messages; no lookup of a variable depends on it.
const char* VarName(int id) { return Code_Variable_Find_Name(0, id); }

// A member key as text, released however the access ends.
struct KeyText {
    RValue v{};
    // The value is undefined from the start, so the destructor has a valid value to free even when
    // no conversion has filled it.
    KeyText() { SetUndefined(&v); }
    ~KeyText() { FREE_RValue(&v); }
    KeyText(const KeyText&) = delete;
    KeyText& operator=(const KeyText&) = delete;
    // The text belongs to v, so the pointer must not be used after this KeyText is gone. A value
    // without text gives the empty name.
    const char* Name() const { return RValueText(&v) ? RValueText(&v) : ""; }
};

// Callers use this to choose between the native getter or setter of a property object and the
// ordinary member access.
bool IsPropertyObject(const RValue* v) {
    return KindOf(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_PROPERTY;
}

// Turns a container value into the object it denotes. Null can come back with *failed still false,
// for a pointer or object value that holds null, so callers have to test both.
VXObjectBase* ObjectOfValue(VMExec* exec, RValue* v, bool* failed) {
    *failed = false;
    switch (KindOf(v)) {
    case VALUE_OBJECT:
    case VALUE_PTR:
        // While g_fDoWallpaper is set, a pointer whose stamp does not match is not followed; the
        // global object stands in for it.
        if (KindOf(v) == VALUE_PTR && g_fDoWallpaper && !PointerStampMatches(v)) return g_pGlobal;
        return v->pObj;
    case VALUE_STRING:
        VMError(exec, "Unable to use string \"%s\" as struct", RValueText(v) ? RValueText(v) : "");
        *failed = true;
        return nullptr;
    // Nothing is reported here. ReadVariable sends these two kinds to Unresolved before it calls
    // this function.
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        *failed = true;
        return nullptr;
    default: {
        // Numbers from 100000 up are instance ids and the rest are resolved relative to self and
        // other: 100005 goes to CInstance::Find, 7 to VXKVL_GetObject.
        const int id = INT32_RValue(v);
        if (id >= 100000) {
            CInstance* inst = CInstance::Find(id);
            // An instance with any of these flag bits set counts as not found. It gets a different
            // message from an id that has no instance.
            if (inst && !(inst->m_Instflags & 0x100003u)) return AsObject(inst);
            if (!inst) VMError(exec, "Unable to get object for index %d\n", id);
            else VMError(exec, "Unable to find instance for object index %d", id);
            *failed = true;
            return nullptr;
        }
        VXObjectBase* first = VXKVL_GetObject(AsCInstance(exec->pSelf), AsCInstance(exec->pOther), id);
        if (!first) {
            VMError(exec, "Unable to find instance for object index %d", id);
            *failed = true;
        }
        return first;
    }
    }
}

// The scope object `level` links out from the locals (outer-scope access).
VXObjectBase* OuterScope(VMExec* exec, int level) {
    VXObjectBase* scope = exec->pLocals;
    // Level 2 follows m_pPrevLink twice from the locals. A chain that ends early leaves scope
    // null, and the caller reports the missing scope.
    for (int k = 0; k < level && scope; ++k) scope = scope->m_pPrevLink;
    if (!scope) return nullptr;
    // The linked scope does not hold the arguments itself: its variable 0 is an object, and
    // variable 1 of that object is the one returned. Either being absent or no object gives null.
    RValue* v0 = scope->InternalReadVXVar(0);
    if (!v0 || KindOf(v0) != VALUE_OBJECT || !v0->pObj) return nullptr;
    RValue* v1 = v0->pObj->InternalReadVXVar(1);
    if (!v1 || KindOf(v1) != VALUE_OBJECT || !v1->pObj) return nullptr;
    return v1->pObj;
}

void CopyInto(RValue* dst, const RValue* src) {
    // The destination can be raw stack bytes, as in PushCell, so it is given a valid kind before
    // the copy.
    SetUndefined(dst);
    COPY_RValue(dst, src);
}

// An undefined (type error) or unset (reference error) container; read as
// undefined while bad references are ignored.
bool Unresolved(VMExec* exec, const Access& a, RValue* out) {
    // Success with an undefined result lets the script run on; the comma expression sets the
    // result before true is returned.
    if (exec->suppressed) return SetUndefined(out), true;
    char text[256];
    std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>", VarName(a.id),
                  a.target, a.id);
    if (KindOf(a.container) == VALUE_UNSET) JSThrowReferenceError(text);
    else JSThrowTypeError(text);
    return false;
}

// Reads one variable into *out (unset on entry); false when the read fails.
bool ReadVariable(VMExec* exec, Access& a, RValue* out) {
    const int start = g_nStartGlobalVariables;
    switch (a.target) {
    case -16: {
        // Code without a static object makes the read fail, and PushVariable then words the error.
        VXObjectBase* s = exec->pCCode ? exec->pCCode->GetStatic() : nullptr;
        return s && Variable_GetValue_Direct(s, a.id, a.index, out, a.prepareArray);
    }
    case -15: {
        // Ids count from start. With start 100, id 101 is the argument array and its index picks
        // the argument, while id 104 is argument 2 (104 - 100 - 2) and an index goes into that
        // argument's value.
        if (a.id <= start) return false;
        int arg = a.id == start + 1 ? a.index : a.id - start - 2;
        const int index = a.id == start + 1 ? ARRAY_INDEX_NO_INDEX : a.index;
        // Reading an argument that was not passed gives undefined and succeeds. The matching store
        // fails instead.
        if (arg < 0 || arg >= g_ArgumentCount || !Argument) {
            SetUndefined(out);
            return true;
        }
        return GET_RValue(out, &Argument[arg], exec->pSelf, index);
    }
    // The result stays unset although the read succeeds, so PushVariable reports the variable as
    // not set.
    case -14:
        return true;
    case -13: {
        // The id packs two numbers: bits 8 to 15 are the scope level and bits 0 to 7 the argument.
        // 0x203 means argument 3, two levels out.
        const int level = (a.id >> 8) & 0xFF, n = a.id & 0xFF;
        if (level == 0) {
            if (n >= g_ArgumentCount || !Argument) SetUndefined(out);
            else CopyInto(out, &Argument[n]);
            return true;
        }
        VXObjectBase* scope = OuterScope(exec, level);
        if (!scope) {
            VMError(exec, "Unable to find any instance for argument scope '%d / %d'", level, n);
            return false;
        }
        RValue* cell = scope->InternalReadVXVar(n);
        // As with level 0, an argument the scope does not have reads as undefined rather than
        // failing.
        if (cell) CopyInto(out, cell);
        else SetUndefined(out);
        return true;
    }
    case -10: {
        RValue* c = a.container;
        if (KindOf(c) == VALUE_ARRAY) {
            // An array takes the key as a number with its fraction cut off, so key 2.7 reads
            // element 2.
            return GET_RValue(out, c, exec->pSelf, int(std::trunc(REAL_RValue_Ex(a.key))));
        }
        if (KindOf(c) == VALUE_UNDEFINED || KindOf(c) == VALUE_UNSET) return Unresolved(exec, a, out);
        bool failed = false;
        VXObjectBase* obj = ObjectOfValue(exec, c, &failed);
        // A null object without a reported failure also ends the read here, before the property
        // lookup would use it.
        if (failed || !obj) return false;
        KeyText key;
        F_JS_ToString(&key.v, a.key);
        const char* name = key.Name();
        RValue found;
        JS_GetProperty(obj, &found, name);
        // The member is read with its own reference: a property object
        // through its native getter, the rest by the object model.
        if (IsPropertyObject(&found)) GET_RValue_Property(out, &found, obj, ARRAY_INDEX_NO_INDEX);
        else F_JS_Object_Get(obj, out, name);
        // A missing member must read as undefined. Left unset, it would make PushVariable raise
        // its "not set" error.
        if (KindOf(out) == VALUE_UNSET) SetUndefined(out);
        return true;
    }
    case -9: {
        RValue* c = a.container;
        if (KindOf(c) == VALUE_UNDEFINED || KindOf(c) == VALUE_UNSET) return Unresolved(exec, a, out);
        bool failed = false;
        VXObjectBase* obj = ObjectOfValue(exec, c, &failed);
        if (failed || !obj) return false;
        return Variable_GetValue_Direct(obj, a.id, a.index, out, a.prepareArray);
    }
    case -8:
        // Ids from 100000 up are looked for in the locals first. A missing or unset cell is no
        // error yet: the read goes on to self.
        if (a.id > 99999 && exec->pLocals) {
            RValue* cell = exec->pLocals->InternalReadVXVar(a.id);
            if (cell && KindOf(cell) != VALUE_UNSET)
                return GET_RValue(out, cell, exec->pLocals, a.index);
        }
        return exec->pSelf && Variable_GetValue_Direct(exec->pSelf, a.id, a.index, out, a.prepareArray);
    case -7: {
        VXObjectBase* locals = exec->pLocals;
        if (!locals) return false;
        // For an array access the cell comes from InternalGetVXVar, the call stores use too, and a
        // cell that holds no array is passed to Variable_MakeArrayCell before the read. A plain
        // read leaves the locals as they are.
        RValue* cell = a.prepareArray ? locals->InternalGetVXVar(a.id) : locals->InternalReadVXVar(a.id);
        if (!cell) return false;
        if (a.prepareArray && KindOf(cell) != VALUE_ARRAY) Variable_MakeArrayCell(locals, cell);
        return GET_RValue(out, cell, locals, a.index);
    }
    case -6:
        // The order matters: a declared global wins over everything else, then ids outside start
        // to 9999 belong to self, and only the rest index the built-in table.
        if (Variable_Global_Declared(a.id)) return Variable_Global_GetVar(a.id, a.index, out, a.prepareArray, false);
        if (a.id > 9999 || a.id < start) return exec->pSelf && Variable_GetValue_Direct(exec->pSelf, a.id, a.index, out, a.prepareArray);
        // The bound is tested before the table is touched, since ids up to 9999 can lie past its
        // end.
        if (a.id < builtin_numb && builtin_variables[a.id].f_getroutine)
            return builtin_variables[a.id].f_getroutine(AsCInstance(exec->pSelf), a.index, out);
        return false;
    case -5:
        return Variable_Global_GetVar(a.id, a.index, out, a.prepareArray, false);
    case -4:
        // The flag makes PushVariable choose the "Unable to find any instance" message over the
        // general one.
        g_fInstanceNotFound = true;
        return false;
    case -2:
    case -1: {
        VXObjectBase* obj = a.target == -1 ? exec->pSelf : exec->pOther;
        return obj && Variable_GetValue_Direct(obj, a.id, a.index, out, a.prepareArray);
    }
    default:
        // Any other target, such as an object index or an instance id, is resolved by its number.
        return Variable_GetValue(a.target, a.id, a.index, out, a.prepareArray);
    }
}

const char* ObjectNameFor(VMExec* exec, int target, int id) {
    return Variable_GetObjectName(exec->pSelf, exec->pOther, target, id);
}

// Decodes the access, reads into a local result, releases the popped containers and pushes the
// result as a 16-byte value. Error paths return the sp they were given, so the operands stay on
// the stack.
uint8_t* PushVariable(uint32_t op, uint8_t* sp, uint8_t* operand, VMExec* exec, bool dynamic) {
    Access a;
    const uint32_t vw = VMRead<uint32_t>(operand);
    // With bit 29 set the target is part of the instruction and needs no check at run time.
    const bool targetPopped = !(vw & 0x20000000u);
    if (dynamic && targetPopped) {
        // The proof did not see the target: it may not ask for containers.
        const int index = (!(vw & 0x80000000u) || (vw & 0x10000000u)) ? 4 : 0;
        // The target is looked at without popping it, behind the index if there is one. Bit 30 is
        // applied just as DecodeAccess does, so the check sees the same number.
        const int target = VMRead<int32_t>(sp + index) + ((vw & 0x40000000u) ? 100000 : 0);
        if (target == -9 || target == -10) return VMError(exec, "invalid variable target %d", target), sp;
    }
    // The context entry covers the read. It is popped on the normal path and in the catch block,
    // which keeps the context stack balanced when a getter or a type error throws.
    if (g_fGarbageCollection) PushContextStack(nullptr);
    // These flags select the error message below. Left over from an earlier access, they would
    // describe the wrong failure.
    g_fInstanceNotFound = false;
    g_fIndexOutOfRange = false;
    // end is where the stack stands once all operands are popped; sp keeps the old position for
    // the error returns.
    uint8_t* end = DecodeAccess(op, vw, true, sp, false, a);
    if (g_fVMDebug)
        std::printf("getting variable oind=%d, varind=%d, arrind=%d - global=(%d)(%d) - prepareArray=%d\n", a.target,
                    a.id, a.index, int(Variable_Global_Declared(a.id)), 16, int(a.prepareArray));
    RValue result{};
    // Unset marks that nothing was read. A read that succeeds without writing the result is caught
    // by the test for this kind further down.
    result.kind = VALUE_UNSET;
    bool ok = false;
    try {
        ok = ReadVariable(exec, a, &result);
    } catch (...) {
        if (g_fGarbageCollection) PopContextStack(1);
        throw;
    }
    if (g_fGarbageCollection) PopContextStack(1);
    // The read has already raised its error, so no second message is added.
    if (exec->errorEnded) return sp;
    if (!ok) {
        const int shown = a.target == -1 && exec->pSelf ? int(AsCInstance(exec->pSelf)->i_id) : a.target;
        if (g_fIndexOutOfRange)
            VMError(exec, "Push :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                    g_nIndexOutOfRange1, g_nMaxIndexRange1, a.target, VarName(a.id), a.id, a.index);
        else if (g_fInstanceNotFound)
            VMError(exec, "Unable to find any instance for object index '%d' name '%s'", a.target,
                    ObjectNameFor(exec, a.target, a.id));
        else
            VMError(exec, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", shown, VarName(a.id), a.id, a.index);
        return sp;
    }
    if (KindOf(&result) == VALUE_UNSET) {
        VMError(exec, "Variable %s.%s(%d, %d) not set before reading it.", ObjectNameFor(exec, a.target, a.id),
                VarName(a.id), a.target, a.id);
        return sp;
    }
    if (g_fVMDebug) {
        VXValueText text(result);
        std::printf("%s(%d)(%08x) == %s\n", VarName(a.id), a.id, unsigned(uintptr_t(end - 16)), text.c_str());
    }
    // The containers are released after the read, which needed them, and before the push, which
    // may reuse their bytes. For target -9 with no index and an immediate target, the result lands
    // exactly on the container's slot.
    if (a.container) FREE_RValue(a.container);
    if (a.key) FREE_RValue(a.key);
    end -= 16;
    *VMValue(end) = result;
    return end;
}

}  // namespace

VM_HANDLER(DoPush) {
    switch (VMType1(op)) {
    case VMT_REAL:
    case VMT_LONG:
        sp -= 8;
        // Numbers are pushed as bare bytes without a kind. The instruction that takes them off has
        // to name the same type to know their size.
        std::memcpy(sp, operand, 8);
        return sp;
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case VMT_SPECIAL:
        sp -= 4;
        // The small constant is held in the instruction itself and is pushed as a 4-byte integer.
        VMWrite(sp, int32_t(VMImm(op)));
        return sp;
    case VMT_STRING: {
        const std::string_view text = g_VMStrings[VMRead<uint32_t>(operand)];
        RValue v{};
        VXCreateString(&v, text);
        sp -= 8;
        // Only the 8-byte string pointer is pushed. The local value is not freed, so its reference
        // passes to the stack entry; StoredValue puts the string kind back on.
        VMWrite(sp, v.pRefString);
        return sp;
    }
    case VMT_PATCH_STRING: {
        const uint32_t n = VMRead<uint32_t>(operand);
        RValue v{};
        // An entry the table lacks reads as 0 (the slot holds a string).
        if (n < g_ppDebugPatchStrings.size())
            VXCreateString(&v, std::string_view(g_ppDebugPatchStrings[n]));
        else
            VXCreateString(&v, "0");
        sp -= 8;
        VMWrite(sp, v.pRefString);
        return sp;
    }
    default: {
        // An argument of the current function (outer scope, level 0): copied
        // straight from the argument array.
        const uint32_t vw = VMRead<uint32_t>(operand);
        // The tests demand target -13 (0xFFF3 as 16 bits), bits 31 and 29 set with 30 and 28
        // clear, and level 0. So nothing has to be popped: word 0xA0000002 pushes argument 2.
        if ((op & 0xFFFF) == 0xFFF3 && (vw & 0xF0000000u) == 0xA0000000u && (vw & 0x7FFFF00u) == 0) {
            const int n = int(vw & 0xFF);
            sp -= 16;
            // The outcome is the same as for target -13 at level 0 in ReadVariable, with undefined
            // for an argument that was not passed.
            if (n < g_ArgumentCount && Argument) CopyInto(VMValue(sp), &Argument[n]);
            else SetUndefined(VMValue(sp));
            return sp;
        }
        return PushVariable(op, sp, operand, exec, false);
    }
    }
}

// Used where the target comes off the stack unproven: a popped -9 or -10 is refused before
// anything is decoded.
VM_HANDLER(DoPushDynTarget) { return PushVariable(op, sp, operand, exec, true); }

namespace {

// Pushes a copy of a variable of holder. A null holder, a missing cell and an unset cell are the
// same error; local only selects the wording.
uint8_t* PushCell(uint8_t* sp, VMExec* exec, VXObjectBase* holder, int id, bool local) {
    RValue* cell = holder ? holder->InternalReadVXVar(id) : nullptr;
    if (!cell || KindOf(cell) == VALUE_UNSET) {
        if (local) VMError(exec, "local variable %s(%d) not set before reading it.", VarName(id), id);
        else VMError(exec, "global variable name '%s' index (%d) not set before reading it.", VarName(id), id);
        return sp;
    }
    // The stack grows only after the cell has passed the checks, so a failed push leaves it
    // unchanged.
    sp -= 16;
    CopyInto(VMValue(sp), cell);
    return sp;
}

}  // namespace

VM_HANDLER(DoPushLocal) {
    (void)op;
    const int id = int(VMRead<uint32_t>(operand) & 0x7FFFFFFu);
    if (exec->pLocals) {
        // A number needs no reference rules: copied as it is.
        const RValue* cell = VMVarCell(exec->pLocals, id);
        if (cell && KindOf(cell) == VALUE_REAL) {
            sp -= 16;
            *VMValue(sp) = *cell;
            return sp;
        }
    }
    // Every other case comes here, including missing locals and an unset cell, which PushCell
    // reports.
    return PushCell(sp, exec, exec->pLocals, id, true);
}
// The term op & 0 is zero, so it does not change the returned stack pointer; it merely uses the
// parameter.
VM_HANDLER(DoPushGlobal) { return PushCell(sp, exec, g_pGlobal, int(VMRead<uint32_t>(operand) & 0x7FFFFFFu), false) + (op & 0); }

VM_HANDLER(DoPushBuiltin) {
    (void)op;
    const int id = int(VMRead<uint32_t>(operand) & 0x7FFFFFFu);
    // The mask keeps the id from being negative, so the upper bound is the one test needed before
    // indexing the table.
    if (id >= builtin_numb)
        return VMError(exec, "DoPushBuiltin :: variable index is out of range %d max is %d", id, builtin_numb), sp;
    RValue result = RealRValue(0.0);
    // Self may be a struct rather than an instance. It is then passed as null, because getters
    // take a CInstance.
    CInstance* self = exec->pSelf && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE ? AsCInstance(exec->pSelf) : nullptr;
    // A per-instance built-in has nothing to read without an instance: the
    // real 0 (its getter would follow the null self).
    const bool perInstance = id < g_nStartGlobalVariables;
    if (builtin_variables[id].f_getroutine && (self || !perInstance))
        builtin_variables[id].f_getroutine(self, ARRAY_INDEX_NO_INDEX, &result);
    sp -= 16;
    *VMValue(sp) = result;
    return sp;
}

// ---- Stores --------------------------------------------------------------------------

namespace {

// Writes `value` (owned by the caller) as the store's scope says; false when
// the write failed.
bool WriteVariable(VMExec* exec, Access& a, RValue* value) {
    const int start = g_nStartGlobalVariables;
    switch (a.target) {
    case -16: {
        VXObjectBase* s = exec->pCCode ? exec->pCCode->GetStatic() : nullptr;
        if (!s) return false;
        // A static that already has a cell is written in place. Only a missing one goes through
        // the general setter.
        if (RValue* cell = s->InternalReadVXVar(a.id)) {
            // The write context names the object that owns the cell and must stay alive across
            // SET_RValue, so it is declared before it in the same block.
            VXWriteContext context(s);
            SET_RValue(cell, value, s, a.index);
            return true;
        }
        return Variable_SetValue_Direct(s, a.id, a.index, value);
    }
    case -15: {
        if (a.id <= start) return false;
        const int arg = a.id == start + 1 ? a.index : a.id - start - 2;
        const int index = a.id == start + 1 ? ARRAY_INDEX_NO_INDEX : a.index;
        // Unlike a read, a store to an argument that was not passed fails, because there is no
        // cell to write.
        if (arg < 0 || arg >= g_ArgumentCount || !Argument) return false;
        SET_RValue(&Argument[arg], value, exec->pSelf, index);
        return true;
    }
    case -13: {
        const int level = (a.id >> 8) & 0xFF, n = a.id & 0xFF;
        RValue* cell = nullptr;
        if (level == 0) {
            // A number past the passed arguments leaves cell null, and the store fails below.
            if (n < g_ArgumentCount && Argument) cell = &Argument[n];
        } else {
            VXObjectBase* scope = OuterScope(exec, level);
            if (!scope) {
                VMError(exec, "Unable to find any instance for argument scope '%d / %d'", level, n);
                // The error has been raised, so true keeps Store from adding its own message. The
                // other branches that report or throw for themselves do the same.
                return true;
            }
            cell = scope->InternalGetVXVar(n);
        }
        if (!cell) return false;
        // The argument is replaced as a whole; this target makes no use of the index.
        COPY_RValue(cell, value);
        return true;
    }
    case -10: {
        RValue* c = a.container;
        if (KindOf(c) == VALUE_ARRAY) {
            SET_RValue(c, value, exec->pSelf, int(std::trunc(REAL_RValue_Ex(a.key))));
            return true;
        }
        if (KindOf(c) == VALUE_OBJECT && c->pObj) {
            KeyText key;
            // A key that cannot be turned into text is an error here, whereas a read falls back to
            // the empty name.
            if (F_JS_ToString(&key.v, a.key) != 0 || !RValueText(&key.v)) {
                JSThrowTypeError("could not convert array-style access key to a string");
                return true;
            }
            // A property object runs its native setter and stays the
            // member; accessors and data members go through the put.
            RValue found;
            JS_GetProperty(c->pObj, &found, key.Name());
            if (IsPropertyObject(&found)) SET_RValue_Property(&found, value, c->pObj, ARRAY_INDEX_NO_INDEX);
            else JS_Object_Put(c->pObj, value, key.Name(), false);
            return true;
        }
        // While bad references are ignored, the write is dropped and counts as done. Store still
        // releases the value and the operands.
        if (exec->suppressed) return true;
        char text[256];
        std::snprintf(text, sizeof text, "Variable %s[%s](%d, %d) cannot be resolved.", "<unknown_object>", "<key>",
                      a.target, a.id);
        JSThrowTypeError(text);
        return true;
    }
    case -9: {
        RValue* c = a.container;
        switch (KindOf(c)) {
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL:
        case VALUE_REF:
            // A numeric container acts as a target number: 100005 on the stack writes to the same
            // place as target 100005 would.
            return Variable_SetValue(INT32_RValue(c), a.id, a.index, value);
        case VALUE_PTR:
        case VALUE_OBJECT:
            return c->pObj && Variable_SetValue_Direct(c->pObj, a.id, a.index, value);
        default:
            if (exec->suppressed) return true;
            char text[256];
            std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", "<unknown_object>",
                          VarName(a.id), a.target, a.id);
            JSThrowTypeError(text);
            return true;
        }
    }
    case -8:
        if (Variable_Global_Declared(a.id)) return Variable_Global_SetVar(a.id, a.index, value);
        return exec->pSelf && Variable_SetValue_Direct(exec->pSelf, a.id, a.index, value);
    case -7: {
        VXObjectBase* locals = exec->pLocals;
        // Without locals the value is dropped silently, and Store goes on to release it.
        if (!locals) return true;
        // An id with no cell (a store without its variable word) fails.
        RValue* cell = locals->InternalGetVXVar(a.id);
        if (!cell) return false;
        VXWriteContext context(locals);
        SET_RValue(cell, value, locals, a.index);
        return true;
    }
    case -6:
        // The order is the same as in the read for this target, so a name resolves to the same
        // place both ways.
        if (Variable_Global_Declared(a.id)) return Variable_Global_SetVar(a.id, a.index, value);
        if (a.id > 9999 || a.id < start) return exec->pSelf && Variable_SetValue_Direct(exec->pSelf, a.id, a.index, value);
        // A built-in is written only if the table marks it as settable and has a setter. Otherwise
        // the error is raised by name, and true prevents a second one.
        if (a.id < builtin_numb && builtin_variables[a.id].f_canSet && builtin_variables[a.id].f_setroutine)
            return builtin_variables[a.id].f_setroutine(AsCInstance(exec->pSelf), a.index, value);
        VXError("unable to set built in variable %s\n", a.id < builtin_numb && builtin_variables[a.id].f_name
                                                             ? builtin_variables[a.id].f_name
                                                             : "");
        return true;
    case -5:
        return Variable_Global_SetVar(a.id, a.index, value);
    case -2:
    case -1: {
        VXObjectBase* obj = a.target == -1 ? exec->pSelf : exec->pOther;
        return obj && Variable_SetValue_Direct(obj, a.id, a.index, value);
    }
    default:
        return Variable_SetValue(a.target, a.id, a.index, value);
    }
}

// The value of a store from the second type (the entry at `at`).
RValue StoredValue(int t2, uint8_t* at, int t1) {
    RValue v{};
    switch (t2) {
    case VMT_REAL:
        return RealRValue(VMRead<double>(at));
    // Integers are stored as reals, so 7 becomes 7.0. A 64-bit integer keeps its kind unless the
    // first type is VMT_INT.
    case VMT_INT:
        return RealRValue(double(VMRead<int32_t>(at)));
    case VMT_LONG:
        if (t1 == VMT_INT) return RealRValue(double(VMRead<int64_t>(at)));
        return Int64RValue(VMRead<int64_t>(at));
    case VMT_BOOL:
        // Any nonzero integer becomes exactly 1.0, and the kind is then changed to boolean.
        v = RealRValue(VMRead<int32_t>(at) != 0 ? 1.0 : 0.0);
        v.kind = VALUE_BOOL;
        return v;
    case VMT_VAR:
        // The bytes are taken over without a new reference, so v and the stack entry share one. It
        // must be released once, which Store does after a successful write. The string case works
        // the same way.
        std::memcpy(&v, at, 16);
        return v;
    case VMT_STRING:
        v.pRefString = VMRead<RefString*>(at);
        v.kind = VALUE_STRING;
        return v;
    default:
        v.kind = VALUE_UNSET;
        return v;
    }
}

// Moves the top entry down past the n bytes below it, then discards drop bytes. For a 16-byte
// entry and low bytes 0x0404, n and drop are both 16: the two entries swap and the former lower
// one is discarded.
uint8_t* Reorder(uint32_t op, uint8_t* sp) {
    const int size = ParamSizeOnStack(VMType2(op));
    const int n = 4 * int8_t(op & 0xFF), drop = 4 * int8_t((op >> 8) & 0xFF);
    // The string serves as a byte buffer. Its length is given, so zero bytes are kept.
    std::string moved(reinterpret_cast<char*>(sp), size_t(size));
    // The ranges overlap when n is larger than size, which memmove allows and memcpy does not.
    std::memmove(sp, sp + size, size_t(n));
    std::memcpy(sp + n, moved.data(), size_t(size));
    return sp + drop;
}

// Runs a store, a delete or a stack reorder, depending on the types in the instruction. As in
// PushVariable, error returns hand back the original sp.
uint8_t* Store(uint32_t op, uint8_t* sp, uint8_t* operand, VMExec* exec, bool dynamic) {
    const int t1 = VMType1(op), t2 = VMType2(op);
    if (t1 == VMT_SPECIAL) return Reorder(op, sp);
    const bool hasWord = (op & VM_OPERAND_BIT) != 0;
    const uint32_t vw = hasWord ? VMRead<uint32_t>(operand) : 0;
    // Types 8 and 9 have no value on the stack, so their value size is 0.
    const bool hasValue = t2 != 8 && t2 != 9;
    const int valueSize = hasValue ? ParamSizeOnStack(t2) : 0;
    // With VMT_INT as first type the value lies on top and the access operands below it; otherwise
    // the order is reversed. For an 8-byte real in the first form, the access starts at sp + 8.
    uint8_t* accessAt = (t1 == VMT_INT) ? sp + valueSize : sp;
    if (dynamic && hasWord && !(vw & 0x20000000u)) {
        // Stores pop an index only when bit 31 is clear. Bit 28 does not count here as it does in
        // PushVariable.
        const int index = !(vw & 0x80000000u) ? 4 : 0;
        const int target = VMRead<int32_t>(accessAt + index) + ((vw & 0x40000000u) ? 100000 : 0);
        if (target == -9 || target == -10) return VMError(exec, "invalid variable target %d", target), sp;
    }
    Access a;
    uint8_t* afterAccess = DecodeAccess(op, vw, hasWord, accessAt, true, a);
    uint8_t* valueAt = (t1 == VMT_INT) ? sp : afterAccess;
    // In both layouts end lies past the operands and the value, so returning it pops everything at
    // once.
    uint8_t* end = (t1 == VMT_INT) ? afterAccess : afterAccess + valueSize;

    if (t2 == 8) {
        // The delete form answers whether the variable could be deleted.
        RValue answer = RealRValue(0.0);
        // The answer starts as false and stays so for targets other than -7 and -10.
        answer.kind = VALUE_BOOL;
        if (a.target == -7) {
            RValue* cell = exec->pLocals ? exec->pLocals->InternalReadVXVar(a.id) : nullptr;
            // A local is never removed: the answer is true when it does not exist or is undefined,
            // and false when it holds something or there are no locals.
            answer.val = exec->pLocals && (!cell || KindOf(cell) == VALUE_UNDEFINED) ? 1.0 : 0.0;
        } else if (a.target == -10 && a.container && KindOf(a.container) == VALUE_OBJECT && a.container->pObj) {
            RValue keyText{};
            SetUndefined(&keyText);
            F_JS_ToString(&keyText, a.key);
            RValue out{};
            SetUndefined(&out);
            VXObjectBase* obj = a.container->pObj;
            const char* name = RValueText(&keyText) ? RValueText(&keyText) : "";
            // An object with its own delete hook decides for itself; the rest use the general
            // deletion.
            if (obj->m_deleteProperty) obj->m_deleteProperty(obj, &out, name, false);
            else JS_DeleteProperty(obj, &out, name, false);
            FREE_RValue(&keyText);
            answer.val = JS_ToBoolean(&out) ? 1.0 : 0.0;
            FREE_RValue(&out);
        } else if (a.target == -10 && a.container && KindOf(a.container) == VALUE_UNSET) {
            JSThrowReferenceError("Cannot find variable to delete");
            return sp;
        }
        // The answer can land on the bytes of these operands, so they are released first. For -10
        // without index or popped target, 32 bytes go and 16 come back.
        if (a.container) FREE_RValue(a.container);
        if (a.key) FREE_RValue(a.key);
        end -= 16;
        *VMValue(end) = answer;
        return end;
    }

    RValue value = StoredValue(t2, valueAt, t1);
    // The flag is cleared on the value before it is written, so the target receives it without
    // that flag.
    if (hasWord && (vw & 0x10000000u)) value.flags &= ~RVALUE_FLAG_CONFIGURABLE;
    g_fInstanceNotFound = false;
    g_fIndexOutOfRange = false;
    bool ok = true;
    // On an error the value stays the stack entry's: the run's end releases it.
    ok = WriteVariable(exec, a, &value);
    if (exec->errorEnded) return sp;
    if (!ok) {
        // The causes are tried from the most specific to the least. The guard text counts as a
        // cause only when it differs from its idle text "No error".
        if (g_fInstanceNotFound)
            VMError(exec, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.target,
                    VarName(a.id));
        else if (g_fIndexOutOfRange)
            VMError(exec, "Pop :: Execution Error - Variable Index [%d] out of range [%d] - %d.%s(%d,%d)",
                    g_nIndexOutOfRange1, g_nMaxIndexRange1, a.target, VarName(a.id), a.id, a.index);
        else if (g_managedObjectGuardError && std::strcmp(g_managedObjectGuardError, "No error") != 0)
            VMError(exec, "Pop :: Execution Error - Variable set failed %s. %s", VarName(a.id),
                    g_managedObjectGuardError);
        else
            VMError(exec, "Pop :: Execution Error - Variable set failed %s - read only variable?", VarName(a.id));
        return sp;
    }
    if (g_fVMDebug) {
        VXValueText text(value);
        std::printf("%s == %s\n", VarName(a.id), text.c_str());
    }
    // The write has succeeded and the value still belongs to this function, so its reference is
    // released here, followed by the container and key.
    FREE_RValue(&value);
    if (a.container) FREE_RValue(a.container);
    if (a.key) FREE_RValue(a.key);
    return end;
}

}  // namespace

VM_HANDLER(DoPop) { return Store(op, sp, operand, exec, false); }
VM_HANDLER(DoPopDynTarget) { return Store(op, sp, operand, exec, true); }

VM_HANDLER(DoPopLocalVariable) {
    const uint32_t vw = VMRead<uint32_t>(operand);
    int index = ARRAY_INDEX_NO_INDEX;
    if (!(vw & 0x80000000u)) {
        index = VMRead<int32_t>(sp);
        sp += 4;
    }
    // A target on the stack is skipped unread, because this handler writes to the locals whatever
    // it says.
    if (!(vw & 0x20000000u)) sp += 4;
    // The value is used in place on the stack and is taken to be a full 16-byte entry.
    RValue* value = VMValue(sp);
    VXObjectBase* locals = exec->pLocals;
    if (locals && index == ARRAY_INDEX_NO_INDEX && KindOf(value) == VALUE_REAL) {
        // A number over a cell that holds nothing managed: written in place.
        RValue* cell = VMVarCell(locals, int(vw & 0x7FFFFFFu));
        // An unset cell is left to the general path, as is one whose old content has to be
        // released or tracked.
        if (cell && !KIND_IS_MANAGED_OR_PTR(cell->kind) && KindOf(cell) != VALUE_UNSET) {
            cell->val = value->val;
            cell->kind = VALUE_REAL;
            // A real owns nothing, so the entry can be dropped without freeing it.
            return sp + 16;
        }
    }
    if (locals) {
        (void)op;
        VXWriteContext context(locals);
        SET_RValue(locals->InternalGetVXVar(int(vw & 0x7FFFFFFu)), value, locals, index);
    }
    // The value is released whether or not there were locals to write to.
    FREE_RValue(value);
    return sp + 16;
}
