// The proof of an area's bytecode (M2): decoding into whole instructions and
// the typed stack of every reachable instruction.
#include <cstdio>

#include "runtime/core/memory_manager.h"

#include "runtime/game/builtin_variables.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/vm/vm_internal.h"

// Turns an area's bytecode into tables the interpreter can run from, and proves what lies on its
// stack at each reachable instruction. VM_Decode comes first: it splits the code into instructions
// and resets the per-instruction tables. VM_Prove then follows the control flow from a start
// instruction, simulates pushes and pops by type, and picks a handler for each instruction it
// accepts. Abstract stacks are node indexes into t.nodes, where a node links to the entry below
// it, so paths share their common lower part. VM_NodeAt and the two release functions use that
// proven state later, to find and free what the real stack holds at a given point.
std::vector<std::string_view> g_VMStrings;
std::vector<std::string> g_ppDebugPatchStrings;


namespace {

// Entries that are plain bits of 4 or 8 bytes, the string holder, the value
// and the with-record are four classes that never stand in for each other.
int ClassOf(int type) {
    // The two remembered targets count as ordinary 4-byte entries, so a constant -9 can still be
    // popped as an int. Float, int and bool may likewise replace each other, while a string and a
    // long may not, although both are plain types.
    switch (type) {
    case VMT_FLOAT:
    case VMT_INT:
    case VMT_BOOL:
    case VMA_TARGET9:
    case VMA_TARGET10:
        return 4;
    case VMT_REAL:
    case VMT_LONG:
        return 8;
    case VMT_STRING:
        return 6;
    case VMT_VAR:
        return 5;
    case VMA_WITH:
        return 9;
    default:
        return -1;
    }
}

bool IsValueType(int type) { return type >= 0 && type <= 6; }

// Type of a pushed 32-bit constant: the targets -9 and -10 are remembered.
int ConstantType(int32_t v) { return v == -9 ? int(VMA_TARGET9) : v == -10 ? int(VMA_TARGET10) : int(VMT_INT); }

// Simulates one instruction's effect on the abstract stack. It starts from the node proven for
// that instruction and moves `node` as entries come and go. Faults are only recorded here;
// VM_Prove turns them into a failure after its switch, so the cases need not test every pop.
struct Prover {
    VMTables& t;
    int node = 0;
    const char* fault = nullptr;

