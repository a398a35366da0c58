/*
 * Pairs each end of a mixer source with a playback started on it. Registering appends to a queue
 * per source, a finish or stop appends the source's name to m_finished, and ProcessQueue matches
 * each name with that source's oldest playback. VXAL_PopEndOfPlaybackEvent finds new events only
 * after ProcessQueue or Reset has run.
 */
#include "runtime/audio/end_of_playback.h"

#include <algorithm>

#include "runtime/audio/vxal_main.h"

EndOfPlaybackManager g_EndOfPlaybackManager;

// Takes no lock itself: the callers already hold m_lock, which is not recursive.
size_t EndOfPlaybackManager::FinishedCount(uint32_t source) const {
    return size_t(std::count(m_finished.begin(), m_finished.end(), source));
}

void EndOfPlaybackManager::RegisterPlayback(int sourceIndex, int32_t handle, int32_t soundId) {
    const uint32_t* sources = Audio_SourceNames();
    if (sources == nullptr || sourceIndex < 0 || sourceIndex >= Audio_SourceCount()) return;
    RegisterPlaybackOnSource(sources[sourceIndex], handle, soundId);
}

void EndOfPlaybackManager::RegisterStoppage(int sourceIndex) {
    const uint32_t* sources = Audio_SourceNames();
    if (sources == nullptr || sourceIndex < 0 || sourceIndex >= Audio_SourceCount()) return;
    RegisterStoppageOnSource(sources[sourceIndex]);
}

void EndOfPlaybackManager::RegisterPlaybackOnSource(uint32_t source, int32_t handle, int32_t soundId) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_playbacks[source].push_back({handle, soundId, false});
}

void EndOfPlaybackManager::RegisterStoppageOnSource(uint32_t source) {
    std::lock_guard<std::mutex> hold(m_lock);
    std::deque<EndOfPlaybackData>& queue = m_playbacks[source];
    // Equal counts mean that every playback already has its end queued; a source without playbacks
    // leaves here too, as 0 >= 0.
    if (FinishedCount(source) >= queue.size()) return;
    // With playbacks A and B and one finish already queued, B is flagged and a second entry added,
    // so ProcessQueue emits A as ended and then B as stopped.
    queue.back().wasStopped = true;
    m_finished.push_back(source);
}

void EndOfPlaybackManager::QueueFinishedSources(std::vector<uint32_t>& ids) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (uint32_t source : ids) {
        auto it = m_playbacks.find(source);
        if (it == m_playbacks.end()) continue;
        // The count includes entries pushed by this loop, so an id listed twice with one playback
        // is queued once.
        if (FinishedCount(source) < it->second.size()) m_finished.push_back(source);
    }
    ids.clear();
}

void EndOfPlaybackManager::ProcessQueue() {
    std::lock_guard<std::mutex> hold(m_lock);
    while (!m_finished.empty()) {
        std::deque<EndOfPlaybackData>& queue = m_playbacks[m_finished.front()];
        m_finished.pop_front();
        if (queue.empty()) continue;
        m_events.push_back(queue.front());
        queue.pop_front();
    }
}

void EndOfPlaybackManager::Reset() {
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto& [source, queue] : m_playbacks)
        for (EndOfPlaybackData data : queue) {
            data.wasStopped = true;
            m_events.push_back(data);
        }
    m_playbacks.clear();
    // Names left here would end playbacks registered later on the same sources.
    m_finished.clear();
}

void EndOfPlaybackManager::Clear() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_playbacks.clear();
    m_finished.clear();
    m_events.clear();
}

vxal_result_t VXAL_PopEndOfPlaybackEvent(VXAL_EndOfPlaybackEvent* out) {
    if (out == nullptr) return vxal::error::set(VXAL_ERR_NULL_PARAM, "A given parameter was nullptr\n");
    // Read without the lock, so this must run on the thread that calls ProcessQueue and Reset
    // (P2).
    std::deque<EndOfPlaybackData>& events = g_EndOfPlaybackManager.GetEventQueue();
    if (events.empty()) return VXAL_EMPTY;
    out->voiceHandle = events.front().voiceHandle;
    out->soundId = events.front().soundId;
    out->wasStopped = events.front().wasStopped;
    events.pop_front();
    return VXAL_SUCCESS;
}
