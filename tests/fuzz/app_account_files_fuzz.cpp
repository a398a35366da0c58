// The readers of an account's record files, each fed the bytes of one file
// of a temporary account folder as the loaders read it (the file's first
// line through the runtime's text files): course files in both layouts,
// calendar events, chores, side-panel lists and generator states. Whatever
// the bytes, the rows kept have their layout's length and kinds, and the
// rows written again from them read back the same; whether a file decodes
// for its reader (or is damaged, and kept aside) follows from what the
// reader finds: a file is damaged exactly when it is no object, holds
// another kind under a key its reader takes, or the reader passes something
// over; and every written file decodes.
#include <string>
#include <string_view>
#include <vector>

#include "app/records/account_files.h"
#include "app/records/data_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using tavrin::Cell;
using tavrin::Row;

// The first line of the file holding `bytes`, as the loaders read it.
std::string ThroughTheFolder(std::string_view bytes) {
    const std::string path = kvfuzz::SaveArea() + "account/file.info";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    kvfuzz::Value file, line;
    if (!kvfuzz::Call("file_text_open_read", {"account/file.info"}, &file) || kvfuzz::IndexOf(file) < 0) return "";
    kvfuzz::Call("file_text_read_string", {file}, &line);
    kvfuzz::Call("file_text_close", {file});
    return line.Text();
}

bool Number(const Row& r, size_t c) { return c < r.size() && tavrin::IsNumberCell(r[c]); }

// The rows written again as a table and read back with `read`; the written
// file is no damage to `damaged`.
template <class Read, class Damaged>
void RoundTrip(const std::vector<Row>& rows, const char* key, Read read, Damaged damaged) {
    std::vector<tavrin::FileList> lists;
    for (const Row& r : rows) {
        tavrin::FileList l;
        for (const Cell& c : r) l.push_back(tavrin::FileValueOfCell(c));
        lists.push_back(std::move(l));
    }
    tavrin::FileWriter w;
    w.AddTable(key, std::move(lists));
    const std::optional<tavrin::TableRead> again = read(w.Text());
    KV_FUZZ_CHECK(again && again->missingKeys == 0 && again->rows == rows);
    const std::string_view tables[] = {key};
    KV_FUZZ_CHECK(tavrin::FileDecodes(w.Text(), tables));
    KV_FUZZ_CHECK(!damaged(w.Text()));
}

// A table read whole: no key missing and no row passed over.
bool Whole(const std::optional<tavrin::TableRead>& t) { return t && t->missingKeys == 0 && t->passedOver == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    static const bool folder = [] {
        kvfuzz::Call("directory_create", {"account"});
        return true;
    }();
    (void)folder;
    const std::string text = ThroughTheFolder(std::string_view(reinterpret_cast<const char*>(data), size));

    for (const bool full : {false, true}) {
        const tavrin::CourseRead course = tavrin::ReadCourse(text, full);
        if (!course.content) continue;
        for (const Row& r : course.content->rows) {
            KV_FUZZ_CHECK(r.size() == (full ? 14u : 13u) || r.size() == 14u);
            for (const size_t c : {2, 3, 4, 6, 7, 9}) KV_FUZZ_CHECK(Number(r, c));
            for (size_t c = 11; c < r.size(); ++c) KV_FUZZ_CHECK(!tavrin::IsTextCell(r[c]));
        }
        // Rows of the current layout read back as they were written.
        std::vector<Row> current;
        for (const Row& r : course.content->rows)
            if (r.size() == 14) current.push_back(r);
        RoundTrip(
            current, "content", [full](const std::string& t) { return tavrin::ReadCourse(t, full).content; },
            [full](const std::string& t) { return tavrin::ReadCourse(t, full).damaged; });
        if (!course.isObject || (course.content && !Whole(course.content))) KV_FUZZ_CHECK(course.damaged);
    }

    // A file of no tables decodes exactly when it is a JSON object; one that
    // decodes with its tables holds each of them as a table or not at all.
    KV_FUZZ_CHECK(tavrin::FileDecodes(text) == tavrin::FileReader(text).IsObject());
    const tavrin::EventsRead events = tavrin::ReadEvents(text);
    {
        const std::string_view tables[] = {"impactful_events", "neutral_events"};
        const bool decodes = tavrin::FileDecodes(text, tables);
        if (events.impactful && events.neutral) KV_FUZZ_CHECK(decodes);
        if (!events.isObject) KV_FUZZ_CHECK(!decodes);
        // The kinds are part of the reader's rule; what it passes over too.
        if (!decodes) KV_FUZZ_CHECK(events.damaged);
        if ((events.impactful && !Whole(events.impactful)) || (events.neutral && !Whole(events.neutral)))
            KV_FUZZ_CHECK(events.damaged);
        if (!events.damaged) KV_FUZZ_CHECK(events.isObject && !events.failed);
    }
    for (const auto* table : {&events.impactful, &events.neutral}) {
        if (!*table) continue;
        for (const Row& r : (*table)->rows) {
            KV_FUZZ_CHECK(r.size() == 8);
            for (const size_t c : {0, 1, 2, 3}) KV_FUZZ_CHECK(Number(r, c));
        }
        RoundTrip((*table)->rows, "neutral_events", [](const std::string& t) { return tavrin::ReadEvents(t).neutral; },
                  [](const std::string& t) { return tavrin::ReadEvents(t).damaged; });
    }

    const tavrin::ChoresRead chores = tavrin::ReadChores(text);
    if (chores.content) {
        for (const Row& r : chores.content->rows) {
            KV_FUZZ_CHECK(r.size() == 12);
            for (const size_t c : {1, 4, 5, 7}) KV_FUZZ_CHECK(Number(r, c));
            for (const size_t c : {2, 9, 10, 11}) KV_FUZZ_CHECK(!tavrin::IsNumberCell(r[c]));
        }
        RoundTrip(
            chores.content->rows, "content", [](const std::string& t) { return tavrin::ReadChores(t).content; },
            [](const std::string& t) { return tavrin::ReadChores(t).damaged; });
        if (!Whole(chores.content)) KV_FUZZ_CHECK(chores.damaged);
    }

    if (const std::optional<tavrin::PanelRead> panel = tavrin::ReadPanel(text)) {
        tavrin::FileList order;
        for (const Cell& c : panel->order) order.push_back(tavrin::FileValueOfCell(c));
        tavrin::FileWriter w;
        w.Add("order", std::move(order));
        const std::optional<tavrin::PanelRead> again = tavrin::ReadPanel(w.Text());
        KV_FUZZ_CHECK(again && again->order == panel->order);
        // The order's entries written again are all it takes.
        KV_FUZZ_CHECK(tavrin::PanelFileDecodes(w.Text()));
    }

    const tavrin::GeneratorRead generator = tavrin::ReadGenerator(text);
    if (generator.tiers) {
        std::vector<tavrin::FileList> rows;
        for (const auto& t : *generator.tiers)
            if (t) rows.push_back({t->name, t->description, t->tasks, t->time, t->weight});
        const size_t kept = rows.size();
        tavrin::FileWriter w;
        w.AddTable("tiers", std::move(rows));
        const tavrin::GeneratorRead again = tavrin::ReadGenerator(w.Text());
        KV_FUZZ_CHECK(again.tiers && again.tiers->size() == kept);
        for (const auto& t : *again.tiers) KV_FUZZ_CHECK(t.has_value());
        KV_FUZZ_CHECK(!again.damaged);
        if (kept != generator.tiers->size()) KV_FUZZ_CHECK(generator.damaged);
    }
    return 0;
}
