#pragma once
// The bytecode interpreter: instruction format, buffers and their converted
// tables, the interpreter state and its entry points.
//
//  M1. Bytecode is little-endian 32-bit words; bits 24-28 of an instruction
//      word are the opcode, 16-19 the first type, 20-23 the second type,
//      bit 30 says an operand (g_paramSize[first type] bytes) follows.
//  M2. Nothing unverified runs: a buffer converts only when every
//      instruction is whole and of a form some handler defines, every branch
//      lands on an instruction start or the end, table numbers lie inside
//      their tables, and every instruction sees one typed stack on every
//      path (no pop into the frame, no entry read as another kind, every
//      value on an 8-byte boundary). The
//      handlers trust what conversion proved and check nothing of it again.
//  M3. Converted tables belong to the bytecode address and are counted: every
//      buffer over the same address shares them, and they go with the last.
//  M4. The evaluation stack grows downward; a function's frame record lies
//      directly below its arguments and its stack starts below the record.
//      Entering a function grows the stack first so that its largest depth
//      fits (the loop itself checks nothing).
//  M5. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/script/call/internal_functions.h"
#include "runtime/script/value/value.h"

class CCode;
class CInstance;
class VXObjectBase;
class VMExec;
namespace gamedata {
class CScript;
}

// ---------------------------------------------------------------------------
// Instruction format
// ---------------------------------------------------------------------------

enum : int {
    VMT_REAL = 0,
    VMT_FLOAT = 1,
    VMT_INT = 2,
    VMT_LONG = 3,
    VMT_BOOL = 4,
    VMT_VAR = 5,
    VMT_STRING = 6,
    VMT_PATCH_STRING = 7,
    VMT_SPECIAL = 15,
};

enum : int {
    OP_PUSH = 0,
    OP_PUSHLOC = 1,
    OP_PUSHGLB = 2,
    OP_PUSHBLTN = 3,
    OP_PUSHI = 4,
    OP_POP = 5,
    OP_DUP = 6,
    OP_CONV = 7,
    OP_MUL = 8,
    OP_DIV = 9,
    OP_REM = 10,
    OP_MOD = 11,
    OP_ADD = 12,
    OP_SUB = 13,
    OP_AND = 14,
    OP_OR = 15,
    OP_XOR = 16,
    OP_NEG = 17,
    OP_NOT = 18,
    OP_SHL = 19,
    OP_SHR = 20,
    OP_SET = 21,
    OP_B = 22,
    OP_BT = 23,
    OP_BF = 24,
    OP_CALL = 25,
    OP_PUSHENV = 26,
    OP_POPENV = 27,
    OP_RET = 28,
    OP_EXIT = 29,
    OP_POPZ = 30,
    OP_BREAK = 31,
};

inline constexpr uint32_t VM_OPERAND_BIT = 0x40000000u;
inline constexpr uint32_t VM_BREAKPOINT_WORD = 0xFFFF0000u;
inline constexpr uint32_t VM_STEP_WORD = 0xFF0F0000u;
inline constexpr uint32_t VM_FRAME_MAGIC = 0xAABBCCDDu;
inline constexpr uint32_t VM_NO_INDEX = 0x80000000u;
// Bytes of a with-record on the stack (fixed, so depths stay static).
inline constexpr int VM_WITH_RECORD = 40;

inline int VMOpcode(uint32_t w) { return int((w >> 24) & 0x1F); }
inline int VMType1(uint32_t w) { return int((w >> 16) & 0xF); }
inline int VMType2(uint32_t w) { return int((w >> 20) & 0xF); }
inline int32_t VMImm(uint32_t w) { return int16_t(w & 0xFFFF); }
// Branch displacement in bytes (bits 0-22 signed, times 4).
inline int32_t VMBranchBytes(uint32_t w) { return (int32_t(w << 9) >> 9) * 4; }

// Operand bytes in code by the first type (bits 16-19).
extern const int g_paramSize[16];
// Code size of types 0-6 (type taken modulo 16), 0 otherwise.
int ParamSize(int type);
// Stack size of types 0-6, 0 for every other value (negative ones too).
int ParamSizeOnStack(int type);
// Length of the instruction with this word.
inline int VMInstructionLength(uint32_t w) { return 4 + ((w & VM_OPERAND_BIT) ? g_paramSize[VMType1(w)] : 0); }