    int Push(int type) {
        // Depth counts bytes from the frame's base up to and including this entry. Pushing a
        // 4-byte int on an entry at depth 16 gives 20, and a value on top of that would end at 36,
        // which the check below refuses.
        const int depth = t.nodes[size_t(node)].depth + VMAbstractSize(type);
        // Values are read in place: each starts on an 8-byte boundary (the
        // frame is aligned; 4-byte entries below one would break it).
        if (type == VMT_VAR && (depth & 7) && !fault) fault = "value entry not on an 8-byte boundary";
        // Nodes are only appended, and a pop merely follows `below`. An index stored in t.state or
        // tryStates therefore keeps describing the same stack, even when the vector reallocates.
        t.nodes.push_back({uint8_t(type), node, depth});
        node = int(t.nodes.size() - 1);
        if (depth > t.maxDepth) t.maxDepth = depth;
        return node;
    }
    int Top() const { return node == 0 ? -1 : t.nodes[size_t(node)].type; }
    // Pops an entry of the class of `type`; returns the entry's own type.
    int Pop(int type) {
        if (node == 0) {
            fault = "pop below the frame";
            return -1;
        }
        const int have = t.nodes[size_t(node)].type;
        if (ClassOf(have) != ClassOf(type)) {
            fault = "stack entry of another type";
            return -1;
        }
        node = t.nodes[size_t(node)].below;
        // The entry's own type is returned rather than the requested one, because the caller may
        // need to learn that a popped int was the constant -9 or -10.
        return have;
    }
    bool Peek(int type) {
        if (node == 0 || ClassOf(t.nodes[size_t(node)].type) != ClassOf(type)) {
            fault = "stack entry of another type";
            return false;
        }
        return true;
    }
    // Pops whole entries making exactly `bytes`, top first into `out`.
    bool PopBytes(int bytes, std::vector<uint8_t>& out, bool rawOnly) {
        // The count has to land exactly on an entry boundary. Asking for 4 bytes when the top
        // entry has 8 leaves -4, which ends the loop and is reported as a split entry.
        while (bytes > 0) {
            if (node == 0) {
                fault = "pop below the frame";
                return false;
            }
            const VMStackNode& n = t.nodes[size_t(node)];
            // With rawOnly set, the bytes are dropped with no release, so the three types that
            // VM_ReleaseDown has to free are refused.
            if (rawOnly && (n.type == VMT_VAR || n.type == VMT_STRING || n.type == VMA_WITH)) {
                fault = "dropped entry holds a value";
                return false;
            }
            bytes -= VMAbstractSize(n.type);
            out.push_back(n.type);
            node = n.below;
        }
        if (bytes < 0) fault = "entries split";
        return bytes == 0;
    }
    // Pushes entries popped by PopBytes back (bottom first).
    void PushBack(const std::vector<uint8_t>& entries) {
        // PopBytes lists the top entry first, so walking the list backwards restores the old
        // order. Going through Push recomputes the depths and checks value alignment again at the
        // new position.
        for (size_t i = entries.size(); i-- > 0;) Push(entries[i]);
    }
};

bool SameStack(const VMTables& t, int a, int b) {
    // Equal indexes end the walk at once, since everything below a shared node is shared too.
    // Reaching the root on one side only means that the stacks differ in height.
    while (a != b) {
        if (a <= 0 || b <= 0) return false;
        const VMStackNode& x = t.nodes[size_t(a)];
        const VMStackNode& y = t.nodes[size_t(b)];
        if (x.depth != y.depth || ClassOf(x.type) != ClassOf(y.type)) return false;
        // Class equality is not enough for the targets: -9 and -10 decide how many more entries a
        // variable access pops. Code after a join must not depend on which path led there, so
        // these have to match exactly.
        if ((x.type == VMA_TARGET9 || x.type == VMA_TARGET10 || y.type == VMA_TARGET9 || y.type == VMA_TARGET10) &&
            x.type != y.type)
            return false;
        a = x.below;
        b = y.below;
    }
    return true;
}

bool Fail(VMTables& t, int offs, const char* text) {
    // Only the first failure is kept, so a later one cannot hide the original text and offset. The
    // false result lets callers fail and return in one statement.
    if (t.ok) {
        t.ok = false;
        t.error = text;
        t.errorOffset = offs;
    }
    return false;
}

int IndexOfOffset(const VMTables& t, int64_t offs) {
    if (offs < 0 || offs > t.size || (offs & 3)) return -1;
    // The end of the code counts as a valid position with index t.count, so a branch may leave by
    // jumping just past the last instruction. An offset that falls on an operand word yields -1.
    if (offs == t.size) return t.count;
    return t.offsetToIndex[size_t(offs >> 2)];
}

bool IsTryHook(int function) {
    // The range test must come first, because script numbers also arrive here and lie outside the
    // built-in table.
    return function >= 0 && function < the_numb && the_functions[function].f_routine == F_JSTryHook;
}

// Target of a variable access: the immediate, or the type of the popped one.
struct VarTarget {
    bool immediate;
    int value;  // immediate target, or -9/-10 for a known popped one, 0 otherwise
    bool dynamic;  // popped target of unknown value
};

}  // namespace

