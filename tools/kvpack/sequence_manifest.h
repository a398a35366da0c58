#pragma once
// Reading the manifest's "curves" and "sequences" (sequence_model.h).
#include <string>
#include <vector>

#include <json-c/json.h>

#include "tools/kvpack/sequence_model.h"

namespace kvpack {

struct Game;

// Fills `s` from a sequence object (what it does not give keeps its value).
void ReadSequence(json_object* o, const std::string& where, SequenceRecord& s, std::vector<std::string>& problems);
void ReadSequencesAndCurves(json_object* root, Game& game, std::vector<std::string>& problems);

}  // namespace kvpack
