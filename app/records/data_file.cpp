// The planner files' shape (data_file.h F1-F4): written as the runtime's
// json_encode writes a map of lists, read with json-c's tokenizer, the one
// the runtime's json_decode reads like.
#include "app/records/data_file.h"

#include <json-c/json.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace tavrin {

namespace {}  // namespace

// Bytes from 0x80 up are copied as they are, so UTF-8 text passes through unchanged; nothing here
// checks that it is well formed.
void AppendJsonEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    for (const char ch : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, fail the 0x20 test
        // and end up escaped.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/') {
            out += ch;
            continue;
        }
        switch (c) {
        case '\b':
            out += "\\b";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\f':
            out += "\\f";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

std::string JsonEscaped(std::string_view text) {
    std::string out;
    AppendJsonEscaped(out, text);
    return out;
}

namespace {

void PutString(std::string& out, std::string_view text) {
    out += '"';
    AppendJsonEscaped(out, text);
    out += '"';
}

// F1: "%.17g" with ".0" when that reads as an integer; the runtime's markers
// for what JSON cannot hold.
void PutNumber(std::string& out, double d) {
    // Both cases must leave before to_chars, which would write a bare nan or inf and break the
    // JSON. The markers are strings, so FileListView::Number gives nothing for them when the file
    // is read back.
    if (std::isnan(d)) return PutString(out, "@@nan$$");
    if (std::isinf(d)) return PutString(out, d > 0 ? "@@infinity$$" : "@@-infinity$$");
    char text[40];
    // Seventeen significant digits bring every finite double back exactly, and to_chars ignores
    // the locale, so the point is never a comma. The longest result is 24 characters, which is why
    // the error code in r needs no check.
    const auto r = std::to_chars(text, text + sizeof(text), d, std::chars_format::general, 17);
    const std::string_view digits(text, size_t(r.ptr - text));
    out += digits;
    // 20245 comes out as "20245" and becomes "20245.0"; 0.5 has its point and 1e+20 its exponent,
    // so both stay as they are.
    if (digits.find('.') == std::string_view::npos && digits.find('e') == std::string_view::npos) out += ".0";
}

void PutValue(std::string& out, const FileValue& v) {
    if (const double* d = std::get_if<double>(&v)) return PutNumber(out, *d);
    if (const bool* b = std::get_if<bool>(&v)) {
        out += *b ? "true" : "false";
        return;
    }
    if (const std::string* s = std::get_if<std::string>(&v)) return PutString(out, *s);
    out += "null";
}

void PutList(std::string& out, const FileList& list) {
    out += '[';
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0) out += ',';
        PutValue(out, list[i]);
    }
    out += ']';
}

void PutObject(std::string& out, const FileObject& object) {
    out += '{';
    for (size_t i = 0; i < object.size(); ++i) {
        if (i > 0) out += ',';
        PutString(out, object[i].first);
        out += ':';
        PutList(out, object[i].second);
    }
    out += '}';
}

// The value of `key` in `object` when it has the type `type`.
json_object* Member(json_object* object, std::string_view key, json_type type) {
    if (object == nullptr) return nullptr;
    json_object* value = nullptr;
    // The lookup needs a terminated string, which a string_view does not promise.
    const std::string name(key);
    if (!json_object_object_get_ex(object, name.c_str(), &value) || json_object_get_type(value) != type) return nullptr;
    return value;
}

// A null result means either a position past the end or a JSON null element. Callers can pass it
// straight to json_object_get_type, which accepts a null pointer.
json_object* At(json_object* array, size_t i) {
    if (array == nullptr || i >= json_object_array_length(array)) return nullptr;
    return json_object_array_get_idx(array, i);
}

}  // namespace

namespace {

template <class Lists, class Value>
void Put(Lists& lists, std::string_view key, Value value) {
    // A replaced entry keeps its place in the writing order, and may change between list and
    // object, since both kinds share one set of keys.
    for (auto& [name, held] : lists)
        if (name == key) {
            held = std::move(value);
            return;
        }
    lists.emplace_back(std::string(key), std::move(value));
}

}  // namespace

FileWriter& FileWriter::Add(std::string_view key, FileList list) {
    Put(m_lists, key, std::move(list));
    return *this;
}

FileWriter& FileWriter::AddObject(std::string_view key, FileObject object) {
    Put(m_lists, key, std::move(object));
    return *this;
}

FileWriter& FileWriter::AddTable(std::string_view key, std::vector<FileList> rows) {
    FileObject table;
    table.reserve(rows.size());
    // Two rows go under "0" and "1"; no rows at all still write the key, with {} as its value.
    for (size_t k = 0; k < rows.size(); ++k) table.emplace_back(std::to_string(k), std::move(rows[k]));
    return AddObject(key, std::move(table));
}

std::string FileWriter::Text() const {
    std::string out = "{";
    bool firstKey = true;
    for (const auto& [name, list] : m_lists) {
        if (!firstKey) out += ',';
        firstKey = false;
        PutString(out, name);
        out += ':';
        if (const FileList* l = std::get_if<FileList>(&list))
            PutList(out, *l);
        else
            PutObject(out, std::get<FileObject>(list));
    }
    out += '}';
    return out;
}

