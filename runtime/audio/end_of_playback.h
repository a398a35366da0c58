#pragma once
// Where the mixer hands the ids of the sources that stopped, once per block
// and after the context's lock is released; the library's tick takes them.
#include <cstdint>
#include <mutex>
#include <vector>

class EndOfPlaybackManager {
public:
    void QueueFinishedSources(const std::vector<uint32_t>& ids);
    // Moves every queued id, oldest first, into `out`.
    void TakeFinishedSources(std::vector<uint32_t>& out);

private:
    std::mutex m_lock;
    std::vector<uint32_t> m_finished;
};

extern EndOfPlaybackManager g_EndOfPlaybackManager;
