// Fused handlers: common runs of instructions done by one handler when
// their operands are reals (a local or an argument with a real constant or
// another local, stored to a local, compared and branched on).
//
//  F1. The fused handler stands at the first instruction of each run in the
//      release loop's table only (vm_exec.cpp), as does DoRetVariable at
//      returns of a lone variable; the debugging loop and the proof see the
//      plain handlers, so breakpoints and stepping stop on every instruction.
//  F2. A run's fast path does exactly what the plain handlers' fast paths
//      would do one after another, and calls nothing outside. The handler
//      goes on from run to run while the next instruction starts a run whose
//      fast path applies; when the first one's does not, it runs that
//      instruction's plain handler alone, as the loop would have.
//  F3. A run is fused only when all of its instructions were proved and have
//      the forms and lengths it was decoded from (VM_Fuse, after each proof).
//  F4. A script call (DoCallKVL) that a chain stops at is made by the chain
//      with exactly the state the loop would give it (lastOffs, offs and
//      nextIndex of the call); any error or unwinding ends the chain at once.
#include <cmath>

#include "runtime/script/call/code.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/conversion.h"
#include "runtime/vm/vm_internal.h"

namespace {

// Instruction bytes: a variable push or local store 8, a real constant push
// 12, a family member, comparison or branch 4.
constexpr int kVarLength = 8;
constexpr int kRealLength = 12;

enum : uint8_t {
    kNone = 0,
    kLocalLocalStore,     // pushloc a; pushloc b; op.v.v; pop.v.v local c
    kLocalConstStore,     // pushloc a; push.d k; op.d.v; pop.v.v local c
    kLocalConstBranch,    // pushloc a; push.d k; set.d.v; bt/bf
    kArgumentConstBranch, // push.v outer.n; push.d k; set.d.v; bt/bf
    kArgumentConst,       // push.v outer.n; push.d k; op.d.v (the result pushed)
};

// A chain's view of the locals object: cells of small ids found once (the
// fast paths change no variable map, and nothing else runs meanwhile).
class Locals {
public:
    explicit Locals(VXObjectBase* locals) : m_locals(locals) {}
    // The cell of a local, null when there is none.
    RValue* Cell(int id) {
        if (!m_locals) return nullptr;
        if (id >= kCached) return VMVarCell(m_locals, id);
        if (!(m_found & (1u << id))) {
            m_cells[id] = VMVarCell(m_locals, id);
            m_found |= 1u << id;
        }
        return m_cells[id];
    }
    // A local holding a real.
    const RValue* Real(int id) {
        const RValue* cell = Cell(id);
        return cell && cell->kind == VALUE_REAL ? cell : nullptr;
    }
    // A local a real may be written over in place (DoPopLocalVariable's fast
    // path): set and holding nothing managed.
    RValue* Plain(int id) {
        RValue* cell = Cell(id);
        return cell && !KIND_IS_MANAGED_OR_PTR(cell->kind) && KindOf(cell) != VALUE_UNSET ? cell : nullptr;
    }

private:
    static constexpr int kCached = 8;
    VXObjectBase* m_locals;
    uint32_t m_found = 0;  // bit per id whose cell was looked up
    RValue* m_cells[kCached];
};

// An argument of the current function that holds a real (DoPush's argument
// fast path, then the family's real test).
inline const RValue* RealArgument(int n) {
    if (n >= g_ArgumentCount || !Argument) return nullptr;
    return Argument[n].kind == VALUE_REAL ? &Argument[n] : nullptr;
}

// One run's fast path; false when it does not apply. `offs` and `index` move
// to the instruction after the run, or to a taken branch's target.
[[gnu::always_inline]] inline bool RunAt(const VMFusedRun& r, Locals& locals, uint8_t*& sp, int& offs, int& index) {
    switch (r.kind) {
    case kLocalLocalStore: {
        const RValue* a = locals.Real(r.a);
        const RValue* b = a ? locals.Real(r.b) : nullptr;
        RValue* c = b ? locals.Plain(r.c) : nullptr;
        if (!c) return false;
        c->val = VMArith(r.op, a->val, b->val);
        c->kind = VALUE_REAL;
        break;
    }
    case kLocalConstStore: {
        const RValue* a = locals.Real(r.a);
        RValue* c = a ? locals.Plain(r.c) : nullptr;
        if (!c) return false;
        c->val = VMArith(r.op, a->val, r.k);
        c->kind = VALUE_REAL;
        break;
    }
    case kLocalConstBranch:
    case kArgumentConstBranch: {
        const RValue* a = r.kind == kLocalConstBranch ? locals.Real(r.a) : RealArgument(r.a);
        if (!a) return false;
        const double d = a->val - r.k;
        if (std::isnan(d)) return false;
        if (VMHolds(r.compare, d, g_KVLMathEpsilon) == r.onTrue) {
            offs = r.target;
            index = r.targetIndex;
            return true;
        }
        break;
    }
    case kArgumentConst: {
        const RValue* a = RealArgument(r.a);
        if (!a) return false;
        sp -= 16;
        *VMValue(sp) = RealRValue(VMArith(r.op, a->val, r.k));
        break;
    }
    default:
        return false;
    }
    offs = r.next;
    index = r.nextIndex;
    return true;
}

// Whether the chain stopped at a script call it makes itself (F4).
inline bool AtScriptCall(const VMTables& t, int index) {
    return t.fusedRun[size_t(index)] < 0 && t.handlers[size_t(index)] == DoCallKVL;
}

// Hands the instruction at `index` (at `offs`) to the loop.
inline uint8_t* Stop(VMExec* exec, uint8_t* sp, int offs, int index) {
    exec->offs = offs;
    exec->nextIndex = index;
    return sp;
}

// Makes the script call at `index` and goes on with the runs of the
// function then running, as long as calls follow (F4). Apart from the
// handler, so that the chains of runs alone stay as lean as they were.
[[gnu::noinline]] uint8_t* ChainCalls(uint8_t* sp, VMExec* exec, int offs, int index) {
    for (;;) {
        // As the loop would run it: the call's own position first.
        const VMTables* t = exec->pTables;
        uint8_t* at = t->code + offs;
        exec->lastOffs = offs;
        exec->offs = t->starts[size_t(index + 1)];
        exec->nextIndex = index + 1;
        sp = DoCallKVL(VMRead<uint32_t>(at), sp, at + 4, exec);
        if (g_fDoExceptionUnwind || exec->errorEnded) return sp;
        t = exec->pTables;
        // The offset from the tables: offs and nextIndex were just stored
        // apart, and one wide load of both would wait for them.
        index = exec->nextIndex;
        offs = t->starts[size_t(index)];
        const int32_t* const runOf = t->fusedRun.data();
        const VMFusedRun* const runs = t->runs.data();
        Locals locals(exec->pLocals);
        while (runOf[index] >= 0 && RunAt(runs[runOf[index]], locals, sp, offs, index)) {
        }
        if (!AtScriptCall(*t, index)) return Stop(exec, sp, offs, index);
    }
}

// The release loop's handler at the start of every fused run (F2).
VM_HANDLER(DoFused) {
    const VMTables& t = *exec->pTables;
    // Read once: the fast paths store only into locals' cells.
    const int32_t* const runOf = t.fusedRun.data();
    const VMFusedRun* const runs = t.runs.data();
    Locals locals(exec->pLocals);
    int offs = exec->lastOffs;
    int index = exec->nextIndex - 1;
    if (!RunAt(runs[runOf[index]], locals, sp, offs, index)) return t.handlers[size_t(index)](op, sp, operand, exec);
    while (runOf[index] >= 0 && RunAt(runs[runOf[index]], locals, sp, offs, index)) {
    }
    if (AtScriptCall(t, index)) return ChainCalls(sp, exec, offs, index);
    // The run at `index` goes through the loop (its plain handler or again here).
    return Stop(exec, sp, offs, index);
}

}  // namespace

