#pragma once
// The runtime's side of the runner interface: filling the table a module
// receives.
#include "runtime/ext/runner_interface.h"

// The modal message box of the program's dialogs, which the table's
// ShowMessage entry reaches; installed at start-up.
extern void (*g_pRunnerShowMessage)(const char* text);

// Every entry set (see the table's order in runner_interface.h).
void FillRunnerInterface(VXRunnerInterface& table);
// Standard base64 of `length` bytes into out; false (nothing written) when
// size is below 4 or size / 4 - 1 is below the number of 3-byte groups.
bool Base64EncodeToBuffer(const void* data, int length, char* out, int size);
