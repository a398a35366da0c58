// The account's public calendar: the events of the calendars and the planned
// work of the courses whose `share` is set, sent to the server as one iCal
// feed (ical_export.h) under the letters and digits of the Base64 form of
// the account's user name.
#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/settings/settings.h"
#include "app/start/server_requests.h"
#include "app/sync/ical_export.h"
#include "app/sync/sync_protocol.h"
#include "app/sync/sync_shared.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;
using tavrin::sync::FeedEvent;

int LengthOf(const VXRValue& v) { return v.Kind() == VALUE_ARRAY ? v.ArrayLength() : 0; }
VXRValue ElemOf(const VXRValue& v, int i) { return i >= 0 && i < LengthOf(v) ? VXRValue(v[i]) : VXRValue(); }
double NumberOf(const VXRValue& v, double fallback) { return tavrin::IsIndexValue(v) ? v.AsReal() : fallback; }

bool Shared(CInstance* self, CInstance* other, const VXRValue& record) {
    return tavrin::IsLiveInstance(self, other, record) && KVL_FIELD(record, share).Kind() != VALUE_UNSET &&
           bool(KVL_FIELD(record, share).Get());
}

std::string UtcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    char text[24];
    std::strftime(text, sizeof(text), "%Y%m%dT%H%M%SZ", &t);
    return text;
}

}  // namespace

std::vector<FeedEvent> tavrin::sync::SharedEvents(CInstance* self, CInstance* other) {
    std::vector<FeedEvent> events;
    std::unordered_map<double, std::string> calendarIds;  // by record, read once
    KVL_WITH(double(ob_persistent_events)) {
        const VXRValue table = KVL_SELF(calendar_event);
        for (int i = 0, n = LengthOf(table); i < n; ++i) {
            const VXRValue row = ElemOf(table, i);
            const VXRValue calendar = ElemOf(row, 6);
            if (!Shared(self, other, calendar)) continue;
            FeedEvent e{NumberOf(ElemOf(row, 0), -1),
                        NumberOf(ElemOf(row, 1), -1),
                        NumberOf(ElemOf(row, 2), 0),
                        NumberOf(ElemOf(row, 3), 1439),
                        TextOf(KVL_CALL(string, ElemOf(row, 4))),
                        TextOf(KVL_CALL(string, ElemOf(row, 5))),
                        ""};
            // An event is its calendar's and its fields: the row number
            // changes as the rows before it go.
            auto [known, isNew] = calendarIds.try_emplace(calendar.AsReal());
            if (isNew) known->second = "event\n" + TextOf(KVL_CALL(string, KVL_FIELD(calendar, unique_id))) + "\n";
            e.identity = known->second + tavrin::sync::EventFields(e);
            events.push_back(std::move(e));
        }
        break;
    }
    KVL_WITH(double(ob_course)) {
        if (KVL_SELF(share).Kind() == VALUE_UNSET || !bool(KVL_SELF(share).Get())) continue;
        const std::string course = TextOf(KVL_CALL(string, KVL_SELF(course_name)));
        const VXRValue dates = KVL_SELF(course_ai_dates), items = KVL_SELF(course_content);
        const VXRValue starts = KVL_SELF(start_times), ends = KVL_SELF(end_times);
        // An item is its course's and its own: its name, minutes and due
        // date (columns 0, 2 and 3), not the day it is planned on.
        const std::string owner = "item\n" + TextOf(KVL_CALL(string, KVL_SELF(unique_id))) + "\n";
        for (int i = 0, n = LengthOf(dates); i < n; ++i) {
            const double day = NumberOf(ElemOf(dates, i), -1);
            const VXRValue row = ElemOf(items, i);
            const std::string item = TextOf(KVL_CALL(string, ElemOf(row, 0)));
            std::string identity = owner + item + '\0';
            for (const double v : {NumberOf(ElemOf(row, 2), 0), NumberOf(ElemOf(row, 3), -1)})
                identity.append(reinterpret_cast<const char*>(&v), sizeof v);
            events.push_back({day, day, NumberOf(ElemOf(ElemOf(starts, i), 0), 0),
                              NumberOf(ElemOf(ElemOf(ends, i), 0), 1439), course + ": " + item, "", std::move(identity)});
        }
    }
    return events;
}

KVL_SCRIPT(sc_ical_save_to_cloud) {
    KVL_ENTER_SCRIPT();
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    const VXRValue accounts = KVL_GLOBAL(accounts);
    if (!settings.Online() || LengthOf(accounts) == 0) return result;
    const VXRValue user = KVL_CALL(string, ElemOf(ElemOf(accounts, 0), 3));
    const std::string id = TextOf(KVL_CALL(string_lettersdigits, KVL_CALL(base64_encode, user)));
    if (id.empty()) return result;
    const std::string feed =
        tavrin::sync::FeedText(id, TextOf(user), tavrin::sync::SharedEvents(self, other), UtcStamp());
    const std::string body = tavrin::KeyedBody(tavrin::sync::FeedBody(id, feed), settings);
    const std::string address = tavrin::ServerAddress(settings, tavrin::sync::kCalendarsEndpoint);
    KVL_CALL(http_post_string, address.c_str(), body.c_str());
    return result;
}
