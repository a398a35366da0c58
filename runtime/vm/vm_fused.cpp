// Fused handlers: common runs of instructions done by one handler when
// their operands are reals (a local or an argument with a real constant or
// another local, stored to a local, compared and branched on).
//
//  F1. The fused handler stands at the first instruction of each run in the
//      release loop's table only (vm_exec.cpp), as do DoFusedCall at script
//      calls and DoRetVariable at returns of a lone variable; the debugging
//      loop and the proof see the plain handlers, so breakpoints and stepping
//      stop on every instruction.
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
//      A call whose callee needs nothing more than its frame (proved, its
//      arguments passed, room on the stack, no profiler or trace) is entered
//      by the chain itself with DoCallScript's own frame code.
//  F5. A return of a lone variable from a called function is made by the
//      chain too (DoRetVariable with PerformReturn's frame code), and the
//      chain goes on in the caller, so that a recursion stays in the chain.
//  F6. From run to run the chain follows links made once (VM_Fuse): a run
//      that falls into another is followed by it in the table where it can
//      be, so that the next run's address waits for no load; each run is
//      dispatched on one code that fixes its family member, comparison and
//      branch sense, and its locals' cells are kept by the chain.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "runtime/game/game_scripts.h"
#include "runtime/debug/profiler/profiler.h"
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
    kArgumentPush,        // push.v outer.n (a value that holds nothing managed)
    kVariablesArith,      // op.v.v over two real variables
};

// fusedRun's marks of the instructions the chain makes itself (F4, F5).
constexpr int32_t kScriptCall = -2;
constexpr int32_t kVariableReturn = -3;

// The cell a chain sees for a local that has none: unset, so that neither
// a real is read from it nor one stored into it (never written).
const RValue kNoCell = [] {
    RValue v{};
    v.kind = VALUE_UNSET;
    return v;
}();

// A chain's view of the locals object: cells of small ids found once (the
// fast paths change no variable map, and nothing else runs meanwhile).
// Runs are fused only over ids below kCachedLocals (KindOfRun).
constexpr unsigned kCachedLocals = 64;
class Locals {
public:
    explicit Locals(VXObjectBase* locals) : m_locals(locals) {}
    // The cell of a local (id below kCachedLocals), kNoCell when it has none.
    [[gnu::always_inline]] RValue* Cell(int id) {
        if ((m_found >> id) & 1) [[likely]]
            return m_cells[id];
        return Find(id);
    }
    // A local holding a real.
    [[gnu::always_inline]] const RValue* Real(int id) {
        const RValue* cell = Cell(id);
        return cell->kind == VALUE_REAL ? cell : nullptr;
    }
    // A local a real may be written over in place (DoPopLocalVariable's fast
    // path): set and holding nothing managed.
    [[gnu::always_inline]] RValue* Plain(int id) {
        RValue* cell = Cell(id);
        return !KIND_IS_MANAGED_OR_PTR(cell->kind) && KindOf(cell) != VALUE_UNSET ? cell : nullptr;
    }

private:
    [[gnu::noinline]] RValue* Find(int id) {
        RValue* cell = m_locals ? VMVarCell(m_locals, id) : nullptr;
        if (!cell) cell = const_cast<RValue*>(&kNoCell);
        m_cells[id] = cell;
        m_found |= uint64_t(1) << id;
        return cell;
    }

    VXObjectBase* m_locals;
    // A bit per id whose cell was looked up (not a 32-bit word, which the
    // compiler would reload after every store of a kind).
    uint64_t m_found = 0;
    RValue* m_cells[kCachedLocals];
};

// An argument of the current function that holds a real (DoPush's argument
// fast path, then the family's real test).
inline const RValue* RealArgument(int n) {
    if (n >= g_ArgumentCount || !Argument) return nullptr;
    return Argument[n].kind == VALUE_REAL ? &Argument[n] : nullptr;
}

// What a run's fast path did: nothing (it does not apply), or it ran and
// goes on after the run or at its taken branch's target.
enum Step : uint8_t { kFail, kNext, kTaken };

