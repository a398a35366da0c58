#include "runtime/debug/debugger/debug_watches.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/debug/debugger/debug_runtime_state.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/string.h"
#include "runtime/vm/vm.h"
#include "runtime/vm/vm_internal.h"

namespace {

constexpr const char* kUnable = "Unable to evaluate";

CInstance* s_dummy = nullptr;

CInstance* Dummy() {
    if (!s_dummy) {
        s_dummy = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        if (g_fGarbageCollection) AddGlobalObject(reinterpret_cast<VXObjectBase*>(s_dummy));
    }
    return s_dummy;
}

// One compiled expression as read and patched (E1).
struct Expression {
    std::vector<uint8_t> code;  // whole words
    std::vector<std::string> strings;
    bool evaluable = true;

    uint32_t* Word(uint64_t offset) {
        if (offset % 4 != 0 || offset + 4 > code.size()) {
            evaluable = false;
            return nullptr;
        }
        return reinterpret_cast<uint32_t*>(code.data() + offset);
    }
};

// Reads the expression's parts in order; false when the request runs past
// its end. functionAtNext: break conditions patch functions at offset + 4.
bool ReadExpression(DbgReader& r, bool functionAtNext, Expression& e) {
    const uint32_t size = r.U32();
    const uint8_t* bytes = r.Bytes(size);
    if (r.Failed()) return false;
    e.code.assign(bytes, bytes + size);
    if (size == 0 || size % 4 != 0) e.evaluable = false;
    const uint32_t vars = r.U32();
    for (uint32_t v = 0; v < vars && !r.Failed(); ++v) {
        const std::string name = r.Text();
        const uint32_t refs = r.U32();
        if (r.Failed() || refs > r.Remaining() / 8) return false;
        for (uint32_t i = 0; i < refs; ++i) {
            const uint32_t type = r.U32();
            const uint32_t offset = r.U32();
            const int id = New_Code_Variable_Find(name.c_str(), EVariableType(type));
            if (id < 0 || type > 4) {
                e.evaluable = false;
                continue;
            }
            if (uint32_t* w = e.Word(uint64_t(offset) + 4)) *w = (*w & 0xF8000000u) | (uint32_t(id) & 0x07FFFFFFu);
        }
    }
    const uint32_t funcs = r.U32();
    for (uint32_t f = 0; f < funcs && !r.Failed(); ++f) {
        const std::string name = r.Text();
        const uint32_t refs = r.U32();
        if (r.Failed() || refs > r.Remaining() / 4) return false;
        int index = -1;
        const bool found = Code_Function_Find(name.c_str(), &index);
        if (!found) e.evaluable = false;
        for (uint32_t i = 0; i < refs; ++i) {
            const uint32_t offset = r.U32();
            if (!found) continue;
            if (uint32_t* w = e.Word(uint64_t(offset) + (functionAtNext ? 4 : 0))) *w = uint32_t(index);
        }
    }
    const uint32_t strings = r.U32();
    for (uint32_t s = 0; s < strings && !r.Failed(); ++s) e.strings.push_back(r.Text());
    const uint32_t stringRefs = r.U32();
    if (r.Failed() || stringRefs > r.Remaining() / 4) return false;
    for (uint32_t i = 0; i < stringRefs; ++i) {
        const uint32_t offset = r.U32();
        if (offset < 4) {
            e.evaluable = false;
            continue;
        }
        uint32_t* push = e.Word(uint64_t(offset) - 4);
        uint32_t* operand = e.Word(offset);
        if (push && operand) *push = 0xC0070000u;
    }
    return !r.Failed();
}

// An expression runs straight through: a branch back (a loop that might
// never end and would hold the game) makes it unevaluable.
bool BranchesBack(const std::vector<uint8_t>& code) {
    for (size_t at = 0; at + 4 <= code.size();) {
        uint32_t w;
        std::memcpy(&w, code.data() + at, 4);
        const int op = VMOpcode(w);
        if ((op == OP_B || op == OP_BT || op == OP_BF) && VMBranchBytes(w) <= 0) return true;
        at += size_t(VMInstructionLength(w));
    }
    return false;
}

void SetUnable(RValue* result) {
    FREE_RValue(result);
    VXCreateString(result, kUnable);
}

// Runs the patched code in the stopped code's context (E2, E3); the result
// moves into *result.
void ExecuteDebugScript(Expression& e, VMExec* context, RValue* result) {
    SetUndefined(result);
    result->kind = VALUE_UNSET;
    if (!e.evaluable || BranchesBack(e.code)) {
        SetUnable(result);
        Code_Error_Occured = true;
        return;
    }
    const bool savedSuppress = g_fSuppressErrors;
    g_fSuppressErrors = true;
    Code_Error_Occured = false;
    VXObjectBase* self = context ? context->pSelf : reinterpret_cast<VXObjectBase*>(Dummy());
    VXObjectBase* other = context ? context->pOther : reinterpret_cast<VXObjectBase*>(Dummy());
    VXObjectBase* locals = context ? context->pLocals : nullptr;
    const int argc = context ? context->argCount : 0;
    RValue* args = context ? context->pArgs : nullptr;

    auto* bytes = static_cast<uint8_t*>(KV_ALLOC(e.code.size()));
    std::memcpy(bytes, e.code.data(), e.code.size());
    // A block of its own, off the list of all blocks.
    CCode* head = nullptr;
    CCode* code = new CCode(-1, nullptr, &head);
    --g_TotalCodeBlocks;
    code->m_detached = true;
    code->m_pCodeName = "watch";
    code->m_offset = 0;
    code->m_localsCount = locals ? 0 : 16;
    code->m_pVM = new VMBuffer(bytes, int(e.code.size()), code->m_localsCount, 0);
    const int savedStep = g_DebugStepType;
    g_DebugStepType = -1;
    VMExec* savedExec = g_pCurrentExec;
    g_ppDebugPatchStrings = e.strings;
    if (code->m_pVM->convertBuffer()) {
        try {
            VM::Exec(code, self, other, result, locals, argc, args);
        } catch (...) {
            Code_Error_Occured = true;
        }
    } else {
        Code_Error_Occured = true;
    }
    g_ppDebugPatchStrings.clear();
    g_pCurrentExec = savedExec;
    g_DebugStepType = savedStep;
    delete code;
    KV_FREE(bytes);
    const bool failed = Code_Error_Occured;
    g_fSuppressErrors = savedSuppress;
    if (failed) SetUnable(result);
    Code_Error_Occured = failed;
}

}  // namespace

