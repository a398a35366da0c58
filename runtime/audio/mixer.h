#pragma once
// The software mixer: devices, the context, sample buffers and sources, and
// the per-block mixing. A flat interface: vxalc* for devices, contexts and
// capture, vxal* for the listener, sources and buffers, acting on the
// current context.
//
// Rules:
//  M1. The context's lock guards everything reachable from the context; every
//      source, buffer and listener function holds it for its whole run. It is
//      re-entrant.
//  M2. Lock order: the bus mixer's lock, then the context's; never the other
//      way round.
//  M3. A buffer refers to its caller's samples; it copies nothing. It may be
//      queued on at most one source at a time.
//  M4. A buffer's loop points keep loop start < loop end <= length (but for
//      length 0); its frequency lies in 1..kMaxBufferFrequency.
//  M5. Positions are a frame index and a 14-bit fraction; the resampler and
//      the advance move them by the same arithmetic and never read outside a
//      buffer.
//  M6. Every source in the playing set is playing or fading and has a current
//      buffer.
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/audio/vxal_core.h"

class AudioBus;
class BufferQueue;
class DecodingBuffer;

// Error codes.
constexpr int AL_NO_ERROR = 0;
constexpr int AL_INVALID_NAME = 0xA001;
constexpr int AL_INVALID_ENUM = 0xA002;
constexpr int AL_INVALID_VALUE = 0xA003;
constexpr int AL_INVALID_OPERATION = 0xA004;
constexpr int AL_OUT_OF_MEMORY = 0xA005;

// Sample formats.
constexpr int AL_FORMAT_MONO8 = 0x1100;
constexpr int AL_FORMAT_MONO16 = 0x1101;
constexpr int AL_FORMAT_STEREO8 = 0x1102;
constexpr int AL_FORMAT_STEREO16 = 0x1103;
constexpr int AL_FORMAT_MONO_FLOAT32 = 0x10010;
constexpr int AL_FORMAT_STEREO_FLOAT32 = 0x10011;
constexpr int AL_FORMAT_MONO_DOUBLE = 0x10012;
constexpr int AL_FORMAT_STEREO_DOUBLE = 0x10013;
constexpr int AL_FORMAT_QUAD32 = 0x1206;
constexpr int AL_FORMAT_51CHN32 = 0x120C;
constexpr int AL_FORMAT_61CHN32 = 0x120F;
constexpr int AL_FORMAT_71CHN32 = 0x1212;

// Source states and types.
constexpr int AL_INITIAL = 0x1011;
constexpr int AL_PLAYING = 0x1012;
constexpr int AL_PAUSED = 0x1013;
constexpr int AL_STOPPED = 0x1014;
constexpr int AL_PENDING = 0x101A;
constexpr int AL_FADING = 0x101B;
constexpr int AL_STATIC = 0x1028;
constexpr int AL_STREAMING = 0x1029;
constexpr int AL_UNDETERMINED = 0x1030;

// Parameters.
constexpr int AL_SOURCE_RELATIVE = 0x202;
constexpr int AL_CONE_INNER_ANGLE = 0x1001;
constexpr int AL_CONE_OUTER_ANGLE = 0x1002;
constexpr int AL_PITCH = 0x1003;
constexpr int AL_POSITION = 0x1004;
constexpr int AL_DIRECTION = 0x1005;
constexpr int AL_VELOCITY = 0x1006;
constexpr int AL_LOOPING = 0x1007;
constexpr int AL_BUFFER = 0x1009;
constexpr int AL_GAIN = 0x100A;
constexpr int AL_MIN_GAIN = 0x100D;
constexpr int AL_MAX_GAIN = 0x100E;
constexpr int AL_ORIENTATION = 0x100F;
constexpr int AL_SOURCE_STATE = 0x1010;
constexpr int AL_BUFFERS_QUEUED = 0x1015;
constexpr int AL_BUFFERS_PROCESSED = 0x1016;
constexpr int AL_LOOP_START = 0x1018;
constexpr int AL_LOOP_END = 0x1019;
constexpr int AL_RESUME_STATE = 0x101C;
constexpr int AL_REFERENCE_DISTANCE = 0x1020;
constexpr int AL_ROLLOFF_FACTOR = 0x1021;
constexpr int AL_CONE_OUTER_GAIN = 0x1022;
constexpr int AL_MAX_DISTANCE = 0x1023;
constexpr int AL_SEC_OFFSET = 0x1024;
constexpr int AL_SAMPLE_OFFSET = 0x1025;
constexpr int AL_BYTE_OFFSET = 0x1026;
constexpr int AL_SOURCE_TYPE = 0x1027;
constexpr int AL_SOURCE_BUS = 0x102A;
constexpr int AL_SOURCE_BUFFER_QUEUE = 0x102B;
constexpr int AL_SYNC_TARGET = 0x102C;
constexpr int AL_BUFFER_NOTIFICATIONS = 0x102D;
constexpr int AL_DOPPLER_FACTOR = 0xC000;
constexpr int AL_DISTANCE_MODEL = 0xD000;
constexpr int AL_INVERSE_DISTANCE = 0xD001;
constexpr int AL_INVERSE_DISTANCE_CLAMPED = 0xD002;
constexpr int AL_LINEAR_DISTANCE = 0xD003;
constexpr int AL_LINEAR_DISTANCE_CLAMPED = 0xD004;
constexpr int AL_EXPONENT_DISTANCE = 0xD005;
constexpr int AL_EXPONENT_DISTANCE_CLAMPED = 0xD006;
constexpr int AL_INVERSE_DISTANCE_SCALED = 0xD007;
constexpr int AL_EXPONENT_DISTANCE_SCALED = 0xD008;
constexpr int AL_DIRECT_CHANNELS = 0xE000;
constexpr int AL_FREQUENCY = 0x2001;
constexpr int AL_BITS = 0x2002;
constexpr int AL_CHANNELS = 0x2003;
constexpr int AL_SIZE = 0x2004;
constexpr int ALC_CAPTURE_SAMPLES = 0x312;
constexpr int ALC_CAPTURE_DEVICE_SPECIFIER = 0x310;
constexpr int ALC_DEVICE_SPECIFIER = 0x1005;

