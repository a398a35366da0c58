// The handler table, the data file's code entries as bytecode buffers, and
// the interpreter's place in the script layer's seams.
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_scripts.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/vm/vm_internal.h"

VMHandler g_instructions[32] = {
    DoPush,        DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,  DoDup,     DoConv,
    DoMul,         DoDiv,       DoRem,        DoMod,         DoAdd,           DoSub,  DoAnd,     DoOr,
    DoXor,         DoNeg,       DoNot,        DoShl,         DoShr,           DoSet,  DoBranch,  DoBranchTrue,
    DoBranchFalse, DoCall,      DoPushEnv,    DoPopEnv,      DoRet,           DoExit, DoPopNull, DoPopNull,
};

void VM_InstallInterpreterServices();  // vm_exec.cpp

namespace {

// The data file's string table as DoPush type 6 reads it (once per image).
void LoadStrings() {
    using namespace gamedata;
    static const uint8_t* s_loadedFrom = nullptr;
    const ImageView& im = g_GameData.image;
    if (!g_GameData.stringTable || s_loadedFrom == im.Base()) return;
    s_loadedFrom = im.Base();
    g_VMStrings.clear();
    const uint32_t n = im.Count(g_GameData.stringTable, 4);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at = im.U32(g_GameData.stringTable + 4 + 4 * i);
        const uint32_t length = im.U32(at);
        g_VMStrings.emplace_back(reinterpret_cast<const char*>(im.At(at + 4, length)), length);
    }
}

// Blocks built from the data file, proved once the load is done.
std::vector<std::pair<CCode*, int>> s_dataBlocks;

int DataEntryCount() {
    using namespace gamedata;
    if (!g_GameData.codePresent) return 0;
    // Scripts and events make their blocks before the CODE chunk's turn:
    // its entry table is found ahead.
    if (g_CodeEntries.count == 0) {
        ImageView im = g_GameData.image;
        WalkChunks(im, [&](const char* tag, uint32_t p, uint32_t size) {
            if (size && std::strcmp(tag, "CODE") == 0) g_CodeEntries = {im.Count(p, 4), p};
        });
    }
    return int(g_CodeEntries.count);
}

void BuildBytecode(CCode* code, int index) {
    std::string error;
    LoadStrings();
    if (!VM_BuildCodeFromData(code, index, &error)) {
        // Not on the list yet: the block must not look for itself there.
        code->m_detached = true;
        throw gamedata::GameDataError("CODE", 0, error);
    }
    if (code->m_pVM) s_dataBlocks.emplace_back(code, index);
}

// A block freed before its load proved it (a load that failed half-way)
// leaves the list of blocks waiting for the proof.
void FreeBytecode(VMBuffer* buffer) {
    std::erase_if(s_dataBlocks, [buffer](const std::pair<CCode*, int>& block) { return block.first->m_pVM == buffer; });
    delete buffer;
}

// Whether two buffers hold one area: the same bytes, or a copy of them (a
// data file may give each entry its own copy of the whole area).
bool SameArea(const VMBuffer* a, const VMBuffer* b) {
    return a->pCode == b->pCode || (a->size == b->size && std::memcmp(a->pCode, b->pCode, size_t(a->size)) == 0);
}

// The block that a refusal of `refused`'s area names. Entries share one area
// under the sub-functions option, and the first conversion proves the whole
// area from its start, whichever block asked: the block named is the one
// whose entry the refusing proof started from, else (the area did not
// decode, or no block enters there) the one whose code holds the offset.
std::pair<CCode*, int> RefusedBlock(const std::vector<std::pair<CCode*, int>>& blocks, std::pair<CCode*, int> refused) {
    const VMBuffer* buffer = refused.first->m_pVM;
    const int entry = buffer->VerifyEntry(), offset = buffer->VerifyOffset();
    if (entry >= 0 && refused.first->m_offset == entry) return refused;
    const std::pair<CCode*, int>* holder = nullptr;
    for (const auto& block : blocks) {
        const CCode* code = block.first;
        if (!SameArea(code->m_pVM, buffer)) continue;
        if (entry >= 0 && code->m_offset == entry) return block;
        if (code->m_offset <= offset && (!holder || code->m_offset > holder->first->m_offset)) holder = &block;
    }
    return holder ? *holder : refused;
}

