// The records area's small global scripts over its plain calculations: the
// sync stamp and its order, the text cipher, the server escapes, the upload
// queue, the date and time texts and the time-zone table.
#include <string>

#include "app/code.h"
#include "app/records/date_texts.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"
#include "app/records/text_cipher.h"
#include "app/records/time_zones.h"
#include "runtime/stdlib/string_ops.h"

namespace {

double NumberOr(const VXRValue& v, double otherwise) { return tavrin::IsNumberValue(v) ? v.AsReal() : otherwise; }

}  // namespace

// The sync stamp of now: UTC year digits, then the second of the year.
KVL_SCRIPT(sc_time_now_utc) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::SyncStampNow());
}

// -1, 0 or 1: stamp a older than, as old as or newer than stamp b, year by
// year; anything that is no stamp is older than every stamp.
KVL_SCRIPT(sync_stamp_compare) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(double(tavrin::SyncStampCompare(NumberOr(KVL_ARG(0), -1), NumberOr(KVL_ARG(1), -1))));
}

KVL_SCRIPT(sc_encipher) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::Encipher(tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)))).c_str());
}

KVL_SCRIPT(sc_decipher) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::Decipher(tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)))).c_str());
}

KVL_SCRIPT(sc_safe_for_server) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::SafeForServer(tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)))).c_str());
}

KVL_SCRIPT(sc_safe_for_server_reverse) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::SafeForServerReverse(tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)))).c_str());
}

// The month's name as the global `month` holds it, then the day.
KVL_SCRIPT(sc_date_to_text) {
    KVL_ENTER_SCRIPT();
    const VXRValue names = KVL_GLOBAL(month);
    KVL_RETURN(tavrin::DateToText(NumberOr(KVL_ARG(0), 0), [&](int month) {
                   return std::string(tavrin::TextOf(KVL_CALL(string, names[month - 1])));
               }).c_str());
}

KVL_SCRIPT(sc_time_to_text) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::TimeToText(NumberOr(KVL_ARG(0), 0)).c_str());
}

KVL_SCRIPT(sc_time_duration_to_text) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::DurationToText(NumberOr(KVL_ARG(0), 0)).c_str());
}

// The offset in minutes of a zone name; 0 for an unlisted name or a value
// that is no text.
KVL_SCRIPT(sc_timezone_text_to_value) {
    KVL_ENTER_SCRIPT();
    const VXRValue name = KVL_ARG(0);
    KVL_RETURN(tavrin::IsTextValue(name) ? tavrin::TimeZoneOffset(tavrin::TextOf(name)) : 0.0);
}
