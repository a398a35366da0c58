// Scripts of other areas that the persistent controller calls, each in the
// form it has until its area's own replaces it: the marker on each names
// that area.
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"

// STAND-IN(sync): dashboard download. (fetch) Nothing is fetched yet, also
// for a fetch: the student records are built again from the account's
// local ss.info (a record a listed folder has no more is destroyed, the
// teacher's own kept), the side panel rebuilds its rows and the batch ends
// at once.
KVL_SCRIPT(sc_download_dashboard) {
    KVL_ENTER_SCRIPT();
    const std::optional<std::string> own = tavrin::AccountFolder(self, other);
    if (!own) {
        KVL_CALL_SCRIPT(sc_done_downloading);
        return result;
    }
    const VXRValue folders = KVL_CALL_SCRIPT(sc_load_ss_folders, own->c_str());
    std::vector<std::string> listed;
    for (int i = 0, n = folders.Kind() == VALUE_ARRAY ? folders.ArrayLength() : 0; i < n; ++i)
        listed.push_back(tavrin::TextOf(folders[i]));
    std::vector<std::string> kept;
    std::vector<VXRValue> gone;
    KVL_WITH(double(assets::object::ob_student)) {
        const std::string user = tavrin::TextOf(TAVRIN_SELF_OR(username, ""));
        const bool mine = user == *own;
        bool found = false;
        for (const std::string& l : listed) found = found || l == user;
        if (mine || found)
            kept.push_back(user);
        else
            gone.push_back(KVL_BUILTIN(id).Get());
    }
    for (const VXRValue& id : gone) KVL_CALL(instance_destroy, id);
    for (const std::string& user : listed) {
        bool have = false;
        for (const std::string& k : kept) have = have || k == user;
        if (have) continue;
        const VXRValue s = KVL_CALL(instance_create_layer, 0, 0, "la_9", double(assets::object::ob_student));
        KVL_FIELD(s, color) = 0.0;
        KVL_FIELD(s, name) = "";
        KVL_FIELD(s, username) = user.c_str();
        KVL_FIELD(s, password) = "";
        KVL_FIELD(s, show) = true;
        KVL_FIELD(s, order) = -1.0;
        KVL_FIELD(s, courses) = kvl::Array{};
        KVL_FIELD(s, teacher) = false;
        kept.push_back(user);
    }
    KVL_WITH(double(assets::object::ob_calendar_course_selector)) KVL_CALL(event_user, 1);
    KVL_CALL_SCRIPT(sc_done_downloading);
    return result;
}
