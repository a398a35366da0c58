#pragma once
// What the Progress and Grades tabs share (include after app/code.h): the
// walk over the shown students' course files and the hover box of their
// tooltips.
#include <functional>
#include <string>

#include "app/dashboard/dashboard_shared.h"
#include "app/records/account_files.h"

namespace tavrin::dashboard {

// One course file of a shown student that decodes and has "settings": its
// path, its course name (unescaped), its colour (the known colour of the
// path, else the student's), what it holds and its text as read.
struct CourseFile {
    const Student& student;
    const std::string& path;
    const std::string& name;
    const VXRValue& colour;
    const tavrin::CourseRead& read;
    const std::string& text;
};
// Every such file in the walk's order: students in the side panel's order,
// each student's ".course" files in file-list order. A file that does not
// decode is passed over; one without "settings" ends the student's files.
void ForEachCourse(CInstance* self, CInstance* other, const std::function<void(const CourseFile&)>& visit);

// What a tab's tooltip shows for a hover area: its text and outline colour.
struct HoverTip {
    std::string text;
    VXRValue colour;
};
// A hover area's row under the room point (mx, my), self's surface lying at
// (px, py), or -1.
using HoverHit = std::function<int(const VXRValue& entry, double mx, double my, double px, double py)>;
// The tooltip of self's (the panel's) first area_drawn entry under the
// pointer: drawn only with no settings pop-up of the side panel, the pointer
// over the panel and the side panel not covering a narrow room. The box
// lies beside the pointer, at most 25 lines' heights wide, pushed back
// inside the room's right and bottom edges, filled in primary, outlined in
// the tip's colour, the text wrapped inside it.
void DrawAreaTooltip(CInstance* self, CInstance* other, const HoverHit& hit,
                     const std::function<HoverTip(int row)>& tip);

}  // namespace tavrin::dashboard
