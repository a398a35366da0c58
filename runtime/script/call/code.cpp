// Code blocks, the code-entry table and running a block.
#include "runtime/script/call/code.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

CCode* g_pFirstCode = nullptr;
// Counts the linked blocks plus the reservations of runs that have not been made into blocks yet.
int g_TotalCodeBlocks = 0;
CCode** g_ppCodeEntries = nullptr;
// Slots allocated in g_ppCodeEntries; g_nCodeCurrEntry below is how many of them are in use.
int g_nCodeEntries = 0;
int g_nCodeCurrEntry = 0;
bool g_fVXC = false;
bool g_fCompiledToVM = false;
SVXCodeEntry* g_pKVLFuncs = nullptr;
int g_nKVLFuncs = 0;
SVXCallState g_callState;
SVXCodeServices g_CodeServices;
KV_SEAM(g_CodeServices, bytecodeEntryCount, buildBytecode, freeBytecode, proveBytecode, execBytecode);

// The collector's root list (defined by the collector; until it exists the
// objects simply stay alive).
void AddGlobalObject(VXObjectBase* obj);

bool g_ArgumentRelative = false;

namespace {

bool StartsWith(const char* text, const char* prefix) {
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Code blocks
// ---------------------------------------------------------------------------

namespace {

// The run with reservations not yet made (K5), or null.
CCodeRun* g_pPendingRun = nullptr;

}  // namespace

// Both constructors below delegate here, so every field has a value before a block is bound or
// linked. The mask clears the top bit of the index, which keeps m_codeIndex from being negative in
// the table comparisons.
CCode::CCode(Fresh, int index, int kind)
    : m_pNextCode(nullptr),
      m_codeKind(kind),
      m_flag(1),
      m_pSource(nullptr),
      m_reserved0(0),
      m_reserved1(0),
      m_value{{0}, 0, VALUE_UNSET},
      m_pVM(nullptr),
      m_pVMDebugInfo(nullptr),
      m_pText(nullptr),
      m_pCodeName(nullptr),
      m_codeIndex(int32_t(uint32_t(index) & 0x7FFFFFFFu)),
      m_pFunc(nullptr),
      m_detached(false),
      m_offset(0),
      m_localsCount(0),
      m_argsCount(0),
      m_codeFlags(0),
      m_pStatic(nullptr) {}

// The kind becomes 1, or 2 for a special block, the two kinds ExecuteIt runs. Compiled code takes
// precedence over bytecode; with neither, the block has an empty source and nothing to run.
CCode::CCode(int index, bool special) : CCode(Fresh{}, index, 1 + (special ? 1 : 0)) {
    if (g_fVXC) {
        Bind(m_codeIndex < g_nKVLFuncs ? &g_pKVLFuncs[m_codeIndex] : nullptr);
    } else if (g_CodeServices.bytecodeEntryCount && m_codeIndex < g_CodeServices.bytecodeEntryCount()) {
        if (g_CodeServices.buildBytecode) g_CodeServices.buildBytecode(this, index);
    } else {
        m_pSource = "";
    }
    // Linking comes last because LinkAt copies m_pSource to m_pText, and the branches above are
    // what set m_pSource.
    LinkAt(&g_pFirstCode);
}

// For blocks of a run: MakeNext passes the run's own link, so the block lands at the run's place
// in the list and not at the head.
CCode::CCode(int index, const SVXCodeEntry* entry, CCode** link) : CCode(Fresh{}, index, 1) {
    Bind(entry);
    LinkAt(link);
}

void CCode::LinkAt(CCode** link) {
    m_pText = m_pSource;
    m_pNextCode = *link;
    *link = this;
    ++g_TotalCodeBlocks;
}

bool CCode::ScriptShaped(const SVXCodeEntry* entry) {
    return StartsWith(entry->pName, "kvl_Script") || StartsWith(entry->pName, "kvl_GlobalScript");
}

// With compiled code present: the entry, or none past the table's end.
void CCode::Bind(const SVXCodeEntry* entry) {
    if (entry) {
        // The entry stays the table's property; the destructor does not release it.
        m_pFunc = const_cast<SVXCodeEntry*>(entry);
        m_pCodeName = entry->pName;
        // An offset of 1 tells ExecuteIt to call the entry through pScript, with result and
        // arguments, instead of pEvent. A name starting with "kvl_Script" gives 1, any name
        // without a script prefix gives 0.
        m_offset = ScriptShaped(entry) ? 1 : 0;
    }
    m_pSource = "";
}

CCode::~CCode() {
    if (!m_detached) {
        // Walks the links rather than the blocks, so removing the head needs no case of its own.
        // The count drops only if the block is found.
        for (CCode** link = &g_pFirstCode; *link; link = &(*link)->m_pNextCode) {
            if (*link == this) {
                *link = m_pNextCode;
                --g_TotalCodeBlocks;
                break;
            }
        }
        // A pending run sits right above its anchor: it now sits above what
        // followed this block.
        if (g_pPendingRun && g_pPendingRun->m_anchor == this) g_pPendingRun->m_anchor = m_pNextCode;
    }
    if (g_CodeServices.freeBytecode) {
        if (m_pVM) g_CodeServices.freeBytecode(m_pVM);
        if (m_pVMDebugInfo) g_CodeServices.freeBytecode(m_pVMDebugInfo);
    }
}

// ---------------------------------------------------------------------------
// Runs of reserved blocks
// ---------------------------------------------------------------------------

CCodeRun::~CCodeRun() { Reset(); }

bool CCodeRun::ReserveFirst(int index, const SVXCodeEntry*& entry) {
    if (m_began) return false;  // the run under way could not take it (Reserve)
    // Only blocks bound to a compiled entry can wait, since the constructor MakeNext uses calls
    // Bind and never buildBytecode.
    if (!g_fVXC && g_CodeServices.bytecodeEntryCount) return false;
    // One pending run at a time: an earlier one takes its place now.
    if (g_pPendingRun && g_pPendingRun != this) g_pPendingRun->MakeAll();
    m_began = true;
    // Marks the run's place. If A is the head now and N is linked before the run is made, the list
    // N, A becomes N, the run's blocks, A, as if they had been made at once.
    m_anchor = g_pFirstCode;
    m_vxc = g_fVXC;
    m_funcs = g_pKVLFuncs;
    m_nFuncs = g_nKVLFuncs;
    g_pPendingRun = this;
    return Reserve(index, entry);
}

// Gives back one reservation, which counts both in the run and in the global total.
void CCodeRun::Release() {
    --m_reserved;
    --g_TotalCodeBlocks;
}

void CCodeRun::MakeAll() {
    if (!m_began || m_made) return;
    // Set, and the pending pointer cleared, before any block is built, so a further call during
    // the work returns at once.
    m_made = true;
    if (g_pPendingRun == this) g_pPendingRun = nullptr;
    // The run goes right above its anchor: below every block made since.
    m_link = &g_pFirstCode;
    while (*m_link && *m_link != m_anchor) m_link = &(*m_link)->m_pNextCode;
    m_capacity = m_reserved;
    // Raw memory for the whole run, filled by placement new in MakeNext. The list points into
    // these blocks, so the storage can't be moved or grown afterwards. The minimum of one keeps
    // the size above zero when every reservation was released.
    m_storage = static_cast<CCode*>(KV_ALLOC_NOCLEAR(sizeof(CCode) * size_t(std::max(m_capacity, 1))));
    m_madeCount = 0;
    MakeBlocks();
}

CCode* CCodeRun::MakeNext(int index) {
    if (m_madeCount >= m_capacity) std::abort();  // more blocks than reservations
    // LinkAt counts the block again, so the total stays level: three reservations add three, and
    // making them leaves it there.
    --g_TotalCodeBlocks;                          // counted when reserved
    // The next block made goes above this one.
    return new (m_storage + m_madeCount++) CCode(index, EntryOf(index), m_link);
}

void CCodeRun::Reset() {
    if (g_pPendingRun == this) g_pPendingRun = nullptr;
    // Frees the memory without running any block's destructor, so by now the blocks must no longer
    // be reachable through the code list.
    KV_FREE(m_storage);
    m_storage = nullptr;
    m_anchor = nullptr;
    m_reserved = m_madeCount = m_capacity = 0;
    m_began = m_made = false;
    m_link = nullptr;
}

void Code_MakeReserved() {
    if (g_pPendingRun) g_pPendingRun->MakeAll();
}

VXObjectBase* CCode::GetStatic() {
    // Made on first request and then kept, so later calls return the same struct.
    if (!m_pStatic) m_pStatic = Code_CreateStatic();
    return m_pStatic;
}

VXObjectBase* Code_CreateStatic() {
    if (!g_VXJSStandardBuiltInObjectPrototype) Create_StandardBuiltInObjectPrototype();
    VXObjectBase* obj = VXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    obj->m_pPrototype = g_VXJSStandardBuiltInObjectPrototype;
    obj->m_pClass = "[[Method]]";
    obj->m_flags |= OBJECT_FLAG_EXTENSIBLE;
    obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
    // As a root of the collector the struct stays alive even when no script value refers to it.
    AddGlobalObject(obj);
    return obj;
}

// ---------------------------------------------------------------------------
// The code-entry table
// ---------------------------------------------------------------------------

int Code_CreateEntry(unsigned index, bool special) {
    if (g_nCodeCurrEntry >= g_nCodeEntries) {
        // The first growth takes room for the whole function table at once, later ones add half:
        // 10 slots become 15. An empty table with no functions computes 0, which the next line
        // raises to 1.
        int capacity = g_nCodeEntries == 0 && g_nKVLFuncs > 0 ? g_nKVLFuncs : (g_nCodeEntries * 3 + 1) / 2;
        if (capacity <= g_nCodeCurrEntry) capacity = g_nCodeCurrEntry + 1;
        g_ppCodeEntries = static_cast<CCode**>(KV_REALLOC(g_ppCodeEntries, sizeof(CCode*) * size_t(capacity)));
        for (int i = g_nCodeEntries; i < capacity; ++i) g_ppCodeEntries[i] = nullptr;
        g_nCodeEntries = capacity;
    }
    const bool bytecode =
        g_fCompiledToVM || (g_CodeServices.bytecodeEntryCount && g_CodeServices.bytecodeEntryCount() > 0);
    // An index of 0xFFFFFFFF asks for no block. The slot is used up all the same, so entry numbers
    // keep matching the order of the calls.
    CCode* code = (index != 0xFFFFFFFFu && (g_fVXC || bytecode)) ? new CCode(int(index), special) : nullptr;
    g_ppCodeEntries[g_nCodeCurrEntry] = code;
    return g_nCodeCurrEntry++;
}

CCode* Code_GetEntry(int i) {
    if (i < 0 || i >= g_nCodeCurrEntry) return nullptr;
    return g_ppCodeEntries[i];
}

void Code_FreeEntries() {
    // Each block takes itself off the code list as it is deleted, and deleting a null slot does
    // nothing.
    for (int i = 0; i < g_nCodeCurrEntry; ++i) delete g_ppCodeEntries[i];
    KV_FREE(g_ppCodeEntries);
    g_ppCodeEntries = nullptr;
    g_nCodeEntries = 0;
    g_nCodeCurrEntry = 0;
}

void Code_Main_SET_Argument_Relative(int value) { g_ArgumentRelative = value == 1; }
void FINALIZE_Code_Main() {}

// ---------------------------------------------------------------------------
// Running
// ---------------------------------------------------------------------------

bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
    // Cleared before the checks, so a call that runs nothing also leaves no earlier error
    // standing.
    Code_Error_Occured = false;
    if (!code || (code->m_codeKind != 1 && code->m_codeKind != 2)) return true;
    if (code->m_pFunc) {
        if (code->m_offset == 1) {
            // A script run as a block: no arguments; the result cell is the caller's.
            VXRValue scratch;
            VXRValue& out = result ? static_cast<VXRValue&>(*result) : scratch;
            code->m_pFunc->pScript(self, other, out, 0, nullptr);
        } else {
            code->m_pFunc->pEvent(self, other);
        }
    } else if (code->m_pVM && g_CodeServices.execBytecode) {
        // Bytecode receives the argument block and count of the call state currently published,
        // whereas a compiled script run above gets none.
        g_CodeServices.execBytecode(code, self, other, result, g_ArgumentCount, Argument, flags);
    }
    // Every path returns true, so callers can't tell a block that ran from one that was skipped.
    return true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
    return ExecuteIt(self, other, code, result, flags);
}

bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags) {
    return ExecuteIt(self, other, code, result, flags);
}
