#pragma once
// Sequences and animation curves as kvpack writes them: the ACRV chunk, the
// SEQN chunk and the sequence block of sprite entries (one record writer).
//
// Manifest "curves": named entries {"name", "channels": [channel]};
//   channel: {"name", "type": "linear" | "catmull_rom" | "bezier" (or its
//   number, default linear), "iterations" (default 16), "points": [[x, value]
//   or [x, value, in_x, in_value, out_x, out_value], ...]}.
// Manifest "sequences": named entries, each a sequence (a sprite entry's
// "sequence" takes the same keys):
//   {"name", "loop" (0 once, 1 loop, 2 ping-pong), "speed" (30),
//    "speed_type", "length", "origin": [x, y], "volume" (1), "size": [w, h],
//    "messages": [event keyframe], "moments": [event keyframe],
//    "events": {"create" | "destroy" | "clean_up" | "step" | "step_begin" |
//               "step_end" | "async_system": function name},
//    "tracks": [track]}
//   event keyframe: {"frame", "stretch", "disabled", "channels": [{"channel",
//    "messages": [text, ...]} for messages, {"channel", "event": function
//    name} for moments]} (their length is always 0)
//   track: {"type": "graphic" | "audio" | "real" | "colour" | "bool" |
//    "string" | "sequence" | "clip_mask" | "clip_mask_mask" |
//    "clip_mask_subject" | "group" | "sprite_frames" | "instance" | "text" |
//    "particle" | "audio_effect", "name", "builtin" (the parameter it
//    drives), "traits", "evaluate_once", "visible", "enabled", "link" (the
//    linked track's index: tracks are counted from 0 in the order the
//    runtime reads them, sprites' sequences first, each track before its
//    sub-tracks), "curves": [{"channels": [...]}] (owned curves), "tracks":
//    [track], "interpolation" (real, colour, audio effect), "keyframes":
//    [{"frame", "length" (1), "stretch", "disabled", "channels": [channel]}]}
//   channel ("channel" defaults to its position), by track type:
//    graphic {"sprite"}; audio {"sound", "emitter" (-1), "mode"};
//    real and audio_effect {"value", "curve" (a curve's name) or
//    "embedded_curve": {"channels"}}; colour {"colour", "curve" or
//    "embedded_curve"}; bool {"value"}; string {"value"}; sequence
//    {"sequence"}; sprite_frames {"image"}; instance {"object"}; text
//    {"text", "wrap", "align_h", "align_v", "font", "wrap_mode", "origin"};
//    particle {"particle_system"}.
// Track lists come out of the reader in the reverse of their written order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvpack {

class ImageWriter;

struct CurvePointRecord {
    float x = 0, value = 0, inX = 0, inValue = 0, outX = 0, outValue = 0;
};
struct CurveChannelRecord {
    std::optional<std::string> name;
    int32_t type = 0, iterations = 16;
    std::vector<CurvePointRecord> points;
};
struct CurveRecord {
    std::string name;  // not written for embedded curves
    std::vector<CurveChannelRecord> channels;
};

// One word of a channel record.
struct RecordWord {
    enum Kind { kInt, kReal, kText } kind = kInt;
    int64_t i = 0;
    float f = 0;
    std::optional<std::string> text;
};
struct ChannelRecord {
    std::vector<RecordWord> words;        // the channel number first
    std::optional<CurveRecord> embedded;  // after the words
};
struct KeyframeRecord {
    float frame = 0, length = 1;
    int32_t stretch = 0, disabled = 0;
    std::vector<ChannelRecord> channels;
};
struct TrackRecord {
    int32_t type = 0;
    std::optional<std::string> name;
    int32_t builtin = 0, traits = 0, evaluateOnce = 0;
    std::vector<std::pair<int32_t, int32_t>> tags;  // kind, link index (kind 0 only)
    std::vector<CurveRecord> curves;
    std::vector<TrackRecord> tracks;
    int32_t interpolation = 0;
    std::vector<KeyframeRecord> keyframes;
};
struct SequenceRecord {
    std::string name;
    int32_t loop = 0;
    float speed = 30;
    int32_t speedType = 0;
    float length = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    float volume = 1, width = 0, height = 0;
    std::vector<KeyframeRecord> messages, moments;
    std::vector<TrackRecord> tracks;
    std::vector<std::pair<int32_t, std::string>> events;  // kind, function name
};

// The data-file name of a track type ("KVGraphicTrack" ...); null for none.
const char* TrackTypeName(int32_t type);
// Whether the type's keyframe data starts with the interpolation word.
bool TrackHasInterpolation(int32_t type);

void WriteSequenceRecord(ImageWriter& w, const SequenceRecord& s);
void WriteCurves(ImageWriter& w, const std::vector<std::optional<CurveRecord>>& curves);
void WriteSequences(ImageWriter& w, const std::vector<std::optional<SequenceRecord>>& sequences);
// The dump lines of ACRV and SEQN payloads at `p`.
std::string DumpCurves(const std::vector<uint8_t>& image, uint64_t p);
std::string DumpSequences(const std::vector<uint8_t>& image, uint64_t p);
// The lines of one sequence record at `r`, indented by `indent`.
std::string DumpSequenceRecord(const std::vector<uint8_t>& image, uint64_t r, const std::string& indent);

}  // namespace kvpack
