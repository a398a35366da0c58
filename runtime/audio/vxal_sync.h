#pragma once
// Sync groups: tracks that start on one mixer call and stay sample-aligned
// (every source follows the first), played, paused, resumed and stopped as
// one.
//
// Rules:
//  Y1. A play that gives up at a track undoes what it started: the voices
//      taken so far stop at once, their playbacks end as stopped, and the
//      source list is emptied; the group stays stopped.
//  Y2. Misuse of a group is logged and refused; the interface still
//      answers 0 for it.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/audio/vxal_core.h"

class CNoise;

class SyncGroup {
public:
    enum State { kStopped = 0, kPlaying = 1, kPaused = 2, kStopping = 3 };
    struct TrackInfo {
        int32_t soundId;
        CNoise* voice = nullptr;
        int32_t handle = -1;
    };

    explicit SyncGroup(bool loop) : m_loop(loop) {}
    ~SyncGroup();
    void Add(int soundId);
    void Play();
    void Pause();
    void Resume();
    void Stop();
    void ForceStop();
    void Tick();
    void Reset();
    float GetPlaybackPosition() const;
    int GetState() const { return m_state; }
    int GetSize() const { return int(m_tracks.size()); }

private:
    void RegisterStoppages();
    void UndoPartialStart(size_t started);

    std::vector<TrackInfo> m_tracks;
    std::vector<uint32_t> m_sources;
    std::vector<uint8_t> m_fadeFlags;
    int m_state = kStopped;
    bool m_loop;
};

// Every sync group, for the tick, pause-all, resume-all and shutdown.
void Audio_SyncGroupsTick();
void Audio_SyncGroupsPauseAll();
void Audio_SyncGroupsResumeAll();
void Audio_SyncGroupsDestroyAll();

vxal_result_t VXAL_SyncGroupCreate(bool loop, int* out);
vxal_result_t VXAL_SyncGroupFree(int id);
vxal_result_t VXAL_SyncGroupAddSound(int id, int soundId, int* track);
vxal_result_t VXAL_SyncGroupPlay(int id);
vxal_result_t VXAL_SyncGroupStop(int id);
vxal_result_t VXAL_SyncGroupPause(int id);
vxal_result_t VXAL_SyncGroupResume(int id);
vxal_result_t VXAL_SyncGroupGetPlaybackPosition(int id, float* out);
vxal_result_t VXAL_SyncGroupIsPlaying(int id, bool* out);
vxal_result_t VXAL_SyncGroupIsPaused(int id, bool* out);
