// Feeds checked and capped before they are read (ical_import.h F1-F4).
#include "app/sync/ical_import.h"

#include <cctype>

namespace tavrin::sync {

namespace {

// The line without its CR and trailing blanks, compared without case.
bool IsLine(std::string_view line, std::string_view want) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.size() != want.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != want[i]) return false;
    return true;
}

}  // namespace

std::optional<Feed> ReadFeed(std::string_view text, const dashboard::ZoneMinutes& zoneMinutes) {
    if (text.size() > kMaxFeedBytes) return std::nullopt;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool begun = false, ended = false, skipping = false, cut = false;
    std::string kept;                 // the text read, once a line was left out
    size_t headAt = 0, headKept = 0;  // where the current logical line starts, in text and in kept
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view line = text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
        const bool continues = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!continues) {
            skipping = false;
            headAt = at;
            headKept = kept.size();
        }
        if (!skipping && line.size() > kMaxFeedLine) {
            // F2: the whole logical line goes, its head included.
            if (cut)
                kept.resize(headKept);
            else
                kept.assign(text.substr(0, headAt));
            cut = true;
            skipping = true;
        }
        if (!skipping) {
            if (cut) kept.append(text.substr(at, next - at));
            if (!continues) {
                if (IsLine(line, "BEGIN:VCALENDAR")) begun = true;
                if (begun && IsLine(line, "END:VCALENDAR")) ended = true;
            }
        }
        at = next;
    }
    if (!begun || !ended) return std::nullopt;
    Feed feed;
    for (dashboard::IcalEvent& e : dashboard::ReadIcal(cut ? std::string_view(kept) : text, zoneMinutes)) {
        if (e.startDay <= 0 || e.endDay < e.startDay || (e.endDay == e.startDay && e.endMinute < e.startMinute))
            continue;
        if (feed.events.size() == kMaxFeedEvents) break;
        if (feed.events.empty()) feed.name = e.calendar;
        feed.events.push_back(std::move(e));
    }
    return feed;
}

}  // namespace tavrin::sync
