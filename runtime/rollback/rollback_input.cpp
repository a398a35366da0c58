/*
 * Turns a game's list of labelled controls into a fixed bit layout, packs the local devices into
 * it, and unpacks any player's bytes into a script struct. A definition fixes the entries, their
 * order and the bytes per player; InitInputBuffers then sizes the buffers from it, so it has to
 * come first. Each frame PollInput fills the local buffer, CommitInputBuffer moves the combined
 * scratch bytes into per-player current and previous buffers, and CreateInputStruct compares those
 * two. Writer and reader walk the same sorted definition, so bit positions are never stored.
 */
#include "runtime/rollback/rollback_input.h"
#include "runtime/rollback/rollback_runtime.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

#include "runtime/core/console.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"

namespace Rollback {

// Sorted by code, and no code occurs twice; the position of an entry's bits follows from the
// widths of those before it.
std::vector<InputEntry> definition;
// Bytes one player's input takes, rounded up from the definition's bits; it has to change together
// with the definition.
int input_size = 0;
InputBuffer local_input;
// The inputs committed last, players back to back: player i starts at byte i * input_size. The
// scratch buffer has the same layout and holds what the next commit takes.
InputBuffer combined_input;
InputBuffer combined_scratch_buffer;
// Per player, labels that are read straight from the devices and override the buffered values when
// CreateInputStruct is asked to use them.
std::map<int32_t, std::vector<InputEntry>> input_mocks;
std::vector<InputBuffer> player_input, player_input_last;
int num_players = 0;

namespace {

constexpr uint32_t kMemberAttrs = RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// The gap at 32775 and 32776 belongs to the triggers. The three tests together cover 32769 to
// 32788 without overlap, which the mock loop in CreateInputStruct relies on when it treats
// whatever is neither axis nor trigger as a button.
bool IsGamepadButton(int32_t c) { return (c >= 32769 && c <= 32774) || (c >= 32777 && c <= 32784); }
bool IsTrigger(int32_t c) { return c == 32775 || c == 32776; }
bool IsAxis(int32_t c) { return c >= 32785 && c <= 32788; }

bool AnyGamepadConnected() {
    for (int i = 0; i < KVGamePad::msGamePadCount; ++i)
        if (KVGamePad::ms_ppGamePads && KVGamePad::ms_ppGamePads[i] && KVGamePad::ms_ppGamePads[i]->IsConnected())
            return true;
    return false;
}
KVGamePad* Pad0() {
    return KVGamePad::msGamePadCount > 0 && KVGamePad::ms_ppGamePads ? KVGamePad::ms_ppGamePads[0] : nullptr;
}

int RoomMouse(bool y) {
    int rx = 0, ry = 0;
    if (y)
        GR_Window_Views_Convert(0, g_MouseY, &rx, &ry, true);
    else
        GR_Window_Views_Convert(g_MouseX, 0, &rx, &ry, true);
    return y ? ry : rx;
}

// The members of a struct or instance (set values), as (name, value).
std::vector<std::pair<std::string, const RValue*>> Members(VXObjectBase* source) {
    // The values are pointers handed out by the source's map, not copies, so they are to be used
    // before the source changes. A null source, or one without variables, gives an empty list.
    std::vector<std::pair<std::string, const RValue*>> members;
    if (!source || !source->m_vxvarsMap) return members;
    source->m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
        if (KindOf(cell) != VALUE_UNSET) members.emplace_back(Code_Variable_Find_Name(-1, slot), cell);
    });
    return members;
}

void SetReal(VXObjectBase* s, const std::string& key, double v) { s->Add(key.c_str(), v, kMemberAttrs); }
void SetBool(VXObjectBase* s, const std::string& key, bool v) { s->Add(key.c_str(), v, kMemberAttrs); }

}  // namespace

// An unchanged size keeps the contents, while any other size zeroes the whole buffer.
// CommitInputBuffer can therefore call it every frame. A negative size gives an empty buffer.
void InputBuffer::SetSize(int n) {
    if (n == GetSize()) return;
    m_data.assign(size_t(std::max(n, 0)), 0);
}
void InputBuffer::Clear() { std::fill(m_data.begin(), m_data.end(), 0); }
// Bit 0 is the lowest bit of byte 0; bit 10 is mask 4 in byte 1. Bits past the end are ignored
// here and read as false by GetBit.
void InputBuffer::SetBit(int bit, bool value) {
    const size_t byte = size_t(bit / 8);
    if (byte >= m_data.size()) return;
    const uint8_t mask = uint8_t(1u << (bit % 8));
    m_data[byte] = value ? uint8_t(m_data[byte] | mask) : uint8_t(m_data[byte] & ~mask);
}
bool InputBuffer::GetBit(int bit) const {
    const size_t byte = size_t(bit / 8);
    return byte < m_data.size() && (m_data[byte] >> (bit % 8)) & 1;
}

