// The memory stream's file read, which goes through the file layer.
#include <algorithm>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/core/stream.h"
#include "runtime/io/file_layer.h"

// A save file hides a bundle file of the same name; with a null or unknown name the stream ends up
// empty, its old contents already gone.
void CStream::LoadFromFile(const char* name, int64_t skip) {
    // A borrowed block is not the stream's to free, so it is only let go.
    if (!m_borrowed) MemoryManager::Free(m_pData);
    m_borrowed = false;
    m_pData = nullptr;
    m_Size = 0;
    if (name == nullptr) return;
    size_t length = 0;
    char* data = LoadSave::SaveFileExists(name)     ? LoadSave::ReadSaveFile(name, &length)
                 : LoadSave::BundleFileExists(name) ? LoadSave::ReadBundleFile(name, &length)
                                                    : nullptr;
    if (data == nullptr) return;
    // Skipping 10 bytes of a 4-byte file gives from 4 and count 0, so m_pData stays null.
    const int64_t from = skip < 0 ? 0 : std::min<int64_t>(skip, int64_t(length));
    const int64_t count = std::min<int64_t>(int64_t(length) - from, INT32_MAX);
    if (count > 0) {
        m_pData = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(size_t(count)));
        std::memcpy(m_pData, data + from, size_t(count));
        m_Size = count;
    }
    KV_FREE(data);
}