size_t FileListView::Size() const { return m_array != nullptr ? json_object_array_length(m_array) : 0; }

std::optional<double> FileListView::Number(size_t i) const {
    json_object* e = At(m_array, i);
    // A missing or null element has json_type_null and so takes the default branch.
    switch (json_object_get_type(e)) {
    case json_type_double:
        return json_object_get_double(e);
    case json_type_int:
        // Integers the decoder keeps as 64-bit values read as the nearest real.
        return double(json_object_get_int64(e));
    case json_type_boolean:
        return json_object_get_boolean(e) ? 1.0 : 0.0;
    default:
        return std::nullopt;
    }
}

bool FileListView::IsNull(size_t i) const {
    json_object* e = At(m_array, i);
    return e == nullptr || json_object_get_type(e) == json_type_null;
}

bool FileListView::IsText(size_t i) const { return json_object_get_type(At(m_array, i)) == json_type_string; }

std::optional<std::string> FileListView::Text(size_t i) const {
    json_object* e = At(m_array, i);
    if (json_object_get_type(e) != json_type_string) return std::nullopt;
    // A \u0000 ends the text, as it ends the runtime's string value.
    const char* s = json_object_get_string(e);
    return std::string(s, strnlen(s, size_t(json_object_get_string_len(e))));
}

bool FileListView::AllNumbers() const {
    // An empty list passes, so a caller that needs elements must check Size as well.
    for (size_t i = 0, n = Size(); i < n; ++i)
        if (!IsNumber(i)) return false;
    return true;
}

bool FileListView::AllTexts() const {
    for (size_t i = 0, n = Size(); i < n; ++i)
        if (!IsText(i)) return false;
    return true;
}

FileReader::FileReader(std::string_view text) {
    json_tokener* tok = json_tokener_new_ex(256);  // the runtime's depth limit
    // The tokenizer takes an int length; longer texts are no planner file.
    m_failed = tok == nullptr || text.size() >= size_t(1) << 30;
    if (tok == nullptr) return;
    if (!m_failed) {
        json_object* root = json_tokener_parse_ex(tok, text.data(), int(text.size()));
        // The end of the text ends a number standing last ("5").
        if (root == nullptr && json_tokener_get_error(tok) == json_tokener_continue)
            root = json_tokener_parse_ex(tok, "", 1);
        // Success is read from the error code because the text "null" parses properly yet gives a
        // null root: IsJson is then true and IsObject false.
        m_json = json_tokener_get_error(tok) == json_tokener_success;
        // Only an object is kept, so the lookups need no check of the root's type beyond null. Any
        // other root is released at once.
        if (root != nullptr && json_tokener_get_error(tok) == json_tokener_success &&
            json_object_get_type(root) == json_type_object)
            m_root = root;
        else
            json_object_put(root);
    }
    json_tokener_free(tok);
}

// This frees the whole tree, so list and object views must not outlive the reader. A null root is
// accepted.
FileReader::~FileReader() { json_object_put(m_root); }

std::optional<FileListView> FileReader::List(std::string_view key) const {
    json_object* value = Member(m_root, key, json_type_array);
    if (value == nullptr) return std::nullopt;
    return FileListView(value);
}

std::optional<FileObjectView> FileReader::Object(std::string_view key) const {
    json_object* value = Member(m_root, key, json_type_object);
    if (value == nullptr) return std::nullopt;
    return FileObjectView(value);
}

// Tells apart what List and Object both report as nothing: an absent key gives false, while a key
// holding JSON null gives true.
bool FileReader::HoldsOtherKind(std::string_view key, bool object) const {
    if (m_root == nullptr) return false;
    json_object* value = nullptr;
    const std::string name(key);
    if (!json_object_object_get_ex(m_root, name.c_str(), &value)) return false;
    return json_object_get_type(value) != (object ? json_type_object : json_type_array);
}

// With both spans empty, this only asks whether the root is an object.
bool FileReader::HoldsKinds(std::span<const std::string_view> tables, std::span<const std::string_view> lists) const {
    if (!IsObject()) return false;
    for (const std::string_view key : tables)
        if (HoldsOtherKind(key, true)) return false;
    for (const std::string_view key : lists)
        if (HoldsOtherKind(key, false)) return false;
    return true;
}

bool FileDecodes(std::string_view text, std::span<const std::string_view> tables,
                 std::span<const std::string_view> lists) {
    return FileReader(text).HoldsKinds(tables, lists);
}

size_t FileObjectView::Size() const { return size_t(json_object_object_length(m_object)); }

bool FileObjectView::Has(std::string_view key) const {
    // Only presence is tested, so a key holding null counts here although List returns nothing for
    // it.
    return json_object_object_get_ex(m_object, std::string(key).c_str(), nullptr);
}

std::optional<FileListView> FileObjectView::List(std::string_view key) const {
    json_object* value = Member(m_object, key, json_type_array);
    if (value == nullptr) return std::nullopt;
    return FileListView(value);
}

}  // namespace tavrin
