#pragma once
// The JSON manifest of a game and its resolution into a kvpack::Game.
//
// Names are resolved here and nowhere else: assets by name (sprites, fonts,
// objects, rooms, tilesets ...), scripts and event handlers against the
// program's link table ("kvl_Script_<name>" / "kvl_GlobalScript_<name>",
// "kvl_Object_<object>_<Event>_<n>", "kvl_Timeline_<timeline>_<step>"),
// whose position in that table is the code index. Every name that does not
// resolve, every repeated name, every parent cycle, every unknown key and
// every compiled entry of the table that no manifest entry uses is refused,
// each message naming the manifest entry ("objects[3] \"ob_b\": ...").
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/kvpack/game_model.h"

namespace kvpack {

// The program's link table: its compiled code entries in the program's
// order, one a line as "<kind> <code name>" (kind: script, function, event
// or code; a function is a constructor). The build writes it from the
// program's code list (runtime/kvl/link_table.h).
struct LinkEntry {
    std::string kind, name;
};
struct LinkTable {
    std::vector<LinkEntry> entries;
};

struct ManifestError : std::runtime_error {
    explicit ManifestError(std::vector<std::string> problems);
    std::vector<std::string> problems;
};

// The table of a link-table text; throws ManifestError naming bad lines.
LinkTable ParseLinkTable(const std::string& text);
LinkTable ReadLinkTableFile(const std::string& path);

// `text` is the manifest; relative file names in it (fragments, texture
// files) are taken from `folder`. Throws ManifestError.
Game ReadManifest(const std::string& text, const std::string& folder, const LinkTable& link = {});
Game ReadManifestFile(const std::string& path, const LinkTable& link = {});

// A C++ header of the game's asset numbers by name (rooms, objects, sprites,
// fonts, shaders, paths, scripts, tilesets, timelines), in namespace
// `assets`: assets::room::rm_start, assets::sprite::spr_box ...
std::string AssetHeader(const Game& game);

// The event type named in handler names ("Create", "Step", ... "PreCreate"), or -1.
int EventTypeFromName(const std::string& name);
const char* EventTypeName(int type);

}  // namespace kvpack
