#pragma once
// The layout pass of the calendar-event blocks (include after app/code.h):
// what it reads of a block, their order and the rows of all of them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/views/day_geometry.h"
#include "runtime/kvl/kvl.h"

namespace tavrin::views {

struct BlockFacts {
    VXRValue id;
    DayEvent event;
    double order = 0;
    bool thin = false;  // the calendar's blocks are one row high
    std::string key;
};

// The geometry of the room's strip and controller.
RowGeometry ViewGeometry(CInstance* self, CInstance* other);
// What the layout reads of a calendar record, by record.
struct CalendarFacts {
    double order = 0;
    bool barsOnly = false, thin = false;
};
using CalendarCache = std::unordered_map<double, CalendarFacts>;
// The calling block; its calendar's facts read once a pass.
BlockFacts FactsOf(CInstance* self, CInstance* other, CalendarCache& calendars);
// By key, byte by byte.
void OrderBlocks(std::vector<BlockFacts>& blocks);
// Every block's parts in order; `fill` ends as the week's row masks.
void LayoutAll(std::vector<BlockFacts>& blocks, const RowGeometry& g, std::vector<uint64_t>& fill,
               std::vector<std::vector<EventPart>>& parts);

}  // namespace tavrin::views