bool VM_Decode(VMTables& t) {
    const int words = t.size / 4;
    // There is one slot per word plus one for the end. Words that start no instruction keep -1.
    // For lengths of 4 and 8 bytes, starts becomes 0, 4, 12 and offsetToIndex becomes 0, 1, -1, 2.
    t.offsetToIndex.assign(size_t(words) + 1, -1);
    t.starts.clear();
    if (t.size < 0 || (t.size & 3)) return Fail(t, 0, "size is not whole words");
    int offs = 0;
    while (offs < t.size) {
        const uint32_t w = VMRead<uint32_t>(t.code + offs);
        const int length = VMInstructionLength(w);
        if (offs + length > t.size) return Fail(t, offs, "instruction runs past the end");
        t.offsetToIndex[size_t(offs >> 2)] = int32_t(t.starts.size());
        t.starts.push_back(offs);
        offs += length;
    }
    t.count = int(t.starts.size());
    // The extra start makes the end addressable like an instruction, which is why the tables below
    // have count + 1 slots.
    t.starts.push_back(t.size);
    t.offsetToIndex[size_t(words)] = t.count;
    t.handlers.assign(size_t(t.count) + 1, nullptr);
    t.fused.assign(size_t(t.count) + 1, nullptr);
    t.fusedRun.assign(size_t(t.count) + 1, -1);
    t.runs.clear();
    // -1 marks an instruction no proof has reached; any other number is the node of the stack on
    // entry to it.
    t.state.assign(size_t(t.count) + 1, -1);
    t.nodes.clear();
    // Node 0 is the empty frame. Pops and walks stop at it, so it has to be the first node added.
    t.nodes.push_back({VMA_ROOT, -1, 0});
    return true;
}

int VM_NodeAt(VMTables& t, int offs) {
    // Gives -1 both for an offset that starts no instruction and for one that no successful proof
    // has reached.
    const int i = IndexOfOffset(t, offs);
    return i < 0 ? -1 : t.state[size_t(i)];
}

