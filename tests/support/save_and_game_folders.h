#pragma once
// A scratch folder per test that the runtime's folder functions point at: a
// save area (save/, through KELVANE_SAVE_DIR) and a game folder (game/, the
// folder of a game.ios that need not exist).
#include <sys/stat.h>
#include <cstdlib>
#include <string>

#include "runtime/core/file_support.h"

namespace kvtest {

struct SaveAndGameFolders {
    std::string root, save, game;  // save and game end in "/"

    // False when the scratch folder cannot be made (inside `parent`).
    // identifier names the per-user folders (setting it forgets the cached
    // ones).
    bool CreateFolders(const char* identifier, const std::string& parent = "/tmp") {
        std::string tmpl = parent + "/kvscratchXXXXXX";
        if (!mkdtemp(tmpl.data())) return false;
        root = tmpl;
        save = root + "/save/";
        game = root + "/game/";
        mkdir(save.c_str(), 0777);
        mkdir(game.c_str(), 0777);
        setenv("KELVANE_SAVE_DIR", save.c_str(), 1);
        sysSetIdentifier(identifier);
        sysSetGameFileName((game + "game.ios").c_str());
        return true;
    }

    // Points the folders back at their defaults and removes the scratch folder.
    void RemoveFolders() {
        unsetenv("KELVANE_SAVE_DIR");
        sysSetIdentifier(nullptr);
        sysSetGameFileName(nullptr);
        if (!root.empty()) iDeleteDirectory(root.c_str());
    }
};

}  // namespace kvtest