// The one source of field widths: the size count, PollInput and CreateInputStruct all take them
// from here, and a differing width in one would shift every later entry.
int GetInputBits(int32_t code) {
    if (IsTrigger(code)) return gamepad_trigger_bits;
    if (IsAxis(code)) return gamepad_axis_bits;
    if (code == 40960 || code == 40961) return 32;
    if (code == 40962 || code == 40963) return mouse_raw_bits;
    return 1;
}

bool compareInput(const InputEntry& a, const InputEntry& b) { return a.code < b.code; }

// Codes are unique, so the layout depends only on the set of codes and not on the order in which
// the struct's members are visited.
void SortInputDefinitions() { std::stable_sort(definition.begin(), definition.end(), compareInput); }

// Lets several codes share one label: the first non-zero value stays, and a zero can still be
// replaced. With codes 32 and 32769 under "jump", 0 from the key followed by 1 from the button
// gives 1.
void SetIfZeroOrUnset(VXObjectBase* s, std::unordered_map<std::string, float>& seen, const std::string& key,
                      float value) {
    auto it = seen.find(key);
    if (it != seen.end() && it->second != 0.0f) return;  // NaN counts as non-zero
    SetReal(s, key, value);
    seen[key] = value;
}

void ClearInputDefinition() {
    definition.clear();
    input_size = 0;
}

void SetInputDefinition(VXObjectBase* source) {
    const auto members = Members(source);
    if (members.empty()) return VXErrorC("Empty input definition.");
    // Built aside and moved in only at the end, so a refused definition leaves the previous one
    // and its size untouched.
    std::vector<InputEntry> built;
    std::set<int32_t> seen;
    int bits = 0;
    auto push = [&](const std::string& label, double value) {
        const int32_t code = int32_t(value);
        // Duplicates are refused across all labels, not just within one. Fractions are cut first,
        // so 65 and 65.9 collide.
        if (!seen.insert(code).second) {
            VXError("Input definition contains constant %d twice which is not allowed.", code);
            return false;
        }
        bits += GetInputBits(code);
        dbg_csol->Output("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", label.c_str(), code,
                         bits);
        built.push_back({label, code});
        return true;
    };
    for (const auto& [label, value] : members) {
        if (KindOf(value) == VALUE_REAL) {
            if (!push(label, value->val)) return;
        } else if (KindOf(value) == VALUE_ARRAY) {
            const RefDynamicArrayOfRValue* array = value->pRefArray;
            // A null or empty array adds no entry for its label.
            for (int i = 0; array && i < array->length; ++i) {
                if (KindOf(&array->m_Array[i]) != VALUE_REAL) {
                    VXError("Input definition with label %s is not a real value or array of reals.", label.c_str());
                    return;
                }
                if (!push(label, array->m_Array[i].val)) return;
            }
        } else {
            VXError("Input definition with label %s is not a real value or array of reals.", label.c_str());
            return;
        }
    }
    definition = std::move(built);
    SortInputDefinitions();
    // Rounds up to whole bytes: 10 bits take 2 bytes, 16 bits also take 2.
    input_size = (bits + 7) / 8;
}

// Replaces all earlier mocks of this player. They are neither sorted nor counted in input_size,
// since they are read from the devices and never packed.
void SetMockInputDefinition(int player, VXObjectBase* source) {
    const auto members = Members(source);
    if (members.empty()) return VXError("Empty mock input definition for player_id %d.", player);
    std::vector<InputEntry> mocks;
    for (const auto& [label, value] : members) {
        if (KindOf(value) != VALUE_REAL) VXErrorC("Mock definition contains non-real value.");
        const int32_t code = int32_t(VXGetRealNoErr(value, 0));
        dbg_csol->Output("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", label.c_str(),
                         code, player);
        mocks.push_back({label, code});
    }
    input_mocks[player] = std::move(mocks);
}

void MakeDefaultInputDefinition() {
    // Only a fallback: a definition already set stays.
    if (!definition.empty()) return;
    definition = {{"space", 32}, {"left", 37}, {"up", 38}, {"right", 39}, {"down", 40}, {"a", 65},
                  {"c", 67},     {"d", 68},    {"s", 83},  {"w", 87},     {"x", 88},    {"z", 90}};
    SortInputDefinitions();
    // Every default entry is one bit wide, so the entry count is the bit count: 12 entries take 2
    // bytes.
    input_size = int(definition.size() + 7) / 8;
}

