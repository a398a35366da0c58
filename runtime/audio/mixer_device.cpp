// The mixer's devices and context: the device base with its panning table,
// opening the output device (or the null one), the context, the
// error globals, the listener and the capture entry points.
#include <chrono>
#include <cmath>
#include <cstring>

#include "runtime/audio/decoding.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/null_device.h"
#include "runtime/core/seams.h"

// Opens and closes the mixer's devices, builds the table that spreads a direction over the
// speakers, and holds the current context, its listener state and the error codes. Opening tries
// the factory's output device and falls back to a null device; either one goes through open,
// panning, reset and start in that order. A context borrows a device pointer, and the listener
// calls work on whichever context is current. Failures go into a per-thread code that vxalGetError
// reads and clears, and device opening relies on the same code to detect a failed step.
SAudioDeviceFactory g_AudioDeviceFactory;
KV_SEAM(g_AudioDeviceFactory, openOutput, openCapture, captureDevices);

// Null means no current context, and the listener calls then return without an error.
std::atomic<ALCcontext_struct*> g_pCurrentContext{nullptr};
// Each thread reads the error of its own mixer calls (the game thread and
// the group loaders call the mixer side by side).
thread_local int g_ALError = 0;

// The steady clock never runs backwards, so differences between two readings are valid elapsed
// times; a single reading says nothing about the date.
int64_t SteadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The mixer has no configuration store: every lookup answers its default.
const char* GetConfigValue(const char*, const char*, const char* fallback) { return fallback; }
int GetConfigValueInt(const char*, const char*, int fallback) { return fallback; }
float GetConfigValueFloat(const char*, const char*, float fallback) { return fallback; }
bool GetConfigValueBool(const char*, const char*, bool fallback) { return fallback; }
bool ConfigValueExists(const char*, const char*) { return false; }

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

// The index is the channel id used in channelMap and in the columns of the panning table. Id 3 has
// no name, so the option cannot move it.
const char* const kChannelNames[kChannelIds] = {"front-left", "front-right", "front-center", nullptr,     "back-left",
                                                "back-right", "back-center", "side-left",    "side-right"};

// The `layout` option: "name=angle, ..." moves the named speakers.
void SetSpeakerArrangement(float* angles, int32_t* map, int count) {
    // A local copy, because parsing writes terminators into the text. strncpy does not terminate a
    // string that fills its limit, hence the explicit zero; anything past 255 characters is cut
    // off.
    char text[256];
    std::strncpy(text, GetConfigValue(nullptr, "layout", ""), sizeof text - 1);
    text[sizeof text - 1] = 0;
    // An empty option skips the sort as well, so the built-in tables must already list their ring
    // speakers by rising angle.
    if (text[0] == 0) return;
    char* item = text;
    while (item != nullptr && *item != 0) {
        char* next = std::strchr(item, ',');
        if (next != nullptr) *next++ = 0;
        while (*item == ' ' || *item == '\t') ++item;
        char* eq = std::strchr(item, '=');
        if (eq != nullptr) {
            *eq = 0;
            // Trims blanks between the name and the equals sign, so "side-left = -90" still
            // matches; strtol skips those before the number.
            char* end = eq;
            while (end > item && (end[-1] == ' ' || end[-1] == '\t')) *--end = 0;
            int id = -1;
            for (int i = 0; i < kChannelIds; ++i)
                if (kChannelNames[i] != nullptr && std::strcmp(kChannelNames[i], item) == 0) id = i;
            if (id < 0) {
                vxal::log::_prelog(vxal::kLogWarning, "Unknown speaker for %s: \"%s\"\n", "layout", item);
            } else {
                const long angle = std::strtol(eq + 1, nullptr, 10);
                if (angle < -180 || angle > 180) {
                    vxal::log::_prelog(vxal::kLogWarning, "Invalid angle for speaker \"%s\": %ld\n", item, angle);
                } else {
                    // A known speaker that the current layout lacks changes nothing. Degrees
                    // become radians here: -90 is stored as about -1.571.
                    for (int i = 0; i < count; ++i)
                        if (map[i] == id) angles[i] = float(angle) * kPi / 180.0f;
                }
            }
        }
        item = next;
    }
    // Selection sort by angle, with the ids swapped alongside. The panning search looks between
    // neighbouring entries and would miss directions if the angles did not rise.
    for (int i = 0; i < count; ++i) {
        int smallest = i;
        for (int j = i + 1; j < count; ++j)
            if (angles[j] < angles[smallest]) smallest = j;
        std::swap(angles[i], angles[smallest]);
        std::swap(map[i], map[smallest]);
    }
}

}  // namespace

