// The library's life: start-up, the tick, the device change, the voice pool
// and shutdown, with the engine queries of the debug views.
#include "runtime/audio/vxal_main.h"

#include "runtime/audio/audio_mixer.h"
#include "runtime/audio/audio_start.h"
#include "runtime/audio/decoding.h"
#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_capture.h"
#include "runtime/audio/vxal_groups.h"
#include "runtime/audio/vxal_sync.h"

namespace {
// Passed with the function name and line to each __CheckAL call, so a reported mixer error can be
// traced to its place here.
constexpr const char* kFile = "runtime/audio/vxal_main.cpp";
uint32_t* g_pAudioSources = nullptr;
int g_AudioSourceCount = 0;

// Overwrites the array pointer without freeing what it held, so an earlier array has to go through
// Audio_DeleteSources first. With n = 0 it still allocates room for one name: the pointer is then
// non-null while the count is 0, and no source is generated.
void Audio_CreateSources(int n) {
    g_pAudioSources = static_cast<uint32_t*>(vxal::malloc(sizeof(uint32_t) * size_t(n > 0 ? n : 1)));
    g_AudioSourceCount = n;
    if (n > 0) vxalGenSources(n, g_pAudioSources);
    __CheckAL("Generating sources", kFile, "Audio_CreateSources", __LINE__);
}

// Does nothing once the engine is gone, not even freeing the array, so shutdown has to call it
// while Engine::Get() still answers. Pointer and count are reset together, which makes a second
// call harmless.
void Audio_DeleteSources() {
    if (Engine::Get() == nullptr || g_pAudioSources == nullptr) return;
    if (g_AudioSourceCount > 0) vxalDeleteSources(g_AudioSourceCount, g_pAudioSources);
    __CheckAL("Deleting sources", kFile, "Audio_DeleteSources", __LINE__);
    vxal::free(g_pAudioSources);
    g_pAudioSources = nullptr;
    g_AudioSourceCount = 0;
}

// Leaves the emitters' voice lists alone. A caller whose emitters live on has to take the voices
// out of them first, or those lists keep dangling pointers.
void DeleteVoices() {
    for (CNoise* voice : playingsounds) delete voice;
    playingsounds.clear();
}

vxal_result_t NoEngine() { return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n"); }
}  // namespace

bool g_AudioInitialised = false;

const uint32_t* Audio_SourceNames() { return g_pAudioSources; }
int Audio_SourceCount() { return g_AudioSourceCount; }

bool Audio_GroupExists(int group) { return g_AudioGroups.GetGroup(group) != nullptr; }
bool Audio_GroupLoaded(int group) { return g_AudioGroups.IsGroupLoaded(group); }
// A missing group gives the neutral gain 1, so a product of gains is unchanged by it.
float Audio_GroupGain(int group) {
    CAudioGroup* g = g_AudioGroups.GetGroup(group);
    return g != nullptr ? g->GetGain() : 1.0f;
}

// AudioMixer_Start has to come first: the engine it brings up is used below without a null check,
// to size the source array. The listener is created before the two VXAL_Listener calls that place
// it.
vxal_result_t VXAL_Init() {
    // The device and its context, the engine, the bus mixer, then the listener.
    AudioMixer_Start();
    // A listener that is already there is kept, and only its position and orientation are set
    // again below.
    if (g_pAudioListener == nullptr) g_pAudioListener = new CListener;
    Audio_CreateSources(int(Engine::Get()->GetVoiceCount()));
    vxalDistanceModel(AL_INVERSE_DISTANCE);
    __CheckAL("Setting distance model", kFile, "VXAL_Init", __LINE__);
    VXAL_ListenerSetPosition(0, 0, 0, 0);
    // Looks along +z with +y up, replacing the different orientation a new CListener starts with.
    VXAL_ListenerSetOrientation(0, 0, 0, 1, 0, 1, 0);
    g_AudioInitialised = true;
    // The default group is prepared here on the calling thread, without a loader. It is marked
    // Loaded only afterwards, because play requests go by that state.
    if (CAudioGroup* group = g_AudioGroups.GetGroup(0)) {
        Audio_PrepareGroup(0);
        group->SetLoadState(VXAL_AGRP_LOADED);
    }
    return VXAL_SUCCESS;
}

// Without a current context or its device there is nothing to reopen, and the call returns
// silently.
void VXAL_ReInit() {
    ALCcontext_struct* context = vxalcGetCurrentContext();
    if (context == nullptr || context->device == nullptr) return;
    AudioMixer_ReopenDevice();
}

// One step of the game thread's work. While the engine is suspended nothing below runs, so ramps,
// group loads and queue clean-up stand still, yet the call reports success.
vxal_result_t VXAL_Tick() {
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    if (engine->IsSuspended()) return VXAL_SUCCESS;
    if (DeviceListener::DeviceWasUpdated()) VXAL_ReInit();
    // Queued ends of playback are handled first; the loop after it then retires voices still
    // marked active whose source already reads stopped.
    g_EndOfPlaybackManager.ProcessQueue();
    // Audio_SetNoiseInactive is called while this loop walks playingsounds, so it must not add or
    // remove entries of that table.
    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        int state = 0;
        vxalGetSourcei(voice->Source(), AL_SOURCE_STATE, &state);
        if (__CheckAL("Getting source state", kFile, "VXAL_Tick", __LINE__) == 0 && state == AL_STOPPED)
            Audio_SetNoiseInactive(voice);
    }
    Audio_SyncGroupsTick();
    const int64_t now = SteadyNowNs();
    // Filled in only while it is still 0, so a time already stored is kept; g_audioTimestamp moves
    // on with each tick.
    if (g_mixerTimestamp.load() == 0) g_mixerTimestamp = now;
    g_audioTimestamp = now;
    g_AudioGroups.Update();
    if (g_pAudioListener != nullptr) g_pAudioListener->Update();
    // Only failed tasks need action. The voice is looked up by the task's id and may be gone by
    // now, in which case the error is just logged.
    for (std::unique_ptr<DecodingTask>& task : engine->GetDecodingThreadPool()->GetCompletedTasks()) {
        if (task->GetState() != DecodingTask::Failed) continue;
        vxal::log::_prelog(vxal::kLogError, "Error: %s", task->GetError().c_str());
        CNoise* voice = Audio_GetNoiseFromID(task->GetId());
        if (voice == nullptr) continue;
        // Registered before the source is stopped and while the voice still holds its sourceIndex.
        g_EndOfPlaybackManager.RegisterStoppage(voice->sourceIndex);
        vxalSourceStop(voice->Source());
        __CheckAL("Stopping source", kFile, "VXAL_Tick", __LINE__);
        Audio_SetNoiseInactive(voice);
    }
    // Ramps advance before the gains are sent, so the sources get this tick's value and not the
    // previous one. Fading voices are left out below, as the combined gain would overwrite the
    // gain of their fade.
    UpdateRampingParams();
    for (CNoise* voice : playingsounds)
        if (voice->active && !voice->fading) {
            vxalSourcef(voice->Source(), AL_GAIN, AudioPropsCalc::CalcGain(voice));
            __CheckAL("Setting source gain", kFile, "VXAL_Tick", __LINE__);
        }
    for (CEmitter* emitter : mEmitters) {
        if (!emitter->active) continue;
        // The voices list can have empty slots, hence the null check. Position and velocity are
        // sent again each tick, so a moved emitter carries its playing voices along.
        for (CNoise* voice : emitter->voices) {
            if (voice == nullptr) continue;
            vxalSource3f(voice->Source(), AL_POSITION, emitter->position[0], emitter->position[1], emitter->position[2]);
            __CheckAL("Setting source position", kFile, "VXAL_Tick", __LINE__);
            vxalSource3f(voice->Source(), AL_VELOCITY, emitter->velocity[0], emitter->velocity[1], emitter->velocity[2]);
            __CheckAL("Setting source velocity", kFile, "VXAL_Tick", __LINE__);
        }
    }
    // The id is rebuilt from the slot: queue ids start at 2 * 100000, so slot 3 is sound 200003.
    // The voice found may be inactive, and stays null when no unfaded voice plays the queue; the
    // clean-up is called in both cases, with shutdown false.
    for (size_t i = 0; i < mQueueSounds.size(); ++i) {
        if (mQueueSounds[i] == nullptr) continue;
        const int id = 2 * kSoundIdSpace + int(i);
        CNoise* voice = nullptr;
        for (CNoise* v : playingsounds)
            if (v->soundId == id && !v->fading) {
                voice = v;
                break;
            }
        Audio_Unqueue_Processed_Buffers(voice, id, false);
    }
    return VXAL_SUCCESS;
}

