// The side panel's list files: "ccs.info" (the calendars, courses and chores
// record of the account, in the panel's order, with their colours,
// visibility and "Minimize" setting), which also gives the account's data
// files in load order, and "ss.info" (a teacher's students in the
// dashboard's panel).
#include <set>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_files.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/records/sync_stamp.h"
#include "app/start/safe_path.h"

namespace {

using tavrin::Cell;
using tavrin::FileList;
using tavrin::FileValueOf;

constexpr const char* kCcsFile = "ccs.info";
constexpr const char* kSsFile = "ss.info";

bool InDashboard(CInstance* self, [[maybe_unused]] CInstance* other) {
    return KVL_BUILTIN(room).AsReal() == double(assets::room::rm_dashboard);
}

VXRValue Panel(CInstance* self, CInstance* other) {
    return KVL_CALL(instance_find, double(assets::object::ob_calendar_course_selector), 0);
}

// The panel's rows (an empty array when it has none).
VXRValue PanelRows([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& panel) {
    const VXRValue rows = TAVRIN_FIELD_OR(panel, list, VXRValue());
    return rows.Kind() == VALUE_ARRAY ? rows : VXRValue(kvl::Array{});
}

// The record of a row, when it is a live instance.
std::optional<VXRValue> RecordOf(CInstance* self, CInstance* other, const VXRValue& row) {
    if (row.Kind() != VALUE_ARRAY || row.ArrayLength() < 3) return std::nullopt;
    const VXRValue record = row[2];
    if (!tavrin::IsLiveInstance(self, other, record)) return std::nullopt;
    return record;
}

// Whether a stored identity is the record's: texts with texts, numbers with
// numbers.
bool SameIdentity(const Cell& entry, const VXRValue& id) {
    if (const std::string* s = std::get_if<std::string>(&entry))
        return tavrin::IsTextValue(id) && tavrin::TextOf(id) == *s;
    if (const double* d = std::get_if<double>(&entry)) return tavrin::IsNumberValue(id) && id.AsReal() == *d;
    return false;
}

// The student label of an empty name: the user name after its first "#".
std::string LabelOfUser(const std::string& user) {
    const size_t hash = user.find('#');
    return hash == std::string::npos ? user : user.substr(hash + 1);
}

// The folder's file when the folder is a plain name and the file exists.
std::optional<std::string> FolderFile(CInstance* self, CInstance* other, const std::string& folder,
                                      std::string_view name) {
    const std::optional<std::string> path = tavrin::CheckedPath({folder, name}, tavrin::TextOf(KVL_GLOBAL(slash)));
    if (!path || !KVL_CALL_SCRIPT(sc_file_exists, path->c_str())) return std::nullopt;
    return path;
}

// The folder's list file `name` read, when it exists and holds "order".
std::optional<tavrin::PanelRead> ReadFolderPanel(CInstance* self, CInstance* other, const std::string& folder,
                                                 std::string_view name, std::string& path) {
    const std::optional<std::string> file = FolderFile(self, other, folder, name);
    if (!file) return std::nullopt;
    path = *file;
    const std::optional<std::string> text = tavrin::LoadFileText(self, other, path, tavrin::PanelFileDecodes);
    return text ? tavrin::ReadPanel(*text) : std::nullopt;
}

}  // namespace

// The paths of the folder's data files in load order: its events files, then
// the course (or else iCal) file of each identity of its ccs.info.
KVL_SCRIPT(sc_load_ccs_files) {
    KVL_ENTER_SCRIPT();
    VXRValue paths = kvl::Array{};
    VXRValue distinct = kvl::Array{};
    const VXRValue controller = KVL_CALL(instance_find, double(assets::object::ob_persistent), 0);
    const bool hasController = tavrin::IsLiveInstance(self, other, controller);
    if (hasController) KVL_FIELD(controller, ccs_files) = distinct;
    const std::string folder = tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)));
    std::string ccs;
    const std::optional<tavrin::PanelRead> read = ReadFolderPanel(self, other, folder, kCcsFile, ccs);
    if (!read) KVL_RETURN(paths);
    int n = 0, d = 0;
    std::set<std::string> appended;
    const auto append = [&](const std::string& path) {
        paths(n++) = path.c_str();
        if (appended.insert(path).second) distinct(d++) = path.c_str();
    };
    for (const char* name : {"calendar.events", "teacher_calendar.events"})
        if (const std::optional<std::string> path = FolderFile(self, other, folder, name)) append(*path);
    const std::string slash = tavrin::TextOf(KVL_GLOBAL(slash));
    for (const Cell& entry : read->order) {
        const std::optional<std::string> id = tavrin::IdentityText(self, other, tavrin::ValueOfCell(entry));
        if (!id) continue;
        const std::optional<std::string> course = tavrin::CheckedPath({folder, *id + ".course"}, slash);
        const std::optional<std::string> ical = tavrin::CheckedPath({folder, *id + ".ics"}, slash);
        if (!course || !ical) {
            tavrin::LogLine(self, other, "Passed over the record \"" + *id + "\" of " + ccs + ": not a plain name");
            continue;
        }
        if (appended.count(*course) || KVL_CALL_SCRIPT(sc_file_exists, course->c_str()))
            append(*course);
        else if (appended.count(*ical) || KVL_CALL_SCRIPT(sc_file_exists, ical->c_str()))
            append(*ical);
    }
    if (hasController) KVL_FIELD(controller, ccs_files) = distinct;
    KVL_RETURN(paths);
}

