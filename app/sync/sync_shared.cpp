/*
 * Gives the sync code its common view of local files: which ones the server lacks, and how old
 * each one is by its own stamp.
 */
#include "app/sync/sync_shared.h"

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/records/record_files.h"
#include "app/start/safe_path.h"
#include "app/sync/sync_protocol.h"

namespace tavrin::sync {

void MarkOutdated(CInstance* self, CInstance* other, const std::string& localPath) {
    const VXRValue outdated = KVL_GLOBAL(files_outdated_on_server);
    if (!tavrin::IsIndexValue(outdated) || !bool(KVL_CALL(ds_exists, outdated, ds_type_list))) return;
    // The index is -1 for a path not yet listed, which keeps each path in once.
    if (KVL_CALL(ds_list_find_index, outdated, localPath.c_str()).AsReal() < 0)
        KVL_CALL(ds_list_add, outdated, localPath.c_str());
}

double FileStamp(CInstance* self, CInstance* other, const std::string& path) {
    // The path is checked first, so a refused one never reaches the file system.
    if (!tavrin::IsSafePath(path, TextOf(KVL_CALL(string, KVL_GLOBAL(slash)))) ||
        !bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str())))
        return -1;
    std::string text = tavrin::ReadFirstLine(self, other, path);
    if (path.ends_with("preferences.info")) text = tavrin::PreferencesJson(text);
    return StampOfText(text);
}

}  // namespace tavrin::sync
