#pragma once
// The one shape of every planner file: a single line of compact JSON, an
// object whose values are lists, stamped under "sync_time" with the moment
// of its save (state.info, at the root of the save area, has no stamp).
//
//  F1. The text is what the runtime's json_encode writes of a map of lists:
//      compact, no line break, numbers as doubles with "%.17g" (integral ones
//      with ".0"), booleans true/false, texts as JSON strings, undefined as
//      null. Key order carries no meaning; readers look keys up by name.
//  F2. A single value is a list of one element ("sync_time": [20245.0]).
//  F3. Reading never fails. A text that is not a JSON object (empty, cut,
//      damaged, an array, a number) holds no keys, so every field keeps its
//      default. A key whose value is not a list counts as missing, and so
//      does an element of the wrong kind: a number element is a JSON number
//      or a boolean (true 1, false 0, as json_decode gives them), a text
//      element a JSON string. No content of a file can raise a script error.
//  F4. Positions past the end of a list are missing, never an error.
//  F5. A table is an object of lists under the keys "0", "1", ... (its rows,
//      numbered from 0 without gaps when written); a group an object of
//      named lists. Their size is their number of keys.
//  F6. A file decodes for its reader when its text is a JSON object and the
//      reader can use every value it takes: each key it takes, where
//      present, holds its kind (a list, or an object for a table or group),
//      and the reader passes over nothing under them (a row key missing
//      below the table's size, a row of no layout it takes, an element of a
//      kind it does not take). A null element, or a missing key, is no
//      damage: the writers write null for a value they lack. A file that
//      does not decode (cut, empty, garbage, another kind at the top or
//      under a key the reader takes, values the reader cannot use) is
//      damaged: it is kept aside before anything can write over it
//      (record_io.h R3), and its reader takes what it can use of it.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct json_object;

namespace tavrin {

// F1: a text as it stands between the quotes of a JSON string, escaped as
// the runtime's json_encode and json_stringify escape it (", \, / and the
// control bytes; \b \f \n \r \t, others as \u00xx).
void AppendJsonEscaped(std::string& out, std::string_view text);
std::string JsonEscaped(std::string_view text);

// One element of a written list (F1); monostate is null.
using FileValue = std::variant<std::monostate, double, bool, std::string>;
using FileList = std::vector<FileValue>;
// The named lists of a table or group (F5), in writing order.
using FileObject = std::vector<std::pair<std::string, FileList>>;

// The lists of a file, in writing order.
class FileWriter {
public:
    // Adds (or replaces) the list under key.
    FileWriter& Add(std::string_view key, FileList list);
    // "sync_time" = [stamp].
    FileWriter& Stamp(double stamp) { return Add("sync_time", FileList{stamp}); }
    // Adds (or replaces) the table or group under key (F5).
    FileWriter& AddObject(std::string_view key, FileObject object);
    // The table of rows: row k under the text of k (F5).
    FileWriter& AddTable(std::string_view key, std::vector<FileList> rows);
    // F1.
    std::string Text() const;

private:
    std::vector<std::pair<std::string, std::variant<FileList, FileObject>>> m_lists;
};

// A list read from a file (F3, F4). Views into its FileReader.
class FileListView {
public:
    FileListView() = default;
    explicit FileListView(json_object* array) : m_array(array) {}
    size_t Size() const;
    std::optional<double> Number(size_t i) const;
    std::optional<std::string> Text(size_t i) const;
    bool IsNumber(size_t i) const { return Number(i).has_value(); }
    // Whether element i is null or past the end (F6: no damage).
    bool IsNull(size_t i) const;
    bool IsText(size_t i) const;
    // Whether every element is a number (or every one a text).
    bool AllNumbers() const;
    bool AllTexts() const;

private:
    json_object* m_array = nullptr;
};

// A table or group read from a file (F3, F5). Views into its FileReader.
class FileObjectView {
public:
    explicit FileObjectView(json_object* object) : m_object(object) {}
    // The number of keys.
    size_t Size() const;
    bool Has(std::string_view key) const;
    // The list under key, when there is one (a value of another kind counts
    // as missing).
    std::optional<FileListView> List(std::string_view key) const;

private:
    json_object* m_object = nullptr;
};

// A decoded file (F3).
class FileReader {
public:
    explicit FileReader(std::string_view text);
    ~FileReader();
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    // Whether the text was a JSON object.
    bool IsObject() const { return m_root != nullptr; }
    // Whether the text was JSON at all (of any kind: json_decode makes
    // something of it).
    bool IsJson() const { return m_json; }
    // Whether the decoder could not run at all (no tokenizer could be made,
    // or a text longer than it takes): nothing is read from such a text.
    bool Failed() const { return m_failed; }
    // The list under key, when there is one.
    std::optional<FileListView> List(std::string_view key) const;
    // The table or group under key, when there is one.
    std::optional<FileObjectView> Object(std::string_view key) const;
    // Whether key is there with a value that is no list (or, with object,
    // no table or group).
    bool HoldsOtherKind(std::string_view key, bool object) const;
    // F6: whether the text is an object whose keys `tables` hold objects and
    // `lists` lists where present.
    bool HoldsKinds(std::span<const std::string_view> tables, std::span<const std::string_view> lists) const;

private:
    json_object* m_root = nullptr;
    bool m_json = false;
    bool m_failed = false;
};

// F6 as far as the kinds under the reader's keys go: `tables` the keys of its
// tables and groups, `lists` those of its lists. The readers of the account
// files (account_files.h, record_files.h) say the rest: what they pass over.
bool FileDecodes(std::string_view text, std::span<const std::string_view> tables = {},
                 std::span<const std::string_view> lists = {});

}  // namespace tavrin