// The flag starts set unless DeviceListener reports the initial device, so a replacement device
// makes one attempt to catch up in Resync.
ALCdevice_struct::ALCdevice_struct() : resyncNeeded(!DeviceListener::DeviceIsInitial()) {}

// Replaces the map with ids in rising order for the channel count: the 5.1 ring order 4, 0, 2, 1,
// 5, 3 becomes 0 to 5. An unsupported count leaves the map alone.
void ALCdevice_struct::ReorderChannels() {
    static const int32_t kOrders[][8] = {
        {2}, {0, 1}, {0, 1, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 7, 8}};
    const int row = LayoutIndex(outputChannels);
    if (row < 0) return;
    for (int i = 0; i < outputChannels; ++i) channelMap[i] = kOrders[row][i];
}

// Fills one row of speaker gains per direction. While the table is built, channelMap holds the
// speakers in order around the listener; ReorderChannels changes that at the end. The format
// member must be set before this call.
void ALCdevice_struct::initPanning() {
    struct Layout {
        int channels;
        // The first ring entries form the circle used for panning. A layout with more channels
        // than that ends with id 3, which stays outside the circle.
        int ring;
        int32_t map[8];
        float degrees[8];
    };
    static const Layout kStereo{2, 2, {0, 1}, {-90, 90}};
    static const Layout kQuad{4, 4, {4, 0, 1, 5}, {-135, -45, 45, 135}};
    static const Layout k51{6, 5, {4, 0, 2, 1, 5, 3}, {-110, -30, 0, 30, 110, 0}};
    static const Layout k61{7, 6, {7, 0, 2, 1, 8, 6, 3}, {-90, -30, 0, 30, 90, 180, 0}};
    static const Layout k71{8, 7, {4, 7, 0, 2, 1, 8, 5, 3}, {-150, -90, -30, 0, 30, 90, 150, 0}};
    const Layout* layout = nullptr;
    const int channels = channelsFromFormat(format);
    switch (format) {
    case 0x1100:
    case 0x1101:
    case 0x10010: {
        outputChannels = 1;
        // With one speaker the direction does not matter, so every row sends full gain to the
        // centre.
        for (auto& row : panning) {
            for (float& g : row) g = 0.0f;
            row[FRONT_CENTER] = 1.0f;
        }
        channelMap[0] = FRONT_CENTER;
        ReorderChannels();
        return;
    }
    case 0x1102:
    case 0x1103:
    case 0x10011:
        layout = &kStereo;
        break;
    default:
        if (channels == 4 && format >= 0x1204)
            layout = &kQuad;
        else if (channels == 6)
            layout = &k51;
        else if (channels == 7)
            layout = &k61;
        else if (channels == 8)
            layout = &k71;
        break;
    }
    // Unknown formats and the 8-byte ones (0x10012, 0x10013) have no layout here; the channel
    // count, map and table then keep their former values.
    if (layout == nullptr) return;
    outputChannels = layout->channels;
    float angles[8];
    for (int i = 0; i < layout->channels; ++i) {
        channelMap[i] = layout->map[i];
        angles[i] = layout->degrees[i] * kPi / 180.0f;
    }
    SetSpeakerArrangement(angles, channelMap, layout->channels == 7 ? 6 : layout->channels);
    const int n = layout->ring;
    // Four blocks of 128 rows cover the quarters from 0, 90, -180 and -90 degrees. Steps are even
    // in the ratio i / (128 - i), not in the angle: row 64 is 45 degrees, but row 32 is about 18.4
    // instead of 22.5. The last divisor is 512 - i, so the table cannot have more than 512 rows
    // without new formulas.
    for (int i = 0; i < kPanningRows; ++i) {
        float theta;
        if (i < 128)
            theta = float(std::atan(double(float(i) / float(128 - i))));
        else if (i < 256)
            theta = float(std::atan(double(float(i - 128) / float(256 - i)))) + kHalfPi;
        else if (i < 384)
            theta = float(std::atan(double(float(i - 256) / float(384 - i)))) - kPi;
        else
            theta = float(std::atan(double(float(i - 384) / float(512 - i)))) - kHalfPi;
        for (float& g : panning[i]) g = 0.0f;
        bool placed = false;
        for (int s = 0; s < n - 1; ++s) {
            if (angles[s] <= theta && theta < angles[s + 1]) {
                // Maps the position between two speakers onto a quarter turn, so the squared
                // cosine and sine gains add up to 1 and the power stays constant. In stereo,
                // straight ahead gives t = 45 degrees and about 0.707 on both sides.
                const float t = (theta - angles[s]) * kHalfPi / (angles[s + 1] - angles[s]);
                panning[i][channelMap[s]] = std::cos(t);
                panning[i][channelMap[s + 1]] = std::sin(t);
                placed = true;
                break;
            }
        }
        // What remains is the gap behind the listener, from the last speaker round to the first.
        // Angles below the first speaker gain a full turn to make the span continuous. For 5.1 the
        // gap is 140 degrees, from 110 to 250; -180 becomes 180, halfway, and gives both back
        // speakers about 0.707.
        if (!placed) {
            const float wrapped = theta < angles[0] ? theta + kTwoPi : theta;
            const float t = (wrapped - angles[n - 1]) * kHalfPi / (angles[0] + kTwoPi - angles[n - 1]);
            panning[i][channelMap[n - 1]] = std::cos(t);
            panning[i][channelMap[0]] = std::sin(t);
        }
    }
    // Has to come last: the loops above address the table's columns through the ring order that
    // this call overwrites.
    ReorderChannels();
}

