#pragma once
// Code blocks and the table of code entries.
//
// The application's scripts and event handlers are native functions compiled
// ahead of time; the link record (link.h) hands them over as compiled code
// entries, one per code index. The loader makes one code block (CCode) per
// code entry it meets (events, room creation code, scripts); a block runs its
// compiled function, or bytecode when the game carries bytecode instead.
//
//  K1. Every constructed block is pushed on the front of the list of all
//      blocks (g_pFirstCode, g_TotalCodeBlocks) unless it is later detached.
//  K2. Only blocks of kind 1 and 2 run code.
//  K3. A compiled block whose entry name starts "kvl_Script" or
//      "kvl_GlobalScript" has m_offset 1 and is called with the script shape;
//      every other compiled block is an event handler (self, other).
//  K4. The code-entry table, the block list, the runs and the argument
//      globals are main-thread state.
//  K5. A block may be reserved in a run (CCodeRun) instead of made: it counts
//      in g_TotalCodeBlocks from then on, and when the run is made its block
//      takes the place on the list it would have had if made at reservation.
//      Whoever walks the list calls Code_MakeReserved first.
#include <cstdint>
#include <string>

#include "runtime/script/call/call_state.h"
#include "runtime/script/value/value.h"
#include "runtime/script/value/vxrvalue.h"

class CInstance;
class VMBuffer;
class VXObjectBase;

// ---------------------------------------------------------------------------
// Compiled function shapes and link records
// ---------------------------------------------------------------------------

// A script (or the body of a script file): returns `result`.
using PFUNC_KVL_SCRIPT = VXRValue& (*)(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args);
// An event handler.
using PFUNC_KVL_EVENT = void (*)(CInstance* self, CInstance* other);

// Variable record of the link: the id is -1 as generated and the variable's
// slot (or built-in variable index) after the link.
struct SVXVariableRecord {
    const char* pName;
    int32_t id;
};
// Built-in record: the index of the built-in after the link, -1 when the name
// did not resolve.
struct SVXBuiltinRecord {
    const char* pName;
    int32_t index;
};
// Script record of a compiled entry: 100000 + the entry's position as
// generated, 100000 + the script number after the link; -1 when the link
// found no script of that name.
struct SVXScriptRecord {
    const char* pName;
    int32_t id;
};
// One compiled code entry; the function has the shape its name says (K3).
struct SVXCodeEntry {
    const char* pName;  // "kvl_Script_<name>", "kvl_Object_<object>_<Event>_<n>" ...
    union {
        PFUNC_KVL_SCRIPT pScript;
        PFUNC_KVL_EVENT pEvent;
    };
    SVXScriptRecord* pScriptRecord;  // null for event handlers
};

// ---------------------------------------------------------------------------
// Code blocks
// ---------------------------------------------------------------------------

class CCode {
public:
    // A block for code index `index` (bit 31 is a flag of the bytecode
    // forms); `special` gives kind 2. Pushed on the list of all blocks (K1).
    CCode(int index, bool special);
    // The block CCode(index, false) makes while compiled code is present or
    // no bytecode is, `entry` being the compiled entry it binds (null: none),
    // linked in at *link rather than at the head of the list.
    CCode(int index, const SVXCodeEntry* entry, CCode** link);
    // Unless detached: leaves the list of all blocks. Frees its bytecode.
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    const char* GetText() const { return m_pText; }
    // The block's static struct, made (Code_CreateStatic) when missing.
    VXObjectBase* GetStatic();
    PFUNC_KVL_SCRIPT CompiledScript() const { return m_pFunc && m_offset == 1 ? m_pFunc->pScript : nullptr; }
    // Whether a block of `entry` is called with the script shape (K3).
    static bool ScriptShaped(const SVXCodeEntry* entry);

    // Fields, in this order.
    CCode* m_pNextCode;     // next on the list of all blocks
    int32_t m_codeKind;     // 1, or 2 when made special (K2)
    uint8_t m_flag;         // 1 at construction
    const char* m_pSource;  // "" with compiled code; bytecode: the debug text or null
    int32_t m_reserved0;
    int32_t m_reserved1;
    RValue m_value;            // unset
    VMBuffer* m_pVM;           // owned bytecode, null with compiled code
    VMBuffer* m_pVMDebugInfo;  // owned debug-line records, or null
    const char* m_pText;       // the source text again
    const char* m_pCodeName;   // the entry's name
    int32_t m_codeIndex;       // bit 31 cleared
    SVXCodeEntry* m_pFunc;     // compiled entry of this index, null with bytecode
    bool m_detached;           // not on the list of all blocks
    int32_t m_offset;          // compiled: 1 for the script shape (K3); bytecode: entry offset
    int32_t m_localsCount;
    int32_t m_argsCount;
    int32_t m_codeFlags;
    VXObjectBase* m_pStatic;  // static struct, null until made

private:
    // The fields as construction starts them, off the list.
    struct Fresh {};
    CCode(Fresh, int index, int kind);
    void Bind(const SVXCodeEntry* entry);
    // Sets m_pText and links the block in at *link, counted.
    void LinkAt(CCode** link);
};