// A run's dispatch code: its shape in the high bits, and in the low four
//  - for arithmetic, the family member (an index into kArithOps), plus
//    kSameLocal when the stored local is the left operand's;
//  - for comparisons, their kind 1-6, plus kOnTrue for a branch taken when
//    the comparison holds.
constexpr int kArithOps[4] = {OP_ADD, OP_SUB, OP_MUL, OP_DIV};
constexpr int kSameLocal = 4;
constexpr int kOnTrue = 8;
constexpr uint8_t Code(uint8_t kind, int sub) { return uint8_t(kind << 4 | sub); }

// One run's fast path, for the run's shape and the low bits of its code.
template <uint8_t Kind, int Sub>
[[gnu::always_inline]] inline Step Do(const VMFusedRun& r, Locals& locals, uint8_t*& sp) {
    constexpr int op = kArithOps[Sub & 3];
    if constexpr (Kind == kLocalLocalStore || Kind == kLocalConstStore) {
        const RValue* a = locals.Real(r.a);
        if (!a) return kFail;
        double right = r.k;
        if constexpr (Kind == kLocalLocalStore) {
            const RValue* b = locals.Real(r.b);
            if (!b) return kFail;
            right = b->val;
        }
        // A local that holds a real may be written over.
        RValue* c = Sub & kSameLocal ? const_cast<RValue*>(a) : locals.Plain(r.c);
        if (!c) return kFail;
        c->val = VMArith(op, a->val, right);
        c->kind = VALUE_REAL;
        return kNext;
    } else if constexpr (Kind == kLocalConstBranch || Kind == kArgumentConstBranch) {
        const RValue* a = Kind == kLocalConstBranch ? locals.Real(r.a) : RealArgument(r.a);
        if (!a) return kFail;
        const double d = a->val - r.k;
        if (std::isnan(d)) return kFail;
        return VMHolds(Sub & 7, d, g_KVLMathEpsilon) == bool(Sub & kOnTrue) ? kTaken : kNext;
    } else if constexpr (Kind == kArgumentConst) {
        const RValue* a = RealArgument(r.a);
        if (!a) return kFail;
        sp -= 16;
        *VMValue(sp) = RealRValue(VMArith(op, a->val, r.k));
        return kNext;
    } else if constexpr (Kind == kArgumentPush) {
        // DoPush's copy of an argument, for the values it copies plainly.
        if (r.a >= g_ArgumentCount || !Argument) return kFail;
        const RValue* a = &Argument[r.a];
        if (KIND_IS_MANAGED_OR_PTR(a->kind)) return kFail;
        sp -= 16;
        VMCopyHalves(sp, a);
        return kNext;
    } else {
        static_assert(Kind == kVariablesArith);
        // Family's fast path of two reals.
        if (VMRead<uint32_t>(sp + 12) != VALUE_REAL || VMRead<uint32_t>(sp + 28) != VALUE_REAL) return kFail;
        *VMValue(sp + 16) = RealRValue(VMArith(op, VMRead<double>(sp + 16), VMRead<double>(sp)));
        sp += 16;
        return kNext;
    }
}

#define VM_ARITH_CASES(K) VM_CASE(K, 0) VM_CASE(K, 1) VM_CASE(K, 2) VM_CASE(K, 3)
#define VM_STORE_CASES(K) VM_ARITH_CASES(K) VM_CASE(K, 4) VM_CASE(K, 5) VM_CASE(K, 6) VM_CASE(K, 7)
#define VM_COMPARE_KINDS(K, T) \
    VM_CASE(K, T + 1) VM_CASE(K, T + 2) VM_CASE(K, T + 3) VM_CASE(K, T + 4) VM_CASE(K, T + 5) VM_CASE(K, T + 6)
#define VM_COMPARE_CASES(K) VM_COMPARE_KINDS(K, 0) VM_COMPARE_KINDS(K, kOnTrue)
#define VM_RUN_CASES                       \
    VM_STORE_CASES(kLocalLocalStore)       \
    VM_STORE_CASES(kLocalConstStore)       \
    VM_COMPARE_CASES(kLocalConstBranch)    \
    VM_COMPARE_CASES(kArgumentConstBranch) \
    VM_ARITH_CASES(kArgumentConst)         \
    VM_CASE(kArgumentPush, 0)              \
    VM_ARITH_CASES(kVariablesArith)

