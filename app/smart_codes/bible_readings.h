#pragma once
// Reading lists of Bible codes: the fields of a code such as
// "bible,Genesis,1,Revelation,22,-1,10" cut into one reading per item.
//
//  Fields 1, 2: first book and chapter; 3, 4: last book and chapter (range
//  mode only); 5 (A), 6 (B) choose the mode:
//  R1. range mode, A and B both the text "-1": the verses from the first
//      verse of the first chapter to the last verse of the last chapter,
//      split into `count` nearly equal consecutive readings; the last one
//      ends on the range's last verse. An end before the start gives none.
//  R2. chapters mode, A not "-1": A whole chapters per item from the first
//      chapter on, running from Revelation 22 on into Genesis 1.
//  R3. verses mode, only B not "-1": B verses per item from verse 1 of the
//      first chapter on, across chapter and book ends and from Revelation
//      22 into Genesis 1.
//  R4. The list is [key, reading 1 ... reading N]: the key is the fields
//      joined with "," (the code text without its brackets). A count of 0
//      or less gives the key alone. Every loop is bounded by the count.
//  R5. Bad input (a missing field, a book name the table lacks, a text that
//      is no number where a number is read, a row outside the table) stops
//      the fill with the runtime's error text; the list keeps the key and
//      the readings made before the stop.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/smart_codes/bible_table.h"

namespace tavrin {

struct BibleListFill {
    std::vector<std::string> list;     // R4
    std::optional<std::string> error;  // R5: raise it after storing the list
};

// The reading list of a code's fields for `count` items (the generator
// preview's item_count; 0 when there is no preview).
BibleListFill FillBibleList(std::span<const std::string_view> fields, double count, const BibleTable& table);

}  // namespace tavrin