// Advances the decoding pool only; tasks that failed are picked up by the next VXAL_Tick.
vxal_result_t VXAL_SubTick() {
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    if (!engine->IsSuspended()) engine->GetDecodingThreadPool()->TickAll();
    return VXAL_SUCCESS;
}

// Rebuilds sources and voices together, since a voice is tied to the source at its own position.
// All playback is cut off at once, unless the count is unchanged, which returns early.
vxal_result_t VXAL_EngineSetNumVoices(int count) {
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    // Clamped before the unsigned comparison below, where -1 would otherwise become a huge count.
    if (count < 1) count = 0;
    if (uint64_t(count) == engine->GetVoiceCount()) return VXAL_SUCCESS;
    vxal::log::_prelog(vxal::kLogNote, "Setting audio channel count to %d\n", count);
    Audio_StopAllNoises(true);
    engine->SetVoiceCount(uint64_t(count));
    if (g_pAudioSources != nullptr) Audio_DeleteSources();
    // The emitters survive the change, so each voice is taken out of its emitter before it is
    // deleted; the tick would otherwise follow a freed pointer.
    for (CNoise* voice : playingsounds)
        if (voice->emitter != nullptr) voice->emitter->RemoveNoiseFromEmitter(voice);
    DeleteVoices();
    {
        // The stopped sources' names wait in the mixer's finished list and
        // the rebuilt sources take them again: their playbacks end here, as
        // stopped, and no report of them may reach a new voice.
        ALCcontext_struct* context = vxalcGetCurrentContext();
        ContextLock hold(context);
        if (context != nullptr) context->finished.clear();
        g_EndOfPlaybackManager.Reset();
    }
    Audio_CreateSources(count);
    return VXAL_SUCCESS;
}

