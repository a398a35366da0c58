#include "runtime/audio/end_of_playback.h"

EndOfPlaybackManager g_EndOfPlaybackManager;

void EndOfPlaybackManager::QueueFinishedSources(const std::vector<uint32_t>& ids) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_finished.insert(m_finished.end(), ids.begin(), ids.end());
}

void EndOfPlaybackManager::TakeFinishedSources(std::vector<uint32_t>& out) {
    std::lock_guard<std::mutex> hold(m_lock);
    out.insert(out.end(), m_finished.begin(), m_finished.end());
    m_finished.clear();
}
