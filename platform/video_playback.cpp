// The Theora video player: a decoding worker, a play clock and the per-tick
// poll that turns the worker's news into states and asynchronous events.
#include "platform/video_playback.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/theora_reader.h"
#include "runtime/async/async_map.h"
#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/io/file_layer.h"
#include "runtime/stdlib/video_functions.h"

namespace kvplatform {

namespace {

using SteadyClock = std::chrono::steady_clock;

// VideoStatus hands these out as plain ints, so the numbers matter to its callers.
enum Status : int { kClosed = 0, kOpened = 1, kPlaying = 2, kPaused = 3 };
// What VideoReady answers when there is no player; an open video answers 0.
constexpr int kNoFrames = -2;
constexpr double kDayMs = 86400e3;

// Milliseconds of video time; runs with the steady clock while running.
class PlayClock {
public:
    // With a base of 2000 set 500 ms ago this is 2500 while running, and still 2000 while stopped.
    double At(SteadyClock::time_point t) const {
        return m_running ? m_base + std::chrono::duration<double, std::milli>(t - m_baseAt).count() : m_base;
    }
    void Set(double ms, SteadyClock::time_point t) {
        m_base = ms;
        m_baseAt = t;
    }
    // Fixes the time reached under the old state before switching. Without this, resuming would
    // count the whole pause as played time.
    void Run(bool on, SteadyClock::time_point t) {
        Set(At(t), t);
        m_running = on;
    }
    bool running() const { return m_running; }
    // When the clock reaches ms (while running); at most a day ahead, which
    // is soon enough for a waiter that looks again when woken.
    SteadyClock::time_point When(double ms) const {
        // A time already passed gives m_baseAt, so the waiter returns at once. The upper limit
        // also keeps the conversion to clock ticks in range.
        const double ahead = std::clamp(ms - m_base, 0.0, kDayMs);
        return m_baseAt +
               std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double, std::milli>(ahead));
    }

private:
    bool m_running = false;
    double m_base = 0;
    SteadyClock::time_point m_baseAt{};
};

// One open video: the worker and what it shares with the main thread.
class Player {
public:
    // Leaves kHeaderPending once, when the worker has either opened the file or given up on it.
    enum Header { kHeaderPending, kHeaderReady, kHeaderFailed };