bool ProveDataBlocks(std::string* error) {
    std::vector<std::pair<CCode*, int>> blocks;
    blocks.swap(s_dataBlocks);
    for (const auto& block : blocks) {
        const VMBuffer* buffer = block.first->m_pVM;
        if (VMBuffer_ProveEntry(block.first->m_pVM, block.first->m_offset)) continue;
        const auto [code, index] = RefusedBlock(blocks, block);
        char text[512];
        std::snprintf(text, sizeof text, "code entry %d (%s): bytecode refused at offset %d: %s", index,
                      code->m_pCodeName ? code->m_pCodeName : "", buffer->VerifyOffset(), buffer->VerifyError());
        *error = text;
        return false;
    }
    return true;
}

void RunBlock(CCode* code, CInstance* self, CInstance* other, RValue* result, int argc, RValue* args, int) {
    VM::Exec(code, AsObject(self), AsObject(other), result, nullptr, argc, args);
}

void RunMethod(CScriptRef* method, VXObjectBase* self, VXObjectBase* other, RValue* result, int argc, RValue* args) {
    auto* script = static_cast<gamedata::CScript*>(method->m_pScript);
    if (!script || !script->m_pCode) return;
    VM::Exec(script->m_pCode, self, other, result, nullptr, argc, args);
}

VXObjectBase* CurrentStatic() {
    return g_pCurrentExec && g_pCurrentExec->pCCode ? g_pCurrentExec->pCCode->GetStatic() : nullptr;
}

VXObjectBase* CurrentSelf() { return g_pCurrentExec ? g_pCurrentExec->pSelf : nullptr; }

bool CurrentExec(SVXErrorExec* out) {
    VMExec* e = g_pCurrentExec;
    if (!e) return false;
    out->present = true;
    out->name = e->pName;
    out->self = AsCInstance(e->pSelf);
    out->other = AsCInstance(e->pOther);
    VMDebugInfo* record = VM::DebugInfo(e->pDebugInfo, e->lastOffs);
    out->hasCode = record && e->pSource;
    if (out->hasCode) {
        out->line = VM::DebugLineNumber(record, e->pSource, nullptr);
        out->sourceLine = VM::DebugLine(record, e->pSource);
    }
    return true;
}

}  // namespace

bool VM_BuildCodeFromData(CCode* code, int index, std::string* error) {
    using namespace gamedata;
    const ImageView& im = g_GameData.image;
    const uint32_t table = g_CodeEntries.table;
    try {
        const uint32_t e = im.Slot(table, uint32_t(index), 8);
        if (!e) return true;
        const uint32_t length = im.U32(e + 4);
        uint8_t* bytes = nullptr;
        int locals = 0, args = 0;
        uint32_t start = 0;
        if (g_subFunctionsOption) {
            locals = im.U16(e + 8);
            args = im.U16(e + 10);
            const uint32_t relative = e + 12;
            bytes = im.At(uint32_t(int64_t(relative) + im.I32(relative)), length);
            start = im.U32(e + 16);
        } else {
            bytes = im.At(e + 8, length);
        }
        if (!code->m_pCodeName) code->m_pCodeName = im.Text(e);
        code->m_pVM = new VMBuffer(bytes, int(length), locals, args);
        code->m_localsCount = locals;
        code->m_argsCount = args & 0x1FFF;
        code->m_offset = int32_t(start);
        if (const uint8_t* dbg = GetDebugInfo(index)) {
            uint32_t count;
            std::memcpy(&count, dbg, 4);
            // The count is in 32-bit words (two per record).
            if (count <= (1u << 24))
                code->m_pVMDebugInfo = new VMBuffer(const_cast<uint8_t*>(dbg + 4), int(count * 4), 0, 0);
        }
        if (const char* text = GetDebugScriptText(index)) code->m_pSource = text;
    } catch (const GameDataError& e) {
        *error = e.what();
        return false;
    }
    return true;
}

void InstallVMServices() {
    VM_InstallInterpreterServices();
    g_CodeServices.bytecodeEntryCount = DataEntryCount;
    g_CodeServices.buildBytecode = BuildBytecode;
    g_CodeServices.freeBytecode = FreeBytecode;
    g_CodeServices.proveBytecode = ProveDataBlocks;
    g_CodeServices.execBytecode = RunBlock;
    g_ObjectModelServices.runScript = RunMethod;
    g_ObjectModelServices.currentCodeStatic = CurrentStatic;
    g_ObjectModelServices.currentSelf = CurrentSelf;
    g_ErrorServices.currentExec = CurrentExec;
    g_pGCAddScriptStackRoots = VM_AddStackRoots;
}
