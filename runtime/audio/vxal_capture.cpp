/*
 * Records from audio input devices for the host. Enumerate refreshes the name list that indices
 * refer to, VXAL_InputStart turns an index into a slot with an open device and returns its handle,
 * and the data calls look that handle up through ActiveSlot. Pausing keeps the slot but clears its
 * active flag, and mPausedInputs remembers what to start again. The three containers have no lock
 * here, so calls must come from one thread at a time.
 */
#include "runtime/audio/vxal_capture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "runtime/audio/mixer.h"

namespace {

std::vector<std::string> mInputDeviceNames;
vxal::handle_map<InputDeviceSlot> mInputSlots;
std::vector<int> mPausedInputs;

vxal_result_t NullParam() { return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n"); }
vxal_result_t NotActive() { return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Handle did not map to an active audio input\n"); }

// Replaces the list only when the set of names differs, comparing sorted copies so that a mere
// change of order doesn't shift the indices a host already holds. With {A, B} stored and {B, A}
// reported, index 0 still means A.
void Enumerate() {
    const char* list = vxalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    if (list == nullptr) {
        mInputDeviceNames.clear();
        return;
    }
    std::vector<std::string> names;
    // Each name ends in a zero byte and an empty name closes the list, so "Mic\0Line\0\0" yields
    // Mic and Line.
    for (const char* p = list; *p != 0; p += std::strlen(p) + 1) names.emplace_back(p);
    std::vector<std::string> a = names, b = mInputDeviceNames;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) mInputDeviceNames = std::move(names);
}

// A paused slot counts as unknown here, so stopping it or reading from it fails with
// VXAL_ERR_INVALID_INDEX until it is active again.
InputDeviceSlot* ActiveSlot(int handle) {
    InputDeviceSlot* slot = mInputSlots.Find(handle);
    return slot != nullptr && slot->active ? slot : nullptr;
}

// InputDeviceSlot has no destructor that closes its device, so this must run before a slot is
// erased. Nulling the pointer turns a second call into a no-op.
void CloseDevice(InputDeviceSlot* slot) {
    if (slot->device == nullptr) return;
    vxalcCaptureCloseDevice(slot->device);
    delete slot->device;
    slot->device = nullptr;
}

}  // namespace

// A failed open leaves device null, which is how VXAL_InputStart learns of it.
InputDeviceSlot::InputDeviceSlot(const std::string& deviceName) : name(deviceName) {
    ALCdevice_struct* opened = vxalcCaptureOpenDevice(name.c_str(), 16000, AL_FORMAT_MONO16, 32000);
    if (opened == nullptr || vxalcGetError(opened) != 0) {
        delete opened;
        vxal::log::_prelog(vxal::kLogError, "Error: Unable to open audio input device '%s'\n", name.c_str());
        return;
    }
    device = opened;
}

vxal_result_t VXAL_InputEnumerateDevices(int* out) {
    if (out == nullptr) return NullParam();
    Enumerate();
    *out = int(mInputDeviceNames.size());
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_InputGetCount(int* out) {
    if (out == nullptr) return NullParam();
    *out = int(mInputDeviceNames.size());
    return VXAL_SUCCESS;
}

// The text handed out belongs to mInputDeviceNames and dies when a later Enumerate replaces or
// clears the list, so callers copy what they want to keep.
vxal_result_t VXAL_InputGetInfo(int index, const char** out) {
    if (out == nullptr) return NullParam();
    Enumerate();
    if (index < 0 || size_t(index) >= mInputDeviceNames.size())
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio input device\n");
    *out = mInputDeviceNames[size_t(index)].c_str();
    return VXAL_SUCCESS;
}

// Slots are matched by device name, as indices move when the list changes. An active match is
// refused; an inactive one, left by a pause, is started again under its old handle.
vxal_result_t VXAL_InputStart(int index, int* handle) {
    if (handle == nullptr) return NullParam();
    Enumerate();
    if (index < 0 || size_t(index) >= mInputDeviceNames.size())
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index does not map to an existing audio input device\n");
    const std::string& name = mInputDeviceNames[size_t(index)];
    int id = -1;
    for (auto& [h, slot] : mInputSlots)
        if (slot->name == name) {
            if (slot->active) return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Audio input device is already active\n");
            id = h;
        }
    if (id < 0) {
        auto slot = std::make_unique<InputDeviceSlot>(name);
        const bool opened = slot->device != nullptr;
        // Insertion comes before the check, so a failed open takes a handle and Erase gives it
        // back: a first start that fails on handle 0 leaves 0 for the next one.
        id = mInputSlots.Insert(std::move(slot));
        if (!opened) {
            mInputSlots.Erase(id);
            return vxal::error::set(VXAL_ERR_FAILED, "Failed to open audio input device\n");
        }
    }
    InputDeviceSlot* slot = mInputSlots.Find(id);
    if (slot->device == nullptr) {
        vxal::log::_prelog(vxal::kLogError, "Error: Unable to capture from audio input device '%s'\n", slot->name.c_str());
        return vxal::error::set(VXAL_ERR_FAILED, "Failed to start audio input device\n");
    }
    vxalcCaptureStart(slot->device);
    slot->active = true;
    *handle = id;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_InputStop(int handle) {
    InputDeviceSlot* slot = ActiveSlot(handle);
    if (slot == nullptr) return NotActive();
    CloseDevice(slot);
    slot->active = false;
    mInputSlots.Erase(handle);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_InputPause() {
    for (auto& [handle, slot] : mInputSlots) {
        if (!slot->active) continue;
        // Closed, but kept: resuming starts the same device again.
        vxalcCaptureCloseDevice(slot->device);
        slot->active = false;
        mPausedInputs.push_back(handle);
    }
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_InputResume() {
    for (int handle : mPausedInputs) {
        InputDeviceSlot* slot = mInputSlots.Find(handle);
        // The handle may have been started again or stopped since the pause, so both a missing and
        // an active slot are passed over.
        if (slot == nullptr || slot->active) continue;
        if (slot->device != nullptr) {
            vxalcCaptureStart(slot->device);
            slot->active = true;
        } else {
            vxal::log::_prelog(vxal::kLogError, "Error: Unable to capture from audio input device '%s'\n",
                               slot->name.c_str());
        }
    }
    mPausedInputs.clear();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_InputGetSlotCount(int* out) {
    if (out == nullptr) return NullParam();
    int n = 0;
    for (auto& [handle, slot] : mInputSlots) n += slot->active;
    *out = n;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_InputGetActiveHandles(int* out) {
    if (out == nullptr) return NullParam();
    for (auto& [handle, slot] : mInputSlots)
        if (slot->active) *out++ = handle;
    return VXAL_SUCCESS;
}

// A 16-bit mono sample is two bytes, so 800 waiting samples are reported as 1600.
vxal_result_t VXAL_InputGetDataSize(int handle, int* out) {
    if (out == nullptr) return NullParam();
    InputDeviceSlot* slot = ActiveSlot(handle);
    if (slot == nullptr) return NotActive();
    int samples = 0;
    vxalcGetIntegerv(slot->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    *out = samples * 2;
    return VXAL_SUCCESS;
}

// Converts the other way: 1600 bytes ask the device for 800 samples. An odd size would cut a
// sample in half and is refused, while 0 passes.
vxal_result_t VXAL_InputGetData(int handle, void* destination, int bytes) {
    if (destination == nullptr) return NullParam();
    if (bytes < 0) return vxal::error::set(VXAL_ERR_INVALID_VALUE, "Requested audio input data size cannot be less than 0\n");
    if (bytes % 2 != 0)
        return vxal::error::set(VXAL_ERR_INVALID_VALUE, "Requested audio input data size must be a multiple of 2\n");
    InputDeviceSlot* slot = ActiveSlot(handle);
    if (slot == nullptr) return NotActive();
    vxalcCaptureSamples(slot->device, destination, bytes / 2);
    return VXAL_SUCCESS;
}

void Audio_InputQuit() {
    for (auto& [handle, slot] : mInputSlots) CloseDevice(slot.get());
    mInputSlots.Clear();
    mPausedInputs.clear();
}
