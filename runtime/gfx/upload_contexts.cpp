/*
 * Keeps a pool of extra GL contexts, made through hooks, so worker threads can create textures.
 * UploadContexts_Reserve fills the pool, each upload borrows one context for its duration, and
 * UploadContexts_DestroyAll empties it. The mutex guards only the free list and the count; hook
 * and GL calls run outside it.
 */
#include "runtime/gfx/upload_contexts.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "runtime/core/job_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/threads.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"

SGLUploadContextHooks g_GLUploadContextHooks;
KV_SEAM(g_GLUploadContextHooks, create, makeCurrent, destroy);

namespace {

struct SPool {
    Mutex mutex{"UploadContextsMutex"};
    std::vector<void*> free;  // made and not in use
    // Counts lent contexts as well as free ones, so none is in use exactly when free.size() equals
    // made.
    int made = 0;
};
SPool g_pool;

// Never waits: null when every context is lent out.
void* Take() {
    MutexHolder lock(&g_pool.mutex);
    if (g_pool.free.empty()) return nullptr;
    void* context = g_pool.free.back();
    g_pool.free.pop_back();
    return context;
}

void GiveBack(void* context) {
    MutexHolder lock(&g_pool.mutex);
    g_pool.free.push_back(context);
}

}  // namespace

bool UploadContexts_Reserve(int count) {
    const SGLUploadContextHooks& hooks = g_GLUploadContextHooks;
    if (hooks.create == nullptr || hooks.makeCurrent == nullptr || hooks.destroy == nullptr) return false;
    const int workers = g_pJobMan != nullptr ? g_pJobMan->GetNumWorkers() : 0;
    // No more contexts than workers: a count of 4 with 2 workers wants 2. Contexts from an earlier
    // call count towards this, and a lower count removes none.
    const int wanted = std::min(count, workers);
    for (;;) {
        {
            MutexHolder lock(&g_pool.mutex);
            if (g_pool.made >= wanted) return g_pool.made > 0;
        }
        void* context = hooks.create();
        // A failed creation ends the filling; the result is still true if the pool holds at least
        // one context.
        if (context == nullptr) break;
        MutexHolder lock(&g_pool.mutex);
        g_pool.free.push_back(context);
        ++g_pool.made;
    }
    MutexHolder lock(&g_pool.mutex);
    return g_pool.made > 0;
}

uint32_t UploadContexts_UploadRGBA8(const void* pixels, int width, int height) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 0;
    void* context = Take();
    if (context == nullptr) return 0;
    const SGLUploadContextHooks& hooks = g_GLUploadContextHooks;
    GLuint name = 0;
    if (hooks.makeCurrent(context)) {
        // Clears old errors so the check after the upload sees only its own. The limit of 8 ends
        // the loop even if glGetError keeps reporting one.
        for (int stale = 0; stale < 8 && g_GL.glGetError() != GL_NO_ERROR; ++stale) {
        }
        g_GL.glGenTextures(1, &name);
        g_GL.glBindTexture(GL_TEXTURE_2D, name);
        g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // U4: storage made apart from the pixels where the context can.
        if (g_SupportTextureStorage) {
            g_GL.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
            g_GL.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        } else {
            g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        }
        g_GL.glBindTexture(GL_TEXTURE_2D, 0);
        if (g_GL.glGetError() != GL_NO_ERROR) {  // e.g. out of memory: the main thread tries again
            g_GL.glDeleteTextures(1, &name);
            name = 0;
        }
        // Waits for the GL commands to complete, so the pixels are in the texture before the
        // caller gets its name.
        g_GL.glFinish();  // U2
        // Detached before it returns to the pool: a context can be current on only one thread at a
        // time, and the next borrower may be another thread.
        hooks.makeCurrent(nullptr);
    }
    GiveBack(context);
    return name;
}

void UploadContexts_DestroyAll() {
    const SGLUploadContextHooks& hooks = g_GLUploadContextHooks;
    // An upload in progress gives its context back within milliseconds; one
    // that never does (a stuck worker) is left alone rather than destroyed
    // under it.
    for (int spins = 0; spins < 5000; ++spins) {
        {
            MutexHolder lock(&g_pool.mutex);
            if (int(g_pool.free.size()) == g_pool.made) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<void*> contexts;
    {
        MutexHolder lock(&g_pool.mutex);
        // Takes the idle contexts only; one still lent stays counted. With 3 made and 2 free, made
        // drops to 1.
        contexts.swap(g_pool.free);
        g_pool.made -= int(contexts.size());
    }
    if (hooks.destroy != nullptr)
        for (void* context : contexts) hooks.destroy(context);
}

int UploadContexts_Count() {
    MutexHolder lock(&g_pool.mutex);
    return g_pool.made;
}
