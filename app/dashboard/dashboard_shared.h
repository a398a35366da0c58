#pragma once
// What the dashboard's files share (include after app/code.h): the layout
// units of the global font metrics, the truth of a flag value and the
// student walk of the side panel's rows.
#include <cstdint>
#include <string>
#include <vector>

#include "app/layout/layout_shared.h"
#include "app/records/account_io.h"
#include "app/views/views_shared.h"

namespace tavrin::dashboard {

using tavrin::layout::Clamp;
using tavrin::views::Flag;
using tavrin::windows::kNoone;

// event_height_max, event_height_min and height_mid.
inline double E([[maybe_unused]] CInstance* self) { return LAYOUT_GLOBAL(event_height_max); }
inline double HalfE([[maybe_unused]] CInstance* self) { return LAYOUT_GLOBAL(event_height_min); }
inline double Mid([[maybe_unused]] CInstance* self) { return LAYOUT_GLOBAL(height_mid); }

// A shown student of the side panel whose folder is a plain name that
// exists: its position in the panel's list, its record and its folder.
struct Student {
    int index = 0;
    VXRValue record;
    std::string folder;
};
// The walk over the side panel's rows, in order (hidden students, folders
// that are no plain name or hold no file passed over).
std::vector<Student> ShownStudents(CInstance* self, CInstance* other);

// A count that grows with every reading of the Schedule tab's rows, so that
// what the drawer keeps of them is made again.
uint64_t TodayDataGeneration();

// The known colour of `key` (the first matching row), or nothing.
std::optional<VXRValue> KnownColour(CInstance* self, CInstance* other, const std::string& key);

}  // namespace tavrin::dashboard
