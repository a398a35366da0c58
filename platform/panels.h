#pragma once
// The panels through which the runtime talks to the user outside the game
// view, filling the runtime's dialog layer (runtime/run/dialogs/dialogs.h). Main
// thread only.
//
//  P1. The message box (ShowMessage) is SDL's modal message box; where SDL
//      cannot show one, the GL message window of message_window.h; with
//      neither (or -headless), only the console line the runtime wrote.
//  P2. The asynchronous panels (text input, question, message, login) are
//      `zenity` children (zenity.h) answered from Panels_Tick; when zenity is
//      missing or fails, the GL windows; with neither, each is answered at
//      once as cancelled (no, empty text, a cancelled login; a message as
//      read), so the runtime's dialog queue never stalls.
//  P3. A login asks for the user name, then the password (hidden), each
//      starting from the text given; cancelling either cancels the login.
//  P4. Texts reach zenity as single arguments of the form --option=text, so
//      no text can add an option; message texts are shown without markup.
#include <string>

namespace kvplatform {

// Fills g_DialogPlatform (the file panels come from file_panels.h).
void InstallPanels();

// The text-input / question panel is up: shown and not answered yet.
bool InputQueryVisible();
bool QuestionQueryVisible();
// The wait between two looks at a panel: 0.01 s.
void SleepThread();

// The About box: SDL's message box with AboutText.
void showAboutWindow();
// Without a game name, the runtime's name and version; else the game's name,
// "Version a.b.c" and its copyright (a default when none is set).
std::string AboutText();

// The debug window's actions (its buttons, dev_panels.h).
void debugWindowRun();
// Pause and single step do nothing while a GL message window is up.
void debugWindowPause();
void debugWindowSingleStep();
// The program ends (state 12) unless it is ending already.
void debugWindowSingleStop();

}  // namespace kvplatform