// Works through a list of instructions whose entry stack is known. It can be called again with
// another start on the same tables: earlier results stay, and the new paths have to agree with
// them where they meet.
bool VM_Prove(VMTables& t, int startIndex, int startNode) {
    std::vector<int> work, reached;
    // A failed proof takes back what it reached: no instruction stays
    // reachable without its handler.
    struct Rollback {
        VMTables& t;
        std::vector<int>& reached;
        bool done = false;
        ~Rollback() {
            if (done) return;
            // Only this run's instructions are taken back; those proven by earlier calls keep
            // their state and handler.
            for (int i : reached) {
                t.state[size_t(i)] = -1;
                t.handlers[size_t(i)] = nullptr;
            }
        }
    } rollback{t, reached};
    auto reach = [&](int index, int node, int from) -> bool {
        if (index < 0) return Fail(t, from, "branch target is not an instruction start");
        int32_t& s = t.state[size_t(index)];
        // The first arrival fixes the entry stack and queues the instruction, so each is simulated
        // once and loops in the code terminate. Later arrivals are only compared with it. The end
        // of the code gets a state but is not queued, as there is nothing to decode there.
        if (s < 0) {
            s = node;
            reached.push_back(index);
            if (index < t.count) work.push_back(index);
            return true;
        }
        if (!SameStack(t, s, node)) return Fail(t, index < t.count ? t.starts[size_t(index)] : t.size,
                                                "stack differs where paths meet");
        return true;
    };
    if (!reach(startIndex, startNode, 0)) return false;

    while (!work.empty()) {
        const int i = work.back();
        work.pop_back();
        const int offs = t.starts[size_t(i)];
        const uint32_t w = VMRead<uint32_t>(t.code + offs);
        const uint8_t* operandAt = t.code + offs + 4;
        const bool hasOperand = (w & VM_OPERAND_BIT) != 0;
        // Only the first four operand bytes are needed, for int constants, string numbers,
        // variable words and function numbers. Wider constants matter here by type alone.
        const uint32_t operand = hasOperand && g_paramSize[VMType1(w)] >= 4 ? VMRead<uint32_t>(operandAt) : 0;
        const int t1 = VMType1(w), t2 = VMType2(w);
        const int op = VMOpcode(w);
        Prover p{t, t.state[size_t(i)]};
        bool falls = true;
        int64_t branch = -1;  // offset of a branch target
        VMHandler handler = g_instructions[op];
        const char* refuse = nullptr;

        // Pops of a variable access (reads and stores) as its word says.
        auto varTarget = [&](uint32_t vw, bool store) -> VarTarget {
            // A clear bit 31 means an index lies on top of the stack; for reads, bit 28 asks for
            // one as well. A clear bit 29 means the target follows on the stack. A read word of
            // 0x80000000 thus pops a target but no index, and 0xA0000000 pops neither.
            const bool index = store ? !(vw & 0x80000000u) : (!(vw & 0x80000000u) || (vw & 0x10000000u));
            if (index) p.Pop(VMT_INT);
            VarTarget target{true, VMImm(w), false};
            if (!(vw & 0x20000000u)) {
                const int type = p.Pop(VMT_INT);
                // The target is known only if it was pushed as a constant and still carries its
                // remembered type. Otherwise the number of further pops cannot be settled here,
                // and `dynamic` makes the caller choose a handler made for that case.
                target = {false, type == VMA_TARGET9 ? -9 : type == VMA_TARGET10 ? -10 : 0,
                          type != VMA_TARGET9 && type != VMA_TARGET10};
            }
            if (target.value == -9) p.Pop(VMT_VAR);
            if (target.value == -10) {
                p.Pop(VMT_VAR);
                p.Pop(VMT_VAR);
            }
            return target;
        };

        switch (op) {
        case OP_PUSH:
            if (t1 <= VMT_BOOL) {
                if (!hasOperand) refuse = "constant without operand";
                // A refusal does not leave the case at once. The simulated push is harmless,
                // because `refuse` is tested before any result is stored.
                p.Push(t1 == VMT_INT ? ConstantType(int32_t(operand)) : t1);
            } else if (t1 == VMT_SPECIAL) {
                p.Push(ConstantType(VMImm(w)));
            } else if (t1 == VMT_STRING || t1 == VMT_PATCH_STRING) {
                if (!hasOperand) refuse = "string without operand";
                else if (t1 == VMT_STRING && operand >= g_VMStrings.size()) refuse = "string number outside the table";
                p.Push(VMT_STRING);
            } else if (t1 == VMT_VAR) {
                if (!hasOperand) refuse = "variable without operand";
                const VarTarget target = varTarget(operand, false);
                if (target.dynamic) handler = DoPushDynTarget;
                p.Push(VMT_VAR);
            } else {
                refuse = "push of an unknown type";
            }
            break;
        case OP_PUSHLOC:
        case OP_PUSHGLB:
        case OP_PUSHBLTN:
            if (!hasOperand || t1 != VMT_VAR) refuse = "variable push without a variable operand";
            else if (op == OP_PUSHBLTN && int(operand & 0x7FFFFFFu) >= builtin_numb)
                refuse = "built-in variable number outside the table";
            p.Push(VMT_VAR);
            break;
        case OP_PUSHI:
            p.Push(ConstantType(VMImm(w)));
            break;
        case OP_POP: {
            if (t1 == VMT_SPECIAL) {
                // Both counts are signed bytes in units of 4 bytes: a low byte of 4 lifts 16
                // bytes. The entry on top is slid beneath those bytes, and then `drop` bytes are
                // removed from the new top.
                const int n = 4 * int8_t(w & 0xFF), drop = 4 * int8_t((w >> 8) & 0xFF);
                if (!IsValueType(t2) || n < 0 || drop < 0) {
                    refuse = "reorder form out of range";
                    break;
                }
                const int moved = p.Pop(t2);
                std::vector<uint8_t> over, dropped;
                if (moved >= 0 && p.PopBytes(n, over, false)) {
                    p.Push(moved);
                    p.PushBack(over);
                    p.PopBytes(drop, dropped, true);
                }
                break;
            }
            if (t1 != VMT_VAR && t1 != VMT_INT) {
                refuse = "store of an unknown form";
                break;
            }
            // Types 8 and 9 are store forms that take no value from the stack; form 8 pushes a
            // result instead.
            const bool hasValue = t2 == VMT_REAL || t2 == VMT_INT || t2 == VMT_LONG || t2 == VMT_BOOL ||
                                  t2 == VMT_VAR || t2 == VMT_STRING;
            if (!hasValue && t2 != 8 && t2 != 9) {
                refuse = "store of an unknown value type";
                break;
            }
            // Without its variable word a store's id is -1: a local has no
            // cell for it (the delete form only asks and is answered). The
            // stack-top and member targets take their container (and key)
            // from the stack only as the word says: without it the handler
            // would have none.
            if (!hasOperand && VMImm(w) == -7 && t2 != 8) {
                refuse = "store to a local without its variable word";
                break;
            }
            if (!hasOperand && (VMImm(w) == -9 || VMImm(w) == -10)) {
                refuse = "store to a stack-top or member target without its variable word";
                break;
            }
            // The first type decides where the value lies: above the index and target for int,
            // below them for var. Popping in the wrong order would test entries against the wrong
            // types.
            if (hasValue && t1 == VMT_INT) p.Pop(t2);
            VarTarget target{true, VMImm(w), false};
            if (hasOperand) target = varTarget(operand, true);
            if (hasValue && t1 == VMT_VAR) p.Pop(t2);
            if (target.dynamic) handler = DoPopDynTarget;
            if (t2 == 8) p.Push(VMT_VAR);
            // Here 0xFFF9 is -7 as a signed 16-bit number, the target of locals, and 0x55 is the
            // pair of value types. The check comes last, so it overrides the handlers chosen
            // above.
            if ((w & 0x40FFFFFFu) == 0x4055FFF9u) handler = DoPopLocalVariable;
            break;
        }
        case OP_DUP:
            if (w & 0x8000u) {
                // This form swaps two neighbouring groups of entries. With low bits 0x8802 and
                // var, a is 2 and b is 1: the top two values (32 bytes) go beneath the third. The
                // special form takes the b group from the top instead.
                const int a = int(w & 0x7FF), b = int((w >> 11) & 0xF);
                const int unit = t1 == VMT_INT ? 4 : (t1 == VMT_VAR || t1 == VMT_SPECIAL) ? 16 : 0;
                if (unit == 0) break;  // the handler raises its error
                std::vector<uint8_t> top, below;
                if (t1 == VMT_SPECIAL) {
                    if (p.PopBytes(b * unit, top, false) && p.PopBytes(a * unit, below, false)) {
                        p.PushBack(top);
                        p.PushBack(below);
                    }
                } else if (p.PopBytes(a * unit, top, false) && p.PopBytes(b * unit, below, false)) {
                    p.PushBack(top);
                    p.PushBack(below);
                }
            } else if (IsValueType(t1)) {
                // The count is stored less one, so 1 copies two entries and turns x, y into x, y,
                // x, y. The popped types are pushed back as they were, so a copied -9 is still
                // known as a target.
                const int n = int(w & 0x7FFF) + 1;
                std::vector<uint8_t> entries;
                for (int k = 0; k < n && !p.fault; ++k) entries.push_back(uint8_t(p.Pop(t1)));
                if (!p.fault) {
                    p.PushBack(entries);
                    p.PushBack(entries);
                }
            }
            break;
        case OP_CONV:
            if (!IsValueType(t1) || !IsValueType(t2)) {
                refuse = "conversion of an unknown type";
                break;
            }
            p.Pop(t1);
            // The declared type is pushed, so a remembered target becomes a plain int even when
            // int is converted to int.
            p.Push(t2);
            if (((w >> 16) & 0xFF) == 0x52 && ((w >> 8) & 0xF) == 0) handler = DoConvIntToVariable;
            break;
        case OP_MUL:
        case OP_DIV:
        case OP_REM:
        case OP_MOD:
        case OP_ADD:
        case OP_SUB:
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_SHL:
        case OP_SHR: {
            if (!IsValueType(t1) || !IsValueType(t2)) {
                refuse = "operands of an unknown type";
                break;
            }
            // A var on either side makes the result a var; other pairs are looked up per
            // instruction. Type 1 is the top entry and type 2 the one below, hence the order of
            // the pops.
            const int result = (t1 == VMT_VAR || t2 == VMT_VAR) ? VMT_VAR : VMFamilyResult(op, t2, t1);
            if (result < 0) {
                refuse = "operand pair outside the instruction's table";
                break;
            }
            p.Pop(t1);
            p.Pop(t2);
            p.Push(result);
            break;
        }
        case OP_NEG:
        case OP_NOT:
            if (!IsValueType(t1)) {
                refuse = "operand of an unknown type";
                break;
            }
            p.Pop(t1);
            p.Push(t1 == VMT_STRING ? VMT_REAL : t1);
            break;
        case OP_SET: {
            const int kind = int((w >> 8) & 0xF);
            if (kind < 1 || kind > 6 || !IsValueType(t1) || !IsValueType(t2)) {
                refuse = "comparison of an unknown kind";
                break;
            }
            p.Pop(t1);
            p.Pop(t2);
            p.Push(VMT_BOOL);
            break;
        }
        case OP_B:
            falls = false;
            branch = int64_t(offs) + VMBranchBytes(w);
            break;
        case OP_BT:
        case OP_BF:
            // Int also accepts a bool, the type comparisons push, because both are in the 4-byte
            // class.
            p.Pop(VMT_INT);
            branch = int64_t(offs) + VMBranchBytes(w);
            break;
        case OP_CALL: {
            const int argc = int(w & 0xFFFF);
            if (t1 == VMT_INT) {
                if (!hasOperand) {
                    refuse = "call without a function number";
                    break;
                }
                const int32_t n = int32_t(operand);
                if (n < 0 || (n < VX_SCRIPT_INDEX_BASE && n >= the_numb)) {
                    refuse = "built-in number outside the table";
                    break;
                }
                // A built-in reads as many arguments as it declares.
                if (n < VX_SCRIPT_INDEX_BASE && argc < the_functions[n].f_argnumb) {
                    refuse = "built-in called with fewer arguments than it declares";
                    break;
                }
                if (n < VX_SCRIPT_INDEX_BASE) handler = DoCallLibrary;
                else if (n <= VX_EXTENSION_INDEX_BASE && n != 499999) handler = DoCallKVL;
                int args = argc;
                // In an indirect call the script number lies on top of the arguments and is
                // included in argc. It is popped as a 4-byte entry, and one fewer value is popped
                // after it.
                if (n == 499999) {
                    if (argc < 1) {
                        refuse = "indirect call without its script number";
                        break;
                    }
                    p.Pop(VMT_INT);
                    --args;
                }
                for (int k = 0; k < args && !p.fault; ++k) p.Pop(VMT_VAR);
                // The stack is noted after the arguments are gone and before the result is pushed,
                // which is what remains beneath the call.
                if (IsTryHook(n) && argc == 2) t.tryStates.push_back(p.node);
                p.Push(VMT_VAR);
            } else if (t1 == VMT_VAR) {
                p.Pop(VMT_VAR);
                p.Pop(VMT_VAR);
                for (int k = 0; k < argc && !p.fault; ++k) p.Pop(VMT_VAR);
                p.Push(VMT_VAR);
            } else {
                refuse = "call of an unknown form";
            }
            break;
        }
        case OP_PUSHENV:
            if (w & 0x00800000u) {
                p.Pop(VMT_VAR);
            } else {
                const int type = p.Pop(VMT_INT);
                // Target -9 takes one more value from the stack. For -10 the table's handler
                // stays, and any other target gets the dynamic handler.
                if (type == VMA_TARGET9) p.Pop(VMT_VAR);
                else if (type != VMA_TARGET10) handler = DoPushEnvDynTarget;
            }
            p.Push(VMA_WITH);
            // Bit 23 selects the form popped above, so it is masked out of the distance. Both the
            // jump and the fall-through see the with-record, which the closing instruction expects
            // to find.
            branch = int64_t(offs) + VMBranchBytes(w & 0x7FFFFFu);
            break;
        case OP_POPENV:
            if (!p.Peek(VMA_WITH)) break;
            if (((w >> 16) & 0xFF) == 0xF0) {
                p.Pop(VMA_WITH);
            } else {
                branch = int64_t(offs) + VMBranchBytes(w);
                // The two ways out have different stacks: the jump back keeps the with-record,
                // while falling through drops it. The common code below passes one node to both,
                // so the jump is settled here and `branch` is cleared.
                if (!reach(IndexOfOffset(t, branch), p.node, offs)) return false;
                branch = -1;
                p.Pop(VMA_WITH);
            }
            break;
        case OP_RET: {
            const int type = int((w >> 16) & 0xFF);
            // Larger type codes return nothing from the stack.
            if (type <= VMT_STRING) p.Pop(type);
            falls = false;
            break;
        }
        case OP_EXIT:
            falls = false;
            break;
        case OP_POPZ:
        case OP_BREAK:
            // Words below 0xFF000000 simply pop one entry. The rest are extended codes chosen by
            // their low 16 bits, and all of those go to DoBreak.
            if (w < 0xFF000000u) {
                if (IsValueType(t1)) p.Pop(t1);
                break;
            }
            switch (w & 0xFFFF) {
            case 0xFFF5:
                if (!hasOperand || g_paramSize[t1] != 4) refuse = "reference without operand";
                p.Push(VMT_VAR);
                break;
            case 0xFFF6:
                // Peek leaves the tested value in place, so the bool is pushed on top of it.
                if (p.Peek(VMT_VAR)) p.Push(VMT_BOOL);
                break;
            case 0xFFF7:
            case 0xFFF8:
            case 0xFFF9:
                break;
            case 0xFFFA:
                p.Push(VMT_BOOL);
                break;
            case 0xFFFB:
                p.Pop(VMT_INT);
                break;
            case 0xFFFC:
            case 0xFFFE:
                // The index is consumed, but the value beneath stays for the instructions that
                // follow.
                p.Pop(VMT_INT);
                p.Peek(VMT_VAR);
                break;
            case 0xFFFD:
                p.Pop(VMT_INT);
                p.Pop(VMT_VAR);
                p.Pop(VMT_VAR);
                break;
            case 0xFFFF:
                p.Peek(VMT_INT);
                break;
            default:
                refuse = "break code no handler defines";
                break;
            }
            handler = DoBreak;
            break;
        }
        if (refuse) return Fail(t, offs, refuse);
        if (p.fault) return Fail(t, offs, p.fault);
        t.handlers[size_t(i)] = handler;
        // The opcode test catches targets before the start of the code. A branch at offset 8 with
        // distance -12 gives -4, which fails `branch >= 0` but must still reach the check that
        // rejects it.
        if (branch >= 0 || (op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV)) {
            if (!reach(IndexOfOffset(t, branch), p.node, offs)) return false;
        }
        // After the last instruction, i + 1 is t.count, the end slot, so running off the end is
        // accepted as a way out.
        if (falls && !reach(i + 1, p.node, offs)) return false;
    }
    // Set only once the list is empty; every earlier return leaves it false and so undoes this
    // run.
    rollback.done = true;
    VM_Fuse(t);
    return true;
}

