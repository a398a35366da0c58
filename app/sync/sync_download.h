#pragma once
// What the reply dispatcher hands the download batch (download.cpp W1-W4).
#include <string>
#include <string_view>

#include "app/sync/sync_protocol.h"
#include "app/sync/sync_requests.h"
#include "runtime/kvl/kvl.h"

namespace tavrin::sync {

// Sends `body` to the sync endpoint and adds the request to the batch;
// false when it could not be sent.
bool SendInBatch(CInstance* self, CInstance* other, const std::string& body, PendingRequest request);
// A request of the batch ended, answered or not; the last one ends the batch.
void EndDownload(CInstance* self, CInstance* other, double id);
// The file list of the batch's account: the newer server copies asked for.
void FileListArrived(CInstance* self, CInstance* other, const PendingRequest& request, const FileList& list);
// A fetched file's text, written whole over the local file.
void DownloadArrived(CInstance* self, CInstance* other, const PendingRequest& request, std::string_view text);

}  // namespace tavrin::sync