// Acts at most once per setting of the flag, which is cleared even when nothing has been mixed
// yet. A positive step moves the sources on by that many frames; zero or less leaves them where
// they are.
void ALCdevice_struct::Resync(int frames) {
    if (!resyncNeeded) return;
    resyncNeeded = false;
    // Without an earlier mix there is no time to catch up with.
    if (!DeviceListener::HasMixed()) return;
    const int32_t lost = DeviceListener::GetContextSyncStep(frames, int(frequency));
    if (lost > 0) aluAdvanceSource(this, lost);
}

namespace {

// The four opening steps; a non-zero mixer error after one abandons it.
bool StartDevice(ALCdevice_struct* device, bool checked) {
    // Opening comes before initPanning, which reads the device's format. With checked false the
    // steps all run and any error stays pending for the caller.
    device->openPlayback("null");
    if (checked && vxalGetError() != 0) return false;
    device->initPanning();
    if (checked && vxalGetError() != 0) return false;
    device->resetPlayback();
    if (checked && vxalGetError() != 0) return false;
    device->startPlayback();
    if (checked && vxalGetError() != 0) return false;
    return true;
}

}  // namespace

// Ignores the requested name. The caller owns the result and ends it with vxalcCloseDevice.
ALCdevice_struct* vxalcOpenDevice(const char*) {
    // A device whose set-up failed has stored its error: the check after
    // the first step finds it.
    if (g_AudioDeviceFactory.openOutput != nullptr) {
        ALCdevice_struct* device = g_AudioDeviceFactory.openOutput();
        if (StartDevice(device, true)) return device;
        delete device;
    }
    vxal::log::_prelog(vxal::kLogWarning,
                       "Warning: Could not initialize audio output device. Falling back to dummy device.\n");
    vxal::log::_prelog(vxal::kLogWarning, "Note: No audio will be heard.\n");
    ALCdevice_struct* device = new ALCdevice_null;
    StartDevice(device, false);
    return device;
}

// Stops and closes before deleting, while the object is still whole. The device must not be null,
// and a context that still points to it needs another device through vxalcSetContextsDevice.
int vxalcCloseDevice(ALCdevice_struct* device) {
    device->stopPlayback();
    device->closePlayback();
    delete device;
    return 1;
}

