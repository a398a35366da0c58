#pragma once
// The dialog rows of the interaction built-ins: messages and questions, text,
// number and login entry (asynchronous, dialogs.h) and the modal file panels.
// Titles are the game's display name.

#include "runtime/script/call/registry.h"

// One row: name, handler, argument count.
struct DialogBuiltin {
    const char* name;
    TRoutine routine;
    int argc;
};
// show_message .. get_save_filename_ext in the family's order, for a table
// that interleaves them with the family's other rows.
extern const DialogBuiltin g_DialogBuiltins[13];

// Registers the rows of g_DialogBuiltins in their order.
void InitDialogFunctions();
