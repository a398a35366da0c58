#pragma once
// Global user variables: cells of the global object (g_pGlobal, target -5),
// numbered like instance variables from 100000; the flags that mark globals
// as declared; the globals' section of a saved game; and a readable dump of
// any value for debug output.
//
//  GV1. The declared flags are one byte per global user variable (index =
//       id - 100000). They change only when a saved game is read.
//  GV2. The saved section is s32 words through the buffer's typed writes:
//       the game's global-name count; the flag count and one word per flag;
//       the global object's variable count; then (id, value) pairs in the
//       map's slot order, each value in the serial form of RValue::Serialise.
//  GV3. Reading a section checks every count and flag length against the
//       bytes left, every id against the slot range (VX_FIRST_VARIABLE_SLOT
//       to VX_LAST_VARIABLE_SLOT), and every value's kinds, before anything
//       is stored: a short or damaged section changes nothing.
#include <cstdint>

class IBuffer;
class tagIConsole;
struct RValue;

// Game start: the declared flags become 10000 zero bytes.
void Variable_Global_Init();
// Frees the declared flags (end of the game and of the process).
void Variable_Global_Free();
// False for ids below 100000 or beyond the flags, else the flag.
bool Variable_Global_Declared(int id);
// Number of declared flags (their length, not how many are set).
int Variable_Global_DeclaredCount();

// Writes the global object's cell for the id (element `index`, or the whole
// cell for ARRAY_INDEX_NO_INDEX) inside the write barrier. A new cell is an
// ordinary member (enumerable, configurable, writable); an existing one keeps
// its attributes. Nothing happens before the global object exists, nor for
// an id that can have no cell: then false.
bool Variable_Global_SetVar(int id, int index, RValue* value);
// Reads the global object's cell for the id (made when missing; with
// prepareArray a cell that is not an array becomes a new empty array). An
// unset global named like a built-in function reads as a method of that
// built-in. False (the result unset) before the global object exists and
// for an id that can have no cell.
bool Variable_Global_GetVar(int id, int index, RValue* result, bool prepareArray, bool partOfSet);

// The globals' section of a saved game (GV2), at the buffer's position.
void Variable_Global_Serialise(IBuffer* buffer);
// Reads a section written by Variable_Global_Serialise. A different game
// (another global-name count) raises "Save game format has changed" and
// restores nothing; another variable count restores all the same and then
// raises it. A short or damaged section raises an error naming what is wrong
// and restores nothing (GV3). Without `full`, stored structs, instances,
// methods and accessors are read but not restored. True when the section was
// restored.
bool Variable_Global_DeSerialise(IBuffer* buffer, bool full);

// Writes a value in readable form to the console: whole reals as integers,
// strings in double quotes, arrays as "{ a ,b ... }" (at most 30 elements,
// nested ones the same way; an array met again inside itself is written as
// "[[recursive array]]"), objects as "[[Object <address> <class>]]".
void OutputValue(tagIConsole* console, const RValue* value);