namespace {

// ---- Matching ------------------------------------------------------------------------

struct Run {
    const VMTables& t;
    int i;
    uint32_t Word(int k) const { return VMRead<uint32_t>(t.code + t.starts[size_t(i + k)]); }
    uint32_t Operand(int k) const { return VMRead<uint32_t>(t.code + t.starts[size_t(i + k)] + 4); }
    bool Proved(int n) const {
        if (i + n > t.count) return false;
        for (int k = 0; k < n; ++k)
            if (!t.handlers[size_t(i + k)]) return false;
        return true;
    }
    int Length(int k) const { return t.starts[size_t(i + k + 1)] - t.starts[size_t(i + k)]; }
    bool Is(int k, VMHandler h, int length) const { return t.handlers[size_t(i + k)] == h && Length(k) == length; }
};

bool IsLocalPush(const Run& r, int k) { return r.Is(k, DoPushLocal, kVarLength); }
// push.v outer.n as DoPush's argument fast path reads it.
bool IsArgumentPush(const Run& r, int k) {
    const uint32_t w = r.Word(k), vw = r.Operand(k);
    return r.Is(k, DoPush, kVarLength) && VMType1(w) == VMT_VAR && (w & 0xFFFF) == 0xFFF3 &&
           (vw & 0xF0000000u) == 0xA0000000u && (vw & 0x7FFFF00u) == 0;
}
bool IsRealPush(const Run& r, int k) { return r.Is(k, DoPush, kRealLength) && VMType1(r.Word(k)) == VMT_REAL; }
bool Length4(const Run& r, int k) { return r.Length(k) == 4; }
// A family member of real arithmetic over the operand types (right, left).
bool IsArith(const Run& r, int k, uint32_t types) {
    const uint32_t w = r.Word(k);
    const int op = VMOpcode(w);
    return (op == OP_ADD || op == OP_SUB || op == OP_MUL || op == OP_DIV) && Length4(r, k) && ((w >> 16) & 0xFF) == types;
}
bool IsCompareBranch(const Run& r, int k) {
    const uint32_t w = r.Word(k);
    const int branch = VMOpcode(r.Word(k + 1));
    return VMOpcode(w) == OP_SET && Length4(r, k) && ((w >> 16) & 0xFF) == 0x50 && Length4(r, k + 1) &&
           (branch == OP_BT || branch == OP_BF);
}
// pop.v.v local.c without an index or a popped target.
bool IsLocalStore(const Run& r, int k) {
    return r.Is(k, DoPopLocalVariable, kVarLength) && (r.Operand(k) & 0xA0000000u) == 0xA0000000u;
}

uint8_t KindOfRun(const Run& r) {
    if (r.Proved(4) && IsLocalPush(r, 0)) {
        if (IsLocalPush(r, 1) && IsArith(r, 2, 0x55) && IsLocalStore(r, 3)) return kLocalLocalStore;
        if (IsRealPush(r, 1) && IsArith(r, 2, 0x50) && IsLocalStore(r, 3)) return kLocalConstStore;
        if (IsRealPush(r, 1) && IsCompareBranch(r, 2)) return kLocalConstBranch;
    }
    if (r.Proved(4) && IsArgumentPush(r, 0) && IsRealPush(r, 1) && IsCompareBranch(r, 2)) return kArgumentConstBranch;
    if (r.Proved(3) && IsArgumentPush(r, 0) && IsRealPush(r, 1) && IsArith(r, 2, 0x50)) return kArgumentConst;
    return kNone;
}

int VarId(uint32_t varWord) { return int(varWord & 0x7FFFFFFu); }

// The run's operands, decoded once.
VMFusedRun Decode(const Run& r, uint8_t kind) {
    VMFusedRun f{};
    f.kind = kind;
    const bool argument = kind == kArgumentConstBranch || kind == kArgumentConst;
    f.a = argument ? int(r.Operand(0) & 0xFF) : VarId(r.Operand(0));
    const int length = kind == kArgumentConst ? 3 : 4;
    f.nextIndex = r.i + length;
    f.next = r.t.starts[size_t(f.nextIndex)];
    if (kind == kLocalLocalStore) f.b = VarId(r.Operand(1));
    else f.k = VMRead<double>(r.t.code + r.t.starts[size_t(r.i + 1)] + 4);
    if (kind == kLocalLocalStore || kind == kLocalConstStore) f.c = VarId(r.Operand(3));
    if (kind == kLocalConstBranch || kind == kArgumentConstBranch) {
        const uint32_t set = r.Word(2), branch = r.Word(3);
        f.compare = uint8_t((set >> 8) & 0xF);
        f.onTrue = VMOpcode(branch) == OP_BT;
        f.target = r.t.starts[size_t(r.i + 3)] + VMBranchBytes(branch);
        f.targetIndex = r.t.offsetToIndex[size_t(f.target >> 2)];
    } else {
        f.op = uint8_t(VMOpcode(r.Word(2)));
    }
    return f;
}

// A proved ret.v whose stack holds the returned variable and nothing else.
bool ReturnsVariableAlone(const VMTables& t, int i) {
    if (t.handlers[size_t(i)] != DoRet) return false;
    const uint32_t w = VMRead<uint32_t>(t.code + t.starts[size_t(i)]);
    const int node = t.state[size_t(i)];
    if (int((w >> 16) & 0xFF) != VMT_VAR || node <= 0) return false;
    const VMStackNode& top = t.nodes[size_t(node)];
    return top.type == VMT_VAR && top.below == 0;
}

}  // namespace

void VM_Fuse(VMTables& t) {
    // In place: buffers and runs hold the handler table's address.
    t.runs.clear();
    for (int i = 0; i < t.count; ++i) {
        const uint8_t kind = t.handlers[size_t(i)] ? KindOfRun(Run{t, i}) : uint8_t(kNone);
        t.fusedRun[size_t(i)] = kind != kNone ? int32_t(t.runs.size()) : -1;
        if (kind != kNone) t.runs.push_back(Decode(Run{t, i}, kind));
        t.fused[size_t(i)] = kind != kNone ? DoFused : ReturnsVariableAlone(t, i) ? DoRetVariable : t.handlers[size_t(i)];
    }
}
