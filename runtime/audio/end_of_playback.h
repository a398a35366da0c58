#pragma once
// End-of-playback events: every start of a voice registers a playback on its
// mixer source; the mixing thread reports sources that ran out, stops flag
// the newest playback as stopped; the tick turns the reports into events in
// the order the playbacks ended, and the host pops them.
//
// Rules:
//  P1. For each source, its entries in the finished queue never outnumber its
//      registered playbacks, so one playback gives one event.
//  P2. The lock guards the playbacks and the finished queue; the events queue
//      belongs to the game thread. (A static made before any host hook, so
//      it keeps a std::mutex.)
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "runtime/audio/vxal_core.h"

struct EndOfPlaybackData {
    int32_t voiceHandle = 0;
    int32_t soundId = 0;
    bool wasStopped = false;
};

class EndOfPlaybackManager {
public:
    // By the position of a voice's source in the library's source array;
    // nothing before that array exists.
    void RegisterPlayback(int sourceIndex, int32_t handle, int32_t soundId);
    void RegisterStoppage(int sourceIndex);
    // By mixer source name.
    void RegisterPlaybackOnSource(uint32_t source, int32_t handle, int32_t soundId);
    void RegisterStoppageOnSource(uint32_t source);
    // The mixing thread: the sources that ran out in one mix. Empties `ids`.
    void QueueFinishedSources(std::vector<uint32_t>& ids);
    void ProcessQueue();
    // Every registered playback becomes a stopped event; waiting events stay.
    void Reset();
    // Forgets everything, waiting events too (the library's shutdown).
    void Clear();
    std::deque<EndOfPlaybackData>& GetEventQueue() { return m_events; }

private:
    size_t FinishedCount(uint32_t source) const;

    std::mutex m_lock;
    std::map<uint32_t, std::deque<EndOfPlaybackData>> m_playbacks;
    std::deque<uint32_t> m_finished;
    std::deque<EndOfPlaybackData> m_events;
};

extern EndOfPlaybackManager g_EndOfPlaybackManager;

struct VXAL_EndOfPlaybackEvent {
    int32_t voiceHandle;
    int32_t soundId;
    bool wasStopped;
};
// 8 (nothing written) when no event waits.
vxal_result_t VXAL_PopEndOfPlaybackEvent(VXAL_EndOfPlaybackEvent* out);
