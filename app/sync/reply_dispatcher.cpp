// The server reply dispatcher: the persistent controller's asynchronous
// HTTP event reads every reply of the planner's server
// (docs/server-protocol.md) and of the requests this area sent.
//
//  D1. A reply counts only when the request succeeded (status 0, HTTP 2xx);
//      a failed one is read as the empty text, which no reply kind matches.
//      Replies still in progress (status 1) are passed over.
//  D2. An upload is done only by "UPLOADED:" followed by its own server
//      path; any other end puts its local path into
//      files_outdated_on_server (upload.cpp U4).
#include <optional>
#include <string>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/sync/sync_protocol.h"
#include "app/sync/sync_requests.h"
#include "app/sync/sync_shared.h"

namespace {

using tavrin::TextOf;
using namespace tavrin::sync;

}  // namespace

KVL_EVENT(ob_persistent, Other, 62) {
    KVL_ENTER_EVENT();
    const VXRValue map = KVL_BUILTIN(async_load);
    const VXRValue status = KVL_CALL(ds_map_find_value, map, "status");
    if (tavrin::IsNumberValue(status) && status.AsReal() > 0) return;  // D1
    const VXRValue idValue = KVL_CALL(ds_map_find_value, map, "id");
    const std::optional<PendingRequest> request =
        tavrin::IsNumberValue(idValue) ? TakeRequest(idValue.AsReal()) : std::nullopt;
    const VXRValue httpStatus = KVL_CALL(ds_map_find_value, map, "http_status");
    const bool ok = tavrin::IsNumberValue(status) && status.AsReal() == 0 && tavrin::IsNumberValue(httpStatus) &&
                    httpStatus.AsReal() >= 200 && httpStatus.AsReal() < 300;
    const std::string text = ok ? TextOf(KVL_CALL(ds_map_find_value, map, "result")) : std::string();
    const Reply reply = ReadReply(text);

    if (request && request->kind == RequestKind::kUpload) {
        if (!(reply.kind == ReplyKind::kUploaded && reply.rest == request->serverPath))
            MarkOutdated(self, other, request->localPath);
        return;
    }
}
