#pragma once
// The bytecode assembler: a readable listing becomes instruction words, and
// a disassembler reads words back.
//
// Listing syntax (one instruction a line; ';' starts a comment):
//   .entry NAME [args=N] [locals=N]   an entry starts here (entries share the area)
//   .pos N                            source position of the following instructions
//   .source "TEXT"                    source text of the area (\n escapes)
//   .word 0xHEX                       a raw word
//   LABEL:                            a label (branch targets)
//   OP[.T1[.T2]] OPERANDS             T: d f i l b v s p e (types 0-7 and 15)
// Instructions: push pushloc pushglb pushbltn pushi pop dup dupswap conv mul
// div rem mod add sub and or xor neg not shl shr set (lt le eq ne ge gt) b bt
// bf call pushenv pushenv.struct popenv popenv.exit ret exit popz brk.
// Type suffixes follow the word's fields: the first (bits 16-19, the entry
// on top) then the second (bits 20-23, the entry below or the target type).
// Operands: numbers, "strings" (string table), labels, function names for
// call.i, @LABEL (push.i: the label's byte offset), and variables TARGET.NAME with TARGET one of self other all noone
// global builtin local stacktop stack (the target is popped), a number (an
// object index or instance id, "#N" for scope N), and NAME a number or a
// name; NAME[] pops an index, NAME[]! prepares an array, NAME! (stores)
// clears the configurable flag.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kvasm {

struct Entry {
    std::string name;
    int offset = 0;  // bytes
    int args = 0, locals = 0;
};

// An operand word that names a variable or a function (word index in the area).
struct NameUse {
    std::string name;
    int scope = 0;  // variables: the access's target (immediate), 0 for functions
    int word = 0;
};

struct Program {
    std::vector<uint32_t> words;
    std::vector<Entry> entries;
    std::vector<std::string> strings;  // the string table the area's pushes index
    std::vector<NameUse> variables, functions;
    std::vector<int> stringUses;  // operand words holding string table numbers
    std::vector<std::pair<int32_t, int32_t>> lines;  // {code offset, source position}
    std::string source;
    std::string error;  // "line N: ..." when assembling failed
    bool ok() const { return error.empty(); }
};

// Assembles a listing; names stay unresolved (their operand words hold 0).
Program Assemble(const std::string& text);

// Writes resolved ids into the operand words: variables keep their top five
// bits, functions take the whole word. A resolver answers -1 for an unknown
// name (the link then fails with the name in `error`).
using Resolver = std::function<int(const std::string& name, int scope)>;
bool Link(Program& program, const Resolver& variables, const Resolver& functions);

// One instruction a line: "offset: text".
std::string Disassemble(const uint32_t* words, size_t count);

}  // namespace kvasm