void InitInputBuffers(int players) {
    num_players = players;
    local_input.SetSize(input_size);
    player_input.resize(size_t(std::max(players, 0)));
    player_input_last.resize(size_t(std::max(players, 0)));
    for (InputBuffer& b : player_input) b.SetSize(input_size);
    for (InputBuffer& b : player_input_last) b.SetSize(input_size);
    combined_input.SetSize(players * input_size);
    combined_scratch_buffer.SetSize(players * input_size);
}

// The definition and its size survive, but mocks do not. With the player count at 0,
// CreateInputStruct refuses every player id until InitInputBuffers runs again.
void ResetInputBuffers() {
    input_mocks.clear();
    player_input.clear();
    player_input_last.clear();
    num_players = 0;
}

int GetInputPlayers() { return num_players; }

// Highest bit first, matching ReadBits: 5 in 4 bits is stored as 0, 1, 0, 1. Bits of the value
// above the given width are dropped.
void WriteLocalBits(uint32_t value, int bits, int position) {
    for (int i = 0; i < bits; ++i) local_input.SetBit(position + i, (value >> (bits - 1 - i)) & 1);
}

// Advances the position past the field, so calls have to follow definition order. Reading 0, 1, 0,
// 1 builds up 0, 1, 2, 5.
uint32_t ReadBits(const InputBuffer& buffer, int32_t code, int& position) {
    const int bits = GetInputBits(code);
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) value = (value << 1) | (buffer.GetBit(position + i) ? 1u : 0u);
    position += bits;
    return value;
}

// Returns the shared local buffer itself, so the next poll overwrites what the caller sees.
InputBuffer& PollInput() {
    local_input.SetSize(input_size);
    local_input.Clear();
    const bool pads = AnyGamepadConnected();
    KVGamePad* pad = pads ? Pad0() : nullptr;
    int position = 0;
    for (const InputEntry& e : definition) {
        const int32_t c = e.code;
        const int bits = GetInputBits(c);
        uint32_t value = 0;
        if (c >= 1 && c <= 5) {
            value = IO_Button_Down(c, 0) ? 1 : 0;
        } else if (IsGamepadButton(c)) {
            value = pad && pad->ButtonDown(TranslateGamepadButtonM(0, c)) ? 1 : 0;
        } else if (IsTrigger(c)) {
            // Stored in steps of 1/250: a half-pulled trigger is 125, and CreateInputStruct
            // divides by 250 again.
            value = pad ? uint32_t(int32_t(pad->ButtonValue(TranslateGamepadButtonM(0, c)) * 250.0f)) : 0;
        } else if (IsAxis(c)) {
            // Shifts -1..1 to 0..500, so that the field needs no sign: 0.5 becomes 375, and 375 /
            // 500 * 2 - 1 gives 0.5 back. Centre is 250, which means an absent pad's 0 reads back
            // as -1.
            value = pad ? uint32_t(int32_t((pad->AxisValue(TranslateGamepadAxisM(0, c)) + 1.0f) * 500.0f * 0.5f)) : 0;
        } else if (c == 40960 || c == 40961) {
            value = uint32_t(RoomMouse(c == 40961));
        } else if (c == 40962 || c == 40963) {
            value = uint32_t(c == 40962 ? g_MouseX : g_MouseY);
        } else if (c == 40964 || c == 40965) {
            value = (c == 40964 ? IO_Wheel_Up(0) : IO_Wheel_Down(0)) ? 1 : 0;
        } else {
            // A code outside the key range still occupies its bit, as 0, which keeps later entries
            // in place.
            value = c >= 0 && c <= 255 && IO_Key_Down(c) ? 1 : 0;
        }
        if (bits == 1)
            local_input.SetBit(position, value != 0);
        else
            WriteLocalBits(value, bits, position);
        position += bits;
    }
    return local_input;
}

// The order matters: the previous inputs are taken from the combined buffer before the scratch
// bytes overwrite it. Swapped, both buffers would be equal and no press or release would ever
// show.
void CommitInputBuffer() {
    const int n = input_size;
    for (int i = 0; i < num_players; ++i) {
        InputBuffer& last = player_input_last[size_t(i)];
        InputBuffer& now = player_input[size_t(i)];
        last.SetSize(n);
        now.SetSize(n);
        // Player i needs bytes up to (i + 1) * n: with n = 3, player 1 copies bytes 3 to 5 and
        // needs 6. In a shorter buffer the copy is skipped.
        if ((i + 1) * n <= combined_input.GetSize())
            std::copy_n(combined_input.GetBuffer() + i * n, n, last.GetBuffer());
        if ((i + 1) * n <= combined_scratch_buffer.GetSize())
            std::copy_n(combined_scratch_buffer.GetBuffer() + i * n, n, now.GetBuffer());
    }
    combined_input.SetSize(combined_scratch_buffer.GetSize());
    std::copy_n(combined_scratch_buffer.GetBuffer(), combined_scratch_buffer.GetSize(), combined_input.GetBuffer());
}

