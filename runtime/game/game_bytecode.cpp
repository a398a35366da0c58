/*
 * Turns the names in the VARI and FUNC chunks into ids and indices and writes them over their uses
 * in the bytecode, in place in the image. Each chunk reader walks its records, resolves the name
 * and gives the start and length of its chain to WalkChain. g_subFunctionsOption has to be set
 * before these readers run: it picks the record layout and tells Code_Load whether to convert old
 * opcodes. The debug file goes a separate way: LoadDebugInfo keeps its view and three chunk
 * offsets in g_debug, and the Get functions look entries up there on demand.
 */
#include "runtime/game/game_bytecode.h"

#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/game/game_data.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"

namespace gamedata {

SCodeEntries g_CodeEntries;

namespace {

// The debug file's tables (offsets into it).
struct SDebugInfo {
    ImageView image;
    uint32_t dbgi = 0, inst = 0, scpt = 0;  // payload offsets, 0 when absent
};
SDebugInfo g_debug;

// Sign-extends the low `bits` bits.
int32_t SignExtend(uint32_t value, int bits) {
    // Flipping the sign bit and then subtracting it copies it upward: with 28 bits, 0xFFFFFF8
    // becomes 0x7FFFFF8, and less 0x8000000 that is -8. The early return is needed because a shift
    // by 32 is undefined.
    if (bits >= 32) return int32_t(value);
    const uint32_t m = 1u << (bits - 1);
    value &= (1u << bits) - 1;
    return int32_t((value ^ m) - m);
}

void WriteU32(const ImageView& im, uint32_t at, uint32_t value) { std::memcpy(im.At(at, 4), &value, 4); }

// Follows a chain of `count` uses from `first`: the operand word of each lies
// at position + operandDelta, and its low `bits` bits give the distance to
// the next position; write(position, word) makes the new word (B1).
template <class Write>
void WalkChain(const ImageView& im, uint32_t first, uint32_t count, uint32_t operandDelta, int bits, Write write) {
    // A zero or backward distance can come back to the same position, so the count alone ends the
    // walk; this cap bounds it by what the image could hold.
    if (count > im.Length() / 4) im.Fail(first, "occurrence count larger than the file");
    int64_t position = first;
    for (uint32_t i = 0; i < count; ++i) {
        if (position < 0 || position + operandDelta > int64_t(im.Length()) - 4)
            im.Fail(uint32_t(position < 0 ? 0 : position), "occurrence outside the file");
        const auto at = uint32_t(position) + operandDelta;
        const uint32_t word = im.U32(at);
        // The old word is read first because it holds both the distance and the bits write() may
        // keep. The write destroys the distance, so a chain can be followed only once per image.
        // The distance in the last use is added but not followed.
        WriteU32(im, at, write(uint32_t(position), word));
        position += SignExtend(word, bits);
    }
}

[[noreturn]] void Unresolved(const ImageView& im, uint32_t at, const char* kind, const char* name) {
    dbg_csol->Output("Error on load\nUnable to find %s %s\n", kind, name ? name : "");
    im.Fail(at, std::string("unable to find ") + kind + " " + (name ? name : ""));
}

}  // namespace

int (*g_pBytecodeParamSize)(int type) = nullptr;
KV_SEAM_POINTER(gamedata::g_pBytecodeParamSize);

void VARI_Load(const ImageView& im, uint32_t p, uint32_t length) {
    if (length < 32) {
        Code_Variable_Init(0, 0, 0);
        return;
    }
    const uint32_t end = p + length;
    if (g_subFunctionsOption) {
        const uint32_t globals = im.U32(p), locals = im.U32(p + 8);
        // Every variable has a record: larger counts would size the tables
        // from nothing but the file's word.
        const uint32_t records = (length - 12) / 20;
        if (globals > records) im.Fail(p, "global variable count larger than the chunk's records");
        if (locals > records) im.Fail(p + 8, "local variable count larger than the chunk's records");
        // The second size rounds the record count up where the checks above round it down: 52
        // bytes give 2 both ways, 40 bytes give 2 here and 1 there.
        Code_Variable_Init(int(globals), int((length + 7) / 20), int(locals));
        for (uint32_t r = p + 12; r + 20 <= end; r += 20) {
            const uint32_t nameAt = im.U32(r);
            if (nameAt == 0) break;
            const char* name = im.TextAt(nameAt, r);
            const int id = Code_Variable_Find_Set(name, im.I32(r + 4), im.I32(r + 8));
            if (id < 0) Unresolved(im, r, "variable", name);
            // The top five bits of the operand stay and the low 27 take the id: with id 5,
            // 0xA0000010 becomes 0xA0000005, and the next use is 16 bytes on.
            WalkChain(im, im.U32(r + 16), im.U32(r + 12), 4, 28,
                      [id](uint32_t, uint32_t w) { return (w & 0xF8000000u) | (uint32_t(id) & 0x7FFFFFFu); });
        }
    } else {
        OLD_VARI_Load(im, p, length);
    }
}

void OLD_VARI_Load(const ImageView& im, uint32_t p, uint32_t length) {
    const uint32_t end = p + length;
    for (uint32_t r = p; r + 12 <= end; r += 12) {
        const char* name = im.Text(r);
        const int id = Code_Variable_Find(name ? name : "");
        if (id < 0) Unresolved(im, r, "variable", name);
        WalkChain(im, im.U32(r + 8), im.U32(r + 4), 4, 29,
                  [id](uint32_t, uint32_t w) { return (w & 0xF8000000u) | (uint32_t(id) & 0x7FFFFFFu); });
    }
}

namespace {

int ResolveFunction(const ImageView& im, uint32_t r) {
    const char* name = im.Text(r);
    int index = -1;
    if (!Code_Function_Find(name, &index) || index < 0) Unresolved(im, r, "function", name);
    return index;
}

}  // namespace

void FUNC_Load(const ImageView& im, uint32_t p, uint32_t length) {
    if (!g_subFunctionsOption) {
        OLD_FUNC_Load(im, p, length);
        return;
    }
    const uint32_t end = p + length;
    const uint32_t count = im.Count(p, 12);
    uint32_t r = p + 4;
    for (uint32_t i = 0; i < count && r + 12 <= end; ++i, r += 12) {
        const int index = ResolveFunction(im, r);
        // Positions in these chains point at the operand word itself, hence delta 0, and the whole
        // word is the distance.
        WalkChain(im, im.U32(r + 8), im.U32(r + 4), 0, 32, [&](uint32_t at, uint32_t) {
            // The instruction word lies four bytes before the operand; when its low half is
            // 0xFFF5, the index is tagged, so index 7 is written as 0x5000007. Testing at >= 4
            // first keeps the subtraction from wrapping.
            const bool call = at >= 4 && im.U16(at - 4) == 0xFFF5;
            return call ? uint32_t(index) | 0x5000000u : uint32_t(index);
        });
    }
}

void OLD_FUNC_Load(const ImageView& im, uint32_t p, uint32_t length) {
    const uint32_t end = p + length;
    for (uint32_t r = p; r + 12 <= end; r += 12) {
        const int index = ResolveFunction(im, r);
        // Old chains point at the instruction, so the operand is four bytes on, and the plain
        // index replaces the full word.
        WalkChain(im, im.U32(r + 8), im.U32(r + 4), 4, 32, [&](uint32_t, uint32_t) { return uint32_t(index); });
    }
}

uint32_t RewriteOldCodeInstruction(uint8_t* bytes, uint32_t at) {
    uint32_t w;
    std::memcpy(&w, bytes + at, 4);
    // The opcode is bits 24 to 28. Opcodes 1-16 move up by 4, 17-22 fold into 21, 23-30 move down
    // by 1, and 0 and 31 stay.
    const uint32_t old = (w >> 24) & 0x1F;
    uint32_t now = old;
    if (old >= 1 && old <= 16)
        now = old + 4;
    else if (old >= 17 && old <= 22)
        now = 21;
    else if (old >= 23 && old <= 30)
        now = old - 1;
    uint32_t rewritten = (w & ~(0x1Fu << 24)) | (now << 24);
    // The folded opcodes stay distinct in bits 8-15, which take the old top byte less 16:
    // 0x11000000 (17) becomes 0x15000100 and 0x16000000 (22) becomes 0x15000600.
    if (now == 21) rewritten = ((rewritten & 0xF5FF00FFu) | (((w >> 24) * 256 - 4096) & 0xFF00u));
    std::memcpy(bytes + at, &rewritten, 4);
    // The rewrite leaves bit 30 and the type bits alone, so stepping from the new word gives the
    // same length as from the old one.
    return Code_Patch_Instruction(bytes, at);
}

uint32_t Code_Patch_Instruction(const uint8_t* bytes, uint32_t at) {
    uint32_t w;
    std::memcpy(&w, bytes + at, 4);
    at += 4;
    // Bit 30 marks an instruction with operand bytes after its word. Without the size table the
    // step would be just 4 and land inside operands, which is why the loops below return at once
    // without it.
    if ((w & 0x40000000u) && g_pBytecodeParamSize) at += uint32_t(g_pBytecodeParamSize(int((w >> 16) & 0xF)));
    return at;
}

void RewriteOldCode(uint8_t* bytes, uint32_t length) {
    if (g_pBytecodeParamSize == nullptr) return;  // Code_Load refused the file
    for (uint32_t at = 0; at + 4 <= length;) at = RewriteOldCodeInstruction(bytes, at);
}

void Code_Patch(const uint8_t* bytes, uint32_t length) {
    if (g_pBytecodeParamSize == nullptr) return;
    for (uint32_t at = 0; at + 4 <= length;) at = Code_Patch_Instruction(bytes, at);
}

void Code_Patch(const ImageView& im, uint32_t p, uint32_t) {
    const uint32_t n = im.Count(p, 4);
    if (n > 0 && g_pBytecodeParamSize == nullptr) im.Fail(p, "old-format bytecode but no interpreter to step it");
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t e = im.Slot(p, i, 8);
        if (!e) continue;
        const uint32_t length = im.U32(e + 4);
        if (length == 0) continue;
        RewriteOldCode(im.At(e + 8, length), length);
    }
}

