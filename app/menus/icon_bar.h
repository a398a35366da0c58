#pragma once
// The band the icon toolbar keeps at the bottom of its rooms (include after
// app/code.h): the calendar rooms and the dashboard lay their content out
// above it, and the toolbar stands in it.
class CInstance;

namespace tavrin::menus {

// The height of the band: the toolbar's bar and its bottom line, 0 in a
// room without the toolbar.
double IconBarBand(CInstance* self, CInstance* other);
// The bottom of the room's content: the room's height less the band.
double ContentBottom(CInstance* self, CInstance* other);
// Puts the toolbar in its band at the room's bottom (the layout pass, at
// every room start and resize).
void PlaceIconBar(CInstance* self, CInstance* other);

}  // namespace tavrin::menus
