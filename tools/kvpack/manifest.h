#pragma once
// The JSON manifest of a game and its resolution into a kvpack::Game.
//
// Names are resolved here and nowhere else: objects by name (parents,
// collision targets), scripts and event handlers against the program's
// compiled-code names ("kvl_Script_<name>" / "kvl_GlobalScript_<name>",
// "kvl_Object_<object>_<Event>_<n>", "kvl_Timeline_<timeline>_<step>"),
// whose position in that list is the code index. Every name that does not
// resolve, every repeated name and every parent cycle is refused, each
// message naming the manifest entry ("objects[3] \"ob_b\": ...").
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/kvpack/game_model.h"

namespace kvpack {

struct ManifestError : std::runtime_error {
    explicit ManifestError(std::vector<std::string> problems);
    std::vector<std::string> problems;
};

// `text` is the manifest; relative file names in it (code_names_file,
// texture files) are taken from `folder`. Throws ManifestError.
Game ReadManifest(const std::string& text, const std::string& folder);
Game ReadManifestFile(const std::string& path);

// The event type named in handler names ("Create", "Step", ... "PreCreate"), or -1.
int EventTypeFromName(const std::string& name);
const char* EventTypeName(int type);

}  // namespace kvpack
