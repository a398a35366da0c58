#pragma once
// What the sync area's event and script files share (include after
// app/code.h): the outdated list, the stamp of a save-area file and the
// events of the public calendar.
#include <string>
#include <vector>

#include "app/sync/ical_export.h"
#include "runtime/kvl/kvl.h"

namespace tavrin::sync {

// Puts a local path into files_outdated_on_server, once.
void MarkOutdated(CInstance* self, CInstance* other, const std::string& localPath);

// The stamp of the save-area file at path (sync_protocol.h P4): -1 for a
// missing file, a refused path or no stamp; "preferences.info" is
// read back from its stored form first (record_files.h P1).
double FileStamp(CInstance* self, CInstance* other, const std::string& path);

// The public calendar's events: the rows of the event table whose calendar
// record is shared, then the planned work of every shared course, in
// record order.
std::vector<FeedEvent> SharedEvents(CInstance* self, CInstance* other);

}  // namespace tavrin::sync