VXObjectBase* CreateInputStruct(int player, bool use_mocks) {
    VXObjectBase* s = AllocateGenericObject();
    if (player < 0 || player >= num_players) {
        VXError("Input player_id %d is out of range.", player);
        // The caller still gets a struct, but without members.
        return s;
    }
    std::unordered_map<std::string, float> seen;
    auto setIfZeroOrUnset = [&](const std::string& key, float value) { SetIfZeroOrUnset(s, seen, key, value); };
    const InputBuffer& now = player_input[size_t(player)];
    const InputBuffer& before = player_input_last[size_t(player)];
    int position = 0;
    for (const InputEntry& e : definition) {
        const int32_t c = e.code;
        if (c >= 40960 && c <= 40963) {
            const uint32_t r = ReadBits(now, c, position);
            // Room positions go back through a signed integer, so a position left of or above the
            // origin stays negative.
            setIfZeroOrUnset(e.label, c <= 40961 ? float(int32_t(r)) : float(r));
        } else if (IsAxis(c)) {
            const uint32_t r = ReadBits(now, c, position);
            setIfZeroOrUnset(e.label, float(r) / 500.0f * 2.0f - 1.0f);
        } else if (IsTrigger(c)) {
            const uint32_t r = ReadBits(now, c, position);
            setIfZeroOrUnset(e.label, float(r) / 250.0f);
        } else {
            const bool isDown = now.GetBit(position), wasDown = before.GetBit(position);
            position += GetInputBits(c);
            setIfZeroOrUnset(e.label, isDown ? 1.0f : 0.0f);
            // Edges are found per code and then merged by label: with the key held and the button
            // newly down, "jump_pressed" is 1 although "jump" was already down.
            setIfZeroOrUnset(e.label + "_pressed", isDown && !wasDown ? 1.0f : 0.0f);
            setIfZeroOrUnset(e.label + "_released", wasDown && !isDown ? 1.0f : 0.0f);
        }
    }
    auto mocks = input_mocks.find(player);
    // Mocks run last and write without the zero test, so they replace buffered values even with 0
    // or false.
    if (!use_mocks || mocks == input_mocks.end()) return s;
    KVGamePad* pad = AnyGamepadConnected() ? Pad0() : nullptr;
    for (const InputEntry& m : mocks->second) {
        const int32_t c = m.code;
        if (c >= 32769 && c <= 32788) {
            // With no pad connected, the label keeps what the buffers gave it.
            if (!pad) continue;
            if (IsAxis(c)) {
                // Taken straight from the device, without the rounding to steps that packed axes
                // and triggers go through.
                SetReal(s, m.label, pad->AxisValue(TranslateGamepadAxisM(0, c)));
            } else if (IsTrigger(c)) {
                SetReal(s, m.label, pad->ButtonValue(TranslateGamepadButtonM(0, c)));
            } else {
                const int b = TranslateGamepadButtonM(0, c);
                SetBool(s, m.label, pad->ButtonDown(b));
                SetBool(s, m.label + "_pressed", pad->ButtonPressed(b));
                SetBool(s, m.label + "_released", pad->ButtonReleased(b));
            }
        } else if (c >= 1 && c <= 5) {
            SetBool(s, m.label, IO_Button_Down(c, 0) != 0);
            SetBool(s, m.label + "_pressed", IO_Button_Pressed(c, 0) != 0);
            SetBool(s, m.label + "_released", IO_Button_Released(c, 0) != 0);
        } else if (c == 40960 || c == 40961) {
            s->Add(m.label.c_str(), int(RoomMouse(c == 40961)), kMemberAttrs);
        } else if (c == 40962 || c == 40963) {
            s->Add(m.label.c_str(), int(c == 40962 ? g_MouseX : g_MouseY), kMemberAttrs);
        } else {
            SetBool(s, m.label, IO_Key_Down(c) != 0);
            SetBool(s, m.label + "_pressed", IO_Key_Pressed(c) != 0);
            SetBool(s, m.label + "_released", IO_Key_Released(c) != 0);
        }
    }
    return s;
}

}  // namespace Rollback
