#pragma once
// The data file's "SEQN" and "ACRV" chunks, the sequence record that sprite
// entries embed, the binding of event methods once the code is known, and
// the look-ups by index and name.
//
//  L1. Every offset, count, text reference and record end is checked in
//      64-bit arithmetic against the image (and the slot lists against
//      their chunk) before it is read; a fault throws SequenceChunkError
//      naming the image offset, and the caller fails the load. Nothing is
//      read outside the image; every kept text is copied.
//  L2. A track whose type name names no track class is such a fault (its
//      record's size is unknown). A link whose target's keys are of another
//      class keeps the track's keyframes on the track itself.
//  L3. Sub-tracks nest at most kMaxTrackDepth deep.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/sequence/sequence.h"

namespace sequences {

struct SequenceChunkError : std::runtime_error {
    SequenceChunkError(uint32_t offset, const std::string& what) : std::runtime_error(what), offset(offset) {}
    uint32_t offset;  // image offset of the fault
};

constexpr int kMaxTrackDepth = 64;
// The settings part of a sequence record (name to height).
constexpr uint32_t kSequenceSettingsSize = 0x28;

// The payload of "SEQN" at image offset `payload`, `payloadLength` bytes,
// in the image of `imageLength` bytes at `base` (L1). Fills the sequence
// table; true.
bool Sequence_Load(const uint8_t* base, uint32_t imageLength, uint32_t payload, uint32_t payloadLength);
// The same for "ACRV" and the curve table.
bool AnimCurve_Load(const uint8_t* base, uint32_t imageLength, uint32_t payload, uint32_t payloadLength);
// Fills `sequence` from the record at image offset `record`; returns the
// offset just past it.
uint32_t LoadSequence(CSequence* sequence, const uint8_t* base, uint32_t imageLength, uint32_t record);
// Binds the sequences' event methods and moment keys to the game's code; true.
bool Sequence_Prepare();

bool Sequence_Exists(int index);
const char* Sequence_Name(int index);
int Sequence_Find(const char* name);
void Sequence_List(std::vector<int>& out);

}  // namespace sequences
