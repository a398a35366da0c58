// The account's record files, read (account_files.h A1-A8).
#include "app/records/account_files.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <span>

namespace tavrin {

namespace {

// Turns the text of account record files into rows and values, and rebuilds a side-panel list with
// one course added. The course, event and chore readers wrap the text in a FileReader and hand
// their tables to ReadTable, which walks the numbered keys and passes each list to a row maker:
// CourseRow, EventRow or ChoreRow. CellOf flattens an element of the wrong kind to a missing cell,
// so damage has to be judged on the list itself, where null and wrong kind still differ. That
// verdict gathers in one `damaged` flag, passed by reference, which later steps can raise but not
// clear.
constexpr size_t kOldestCourseRow = 9;
constexpr size_t kEventNumbers = 4;  // the dates and times that start a row
// The width of a kept event row, whatever was stored: a row of four numbers is kept with columns 4
// to 7 missing.
constexpr size_t kEventRow = 8;
constexpr size_t kChoreRow = 12;

// A number element that is a finite number (the decoder's NaN and infinity
// are no date, time or count).
std::optional<double> Finite(const FileListView& list, size_t i) {
    const std::optional<double> d = list.Number(i);
    if (d && !std::isfinite(*d)) return std::nullopt;
    return d;
}

// data_file.h F6: element i is there, not null, and no cell (an array, an
// object, a number that is not finite).
bool Unusable(const FileListView& list, size_t i) { return !list.IsNull(i) && !Finite(list, i) && !list.IsText(i); }
// Stricter than Unusable: a text counts too. For columns and lists that take numbers alone; null
// still passes as merely missing.
bool NotNumber(const FileListView& list, size_t i) { return !list.IsNull(i) && !Finite(list, i); }
bool NotText(const FileListView& list, size_t i) { return !list.IsNull(i) && !list.IsText(i); }

// A2: rows under "0" .. "size - 1"; make(row, damaged) gives the kept row or
// nullopt for a damaged one, and sets damaged for a value it cannot use.
template <class Make>
TableRead ReadTable(const FileObjectView& table, Make make, bool& damaged) {
    // Kept rows close up, so a position in `rows` is not the key's number. The table's size bounds
    // the walk: with keys "0", "2" and "5" the size is 3, so "0" and "2" are read, "1" counts as
    // missing and "5" is not looked up.
    TableRead read;
    const size_t size = table.Size();
    read.rows.reserve(size);
    for (size_t k = 0; k < size; ++k) {
        const std::optional<FileListView> row = table.List(std::to_string(k));
        if (!row) {
            ++read.missingKeys;
            continue;
        }
        // A dropped row need not raise `damaged` itself, since the passedOver count does so after
        // the loop. The makers raise it for a row they keep despite an unusable value.
        if (std::optional<Row> kept = make(*row, damaged))
            read.rows.push_back(std::move(*kept));
        else
            ++read.passedOver;
    }
    damaged = damaged || read.missingKeys > 0 || read.passedOver > 0;
    return read;
}

// A missing cell fails here like a text does. A column past the row's end passes, so callers size
// the row before asking; each row tested in these readers is at least 8 wide.
bool NumbersAt(const Row& row, std::initializer_list<size_t> columns) {
    for (const size_t c : columns)
        if (c < row.size() && !IsNumberCell(row[c])) return false;
    return true;
}

// Whether any of the first n elements is unusable.
bool AnyUnusable(const FileListView& list, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (Unusable(list, i)) return true;
    return false;
}

std::optional<Row> CourseRow(const FileListView& list, bool fullRows, bool& damaged) {
    const size_t n = list.Size();
    if (n < kOldestCourseRow) return std::nullopt;
    Row row;
    // The length picks the layout, and the dashboard's fullRows skips this choice. There a 9-value
    // row has nothing for column 9, which must be a number, so it is dropped; here the same row is
    // kept.
    if (!fullRows && n <= 11) {
        row.resize(13);
        for (size_t c = 0; c <= 6; ++c) row[c] = CellOf(list, c);
        // The 9-value layout has no column 7, so its last two values move up by one: stored value
        // 7 lands in column 8 and value 8 in column 9. Column 10 stays missing, as it does for 10
        // values.
        if (n == 9) {
            row[7] = 0.0;
            row[8] = CellOf(list, 7);
            row[9] = CellOf(list, 8);
        } else {
            for (size_t c = 7; c < n; ++c) row[c] = CellOf(list, c);
        }
        row[11] = 0.0;
        row[12] = 0.0;
    } else {
        row.resize(14);
        for (size_t c = 0; c < 14; ++c) row[c] = CellOf(list, c);
        // The planned columns are the scheduler's: missing ones (past the end,
        // or written while unplanned) wait for its next run.
        for (size_t c = 11; c < 14; ++c)
            if (!IsNumberCell(row[c])) row[c] = std::monostate{};
    }
    if (!NumbersAt(row, {2, 3, 4, 6, 7, 9})) return std::nullopt;
    // Judged on the stored elements, since the cells no longer tell an array from a null. Values
    // past the fourteenth are not looked at, so a row of 16 is checked on its first 14.
    damaged = damaged || AnyUnusable(list, std::min<size_t>(n, 14));
    return row;
}

// A row of one layout: `size` values, numbers where they belong, the text
// columns missing unless texts.
std::optional<Row> FixedRow(const FileListView& list, size_t size, std::initializer_list<size_t> numbers,
                            std::initializer_list<size_t> texts, bool& damaged) {
    // A longer list is accepted and its extra values are ignored, both for the cells and for
    // damage.
    if (list.Size() < size) return std::nullopt;
    Row row(size);
    for (size_t c = 0; c < size; ++c) row[c] = CellOf(list, c);
    if (!NumbersAt(row, numbers)) return std::nullopt;
    damaged = damaged || AnyUnusable(list, size);
    for (const size_t c : texts)
        if (!IsTextCell(row[c])) {
            // A number in a text column is damage and its cell is cleared; a null is cleared
            // quietly.
            damaged = damaged || NotText(list, c);
            row[c] = std::monostate{};
        }
    return row;
}

// A5.
std::optional<Row> EventRow(const FileListView& list, bool& damaged) {
    if (list.Size() < kEventNumbers) return std::nullopt;
    Row row(kEventRow);
    for (size_t c = 0; c < kEventRow; ++c) row[c] = CellOf(list, c);
    // With just four values required, this check is what makes the dates and times dependable for
    // every kept row.
    if (!NumbersAt(row, {0, 1, 2, 3})) return std::nullopt;
    // Element 6, the calendar, is written and never read back.
    for (const size_t c : {size_t(4), size_t(5), size_t(7)}) damaged = damaged || Unusable(list, c);
    return row;
}

std::optional<Row> ChoreRow(const FileListView& list, bool& damaged) {
    return FixedRow(list, kChoreRow, {1, 4, 5, 7}, {2, 9, 10, 11}, damaged);
}

std::optional<double> First(const FileReader& file, std::string_view key, bool& damaged) {
    const std::optional<FileListView> list = file.List(key);
    if (!list) return std::nullopt;
    damaged = damaged || NotNumber(*list, 0);
    return Finite(*list, 0);
}

// F6 for the keys of a reader.
bool KindsDamaged(const FileReader& file, std::initializer_list<std::string_view> tables,
                  std::initializer_list<std::string_view> lists) {
    return !file.HoldsKinds(std::span(tables.begin(), tables.size()), std::span(lists.begin(), lists.size()));
}

}  // namespace

Cell CellOf(const FileListView& list, size_t i) {
    // The number is tried first; what is neither a finite number nor a text, such as null, an
    // array or NaN, comes out as the same missing cell.
    if (const std::optional<double> d = Finite(list, i)) return *d;
    if (std::optional<std::string> t = list.Text(i)) return std::move(*t);
    return std::monostate{};
}

FileValue FileValueOfCell(const Cell& c) {
    if (const double* d = std::get_if<double>(&c)) return *d;
    if (const std::string* s = std::get_if<std::string>(&c)) return *s;
    return FileValue();
}

std::optional<std::string> PanelListWithCourse(std::string_view fileText, const std::string& id,
                                               const FileValue& colour, double stamp) {
    // A text without an "order" list starts from an empty panel, so the result then holds the new
    // course alone.
    const PanelRead read = ReadPanel(fileText).value_or(PanelRead{});
    // Only text entries can match: a numeric entry 5 does not count as the id "5", and the course
    // would be added beside it.
    for (const Cell& entry : read.order)
        if (const std::string* s = std::get_if<std::string>(&entry); s != nullptr && *s == id) return std::nullopt;
    FileList order, colours, bars, visible;
    // A stored 0 is false and any other number true; the fallback serves a missing entry or a list
    // that ended early.
    const auto flag = [](const std::vector<std::optional<double>>& list, size_t i, bool fallback) {
        return i < list.size() && list[i] ? *list[i] != 0 : fallback;
    };
    // The length of "order" rules the other lists, because entries belong together by position.
    // With three courses and one stored colour, two missing colours are filled in, so the new
    // course's colour lands at index 3 beside its id.
    for (size_t i = 0; i < read.order.size(); ++i) {
        order.push_back(FileValueOfCell(read.order[i]));
        colours.emplace_back();
        if (i < read.colors.size() && read.colors[i]) colours.back() = *read.colors[i];
        bars.emplace_back(flag(read.bars, i, false));
        visible.emplace_back(flag(read.visible, i, true));
    }
    order.push_back(id);
    colours.push_back(colour);
    bars.push_back(false);
    visible.push_back(true);
    FileWriter file;
    file.Stamp(stamp);
    file.Add("order", std::move(order)).Add("colors", std::move(colours));
    file.Add("bars", std::move(bars)).Add("visible", std::move(visible));
    return file.Text();
}

CourseRead ReadCourse(std::string_view fileText, bool fullRows) {
    CourseRead read;
    const FileReader file(fileText);
    read.isObject = file.IsObject();
    // Set before the early return, so a text that is no object still carries its verdict.
    read.damaged = KindsDamaged(file, {"content", "settings"}, {"sync_time", "share"});
    if (!read.isObject) return read;
    read.share = First(file, "share", read.damaged);
    if (const std::optional<FileObjectView> content = file.Object("content"))
        read.content = ReadTable(
            *content, [fullRows](const FileListView& row, bool& d) { return CourseRow(row, fullRows, d); },
            read.damaged);
    // Rows and share are already read, so a course without usable settings keeps its content.
    const std::optional<FileObjectView> settings = file.Object("settings");
    read.hasSettings = settings.has_value();
    if (!settings) return read;
    const std::optional<FileListView> main = settings->List("main");
    if (!main) {
        // "main" there of another kind.
        read.damaged = read.damaged || settings->Has("main");
        return read;
    }
    CourseMain m;
    m.size = main->Size();
    // Both helpers note damage and still return a missing value, so one bad value does not cost
    // the rest of "main".
    const auto text = [&](size_t i) {
        read.damaged = read.damaged || NotText(*main, i);
        return main->IsText(i) ? CellOf(*main, i) : Cell();
    };
    const auto number = [&](size_t i) {
        read.damaged = read.damaged || NotNumber(*main, i);
        return Finite(*main, i);
    };
    m.name = text(0);
    m.description = text(1);
    m.start = number(2);
    m.end = number(3);
    m.perDay = number(4);
    m.scheduleType = CellOf(*main, 5);
    // Value 5 may be a text or a number, so neither helper fits and just other kinds are damage.
    read.damaged = read.damaged || Unusable(*main, 5);
    m.daysBack = number(6);
    if (m.size != 7) {
        read.damaged = read.damaged || NotText(*main, 7);
        m.weekdays = main->Text(7);
    }
    if (m.size > 7) {
        m.startTime = number(8);
        m.endTime = number(9);
    }
    read.main = std::move(m);
    return read;
}

std::vector<StoredItem> StoredCourseItems(const FileReader& file) {
    std::vector<StoredItem> items;
    const std::optional<FileObjectView> content = file.Object("content");
    if (!content) return items;
    for (size_t r = 0; r < content->Size(); ++r) {
        const std::optional<FileListView> list = content->List(std::to_string(r));
        if (!list) continue;
        // The key's number is kept with the cells, so gaps stay visible: keys "0" and "2" in a
        // table of three give items with r 0 and 2.
        StoredItem item{r, {}};
        for (size_t i = 0, n = list->Size(); i < n; ++i) item.cells.push_back(CellOf(*list, i));
        items.push_back(std::move(item));
    }
    return items;
}

EventsRead ReadEvents(std::string_view fileText) {
    EventsRead read;
    const FileReader file(fileText);
    read.isObject = file.IsObject();
    read.failed = file.Failed();
    read.damaged = KindsDamaged(file, {"impactful_events", "neutral_events"}, {"sync_time", "share"});
    if (const std::optional<FileListView> share = file.List("share")) {
        read.damaged = read.damaged || NotNumber(*share, 0) || NotNumber(*share, 1);
        // Neutral comes first in "share"; swapping the indexes would exchange the two values
        // without raising any damage.
        read.shareNeutral = Finite(*share, 0);
        read.shareImpactful = Finite(*share, 1);
    }
    if (const std::optional<FileObjectView> t = file.Object("impactful_events"))
        read.impactful = ReadTable(*t, EventRow, read.damaged);
    if (const std::optional<FileObjectView> t = file.Object("neutral_events"))
        read.neutral = ReadTable(*t, EventRow, read.damaged);
    return read;
}

std::vector<std::string> EventsReports(const EventsRead& read, bool own, std::span<const std::string> groups) {
    if (read.failed) return {own ? "failed calendar load event" : "failed teacher calendar load event"};
    std::vector<std::string> reports;
    for (const std::string& key : groups) {
        // Points at the optional table, so the test below covers both a group name that is not
        // known here and a table the file did not give.
        const std::optional<TableRead>* table = key == "impactful_events" ? &read.impactful
                                                : key == "neutral_events" ? &read.neutral
                                                                          : nullptr;
        if (table == nullptr || !*table) {
            reports.push_back(key + " load main");
            continue;
        }
        // One identical line per missing key, so two gaps give two reports. Rows passed over as
        // damaged add none.
        for (size_t i = 0; i < (*table)->missingKeys; ++i) reports.push_back(key + " load event");
    }
    return reports;
}

ChoresRead ReadChores(std::string_view fileText) {
    ChoresRead read;
    const FileReader file(fileText);
    read.damaged = KindsDamaged(file, {"content"}, {"sync_time", "share"});
    read.share = First(file, "share", read.damaged);
    if (const std::optional<FileObjectView> t = file.Object("content"))
        read.content = ReadTable(*t, ChoreRow, read.damaged);
    return read;
}

std::optional<PanelRead> ReadPanel(std::string_view fileText) {
    const FileReader file(fileText);
    const std::optional<FileListView> order = file.List("order");
    if (!order) return std::nullopt;
    PanelRead read;
    // Each list keeps its own length and is not padded to match "order", so code pairing them by
    // index must check bounds, as PanelListWithCourse does.
    for (size_t i = 0, n = order->Size(); i < n; ++i) read.order.push_back(CellOf(*order, i));
    const auto numbers = [&](std::string_view key, std::vector<std::optional<double>>& out) {
        if (const std::optional<FileListView> list = file.List(key))
            for (size_t i = 0, n = list->Size(); i < n; ++i) out.push_back(Finite(*list, i));
    };
    numbers("colors", read.colors);
    numbers("bars", read.bars);
    numbers("visible", read.visible);
    if (const std::optional<FileListView> names = file.List("name"))
        for (size_t i = 0, n = names->Size(); i < n; ++i) read.names.push_back(names->Text(i));
    return read;
}

bool PanelFileDecodes(std::string_view fileText) {
    const FileReader file(fileText);
    if (KindsDamaged(file, {}, {"sync_time", "order", "colors", "bars", "visible", "name"})) return false;
    // Works on the file's lists rather than on ReadPanel's result, where wrong kinds have already
    // become missing. An absent list passes this step, having no elements to fail.
    const auto every = [&](std::string_view key, bool (*bad)(const FileListView&, size_t)) {
        const std::optional<FileListView> list = file.List(key);
        for (size_t i = 0, n = list ? list->Size() : 0; i < n; ++i)
            if (bad(*list, i)) return false;
        return true;
    };
    return every("order", Unusable) && every("colors", NotNumber) && every("bars", NotNumber) &&
           every("visible", NotNumber) && every("name", NotText);
}

GeneratorRead ReadGenerator(std::string_view fileText) {
    GeneratorRead read;
    const FileReader file(fileText);
    read.damaged = KindsDamaged(file, {"tiers"}, {"sync_time", "indent", "sizes"});
    if (const std::optional<FileObjectView> tiers = file.Object("tiers")) {
        // Unlike ReadTable, a bad row leaves an empty entry, so an index here still equals the
        // key's number.
        std::vector<std::optional<GeneratorTier>> rows;
        for (size_t k = 0, n = tiers->Size(); k < n; ++k) {
            const std::optional<FileListView> row = tiers->List(std::to_string(k));
            std::optional<GeneratorTier> tier;
            if (row) {
                std::optional<std::string> name = row->Text(0), description = row->Text(1), tasks = row->Text(2);
                const std::optional<double> time = Finite(*row, 3), weight = Finite(*row, 4);
                // Tests presence, not content: an empty name or a weight of 0 still makes a tier,
                // while one null among the five loses the row.
                if (name && description && tasks && time && weight)
                    tier = GeneratorTier{std::move(*name), std::move(*description), std::move(*tasks), *time, *weight};
            }
            read.damaged = read.damaged || !tier;
            rows.push_back(std::move(tier));
        }
        read.tiers = std::move(rows);
    }
    if (const std::optional<FileListView> indent = file.List("indent")) {
        std::vector<std::optional<double>> values;
        for (size_t i = 0, n = indent->Size(); i < n; ++i) {
            read.damaged = read.damaged || NotNumber(*indent, i);
            // A null or wrong element still takes its place, so later values keep their positions;
            // only the wrong one is damage.
            values.push_back(Finite(*indent, i));
        }
        read.indent = std::move(values);
    }
    if (const std::optional<FileListView> sizes = file.List("sizes")) {
        const std::optional<double> t = Finite(*sizes, 0), c = Finite(*sizes, 1), f = Finite(*sizes, 2);
        // All three or nothing: a null among them is damage here, though it is not in "indent".
        if (t && c && f)
            read.sizes = GeneratorRead::Sizes{*t, *c, *f};
        else
            read.damaged = true;
    }
    return read;
}

// For a text that is not empty, the answer is exactly ReadGenerator's `damaged`, so a rule changed
// there changes this too.
bool GeneratorStateDecodes(std::string_view fileText) { return fileText.empty() || !ReadGenerator(fileText).damaged; }

}  // namespace tavrin
