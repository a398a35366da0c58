#pragma once
// Rollback inputs: the input definition (labels and input codes), the bit
// record that polling the local devices gives for one player and frame, the
// per-player buffers the session fills, and the struct scripts read.
//
//  N1. The definition is sorted by ascending code; its entries take
//      consecutive bit positions from 0 (LSB first in each byte), each its
//      code's width; wider values are written most significant bit first.
//  N2. combined_input (all players' records of the frame last simulated) is
//      part of every saved state, so a load restores what the next commit
//      takes as the previous frame.
//  N3. The definition and input_size live for the whole run; the per-player
//      buffers from the player count's arrival until the game is left.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class CInstance;
class VXObjectBase;

namespace Rollback {

// A zeroed byte array of a size (SetSize keeps it when the size is the same).
class InputBuffer {
public:
    void SetSize(int n);
    void Clear();
    void SetBit(int bit, bool value);
    bool GetBit(int bit) const;
    uint8_t* GetBuffer() { return m_data.data(); }
    const uint8_t* GetBuffer() const { return m_data.data(); }
    int GetSize() const { return int(m_data.size()); }

private:
    std::vector<uint8_t> m_data;
};

struct InputEntry {
    std::string label;
    int32_t code;
};

constexpr int gamepad_axis_bits = 9;
constexpr int gamepad_trigger_bits = 8;
constexpr int mouse_raw_bits = 14;

extern std::vector<InputEntry> definition;
extern int input_size;
extern InputBuffer local_input;
extern InputBuffer combined_input;
extern InputBuffer combined_scratch_buffer;
extern std::map<int32_t, std::vector<InputEntry>> input_mocks;
// Each player's record of the frame being simulated and of the frame before,
// and the number of players the buffers are sized for.
extern std::vector<InputBuffer> player_input, player_input_last;
extern int num_players;

void SetInputDefinition(VXObjectBase* source);
void SetMockInputDefinition(int player, VXObjectBase* source);
void MakeDefaultInputDefinition();
// The definition's order: ascending code.
bool compareInput(const InputEntry& a, const InputEntry& b);
void SortInputDefinitions();
int GetInputBits(int32_t code);
void InitInputBuffers(int players);
void ResetInputBuffers();
InputBuffer& PollInput();
void CommitInputBuffer();
inline int GetInputSize() { return input_size; }
inline InputBuffer& GetInputBuffer() { return combined_scratch_buffer; }
inline InputBuffer& GetInputState() { return combined_input; }
int GetInputPlayers();
void WriteLocalBits(uint32_t value, int bits, int position);
uint32_t ReadBits(const InputBuffer& buffer, int32_t code, int& position);
// A new struct of one player's inputs; `use_mocks` in a sync test.
VXObjectBase* CreateInputStruct(int player, bool use_mocks);
// Sets the member `key` unless `seen` holds a non-zero value for it (the
// first non-zero value of a label wins).
void SetIfZeroOrUnset(VXObjectBase* s, std::unordered_map<std::string, float>& seen, const std::string& key,
                      float value);
// Forgets the definition (start of a new game in the same process).
void ClearInputDefinition();

}  // namespace Rollback