// Puts the side panel's rows in the order of the current room's list file
// and gives their records the file's colours and settings.
KVL_SCRIPT(sc_load_ccs) {
    KVL_ENTER_SCRIPT();
    const VXRValue panel = Panel(self, other);
    if (!tavrin::IsLiveInstance(self, other, panel)) return result;
    const bool students = InDashboard(self, other);
    const VXRValue rows = PanelRows(self, other, panel);
    const int count = rows.ArrayLength();
    const std::optional<std::string> text =
        tavrin::LoadAccountFileText(self, other, students ? kSsFile : kCcsFile, tavrin::PanelFileDecodes);
    const std::optional<tavrin::PanelRead> read = text ? tavrin::ReadPanel(*text) : std::nullopt;
    if (read) {
        // A row whose record is gone keeps no record here: it is ordered
        // after the listed ones and nothing of it is read or written.
        std::vector<VXRValue> records(static_cast<size_t>(count));
        std::vector<bool> live(static_cast<size_t>(count), false);
        std::vector<int> order(static_cast<size_t>(count), -1);
        for (int r = 0; r < count; ++r) {
            if (const std::optional<VXRValue> record = RecordOf(self, other, rows[r])) {
                records[size_t(r)] = *record;
                live[size_t(r)] = true;
                KVL_FIELD(*record, order) = -1.0;
            }
        }
        int counter = 0;
        for (size_t j = 0; j < read->order.size(); ++j) {
            Cell entry = read->order[j];
            if (students && tavrin::IsTextCell(entry))
                entry = tavrin::SafeForServerReverse(std::get<std::string>(entry));
            int found = -1;
            for (int r = 0; r < count && found < 0; ++r) {
                if (order[size_t(r)] != -1 || !live[size_t(r)]) continue;
                const VXRValue& record = records[size_t(r)];
                const VXRValue key = students ? TAVRIN_FIELD_OR(record, username, VXRValue())
                                              : TAVRIN_FIELD_OR(record, unique_id, VXRValue());
                if (SameIdentity(entry, key)) found = r;
            }
            if (found < 0) continue;
            const VXRValue& record = records[size_t(found)];
            order[size_t(found)] = counter;
            KVL_FIELD(record, order) = double(counter++);
            if (j < read->visible.size() && read->visible[j]) KVL_FIELD(record, show) = *read->visible[j] != 0;
            if (j < read->colors.size() && read->colors[j]) KVL_FIELD(record, color) = *read->colors[j];
            if (!students && j < read->bars.size() && read->bars[j]) {
                const bool bars = *read->bars[j] == 1;
                KVL_FIELD(record, bars_only) = bars;
                KVL_FIELD(record, event_height) = bars ? TAVRIN_FIELD_OR(record, event_height_bar, VXRValue())
                                                       : TAVRIN_FIELD_OR(record, event_height_original, VXRValue());
            }
            if (students && j < read->names.size() && read->names[j]) {
                std::string name = tavrin::SafeForServerReverse(*read->names[j]);
                if (name.empty()) name = LabelOfUser(tavrin::TextOf(TAVRIN_FIELD_OR(record, username, VXRValue())));
                KVL_FIELD(record, name) = name.c_str();
                KVL_WITH(panel) KVL_SELF(list)[found][0] = name.c_str();
            }
        }
        for (int r = 0; r < count; ++r) {
            if (order[size_t(r)] != -1) continue;
            order[size_t(r)] = counter;
            if (live[size_t(r)]) KVL_FIELD(records[size_t(r)], order) = double(counter);
            ++counter;
        }
        // Rows in their new places, column by column into the panel's rows
        // (the columns taken first: the rows are written in place).
        std::vector<std::vector<VXRValue>> columns(static_cast<size_t>(count));
        const VXRValue labelled = PanelRows(self, other, panel);
        for (int r = 0; r < count && r < labelled.ArrayLength(); ++r) {
            const VXRValue row = labelled[r];
            for (int c = 0, n = row.Kind() == VALUE_ARRAY ? row.ArrayLength() : 0; c < n; ++c)
                columns[size_t(r)].push_back(row[c]);
        }
        KVL_WITH(panel) {
            for (int r = 0; r < count; ++r)
                for (size_t c = 0; c < columns[size_t(r)].size(); ++c)
                    KVL_SELF(list)[order[size_t(r)]][int(c)] = columns[size_t(r)][c];
        }
    }
    if (students && count == 0) {
        const VXRValue dashboard = KVL_CALL(instance_find, double(assets::object::ob_dashboard), 0);
        if (tavrin::IsLiveInstance(self, other, dashboard))
            KVL_FIELD(dashboard, calendar_course_selector_is_empty) = true;
    }
    return result;
}

