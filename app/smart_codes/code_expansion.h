#pragma once
// Smart-text codes: groups from a "<" to the next ">" that stand for a value
// changing from one generated item to the next. The code text between the
// brackets is split at every "," (nothing trimmed, empty fields kept);
// field 0 is the kind:
//
//   kind     fields  fields 1 ...                           item n gives
//   "basic"  4       start, style, step                     label(style, start + (n-1) step)
//   "loop"   5       start, -, "repeat", k                  start + (n-1) div k
//   "loop"   5       start, -, "loop", k                    start + (n-1) mod k
//   "loop"   5       start, outer style, inner style, k     label(outer, start + (n-1) div k)
//                                                           label(inner, 1 + (n-1) mod k)
//   "range"  3       start, pages p                         first-last, first = start + (n-1) p,
//                                                           last = start + n p - 1
//   "bible"  7       book, chapter, book, chapter, A, B     reading n of the code's reading list
//
// Labels are SequenceLabel's, of the first character of a style field.
// Start, step, k, p and the two chapters must be non-empty runs of ASCII
// digits; a loop size of 0 is no code. Anything else stays in the text as it
// was, character for character; nothing is ever reported.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/smart_codes/bible_table.h"

namespace tavrin {

// The reading lists (`bible_list`) of the running program as bible codes
// use them: those of the smart-text editors and of the generator editors,
// each in instance order, and the generator preview's item count. A list is
// keyed by a code when it is a non-empty array whose element 0 is the code
// text. The script wrapper implements this over the instances.
class BibleListHost {
public:
    enum class Owner { SmartText, Generator };
    virtual ~BibleListHost() = default;

    virtual size_t InstanceCount(Owner owner) = 0;
    virtual bool KeyedBy(Owner owner, size_t instance, std::string_view key) = 0;
    // array_length of the instance's list.
    virtual size_t ListLength(Owner owner, size_t instance) = 0;
    // Element `index` (below ListLength) as text.
    virtual std::string ListElement(Owner owner, size_t instance, size_t index) = 0;
    // A generator editor's list becomes `list` (a fill for a new code).
    virtual void ReplaceGeneratorList(size_t instance, const std::vector<std::string>& list) = 0;
    // item_count of the generator preview; 0 when there is no preview.
    virtual double ItemCount() = 0;
    // The Bible table the fills read.
    virtual const BibleTable& Table() = 0;
};

// `text` with every code expanded for item `n` (1 for the first item; taken
// whole by truncation where it indexes a list). With `onlyFirst` only the
// group at the first "<" is examined. Bible codes read the list of the first
// smart-text editor keyed by the code; with none, every generator editor not
// keyed by it is filled anew and the first one's list is read; an item past
// the last reading, or no `host`, leaves the code as it is.
std::string ExpandSmartText(std::string_view text, double n, bool onlyFirst, BibleListHost* host = nullptr);

// The codes that the text fields' context menu offers, in its order.
extern const std::string_view kOfferedSmartCodes[13];

}  // namespace tavrin
