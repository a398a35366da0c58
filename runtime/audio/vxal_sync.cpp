/*
 * Plays a set of sounds as one unit: Play takes a voice for each track, points every source at the
 * first and starts them all with a single mixer call. The VXAL functions that take an id look the
 * group up through Find before acting on it, and m_state then decides which operations a group
 * accepts. A run ends in Reset, which drops voices and sources but keeps the tracks, so the group
 * can be played again. A stop that still has sources fading is finished later by Tick, so
 * Audio_SyncGroupsTick has to keep being called.
 */
#include "runtime/audio/vxal_sync.h"

#include <cfloat>

#include "runtime/audio/end_of_playback.h"
#include "runtime/audio/engine.h"
#include "runtime/audio/mixer.h"
#include "runtime/audio/vxal_main.h"

namespace {

constexpr const char* kFile = "runtime/audio/vxal_sync.cpp";

void LogError(const char* text) { vxal::log::_prelog(vxal::kLogError, "%s", text); }

vxal_result_t NullParam() { return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n"); }
vxal_result_t NoEngine() {
    return vxal::error::set(VXAL_ERR_UNINITIALISED, "Audio engine is in an uninitialised state\n");
}
vxal_result_t NoGroup() {
    return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio sync group\n");
}

// The group of an id after the engine check, or the failure to answer.
vxal_result_t Find(int id, SyncGroup** out) {
    // Callers use the result as a condition, where nonzero means failure. After success both the
    // engine and *out are non-null, so they go on without checking again.
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    *out = engine->GetSyncGroup(id);
    return *out != nullptr ? VXAL_SUCCESS : NoGroup();
}

}  // namespace

SyncGroup::~SyncGroup() {
    // ForceStop logs an error for a stopped group, so the state is tested first to keep ordinary
    // destruction silent.
    if (m_state != kStopped) ForceStop();
}

void SyncGroup::Add(int soundId) {
    // A group that is still fading out accepts tracks too. Such a track has no voice yet, which is
    // why the loops in Tick and ForceStop test for a null voice.
    if (m_state != kStopped && m_state != kStopping) {
        LogError("Error: Cannot add assets to a sync group that isn't stopped\n");
        return;
    }
    m_tracks.push_back({soundId, nullptr, -1});
    m_fadeFlags.push_back(0);
}

// Rolls back tracks 0 to started - 1, the ones Play had fully set up. With three tracks and a
// failure at the third, started is 2 and tracks 0 and 1 are stopped.
void SyncGroup::UndoPartialStart(size_t started) {
    for (size_t i = 0; i < started; ++i) {
        CNoise* voice = m_tracks[i].voice;
        g_EndOfPlaybackManager.RegisterStoppage(voice->sourceIndex);
        // Pointing the source back at itself takes it out of the group's sync chain before its
        // voice is given up.
        vxalSourcei(voice->Source(), AL_SYNC_TARGET, int(voice->Source()));
        __CheckAL("Setting source sync target", kFile, "SyncGroup::Play", __LINE__);
        vxalSourceStop(voice->Source());
        __CheckAL("Stopping source", kFile, "SyncGroup::Play", __LINE__);
        Audio_SetNoiseInactive(voice);
    }
    Reset();
}

void SyncGroup::Play() {
    // A replay during a fade cuts the fade short. ForceStop leaves the state at kStopped, so the
    // next check passes.
    if (m_state == kStopping) ForceStop();
    if (m_state != kStopped) {
        LogError("Error: Cannot play a sync group that isn't stopped\n");
        return;
    }
    if (m_tracks.empty()) {
        LogError("Error: Cannot play a sync group that contains no tracks\n");
        return;
    }
    // Sources are collected in track order, so m_sources[i] belongs to m_tracks[i] and the front
    // entry is the one the others follow.
    m_sources.clear();
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        AudioPlaybackProperties request(m_tracks[i].soundId, FLT_MAX, m_loop);
        // Both failure exits come before track i is given a voice, so i is exactly the number of
        // tracks to undo.
        if (request.Invalid()) {
            LogError("Error: Failed to play sync group - playback configuration was invalid\n");
            return UndoPartialStart(i);
        }
        CNoise* voice = Audio_GetSoundSourceToPlay(request.soundId, request.priority);
        if (voice == nullptr) {
            LogError("Error: Failed to play sync group - could not acquire voice for channel\n");
            return UndoPartialStart(i);
        }
        voice->LoadProps(request);
        m_sources.push_back(voice->Source());
        // Every source follows the first (the first's target is itself).
        vxalSourcei(voice->Source(), AL_SYNC_TARGET, int(m_sources.front()));
        __CheckAL("Setting source sync target", kFile, "SyncGroup::Play", __LINE__);
        cAudio_Sound* sound = request.sound;
        // Streamed and compressed sounds are fed by the decoder, started below; other sounds
        // already have a buffer, which is only given a debug name here.
        voice->decoding = sound->streamed || sound->compressed;
        voice->active = true;
        m_tracks[i].voice = voice;
        // The handle identifies this particular use of the voice. Tick and ForceStop compare it
        // later, because a voice whose handle has changed is no longer this group's.
        m_tracks[i].handle = voice->handle;
        if (voice->decoding) {
            Audio_StartDecoding(sound, voice);
        } else {
            vxalBufferDebugName(sound->buffer, sound->name.c_str());
            __CheckAL("Setting source buffer name", kFile, "SyncGroup::Play", __LINE__);
        }
        g_EndOfPlaybackManager.RegisterPlayback(voice->sourceIndex, voice->handle, m_tracks[i].soundId);
    }
    // Starting happens after the loop so that every source is ready and linked first; playing them
    // one by one inside it would spread out their start times.
    vxalSourcePlayv(int(m_sources.size()), m_sources.data());
    __CheckAL("Playing sources", kFile, "SyncGroup::Play", __LINE__);
    m_state = kPlaying;
}

