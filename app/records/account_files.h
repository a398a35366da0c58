#pragma once
// The readers of an account's record files (courses, generator states,
// calendar events, chores, side-panel lists), from the file's bytes to the
// rows and values they hold. Each follows data_file.h F3: what a file does
// not hold, in the right kind, is absent here and its field keeps its
// default.
//
//  A1. A cell is a finite number (booleans as 1 and 0), a text, or missing;
//      every number read here is finite.
//  A2. Rows of a table are looked up under "0", "1", ... while k is below the
//      table's number of keys. A row that is missing, or damaged (shorter
//      than its oldest layout, or with a date, time or number column that is
//      not a number), is passed over and the rows after it close up; missing
//      row keys and rows passed over are counted, and either makes the file
//      damaged (data_file.h F6), as does an element of a kind the reader
//      does not take (an array or object in a row, a text where a number
//      stands); `damaged` of each read says so.
//  A3. Course rows by stored length: 9 values are columns 0-6 and 8-9
//      (column 7 0), 10 are columns 0-9, 11 columns 0-10 (each then 13
//      columns, 11 and 12 being 0, 10 missing below 11 values); any other
//      length columns 0-13 (14 columns), a value past the end missing. The
//      single-course reader for the dashboard always takes columns 0-13.
//      Number columns: 2, 3, 4, 6, 7 and 9; the planned columns 11-13 are
//      missing unless numbers.
//  A4. "main" of a course: values by position; a value of the wrong kind is
//      missing. The daily times (values 8 and 9) are taken as stored when
//      "main" has more than 7 values and they are numbers.
//  A5. Event rows: columns 0-3 numbers (fewer than four values, or a
//      non-number there, damage the row); title and description numbers or
//      texts, as stored (the script takes their texts), missing ones absent;
//      column 7 as stored; values past the end absent.
//  A6. Chore rows: 12 values; columns 1, 4, 5 and 7 numbers (damage
//      otherwise); the list-text columns 2, 9, 10 and 11 texts or missing.
//  A7. Side-panel files: taken only with an "order" list; its entries are
//      identities (texts or numbers). "colors", "bars" and "visible" entries
//      are numbers, "name" entries texts; others are missing.
//  A8. Generator states: a "tiers" row is taken only with three texts and
//      two numbers; "indent" keeps its number elements by position; "sizes"
//      only with three numbers.
//  A9. A course's items as stored (the dashboard's Assignments and Grades
//      tabs): every list under "0", "1", ... while r is below the number of
//      keys of "content", however long and whatever the kinds of its values,
//      each value a cell (A1); a missing key, or a value that is no list, is
//      passed over. Nothing here is damage: each tab decides what a value of
//      the wrong kind means.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/records/data_file.h"

namespace tavrin {

// A1.
using Cell = std::variant<std::monostate, double, std::string>;
using Row = std::vector<Cell>;

inline bool IsNumberCell(const Cell& c) { return std::holds_alternative<double>(c); }
inline bool IsTextCell(const Cell& c) { return std::holds_alternative<std::string>(c); }

// Element i of a read list as a cell (A1).
Cell CellOf(const FileListView& list, size_t i);

// The rows of a table (A2): kept rows and the number of missing row keys.
struct TableRead {
    std::vector<Row> rows;
    size_t missingKeys = 0;
    size_t passedOver = 0;  // damaged rows
};

struct CourseMain {
    size_t size = 0;
    Cell name, description;  // texts or missing
    std::optional<double> start, end, perDay, daysBack;
    Cell scheduleType;                         // a text, a number (-1 stored for "automatic") or missing
    std::optional<std::string> weekdays;       // the list text of value 7
    std::optional<double> startTime, endTime;  // A4
};

struct CourseRead {
    bool isObject = false;
    bool damaged = false;  // A2
    std::optional<double> share;
    std::optional<TableRead> content;  // A3
    bool hasSettings = false;          // "settings" is a group
    std::optional<CourseMain> main;
};
// A3, A4. fullRows: the dashboard reader's layout (always columns 0-13).
CourseRead ReadCourse(std::string_view fileText, bool fullRows = false);

// A9: an item row and its key's number.
struct StoredItem {
    size_t r = 0;
    Row cells;
};
std::vector<StoredItem> StoredCourseItems(const FileReader& file);

struct EventsRead {
    bool isObject = false;
    bool failed = false;   // data_file.h FileReader::Failed
    bool damaged = false;  // A2
    // "share": element 0 (neutral), element 1 (impactful).
    std::optional<double> shareNeutral, shareImpactful;
    std::optional<TableRead> impactful, neutral;  // A5
};
EventsRead ReadEvents(std::string_view fileText);
// The reports of the events file reader (own: the account's own file, else
// the teacher's copy) in their order: a decoder failure alone; otherwise,
// for each group key in turn, "<key> load main" for a missing table, or
// "<key> load event" for each missing row key of it.
std::vector<std::string> EventsReports(const EventsRead& read, bool own, std::span<const std::string> groups);

struct ChoresRead {
    bool damaged = false;  // A2
    std::optional<double> share;
    std::optional<TableRead> content;  // A6
};
ChoresRead ReadChores(std::string_view fileText);

struct PanelRead {
    std::vector<Cell> order;
    std::vector<std::optional<double>> colors, bars, visible;
    std::vector<std::optional<std::string>> names;
};
// A7: nullopt without an "order" list.
std::optional<PanelRead> ReadPanel(std::string_view fileText);
// data_file.h F6 for a side-panel file: an object whose lists hold the kinds
// A7 takes.
bool PanelFileDecodes(std::string_view fileText);
// The "ccs.info" text `fileText` (empty or not a list file: none) with the
// course `id` added at the end of its rows (its colour, shown, not
// minimised) and stamped `stamp`; nullopt when "order" names it already.
// The rows it held keep their entries (a missing colour stays missing, a
// missing "visible" is shown, a missing "bars" not minimised).
std::optional<std::string> PanelListWithCourse(std::string_view fileText, const std::string& id,
                                               const FileValue& colour, double stamp);

struct GeneratorTier {
    std::string name, description, tasks;
    double time = 0, weight = 0;
};
struct GeneratorRead {
    bool damaged = false;  // A2, A8
    // One entry per row key below the table's size; nullopt for a missing
    // or damaged row.
    std::optional<std::vector<std::optional<GeneratorTier>>> tiers;
    std::optional<std::vector<std::optional<double>>> indent;
    struct Sizes {
        double tiers = 0, count = 0, collapse = 0;
    };
    std::optional<Sizes> sizes;
};
// A8.
GeneratorRead ReadGenerator(std::string_view fileText);
// data_file.h F6 for a generator state file (its table "tiers"). The empty
// file the course window writes for a course without a state holds no
// state, and is no damage.
bool GeneratorStateDecodes(std::string_view fileText);

// The file element of a cell.
FileValue FileValueOfCell(const Cell& c);

}  // namespace tavrin
