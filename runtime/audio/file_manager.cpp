/*
 * Carries the library's file calls to the host's hooks, which SetCallbacks must have supplied
 * first. Open packs the path, the callbacks and the user value into a heap Request that travels
 * through the host as an opaque pointer; the wrapper the host calls back unpacks and deletes it.
 * The free functions go through the engine's manager and answer a failure value when there is
 * none.
 */
#include "runtime/audio/file_manager.h"

#include "runtime/audio/engine.h"

namespace vxal {

vxal_fs_fns_t FileManager::s_fns = {};

// Copies the table, so the caller's struct need not outlive the call; fns must not be null.
void FileManager::SetCallbacks(const vxal_fs_fns_t* fns) { s_fns = *fns; }

int FileManager::Open(const char* path, void* user, LoadCallback onLoad, ErrorCallback onError) {
    auto* request = new Request{path, user, onLoad, onError};
    // The host may call back before open returns, which deletes the request, so it is not touched
    // after this call.
    return s_fns.open(path, request, OnLoadWrapper, OnErrorWrapper);
}

void FileManager::OnLoadWrapper(void* hostFile, void* request) {
    auto* r = static_cast<Request*>(request);
    if (Engine::Get() != nullptr) {
        // The path is copied because the request is deleted below, while the handle lives on with
        // its receiver.
        auto* file = new AudioFile{r->path, hostFile};
        r->onLoad(file, r->user);
    } else {
        // Too late: nobody is left to read it, so it is closed here.
        s_fns.close(hostFile);
    }
    delete r;
}

void FileManager::OnErrorWrapper(void* request) {
    auto* r = static_cast<Request*>(request);
    r->onError(r->user);
    delete r;
}

int FileManager::Close(AudioFile* file) {
    const int result = s_fns.close(file->hostFile);
    // The handle goes whatever the host answered, so a failed close must not be repeated.
    delete file;
    return result;
}

size_t FileManager::Read(void* destination, size_t size, size_t count, AudioFile* file) {
    return s_fns.read(destination, size, count, file->hostFile);
}

int FileManager::Seek(AudioFile* file, int64_t offset, int origin) { return s_fns.seek(file->hostFile, offset, origin); }

int64_t FileManager::Tell(AudioFile* file) { return s_fns.tell(file->hostFile); }

namespace {
FileManager* Manager() {
    Engine* engine = Engine::Get();
    return engine != nullptr ? engine->GetFileManager() : nullptr;
}
}  // namespace

int fopen(const char* path, void* user, LoadCallback onLoad, ErrorCallback onError) {
    FileManager* manager = Manager();
    if (manager == nullptr) {
        // The error callback has already run when -1 comes back, so the caller must not clean up a
        // second time.
        onError(user);
        return -1;
    }
    return manager->Open(path, user, onLoad, onError);
}

int fclose(AudioFile* file) {
    FileManager* manager = Manager();
    return manager != nullptr ? manager->Close(file) : -1;
}

size_t fread(void* destination, size_t size, size_t count, AudioFile* file) {
    FileManager* manager = Manager();
    return manager != nullptr ? manager->Read(destination, size, count, file) : 0;
}

int fseek(AudioFile* file, int64_t offset, int origin) {
    FileManager* manager = Manager();
    return manager != nullptr ? manager->Seek(file, offset, origin) : -1;
}

int64_t ftell(AudioFile* file) {
    FileManager* manager = Manager();
    return manager != nullptr ? manager->Tell(file) : -1;
}

}  // namespace vxal
