#pragma once
// What the full window's event files share (include after app/code.h): the
// reading of values that may not be set yet, the page names, the server
// post of its requests, and the making of a control by the window's recipe.
#include <cmath>
#include <string>
#include <string_view>

#include "app/pickers/time_picker.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/settings/settings.h"
#include "app/start/server_requests.h"
#include "app/widgets/widget_protocol.h"
#include "app/windows/window_rules.h"
#include "runtime/game/instance.h"
#include "runtime/script/value/string.h"

namespace tavrin::windows {

inline constexpr double kNoone = -4;

inline std::string Text(const VXRValue& v) {
    const char* text = RValueText(&v);
    return text ? std::string(text) : std::string();
}
// A number (or an instance reference, as its index), or `fallback` for
// anything else (unset, undefined, a text).
inline double Num(const VXRValue& v, double fallback = 0) {
    return tavrin::IsIndexValue(v) ? v.AsReal() : fallback;
}
inline int Length(const VXRValue& v) { return v.Kind() == VALUE_ARRAY ? v.ArrayLength() : 0; }
inline VXRValue Elem(const VXRValue& v, int i) { return i >= 0 && i < Length(v) ? VXRValue(v[i]) : VXRValue(); }

// `v` names an instance that exists (active).
inline bool Live(CInstance* self, CInstance* other, const VXRValue& v) { return tavrin::IsLiveInstance(self, other, v); }
// `v` names an instance that is not destroyed, active or deactivated.
inline bool Present(const VXRValue& v) {
    if (!tavrin::IsIndexValue(v) || v.AsReal() < 0) return false;
    const CInstance* inst = CInstance::Find(int(v.AsReal()));
    return inst != nullptr && !(inst->m_Instflags & INSTANCE_FLAG_MARKED);
}

inline constexpr const char* kPageUi = "User interface";
inline constexpr const char* kPageTime = "Global time settings";
inline constexpr const char* kPageSkew = "Skew workload";
inline constexpr const char* kPageGrading = "Grading";
inline constexpr const char* kPageShare = "Share Calendar";
inline constexpr const char* kPagePermissions = "Student Permissions";

// A form post to the server's `endpoint`, its key from the settings;
// offline nothing is sent (-1). Bodies are never logged. The request's id.
inline double PostToServer(CInstance* self, CInstance* other, std::string_view endpoint, std::string body) {
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    if (!settings.Online()) return -1;
    const std::string keyed = tavrin::KeyedBody(std::move(body), settings);
    const std::string address = tavrin::ServerAddress(settings, endpoint);
    return KVL_CALL(http_post_string, address.c_str(), keyed.c_str()).AsReal();
}

// A message dialog with `title` and `text` over the window.
void Statement(CInstance* self, CInstance* other, const char* title, const char* text);

// A time picker's time in minutes after midnight.
inline double PickerMinutesOf(const VXRValue& picker) { return tavrin::pickers::TimeOf(picker); }

// Sets a time picker to `minutes` after midnight.
inline void WritePicker([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& picker,
                        double minutes) {
    tavrin::pickers::LoadTime(picker, minutes);
}

// The selected page's name ("" without a page list).
inline std::string SelectedPage(CInstance* self, CInstance* other) {
    const VXRValue list = TAVRIN_SELF_OR(navigation_id, kNoone);
    if (!Live(self, other, list)) return "";
    const VXRValue items = KVL_FIELD(list, items);
    return Text(KVL_CALL(string, Elem(items, int(Num(KVL_FIELD(list, selected).Get())))));
}

}  // namespace tavrin::windows
