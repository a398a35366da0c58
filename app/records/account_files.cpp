// The account's record files, read (account_files.h A1-A8).
#include "app/records/account_files.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace tavrin {

namespace {

constexpr size_t kOldestCourseRow = 9;
constexpr size_t kEventRow = 8;
constexpr size_t kChoreRow = 12;

// A2: rows under "0" .. "size - 1"; make(row) gives the kept row or nullopt
// for a damaged one.
template <class Make>
TableRead ReadTable(const FileObjectView& table, Make make) {
    TableRead read;
    const size_t size = table.Size();
    read.rows.reserve(size);
    for (size_t k = 0; k < size; ++k) {
        const std::optional<FileListView> row = table.List(std::to_string(k));
        if (!row) {
            ++read.missingKeys;
            continue;
        }
        if (std::optional<Row> kept = make(*row)) read.rows.push_back(std::move(*kept));
    }
    return read;
}

bool NumbersAt(const Row& row, std::initializer_list<size_t> columns) {
    for (const size_t c : columns)
        if (c < row.size() && !IsNumberCell(row[c])) return false;
    return true;
}

std::optional<Row> CourseRow(const FileListView& list, bool fullRows) {
    const size_t n = list.Size();
    if (n < kOldestCourseRow) return std::nullopt;
    Row row;
    if (!fullRows && n <= 11) {
        row.resize(13);
        for (size_t c = 0; c <= 6; ++c) row[c] = CellOf(list, c);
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
    return row;
}

// A row of one layout: `size` values, numbers where they belong, the text
// columns missing unless texts.
std::optional<Row> FixedRow(const FileListView& list, size_t size, std::initializer_list<size_t> numbers,
                            std::initializer_list<size_t> texts) {
    if (list.Size() < size) return std::nullopt;
    Row row(size);
    for (size_t c = 0; c < size; ++c) row[c] = CellOf(list, c);
    if (!NumbersAt(row, numbers)) return std::nullopt;
    for (const size_t c : texts)
        if (!IsTextCell(row[c])) row[c] = std::monostate{};
    return row;
}

std::optional<Row> EventRow(const FileListView& list) { return FixedRow(list, kEventRow, {0, 1, 2, 3}, {4, 5}); }

std::optional<Row> ChoreRow(const FileListView& list) {
    return FixedRow(list, kChoreRow, {1, 4, 5, 7}, {2, 9, 10, 11});
}

// A number element that is a finite number (the decoder's NaN and infinity
// are no date, time or count).
std::optional<double> Finite(const FileListView& list, size_t i) {
    const std::optional<double> d = list.Number(i);
    if (d && !std::isfinite(*d)) return std::nullopt;
    return d;
}

std::optional<double> First(const FileReader& file, std::string_view key) {
    const std::optional<FileListView> list = file.List(key);
    return list ? Finite(*list, 0) : std::nullopt;
}

}  // namespace

Cell CellOf(const FileListView& list, size_t i) {
    if (const std::optional<double> d = Finite(list, i)) return *d;
    if (std::optional<std::string> t = list.Text(i)) return std::move(*t);
    return std::monostate{};
}

FileValue FileValueOfCell(const Cell& c) {
    if (const double* d = std::get_if<double>(&c)) return *d;
    if (const std::string* s = std::get_if<std::string>(&c)) return *s;
    return FileValue();
}

CourseRead ReadCourse(std::string_view fileText, bool fullRows) {
    CourseRead read;
    const FileReader file(fileText);
    read.isObject = file.IsObject();
    if (!read.isObject) return read;
    read.share = First(file, "share");
    if (const std::optional<FileObjectView> content = file.Object("content"))
        read.content = ReadTable(*content, [fullRows](const FileListView& row) { return CourseRow(row, fullRows); });
    const std::optional<FileObjectView> settings = file.Object("settings");
    read.hasSettings = settings.has_value();
    if (!settings) return read;
    const std::optional<FileListView> main = settings->List("main");
    if (!main) return read;
    CourseMain m;
    m.size = main->Size();
    const auto text = [&](size_t i) { return main->IsText(i) ? CellOf(*main, i) : Cell(); };
    m.name = text(0);
    m.description = text(1);
    m.start = Finite(*main, 2);
    m.end = Finite(*main, 3);
    m.perDay = Finite(*main, 4);
    m.scheduleType = CellOf(*main, 5);
    m.daysBack = Finite(*main, 6);
    if (m.size != 7) m.weekdays = main->Text(7);
    if (m.size > 7) {
        m.startTime = Finite(*main, 8);
        m.endTime = Finite(*main, 9);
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
    if (const std::optional<FileListView> share = file.List("share")) {
        read.shareNeutral = Finite(*share, 0);
        read.shareImpactful = Finite(*share, 1);
    }
    if (const std::optional<FileObjectView> t = file.Object("impactful_events"))
        read.impactful = ReadTable(*t, EventRow);
    if (const std::optional<FileObjectView> t = file.Object("neutral_events")) read.neutral = ReadTable(*t, EventRow);
    return read;
}

ChoresRead ReadChores(std::string_view fileText) {
    ChoresRead read;
    const FileReader file(fileText);
    read.share = First(file, "share");
    if (const std::optional<FileObjectView> t = file.Object("content")) read.content = ReadTable(*t, ChoreRow);
    return read;
}

std::optional<PanelRead> ReadPanel(std::string_view fileText) {
    const FileReader file(fileText);
    const std::optional<FileListView> order = file.List("order");
    if (!order) return std::nullopt;
    PanelRead read;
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

GeneratorRead ReadGenerator(std::string_view fileText) {
    GeneratorRead read;
    const FileReader file(fileText);
    if (const std::optional<FileObjectView> tiers = file.Object("tiers")) {
        std::vector<std::optional<GeneratorTier>> rows;
        for (size_t k = 0, n = tiers->Size(); k < n; ++k) {
            const std::optional<FileListView> row = tiers->List(std::to_string(k));
            std::optional<GeneratorTier> tier;
            if (row) {
                std::optional<std::string> name = row->Text(0), description = row->Text(1), tasks = row->Text(2);
                const std::optional<double> time = Finite(*row, 3), weight = Finite(*row, 4);
                if (name && description && tasks && time && weight)
                    tier = GeneratorTier{std::move(*name), std::move(*description), std::move(*tasks), *time, *weight};
            }
            rows.push_back(std::move(tier));
        }
        read.tiers = std::move(rows);
    }
    if (const std::optional<FileListView> indent = file.List("indent")) {
        std::vector<std::optional<double>> values;
        for (size_t i = 0, n = indent->Size(); i < n; ++i) values.push_back(Finite(*indent, i));
        read.indent = std::move(values);
    }
    if (const std::optional<FileListView> sizes = file.List("sizes")) {
        const std::optional<double> t = Finite(*sizes, 0), c = Finite(*sizes, 1), f = Finite(*sizes, 2);
        if (t && c && f) read.sizes = GeneratorRead::Sizes{*t, *c, *f};
    }
    return read;
}

bool GeneratorStateDecodes(std::string_view fileText) {
    static constexpr std::string_view kTables[] = {"tiers"};
    return fileText.empty() || FileDecodes(fileText, kTables);
}

}  // namespace tavrin
