#pragma once
// The sync requests in flight, by request id, until their reply (or their
// failure) reaches the reply dispatcher: what each one was for.
#include <optional>
#include <string>

namespace tavrin::sync {

enum class RequestKind { kUpload, kList, kDownload };

struct PendingRequest {
    RequestKind kind = RequestKind::kUpload;
    std::string serverPath;  // the account folder of a list request
    std::string localPath;   // user name, slash, file name ("" for a list)
    // A teacher's copy of a student's folder: newer server copies are
    // fetched, nothing of it is queued for upload.
    bool mirror = false;
};

void RememberRequest(double id, PendingRequest request);
// The request of `id`, forgotten; nothing when it was not one of these.
std::optional<PendingRequest> TakeRequest(double id);

}  // namespace tavrin::sync