// The order matters throughout: voices stop first, then the device closes, then the sources go
// while the engine still exists, and the tables are emptied last.
vxal_result_t VXAL_Quit() {
    // Every voice stopped at once, those of sync groups with their groups.
    Audio_SyncGroupsDestroyAll();
    Audio_StopAllNoises(true);
    Audio_InputQuit();
    // No block mixes once the device is closed: the sources go after it.
    AudioMixer_CloseDevice();
    Audio_DeleteSources();
    AudioMixer_EndEngine();
    AudioMixer_EndContext();
    g_AudioInitialised = false;
    delete g_pAudioListener;
    g_pAudioListener = nullptr;
    // Comes before the sounds are deleted, because a group's loader may still be preparing some of
    // them and has to be joined first.
    g_AudioGroups.DestroyAll();
    for (CEmitter* emitter : mEmitters) delete emitter;
    mEmitters.clear();
    // The voices outlive the emitters for a few steps, so their pointers are cleared before
    // anything below can follow them.
    for (CNoise* voice : playingsounds) voice->emitter = nullptr;
    for (cAudio_Sound* sound : mSounds) delete sound;
    mSounds.clear();
    for (cAudio_Sound* sound : mStreamSounds) delete sound;
    mStreamSounds.clear();
    Audio_FreeBufferAndQueueSounds();
    mSoundNames.clear();
    mSoundIdByName.clear();
    DeleteVoices();
    AudioMixer_DeleteBusMixer();
    g_EndOfPlaybackManager.Clear();
    return VXAL_SUCCESS;
}

// Counts the context's own source list under its lock, not the voice slots that Audio_SourceCount
// gives.
vxal_result_t VXAL_EngineGetNumSources(int* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    ALCcontext_struct* context = vxalcGetCurrentContext();
    if (context == nullptr) return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio context has not been initialised\n");
    ContextLock hold(context);
    *out = int(context->sources.size());
    return VXAL_SUCCESS;
}

