// The backup archive (backup_zip.h), built in memory with the runtime's zip
// writer and written whole through the save area's file layer.
#include "app/records/backup_zip.h"

#include "app/records/record_io.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/zip/zip_reader.h"
#include "runtime/zip/zip_writer.h"

namespace tavrin {

// Packs save-area files into a zip held in growing memory buffers, then copies the finished bytes
// out. WriteBackupZip builds its entries from paths, calls ZipOfSaveFiles and writes the result in
// one go, so a failed archive never reaches the file. Files that can't be read or added are passed
// over, and the rest still go in.
std::optional<std::string> ZipOfSaveFiles(const std::vector<ZipEntry>& entries, std::vector<std::string>* unread) {
    const int output = CreateBuffer(0, eBuffer_Format_Grow, 1);
    const int work = CreateBuffer(0, eBuffer_Format_Grow, 1);
    std::optional<std::string> bytes;
    if (output >= 0 && work >= 0) {
        int error = 0;
        if (zip* za = zip_open_buff(GetIBuffer(output), 0, &error, GetIBuffer(work))) {
            bool any = false;
            for (const auto& [path, entry] : entries) {
                size_t length = 0;
                char* data = File_ReadSaveFile(path.c_str(), &length);
                if (data == nullptr) {
                    if (unread != nullptr) unread->push_back(path);
                    continue;
                }
                // The source owns the block from here (freed with KV_FREE).
                zip_source* source = zip_source_buffer(za, data, int64_t(length), 1);
                // No source was made, so the block still belongs to this function and is freed
                // here.
                if (source == nullptr) {
                    KV_FREE(data);
                    continue;
                }
                // A successful zip_add hands the source to the archive. After a failure it is
                // still ours, and freeing it frees the data block too.
                if (zip_add(za, entry.c_str(), source) < 0)
                    zip_source_free(source);
                else
                    any = true;
            }
            // zip_close does the actual writing, so the output buffer is read after it, and the
            // sources have to last until then.
            if (zip_close(za) == 0) {
                const IBuffer* archive = GetIBuffer(output);
                if (any && archive != nullptr && archive->m_usedSize > 0)
                    bytes.emplace(reinterpret_cast<const char*>(archive->m_pData), archive->m_usedSize);
            } else {
                // A failed close leaves the handle allocated, so it is released here and `bytes`
                // stays empty.
                _zip_free(za);
            }
        }
    }
    // Runs on all paths, even when just one buffer could be created; `bytes` holds its own copy by
    // now.
    if (output >= 0) FreeIBuffer(output);
    if (work >= 0) FreeIBuffer(work);
    return bytes;
}

bool WriteBackupZip(const std::vector<std::string>& paths, const std::string& name) {
    std::vector<ZipEntry> entries;
    for (const std::string& path : paths) entries.emplace_back(path, path);
    const std::optional<std::string> bytes = ZipOfSaveFiles(entries);
    // The archive holds every account's account.info: its owner's alone.
    return bytes && WriteOwnerOnlySaveFile(name, *bytes);
}

}  // namespace tavrin