// The frequencies a buffer accepts (M4).
constexpr int kMaxBufferFrequency = 768000;
constexpr int kFracBits = 14;
constexpr uint32_t kFracOne = 1u << kFracBits;
constexpr uint32_t kFracMask = kFracOne - 1;

// Channel ids.
enum Channel { FRONT_LEFT, FRONT_RIGHT, FRONT_CENTER, LFE, BACK_LEFT, BACK_RIGHT, BACK_CENTER, SIDE_LEFT, SIDE_RIGHT };
constexpr int kChannelIds = 9;
constexpr int kMaxOutputChannels = 8;
constexpr int kPanningRows = 512;

int channelsFromFormat(int format);
// The row of a channel count among the layouts (1, 2, 4, 6, 7, 8 channels:
// 0 to 5); -1 for any other count.
int LayoutIndex(int channels);
int bytesFromFormat(int format);

struct ALbuffer {
    ALbuffer* next = nullptr;
    ALbuffer* prev = nullptr;
    ALbuffer* queueNext = nullptr;
    ALbuffer* queuePrev = nullptr;
    const void* data = nullptr;
    int32_t size = 0;
    int format = 0;
    int32_t frequency = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint32_t length = 0;
    bool ownsData = false;
    uint32_t id = 0;
    std::string debugName;
    const std::vector<std::pair<int64_t, int64_t>>* waypoints = nullptr;

    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    uint32_t LoopSectionLength() const { return loopEnd - loopStart; }
};

struct SMixingParams {
    float gains[kMaxOutputChannels] = {};
    float pitchFactor = 0.0f;
};

struct ALCdevice_struct;
struct ALCcontext_struct;

struct ALsource {
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    BufferQueue* bufferQueue = nullptr;
    int32_t queued = 0;
    int32_t processed = 0;
    bool bufferNotifications = false;
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    int state = AL_INITIAL;
    int resumeState = 0;
    bool firstMix = false;
    bool direct = false;
    SMixingParams mixing;
    int64_t startTime = 0;
    int32_t lateStartFrames = 0;
    float pitch = 1.0f;
    float appliedGain = 1.0f;
    float targetGain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInner = 360.0f;
    float coneOuter = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloff = 1.0f;
    float position[3] = {};
    float velocity[3] = {};
    float direction[3] = {};
    bool relative = false;
    bool looping = false;
    int distanceModel = AL_INVERSE_DISTANCE_CLAMPED;
    uint32_t offset = 0;
    uint32_t fraction = 0;
    float dopplerFactor = 1.0f;
    ALbuffer* current = nullptr;
    int sourceType = AL_UNDETERMINED;
    float appliedPitchFactor = 1.0f;
    AudioBus* bus = nullptr;
    ALsource* syncTarget = nullptr;
    std::unordered_set<ALsource*> observers;

