#pragma once
// Watches and break conditions: bytecode the client compiled, patched with
// the running game's variable ids, function indices and strings, verified,
// and run in the context of the code that is stopped (its self, other,
// locals and arguments), or of a dummy instance when none is.
//
//  E1. Every patch offset must name a whole code word inside the received
//      code; a patch that does not, or a name that does not resolve, makes
//      the expression unevaluable: a watch answers "Unable to evaluate", a
//      condition fails (its breakpoint stops).
//  E2. The patched code passes the interpreter's verifier before it runs;
//      refused code is unevaluable, and so is code that branches backwards
//      (a loop that might never end would hold the game).
//  E3. Errors while it runs are suppressed; the result is then the string
//      "Unable to evaluate".
#include <cstdint>

class DbgReader;
class DbgWriter;
struct RValue;

// Command 10: u32 N, then per watch its id, source text and compiled
// expression; the reply holds each id and its result's value record.
void Debug_GetWatches(DbgReader& request, DbgWriter& reply);
// A breakpoint's condition bytes (a text, then a compiled expression): the
// result, with the error flag (Code_Error_Occured) set when it failed.
double Debug_ExecuteBreakCondition(const uint8_t* bytes, int size);
// At quit, after the game's objects are freed: the dummy instance is
// forgotten (the next run makes its own).
void Debug_FreeWatchState();
