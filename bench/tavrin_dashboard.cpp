// The dashboard's Schedule tab in Tavrin's own running program (its start-up,
// then the host over the data file the build writes, on SDL's offscreen
// driver with the virtual clock), for a teacher with 30 students, each with
// 8 courses of 150 assignments, 250 calendar events and two iCal calendars of
// 300 events, against the plain work each stands for, in one run:
//  - entering the dashboard room until the Schedule tab's first redraw,
//    against reading the same files, decoding the JSON ones with json-c and
//    reading the iCal ones line by line in plain C++ (goal <= 1.5x);
//  - a frame with a hovered redraw of the Schedule tab (every frame while
//    the pointer rests on it) against a frame of the same room with the
//    pointer elsewhere (the cached picture) plus what the redraw draws in
//    view (the bands, blocks, gaps and marks that reach the panel) drawn
//    straight through the draw built-ins into a surface of the panel's size
//    (goal <= 1.5x).
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cmath>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/dashboard/schedule_layout.h"
#include "app/records/data_file.h"
#include "app/records/record_files.h"
#include "app/views/views_shared.h"
#include "bench/ratio_reporter.h"
#include "bench/support/tavrin_account.h"
#include "bench/support/tavrin_run.h"
#include "runtime/gfx/device.h"

namespace {

using namespace assets::object;
namespace dash = tavrin::dashboard;

// Each student gets 8 course files, 2 calendars and 3 further files, 13 in all, so with the
// teacher's own list MakeFolders writes 30 * 13 + 1 = 391 files. Raising a count here changes the
// work on both sides of the first pair.
constexpr int kStudents = 30, kCourses = 8, kItems = 150, kEvents = 250, kIcalEvents = 300;

CInstance* g_self = nullptr;
// Day number counted from 1899-12-30, set in main before MakeFolders runs. Every generated date is
// an offset from it, and BM_ReadAndDecode compares rows against it.
double g_today = 0;
// Filled by Write in the order of writing, the teacher's bench/ss.info included. MakeFolders
// registers this list with the program and BM_ReadAndDecode reads the same one, so both sides
// cover the same files.
std::vector<std::string> g_files;  // every student file, relative to the save area

double Num(const VXRValue& v) { return tavrin::windows::Num(v); }
int Length(const VXRValue& v) { return tavrin::windows::Length(v); }

std::string Student(int s) { return "student" + std::to_string(s); }

// The folder has to exist already, because the stream creates files but no directories. The
// temporary stream closes at the end of its statement, so the text is on disk before the path is
// recorded.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(benchtavrin::Root() + "/save/" + path, std::ios::binary) << text;
    g_files.push_back(path);
}

