#pragma once
// What the sync area's event and script files share (include after
// app/code.h): the outdated list and the stamp of a save-area file.
#include <string>

#include "runtime/kvl/kvl.h"

namespace tavrin::sync {

// Puts a local path into files_outdated_on_server, once.
void MarkOutdated(CInstance* self, CInstance* other, const std::string& localPath);

// The stamp of the save-area file at path (sync_protocol.h P4): -1 for a
// missing file, a refused path or no stamp; "preferences.info" is
// read back from its stored form first (record_files.h P1).
double FileStamp(CInstance* self, CInstance* other, const std::string& path);

}  // namespace tavrin::sync
