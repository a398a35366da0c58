#include "app/smart_codes/bible_table.h"

namespace tavrin {

BibleTable BuildBibleTable() {
    BibleTable table;
    table.rows.reserve(kBibleChapterCount);
    int r = 0;
    double total = 0;
    for (const BibleBook& book : kBibleBooks) {
        for (int chapter = 1; chapter <= book.chapters; ++chapter, ++r) {
            const double verses = kBibleChapterVerses[r];
            total += verses;
            table.rows.push_back({book.name, double(chapter), verses, total});
        }
    }
    // The map: the first row of each book makes its entry; a key already
    // present keeps its row.
    table.books.reserve(kBibleBookCount);
    table.bookRows.reserve(kBibleBookCount);
    std::string_view last;
    for (int i = 0; i < int(table.rows.size()); ++i) {
        const std::string_view name = table.rows[size_t(i)].book;
        // Rows of one book share its name's characters: same place, same name.
        if ((name.data() == last.data() && name.size() == last.size()) || name == last) continue;
        last = name;
        if (table.bookRows.emplace(name, i).second) table.books.push_back({name, i});
    }
    return table;
}

}  // namespace tavrin