// One run's fast path, dispatched on its code (one jump per run).
[[gnu::always_inline]] inline Step RunAt(const VMFusedRun& r, Locals& locals, uint8_t*& sp) {
    switch (r.code) {
#define VM_CASE(K, S)    \
    case Code(K, S): \
        return Do<K, S>(r, locals, sp);
        VM_RUN_CASES
#undef VM_CASE
    default:
        // Decode makes no other code.
        __builtin_unreachable();
    }
}

// Hands the instruction at `index` (at `offs`) to the loop.
inline uint8_t* Stop(VMExec* exec, uint8_t* sp, int offs, int index) {
    exec->offs = offs;
    exec->nextIndex = index;
    return sp;
}

// Enters the script that the call at `offs` (instruction `index`) names
// when nothing but its frame is needed (F4); false leaves everything as it
// was.
inline bool EnterScript(VMExec* exec, uint8_t*& sp, const VMTables& t, int offs, int index) {
    const uint8_t* at = t.code + offs;
    const uint32_t op = VMRead<uint32_t>(at);
    int number = VMRead<int32_t>(at + 4);
    if (number >= VX_SCRIPT_INDEX_BASE) number -= VX_SCRIPT_INDEX_BASE;
    const gamedata::CScript* script = gamedata::Script_Data(number);
    CCode* code = script ? script->m_pCode : nullptr;
    const VMBuffer* buffer = code ? code->m_pVM : nullptr;
    if (!buffer || (uint32_t(script->m_index) & 0x80000000u) || !VMBufferProved(buffer, code->m_offset)) return false;
    const int argc = int(op & 0xFFFF);
    const ptrdiff_t need = ptrdiff_t(sizeof(VMFrame)) + buffer->pTables->maxDepth + kVMStackMargin;
    if (argc < code->m_argsCount || sp - exec->pStack < need || sp > exec->pBP) return false;
    if (g_bProfile || (g_pVMTraceSwitch && *g_pVMTraceSwitch)) return false;
    exec->lastOffs = offs;
    auto* frame = reinterpret_cast<VMFrame*>(sp - sizeof(VMFrame));
    VMEnterFrame(exec, code, frame, reinterpret_cast<RValue*>(sp), argc, nullptr, t.starts[size_t(index + 1)],
                 index + 1);
    sp = exec->pBP;
    return true;
}

// Runs runs, script calls and returns of lone variables from `index` (at
// `offs`) on, through every function they enter and return to, until an
// instruction the loop must run (F2, F4, F5).
[[gnu::noinline]] uint8_t* Chain(uint8_t* sp, VMExec* exec, int offs, int index) {
    for (;;) {
        const VMTables* t = exec->pTables;
        // Read once per function: the fast paths store only into locals'
        // cells and the stack.
        const int32_t* const runOf = t->fusedRun.data();
        const VMFusedRun* const runs = t->runs.data();
        Locals locals(exec->pLocals);
        int32_t mark = runOf[index];
        if (mark >= 0) {
            // From run to run by the links VM_Fuse made (F6): the next run's
            // address waits for no load when it lies next in the table.
            const VMFusedRun* r = runs + mark;
            for (;;) {
                const Step step = RunAt(*r, locals, sp);
                if (step == kNext) [[likely]] {
                    if (r->nextAdjacent) [[likely]] {
                        ++r;
                        continue;
                    }
                    if (r->nextRun >= 0) {
                        r = runs + r->nextRun;
                        continue;
                    }
                    offs = r->next;
                    index = r->nextIndex;
                } else if (step == kTaken) {
                    if (r->targetRun >= 0) {
                        r = runs + r->targetRun;
                        continue;
                    }
                    offs = r->target;
                    index = r->targetIndex;
                } else {
                    return Stop(exec, sp, r->at, r->atIndex);
                }
                break;
            }
            mark = runOf[index];
        }
        if (mark == kScriptCall) {
            if (!EnterScript(exec, sp, *t, offs, index)) {
                // As the loop would run it: the call's own position first.
                uint8_t* at = t->code + offs;
                exec->lastOffs = offs;
                exec->offs = t->starts[size_t(index + 1)];
                exec->nextIndex = index + 1;
                sp = DoCallKVL(VMRead<uint32_t>(at), sp, at + 4, exec);
                if (g_fDoExceptionUnwind || exec->errorEnded) return sp;
            }
        } else if (mark == kVariableReturn && exec->retCount > 0) {
            // DoRetVariable: the value moves, the frame closes.
            RValue value;
            VMCopyHalves(&value, sp);
            auto* frame = reinterpret_cast<VMFrame*>(exec->pBP);
            --exec->retCount;
            const bool plain = !g_bProfile && frame->magic == VM_FRAME_MAGIC && frame->callerBuffer;
            sp = (plain ? VMLeaveFrame(exec, frame) : PerformReturn(sp + 16, exec)) - 16;
            VMCopyHalves(sp, &value);
        } else {
            return Stop(exec, sp, offs, index);
        }
        // The offset from the tables: offs and nextIndex were just stored
        // apart, and one wide load of both would wait for them.
        index = exec->nextIndex;
        offs = exec->pTables->starts[size_t(index)];
    }
}

