/*
 * Implements the script built-ins for dialogs and registers them from one table. The handlers read
 * the script's arguments and call the dialog layer: the asynchronous ones return a request id at
 * once, while show_message and the file panels return after a modal call. Where an asynchronous
 * handler returns a value, it first sets -1, which remains when too few arguments are given.
 * Templates let several table rows share one handler, with the dialog call, names or whitelist
 * fixed at compile time.
 */
#include "runtime/run/dialogs/dialogs_functions.h"

#include <string>

#include "runtime/game/game_startup.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

const char* Caption() { return gamedata::g_Runner.displayName.c_str(); }

void F_ShowMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    ShowMessage(VXGetString(args, 0));
    IO_Clear();
}

// The asynchronous message / question of the text of args[0].
template <int (*Ask)(const char*, const char*)>
void F_AskAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 1) return;
    VXSetReal(&result, Ask(Caption(), VXGetString(args, 0)));
    IO_Clear();
}

// A built-in not available on this platform: an asynchronous message names
// its replacement.
template <const char* Name, const char* Replacement>
void F_Deprecated(RValue&, CInstance*, CInstance*, int, RValue*) {
    const std::string text =
        std::string("'") + Name + "' has been deprecated on this platform.\nPlease use '" + Replacement + "' instead.";
    // The text is a local string; the dialog record takes its own copy, so it may wait in the
    // queue after this function returns. The result is not set here, and the script's arguments
    // are ignored.
    InputQuery::ShowMessageASync(Caption(), text.c_str());
    IO_Clear();
}

// Named arrays because a string literal cannot be a template argument; these have static storage
// and can.
constexpr char kShowQuestion[] = "show_question";
constexpr char kShowQuestionAsync[] = "show_question_async";
constexpr char kGetString[] = "get_string";
constexpr char kGetStringAsync[] = "get_string_async";
constexpr char kGetInteger[] = "get_integer";
constexpr char kGetIntegerAsync[] = "get_integer_async";

// get_string_async and get_integer_async: the default as text.
void F_GetAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 2) return;
    // One handler serves both names because the answer map holds the entry both as text and as a
    // number, leaving the script to read the one it wants.
    VXSetReal(&result, InputQuery::InputAsync(Caption(), VXGetString(args, 0), VXGetString(args, 1)));
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, -1);
    if (argc < 2) return;
    VXSetReal(&result, InputQuery::LoginASync(VXGetString(args, 0), VXGetString(args, 1)));
}

using FilePanel = std::optional<std::string> (*)(const char*, const char*, const char*, const char*);

// The chosen path joins the panel's whitelist; "" when cancelled.
template <FilePanel Panel, VXWhitelistFilename** List>
void F_FileName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Set first, so a short call and a cancelled panel both return an empty string rather than no
    // value.
    VXCreateString(&result, "");
    if (argc < 2) return;
    const std::string filter = VXGetString(args, 0), name = VXGetString(args, 1);
    std::string folder, title;
    // Folder and title count only as a pair: with three arguments the third is ignored, and the
    // panel gets null for both, which differs from the empty strings a script may pass.
    if (argc >= 4) folder = VXGetString(args, 2), title = VXGetString(args, 3);
    const std::optional<std::string> path =
        Panel(filter.c_str(), name.c_str(), argc >= 4 ? folder.c_str() : nullptr, argc >= 4 ? title.c_str() : nullptr);
    if (path) {
        AddToWhiteList(List, path->c_str(), false);
        VXCreateString(&result, path->c_str());
    }
    IO_Clear();
}

}  // namespace

// The plain and _ext names share a handler, which goes by the number of arguments it receives. The
// size is fixed: adding a row means raising 13, and removing one without lowering it would leave a
// zeroed row that InitDialogFunctions still registers.
const DialogBuiltin g_DialogBuiltins[13] = {
    {"show_message", F_ShowMessage, 1},
    {"show_question", F_Deprecated<kShowQuestion, kShowQuestionAsync>, 1},
    {"show_message_async", F_AskAsync<InputQuery::ShowMessageASync>, 1},
    {"show_question_async", F_AskAsync<InputQuery::QuestionAsync>, 1},
    {"get_integer", F_Deprecated<kGetInteger, kGetIntegerAsync>, 2},
    {"get_integer_async", F_GetAsync, 2},
    {"get_string", F_Deprecated<kGetString, kGetStringAsync>, 2},
    {"get_string_async", F_GetAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_FileName<VXGetOpenFileName, &g_pLoadWhitelist>, 2},
    {"get_save_filename", F_FileName<VXGetSaveFileName, &g_pSaveWhitelist>, 2},
    {"get_open_filename_ext", F_FileName<VXGetOpenFileName, &g_pLoadWhitelist>, 4},
    {"get_save_filename_ext", F_FileName<VXGetSaveFileName, &g_pSaveWhitelist>, 4},
};

void InitDialogFunctions() {
    for (const DialogBuiltin& row : g_DialogBuiltins) Function_Add(row.name, row.routine, row.argc, false);
}