// Reading does not clear the device's error, unlike vxalGetError.
int vxalcGetError(ALCdevice_struct* device) { return device != nullptr ? device->error : 0; }

// Writes a single int, and only for the capture sample count; size merely has to be positive.
// Other parameters are logged and leave out untouched.
void vxalcGetIntegerv(ALCdevice_struct* device, int parameter, int size, int* out) {
    if (parameter == ALC_CAPTURE_SAMPLES) {
        if (out != nullptr && size > 0 && device != nullptr) *out = device->getRecordingDataLen();
        return;
    }
    vxal::log::_prelog(vxal::kLogDevice, "VXOpenAl vxalcGetIntegerv currently does not support parameter %d\n",
                       parameter);
}

// For the capture specifier, a null device asks for the factory's device list, while a given
// device has no name to return and yields null.
const char* vxalcGetString(ALCdevice_struct* device, int parameter) {
    if (parameter == ALC_DEVICE_SPECIFIER) return device != nullptr ? "VXOpenAL Device" : nullptr;
    if (parameter == ALC_CAPTURE_DEVICE_SPECIFIER) {
        if (device == nullptr)
            return g_AudioDeviceFactory.captureDevices != nullptr ? g_AudioDeviceFactory.captureDevices() : nullptr;
        vxal::log::_prelog(vxal::kLogDevice,
                           "VXOpenAl vxalcGetString currently does not support getting the name of a device\n");
        return nullptr;
    }
    vxal::log::_prelog(vxal::kLogDevice, "VXOpenAl vxalcGetIntegerv currently does not support parameter %d\n",
                       parameter);
    return nullptr;
}

// The attribute list is ignored, and the new context is not made current.
ALCcontext_struct* vxalcCreateContext(ALCdevice_struct* device, const int*) {
    auto* context = new ALCcontext_struct;
    context->device = device;
    return context;
}

int vxalcMakeContextCurrent(ALCcontext_struct* context) {
    g_pCurrentContext = context;
    return 1;
}

ALCcontext_struct* vxalcGetCurrentContext() { return g_pCurrentContext.load(); }

void vxalcDestroyContext(ALCcontext_struct* context) {
    if (context == nullptr) return;
    // Each source must be in just one of the two lists, since both loops delete what they find.
    for (ALsource* source : context->sources) delete source;
    for (ALsource* source : context->recycled) delete source;
    delete context;
}

ALCdevice_struct* vxalcGetContextsDevice(ALCcontext_struct* context) { return context->device; }
void vxalcSetContextsDevice(ALCcontext_struct* context, ALCdevice_struct* device) { context->device = device; }

void vxalcSetListenerMask(uint32_t mask) {
    if (ALCcontext_struct* context = g_pCurrentContext) context->currentListenerMask = mask;
}

void alcPauseCurrentDevice() {
    ALCcontext_struct* context = g_pCurrentContext;
    if (context != nullptr && context->device != nullptr) context->device->pausePlayback();
}

void alcResumeCurrentDevice() {
    ALCcontext_struct* context = g_pCurrentContext;
    if (context != nullptr && context->device != nullptr) context->device->resumePlayback();
}

ALCdevice_struct* vxalcCaptureOpenDevice(const char* name, unsigned, int, int) {
    if (g_AudioDeviceFactory.openCapture != nullptr) return g_AudioDeviceFactory.openCapture(name);
    // Without a capture back end: a device that never records.
    return new ALCdevice_struct;
}

int vxalcCaptureCloseDevice(ALCdevice_struct* device) {
    device->stopRecording();
    device->closeRecording();
    return 1;
}

void vxalcCaptureStart(ALCdevice_struct* device) { device->startRecording(); }
void vxalcCaptureStop(ALCdevice_struct* device) { device->stopRecording(); }
void vxalcCaptureSamples(ALCdevice_struct* device, void* destination, int samples) {
    device->getRecordingData(destination, samples);
}

