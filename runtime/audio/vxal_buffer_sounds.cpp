// Buffer sounds (a host buffer's samples in a mixer buffer) and queue sounds
// (a voice fed with such blocks, each freed with its event once played).
#include <algorithm>
#include <cstdio>

#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_main.h"

namespace {

// Buffer sounds and queues live in two slot tables, and an id is the table's base plus the slot. A
// queue holds no samples itself: each block queued to it becomes a buffer sound of its own, made
// in the queue's format and attached to the queue's voice. Once the mixer lists a block's buffer
// as processed, Audio_Unqueue_Processed_Buffers frees that buffer sound and, if the queue asked
// for events, records which host buffer came back. Those records wait in one shared list until
// VXAL_QueueGetEvents drains it.
constexpr const char* kFile = "runtime/audio/vxal_buffer_sounds.cpp";
// Id bases: slot 3 of the buffer table is id 100003, slot 3 of the queue table is id 200003. Slots
// must stay below kSoundIdSpace so that an id still tells which table it belongs to.
constexpr int kBufferBase = 100000;
constexpr int kQueueBase = 200000;
// Shared by all queues, so each entry carries its queue id. It grows until the events are fetched
// or everything is freed.
std::vector<VXAL_QueueEventData> s_queueEvents;

vxal_result_t NullParam() { return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n"); }
vxal_result_t NoQueue() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio queue\n");
}

// A channels value of 1 selects stereo and anything else mono; a format value of 1 selects 8 bits
// and anything else 16. So format 0 with channels 1 gives AL_FORMAT_STEREO16.
int MixerFormat(int format, int channels) {
    const bool stereo = channels == 1, eight = format == 1;
    return stereo ? (eight ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16) : (eight ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16);
}

// The first empty slot of a table (appended when there is none); -1 when
// the table would grow into the next id space.
int TakeSlot(std::vector<cAudio_Sound*>& table) {
    auto it = std::find(table.begin(), table.end(), nullptr);
    const size_t slot = size_t(it - table.begin());
    if (slot >= size_t(kSoundIdSpace)) return -1;
    // The slot is still null on return, so a caller that gives up before filling it leaves it free
    // for the next call.
    if (slot == table.size()) table.push_back(nullptr);
    return int(slot);
}

cAudio_Sound* Queue(int id) {
    const int index = id - kQueueBase;
    return index >= 0 && size_t(index) < mQueueSounds.size() ? mQueueSounds[size_t(index)] : nullptr;
}

}  // namespace

std::vector<cAudio_Sound*> mBufferSounds;
std::vector<cAudio_Sound*> mQueueSounds;

