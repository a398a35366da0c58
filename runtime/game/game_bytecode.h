#pragma once
// Bytecode chunks: variable and function names resolved once each and
// written into every use through the occurrence chains of VARI and FUNC;
// bytecode of format 14 and older rewritten to the current opcodes; the
// CODE entries recorded; and the debug file (<game>.vxdebug).
//
//  B1. Every chain position, code entry and bytecode range is checked
//      against the image before it is read or written (game_image.h, D2); a
//      chain may not hold more uses than the image holds words.
//  B2. A name that does not resolve fails the load (the start-up then exits
//      with status 1).
#include <cstdint>
#include <vector>

#include "runtime/game/game_image.h"

namespace gamedata {

// Extra operand bytes of an instruction of the given type (bits 16-19 of its
// word, 0-15): the interpreter's table, which start-up installs. Without it
// old-format bytecode cannot be stepped through and its load fails.
extern int (*g_pBytecodeParamSize)(int type);

// Pass 1: names of the variables, their ids written into every use
// (OLD_VARI_Load: the records of versions before the sub-function layout).
void VARI_Load(const ImageView& image, uint32_t payload, uint32_t length);
void OLD_VARI_Load(const ImageView& image, uint32_t payload, uint32_t length);
// Pass 2: function names, their indices written into every use (likewise).
void FUNC_Load(const ImageView& image, uint32_t payload, uint32_t length);
void OLD_FUNC_Load(const ImageView& image, uint32_t payload, uint32_t length);
// Pass 2: records the code entries; rewrites old-format bytecode (V <= 14)
// with the chunk form of Code_Patch.
void Code_Load(const ImageView& image, uint32_t payload, uint32_t length);
void Code_Patch(const ImageView& image, uint32_t payload, uint32_t length);
// Rewrites one buffer of old-format instructions in place;
// RewriteOldCodeInstruction does one and gives the next one's position.
void RewriteOldCode(uint8_t* bytes, uint32_t length);
uint32_t RewriteOldCodeInstruction(uint8_t* bytes, uint32_t position);
// Only steps over the instructions (one: the next one's position).
void Code_Patch(const uint8_t* bytes, uint32_t length);
uint32_t Code_Patch_Instruction(const uint8_t* bytes, uint32_t position);

struct SCodeEntries {
    uint32_t count = 0;
    uint32_t table = 0;  // offset of the CODE asset list
};
extern SCodeEntries g_CodeEntries;

// The debug file: accepted when its length is its length word + 8. Its
// DBGI, INST and SCPT chunks are kept by the three readers (payload offsets).
bool LoadDebugInfo(uint8_t* image, uint32_t length);
void DebugInfo_Load(uint32_t payload);
void DebugInstNames_Load(uint32_t payload);
void DebugScript_Load(uint32_t payload);
// The debug record of a code index (its offset checked), or null.
const uint8_t* GetDebugInfo(int codeIndex);
// Instance name i and the script text of a code index, or null.
const char* GetDebugInstanceName(int index);
const char* GetDebugScriptText(int codeIndex);
void FreeDebugInfo();
// The loaded debug file's bytes (null and 0 when none is loaded).
const uint8_t* GetDebugInfoImage(uint32_t* length);

}  // namespace gamedata