    void BufferNewData(ALCcontext_struct* context);
    void CheckObservers(ALCcontext_struct* context);
    void TransitionToWaiting(ALCcontext_struct* context);
    void FastUnqueue(ALCcontext_struct* context);
    void ReleaseBufferQueue();
    void RemoveObserver(ALsource* observer) { observers.erase(observer); }
    float GetSecondsOffset() const;
    void calcSourceParams(ALCcontext_struct* context, ALCdevice_struct* device, float gain, SMixingParams* out,
                          bool panning) const;
    // The step per output frame in 1/16384 frames (M5).
    uint32_t Step(const ALCdevice_struct* device) const;
};

struct ALCdevice_struct {
    ALCdevice_struct();
    virtual ~ALCdevice_struct() = default;
    virtual void ReorderChannels();
    virtual int openPlayback(const char*) { return 0; }
    virtual void closePlayback() {}
    virtual int resetPlayback() { return 0; }
    virtual int startPlayback() { return 0; }
    virtual void stopPlayback() {}
    virtual void pausePlayback() {}
    virtual void resumePlayback() {}
    virtual int openRecording(int, int) { return 0; }
    virtual void closeRecording() {}
    virtual void startRecording() {}
    virtual void stopRecording() {}
    virtual void getRecordingData(void*, int) {}
    virtual int32_t getRecordingDataLen() { return 0; }

    void initPanning();
    void Resync(int frames);

    int error = 0;
    int format = AL_FORMAT_STEREO16;
    uint32_t frequency = 48000;
    uint32_t updateSize = 1600;
    uint32_t listenerMask = 1;
    int32_t outputChannels = 2;
    int32_t channelMap[kChannelIds] = {};
    float panning[kPanningRows][kChannelIds] = {};
    bool resyncNeeded = false;
};

struct ALCcontext_struct {
    int lastError = 0;
    int distanceModel = 0;
    float listenerPosition[3] = {};
    float listenerVelocity[3] = {};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t currentListenerMask = 1;
    vxal::mutex lock;
    std::list<ALsource*> sources;
    uint32_t nextSourceId = 1;
    std::vector<ALsource*> recycled;
    std::unordered_set<ALsource*> playing;
    std::vector<uint32_t> finished;
    std::unordered_map<uint32_t, std::deque<uint32_t>> processedBuffers;
    ALbuffer* bufferHead = nullptr;
    ALbuffer* bufferTail = nullptr;
    uint32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;

    ALCcontext_struct() {
        playing.max_load_factor(1.0f);
        processedBuffers.max_load_factor(1.0f);
    }
    void HandleSourceDeinit(ALsource* source);
    ALsource* FindSource(uint32_t id);
    ALbuffer* FindBuffer(uint32_t id);
};

// The device factory: how the mixer opens the system's output and capture
// devices. The platform layer fills it at start-up; without it the output
// falls back to the null device.
struct SAudioDeviceFactory {
    // A new output device, set up (on failure it has stored 0xA004 with
    // alSetGlobalError and the caller destroys it).
    ALCdevice_struct* (*openOutput)() = nullptr;
    // A new capture device for a name of the last enumeration; never null.
    ALCdevice_struct* (*openCapture)(const char* name) = nullptr;
    // The capture devices' names: each ended by a zero byte, one more zero
    // after the last; null when the enumeration failed.
    const char* (*captureDevices)() = nullptr;
};
extern SAudioDeviceFactory g_AudioDeviceFactory;

// The current context: set while no device mixes for it, read by the device
// thread at every block.
extern std::atomic<ALCcontext_struct*> g_pCurrentContext;
extern thread_local int g_ALError;
// The end of the latest mix through the bus graph, and the library's latest
// tick (steady nanoseconds; written by one thread, read by others).
extern std::atomic<int64_t> g_mixerTimestamp;
extern std::atomic<int64_t> g_audioTimestamp;

int64_t SteadyNowNs();

// Devices and contexts.
ALCdevice_struct* vxalcOpenDevice(const char* name);
int vxalcCloseDevice(ALCdevice_struct* device);
int vxalcGetError(ALCdevice_struct* device);
void vxalcGetIntegerv(ALCdevice_struct* device, int parameter, int size, int* out);
const char* vxalcGetString(ALCdevice_struct* device, int parameter);
ALCcontext_struct* vxalcCreateContext(ALCdevice_struct* device, const int* attributes);
int vxalcMakeContextCurrent(ALCcontext_struct* context);
ALCcontext_struct* vxalcGetCurrentContext();
void vxalcDestroyContext(ALCcontext_struct* context);
ALCdevice_struct* vxalcGetContextsDevice(ALCcontext_struct* context);
void vxalcSetContextsDevice(ALCcontext_struct* context, ALCdevice_struct* device);
void vxalcSetListenerMask(uint32_t mask);
// Configuration lookups (block, key, default): the mixer has no store, so
// each answers the default, and no value exists.
const char* GetConfigValue(const char* block, const char* key, const char* fallback);
int GetConfigValueInt(const char* block, const char* key, int fallback);
float GetConfigValueFloat(const char* block, const char* key, float fallback);
bool GetConfigValueBool(const char* block, const char* key, bool fallback);
bool ConfigValueExists(const char* block, const char* key);

