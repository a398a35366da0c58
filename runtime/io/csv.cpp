/*
 * Splits CSV text into rows and fields and hands them to a sink, from memory or from a file. The
 * parser first cuts the text into rows, then takes the table's width from the first row, and only
 * then calls Begin once, followed by Cell for the fields in row order. Fields are unquoted inside
 * the caller's text, which is therefore modified.
 */
#include "runtime/io/csv.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

bool ParseCSV(char* text, size_t length, CSVSink& sink) {
    size_t pos = 0;
    if (length >= 3 && static_cast<unsigned char>(text[0]) == 0xEF && static_cast<unsigned char>(text[1]) == 0xBB &&
        static_cast<unsigned char>(text[2]) == 0xBF)
        pos = 3;

    // Cut the text into non-empty rows (line ends inside quotes belong to the field).
    std::vector<std::pair<char*, size_t>> rows;
    // A doubled quote toggles the flag twice and so leaves it unchanged. A quote that is never
    // closed makes the rest of the text one row.
    while (pos < length) {
        size_t start = pos;
        bool quoted = false;
        while (pos < length) {
            char c = text[pos];
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && (c == '\n' || c == '\r'))
                break;
            ++pos;
        }
        if (pos > start) rows.emplace_back(text + start, pos - start);
        if (pos < length && text[pos] == '\r' && pos + 1 < length && text[pos + 1] == '\n') ++pos;
        ++pos;
    }
    if (rows.empty()) return false;

    // The first row fixes the width: a,"b,c",d counts 3. Later rows get no Cell calls for columns
    // they lack, and their extra fields are dropped.
    int width = 1;
    bool quoted = false;
    for (size_t i = 0; i < rows[0].second; ++i) {
        char c = rows[0].first[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            ++width;
    }
    if (rows.size() > INT_MAX || !sink.Begin(width, static_cast<int>(rows.size()))) return false;

    for (size_t r = 0; r < rows.size(); ++r) {
        char* p = rows[r].first;
        char* end = p + rows[r].second;
        int column = 0;
        char* field = p;  // fields are unquoted in place: the write point never passes the read point
        char* w = p;
        bool inQuotes = false;
        for (; p < end; ++p) {
            char c = *p;
            if (inQuotes) {
                if (c != '"')
                    *w++ = c;
                else if (p + 1 < end && p[1] == '"') {
                    *w++ = '"';
                    ++p;
                } else
                    inQuotes = false;
            } else if (c == '"') {
                // Quotes may open in the middle of a field: ab"c,d"e gives abc,de.
                inQuotes = true;
            } else if (c == ',') {
                *w = 0;
                if (column < width) sink.Cell(column, static_cast<int>(r), field);
                ++column;
                field = w = p + 1;
            } else {
                *w++ = c;
            }
        }
        // The row's end is either the text's end or a line-end byte that no
        // later row uses, so the terminator fits in place.
        if (w < end) {
            *w = 0;
            if (column < width) sink.Cell(column, static_cast<int>(r), field);
        } else {
            // No quotes were removed from the last field, so w stands at the row's end, which may
            // be the end of the text. The copy supplies the NUL without writing there; it lives
            // only until the Cell call returns.
            std::string last(field, static_cast<size_t>(w - field));
            if (column < width) sink.Cell(column, static_cast<int>(r), last.c_str());
        }
    }
    return true;
}

// A save file takes precedence over a bundled file of the same name. The data is freed after
// parsing, so the sink must not keep the field pointers.
bool ReadCSVFile(const char* name, CSVSink& sink) {
    size_t length = 0;
    char* data = File_SaveFileExists(name) ? File_ReadSaveFile(name, &length) : File_ReadBundleFile(name, &length);
    if (!data) return false;
    bool ok = ParseCSV(data, length, sink);
    KV_FREE(data);
    return ok;
}