void Code_Load(const ImageView& im, uint32_t p, uint32_t length) {
    const uint32_t n = im.Count(p, 4);
    g_CodeEntries = {n, p};
    if (!g_subFunctionsOption) Code_Patch(im, p, length);
}

// ---- The debug file --------------------------------------------------------------

// The three tables of the debug file, kept as offsets into it.
void DebugInfo_Load(uint32_t payload) { g_debug.dbgi = payload; }
void DebugInstNames_Load(uint32_t payload) { g_debug.inst = payload; }
void DebugScript_Load(uint32_t payload) { g_debug.scpt = payload; }

bool LoadDebugInfo(uint8_t* image, uint32_t length) {
    // Drops the previous file first, so a rejected one leaves nothing loaded instead of the old
    // data.
    FreeDebugInfo();
    if (!image || length < 8) return false;
    uint32_t word;
    std::memcpy(&word, image + 4, 4);
    // Widened so that a length word near 2^32 cannot wrap: a 1000-byte file has to hold 992 here.
    if (uint64_t(word) + 8 != length) return false;
    g_debug.image = ImageView(image, length);
    try {
        WalkChunks(g_debug.image, [&](const char* tag, uint32_t p, uint32_t size) {
            dbg_csol->Output("Process Chunk: %s   %d\n", tag, int(size));
            if (size == 0) return;
            if (std::strcmp(tag, "DBGI") == 0)
                DebugInfo_Load(p);
            else if (std::strcmp(tag, "INST") == 0)
                DebugInstNames_Load(p);
            else if (std::strcmp(tag, "SCPT") == 0)
                DebugScript_Load(p);
        });
    } catch (const GameDataError& e) {
        dbg_csol->Output("%s\n", e.what());
        FreeDebugInfo();
        return false;
    }
    return true;
}

