#include "runtime/gfx/image_decode.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/image_qoif.h"

// Weak: the graphics context's capabilities own the figure once they are
// linked in; until then (and in programs without them) the start value holds.
__attribute__((weak)) int MAX_TEXTURE_SIZE = 2048;
int g_TextureScale = 1;

void FreeDecodedImage(void* pixels) { KV_FREE(pixels); }

bool ImageSizeAllowed(int64_t width, int64_t height, int64_t limit) {
    if (limit <= 0) limit = MAX_TEXTURE_SIZE;
    return width >= 1 && height >= 1 && width <= limit && height <= limit;
}

namespace {

template <int N>
void HalfTexture(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source) {
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return;
    auto* out = static_cast<uint8_t*>(dest);
    const auto* in = static_cast<const uint8_t*>(source);
    const int64_t stepX = (int64_t(sourceWidth) << 16) / destWidth;
    const int64_t stepY = (int64_t(sourceHeight) << 16) / destHeight;
    for (int y = 0; y < destHeight; ++y) {
        const int64_t sy = std::min<int64_t>((y * stepY) >> 16, sourceHeight - 1);
        const int64_t sy1 = std::min<int64_t>(sy + 1, sourceHeight - 1);  // never past the last row
        const uint8_t* row0 = in + sy * sourceWidth * N;
        const uint8_t* row1 = in + sy1 * sourceWidth * N;
        uint8_t* o = out + int64_t(y) * destWidth * N;
        for (int x = 0; x < destWidth; ++x) {
            const int64_t sx = std::min<int64_t>((x * stepX) >> 16, sourceWidth - 1);
            const int64_t sx1 = std::min<int64_t>(sx + 1, sourceWidth - 1);
            for (int c = 0; c < N; ++c) {
                const int sum = row0[sx * N + c] + row0[sx1 * N + c] + row1[sx * N + c] + row1[sx1 * N + c];
                o[x * N + c] = uint8_t(sum >> 2);
            }
        }
    }
}

}  // namespace

void HalfTextureRGBA(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source) {
    HalfTexture<4>(destWidth, destHeight, dest, sourceWidth, sourceHeight, source);
}

void HalfTextureRGB(int destWidth, int destHeight, void* dest, int sourceWidth, int sourceHeight, const void* source) {
    HalfTexture<3>(destWidth, destHeight, dest, sourceWidth, sourceHeight, source);
}

void ApplyTextureScale(void* pixels, int* width, int* height) {
    for (int scale = g_TextureScale; scale > 1 && *width >= 2 && *height >= 2; scale /= 2) {
        const int w = *width / 2, h = *height / 2;
        HalfTextureRGBA(w, h, pixels, *width, *height, pixels);
        *width = w;
        *height = h;
    }
}

