// Digests of save-area and bundle files.
#include "runtime/io/file_digest.h"

#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

bool FileDigestText(EDigestKind kind, const char* name, char out[DIGEST_TEXT_SIZE]) {
    if (name == nullptr) return false;
    char path[VX_PATH_BYTES];
    // The mapping writes at most sizeof path bytes and fails for longer paths.
    if (_TryGetSaveFilePath(name, path, int(sizeof path))) return DigestTextFile(kind, path, out);
    if (!LoadSave::BundleFileExists(name)) return false;
    size_t length = 0;
    char* data = LoadSave::ReadBundleFile(name, &length);
    if (data == nullptr) return false;
    DigestText(kind, data, length, out);
    KV_FREE(data);
    return true;
}