const uint8_t* GetDebugInfo(int codeIndex) {
    const ImageView& im = g_debug.image;
    if (!g_debug.dbgi || codeIndex < 0) return nullptr;
    try {
        const uint32_t n = im.Count(g_debug.dbgi, 4);
        if (uint32_t(codeIndex) >= n) return nullptr;
        // DBGI is two tables in a row: n record numbers by code index, then m record offsets. With
        // n = 5, code index 2 is read at +12 and the second count lies at +24. A negative record
        // number means the code has no record.
        const int32_t mid = im.I32(g_debug.dbgi + 4 + 4 * uint32_t(codeIndex));
        const uint32_t mAt = g_debug.dbgi + 4 + 4 * n;
        const uint32_t m = im.Count(mAt, 4);
        if (mid < 0 || uint32_t(mid) >= m) return nullptr;
        const uint32_t offset = im.U32(mAt + 4 + 4 * uint32_t(mid));
        return offset ? im.At(offset, 4) : nullptr;
    } catch (const GameDataError&) {
        return nullptr;
    }
}

namespace {

// Entry i of a debug table {count, u32 entries}, read by `read` (given the
// entry's offset); null outside the table or for a fault in the file.
template <class F>
const char* DebugEntry(uint32_t table, int i, F read) {
    const ImageView& im = g_debug.image;
    if (!table || i < 0) return nullptr;
    try {
        if (uint32_t(i) >= im.Count(table, 4)) return nullptr;
        return read(im, table + 4 + 4 * uint32_t(i));
    } catch (const GameDataError&) {
        return nullptr;
    }
}

}  // namespace

const char* GetDebugInstanceName(int index) {
    return DebugEntry(g_debug.inst, index, [](const ImageView& im, uint32_t at) { return im.Text(at); });
}

const char* GetDebugScriptText(int codeIndex) {
    return DebugEntry(g_debug.scpt, codeIndex, [](const ImageView& im, uint32_t at) -> const char* {
        // An entry here leads to a record that holds the text's offset, one step more than for
        // instance names; a zero entry has no text.
        const uint32_t record = im.U32(at);
        return record ? im.Text(record) : nullptr;
    });
}

void FreeDebugInfo() { g_debug = SDebugInfo{}; }

const uint8_t* GetDebugInfoImage(uint32_t* length) {
    *length = g_debug.image.Length();
    return g_debug.image.Base();
}

}  // namespace gamedata
