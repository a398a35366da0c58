#pragma once
// The overlay's tool windows, in list order, and the console's pieces that
// are plain text work (exposed for tests).
#include <string>
#include <vector>

#include "runtime/debug/overlay/overlay_frame.h"

// The windows this program has, in the order of the "Debug" menu; each is
// also kept in its own pointer (g_pFPS ... g_pDebugView, null before they
// are made).
std::vector<KVDebugWindowBase*> CreateOverlayWindows();

namespace overlay_console {

// Splits a command line into words: white space separates, a double quote
// switches a quoted run on and off (the quotes stay in the word).
std::vector<std::string> SplitWords(const std::string& text);
// Runs the words (the first names a built-in, script or built-in variable)
// and returns what goes to the console (without its line end); an empty
// result for a variable read when quiet.
std::string Execute(const std::vector<std::string>& words, bool quiet);
// Every name containing `word`: built-ins (registration order, none whose
// first or second character is '@'), built-in variables, object names; then
// sorted: names beginning with the word first, then shorter first, then byte order.
std::vector<std::string> Candidates(const std::string& word);

}  // namespace overlay_console
