// With-blocks, typed reference constants, static markers, chained array
// access and the index check (the break family but its breakpoint).
//
// The with-record (VM_WITH_RECORD bytes, top first): the state (0 none
// further, 1 a second instance in slot 1, -1 a list whose end is slot 1 and
// start slot 2), then the saved other (slot 3) and the saved self (slot 4).
#include "runtime/buffer/buffer.h"
#include "runtime/core/memory_manager.h"
#include "runtime/game/variable_access.h"
#include "runtime/game/with_iterator.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/vm/vm_internal.h"

VXObjectBase* g_pSavedArraySetContainer = nullptr;

namespace {

template <class T>
T Slot(uint8_t* record, int i) {
    return VMRead<T>(record + 8 * i);
}
template <class T>
void SetSlot(uint8_t* record, int i, T v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    VMWrite(record + 8 * i, bits);
}

uint8_t* NoMatch(uint8_t* record, VMExec* exec, uint32_t op) {
    SetSlot<int64_t>(record, 0, 0);
    VMJump(exec, exec->lastOffs + VMBranchBytes(op & 0x7FFFFFu));
    return record;
}

// The value a chained access works on: a pointer value's target (when its
// stamp passes), else the slot itself; null after the error.
RValue* Follow(VMExec* exec, RValue* slot) {
    if (KindOf(slot) != VALUE_PTR) return slot;
    if ((!g_fDoWallpaper || PointerStampMatches(slot)) && slot->ptr) return static_cast<RValue*>(slot->ptr);
    VMError(exec, "variable is not an array");
    return nullptr;
}

uint8_t* PushEnv(uint32_t op, uint8_t* sp, VMExec* exec, bool dynamic) {
    VXObjectBase* self = exec->pSelf;
    VXObjectBase* other = exec->pOther;
    uint8_t* record;
    if (op & 0x00800000u) {
        RValue* v = VMValue(sp);
        if (KindOf(v) != VALUE_OBJECT || !v->pObj) return VMError(exec, "FOo"), sp;
        VXObjectBase* target = v->pObj;
        record = sp + 16 - VM_WITH_RECORD;
        SetSlot<int64_t>(record, 0, 0);
        SetSlot(record, 3, other);
        SetSlot(record, 4, self);
        exec->pOther = self;
        exec->pSelf = target;
        return record;
    }
    const int target = VMRead<int32_t>(sp);
    uint8_t* below = sp + 4;
    RValue targetValue = RealRValue(double(target));
    bool ownsValue = false;
    if (target == -9) {
        if (dynamic) return VMError(exec, "invalid with reference"), sp;
        targetValue = *VMValue(below);
        below += 16;
        ownsValue = true;
    } else if (target == -7) {
        return VMError(exec, "Cannot use local in with statement"), sp;
    } else if (target == -5) {
        return VMError(exec, "Cannot use global in with statement"), sp;
    }
    record = below - VM_WITH_RECORD;
    SWithIterator it;
    VXObjectBase* s = self;
    VXObjectBase* o = other;
    int n = 0;
    try {
        n = VXKVL_NewWithIterator(&it, &s, &o, static_cast<const VXRValue&>(targetValue));
    } catch (...) {
        if (ownsValue) FREE_RValue(&targetValue);
        throw;
    }
    if (ownsValue) FREE_RValue(&targetValue);
    if (exec->errorEnded) return sp;
    SetSlot(record, 3, other);
    SetSlot(record, 4, self);
    if (n <= 0) {
        if (it.m_pBase) KV_FREE(it.m_pBase);
        it.m_pBase = nullptr;
        return NoMatch(record, exec, op);
    }
    exec->pOther = self;
    if (n == 1 || !it.m_pBase) {
        exec->pSelf = s;
        SetSlot<int64_t>(record, 0, 0);
    } else if (n == 2) {
        // Two: in the order found.
        exec->pSelf = it.m_pBase[1];
        SetSlot<int64_t>(record, 0, 1);
        SetSlot(record, 1, it.m_pBase[2]);
    } else {
        // Three or more: the last found first, then the rest from the end.
        exec->pSelf = it.m_pBase[n];
        SetSlot<int64_t>(record, 0, -1);
        SetSlot(record, 1, it.m_pBase + n);
        SetSlot(record, 2, it.m_pBase);
        it.m_pBase = nullptr;  // the record owns the list now
    }
    if (it.m_pBase) KV_FREE(it.m_pBase);
    it.m_pBase = nullptr;
    return record;
}

}  // namespace

VM_HANDLER(DoPushEnv) { return (void)operand, PushEnv(op, sp, exec, false); }
VM_HANDLER(DoPushEnvDynTarget) { return (void)operand, PushEnv(op, sp, exec, true); }

VM_HANDLER(DoPopEnv) {
    (void)operand;
    uint8_t* record = sp;
    const int64_t state = Slot<int64_t>(record, 0);
    auto leave = [&] {
        exec->pOther = Slot<VXObjectBase*>(record, 3);
        exec->pSelf = Slot<VXObjectBase*>(record, 4);
        return record + VM_WITH_RECORD;
    };
    if (((op >> 16) & 0xFF) == 0xF0) {
        if (state == -1) KV_FREE(Slot<void*>(record, 2));
        return leave();
    }
    if (state == -1) {
        auto** end = Slot<VXObjectBase**>(record, 1);
        auto** start = Slot<VXObjectBase**>(record, 2);
        --end;
        if (end > start && *end) {
            SetSlot(record, 1, end);
            exec->pSelf = *end;
            VMJump(exec, exec->lastOffs + VMBranchBytes(op));
            return record;
        }
        KV_FREE(start);
        return leave();
    }
    if (state == 1) {
        exec->pSelf = Slot<VXObjectBase*>(record, 1);
        SetSlot<int64_t>(record, 0, 0);
        VMJump(exec, exec->lastOffs + VMBranchBytes(op));
        return record;
    }
    return leave();
}