// A run of reserved blocks (K5): an owner that would make many blocks in a
// row reserves them and makes them all when one is first needed. The owner
// keeps each block's code index and gives them back in reservation order
// from MakeBlocks; it destroys every made block and releases every unmade
// reservation before Reset.
class CCodeRun {
public:
    CCodeRun() = default;
    CCodeRun(const CCodeRun&) = delete;
    CCodeRun& operator=(const CCodeRun&) = delete;
    virtual ~CCodeRun();

    // Reserves the next block, for code index `index`; false when the block
    // must be made at once instead (bytecode present, a block made since the
    // run began, or the run already made). The compiled entry the block will
    // bind, or null, in `entry`.
    inline bool Reserve(int index, const SVXCodeEntry*& entry);
    // An unmade reservation given up (its owner is going).
    void Release();
    // Makes every reserved block (MakeBlocks); nothing when made already.
    void MakeAll();
    // Frees the made blocks' storage and starts afresh.
    void Reset();

protected:
    // Calls MakeNext once per reservation, in reservation order.
    virtual void MakeBlocks() = 0;
    // The next reserved block, made in its place on the list.
    CCode* MakeNext(int index);

private:
    friend class CCode;
    // The compiled entry a block of `index` binds, as the run began.
    const SVXCodeEntry* EntryOf(int index) const {
        const int32_t at = int32_t(uint32_t(index) & 0x7FFFFFFFu);
        return m_vxc && at < m_nFuncs ? &m_funcs[at] : nullptr;
    }
    // Reserve for a run not yet begun.
    bool ReserveFirst(int index, const SVXCodeEntry*& entry);

    CCode* m_anchor = nullptr;  // the block below the run on the list, or null
    int m_reserved = 0;         // reservations not released
    bool m_began = false, m_made = false;
    bool m_vxc = false;  // g_fVXC, g_pKVLFuncs and g_nKVLFuncs when the run began
    SVXCodeEntry* m_funcs = nullptr;
    int m_nFuncs = 0;
    CCode* m_storage = nullptr;  // made blocks, in reservation order
    int m_madeCount = 0, m_capacity = 0;
    CCode** m_link = nullptr;  // where the next made block goes
};

// Makes the pending run's blocks (K5); walkers of the list call it first.
void Code_MakeReserved();

// The list of all blocks (K1).
extern CCode* g_pFirstCode;
extern int g_TotalCodeBlocks;

// The code-entry table.
extern CCode** g_ppCodeEntries;
extern int g_nCodeEntries;    // capacity
extern int g_nCodeCurrEntry;  // count

// Compiled code is present (the link record has entries) / bytecode is.
extern bool g_fVXC;
extern bool g_fCompiledToVM;

// The compiled code entries and their count, taken from the link record.
extern SVXCodeEntry* g_pKVLFuncs;
extern int g_nKVLFuncs;

// `Argument` and `g_ArgumentCount` are in call_state.h.

// Appends a block for `index` (null for index -1 or when neither compiled
// code nor bytecode is present) and returns its position; grows the table to
// (capacity * 3 + 1) / 2, or to the number of compiled entries when empty.
int Code_CreateEntry(unsigned index, bool special);
// The entry at i, or null outside 0 <= i < count.
CCode* Code_GetEntry(int i);
// A new plain struct to serve as a static struct: standard object prototype,
// class "[[Method]]", extensible, default get-own-property hook; kept alive as
// a global object.
VXObjectBase* Code_CreateStatic();
void Code_Main_SET_Argument_Relative(int value);
// Read inline by event dispatch; set through Code_Main_SET_Argument_Relative.
extern bool g_ArgumentRelative;
inline bool Code_Main_GET_Argument_Relative() { return g_ArgumentRelative; }
void FINALIZE_Code_Main();
// Deletes every block of the code-entry table and empties it (end of game).
void Code_FreeEntries();

// Runs a block (ExecuteIt); always true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);
bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags);

// Services of the bytecode side (data-file code entries and the
// interpreter). Installed at start-up: null hooks mean "no
// bytecode" (blocks without compiled code stay empty and run nothing).
struct SVXCodeServices {
    // Number of bytecode code entries in the data file.
    int (*bytecodeEntryCount)() = nullptr;
    // Fills the bytecode fields of a new block for that entry.
    void (*buildBytecode)(CCode* code, int index) = nullptr;
    // Frees a block's bytecode buffers.
    void (*freeBytecode)(VMBuffer* buffer) = nullptr;
    // Proves the bytecode of every block built from the data file (after
    // the load patched it); false with the refusal's text.
    bool (*proveBytecode)(std::string* error) = nullptr;
    // Runs a block's bytecode (VM::Exec) with the current arguments.
    void (*execBytecode)(CCode* code, CInstance* self, CInstance* other, RValue* result, int argc, RValue* args,
                         int flags) = nullptr;
};
extern SVXCodeServices g_CodeServices;

bool CCodeRun::Reserve(int index, const SVXCodeEntry*& entry) {
    // The next block of a run under way: no block made since it began, the
    // same compiled code, no bytecode.
    if (m_began && !m_made && g_pFirstCode == m_anchor && m_vxc == g_fVXC && m_funcs == g_pKVLFuncs &&
        m_nFuncs == g_nKVLFuncs && (m_vxc || !g_CodeServices.bytecodeEntryCount)) {
        entry = EntryOf(index);
        ++m_reserved;
        ++g_TotalCodeBlocks;
        return true;
    }
    return ReserveFirst(index, entry);
}