void SyncGroup::Pause() {
    if (m_state != kPlaying) {
        LogError("Error: Cannot pause a sync group that isn't playing\n");
        return;
    }
    vxalSourcePausev(int(m_sources.size()), m_sources.data());
    __CheckAL("Pausing sources", kFile, "SyncGroup::Pause", __LINE__);
    m_state = kPaused;
}

void SyncGroup::Resume() {
    if (m_state != kPaused) {
        LogError("Error: Cannot resume a sync group that isn't paused\n");
        return;
    }
    vxalSourcePlayv(int(m_sources.size()), m_sources.data());
    __CheckAL("Playing sources", kFile, "SyncGroup::Resume", __LINE__);
    m_state = kPlaying;
}

void SyncGroup::RegisterStoppages() {
    for (TrackInfo& track : m_tracks)
        if (track.voice != nullptr) g_EndOfPlaybackManager.RegisterStoppage(track.voice->sourceIndex);
}

// Asks the mixer to fade all sources, then gives up the voices it reports as finished. If some are
// still fading, the group waits in kStopping until Tick finds no active voice left.
void SyncGroup::Stop() {
    if (m_state != kPlaying && m_state != kPaused) {
        LogError("Error: Cannot stop a sync group that isn't playing\n");
        return;
    }
    RegisterStoppages();
    // No track can be added while playing or paused, so tracks, sources and flags have equal
    // length here and index i means the same track in all three.
    m_fadeFlags.assign(m_tracks.size(), 0);
    vxalSourceFadev(int(m_sources.size()), m_sources.data(), m_fadeFlags.data());
    __CheckAL("Fading sources", kFile, "SyncGroup::Stop", __LINE__);
    bool all = true;
    for (size_t i = 0; i < m_tracks.size(); ++i) {
        // A flag of 1 lets the voice go at once. Flags 1, 0, 1 release voices 0 and 2, leave `all`
        // false and put the group in kStopping.
        if (m_fadeFlags[i] == 1 && m_tracks[i].voice != nullptr)
            Audio_SetNoiseInactive(m_tracks[i].voice);
        else
            all = false;
    }
    if (all)
        Reset();
    else
        m_state = kStopping;
}

void SyncGroup::ForceStop() {
    if (m_state == kStopped) {
        LogError("Error: Cannot force stop a sync group that is already stopped\n");
        return;
    }
    // A group in kStopping had its stoppages registered by Stop, so they are not registered a
    // second time.
    if (m_state != kStopping) RegisterStoppages();
    vxalSourceStopv(int(m_sources.size()), m_sources.data());
    __CheckAL("Stopping sources", kFile, "SyncGroup::ForceStop", __LINE__);
    // Voices that have passed to another playback since then carry a different handle and are left
    // alone.
    for (TrackInfo& track : m_tracks)
        if (track.voice != nullptr && track.voice->handle == track.handle) Audio_SetNoiseInactive(track.voice);
    Reset();
}

void SyncGroup::Tick() {
    if (m_state == kStopped) return;
    // One voice that is active under the group's own handle keeps the group going. When none is
    // left, by natural end or finished fade, the group returns to kStopped.
    for (const TrackInfo& track : m_tracks)
        if (track.voice != nullptr && track.voice->active && track.voice->handle == track.handle) return;
    Reset();
}

// Makes the group ready for another Play: tracks keep their sound ids and order but lose voice and
// handle. It stops no source itself, so callers do that first where needed.
void SyncGroup::Reset() {
    for (TrackInfo& track : m_tracks) {
        track.voice = nullptr;
        track.handle = -1;
    }
    m_fadeFlags.assign(m_tracks.size(), 0);
    m_sources.clear();
    m_state = kStopped;
}