    explicit Player(std::string path) : m_path(std::move(path)) {
        // Started in the body, when all members, even those declared after m_worker's users, have
        // been initialised.
        m_worker = std::thread([this] { Run(); });
    }
    ~Player() {
        {
            // The flag is set under the lock so the worker cannot miss it between testing it and
            // going to sleep. The join then waits for any read or decode under way, and must
            // finish before the members go.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // ---- shared with the worker; guarded by m_mutex ----
    std::mutex m_mutex;
    // Signalled after a change that may alter what the worker waits for: start, stop, pause,
    // resume or seek.
    std::condition_variable m_wake;
    Header m_header = kHeaderPending;
    int m_width = 0, m_height = 0;
    double m_durationMs = 0;
    bool m_ended = false;          // played to its end without looping
    // Swapped with the worker's back buffer of the same size, so it must be read under the lock.
    std::vector<uint8_t> m_front;  // the frame on show, m_width x m_height
    bool m_haveFrame = false;
    bool m_started = false;  // the main thread took the headers and started the clock
    PlayClock m_clock;
    // Set by the main thread and cleared by the worker; a newer request simply overwrites
    // m_seekMs.
    bool m_seekPending = false;
    double m_seekMs = 0;

private:
    void Run();

    std::string m_path;
    bool m_stop = false;
    std::thread m_worker;
};

std::unique_ptr<Player> s_player;  // mVideo
int s_status = kClosed;
int s_readiness = kNoFrames;
bool s_doneAdd = false;  // the headers were taken: size known, playing
// Atomic because the main thread writes it without taking the player's mutex while the worker
// reads it.
std::atomic<bool> s_looping{false};
int s_lastWidth = -1, s_lastHeight = -1;
double s_volume = 1.0;
// The pump hook found at installation, called after the video poll; null when there was none.
void (*s_nextPump)() = nullptr;

// The worker thread. It opens the file, publishes the headers, waits for the main thread to start
// the clock, and then takes one small step per pass: seek, deal with the end, decode, or show. The
// lock is held except during reader calls, so each pass looks at the shared state again.
void Player::Run() {
    TheoraReader reader;
    std::string error;
    // Opening reads the whole file, so it runs without the lock and the main thread's polls are
    // not held up.
    if (!reader.OpenFile(m_path.c_str(), &error)) {
        rel_csol->Output("Video: %s is not playable: %s\n", m_path.c_str(), error.c_str());
        std::lock_guard<std::mutex> lock(m_mutex);
        m_header = kHeaderFailed;
        return;
    }
    const TheoraReader::Info info = reader.info();
    const double frameMs = 1000.0 / info.framesPerSecond;
    std::vector<uint8_t> back;
    std::unique_lock<std::mutex> lock(m_mutex);
    try {
        // Both buffers are made before the header is announced, so running out of memory counts as
        // a failed open.
        back.resize(size_t(info.width) * size_t(info.height) * 4);
        m_front.assign(back.size(), 0);
    } catch (const std::bad_alloc&) {
        rel_csol->Output("Video: no memory for %d x %d frames of %s\n", info.width, info.height, m_path.c_str());
        m_header = kHeaderFailed;
        return;
    }
    m_header = kHeaderReady;
    m_width = info.width;
    m_height = info.height;
    m_durationMs = reader.DurationSeconds() * 1000.0;
    // Nothing is decoded until VideoPlayback_Poll has taken the headers.
    m_wake.wait(lock, [this] { return m_stop || m_started; });

    bool pending = false;  // `back` holds the frame pendingIndex, not shown yet
    int pendingIndex = 0;
    bool exhausted = false;
    while (!m_stop) {
        if (m_seekPending) {
            if (m_seekMs > m_durationMs) {  // asked before the duration was known
                m_seekMs = m_durationMs;
                m_clock.Set(m_durationMs, SteadyClock::now());
            }
            // At 25 frames per second frameMs is 40, so 1010 ms gives 25.25 and thus frame 25. The
            // limit is applied before the conversion to int; a result of frameCount is clamped to
            // the last frame by SeekToFrame.
            const int frame = int(std::min(m_seekMs / frameMs, double(info.frameCount)));
            // Cleared before unlocking, so a request that comes in during the seek is seen on the
            // next pass.
            m_seekPending = false;
            lock.unlock();
            exhausted = !reader.SeekToFrame(frame);
            lock.lock();
            // The frame waiting in `back` belongs to the old position.
            pending = false;
            m_ended = false;
            continue;
        }
        const SteadyClock::time_point now = SteadyClock::now();
        const double position = m_clock.At(now);
        // No frame is waiting and none is left. The last one stays on show until the clock reaches
        // the duration, and only then does the video loop or end.
        if (!pending && (exhausted || reader.NextFrameIndex() >= info.frameCount)) {
            if (m_ended) {
                m_wake.wait(lock);
            } else if (!m_clock.running()) {
                m_wake.wait(lock);  // the end counts only while playing
            } else if (position < m_durationMs) {
                m_wake.wait_until(lock, m_clock.When(m_durationMs));
            } else if (s_looping.load() && info.frameCount > 0) {
                lock.unlock();
                exhausted = !reader.SeekToFrame(0);
                lock.lock();
                // One duration is taken off instead of setting 0, so time past the end carries
                // over: 10004 ms in a 10000 ms video gives 4. `now` dates from before the seek, so
                // the time the seek took counts as played.
                m_clock.Set(std::max(0.0, m_clock.At(now) - m_durationMs), now);
            } else {
                m_ended = true;
            }
            continue;
        }
        if (!pending) {
            const int index = reader.NextFrameIndex();
            // A frame whose successor is due already is decoded but not drawn.
            const bool late = (index + 1) * frameMs <= position;
            lock.unlock();
            // Only this thread touches `back`, so the drawing needs no lock.
            const bool decoded = reader.NextFrame(late ? nullptr : back.data());
            lock.lock();
            // A failed decode is treated like the end of the frames until a seek succeeds.
            exhausted = !decoded;
            pending = decoded && !late;
            pendingIndex = index;
            continue;
        }
        // Being due depends only on the position, so after a seek the frame there appears even
        // while paused. The swap exchanges pointers and copies no pixels.
        if (position >= pendingIndex * frameMs) {
            m_front.swap(back);
            m_haveFrame = true;
            pending = false;
        } else if (m_clock.running()) {
            m_wake.wait_until(lock, m_clock.When(pendingIndex * frameMs));
        } else {
            m_wake.wait(lock);
        }
    }
}

void PostVideoEvent(const char* type) {
    const int map = AsyncMap_Create();
    AsyncMap_AddString(map, "type", type);
    CreateAsynEventWithDSMap(map, ASYNC_EVENT_SOCIAL);
}

bool Reachable(const std::string& path) {
    struct stat info;
    // Only regular files count, so a folder is passed over.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void VideoClose() {
    s_status = kClosed;
    if (!s_player) {
        rel_csol->Output("Video Close called without mVideo being defined, aborting\n");
        return;
    }
    // Joins the worker, so it has finished before the end event is posted.
    s_player.reset();
    PostVideoEvent("video_end");
}

void VideoOpen(const char* name) {
    if (s_status != kClosed) {
        rel_csol->Output("Please close video player before attempting to play a new one current status %d\n", s_status);
        return;
    }
    s_readiness = kNoFrames;
    s_doneAdd = false;
    if (s_player) VideoClose();
    // The game's folder, its "games/" folder, the working folder, then the
    // name as it stands.
    if (name == nullptr) name = "";
    std::vector<std::string> candidates;
    if (name[0] != '/') {
        // The parts are joined as they are, so a folder must already end in its separator.
        const std::string game = GetFilePrePend();
        candidates = {game + name, game + "games/" + name};
        if (g_pWorkingDirectory != nullptr) candidates.push_back(std::string(g_pWorkingDirectory) + name);
    }
    candidates.push_back(name);
    std::string path;
    // Leaves `path` at the first candidate found, or at the bare name, the last one tried, when
    // none is.
    for (const std::string& candidate : candidates) {
        path = candidate;
        if (Reachable(path)) break;
    }
    if (!Reachable(path)) rel_csol->Output("Error reaching video resource %s error:%s\n", name, std::strerror(errno));
    rel_csol->Output("playing asset %s\n", path.c_str());
    s_player = std::make_unique<Player>(path);
    s_readiness = 0;
    s_status = kOpened;
}

int VideoReady() { return s_player ? s_readiness : kNoFrames; }
int VideoStatus() { return s_status; }

void VideoSize(int* width, int* height) {
    // Gives 0 x 0 until the poll has taken the headers of the current video.
    const bool known = s_player && s_doneAdd;
    *width = known ? s_lastWidth : 0;
    *height = known ? s_lastHeight : 0;
}

int VideoDraw(void* pixels, int width, int height) {
    if (!s_player) return 0;
    if (!s_doneAdd) {
        dbg_csol->Output("PlayerItem status %d not allowing us to render\n", s_status);
        return 0;
    }
    Player& p = *s_player;
    // Held during the copy so the worker cannot swap m_front meanwhile.
    std::lock_guard<std::mutex> lock(p.m_mutex);
    if (!p.m_haveFrame) {
        dbg_csol->Output("Failed to retrieve pixelBuffer at time %f with status %d\n",
                         p.m_clock.At(SteadyClock::now()) / 1000.0, s_status);
        return 0;
    }
    return CopyFrameClipped(p.m_front.data(), p.m_width, p.m_height, pixels, width, height) > 0 ? 1 : 0;
}

void VideoSetVolume(double volume) { s_volume = volume; }
double VideoVolume() { return s_volume; }

// Callers check s_player first. Before the start the clock is left alone, because the poll sets it
// running.
void VideoRun(bool on) {
    Player& p = *s_player;
    {
        std::lock_guard<std::mutex> lock(p.m_mutex);
        if (p.m_started) p.m_clock.Run(on, SteadyClock::now());
    }
    // The worker's deadline was worked out from the old clock state, so it has to look again.
    p.m_wake.notify_all();
}

void VideoPause() {
    if (!s_player || s_status == kPaused) return;
    s_status = kPaused;
    VideoRun(false);
}

void VideoResume() {
    if (!s_player) return;
    s_status = kPlaying;
    VideoRun(true);
}

void VideoEnableLoop(bool loop) { s_looping = loop; }
bool VideoIsLooping() { return s_looping; }

void VideoSeekTo(double milliseconds) {
    if (!s_player) return;
    Player& p = *s_player;
    {
        std::lock_guard<std::mutex> lock(p.m_mutex);
        double ms = std::max(0.0, milliseconds);
        // Before the headers are in, the duration is still 0 and would turn any target into 0; the
        // worker applies this limit later.
        if (p.m_header == Player::kHeaderReady) ms = std::min(ms, p.m_durationMs);
        // The clock jumps at once, so VideoPosition gives the target before the worker has reached
        // the frame.
        p.m_clock.Set(ms, SteadyClock::now());
        p.m_seekPending = true;
        p.m_seekMs = ms;
        p.m_ended = false;
    }
    p.m_wake.notify_all();
}

double VideoDuration() {
    if (!s_player) return 0;
    std::lock_guard<std::mutex> lock(s_player->m_mutex);
    return s_player->m_durationMs;
}

double VideoPosition() {
    if (!s_player) return 0;
    std::lock_guard<std::mutex> lock(s_player->m_mutex);
    // The clock can run a little past the end before the worker reacts; the clamp hides that.
    return std::clamp(s_player->m_clock.At(SteadyClock::now()), 0.0, s_player->m_durationMs);
}

int VideoFormat() { return 0; }

void PumpWithVideo() {
    VideoPlayback_Poll();
    if (s_nextPump != nullptr) s_nextPump();
}

}  // namespace

void VideoPlayback_Poll() {
    if (!s_player) return;
    Player& p = *s_player;
    std::unique_lock<std::mutex> lock(p.m_mutex);
    // Happens once per opened video, since s_doneAdd stays set until the next open or reset.
    if (!s_doneAdd && p.m_header == Player::kHeaderReady) {
        s_doneAdd = true;
        s_lastWidth = p.m_width;
        s_lastHeight = p.m_height;
        rel_csol->Output("Ready to play, adding output to item\n");
        p.m_started = true;
        // Started here and not when the worker was ready, so the wait for this poll is not
        // counted. A position set by an earlier seek is kept.
        p.m_clock.Run(true, SteadyClock::now());
        lock.unlock();
        p.m_wake.notify_all();
        s_readiness = 0;
        s_status = kPlaying;
        PostVideoEvent("video_start");
        return;
    }
    if (p.m_ended) {
        // VideoClose destroys the player, whose destructor takes this same mutex; holding it here
        // would deadlock.
        lock.unlock();
        s_readiness = kNoFrames;
        VideoClose();
    }
}

// Drops the video without posting "video_end" and restores the starting values; the installed hook
// stays.
void VideoPlayback_Reset() {
    s_player.reset();
    s_status = kClosed;
    s_readiness = kNoFrames;
    s_doneAdd = false;
    s_looping = false;
    s_lastWidth = s_lastHeight = -1;
    s_volume = 1.0;
}

// Copies the top left part that fits, 4 bytes per pixel, and returns the number of rows. A 640 x
// 360 frame into a 512 x 512 target copies 360 rows of 2048 bytes and leaves the other rows
// untouched.
int CopyFrameClipped(const unsigned char* frame, int frameWidth, int frameHeight, void* out, int outWidth,
                     int outHeight) {
    if (frame == nullptr || out == nullptr || frameWidth <= 0 || outWidth <= 0) return 0;
    // A negative height on either side counts as no rows.
    const int rows = std::max(0, std::min(frameHeight, outHeight));
    const size_t rowBytes = size_t(std::min(frameWidth, outWidth)) * 4;
    auto* target = static_cast<unsigned char*>(out);
    for (int y = 0; y < rows; ++y)
        std::memcpy(target + size_t(y) * size_t(outWidth) * 4, frame + size_t(y) * size_t(frameWidth) * 4, rowBytes);
    return rows;
}

void InstallVideoPlayback() {
    g_VideoPlayer = SVXVideoPlayer{
        .open = VideoOpen,
        .close = VideoClose,
        .ready = VideoReady,
        .status = VideoStatus,
        .size = VideoSize,
        .draw = VideoDraw,
        .setVolume = VideoSetVolume,
        .volume = VideoVolume,
        .pause = VideoPause,
        .resume = VideoResume,
        .enableLoop = VideoEnableLoop,
        .isLooping = VideoIsLooping,
        .seekTo = VideoSeekTo,
        .duration = VideoDuration,
        .position = VideoPosition,
        .format = VideoFormat,
    };
    // On a second installation the hook is already this one; saving it as the next would make
    // PumpWithVideo call itself without end.
    if (g_pAsyncPumpHook != PumpWithVideo) {
        s_nextPump = g_pAsyncPumpHook;
        g_pAsyncPumpHook = PumpWithVideo;
    }
}

}  // namespace kvplatform