// Reads and clears, so a second call returns 0. Only the latest failure is kept: after two failing
// calls the first code is gone.
int vxalGetError() {
    const int code = g_ALError;
    g_ALError = 0;
    return code;
}

const char* vxalGetString(int code) {
    switch (code) {
    case AL_NO_ERROR:
        return "No error";
    case AL_INVALID_NAME:
        return "Invalid name";
    case AL_INVALID_ENUM:
        return "Invalid enum";
    case AL_INVALID_VALUE:
        return "Invalid value";
    case AL_INVALID_OPERATION:
        return "Invalid operation";
    case AL_OUT_OF_MEMORY:
        return "Out of memory";
    default:
        return "Unknown error";
    }
}

// Records the code twice, in the context and for the calling thread, and returns the context's
// former code. vxalGetError resets only the thread's copy, so lastError remains. A null context
// still leaves the error visible to the thread.
int alSetError(ALCcontext_struct* context, int code) {
    int previous = 0;
    if (context != nullptr) {
        previous = context->lastError;
        context->lastError = code;
    }
    g_ALError = code;
    return previous;
}

void alSetGlobalError(int code) { g_ALError = code; }

// Takes the pending error off the thread, so callers must use the returned code; a later
// vxalGetError would report 0.
int __CheckAL(const char* step, const char* file, const char* function, int line) {
    const int code = vxalGetError();
    if (code != 0)
        vxal::log::_prelog(
            vxal::kLogError,
            "Mixer error %d (%s)\n    After: %s\n    In file: %s\n    In function: %s\n    On line: %d\n", code,
            vxalGetString(code), step, file, function, line);
    return code;
}

void vxalListenerf(int parameter, float value) {
    ContextLock hold(g_pCurrentContext);
    ALCcontext_struct* context = g_pCurrentContext;
    if (context == nullptr) return;
    if (parameter != AL_GAIN) {
        alSetError(context, AL_INVALID_ENUM);
        return;
    }
    // Written as a negated comparison so that NaN is rejected along with negative gains.
    if (!(value >= 0.0f)) {
        alSetError(context, AL_INVALID_VALUE);
        return;
    }
    context->listenerGain = value;
}

void vxalListener3f(int parameter, float x, float y, float z) {
    ContextLock hold(g_pCurrentContext);
    ALCcontext_struct* context = g_pCurrentContext;
    if (context == nullptr) return;
    float* target = parameter == AL_POSITION   ? context->listenerPosition
                    : parameter == AL_VELOCITY ? context->listenerVelocity
                                               : nullptr;
    // A null target marks a parameter that is not a three-component vector of the listener.
    if (target == nullptr) {
        alSetError(context, AL_INVALID_ENUM);
        return;
    }
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

// The array length depends on the parameter: 1 value for the gain, 3 for position or velocity, 6
// for orientation.
void vxalListenerfv(int parameter, const float* values) {
    ContextLock hold(g_pCurrentContext);
    ALCcontext_struct* context = g_pCurrentContext;
    if (context == nullptr) return;
    switch (parameter) {
    case AL_POSITION:
    case AL_VELOCITY:
        // The called function takes its own ContextLock while this one is held, so the lock has to
        // allow nesting on one thread.
        vxalListener3f(parameter, values[0], values[1], values[2]);
        break;
    case AL_GAIN:
        vxalListenerf(parameter, values[0]);
        break;
    case AL_ORIENTATION:
        // The first three values are the forward vector, the last three the up vector; they are
        // stored as given, without normalising.
        for (int i = 0; i < 3; ++i) {
            context->listenerAt[i] = values[i];
            context->listenerUp[i] = values[3 + i];
        }
        break;
    default:
        alSetError(context, AL_INVALID_ENUM);
        break;
    }
}

void vxalDistanceModel(int model) {
    ContextLock hold(g_pCurrentContext);
    ALCcontext_struct* context = g_pCurrentContext;
    if (context == nullptr) return;
    // The range test counts on the model constants being consecutive; 0 is accepted separately. A
    // rejected model leaves the former one in force.
    if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_SCALED))
        context->distanceModel = model;
    else
        alSetError(context, AL_INVALID_VALUE);
}