// Writes the current room's list file from the side panel's rows and
// queues it; the dashboard's only while it has student rows.
KVL_SCRIPT(sc_save_ccs) {
    KVL_ENTER_SCRIPT();
    const VXRValue panel = Panel(self, other);
    if (!tavrin::IsLiveInstance(self, other, panel)) return result;
    const bool students = InDashboard(self, other);
    const VXRValue rows = PanelRows(self, other, panel);
    if (students && rows.ArrayLength() == 0) return result;
    tavrin::FileWriter file;
    file.Stamp(tavrin::SyncStampNow());  // the moment of the save, before the rows are gathered
    FileList order, colors, third, visible;
    for (int r = 0, n = rows.ArrayLength(); r < n; ++r) {
        const std::optional<VXRValue> record = RecordOf(self, other, rows[r]);
        if (!record) continue;
        order.push_back(FileValueOf(students ? TAVRIN_FIELD_OR(*record, username, VXRValue())
                                             : TAVRIN_FIELD_OR(*record, unique_id, VXRValue())));
        colors.push_back(FileValueOf(TAVRIN_FIELD_OR(*record, color, VXRValue())));
        third.push_back(FileValueOf(students ? TAVRIN_FIELD_OR(*record, name, VXRValue())
                                             : TAVRIN_FIELD_OR(*record, bars_only, VXRValue())));
        visible.push_back(FileValueOf(TAVRIN_FIELD_OR(*record, show, VXRValue())));
    }
    file.Add("order", std::move(order)).Add("colors", std::move(colors));
    file.Add(students ? "name" : "bars", std::move(third)).Add("visible", std::move(visible));
    tavrin::SaveAccountFile(self, other, students ? kSsFile : kCcsFile, file.Text());
    return result;
}

// The student folders named in the folder's ss.info that exist.
KVL_SCRIPT(sc_load_ss_folders) {
    KVL_ENTER_SCRIPT();
    VXRValue folders = kvl::Array{};
    const std::string folder = tavrin::TextOf(KVL_CALL(string, KVL_ARG(0)));
    std::string ss;
    const std::optional<tavrin::PanelRead> read = ReadFolderPanel(self, other, folder, kSsFile, ss);
    if (!read) KVL_RETURN(folders);
    int n = 0;
    for (const Cell& entry : read->order) {
        const std::string user = tavrin::TextOrEmpty(entry);
        if (!tavrin::IsSafePathPart(user)) {
            if (!user.empty())
                tavrin::LogLine(self, other, "Passed over the student \"" + user + "\": not a plain name");
            continue;
        }
        if (KVL_CALL_SCRIPT(sc_directory_exists, user.c_str())) folders(n++) = user.c_str();
    }
    KVL_RETURN(folders);
}