void Debug_FreeWatchState() { s_dummy = nullptr; }

void Debug_GetWatches(DbgReader& request, DbgWriter& reply) {
    const uint32_t n = request.U32();
    if (request.Failed()) return;
    reply.U32(n);
    VMExec* context = g_pCurrentExec;
    const bool savedError = Code_Error_Occured;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t id = request.U32();
        request.Text();  // the source, not used
        Expression e;
        if (!ReadExpression(request, false, e)) return;
        RValue result;
        ExecuteDebugScript(e, context, &result);
        reply.U32(id);
        VM::WriteRValueToBuffer(&result, reply);
        FREE_RValue(&result);
    }
    g_pCurrentExec = context;
    Code_Error_Occured = savedError;
}

double Debug_ExecuteBreakCondition(const uint8_t* bytes, int size) {
    DbgReader r(bytes, size_t(size < 0 ? 0 : size));
    VMExec* context = g_pCurrentExec;
    r.Text();
    Expression e;
    if (!ReadExpression(r, true, e)) e.evaluable = false;
    RValue result;
    ExecuteDebugScript(e, context, &result);
    const bool failed = Code_Error_Occured;
    double answer = 0;
    switch (result.kind & 0x00FFFFFFu) {
    case VALUE_REAL:
    case VALUE_BOOL:
        answer = result.val;
        break;
    case VALUE_INT32:
        answer = result.v32;
        break;
    case VALUE_INT64:
        answer = double(result.v64);
        break;
    default:
        break;
    }
    FREE_RValue(&result);
    g_pCurrentExec = context;
    Code_Error_Occured = failed;
    return answer;
}