using VMHandler = uint8_t* (*)(uint32_t op, uint8_t* sp, uint8_t* operand, VMExec* exec);
extern VMHandler g_instructions[32];

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

struct VMTables;

class VMBuffer {
public:
    VMBuffer() = default;
    // Bytecode of `size` bytes at `code` (not owned).
    VMBuffer(uint8_t* code, int size, int localCount, int argumentWord);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    // Verifies and converts (M2, M3); nothing when converted. False when the
    // bytecode is refused: VerifyError() says why, VerifyOffset() where, and
    // VerifyEntry() from which entry offset the refusing proof started (-1
    // when the area did not decode).
    bool convertBuffer();
    // Gives up this buffer's share of the tables (M3).
    void freeBuffer();
    const char* VerifyError() const;
    int VerifyOffset() const;
    int VerifyEntry() const;

    int32_t size = 0;
    int32_t localCount = 0;
    int32_t argumentWord = 0;
    uint8_t* pCode = nullptr;
    VMHandler* pHandlers = nullptr;
    VMHandler* pFused = nullptr;  // the release loop's handlers
    int32_t* pOffsetToIndex = nullptr;
    VMTables* pTables = nullptr;
    // Entry offset the tables were proved from (a shared area with several
    // entries is proved from each).
    int32_t entryOffset = 0;
    // The last entry proved through this buffer (-1 none): proofs of an
    // entry stay while the tables live, so calls check only this.
    int32_t provedEntry = -1;
};

// Growable array of words with a write cursor.
class VMWriteBuffer : public VMBuffer {
public:
    explicit VMWriteBuffer(int capacity);
    ~VMWriteBuffer() override;
    void Reserve(int n);
    void Add(int count, ...);
    void AddVal(double v);
    void AddVal(float v);
    void AddVal(int32_t v);
    void AddVal(int64_t v);
    void AddVal(bool v);
    int Used() const { return int(m_pCursor - pCode); }
    uint8_t* m_pCursor = nullptr;
};

// Proves the bytecode from one more entry offset (a second code block over
// the same area). False with the buffer's error set.
bool VMBuffer_ProveEntry(VMBuffer* buffer, int entryOffset);

// Debug line records (pairs of code offset, source position).
struct VMDebugInfo {
    int32_t codeOffset;
    int32_t sourcePos;
};

// ---------------------------------------------------------------------------
// Interpreter state
// ---------------------------------------------------------------------------

// The frame record of one function (written by calls, the outermost by Exec).
struct VMFrame {
    uint32_t magic;
    int32_t returnOffs;
    int32_t returnIndex;  // the instruction at returnOffs
    int32_t callerArgCount;
    int32_t callerFrame;  // distance from the block's top to the caller's pBP, -1 none
    int32_t callerLocalsFlag;
    int32_t callerArgs;  // distance from the block's top to the caller's arguments
    VXObjectBase* callerSelf;
    VXObjectBase* callerOther;
    CCode* callerCode;
    VMBuffer* callerBuffer;  // null in the outermost frame
    VMBuffer* callerDebugInfo;
    const char* callerSource;
    const char* callerName;
    SVXExceptionBlock tryBlock;
    VXObjectBase* callerLocals;
};

static_assert(sizeof(VMFrame) % 8 == 0, "values below the frame stay 8-byte aligned");

class VMExec {
public:
    VMExec* pCalled;
    VMExec* pCaller;
    uint8_t* pStack;
    int32_t localsFromCaller;
    VXObjectBase* pLocals;
    VXObjectBase* pSelf;
    VXObjectBase* pOther;
    CCode* pCCode;
    RValue* pArgs;
    int32_t argCount;
    uint8_t* pCode;
    uint8_t* pBP;
    VMBuffer* pBuffer;
    const char* pName;     // name of the current code block (for traces)
    VMBuffer* pDebugInfo;  // debug-line records of the current code block, or null
    const char* pSource;   // source text of the current code block, or null
    int32_t stackSize;
    int32_t offs;
    int32_t nextIndex;
    int32_t retCount;
    int32_t bufferSize;
    int32_t lastOffs;
    VMHandler* pHandlers;
    VMHandler* pFused;
    int32_t* pOffsetToIndex;
    VMTables* pTables;
    int32_t endNode;    // proved stack where the outermost function returned, -1 none
    int32_t keepDepth;  // after a failed call closed: deeper entries were released, -1 none
    bool fromPool;      // the stack block came from the pool
    bool errorEnded;    // an error ended the run: no result
    bool suppressed;    // errors end the run quietly (debugger evaluation)
};