float SyncGroup::GetPlaybackPosition() const {
    // The first source speaks for the group, since the others are synced to it. Stopped and fading
    // groups answer 0.
    if ((m_state != kPlaying && m_state != kPaused) || m_sources.empty()) return 0.0f;
    float seconds = 0.0f;
    vxalGetSourcef(m_sources.front(), AL_SEC_OFFSET, &seconds);
    __CheckAL("Getting source offset", kFile, "SyncGroup::GetPlaybackPosition", __LINE__);
    return seconds;
}

void Audio_SyncGroupsTick() {
    if (Engine* engine = Engine::Get()) engine->TickSyncGroups();
}

// Selecting by state keeps Pause from logging an error for groups that aren't playing; null
// entries in the list are skipped.
void Audio_SyncGroupsPauseAll() {
    if (Engine* engine = Engine::Get())
        for (auto& group : engine->GetSyncGroups())
            if (group != nullptr && group->GetState() == SyncGroup::kPlaying) group->Pause();
}

// State alone decides here, so a group paused earlier through VXAL_SyncGroupPause is resumed as
// well.
void Audio_SyncGroupsResumeAll() {
    if (Engine* engine = Engine::Get())
        for (auto& group : engine->GetSyncGroups())
            if (group != nullptr && group->GetState() == SyncGroup::kPaused) group->Resume();
}

void Audio_SyncGroupsDestroyAll() {
    if (Engine* engine = Engine::Get()) engine->GetSyncGroups().clear();
}

vxal_result_t VXAL_SyncGroupCreate(bool loop, int* out) {
    if (out == nullptr) return NullParam();
    Engine* engine = Engine::Get();
    if (engine == nullptr) return NoEngine();
    *out = engine->CreateSyncGroup(loop);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SyncGroupFree(int id) {
    SyncGroup* group = nullptr;
    if (vxal_result_t r = Find(id, &group)) return r;
    // Find has just succeeded, so the engine pointer can't be null here.
    Engine::Get()->DestroySyncGroup(id);
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SyncGroupAddSound(int id, int soundId, int* track) {
    if (track == nullptr) return NullParam();
    if (Engine::Get() == nullptr) return NoEngine();
    cAudio_Sound* sound = Audio_GetSound(soundId);
    if (sound == nullptr)
        return vxal::error::set(VXAL_ERR_INVALID_INDEX, "Index did not map to an existing audio asset\n");
    // The sound's audio group has to be loaded before the sound can join, so Play isn't handed an
    // asset from an unloaded group at this point.
    if (!Audio_GroupLoaded(sound->group))
        return vxal::error::set(VXAL_ERR_INVALID_OPERATION, "Audio group for asset has not been loaded\n");
    SyncGroup* group = nullptr;
    if (vxal_result_t r = Find(id, &group)) return r;
    group->Add(soundId);
    *track = group->GetSize() - 1;
    return VXAL_SUCCESS;
}

// Generates the calls that differ only in the method they run. The methods return nothing, so a
// refused operation shows up in the log and not in the result.
#define KV_SYNC_GROUP_CALL(name, operation)               \
    vxal_result_t name(int id) {                          \
        SyncGroup* group = nullptr;                       \
        if (vxal_result_t r = Find(id, &group)) return r; \
        group->operation();                               \
        return VXAL_SUCCESS;                              \
    }
KV_SYNC_GROUP_CALL(VXAL_SyncGroupPlay, Play)
KV_SYNC_GROUP_CALL(VXAL_SyncGroupStop, Stop)
KV_SYNC_GROUP_CALL(VXAL_SyncGroupPause, Pause)
KV_SYNC_GROUP_CALL(VXAL_SyncGroupResume, Resume)
#undef KV_SYNC_GROUP_CALL

vxal_result_t VXAL_SyncGroupGetPlaybackPosition(int id, float* out) {
    if (out == nullptr) return NullParam();
    SyncGroup* group = nullptr;
    if (vxal_result_t r = Find(id, &group)) return r;
    *out = group->GetPlaybackPosition();
    return VXAL_SUCCESS;
}

// Paused counts as playing, so a paused group answers true both here and in
// VXAL_SyncGroupIsPaused. A group fading out answers false to both.
vxal_result_t VXAL_SyncGroupIsPlaying(int id, bool* out) {
    if (out == nullptr) return NullParam();
    SyncGroup* group = nullptr;
    if (vxal_result_t r = Find(id, &group)) return r;
    *out = group->GetState() == SyncGroup::kPlaying || group->GetState() == SyncGroup::kPaused;
    return VXAL_SUCCESS;
}

vxal_result_t VXAL_SyncGroupIsPaused(int id, bool* out) {
    if (out == nullptr) return NullParam();
    SyncGroup* group = nullptr;
    if (vxal_result_t r = Find(id, &group)) return r;
    *out = group->GetState() == SyncGroup::kPaused;
    return VXAL_SUCCESS;
}
