// What the interpreter's stacks hold, as roots of the collector: a
// collection forced while bytecode runs (a built-in, the stress mode) must
// not free a value that lives only on a stack, an argument, a locals object
// or a self.
//
// The entries of a function are read from the proved stack (M2) of the
// instruction it is in: the running one for the innermost function, the
// call for the others. Only 16-byte values and with-records hold objects.
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/object.h"
#include "runtime/vm/vm_internal.h"

namespace {

void AddObject(CGCGeneration* g, VXObjectBase* obj) {
    // An older object is live anyway; as a root it would be traversed.
    if (obj && obj->m_gen <= g->m_genNumber) g->AddDynamicRoot(obj, true);
}

void AddValues(CGCGeneration* g, const RValue* values, int count) {
    for (int i = 0; i < count; ++i) AddObject(g, GCObjectOfValue(&values[i]));
}

VXObjectBase* RecordSlot(const uint8_t* record, int i) { return VMRead<VXObjectBase*>(record + 8 * i); }

// A with-record (vm_with.cpp): saved other and self, the second instance,
// or the list still to visit (start exclusive, end the current one).
void AddWithRecord(CGCGeneration* g, const uint8_t* record) {
    AddObject(g, RecordSlot(record, 3));
    AddObject(g, RecordSlot(record, 4));
    const int64_t state = VMRead<int64_t>(record);
    if (state == 1) AddObject(g, RecordSlot(record, 1));
    if (state != -1) return;
    auto** end = VMRead<VXObjectBase**>(record + 8);
    auto** start = VMRead<VXObjectBase**>(record + 16);
    for (VXObjectBase** p = start + 1; p <= end; ++p) AddObject(g, *p);
}

void AddEntries(CGCGeneration* g, uint8_t* bp, const VMTables& t, int index) {
    if (index < 0 || index >= int(t.state.size())) return;
    for (int node = t.state[size_t(index)]; node > 0; node = t.nodes[size_t(node)].below) {
        const VMStackNode& n = t.nodes[size_t(node)];
        const uint8_t* at = bp - n.depth;
        if (n.type == VMT_VAR) AddObject(g, GCObjectOfValue(reinterpret_cast<const RValue*>(at)));
        else if (n.type == VMA_WITH) AddWithRecord(g, at);
    }
}

void AddExec(CGCGeneration* g, const VMExec& e) {
    AddObject(g, e.pSelf);
    AddObject(g, e.pOther);
    AddObject(g, e.pLocals);
    AddValues(g, e.pArgs, e.argCount);
    uint8_t* top = e.pStack + e.stackSize;
    uint8_t* bp = e.pBP;
    const VMTables* t = e.pTables;
    int index = t && e.lastOffs >= 0 && e.lastOffs < t->size ? t->offsetToIndex[size_t(e.lastOffs >> 2)] : -1;
    while (bp) {
        if (t) AddEntries(g, bp, *t, index);
        const auto* frame = reinterpret_cast<const VMFrame*>(bp);
        if (!frame->callerBuffer) return;
        AddObject(g, frame->callerSelf);
        AddObject(g, frame->callerOther);
        AddObject(g, frame->callerLocals);
        // The caller's arguments; the callee's were added one function in.
        AddValues(g, reinterpret_cast<const RValue*>(top - frame->callerArgs), frame->callerArgCount);
        t = frame->callerBuffer->pTables;
        // The caller is in its call: the instruction before the return offset.
        const int after = t && frame->returnOffs >= 0 && frame->returnOffs <= t->size
                              ? t->offsetToIndex[size_t(frame->returnOffs >> 2)]
                              : -1;
        index = after > 0 ? after - 1 : -1;
        bp = frame->callerFrame < 0 ? nullptr : top - frame->callerFrame;
    }
}

}  // namespace

void VM_AddStackRoots(CGCGeneration* generation) {
    for (const VMExec* e = g_pCurrentExec; e; e = e->pCaller) AddExec(generation, *e);
}
