#pragma once
// The debugger's game-structure reply (command 2): the version, every code
// block, the objects with their handlers, the scripts, the built-in and
// instance-variable names, the rooms' and stored instances' creation code,
// the UI layers' creation code and the timelines, with the bytecode address
// of each block, which the client sends back as breakpoints.
//
//  G1. Sections follow in that order, each after its marker word; a count
//      that depends on the entries is written as 0 and patched afterwards.
//  G2. Writing it sets the known-names limit (100000 + the instance-variable
//      name table's size) below which variable ids are sent without names.
#include <cstdint>

class DbgWriter;

extern int g_DebuggerKnownNamesLimit;

void Debug_SendGameStructure(DbgWriter& reply);
// Whether the client needs a global variable's name: it always does.
bool DebuggerNeedsGlobalName(int variableId);
