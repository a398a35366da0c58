#pragma once
// Reading the manifest's JSON: every key a reader asks for is noted, so that
// the keys no reader asked for can be refused afterwards (an unknown key is
// a problem, naming its entry, never a silent default).
#include <json-c/json.h>

namespace kvpack {

// The value under `key` of object `o` (null when `o` is no object or has no
// such key); the key is noted as known while a manifest is being read.
json_object* Field(json_object* o, const char* key);
// Every key of `o` is known (an object whose keys are free, e.g. "constants").
void KnowAllKeys(json_object* o);

}  // namespace kvpack

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kvpack {

// While one lives, Field notes the keys asked for (one manifest at a time
// per thread).
class KeyNotes {
public:
    KeyNotes();
    ~KeyNotes();
    KeyNotes(const KeyNotes&) = delete;
    KeyNotes& operator=(const KeyNotes&) = delete;
};

// The names of the entries of each named list ("objects", "sprites", ...),
// by position; null entries are empty slots.
using AssetNames = std::map<std::string, std::vector<std::optional<std::string>>>;

// The steps before the readers, each adding its problems:
// the fragments' entries appended to the manifest's lists;
void MergeFragments(json_object* root, const std::string& folder, std::vector<std::string>& problems);
// the names of the named lists, and every "index" checked against its entry's position;
AssetNames ListNames(json_object* root, std::vector<std::string>& problems);
// the names that refer to assets turned into their indices (a number where
// a name goes is refused) and the colour texts into the runtime's numbers;
void ResolveNames(json_object* root, const AssetNames& names, std::vector<std::string>& problems);
// every room has the layers "room_layers" names.
void CheckRoomLayers(json_object* root, std::vector<std::string>& problems);
// The step after them: every key no reader asked for is a problem.
void ReportUnknownKeys(json_object* root, std::vector<std::string>& problems);

// "#RRGGBB" (opaque) or "#AARRGGBB" as the runtime's number (0xAABBGGRR).
std::optional<uint32_t> ParseColour(const std::string& text);

}  // namespace kvpack