namespace {

// One queued decode; deleted by the job (or by its clean-up when the job is
// removed unrun).
struct SImageJob {
    ImageDecodeFunction decode;
    const void* data;
    int length;
    bool halve;
    ImageDecodedCallback callback;
    int64_t user;
};

// A decode's result until its callback runs.
struct SDecoded {
    SImageJob* job;
    uint8_t* pixels;
    int width, height;
};

SDecoded Decode(SImageJob* job) {
    SDecoded done{job, nullptr, -1, -1};
    done.pixels = job->decode(job->data, job->length, &done.width, &done.height, job->halve);
    if (done.pixels == nullptr) done.width = done.height = -1;
    return done;
}

void CallBack(const SDecoded& done) {
    done.job->callback(done.pixels, done.width, done.height, done.job->user);
    delete done.job;
}

void RunImageJob(int64_t argument) { CallBack(Decode(reinterpret_cast<SImageJob*>(argument))); }

void DropImageJob(int64_t argument) { delete reinterpret_cast<SImageJob*>(argument); }

// Decodes without a token wait in one queue, run by at most one runner job a
// worker (each posted to a worker that has none, an idle one first): each
// runner takes the next decode as it finishes one, so decodes never wait
// behind a busy worker, or behind another runner, while a worker idles.
//
// When decodes are still waiting but fewer than the runners, the runner that
// finishes one starts the next at once and leaves the finished one's callback
// (which may upload the pixels) to the first runner that finds no decode:
// the last decodes of a batch then start as early as they can, on the first
// runners free. Callbacks wait only in that tail, fewer than the runners,
// each at most until its runner's next decode ends, and a runner ends only
// when neither list holds anything.
//
// A runner dropped unrun (the manager ending) that was the last drops the
// decodes left, as their own jobs would have been.
struct SDecodeQueue {
    Mutex mutex{"ImageDecodeQueue"};
    std::deque<SImageJob*> pending;
    std::deque<SDecoded> finished;  // callbacks left by runners that went on decoding
    int runners = 0;
    std::vector<uint8_t> hosts;  // per pool worker: a runner is queued or running there
};
SDecodeQueue g_decodeQueue;

// Under the queue's mutex: a runner of worker `index` (-1: not a pool worker) is gone.
void RunnerGone(int64_t index) {
    --g_decodeQueue.runners;
    if (index >= 0 && size_t(index) < g_decodeQueue.hosts.size()) g_decodeQueue.hosts[size_t(index)] = 0;
}

void RunQueuedDecodes(int64_t worker) {
    for (;;) {
        SDecoded done{};
        SImageJob* next = nullptr;
        {
            MutexHolder lock(&g_decodeQueue.mutex);
            if (!g_decodeQueue.pending.empty()) {
                next = g_decodeQueue.pending.front();
                g_decodeQueue.pending.pop_front();
            } else if (!g_decodeQueue.finished.empty()) {
                done = g_decodeQueue.finished.front();
                g_decodeQueue.finished.pop_front();
            } else {
                RunnerGone(worker);
                return;
            }
        }
        if (next != nullptr) {
            done = Decode(next);
            MutexHolder lock(&g_decodeQueue.mutex);
            const size_t waiting = g_decodeQueue.pending.size();
            if (waiting != 0 && waiting < size_t(g_decodeQueue.runners)) {
                g_decodeQueue.finished.push_back(done);
                continue;
            }
        }
        CallBack(done);
    }
}

void DropQueuedDecodes(int64_t worker) {
    std::deque<SImageJob*> dropped;
    {
        MutexHolder lock(&g_decodeQueue.mutex);
        RunnerGone(worker);
        if (g_decodeQueue.runners == 0) dropped.swap(g_decodeQueue.pending);
    }
    for (SImageJob* job : dropped) delete job;
}

// Under the queue's mutex: the pool worker a new runner goes to (one without
// a runner, an idle one first), -1 when there are no pool workers.
int RunnerWorker() {
    const int workers = g_pJobMan->GetNumWorkers();
    if (workers <= 0) return -1;
    if (g_decodeQueue.hosts.size() < size_t(workers)) g_decodeQueue.hosts.resize(size_t(workers), 0);
    int free = -1;
    for (int i = 0; i < workers; ++i) {
        if (g_decodeQueue.hosts[size_t(i)] != 0) continue;
        const JobWorker* worker = g_pJobMan->GetWorker(i);
        if (worker->GetNumTasks() == 0 && !worker->IsRunningJob()) return i;
        if (free < 0) free = i;
    }
    return free;
}

bool QueueUntokenedDecode(SImageJob* job) {
    const int cap = std::max(1, int(g_pJobMan->GetNumWorkers()));
    bool post;
    int worker = -1;
    {
        MutexHolder lock(&g_decodeQueue.mutex);
        g_decodeQueue.pending.push_back(job);
        post = g_decodeQueue.runners < cap;
        if (post) {
            ++g_decodeQueue.runners;
            worker = RunnerWorker();
            if (worker >= 0) g_decodeQueue.hosts[size_t(worker)] = 1;
        }
    }
    if (!post) return true;
    const int64_t id = worker >= 0 ? g_pJobMan->GetWorker(worker)->AddNewJob(RunQueuedDecodes, DropQueuedDecodes,
                                                                             worker, -1, nullptr, 0)
                                   : g_pJobMan->AddNewJob(RunQueuedDecodes, DropQueuedDecodes, -1, -1);
    if (id >= 0) return true;
    MutexHolder lock(&g_decodeQueue.mutex);
    RunnerGone(worker);
    if (g_decodeQueue.runners > 0) return true;  // a running runner takes it
    g_decodeQueue.pending.erase(std::find(g_decodeQueue.pending.begin(), g_decodeQueue.pending.end(), job));
    return false;
}

}  // namespace

bool QueueImageDecode(ImageDecodeFunction decode, const void* data, int length, ImageDecodedCallback callback,
                      int64_t user, int token, bool halve) {
    if (callback == nullptr || data == nullptr || length <= 0 || g_pJobMan == nullptr) return false;
    auto* job = new SImageJob{decode, data, length, halve, callback, user};
    if (token == -1) {
        if (QueueUntokenedDecode(job)) return true;
        delete job;
        return false;
    }
    if (g_pJobMan->AddNewJob(RunImageJob, DropImageJob, reinterpret_cast<int64_t>(job), token) < 0) {
        delete job;
        return false;
    }
    return true;
}

EImageKind ImageKindOf(const void* data, int64_t length) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const auto* b = static_cast<const uint8_t*>(data);
    if (b == nullptr || length < 4) return EImageKind::None;
    if (length >= 8 && std::memcmp(b, kPng, 8) == 0) return EImageKind::PNG;
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return EImageKind::JPEG;
    if (std::memcmp(b, "GIF8", 4) == 0) return EImageKind::GIF;
    if (std::memcmp(b, "DDS ", 4) == 0) return EImageKind::DDS;
    if (std::memcmp(b, "fioq", 4) == 0 || std::memcmp(b, "2zoq", 4) == 0) return EImageKind::QOIF;
    return EImageKind::None;
}

uint8_t* DecodeImageRGBA(const void* data, int64_t length, int* width, int* height) {
    *width = *height = -1;
    if (length > INT32_MAX) return nullptr;
    const int n = int(length);
    switch (ImageKindOf(data, length)) {
    case EImageKind::PNG:
        return DecodePNG(data, n, width, height, false);
    case EImageKind::JPEG:
        return DecodeJPEG(data, n, width, height, nullptr, 0);
    case EImageKind::GIF:
        return static_cast<uint8_t*>(ReadGIFFile(data, n, width, height, false, false));
    case EImageKind::QOIF:
        return static_cast<uint8_t*>(ReadQOIFFile(data, n, width, height, false));
    default:
        return nullptr;
    }
}
