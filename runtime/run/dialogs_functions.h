#pragma once
// The dialog rows of the interaction built-ins: messages and questions, text,
// number and login entry (asynchronous, dialogs.h) and the modal file panels.
// Titles are the game's display name.

// Registers show_message .. get_save_filename_ext in the family's order.
void InitDialogFunctions();
