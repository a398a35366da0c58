// Imported calendars: the events of a calendar's .ics file joined to the
// event table, and a freshly downloaded feed put in place of that file.
//
//  R1. sc_ical_load reads the file (a plain save-area path, at most
//      kMaxFeedBytes) as a feed (ical_import.h): one row per event at the
//      end of the event table, the calendar record in column 6, recover
//      and save false (never written to calendar.events). A missing file
//      or no feed adds nothing. The feed's name becomes the record's name.
//  R2. The loader's HTTP event takes the replies of its download slots
//      (`file`): a finished download of slot n is the new file of the
//      calendar google_id[n], "<id>_new.ics". Only a feed that reads (F1)
//      replaces "<id>.ics", by rename; the calendar's events are then read
//      again, the iCal list saved and the calendar view shown rebuilt. A failed download or no feed leaves
//      the old file and its events, and the left-over download is deleted.
//      Each slot is answered once.
//  R3. The calendar id names the files: it must be one plain name (S1 of
//      app/start/safe_path.h), else the download is passed over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "app/code.h"
// After app/code.h:
#include "app/calendar/panel_shared.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/start/safe_path.h"
#include "app/sync/ical_import.h"
#include "runtime/io/file_layer.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;

// The save-area file at path, when it is a regular file (no link) within the
// cap.
std::optional<std::string> ReadCapped(const std::string& path) {
    char real[4096];
    if (!_TryGetSaveFilePath(path.c_str(), real, int(sizeof(real)))) return std::nullopt;
    const int fd = open(real, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= tavrin::sync::kMaxFeedBytes) {
        text.emplace(size_t(st.st_size), '\0');
        size_t got = 0;
        while (got < text->size()) {
            const ssize_t n = read(fd, text->data() + got, text->size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        text->resize(got);
    }
    close(fd);
    return text;
}

std::optional<tavrin::sync::Feed> FeedAt(CInstance* self, CInstance* other, const std::string& path) {
    if (!tavrin::IsSafePath(path, TextOf(KVL_CALL(string, KVL_GLOBAL(slash)))) ||
        !bool(KVL_CALL_SCRIPT(sc_file_exists, path.c_str())))
        return std::nullopt;
    const std::optional<std::string> text = ReadCapped(path);
    return text ? tavrin::sync::ReadFeed(*text, tavrin::ScriptZoneMinutes(self, other)) : std::nullopt;
}

int LengthOf(const VXRValue& v) { return v.Kind() == VALUE_ARRAY ? v.ArrayLength() : 0; }

}  // namespace

// (path, calendar record): R1.
KVL_SCRIPT(sc_ical_load) {
    KVL_ENTER_SCRIPT();
    const std::string path = TextOf(KVL_CALL(string, KVL_ARG(0)));
    const VXRValue calendar = KVL_ARG(1);
    const std::optional<tavrin::sync::Feed> feed = FeedAt(self, other, path);
    if (!feed) return result;
    // The loader that runs this (the account being opened), else the one there is.
    const VXRValue holder = KVL_BUILTIN(object_index).AsReal() == double(ob_persistent_events)
                                ? VXRValue(KVL_BUILTIN(id).Get())
                                : KVL_CALL(instance_find, double(ob_persistent_events), 0);
    KVL_WITH(holder) {
        if (KVL_SELF(calendar_event).Kind() != VALUE_ARRAY) KVL_SELF(calendar_event) = kvl::Array{};
        int n = KVL_SELF(calendar_event).Get().ArrayLength();
        for (const tavrin::dashboard::IcalEvent& e : feed->events) {
            VXRValue row = kvl::Array{};
            row(0) = e.startDay;
            row(1) = e.endDay;
            row(2) = e.startMinute;
            row(3) = e.endMinute;
            row(4) = e.summary.c_str();
            row(5) = e.description.c_str();
            row(6) = calendar;
            row(7) = false;
            row(8) = false;
            KVL_SELF(calendar_event)[n++] = row;
        }
        break;
    }
    if (!feed->name.empty() && tavrin::IsLiveInstance(self, other, calendar))
        KVL_FIELD(calendar, name) = feed->name.c_str();
    // Imported events never take school time.
    KVL_CALL_SCRIPT(sc_ai_change, false, false);
    return result;
}

// R2, R3.
KVL_EVENT(ob_persistent_events, Other, 62) {
    KVL_ENTER_EVENT();
    const VXRValue map = KVL_BUILTIN(async_load);
    const VXRValue id = KVL_CALL(ds_map_find_value, map, "id");
    const VXRValue status = KVL_CALL(ds_map_find_value, map, "status");
    if (!tavrin::IsNumberValue(id) || !tavrin::IsNumberValue(status) || status.AsReal() > 0) return;
    const VXRValue slots = KVL_SELF(file);
    int slot = -1;
    for (int i = 0, n = LengthOf(slots); i < n && slot < 0; ++i)
        if (tavrin::IsNumberValue(slots[i]) && slots[i].AsReal() >= 0 && slots[i].AsReal() == id.AsReal()) slot = i;
    if (slot < 0) return;
    KVL_SELF(file)[slot] = -1.0;  // answered
    const VXRValue calendars = KVL_GLOBAL(google_id);
    const VXRValue record = slot < LengthOf(calendars) ? VXRValue(calendars[slot]) : VXRValue();
    if (!tavrin::IsLiveInstance(self, other, record)) return;
    const std::string stem = TextOf(KVL_CALL(string, TAVRIN_FIELD_OR(record, unique_id, "")));
    if (!tavrin::IsSafePathPart(stem)) return;
    const std::optional<std::string> fresh = tavrin::AccountFile(self, other, stem + "_new.ics");
    const std::optional<std::string> kept = tavrin::AccountFile(self, other, stem + ".ics");
    if (!fresh || !kept) return;
    const VXRValue http = KVL_CALL(ds_map_find_value, map, "http_status");
    const bool ok = status.AsReal() == 0 && tavrin::IsNumberValue(http) && http.AsReal() >= 200 && http.AsReal() < 300;
    if (!ok || !FeedAt(self, other, *fresh)) {
        if (bool(KVL_CALL_SCRIPT(sc_file_exists, fresh->c_str()))) KVL_CALL_SCRIPT(sc_file_delete, fresh->c_str());
        tavrin::LogLine(self, other, "The calendar " + stem + " was not refreshed: its download is no calendar");
        return;
    }
    if (!bool(KVL_CALL_SCRIPT(sc_file_rename, fresh->c_str(), kept->c_str()))) return;
    KVL_CALL_SCRIPT(sc_delete_calendar_events, record);
    KVL_CALL_SCRIPT(sc_ical_load, kept->c_str(), record);
    KVL_CALL_SCRIPT(sc_save_icals);
    tavrin::calendar::ReplanView(self, other);
}
