// The iCal list (the ids of the account's imported calendars, each naming
// its "<id>.ics" event file) and the profile picture file (profile.png as
// escaped base64 text, for the server).
#include <string>

#include "app/code.h"
#include "app/records/record_files.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"
#include "app/start/safe_path.h"

namespace {

constexpr const char* kIcalsFile = "icals.info";
constexpr const char* kProfileFile = "profile.img";
constexpr const char* kPictureFile = "profile.png";

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Writes icals.info from google_id and queues it with every .ics file of
// the account folder.
KVL_SCRIPT(sc_save_icals) {
    KVL_ENTER_SCRIPT();
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    const VXRValue calendars = KVL_GLOBAL(google_id);
    if (calendars.Kind() == VALUE_ARRAY) {
        tavrin::FileList ids;
        for (int i = 0; i < calendars.ArrayLength(); ++i) {
            const VXRValue calendar = calendars[i];
            if (!tavrin::IsLiveInstance(self, other, calendar)) continue;
            ids.push_back(tavrin::FileValueOf(KVL_FIELD(calendar, unique_id)));
        }
        file.Add("icals", std::move(ids));
    }
    const std::optional<std::string> folder = tavrin::AccountFolder(self, other);
    const std::optional<std::string> path = tavrin::AccountFile(self, other, kIcalsFile);
    if (!folder || !path) return result;
    tavrin::WriteWholeFile(self, other, *path, file.Text());
    tavrin::QueueUpload(self, other, kIcalsFile);

    const std::string prefix = *folder + tavrin::TextOf(KVL_GLOBAL(slash));
    for (std::string name = tavrin::TextOf(KVL_CALL_SCRIPT(sc_file_find_first, prefix.c_str(), 0)); !name.empty();
         name = tavrin::TextOf(KVL_CALL_SCRIPT(sc_file_find_next))) {
        if (EndsWith(name, ".ics") && tavrin::IsSafePathPart(name) &&
            KVL_CALL_SCRIPT(sc_file_exists, (prefix + name).c_str()))
            tavrin::QueueUpload(self, other, name);
    }
    return result;
}

namespace {

// data_file.h F6 for the iCal list: an id that names no plain file is one
// the reader passes over, so damage too.
bool IcalsDecode(std::string_view text) {
    if (!tavrin::IcalsFileDecodes(text)) return false;
    for (const std::string& id : tavrin::ReadIcalIds(text).value_or(std::vector<std::string>{}))
        if (!tavrin::IsSafePathPart(id + ".ics")) return false;
    return true;
}

}  // namespace

// Makes one iCal calendar record for each id of icals.info; an id that is
// no plain file name is passed over.
KVL_SCRIPT(sc_load_icals) {
    KVL_ENTER_SCRIPT();
    const std::optional<std::string> text = tavrin::LoadAccountFileText(self, other, kIcalsFile, IcalsDecode);
    if (!text) return result;
    const std::optional<std::vector<std::string>> ids = tavrin::ReadIcalIds(*text);
    if (!ids) return result;
    KVL_GLOBAL(google_id) = 0.0;
    VXRValue calendars = kvl::Array{};
    int n = 0;
    for (const std::string& id : *ids) {
        if (!tavrin::IsSafePathPart(id + ".ics")) {
            tavrin::LogLine(self, other, "Passed over the iCal calendar \"" + id + "\": not a plain file name");
            continue;
        }
        const VXRValue calendar = KVL_CALL(instance_create_layer, 0, 0, "la_10", double(assets::object::ob_calendar));
        calendars(n++) = calendar;
        KVL_FIELD(calendar, unique_id) = id.c_str();
        KVL_FIELD(calendar, google) = true;
    }
    if (n > 0) KVL_GLOBAL(google_id) = calendars;
    return result;
}

// Writes profile.img from the open account's profile.png and queues it.
KVL_SCRIPT(sc_save_image) {
    KVL_ENTER_SCRIPT();
    const std::optional<std::string> picture = tavrin::AccountFile(self, other, kPictureFile);
    const std::optional<std::string> path = tavrin::AccountFile(self, other, kProfileFile);
    if (!picture || !path || !KVL_CALL_SCRIPT(sc_file_exists, picture->c_str())) return result;
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());
    file.Add("main", {tavrin::SafeForServer(tavrin::TextOf(KVL_CALL_SCRIPT(sc_file_to_string, picture->c_str())))});
    tavrin::WriteWholeFile(self, other, *path, file.Text());
    tavrin::QueueUpload(self, other, kProfileFile);
    return result;
}

// Writes profile.png in the folder of a row of accounts (the open account's
// without one argument) from its profile.img.
KVL_SCRIPT(sc_load_image) {
    KVL_ENTER_SCRIPT();
    const int row = argc == 1 && tavrin::IsNumberValue(KVL_ARG(0)) ? KVL_ARG(0).AsInt32() : 0;
    const std::optional<std::string> folder = tavrin::AccountFolder(self, other, row);
    if (!folder) return result;
    const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
    const std::string path = *folder + slash + kProfileFile;
    if (!KVL_CALL_SCRIPT(sc_file_exists, path.c_str())) return result;
    const std::optional<std::string> text = tavrin::ReadProfilePicture(tavrin::ReadFirstLine(self, other, path));
    if (!text) return result;
    KVL_CALL_SCRIPT(sc_string_to_file, tavrin::SafeForServerReverse(*text).c_str(),
                    (*folder + slash + kPictureFile).c_str());
    return result;
}
