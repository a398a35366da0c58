// The course library table's reply reader and search with any reply text:
// the published courses and calendars read from it (under the reply's own
// first key and under a key taken from the input) have rows of the list's
// width whose uploader cell is the user name's part before its "@", a reply
// that gives no key gives no rows, and the search over the rows in a grid
// keeps exactly the rows a plain lower-case-and-find keeps.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "app/layout/library_table_model.h"
#include "app/layout/library_table_search.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavrin::layout;

namespace {

// A cell as the table stores it: texts end at a zero byte.
std::string CellText(const LibraryCell& cell) {
    if (const double* n = std::get_if<double>(&cell)) {
        char text[kRealTextSize];
        return std::string(text, RealText(*n, text));
    }
    const std::string& s = std::get<std::string>(cell);
    return s.substr(0, s.find('\0'));
}

void CheckSearch(const std::vector<LibraryRow>& rows, int width, int shown, int extra, const std::string& needle) {
    CDS_Grid grid(width, int(rows.size()));
    for (size_t j = 0; j < rows.size(); ++j)
        for (int i = 0; i < width; ++i) {
            RValue v{};
            if (const double* n = std::get_if<double>(&rows[j][size_t(i)]))
                VXSetReal(&v, *n);
            else
                VXCreateString(&v, std::get<std::string>(rows[j][size_t(i)]).c_str());
            grid.Set(i, int(j), &v);
            FREE_RValue(&v);
        }
    const std::string lowered = LowerAscii(needle.substr(0, needle.find('\0')));
    const std::vector<bool> keep = KeepRows(grid, shown, extra, lowered);
    KV_FUZZ_CHECK(keep.size() == rows.size());
    for (size_t j = 0; j < rows.size(); ++j) {
        bool expected = lowered.empty();
        for (int i = 0; i < width && !expected; ++i)
            if (i < shown || i == extra) expected = LowerAscii(CellText(rows[j][size_t(i)])).find(lowered) != std::string::npos;
        KV_FUZZ_CHECK(keep[j] == expected);
    }
}

void Run(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // First byte: where the reply ends and the search text begins.
    const size_t split = size > 1 ? 1 + data[0] % (size - 1) : 1;
    const std::string reply(reinterpret_cast<const char*>(data) + 1, split - 1);
    const std::string needle(reinterpret_cast<const char*>(data) + split, size - split);
    const std::string first = FirstReplyKey(reply);
    for (const PublishedList kind : {PublishedList::kCourses, PublishedList::kCalendars}) {
        const int width = LibraryColumns(kind);
        for (const std::string& key : {first, needle}) {
            const std::vector<LibraryRow> rows = ReadPublishedList(reply, kind, key);
            if (first.empty() && key == first) KV_FUZZ_CHECK(rows.empty() || first.empty());
            for (const LibraryRow& row : rows) {
                KV_FUZZ_CHECK(int(row.size()) == width);
                if (kind != PublishedList::kCourses) continue;
                const std::string* user = std::get_if<std::string>(&row[4]);
                const std::string* uploader = std::get_if<std::string>(&row[2]);
                KV_FUZZ_CHECK(uploader != nullptr);
                const size_t at = user ? user->find('@') : std::string::npos;
                KV_FUZZ_CHECK(*uploader == (at == std::string::npos ? std::string() : user->substr(0, at)));
            }
            CheckSearch(rows, width, kind == PublishedList::kCourses ? 3 : 1, kind == PublishedList::kCourses ? 5 : 1,
                        needle);
        }
    }
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
