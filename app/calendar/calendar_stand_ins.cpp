// Code the calendar area relies on whose own area comes later.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/start/safe_path.h"
#include "app/windows/window_shared.h"

// Writes the open account's account.info and queues it for the server.
// STAND-IN(accounts)
KVL_SCRIPT(sc_save_account) {
    KVL_ENTER_SCRIPT();
    KVL_CALL(show_debug_message, "stand-in called: sc_save_account");
    return result;
}

// Fills `accounts` with the students of the side panel that have a folder
// here: [false, name, true, folder, password, false]. STAND-IN(accounts)
KVL_SCRIPT(sc_load_student_accounts_from_file) {
    KVL_ENTER_SCRIPT();
    using tavrin::windows::Elem;
    using tavrin::windows::Length;
    using tavrin::windows::Text;
    VXRValue accounts = kvl::Array{};
    const VXRValue panel = KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
    const VXRValue list = tavrin::IsLiveInstance(self, other, panel) ? TAVRIN_FIELD_OR(panel, list, VXRValue()) : VXRValue();
    for (int i = 0, k = 0, n = Length(list); i < n; ++i) {
        const VXRValue record = Elem(Elem(list, i), 2);
        if (!tavrin::IsLiveInstance(self, other, record) ||
            KVL_FIELD(record, object_index).AsReal() != double(assets::object::ob_student))
            continue;
        const std::string user = Text(TAVRIN_FIELD_OR(record, username, ""));
        if (!tavrin::IsSafePathPart(user) || !(tavrin::windows::Num(KVL_CALL_SCRIPT(sc_directory_exists, user.c_str())) > 0.5))
            continue;
        accounts(k++) = kvl::Array{false, TAVRIN_FIELD_OR(record, name, ""), true, user.c_str(),
                                   TAVRIN_FIELD_OR(record, password, ""), false};
    }
    KVL_GLOBAL(accounts) = accounts;
    return result;
}