// ---- The break family ------------------------------------------------------------

VM_HANDLER(DoBreak) {
    switch (op & 0xFFFF) {
    case 0:
        return VMBreakpointHit(op, sp, exec);
    case 0xFFF5: {
        const uint32_t word = VMRead<uint32_t>(operand);
        const uint32_t top = word >> 24;
        const int64_t tag = top == 14 ? 0x4000001 : top == 15 ? 0x4000004 : 0x1000000 + int64_t(top);
        sp -= 16;
        RValue* v = VMValue(sp);
        v->v64 = int64_t(word & 0xFFFFFF) | (tag << 32);
        v->flags = 0;
        v->kind = VALUE_REF;
        return sp;
    }
    case 0xFFF6: {
        const RValue* v = VMValue(sp);
        const bool none = KindOf(v) == VALUE_UNDEFINED || (KindOf(v) == VALUE_PTR && !v->ptr);
        sp -= 4;
        VMWrite(sp, int32_t(none ? 1 : 0));
        return sp;
    }
    case 0xFFF7:
        g_pSavedArraySetContainer = g_pArraySetContainer;
        g_pArraySetContainer = nullptr;
        return sp;
    case 0xFFF8:
        g_pArraySetContainer = g_pSavedArraySetContainer;
        return sp;
    case 0xFFF9:
    case 0xFFFA: {
        VXObjectBase* s = exec->pCCode ? exec->pCCode->GetStatic() : nullptr;
        if ((op & 0xFFFF) == 0xFFF9) {
            if (s) s->Add(g_staticSlotIndex, 1.0, 0);
            return sp;
        }
        sp -= 4;
        VMWrite(sp, int32_t(s && s->InternalReadVXVar(g_staticSlotIndex) ? 1 : 0));
        return sp;
    }
    case 0xFFFB:
        g_CurrentArrayOwner = VMRead<int32_t>(sp);
        return sp + 4;
    case 0xFFFC: {
        const int index = VMRead<int32_t>(sp);
        RValue* slot = VMValue(sp + 4);
        RValue* container = Follow(exec, slot);
        if (!container) return sp;
        if (KindOf(container) != VALUE_ARRAY || !container->pRefArray)
            return VMError(exec, "variable is not an array"), sp;
        if (index < 0) return VMError(exec, "Variable Index [%d] out of range [%d]", index, 0), sp;
        RValue* target = ARRAY_LVAL_RValue(container, index);
        if (!target) return VMError(exec, "Variable Index [%d] out of range [%d]", index, 0), sp;
        auto* proxy = reinterpret_cast<VXObjectBase*>(container->pRefArray->m_pProxy);
        if (KindOf(target) != VALUE_ARRAY) Variable_MakeArrayCell(proxy, target);
        g_pArraySetContainer = proxy;
        FREE_RValue(slot);
        slot->ptr = target;
        slot->flags = g_fDoWallpaper ? (g_flagBitPattern & ~RVALUE_FLAG_OWNED) : 0;
        slot->kind = VALUE_PTR;
        return sp + 4;
    }
    case 0xFFFD: {
        const int index = VMRead<int32_t>(sp);
        RValue* pointer = VMValue(sp + 4);
        RValue* value = VMValue(sp + 20);
        if (KindOf(pointer) != VALUE_PTR || !pointer->ptr) return VMError(exec, "Array setup incorrect"), sp;
        g_fIndexOutOfRange = false;
        {
            VXWriteContext context(g_pArraySetContainer);
            SET_RValue(static_cast<RValue*>(pointer->ptr), value, exec->pSelf, index);
        }
        g_pArraySetContainer = nullptr;
        FREE_RValue(value);
        if (g_fIndexOutOfRange)
            return VMError(exec, "Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nMaxIndexRange1), sp;
        return sp + 36;
    }
    case 0xFFFE: {
        const int index = VMRead<int32_t>(sp);
        RValue* slot = VMValue(sp + 4);
        RValue* container = Follow(exec, slot);
        if (!container) return sp;
        RValue element;
        SetUndefined(&element);
        g_fIndexOutOfRange = false;
        if (!GET_RValue(&element, container, exec->pSelf, index) && g_fIndexOutOfRange)
            return VMError(exec, "Variable Index [%d] out of range [%d]", g_nIndexOutOfRange1, g_nMaxIndexRange1), sp;
        FREE_RValue(slot);
        *slot = element;
        return sp + 4;
    }
    case 0xFFFF: {
        const int index = VMRead<int32_t>(sp);
        if (index < 0) VMError(exec, "Array index must be positive");
        else if (index >= 32000) VMError(exec, "Array index must be < %d", 32000);
        return sp;
    }
    default:
        VMError(exec, "Unhandled break instruction %08x", op);
        return sp;
    }
}
