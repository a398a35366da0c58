// The per-account loader: the create event of ob_persistent_events, made at
// every opening of an account right after the settings initialiser, reads
// all of the account's files in a fixed order (preferences, iCal list, the
// courses named in ccs.info, chores, calendar events, the .ics files, and
// last the view file, which asks for the start room) and then holds the
// event table and the scheduler's working data until the account closes.
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

namespace {

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

KVL_EVENT(ob_persistent_events, Create, 0) {
    KVL_ENTER_EVENT();
    {
        VXRValue types = kvl::Array{};
        VXRValue impactful = kvl::Array{};
        impactful(0) = "impactful_events";
        impactful(1) = KVL_GLOBAL(impactful_id).Get();
        VXRValue neutral = kvl::Array{};
        neutral(0) = "neutral_events";
        neutral(1) = KVL_GLOBAL(neutral_id).Get();
        types(0) = impactful;
        types(1) = neutral;
        KVL_SELF(calendar_types) = types;
    }
    KVL_SELF(calendar_event) = kvl::Array{};
    KVL_SELF(earliest_course_date) = -1.0;
    KVL_SELF(latest_course_date) = -1.0;
    KVL_SELF(file) = 0.0;
    KVL_SELF(time_free_array) = kvl::Array{};

    KVL_CALL_SCRIPT(sc_load_preferences);
    KVL_CALL_SCRIPT(sc_load_icals);

    const std::optional<std::string> folder = tavrin::AccountFolder(self, other);
    const VXRValue courses = KVL_CALL(ds_list_create);
    if (folder) {
        const VXRValue paths = KVL_CALL_SCRIPT(sc_load_ccs_files, folder->c_str());
        for (int i = 0, n = paths.Kind() == VALUE_ARRAY ? paths.ArrayLength() : 0; i < n; ++i)
            if (EndsWith(tavrin::TextOf(paths[i]), ".course")) KVL_CALL(ds_list_add, courses, paths[i]);
    }
    KVL_CALL_SCRIPT(sc_load_courses, courses);
    KVL_CALL_SCRIPT(sc_load_chores);
    KVL_CALL(ds_list_destroy, courses);
    KVL_CALL_SCRIPT(sc_load_calendars);

    if (folder) {
        const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
        const VXRValue loader = KVL_BUILTIN(id);
        KVL_WITH(double(assets::object::ob_calendar)) {
            const VXRValue google = TAVRIN_SELF_OR(google, false);
            if (!tavrin::IsNumberValue(google) || google.AsReal() <= 0.5) continue;
            const std::string id = tavrin::TextOf(KVL_CALL(string, KVL_SELF(unique_id)));
            const VXRValue calendar = KVL_BUILTIN(id);
            // The calendar's events are added with the loader as the current
            // instance, as the iCal reader expects.
            KVL_WITH(loader) KVL_CALL_SCRIPT(sc_ical_load, (*folder + slash + id + ".ics").c_str(), calendar);
        }
    }
    KVL_SELF(uninitiated) = true;
    KVL_CALL_SCRIPT(sc_load_view);
}
