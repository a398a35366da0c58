#pragma once
// The audio file manager: every file the audio library reads is opened,
// read, positioned and closed here, through the host's file hooks. Opening
// is callback-based: exactly one of the two callbacks runs with the user
// value, at once or later (F1). An audio file handle lives from the load
// callback until vxal::fclose, which its receiver calls exactly once (F2).
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/audio/vxal_core.h"

namespace vxal {

struct AudioFile {
    std::string path;
    void* hostFile = nullptr;
};

using LoadCallback = void (*)(AudioFile* file, void* user);
using ErrorCallback = void (*)(void* user);

class FileManager {
public:
    static void SetCallbacks(const vxal_fs_fns_t* fns);
    static const vxal_fs_fns_t& Callbacks() { return s_fns; }

    int Open(const char* path, void* user, LoadCallback onLoad, ErrorCallback onError);
    int Close(AudioFile* file);
    size_t Read(void* destination, size_t size, size_t count, AudioFile* file);
    int Seek(AudioFile* file, int64_t offset, int origin);
    int64_t Tell(AudioFile* file);

    // The registry calls record nothing: no two sounds share a file.
    void Add(const char*, int) {}
    void QueuedAdd(const char*, int) {}
    void Remove(const char*, bool) {}
    int GetFileId(const char*) const { return -1; }

private:
    struct Request {
        std::string path;
        void* user;
        LoadCallback onLoad;
        ErrorCallback onError;
    };
    static void OnLoadWrapper(void* hostFile, void* request);
    static void OnErrorWrapper(void* request);
    static vxal_fs_fns_t s_fns;
};

int fopen(const char* path, void* user, LoadCallback onLoad, ErrorCallback onError);
int fclose(AudioFile* file);
size_t fread(void* destination, size_t size, size_t count, AudioFile* file);
int fseek(AudioFile* file, int64_t offset, int origin);
int64_t ftell(AudioFile* file);

}  // namespace vxal