// The release loop's handler at the start of every fused run (F2).
VM_HANDLER(DoFused) {
    const VMTables& t = *exec->pTables;
    const int index = exec->nextIndex - 1;
    const VMFusedRun& r = t.runs[size_t(t.fusedRun[size_t(index)])];
    Locals locals(exec->pLocals);
    switch (RunAt(r, locals, sp)) {
    case kNext:
        return Chain(sp, exec, r.next, r.nextIndex);
    case kTaken:
        return Chain(sp, exec, r.target, r.targetIndex);
    default:
        return t.handlers[size_t(index)](op, sp, operand, exec);
    }
}

// The release loop's handler of a script call (F4).
VM_HANDLER(DoFusedCall) {
    (void)op, (void)operand;
    return Chain(sp, exec, exec->lastOffs, exec->nextIndex - 1);
}

}  // namespace

// A return of a lone variable (F5; the outermost function ends the run).
VM_HANDLER(DoRetVariable) {
    if (exec->retCount <= 0) return DoRet(op, sp, operand, exec);
    return Chain(sp, exec, exec->lastOffs, exec->nextIndex - 1);
}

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

int VarId(uint32_t varWord) { return int(varWord & 0x7FFFFFFu); }
// A local whose cell a chain keeps (Locals).
bool Cached(const Run& r, int k) { return unsigned(VarId(r.Operand(k))) < kCachedLocals; }

bool IsLocalPush(const Run& r, int k) { return r.Is(k, DoPushLocal, kVarLength) && Cached(r, k); }
// push.v outer.n as DoPush's argument fast path reads it.
bool IsArgumentPush(const Run& r, int k) {
    if (!r.Is(k, DoPush, kVarLength)) return false;
    const uint32_t w = r.Word(k), vw = r.Operand(k);
    return VMType1(w) == VMT_VAR && (w & 0xFFFF) == 0xFFF3 && (vw & 0xF0000000u) == 0xA0000000u &&
           (vw & 0x7FFFF00u) == 0;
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
    return r.Is(k, DoPopLocalVariable, kVarLength) && (r.Operand(k) & 0xA0000000u) == 0xA0000000u && Cached(r, k);
}

uint8_t KindOfRun(const Run& r) {
    if (r.Proved(4) && IsLocalPush(r, 0)) {
        if (IsLocalPush(r, 1) && IsArith(r, 2, 0x55) && IsLocalStore(r, 3)) return kLocalLocalStore;
        if (IsRealPush(r, 1) && IsArith(r, 2, 0x50) && IsLocalStore(r, 3)) return kLocalConstStore;
        if (IsRealPush(r, 1) && IsCompareBranch(r, 2)) return kLocalConstBranch;
    }
    if (r.Proved(4) && IsArgumentPush(r, 0) && IsRealPush(r, 1) && IsCompareBranch(r, 2)) return kArgumentConstBranch;
    if (r.Proved(3) && IsArgumentPush(r, 0) && IsRealPush(r, 1) && IsArith(r, 2, 0x50)) return kArgumentConst;
    if (r.Proved(1) && IsArgumentPush(r, 0)) return kArgumentPush;
    if (r.Proved(1) && IsArith(r, 0, 0x55)) return kVariablesArith;
    return kNone;
}