void alcPauseCurrentDevice();
void alcResumeCurrentDevice();
ALCdevice_struct* vxalcCaptureOpenDevice(const char* name, unsigned frequency, int format, int bufferSize);
int vxalcCaptureCloseDevice(ALCdevice_struct* device);
void vxalcCaptureStart(ALCdevice_struct* device);
void vxalcCaptureStop(ALCdevice_struct* device);
void vxalcCaptureSamples(ALCdevice_struct* device, void* destination, int samples);

// Errors.
int vxalGetError();
const char* vxalGetString(int code);
int alSetError(ALCcontext_struct* context, int code);
void alSetGlobalError(int code);

// Listener.
void vxalListenerf(int parameter, float value);
void vxalListener3f(int parameter, float x, float y, float z);
void vxalListenerfv(int parameter, const float* values);
void vxalDistanceModel(int model);

// Buffers.
void vxalGenBuffers(int n, uint32_t* ids);
void vxalDeleteBuffers(int n, const uint32_t* ids);
void vxalBufferData(uint32_t id, int format, const void* data, int size, int frequency);
void vxalBufferData(const DecodingBuffer& buffer);
void vxalGetBufferi(uint32_t id, int parameter, int* out);
int vxalIsBuffer(uint32_t id);
void vxalBufferMarkNeedsFreed(uint32_t id);
void vxalBufferDebugName(uint32_t id, const char* name);

// Sources.
void vxalGenSources(int n, uint32_t* ids);
void vxalDeleteSources(int n, const uint32_t* ids);
int vxalIsSource(uint32_t id);
void vxalSourcePlay(uint32_t id);
void vxalSourcePlayv(int n, const uint32_t* ids);
void vxalSourcePause(uint32_t id);
void vxalSourcePausev(int n, const uint32_t* ids);
void vxalSourceStop(uint32_t id);
void vxalSourceStopv(int n, const uint32_t* ids);
void vxalSourceFade(uint32_t id, uint8_t* stopped);
void vxalSourceFadev(int n, const uint32_t* ids, uint8_t* stopped);
void vxalSourceSetListenerMask(uint32_t id, uint32_t mask);
void vxalSourcei(uint32_t id, int parameter, int value);
void vxalSourcef(uint32_t id, int parameter, float value);
void vxalSource3f(uint32_t id, int parameter, float x, float y, float z);
void vxalSourced(uint32_t id, int parameter, double value);
void vxalSourcePtr(uint32_t id, int parameter, void* value);
void vxalGetSourcei(uint32_t id, int parameter, int* out);
void vxalGetSourcef(uint32_t id, int parameter, float* out);
void vxalSourceQueueBuffers(uint32_t id, int n, const uint32_t* ids);
void vxalSourceUnqueueBuffers(uint32_t id, int n, uint32_t* ids);
void vxalSourceInvalidateBuffers(uint32_t id);

// Mixing.
void aluMixData(ALCdevice_struct* device, void* destination, int frames, bool panning);
void aluAdvanceSource(ALCdevice_struct* device, int frames);
// One output frame on for a stereo resampler: the fraction grows by `step`,
// the read position (`current`, in `buffer`) moves on by its whole frames
// across loop ends and into queued buffers, and `next` becomes the frame
// after it (M5). True when the source ran out of queued data; the buffer and
// the two pointers then stay as they were. Instances for int16_t and float samples.
template <typename T>
bool AdvanceToNext(const ALbuffer*& buffer, const ALsource* source, uint32_t& fraction, uint32_t step,
                   const T*& current, const T*& next, int channels);
// The distance attenuation of a mixer distance model.
float DistanceAttenuation(int model, float distance, float reference, float maximum, float rolloff);

// Holds a context's lock for a scope (nothing without a context).
struct ContextLock {
    ALCcontext_struct* context;
    explicit ContextLock(ALCcontext_struct* c) : context(c) {
        if (context != nullptr) context->lock.lock();
    }
    ~ContextLock() {
        if (context != nullptr) context->lock.unlock();
    }
    ContextLock(const ContextLock&) = delete;
    ContextLock& operator=(const ContextLock&) = delete;
};
