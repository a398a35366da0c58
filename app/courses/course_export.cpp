// The export of the open account's data files (course_export.h X1, X2):
// every taken file the file index lists directly in the account's folder,
// under its bare name, in an archive saved where the user chooses. The
// script is registered as every script is; no control calls it.
#include "app/courses/course_export.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/code.h"
#include "app/records/record_io.h"
#include "app/start/safe_path.h"
#include "app/windows/window_shared.h"

namespace tavrin::courses {

bool IsExportedFile(std::string_view name) {
    const size_t dot = name.rfind('.');
    const std::string extension =
        dot == std::string_view::npos ? "." + std::string(name) : std::string(name.substr(dot));
    static constexpr std::array<std::string_view, 6> kTaken = {".info", ".events", ".course", ".ag", ".img", ".ics"};
    for (const std::string_view taken : kTaken)
        if (extension == taken) return true;
    return false;
}

std::string ExportName(std::string_view displayName, std::string_view month, int year) {
    std::string name(displayName);
    if (const size_t blank = name.find(' '); blank != std::string::npos) name[blank] = '_';
    return name + "_Tavrin_" + std::string(month) + "_" + std::to_string(year);
}

}  // namespace tavrin::courses

namespace {

using tavrin::windows::Elem;
using tavrin::windows::Text;

}  // namespace

KVL_SCRIPT(sc_zip_course) {
    KVL_ENTER_SCRIPT();
    const std::optional<std::string> folder = tavrin::AccountFolder(self, other);
    if (!folder) return result;
    const std::string slash = Text(KVL_CALL(string, KVL_GLOBAL(slash)));
    std::vector<std::pair<std::string, std::string>> taken;  // name, path
    for (std::string name = Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_file_find_first, (*folder + slash).c_str(), 0)));
         !name.empty(); name = Text(KVL_CALL(string, KVL_CALL_SCRIPT(sc_file_find_next)))) {
        // A name the index holds that is no plain name is passed over.
        const std::optional<std::string> path = tavrin::CheckedPath({*folder, name}, slash);
        if (path && tavrin::courses::IsExportedFile(name) && KVL_CALL_SCRIPT(sc_file_exists, path->c_str()))
            taken.emplace_back(name, *path);
    }
    if (taken.empty()) return result;
    // The archive is made once the scripts above have run: only this frame
    // of C++ holds it until zip_save does.
    const VXRValue archive = KVL_CALL(zip_create);
    for (const auto& [name, path] : taken) KVL_CALL(zip_add_file, archive, name.c_str(), path.c_str());
    const VXRValue account = Elem(KVL_GLOBAL(accounts).Get(), 0);
    const VXRValue now = KVL_CALL(date_current_datetime);
    const int month = KVL_CALL(date_get_month, now).AsInt32();
    const std::string name = tavrin::courses::ExportName(
        Text(KVL_CALL(string, Elem(account, 1))), Text(KVL_CALL(string, Elem(KVL_GLOBAL(month_3).Get(), month - 1))),
        KVL_CALL(date_get_year, now).AsInt32());
    const std::string chosen = Text(KVL_CALL(string, KVL_CALL(get_save_filename, "Zip|*.zip", name.c_str())));
    if (!chosen.empty() && chosen.find(slash) != std::string::npos) KVL_CALL(zip_save, archive, chosen.c_str());
    return result;
}