extern VMExec* g_pCurrentExec;
extern int g_execCount, g_retCount;
extern bool* g_pVMTraceSwitch;  // "-trace" (the command line's flag), or null
// The array-set container kept by the break family.
extern VXObjectBase* g_pSavedArraySetContainer;

namespace VM {
// Runs a code block (its bytecode) for self and other with arguments; the
// result (when the code leaves one) moves into *result.
void Exec(CCode* code, VXObjectBase* self, VXObjectBase* other, RValue* result, VXObjectBase* locals, int argc,
          RValue* args);
void ExecRelease(VMExec& exec, RValue* result);
void ExecDebug(VMExec& exec, RValue* result, bool freeLocals);
void Init();
void Quit();

// Line lookup.
VMDebugInfo* DebugInfo(VMBuffer* debugBuffer, int offset);
int DebugLineNumber(VMDebugInfo* record, const char* source, char** file);
const char* DebugLine(VMDebugInfo* record, const char* source);

// Breakpoints (256 entries, the last always free).
struct SBreakpoint {
    uint32_t savedWord;
    uint32_t* address;  // 0xFFFFFFFF cast: free
    int32_t conditionSize;
    const uint8_t* condition;
};
extern SBreakpoint m_breakpoints[256];
void ResetBreakpoints();
// Only instruction starts of live converted buffers are accepted.
bool SetBreakpoint(uint32_t* address, int conditionSize, const uint8_t* condition);
void ClearBreakpoint(uint32_t* address);
SBreakpoint* GetBreakpoint(uint32_t* address);
void WriteBreakpointsToMemory();
void ClearBreakpointsFromMemory();
}  // namespace VM

uint8_t* CheckForStackResize(uint8_t* sp, VMExec* exec, int growth);
uint8_t* PerformReturn(uint8_t* sp, VMExec* exec);
// Walks every frame record of every current run; a record without its magic
// number stops the program.
void CheckAllVMCallStackFrames();
uint8_t* DoCallScript(gamedata::CScript* script, int argc, uint8_t* sp, VMExec* exec, VXObjectBase* locals);

// Raises a bytecode error: with suppressed errors (or none thrown) the run
// ends quietly, otherwise the runtime error leaves as a script exception.
void VMError(VMExec* exec, const char* format, ...) __attribute__((format(printf, 2, 3)));

// ---------------------------------------------------------------------------
// Debugger hooks (the remote debugger installs them; null: no debugger)
// ---------------------------------------------------------------------------

struct SVMDebugHooks {
    bool (*serverExists)() = nullptr;
    bool (*gameRunning)() = nullptr;
    void (*tickDebugger)() = nullptr;
    // Blocks until the debugger resumes execution.
    void (*messageLoop)() = nullptr;
    // Evaluates a compiled condition; sets Code_Error_Occured on failure.
    double (*executeBreakCondition)(const uint8_t* bytes, int size) = nullptr;
    bool (*isConnected)() = nullptr;
    int64_t (*timeMicros)() = nullptr;
};
extern SVMDebugHooks g_VMDebugHooks;
extern int g_DebugStepType;  // -1 none, 0 into, 1 over, 2 out
extern const char* g_SingleStepCurrentScript;
extern int g_SingleStepCurrentLine;
extern VXObjectBase* g_SingleStepSelf;
extern int g_SingleStepRetCount;
extern bool g_DoSingleStep;
extern int g_InstructionCount;
extern int64_t g_DbgLastTickTime;
extern bool g_DebuggerRestartingGame;
extern VMExec* g_pCrashExec;
// Call depth of the current moment (sum over the chain of retCount + 1).
int VM_CallDepth();

// The stack pool's counts (tests, diagnostics).
int VM_StackBlocksInUse();

// Installs the interpreter into the script layer's seams (code blocks,
// try protocol, method calls, static structs, error places).
void InstallVMServices();
// Builds a code block's bytecode from the data file's code entry (load).
bool VM_BuildCodeFromData(CCode* code, int index, std::string* error);
