#pragma once
// The manifest's "sounds" and "audio_groups", and their chunks: SOND
// records, AGRP records, the default group's AUDO blocks in the data file,
// one file per other group, and streamed (kind 100) files copied beside the
// data file under their lower-case names.
#include <json-c/json.h>

#include <optional>
#include <string>
#include <vector>

namespace kvpack {

struct Game;
class ImageWriter;

struct SoundAsset {
    std::string name;
    int32_t kind = 101;
    float gain = 1.0f;
    int32_t group = 0;
    int32_t dataIndex = -1;  // the block's place in its group's table
    float duration = -1.0f;  // of the decoded file
    std::string streamName;  // kind 100: its file's name (stored beside the data file as packaged)
    std::vector<uint8_t> bytes;
};

struct AudioGroupAsset {
    std::string name;
    std::optional<std::string> file;  // the group's data file (not for group 0)
};

// Reads both lists; the default group is made when sounds name none.
void ReadSounds(json_object* root, const std::string& folder, Game& game, std::vector<std::string>& problems);
void WriteSounds(ImageWriter& w, const Game& game);
// A group file: 8-byte header, "AUDO", the chunk size, the table (offsets
// from the file's start) and the blocks.
std::vector<uint8_t> AudioGroupFile(const std::vector<const std::vector<uint8_t>*>& blocks);
// Seconds of a WAVE or Ogg Vorbis file's decoded samples; -1 when unknown.
float SoundDuration(const std::vector<uint8_t>& bytes);

}  // namespace kvpack
