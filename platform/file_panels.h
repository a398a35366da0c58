#pragma once
// The open and save panels of get_open_filename / get_save_filename. Modal:
// no tick runs until the panel closes. Main thread only.
//
//  F1. A `zenity` file selection when zenity is on PATH; when it is missing
//      or fails, a GL panel drawn in the game view (when one can be shown:
//      MessageWindow_CanShow), else cancelled.
//  F2. The GL panel lists "..", the folders, then the files whose extension
//      is allowed (no list: every file), hidden names left out, each group
//      sorted. A click on a folder enters it; a click on a file selects it
//      and puts its name on the name line, and a second click on it within
//      0.4 s takes the name line as the button does. The name line is the
//      typed text (it starts as the default name). Open / Save or Return
//      takes the name line (a folder named there is entered; the open panel
//      wants an existing file), Cancel or Escape cancels, the wheel scrolls.
//  F3. A panel starts in the folder it is given; without one (or when it is
//      no folder), in the folder of the last path a panel of this run
//      returned, else in the user's home folder, else the working folder.
//  F4. The save panel keeps to its filter: the default name it offers and
//      the path it returns end in one of the allowed extensions (any case);
//      a name that ends in none gets the first one. No list, or a list that
//      allows "*", leaves names as they are. The open panel changes nothing.
//  F5. The save panel replaces nothing unasked: when something other than a
//      folder is at the path it will return (its extension added, F4), it
//      asks "A file named "<name>" already exists. Do you want to replace
//      it?". Yes returns the path; No goes back to choosing (the GL panel
//      as it was, zenity's selection again with that name). Zenity asks
//      itself about the name as typed; the panel asks only when the
//      extension it adds makes another name. A question that cannot be
//      shown cancels.
#include <optional>
#include <string>
#include <vector>

namespace kvplatform {

// The allowed extensions of a filter text ("desc|*.png;*.jpg|desc|*.txt"),
// none for every file.
std::optional<std::vector<std::string>> parseFilterString(const char* filter);

// Each argument may be null. The chosen path, none when cancelled (F3, F4).
std::optional<std::string> OpenFilePanel(const char* filter, const char* name, const char* folder, const char* title);
std::optional<std::string> SaveFilePanel(const char* filter, const char* name, const char* folder, const char* title);

// `path` with the first of `extensions` added when it ends in none of them
// (F4); unchanged when the list is empty or holds "*".
std::string WithAllowedExtension(const std::string& path, const std::vector<std::string>& extensions);

// ---- The GL panel's parts (F2) -----------------------------------------------------------

struct FilePanelEntry {
    std::string name;
    bool folder = false;
};
// The entries of `folder` as listed; an unreadable folder lists only "..".
std::vector<FilePanelEntry> FilePanelEntries(const std::string& folder,
                                             const std::optional<std::vector<std::string>>& extensions);
// Row `index` of the visible list (0 = the first row shown) in a render size.
void FilePanelRowRect(int renderWidth, int renderHeight, int index, int* x, int* y, int* width, int* height);
// The Open / Save (Replace while asking, F5) and Cancel buttons.
void FilePanelButtonRect(int renderWidth, int renderHeight, bool cancel, int* x, int* y, int* width, int* height);
// The folder the panel shows now (tests).
const std::string& FilePanelFolder();

}  // namespace kvplatform