vxal_result_t VXAL_BufferSoundCreate(const void* data, int hostBuffer, int format, int rate, int offset, int length,
                                     int channels, int* out) {
    if (out == nullptr) return NullParam();
    const int slot = TakeSlot(mBufferSounds);
    if (slot < 0) return vxal::error::set(VXAL_ERR_FAILED, "Failed to create a buffer sound from a given buffer\n");
    // Drops any error left by earlier calls, so the check below reports only on the buffer
    // generation.
    vxalGetError();
    uint32_t buffer = 0;
    vxalGenBuffers(1, &buffer);
    if (__CheckAL("Generating buffer", kFile, "VXAL_BufferSoundCreate", __LINE__) != 0 || buffer == 0)
        return vxal::error::set(VXAL_ERR_FAILED, "Failed to generate an audio buffer for a buffer sound\n");
    const int mixerFormat = MixerFormat(format, channels);
    // The offset is in bytes, because the data is stepped as uint8_t, and the length is in bytes
    // too. The caller must have checked that the range lies inside the data.
    vxalBufferData(buffer, mixerFormat, static_cast<const uint8_t*>(data) + offset, length, rate);
    if (__CheckAL("Buffering data", kFile, "VXAL_BufferSoundCreate", __LINE__) != 0) {
        // Nothing half made: the buffer goes with the refused sound.
        vxalDeleteBuffers(1, &buffer);
        // Clears whatever the delete raised, so it is not blamed on the next mixer call.
        vxalGetError();
        return vxal::error::set(VXAL_ERR_FAILED, "Failed to buffer the given data\n");
    }
    auto* sound = new cAudio_Sound;
    const int id = kBufferBase + slot;
    const int channelCount = channels == 1 ? 2 : 1;
    // Bytes divided by bytes per frame. 176400 bytes of 16-bit stereo are 176400 / (2 * 2) = 44100
    // frames, which at a rate of 44100 last 1.0 second. Trailing bytes short of a whole frame are
    // not counted.
    const int frames = length / (channelCount * (format == 1 ? 1 : 2));
    sound->buffer = buffer;
    sound->metadata.channels = channelCount;
    sound->metadata.sampleRate = 0;
    sound->metadata.duration = double(float(frames) / float(rate));
    // Remembers which host buffer the samples came from; VXAL_BufferSoundFree hands it back, and
    // queue events report it.
    sound->userValue = hostBuffer;
    char name[32];
    std::snprintf(name, sizeof name, "buffer sound: %d", id);
    sound->name = name;
    // The sound enters the table only after every mixer call has succeeded, so a failed create
    // leaves no entry behind.
    mBufferSounds[size_t(slot)] = sound;
    *out = id;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_BufferSoundFree(int id, int* hostBuffer) {
    if (hostBuffer == nullptr) return NullParam();
    const int index = id - kBufferBase;
    if (id < kBufferBase || size_t(index) >= mBufferSounds.size() || mBufferSounds[size_t(index)] == nullptr)
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing buffer sound\n");
    // Voices playing this sound are stopped while its record still exists, since they refer to it
    // by id.
    for (CNoise* voice : playingsounds)
        if (voice->active && voice->soundId == id) Audio_StopSoundNoise(voice, true);
    cAudio_Sound* sound = mBufferSounds[size_t(index)];
    *hostBuffer = sound->userValue;
    delete sound;
    // The slot can now be taken again, so a later buffer sound may get this same id.
    mBufferSounds[size_t(index)] = nullptr;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_QueueCreate(int format, int rate, int channels, bool events, int* out) {
    if (out == nullptr) return NullParam();
    // Only the table slot is taken here. The voice comes with the first VXAL_QueueBuffer call.
    const int slot = TakeSlot(mQueueSounds);
    if (slot < 0) return vxal::error::set(VXAL_ERR_FAILED, "Failed to reserve a voice for an audio queue\n");
    auto* sound = new cAudio_Sound;
    sound->isQueue = true;
    sound->queueEvents = events;
    // Format, channels and rate are fixed for the queue's life; VXAL_QueueBuffer applies them to
    // each block.
    sound->queueFormat = format;
    sound->queueChannels = channels;
    sound->metadata.sampleRate = rate;
    sound->metadata.channels = 1;
    sound->metadata.duration = -1.0;
    mQueueSounds[size_t(slot)] = sound;
    const int id = kQueueBase + slot;
    vxal::log::_prelog(vxal::kLogTrace, "create queue %d\n", id);
    *out = id;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_QueueBuffer(int id, const void* data, int hostBuffer, int offset, int length, int* handle) {
    if (handle == nullptr) return NullParam();
    cAudio_Sound* queue = Queue(id);
    if (queue == nullptr) return NoQueue();
    int block = -1;
    if (VXAL_BufferSoundCreate(data, hostBuffer, queue->queueFormat, queue->metadata.sampleRate, offset, length,
                               queue->queueChannels, &block) != VXAL_SUCCESS)
        return vxal::error::set(VXAL_ERR_FAILED, "Failed to create a buffer sound from a given buffer\n");
    // The first block finds no voice and reserves one. A voice that is fading out is on its way to
    // stopping, so new blocks go to a fresh one.
    if (queue->queueVoice == nullptr || queue->queueVoice->fading) {
        AudioPlaybackProperties request(id, 10.0f, false);
        CNoise* voice = Audio_GetSoundSourceToPlay(id, request.priority);
        if (voice == nullptr)
            return vxal::error::set(VXAL_ERR_FAILED, "Failed to reserve a voice for an audio queue\n");
        voice->LoadProps(request);
        queue->queueVoice = voice;
    }
    CNoise* voice = queue->queueVoice;
    // The block's id leads back to its slot: 100003 - 100000 = 3.
    const uint32_t buffer = mBufferSounds[size_t(block - kBufferBase)]->buffer;
    vxalSourceQueueBuffers(voice->Source(), 1, &buffer);
    __CheckAL("Queueing source buffer", kFile, "VXAL_QueueBuffer", __LINE__);
    // Under AL rules the queued buffers of a looping source do not count as processed, so with
    // looping on no block would ever be retired.
    vxalSourcei(voice->Source(), AL_LOOPING, 0);
    __CheckAL("Setting source loop state", kFile, "VXAL_QueueBuffer", __LINE__);
    *handle = voice->handle;
    return VXAL_SUCCESS;
}

void Audio_Unqueue_Processed_Buffers(CNoise* voice, int queueId, bool shutdown) {
    if (voice == nullptr) return;
    const cAudio_Sound* record = Audio_GetSound(voice->soundId);
    const bool events = record != nullptr && record->queueEvents;
    ALCcontext_struct* context = vxalcGetCurrentContext();
    if (context == nullptr) return;
    // Held until return, so the processed list cannot change under the loop by way of anyone else
    // who takes the context lock.
    ContextLock hold(context);
    std::deque<uint32_t>& processed = context->processedBuffers[voice->Source()];
    while (!processed.empty()) {
        const uint32_t name = processed.front();
        int hostBuffer = -1;
        // The mixer reports only its own buffer name, so the owning buffer sound is found by a
        // search. If none matches, hostBuffer stays -1.
        for (size_t i = 0; i < mBufferSounds.size(); ++i)
            if (mBufferSounds[i] != nullptr && mBufferSounds[i]->buffer == name) {
                VXAL_BufferSoundFree(kBufferBase + int(i), &hostBuffer);
                break;
            }
        if (voice->soundId >= kQueueBase && voice->soundId < kQueueBase + kSoundIdSpace && events)
            s_queueEvents.push_back({queueId, hostBuffer, shutdown});
        // Popped whether or not a sound matched, so the loop always ends.
        processed.pop_front();
    }
}

vxal_result_t VXAL_QueueFree(int id) {
    cAudio_Sound* queue = Queue(id);
    if (queue == nullptr) return NoQueue();
    if (CNoise* voice = queue->queueVoice) {
        // Stopping a source that has never played does nothing in AL. Playing it first makes the
        // stop mark all its queued buffers as processed, ready to be collected below.
        vxalSourcePlay(voice->Source());
        __CheckAL("Playing source", kFile, "VXAL_QueueFree", __LINE__);
        vxalSourceStop(voice->Source());
        __CheckAL("Stopping source", kFile, "VXAL_QueueFree", __LINE__);
        // Must run before the queue record is deleted, because it looks the record up to learn
        // whether events are wanted. The true marks these events as coming from the shutdown.
        Audio_Unqueue_Processed_Buffers(voice, id, true);
        Audio_StopSoundNoise(voice, true);
    }
    delete queue;
    mQueueSounds[size_t(id - kQueueBase)] = nullptr;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_QueueGetNumBuffers(int id, int* out) {
    if (out == nullptr) return NullParam();
    if (Audio_GetSound(id) == nullptr) return NoQueue();
    int count = 0;
    // A queue with no voice yet, or whose count cannot be read, reports 0 buffers and still
    // succeeds.
    if (CNoise* voice = Audio_GetNoiseFromQueuedSoundID(id)) {
        vxalGetSourcei(voice->Source(), AL_BUFFERS_QUEUED, &count);
        if (__CheckAL("Getting source buffers queued", kFile, "VXAL_QueueGetNumBuffers", __LINE__) != 0) count = 0;
    }
    *out = count;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_QueueGetNumEvents(int* out) {
    if (out == nullptr) return NullParam();
    *out = int(s_queueEvents.size());
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_QueueGetEvents(VXAL_QueueEventData* out) {
    // The caller's array must have room for the count VXAL_QueueGetNumEvents gave, with no event
    // added in between. Clearing afterwards means each event is delivered once.
    std::copy(s_queueEvents.begin(), s_queueEvents.end(), out);
    s_queueEvents.clear();
    return VXAL_SUCCESS;
}

void Audio_FreeBufferAndQueueSounds() {
    // Empty slots are null, and deleting null does nothing. With the tables cleared, new ids start
    // again from the two bases.
    for (cAudio_Sound* sound : mBufferSounds) delete sound;
    mBufferSounds.clear();
    for (cAudio_Sound* sound : mQueueSounds) delete sound;
    mQueueSounds.clear();
    s_queueEvents.clear();
}