// The run's operands, decoded once.
VMFusedRun Decode(const Run& r, uint8_t kind) {
    VMFusedRun f{};
    f.kind = kind;
    const bool argument = kind == kArgumentConstBranch || kind == kArgumentConst || kind == kArgumentPush;
    if (kind != kVariablesArith) f.a = argument ? int(r.Operand(0) & 0xFF) : VarId(r.Operand(0));
    const int length = kind == kArgumentConst ? 3 : kind == kArgumentPush || kind == kVariablesArith ? 1 : 4;
    f.nextIndex = r.i + length;
    f.next = r.t.starts[size_t(f.nextIndex)];
    if (kind == kLocalLocalStore) f.b = VarId(r.Operand(1));
    else if (length > 1) f.k = VMRead<double>(r.t.code + r.t.starts[size_t(r.i + 1)] + 4);
    if (kind == kLocalLocalStore || kind == kLocalConstStore) f.c = VarId(r.Operand(3));
    if (kind == kLocalConstBranch || kind == kArgumentConstBranch) {
        const uint32_t set = r.Word(2), branch = r.Word(3);
        f.compare = uint8_t((set >> 8) & 0xF);
        f.onTrue = VMOpcode(branch) == OP_BT;
        f.target = r.t.starts[size_t(r.i + 3)] + VMBranchBytes(branch);
        f.targetIndex = r.t.offsetToIndex[size_t(f.target >> 2)];
    } else if (kind == kVariablesArith) {
        f.op = uint8_t(VMOpcode(r.Word(0)));
    } else if (kind != kArgumentPush) {
        f.op = uint8_t(VMOpcode(r.Word(2)));
    }
    int sub = 0;
    if (kind == kLocalConstBranch || kind == kArgumentConstBranch) {
        sub = f.compare | (f.onTrue ? kOnTrue : 0);
    } else if (kind != kArgumentPush) {
        sub = int(std::find(std::begin(kArithOps), std::end(kArithOps), f.op) - std::begin(kArithOps));
        if ((kind == kLocalLocalStore || kind == kLocalConstStore) && f.c == f.a) sub |= kSameLocal;
    }
    f.code = Code(kind, sub);
    f.atIndex = r.i;
    f.at = r.t.starts[size_t(r.i)];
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
    std::vector<VMFusedRun> found;  // the runs in instruction order
    std::vector<int32_t> foundAt(size_t(t.count), -1);
    for (int i = 0; i < t.count; ++i) {
        const VMHandler h = t.handlers[size_t(i)];
        const uint8_t kind = h ? KindOfRun(Run{t, i}) : uint8_t(kNone);
        if (kind != kNone) {
            foundAt[size_t(i)] = int32_t(found.size());
            found.push_back(Decode(Run{t, i}, kind));
            t.fusedRun[size_t(i)] = -1;  // placed below
            t.fused[size_t(i)] = DoFused;
        } else if (h == DoCallKVL) {
            t.fusedRun[size_t(i)] = kScriptCall;
            t.fused[size_t(i)] = DoFusedCall;
        } else if (ReturnsVariableAlone(t, i)) {
            t.fusedRun[size_t(i)] = kVariableReturn;
            t.fused[size_t(i)] = DoRetVariable;
        } else {
            t.fusedRun[size_t(i)] = -1;
            t.fused[size_t(i)] = h;
        }
    }
    // The table's order (F6): a run's successor is placed right after the
    // first run found falling into it; nextRun and targetRun link the rest.
    for (int i = 0; i < t.count; ++i) {
        for (int j = i; j < t.count && foundAt[size_t(j)] >= 0 && t.fusedRun[size_t(j)] < 0;
             j = found[size_t(foundAt[size_t(j)])].nextIndex) {
            t.fusedRun[size_t(j)] = int32_t(t.runs.size());
            t.runs.push_back(found[size_t(foundAt[size_t(j)])]);
        }
    }
    for (size_t n = 0; n < t.runs.size(); ++n) {
        VMFusedRun& r = t.runs[n];
        const auto linked = [&](int index) { return std::max(t.fusedRun[size_t(index)], int32_t(-1)); };
        r.nextRun = linked(r.nextIndex);
        r.nextAdjacent = r.nextRun == int32_t(n + 1);
        r.targetRun = r.kind == kLocalConstBranch || r.kind == kArgumentConstBranch ? linked(r.targetIndex) : -1;
    }
}
