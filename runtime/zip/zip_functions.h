#pragma once
// The zip built-ins (zip_unzip, zip_unzip_async, zip_create, zip_add_file,
// zip_save) and the script-visible zip object they build archives with.
//
// A save (zip_save) loads every queued source file with an asynchronous
// buffer load, compresses them into one archive on a job worker, writes it
// with an asynchronous buffer save and reports event 72 with "id" (the save
// id) and "status" (0 written, -1 any failure). Rules:
//  ZS1. While saving, the object is held as a global root, its entries are
//       fixed (zip_add_file refuses) and its buffers are held by their
//       asynchronous use counts; the compression job touches only those
//       buffers and entries.
//  ZS2. Buffer-table changes and use counts happen on the main thread: the
//       worker's results come back through the main-thread job queue.
//  ZS3. Every save that returned an id ends with exactly one event; one that
//       returned -1 raises none.
#include <atomic>
#include <cstdint>

#include "runtime/script/object/object.h"

struct VXZipEntry {
    char* name = nullptr;    // inside the archive (owned)
    char* source = nullptr;  // source file name (owned)
    int32_t extra = 0;       // fourth argument of zip_add_file, kept only
    int32_t buffer = -1;     // loaded source during a save
};

class VXZipFile : public VXObjectBase {
public:
    // Takes a slot (and the current generation when collecting).
    explicit VXZipFile(int level);
    // Frees the entries and every buffer the object still holds.
    ~VXZipFile() override;

    void AddFile(const char* name, const char* source, int extra);

    int32_t m_saveId = -1;
    int32_t m_level = 0;  // 0..9, stored with the object only
    int32_t m_numEntries = 0;
    std::atomic<int32_t> m_pendingLoads{0};
    std::atomic<uint8_t> m_saving{0};
    char* m_pOutputPath = nullptr;  // owned
    int32_t m_outputBuffer = -1;    // receives the archive
    int32_t m_workBuffer = -1;      // the writer's scratch
    int32_t m_result = 0;           // -1 once any step of the save failed
    void* m_pSaveGroup = nullptr;   // always none
    VXZipEntry* m_pEntries = nullptr;
    int32_t m_entryCapacity = 0;
};

// Registers the five zip built-ins in their order, a run of the File family:
// zip_unzip, zip_unzip_async, zip_create, zip_add_file, zip_save.
void InitZipFunctions();