void VM_ReleaseEntries(uint8_t* sp, const VMTables& t, int node) {
    // The stack grows downwards, so adding the node's depth to the current top gives the frame's
    // base, from which all entries are located.
    if (node > 0) VM_ReleaseDown(sp + t.nodes[size_t(node)].depth, t, node, 0);
}

void VM_ReleaseDown(uint8_t* bp, const VMTables& t, int node, int downTo) {
    // Frees from the top towards the base and stops at depth `downTo`. With two 16-byte values and
    // downTo 16, only the one at bp - 32 is released. The node must describe the real stack
    // exactly, because the types come from it alone.
    while (node > 0 && t.nodes[size_t(node)].depth > downTo) {
        const VMStackNode& n = t.nodes[size_t(node)];
        uint8_t* sp = bp - n.depth;
        if (n.type == VMT_VAR) FREE_RValue(VMValue(sp));
        else if (n.type == VMT_STRING) {
            // A string slot may hold null, which owns no reference to give up.
            if (RefString* s = VMRead<RefString*>(sp)) s->dec();
        } else if (n.type == VMA_WITH) {
            // Only a record whose first 8 bytes are -1 has a block to free, with its pointer 16
            // bytes into the record.
            if (VMRead<int64_t>(sp) == -1) KV_FREE(VMRead<void*>(sp + 16));
        }
        node = n.below;
    }
}