// Gives the last occupied slot (-1 if none), the table's size and the number of active emitters.
// For slots {active, null, inactive, null} that is 2, 4 and 1.
vxal_result_t VXAL_EngineGetNumEmitters(int* highest, int* size, int* live) {
    if (highest == nullptr || size == nullptr || live == nullptr)
        return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    int last = -1, active = 0;
    for (size_t i = 0; i < mEmitters.size(); ++i)
        if (mEmitters[i] != nullptr) {
            last = int(i);
            active += mEmitters[i]->active;
        }
    *highest = last;
    *size = int(mEmitters.size());
    *live = active;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EngineSetDebugMode(bool on) {
    if (Engine::Get() == nullptr) return NoEngine();
    Engine::Get()->SetDebugMode(on);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EngineAcquireDebugSignal(VXAL_DebugSignal* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    if (!engine->GetDebugMode()) return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Debug mode is not enabled\n");
    // The block is taken by reference and out gets a pointer to its samples, not a copy, so the
    // host should finish reading before it calls VXAL_EngineReleaseDebugSignal.
    const AudioBuffer& block = engine->AcquireDebugSignal();
    out->data = block.GetData();
    out->frames = block.GetNumFrames();
    out->channels = block.GetNumChannels();
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_EngineReleaseDebugSignal() {
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    // Release is refused once debug mode is off, so an acquired signal has to be released before
    // the mode is switched off.
    if (!engine->GetDebugMode()) return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Debug mode is not enabled\n");
    engine->ReleaseDebugSignal();
    return VXAL_SUCCESS;
}

// Writes one record per source of the context, so out must be an array of at least the count from
// VXAL_EngineGetNumSources. The lock keeps the list and the sources' fields steady during the
// walk.
vxal_result_t VXAL_EngineGetDebugInfo(VXAL_SourceDebugInfo* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    ALCcontext_struct* context = vxalcGetCurrentContext();
    if (context == nullptr) return vxal::error::set(VXAL_ERR_UNINITIALISED, "The audio context has not been initialised\n");
    ContextLock hold(context);
    for (ALsource* s : context->sources) {
        VXAL_SourceDebugInfo& info = *out++;
        info.source = int32_t(s->id);
        info.buffer = s->current != nullptr ? int32_t(s->current->id) : -1;
        // Points into the buffer's own string, so the name is valid only as long as that buffer
        // and its debugName are unchanged.
        info.name = s->current != nullptr && !s->current->debugName.empty() ? s->current->debugName.c_str() : "none";
        info.syncSource = s->syncTarget != nullptr ? int32_t(s->syncTarget->id) : -1;
        info.numQueued = s->queued;
        // Fixed point with 65535 for gain 1; a gain of 0.5 gives 32767, as the fraction is cut
        // off.
        info.gain = int32_t(s->appliedGain * 65535.0f);
        info.pos = s->offset;
        // The share of the current buffer already played: offset 11025 of length 44100 gives 0.25.
        // The length check avoids a division by zero.
        info.progress = s->current != nullptr && s->current->length > 0 ? float(s->offset) / float(s->current->length) : 0.0f;
        // Maps the mixer's constants to the debug view's own numbers 0 to 5; for another state the
        // field keeps what the caller had in it.
        switch (s->state) {
        case AL_INITIAL: info.state = 0; break;
        case AL_PENDING: info.state = 1; break;
        case AL_PLAYING: info.state = 2; break;
        case AL_PAUSED: info.state = 3; break;
        case AL_FADING: info.state = 4; break;
        case AL_STOPPED: info.state = 5; break;
        default: break;
        }
    }
    return VXAL_SUCCESS;
}

// Has no error code to return: a missing context or device shows as a rate and channel count of 0.
VXAL_DeviceProps VXAL_DeviceGetProps() {
    ALCcontext_struct* context = vxalcGetCurrentContext();
    if (context == nullptr || context->device == nullptr) return {0, 0};
    return {int32_t(context->device->frequency), context->device->outputChannels};
}
