/*
 * Holds what each sent request was for under its id, from RememberRequest until TakeRequest
 * removes it, so a second take of the same id finds nothing.
 */
#include "app/sync/sync_requests.h"

#include <map>
#include <utility>

namespace tavrin::sync {

namespace {

std::map<double, PendingRequest>& Pending() {
    static std::map<double, PendingRequest> pending;
    return pending;
}

}  // namespace

void RememberRequest(double id, PendingRequest request) { Pending()[id] = std::move(request); }

std::optional<PendingRequest> TakeRequest(double id) {
    auto& pending = Pending();
    const auto found = pending.find(id);
    if (found == pending.end()) return std::nullopt;
    // Moved out first, since erase destroys the entry.
    PendingRequest request = std::move(found->second);
    pending.erase(found);
    return request;
}

}  // namespace tavrin::sync
