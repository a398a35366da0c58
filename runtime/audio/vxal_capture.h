#pragma once
// Audio capture: the input device list, input slots under handles, start,
// stop, pause and resume, and reading what was recorded (16-bit signed mono
// at 16000 samples per second; sizes in bytes).
//
// Rules:
//  C1. Handles: a new slot takes the oldest freed handle, else the next one
//      of a counter from 0; a removed slot frees its handle.
//  C2. The list of active handles is the one to poll: handles need not be
//      dense once an input in the middle has stopped.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/vxal_core.h"

struct ALCdevice_struct;

namespace vxal {

// Values under signed 32-bit handles (C1): a new entry takes the oldest freed
// handle, else the counter's next value; erasing an entry frees its handle.
// Walked in ascending handle order.
template <typename T>
class handle_map {
public:
    int32_t Insert(std::unique_ptr<T> value) {
        int32_t handle = m_next;
        if (!m_free.empty()) {
            handle = m_free.front();
            m_free.pop_front();
        } else {
            ++m_next;
        }
        m_values.emplace(handle, std::move(value));
        return handle;
    }
    T* Find(int32_t handle) const {
        auto it = m_values.find(handle);
        return it != m_values.end() ? it->second.get() : nullptr;
    }
    void Erase(int32_t handle) {
        if (m_values.erase(handle) != 0) m_free.push_back(handle);
    }
    void Clear() { m_values.clear(); }
    auto begin() const { return m_values.begin(); }
    auto end() const { return m_values.end(); }

private:
    std::map<int32_t, std::unique_ptr<T>> m_values;
    std::deque<int32_t> m_free;
    int32_t m_next = 0;
};

}  // namespace vxal

struct InputDeviceSlot {
    explicit InputDeviceSlot(const std::string& name);
    std::string name;
    ALCdevice_struct* device = nullptr;
    bool active = false;
};

vxal_result_t VXAL_InputEnumerateDevices(int* out);
vxal_result_t VXAL_InputGetCount(int* out);
vxal_result_t VXAL_InputGetInfo(int index, const char** out);
vxal_result_t VXAL_InputStart(int index, int* handle);
vxal_result_t VXAL_InputStop(int handle);
vxal_result_t VXAL_InputPause();
vxal_result_t VXAL_InputResume();
vxal_result_t VXAL_InputGetSlotCount(int* out);
// The handles of the active inputs, in ascending order; `out` has room for
// VXAL_InputGetSlotCount entries.
vxal_result_t VXAL_InputGetActiveHandles(int* out);
vxal_result_t VXAL_InputGetDataSize(int handle, int* out);
vxal_result_t VXAL_InputGetData(int handle, void* destination, int bytes);
// Closes every capture device and forgets every slot (the library's shutdown).
void Audio_InputQuit();