std::string IcalText(int s, int c) {
    std::string text = "BEGIN:VCALENDAR\r\nX-WR-CALNAME:cal" + std::to_string(c) + "\r\n";
    for (int n = 0; n < kIcalEvents; ++n) {
        // Spread over the year around today; every tenth today.
        const int day = n % 10 == 0 ? 0 : (n * 7 + s) % 365 - 180;
        // The offset runs from -180 to 184 days, and the tenth events put at least 30 of the 300
        // on today. The student number shifts the other dates, so the calendars differ between
        // students.
        const int date = int(g_today) + day;
        char value[32];
        // Days from 1899-12-30 to a civil date, turned back.
        long long z = date - 25569 + 719468;
        // Years are counted from March here, which puts the leap day last, and January and
        // February are moved to the next year at the end. Day 45292 gives z = 739191, era 5, doe
        // 8706, yoe 23, doy 306 and mp 10, hence day 1, month 1 and year 23 + 2000 + 1: 20240101.
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long doe = z - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        const long long d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
        const long long year = yoe + era * 400 + (m <= 2);
        std::snprintf(value, sizeof value, "%04lld%02lld%02lld", year, m, d);
        const int hour = 8 + n % 9;
        text += "BEGIN:VEVENT\r\nDTSTART:" + std::string(value) + "T" + (hour < 10 ? "0" : "") + std::to_string(hour) +
                "0000\r\nDTEND:" + value + "T" + std::to_string(hour + 1) + "3000\r\nSUMMARY:Event " +
                std::to_string(n) + "\r\nDESCRIPTION:About event\\n" + std::to_string(n) + "\r\nEND:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// The teacher's student list and every student's folder.
void MakeFolders(CInstance* self, CInstance* other) {
    const std::string root = benchtavrin::Root() + "/save/";
    tavrin::FileList order, colors, names, visible;
    for (int s = 0; s < kStudents; ++s) {
        order.push_back(Student(s));
        colors.push_back(double(0x203040 + s * 997));
        names.push_back("Student " + std::to_string(s));
        visible.push_back(1.0);
    }
    mkdir((root + "bench").c_str(), 0700);
    tavrin::FileWriter ss;
    // The four lists are parallel: entry s of each belongs to student s, so they must stay equally
    // long.
    ss.Stamp(20245).Add("order", order).Add("colors", colors).Add("name", names).Add("visible", visible);
    Write("bench/ss.info", ss.Text());
    for (int s = 0; s < kStudents; ++s) {
        const std::string folder = Student(s);
        mkdir((root + folder).c_str(), 0700);
        // ids and hues are filled side by side and must grow together: the two event groups first,
        // then 8 courses, then 2 calendars, 12 entries each. They are written to ccs.info only
        // after the last of them is added.
        tavrin::FileList ids{std::string("impactful"), std::string("neutral")}, hues{255.0, 65280.0};
        for (int c = 0; c < kCourses; ++c) {
            ids.push_back("c" + std::to_string(c));
            hues.push_back(double(1000 * c + s));
            std::vector<tavrin::FileList> rows;
            for (int k = 0; k < kItems; ++k) {
                // Rows 0, 50 and 100 fall on today in every course. The spread also reaches offset
                // 0 now and then: row 33 of course 1 gives (99 + 1) % 200 - 100 = 0. That makes 29
                // rows for today per student over the 8 courses.
                const double day = g_today + (k % 50 == 0 ? 0 : (k * 3 + c) % 200 - 100);
                // Every other item has its planned minutes.
                tavrin::FileList row{"Assignment " + std::to_string(k), std::string(""), 30.0, 0.0, 1.0,
                                     std::string(""), 0.0, 0.0, std::string(""), -1.0, std::string(""), day,
                                     480.0 + (k % 8) * 45, 520.0 + (k % 8) * 45};
                // Cells 12 and 13 hold the planned minutes, so cutting an odd row to 12 cells
                // leaves the day in cell 11 as its last one. BM_ReadAndDecode depends on that
                // position.
                if (k % 2 != 0) row.resize(12);
                rows.push_back(row);
            }
            tavrin::FileWriter course;
            course.Stamp(20245).AddObject("settings", {{"main", {"Course " + std::to_string(c), std::string("")}}});
            course.AddTable("content", rows);
            Write(folder + "/c" + std::to_string(c) + ".course", course.Text());
        }
        for (int c = 0; c < 2; ++c) {
            ids.push_back("cal" + std::to_string(c));
            hues.push_back(double(77 * c + s));
            Write(folder + "/cal" + std::to_string(c) + ".ics", IcalText(s, c));
        }
        std::vector<tavrin::FileList> impactful, neutral;
        for (int n = 0; n < kEvents; ++n) {
            // Events 0, 25, 50 and so on, ten per student, are today's. For them n % 5 is 0, so
            // they all take minutes 600 to 660 and overlap, which gives the layout stacked blocks
            // to place. They alternate between even and odd n, five to each group.
            const double day = g_today + (n % 25 == 0 ? 0 : (n * 5 + s) % 300 - 150);
            tavrin::FileList row{day, day, 600.0 + n % 5 * 60, 660.0 + n % 5 * 60, "Event " + std::to_string(n),
                                 std::string(""), 0.0, 0.0};
            (n % 2 == 0 ? impactful : neutral).push_back(row);
        }
        tavrin::FileWriter events;
        events.Stamp(20245).AddTable("impactful_events", impactful).AddTable("neutral_events", neutral);
        Write(folder + "/calendar.events", events.Text());
        tavrin::FileWriter ccs;
        ccs.Stamp(20245).Add("order", ids).Add("colors", hues);
        Write(folder + "/ccs.info", ccs.Text());
        Write(folder + "/preferences.info",
              tavrin::PreferencesFileText(R"({"time":[true,false,false,false,false,false,true,480.0,900.0,30.0],)"
                                          R"("breaks":[720.0,750.0]})"));
    }
    // Registration waits until every file has been written, and passes the same relative paths
    // that Write recorded.
    for (const std::string& f : g_files) KVL_CALL_SCRIPT(sc_add_to_list_of_files, f.c_str());
}

VXRValue Board(CInstance* self, CInstance* other) { return KVL_CALL(instance_find, double(ob_dashboard), 0); }
// Gives -4 when no dashboard is live, as in the account room. Callers that may run outside the
// dashboard must test the result with Live before they read its fields, as ScheduleDrawn does.
VXRValue Panel(CInstance* self, CInstance* other) {
    const VXRValue board = Board(self, other);
    return tavrin::windows::Live(self, other, board) ? KVL_FIELD(board, surface_scrollable_id).Get() : VXRValue(-4.0);
}

// True once the panel exists, shows the "today" version and has its update flag cleared. A missing
// panel counts as not drawn, so this can be polled from the first frame after a room change.
bool ScheduleDrawn(CInstance* self, CInstance* other) {
    const VXRValue panel = Panel(self, other);
    if (!tavrin::windows::Live(self, other, panel)) return false;
    return tavrin::windows::Text(KVL_FIELD(panel, version).Get()) == "today" &&
           !tavrin::views::Flag(KVL_FIELD(panel, update).Get());
}

// A pixel read back depends on the drawing before it, so the read charges queued drawing to the
// iteration that issued it. DoNotOptimize keeps the result from being discarded.
void Settle() {
    RValue pixel{};
    benchmark::DoNotOptimize(GR_D3D_GetPixel(0, 0, &pixel));
    benchmark::DoNotOptimize(pixel.val);
}

void BM_EnterToSchedule(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    int frames = 0;
    for (auto _ : state) {
        // Going back to the account room is left out of the timing. It makes each iteration build
        // the dashboard anew, since a panel left from the previous round would already count as
        // drawn.
        state.PauseTiming();
        KVL_CALL(room_goto, double(assets::room::rm_account));
        benchtavrin::StepFrames(3);
        state.ResumeTiming();
        KVL_CALL(room_goto, double(assets::room::rm_dashboard));
        frames = 0;
        // Steps one frame at a time so the timing stops at the first frame that finishes the tab.
        // The limit of 20 keeps a tab that is never drawn from hanging the run, and the check
        // after the loop then reports it.
        while (!ScheduleDrawn(self, other) && frames < 20) {
            benchtavrin::StepFrames(1);
            ++frames;
        }
        Settle();
    }
    if (!ScheduleDrawn(self, other)) state.SkipWithError("the Schedule tab was not drawn");
    state.counters["rows"] = double(Length(KVL_FIELD(Panel(self, other), today_array).Get()));
    state.counters["frames"] = frames;
}

// The same files read, the JSON ones decoded by json-c and walked for the
// shown day's rows, the iCal ones read line by line.
void BM_ReadAndDecode(benchmark::State& state) {
    const std::string root = benchtavrin::Root() + "/save/";
    long rows = 0;
    for (auto _ : state) {
        // Restarted in every iteration, so the counter reports one pass over the files and not the
        // sum of all passes.
        rows = 0;
        for (const std::string& f : g_files) {
            std::ifstream in(root + f, std::ios::binary);
            if (f.size() > 4 && f.compare(f.size() - 4, 4, ".ics") == 0) {
                // getline removes only the line feed, and IcalText ends its lines with CR LF, so
                // the comparison has to include the carriage return. Events of every date count
                // here: 30 students * 2 calendars * 300 = 18000.
                for (std::string line; std::getline(in, line);) rows += line == "BEGIN:VEVENT\r";
                continue;
            }
            std::string text;
            // Only the first line of a file is taken, so the JSON to be decoded has to sit on that
            // one line.
            std::getline(in, text);
            json_object* root_ = json_tokener_parse(text.c_str());
            // A text json-c cannot parse returns null, leaving nothing to walk or release, so the
            // loop goes on to the next file.
            if (root_ == nullptr) continue;
            json_object* content = nullptr;
            if (json_object_object_get_ex(root_, "content", &content) && json_object_is_type(content, json_type_object)) {
                json_object_object_foreach(content, key, value) {
                    (void)key;
                    // The length test guards cell 11: the short rows have exactly 12 cells and
                    // pass. Exact comparison of doubles works because the days are whole numbers.
                    if (json_object_array_length(value) > 11 &&
                        json_object_get_double(json_object_array_get_idx(value, 11)) == g_today)
                        ++rows;
                }
            }
            // Releases the whole tree. content and the values walked above are borrowed from it
            // and must not be released on their own or used after this.
            json_object_put(root_);
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = double(rows);
}

// The panel's position is in room units while the pointer moves in window pixels, so each axis is
// scaled by window size over room size. With a window of 1280 and a room of 640, a panel at x =
// 100 gives (100 + 30) * 2 = 260. The panel must be live, so callers enter the room and step some
// frames first.
void Hover(CInstance* self, CInstance* other) {
    const VXRValue panel = Panel(self, other);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(kvplatform::MainWindow_Sdl(), &ww, &wh);
    const double sx = ww / Num(KVL_BUILTIN(room_width).Get()), sy = wh / Num(KVL_BUILTIN(room_height).Get());
    benchtavrin::MovePointer(int((Num(KVL_FIELD(panel, x).Get()) + 30) * sx),
                             int((Num(KVL_FIELD(panel, y).Get()) + 60) * sy));
}

void BM_HoveredRedraw(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(room_goto, double(assets::room::rm_dashboard));
    benchtavrin::StepFrames(5);
    Hover(self, other);
    // The pointer is not moved again, so every timed frame finds it resting on the panel. The
    // hover flag is checked after the loop, because without hovering the frames would show the
    // cached picture and time something else.
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        Settle();
    }
    if (!tavrin::views::Flag(KVL_FIELD(Panel(self, other), hover).Get())) state.SkipWithError("not hovered");
}

// What a hovered redraw draws, taken from the panel's own layout and kept to
// what reaches the panel's surface: the bands in view with their names,
// hatching, cover, separator, ticks and labels, their blocks with arrows,
// titles and done shares, the blocks' gaps, and on today the current-time
// marks.
struct ShownBlock {
    dash::Block b;
    // Set when the event goes on beyond the shown day or minutes on that side. DrawShapes then
    // draws an arrow there in place of the straight edge.
    bool left = false, right = false;
    // tint is the width in pixels of the done part. It stays 0 for events and is at least 1 for
    // assignments, so only a value above 1 means there is something to draw.
    double colour = 0, ink = 0, textX = 0, tint = 0;
    std::string title;
};
struct ShownBand {
    double top = 0, bottom = 0, rs = 0, re = 0;
    bool last = false;
    std::string name;
    std::vector<dash::Line> hatch;
    std::vector<dash::AxisTick> ticks;
    // Parallel to ticks: labels[t] is the text for ticks[t].
    std::vector<std::string> labels;
};
struct Shapes {
    std::vector<ShownBand> bands;
    std::vector<ShownBlock> blocks;
    double w = 0, h = 0, x = 0, y = 0;
    bool today = false;
};

double ListField(CInstance* self, [[maybe_unused]] CInstance* other, const VXRValue& list, int i) {
    return Num(KVL_CALL(ds_list_find_value, list, i));
}

// Reads the layout the panel left from its last redraw, so it must run after the tab has been
// drawn. area and rows are parallel, entry i of both being the same block, and the rows of one
// student must lie together, since a change of student ends a band.
Shapes ShapesOf(CInstance* self, CInstance* other) {
    Shapes s;
    const VXRValue panel = Panel(self, other);
    s.w = Num(KVL_FIELD(panel, w).Get());
    s.h = Num(KVL_FIELD(panel, h).Get());
    s.x = Num(KVL_FIELD(panel, x).Get());
    s.y = Num(KVL_FIELD(panel, y).Get());
    const double day = Num(KVL_FIELD(Board(self, other), date_showing).Get());
    s.today = day == Num(KVL_GLOBAL(today).Get());
    const double e = Num(KVL_GLOBAL(event_height_max).Get()), m = Num(KVL_GLOBAL(event_height_min).Get());
    const double mid = Num(KVL_GLOBAL(height_mid).Get());
    const VXRValue area = KVL_FIELD(panel, area_drawn).Get(), rows = KVL_FIELD(panel, today_array).Get();
    const VXRValue settings = KVL_FIELD(panel, settings_array).Get();
    const VXRValue students = KVL_FIELD(KVL_CALL(instance_find, double(ob_calendar_course_selector), 0), list).Get();
    // string_width measures in the current font. The tick label here and the block titles further
    // down are both measured, so the font has to be set before either.
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    const double label = Num(KVL_CALL(string_width, " 12AM "));
    const int weekday = int(Num(KVL_CALL(date_get_weekday, day)));
    for (int i = 0, n = Length(area); i < n;) {
        const int student = int(Num(rows[i][0]));
        int end = i;
        ShownBand band;
        // The top comes from the student's first row alone, while the bottom is the maximum over
        // all of that student's rows. Blocks stacked lower down therefore extend the band.
        band.top = Num(area[i][1]);
        band.rs = Num(area[i][6]);
        band.re = Num(area[i][7]);
        for (; end < n && int(Num(rows[end][0])) == student; ++end) band.bottom = std::max(band.bottom, Num(area[end][3]));
        band.last = end == n;
        // In view: from the name line to the separator below the labels.
        const bool shown = std::floor(band.bottom + mid / 2) + e + m + 2 >= 0 && band.top - e - 5 <= s.h;
        // The test reaches past the blocks to the name above and the separator below. With mid =
        // 20, e = 20 and m = 10, a band with its bottom at -40 still counts, as -30 + 32 = 2,
        // while one at -45 gives -3 and is left out with all its blocks.
        if (shown) {
            const VXRValue record = students[student][2];
            band.name = tavrin::windows::Text(KVL_CALL(string, KVL_FIELD(record, name).Get()));
            // Stopping one short of the end means that a student without a match gets the last
            // entry instead of an index out of range. The list must hold at least one entry.
            int own = 0;
            while (own + 1 < Length(settings) && int(Num(settings[own][0])) != student) ++own;
            const VXRValue school = settings[own];
            std::vector<double> breaks;
            for (int k = 0; k < Length(school[1]); ++k) breaks.push_back(Num(school[1][k]));
            std::vector<std::pair<double, double>> segments;
            // A weekday flagged in the student's settings is hatched over the full width. On other
            // days only the gaps that SchoolGaps returns are hatched.
            if (tavrin::views::Flag(school[2][weekday])) {
                segments.push_back({0, s.w});
            } else {
                // dw is the width a full day of 1440 minutes would have at this scale, and o moves
                // the band's first minute to the left edge. With w = 600, rs = 360 and re = 1080,
                // dw is 1200 and o is 302, so a gap from 720 to 750 starts at 600 - 302 = 298 and
                // is 25 wide.
                const double dw = s.w / ((band.re - band.rs) / 1440), o = std::ceil(band.rs / 1440 * dw) + 2;
                for (const auto& [a, z] : dash::SchoolGaps(Num(school[3]), Num(school[4]), breaks, band.re))
                    segments.push_back({dw * a / 1440 - o, dw * (z - a) / 1440});
            }
            for (const auto& [x0, sw] : segments)
                for (const dash::Line& l : dash::HatchLines(x0, sw, band.top, band.bottom, s.w)) band.hatch.push_back(l);
            band.ticks = dash::AxisTicks(band.rs, band.re, s.w, label);
            for (const dash::AxisTick& t : band.ticks)
                band.labels.push_back(tavrin::windows::Text(KVL_CALL_SCRIPT(sc_time_to_text, t.minute)));
            s.bands.push_back(band);
        }
        for (int r = i; shown && r < end; ++r) {
            ShownBlock k;
            const VXRValue a = area[r], row = rows[r], list = row[5];
            k.b = dash::Block{Num(a[0]), Num(a[1]), Num(a[2]), Num(a[3]), Num(a[4]), Num(a[5]), Num(a[6]), Num(a[7]), r};
            // A band may be partly in view, so blocks are tested again one by one. Those touching
            // the panel's top or bottom edge stay.
            if (k.b.bottom < 0 || k.b.top > s.h) continue;
            const int kind = int(Num(row[4]));
            if (kind != 0) {
                // No arrow needs both conditions: the event starts on the shown day and not before
                // the shown minutes. With rs = 480, a start at 600 today leaves left false, while
                // a start at 420, or on an earlier day, sets it.
                k.left = !(ListField(self, other, list, 0) == day && k.b.start >= k.b.rs);
                k.right = !(ListField(self, other, list, 1) == day && k.b.end <= k.b.re);
            } else {
                int done = 0;
                for (int f = 0; f < Length(row[7]); ++f) done += tavrin::views::Flag(row[7][f]) ? 1 : 0;
                // One of four parts done in a block 200 wide gives floor(200 * 1 / 4 + 1) = 51. An
                // assignment without parts divides by 1 instead of 0 and ends at 1, which is not
                // drawn.
                k.tint = std::floor((k.b.right - k.b.left) * done / std::max(1, Length(row[7])) + 1);
            }
            k.colour = Num(row[3]);
            k.ink = Num(KVL_CALL_SCRIPT(sc_text_color, k.colour));
            // The title is entry 0 of the list for assignments and entry 4 for events. The 22
            // taken off the width leaves 11 pixels free on each side.
            k.title = tavrin::windows::Text(KVL_CALL_SCRIPT(
                sc_text_clip, KVL_CALL(string, KVL_CALL(ds_list_find_value, list, kind == 0 ? 0 : 4)),
                k.b.right - k.b.left - 22));
            k.textX = k.b.left + 11;
            // Keeps the title of a cut-off event readable: it starts no further left than 3, but
            // must end 11 before the block's right edge. For a block from -100 to 150 and a title
            // 60 wide, that is min(79, max(3, -89)) = 3.
            if (k.left || k.right)
                k.textX = std::min(k.b.right - Num(KVL_CALL(string_width, k.title.c_str())) - 11,
                                   std::max(3.0, k.b.left + 11));
            s.blocks.push_back(std::move(k));
        }
        // The outer loop has no step of its own, so this moves it on to the next student, for
        // bands out of view too.
        i = end;
    }
    return s;
}

void DrawShapes(CInstance* self, CInstance* other, const Shapes& s) {
    const VXRValue primary = KVL_GLOBAL(primary).Get(), ink = KVL_GLOBAL(primary_inverse).Get();
    const VXRValue accent = KVL_GLOBAL(accent).Get();
    const double e = Num(KVL_GLOBAL(event_height_max).Get()), m = Num(KVL_GLOBAL(event_height_min).Get());
    const double mid = Num(KVL_GLOBAL(height_mid).Get());
    // Five times the highlight alpha, kept within 0 to 1: 0.1 becomes 0.5, and 0.3 becomes 1.
    const double alpha = std::min(1.0, std::max(0.0, Num(KVL_GLOBAL(alpha_highlight).Get()) * 5));
    const VXRValue axis = KVL_CALL(merge_color, ink, primary, 0.5);
    for (const ShownBand& b : s.bands) {
        KVL_CALL(draw_set_halign, fa_center);
        KVL_CALL(draw_set_colour, ink);
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_button_bold));
        KVL_CALL(draw_text, std::floor(s.w / 2), std::floor(b.top - e - 5), b.name.c_str());
        KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
        KVL_CALL(draw_set_halign, fa_left);
        KVL_CALL(draw_set_colour, accent);
        KVL_CALL(draw_set_alpha, alpha);
        for (const dash::Line& l : b.hatch) KVL_CALL(draw_line, l.x1, l.y1, l.x2, l.y2);
        // Full opacity has to return before the cover below, or the hatching would show through
        // it.
        KVL_CALL(draw_set_alpha, 1);
        KVL_CALL(draw_set_colour, primary);
        // Paints over everything from the band's bottom to the end of the panel. Bands must
        // therefore be drawn from top to bottom, and blocks only after all bands, or this would
        // erase them.
        KVL_CALL(draw_rectangle, 0, b.bottom, s.w, s.h, false);
        if (!b.last) {
            KVL_CALL(draw_set_colour, accent);
            const double y = std::floor(b.bottom + mid / 2) + e + m;
            KVL_CALL(draw_line_width, 2 * mid, y, s.w - 2 * mid, y, 3);
        }
        KVL_CALL(draw_set_colour, axis);
        for (size_t t = 0; t < b.ticks.size(); ++t) {
            const dash::AxisTick& tick = b.ticks[t];
            KVL_CALL(draw_line, tick.x, b.bottom, tick.x, b.bottom + m);
            KVL_CALL(draw_set_halign, tick.align < 0 ? fa_left : (tick.align > 0 ? fa_right : fa_center));
            KVL_CALL(draw_text, tick.x, b.bottom + m, b.labels[t].c_str());
            // Back to left alignment, which the block titles rely on for their textX.
            KVL_CALL(draw_set_halign, fa_left);
        }
    }
    for (const ShownBlock& k : s.blocks) {
        const double L = k.b.left, T = k.b.top, R = k.b.right, B = k.b.bottom;
        KVL_CALL(draw_set_colour, k.colour);
        // The arrow takes the first m pixels of the block, its tip at the edge and m below the
        // top. The rectangle is shortened by the same m, so the two join without overlapping.
        if (k.left) KVL_CALL(draw_triangle, L, T + m, L + m, T, L + m, B, false);
        if (k.right) KVL_CALL(draw_triangle, R, T + m, R - m, T, R - m, B, false);
        KVL_CALL(draw_rectangle, k.left ? L + m : L, T, k.right ? R - m : R, B, false);
        KVL_CALL(draw_set_colour, k.ink);
        KVL_CALL(draw_text, k.textX, T, k.title.c_str());
        if (k.tint <= 1) continue;
        // The done share is drawn on a surface exactly that wide, so its edge cuts the second copy
        // of the title. Laid over the block, it recolours the title up to that point, and the 11
        // matches textX of a block without arrows. The target must be reset before the surface is
        // drawn, and the surface freed for each block.
        const VXRValue tint = KVL_CALL(surface_create, k.tint, e + 1);
        KVL_CALL(surface_set_target, tint);
        KVL_CALL(draw_clear, KVL_CALL(merge_color, primary, k.colour, KVL_GLOBAL(alpha_highlight)));
        KVL_CALL(draw_set_colour, ink);
        KVL_CALL(draw_text, 11, 0, k.title.c_str());
        KVL_CALL(surface_reset_target);
        KVL_CALL(draw_surface, tint, L, T);
        KVL_CALL(surface_free, tint);
    }
    KVL_CALL(draw_set_colour, primary);
    // Runs after all blocks, since a neighbour drawn later would cover the line. Blocks that reach
    // the panel's right edge need no gap.
    for (const ShownBlock& k : s.blocks)
        if (k.b.right < s.w) KVL_CALL(draw_line, k.b.right, k.b.top - 1, k.b.right, k.b.bottom);
    if (!s.today) return;
    KVL_CALL(draw_set_colour, accent);
    const VXRValue now = KVL_CALL(date_current_datetime);
    // Seconds count as fractions of a minute, so 10:30:30 is 630.5. The clock is read on each
    // call, while the rest of the shapes stays fixed.
    const double minute = Num(KVL_CALL(date_get_hour, now)) * 60 + Num(KVL_CALL(date_get_minute, now)) +
                          Num(KVL_CALL(date_get_second, now)) / 60;
    for (const ShownBand& b : s.bands) {
        // With w = 600, rs = 360 and re = 1080, minute 630.5 lands at floor(600 * 270.5 / 720) =
        // 225.
        const double x = std::floor(s.w * (minute - b.rs) / (b.re - b.rs)), bottom = b.bottom - 5;
        KVL_CALL(draw_line_width, x, b.top - 5, x, bottom + 6, 2);
        KVL_CALL(draw_triangle, x - e / 2, bottom + 5 + e, x + e / 2, bottom + 5 + e, x, bottom + 5, false);
    }
}

void BM_SameShapesDirect(benchmark::State& state) {
    CInstance* self = g_self;
    CInstance* other = g_self;
    KVL_CALL(room_goto, double(assets::room::rm_dashboard));
    benchtavrin::StepFrames(5);
    Hover(self, other);
    // The hovered frames bring the panel's layout up to date before ShapesOf copies it. The copy
    // is taken once, outside the timing, so the loop pays for drawing and not for working out the
    // layout.
    benchtavrin::StepFrames(2);
    const Shapes s = ShapesOf(self, other);
    // The same room with the pointer off the panel: its cached picture only.
    benchtavrin::MovePointer(2, 2);
    // Lets the panel leave its hovered state before timing starts. Otherwise the first timed frame
    // could include the redraw this side is compared against.
    benchtavrin::StepFrames(3);
    const VXRValue surface = KVL_CALL(surface_create, s.w, s.h);
    for (auto _ : state) {
        benchtavrin::StepFrames(1);
        // The shapes go to the surface first and then to the screen in one copy. Clearing it each
        // time removes the previous iteration's shapes, and the reset must come before the surface
        // itself is drawn.
        KVL_CALL(surface_set_target, surface);
        KVL_CALL(draw_clear, KVL_GLOBAL(primary));
        DrawShapes(self, other, s);
        KVL_CALL(surface_reset_target);
        KVL_CALL(draw_surface, surface, s.x, s.y);
        Settle();
    }
    KVL_CALL(surface_free, surface);
    state.counters["bands"] = double(s.bands.size());
    state.counters["blocks"] = double(s.blocks.size());
    // Without blocks the direct side would have almost nothing to draw and the ratio would mean
    // nothing, so the result is marked as an error.
    if (s.blocks.empty()) state.SkipWithError("no block in view");
}

// The iteration count becomes part of the benchmark's name, as in BM_EnterToSchedule/iterations:5.
// The pairs in main look results up by that full name, so a count changed here has to be changed
// there too.
BENCHMARK(BM_EnterToSchedule)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HoveredRedraw)->Unit(benchmark::kMicrosecond)->Iterations(100);
BENCHMARK(BM_SameShapesDirect)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
    if (benchtavrin::StartQuietInUtc() == nullptr) return 1;
    g_self = AsCInstance(g_pGlobal);
    {
        CInstance* self = g_self;
        CInstance* other = g_self;
        benchtavrin::OpenBenchAccount(self, other);
        // Needs the opened account for the program's own idea of today, and has to precede
        // MakeFolders, which places every date around it.
        g_today = Num(KVL_GLOBAL(today).Get());
        MakeFolders(self, other);
    }
    KvRatioReporter reporter("The dashboard's Schedule tab against the plain work:");
    reporter.AddPair("entering the room to the first Schedule redraw / reading and decoding the files (goal <= 1.5)",
                     "BM_EnterToSchedule/iterations:5", "BM_ReadAndDecode/iterations:5", 1.5);
    reporter.AddPair("hovered Schedule frame / an idle frame + the same shapes through the built-ins (goal <= 1.5)",
                     "BM_HoveredRedraw/iterations:100", "BM_SameShapesDirect/iterations:100", 1.5);
    const int status = KvRunBenchmarksWithRatios(argc, argv, reporter);
    // Comes after the last benchmark, since all but the plain file reading step or query the
    // running program.
    benchtavrin::Finish();
    return status;
}
