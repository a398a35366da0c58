// The iCal reader (ical_reader.h I1-I6).
#include "app/dashboard/ical_reader.h"

#include <cctype>
#include <cmath>

namespace tavrin::dashboard {

namespace {

constexpr long long kDay = 86400;
// Days from 30 December 1899 to 1 January 1970.
constexpr long long kEpochDay = 25569;

// Days from 1 January 1970 to a Gregorian date, negative before it. Years are counted from 1
// March, which puts the leap day at the end of a year. For 1 January 1970, y becomes 1969, era 4,
// yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 = 0.
long long DaysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first to get the era below;
    // yoe then stays within 0 to 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// --- Values -----------------------------------------------------------------

// A bound: local wall seconds since 1970 (as if UTC), and whether it was a
// date.
struct Bound {
    long long local = 0;
    bool date = false;
};

// Reads exactly n digits from position at. On a short text or another character it returns false
// and leaves out untouched.
bool Digits(std::string_view s, size_t at, size_t n, int* out) {
    if (s.size() < at + n) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *out = v;
    return true;
}

std::string Upper(std::string_view s) {
    std::string u(s);
    // The cast matters: toupper is undefined for a negative char, which bytes of UTF-8 text can
    // be.
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

struct Property {
    std::string name;                                         // upper case
    std::vector<std::pair<std::string, std::string>> params;  // names upper case
    std::string value;
    // The first parameter of that name, or null. The name must be given in upper case, and the
    // pointer is good only as long as the property lives.
    const std::string* Param(std::string_view n) const {
        for (const auto& p : params)
            if (p.first == n) return &p.second;
        return nullptr;
    }
};

// I1: a content line split into name, parameters and value.
std::optional<Property> Split(std::string_view line) {
    // For "DTSTART;VALUE=DATE:20240305" the name is DTSTART, the parameter VALUE holds DATE and
    // the value is 20240305. A line without ";" or ":" is no property.
    Property p;
    size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i == line.size()) return std::nullopt;
    p.name = Upper(line.substr(0, i));
    while (i < line.size() && line[i] == ';') {
        ++i;
        size_t eq = i;
        while (eq < line.size() && line[eq] != '=' && line[eq] != ';' && line[eq] != ':') ++eq;
        std::string pname = Upper(line.substr(i, eq - i));
        std::string pvalue;
        i = eq;
        if (i < line.size() && line[i] == '=') {
            ++i;
            bool quoted = false;
            // Inside quotes ";" and ":" belong to the value; the quotes themselves are dropped. A
            // quote left open runs to the end of the line, which the check after the loop then
            // refuses.
            while (i < line.size() && (quoted || (line[i] != ';' && line[i] != ':'))) {
                if (line[i] == '"')
                    quoted = !quoted;
                else
                    pvalue += line[i];
                ++i;
            }
        }
        p.params.emplace_back(std::move(pname), std::move(pvalue));
    }
    if (i >= line.size() || line[i] != ':') return std::nullopt;
    p.value = std::string(line.substr(i + 1));
    return p;
}

// I2.
std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both characters of a pair are consumed together, so an escaped backslash followed by "n"
        // gives a backslash and an "n", not a line break. A backslash at the very end has no
        // partner and is kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[i + 1];
            if (n == 'n' || n == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            if (n == '\\' || n == ',' || n == ';') {
                out += n;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The calendar's zone (I4): the offset of its X-WR-TIMEZONE name, in
// seconds, and the lookup that gave it.
struct CalendarZone {
    // Only a reference is held, so the caller's function must outlive the zone.
    const ZoneMinutes& minutes;
    long long offset = 0;
    // An offset of 330 minutes gives 19800 seconds. A result that is not finite or lies beyond a
    // day counts as 0, that is UTC, which also keeps the rounding within range.
    long long SecondsOf(const std::string& name) const {
        const double m = minutes(name);
        // The table's offsets lie within a day either side of UTC.
        return std::isfinite(m) && std::fabs(m) <= 1440 ? std::llround(m) * 60 : 0;
    }
};

// I4: a DTSTART or DTEND value.
std::optional<Bound> BoundOf(const Property& p, const CalendarZone& zone) {
    const std::string& v = p.value;
    int y = 0, mo = 0, d = 0;
    if (!Digits(v, 0, 4, &y) || !Digits(v, 4, 2, &mo) || !Digits(v, 6, 2, &d) || mo < 1 || mo > 12 || d < 1 ||
        d > 31)
        return std::nullopt;
    const long long day = DaysFromCivil(y, mo, d);
    const std::string* kind = p.Param("VALUE");
    const bool date = (kind != nullptr && Upper(*kind) == "DATE") || v.size() == 8;
    if (date) return Bound{day * kDay, true};
    int hh = 0, mm = 0;
    // Hours and minutes are required, so "20240305T1430" is the shortest form accepted.
    if (v.size() < 13 || v[8] != 'T' || !Digits(v, 9, 2, &hh) || !Digits(v, 11, 2, &mm) || hh > 23 || mm > 59)
        return std::nullopt;
    const long long wall = day * kDay + hh * 3600LL + mm * 60LL;
    if (zone.offset == 0) return Bound{wall, false};
    // In a calendar at +60 minutes, 14:30 with "Z" becomes 15:30. With a TZID at +330 minutes,
    // 14:30 goes back to 9:00 UTC and on to 10:00.
    if (v.back() == 'Z' || v.back() == 'z') return Bound{wall + zone.offset, false};
    if (const std::string* tzid = p.Param("TZID")) return Bound{wall - zone.SecondsOf(*tzid) + zone.offset, false};
    return Bound{wall, false};
}

// I5: a DURATION value in seconds ("P1D", "-PT1H30M", "P2W").
std::optional<long long> DurationOf(std::string_view v) {
    size_t i = 0;
    long long sign = 1;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) sign = v[i++] == '-' ? -1 : 1;
    if (i >= v.size() || (v[i] != 'P' && v[i] != 'p')) return std::nullopt;
    ++i;
    long long total = 0;
    // The "T" decides which units are valid: weeks and days before it, hours, minutes and seconds
    // after it. "-PT1H30M" gives -(3600 + 1800) = -5400.
    bool time = false, any = false;
    while (i < v.size()) {
        if (v[i] == 'T' || v[i] == 't') {
            time = true;
            ++i;
            continue;
        }
        long long n = 0;
        size_t digits = 0;
        while (i < v.size() && v[i] >= '0' && v[i] <= '9' && digits < 9) n = n * 10 + (v[i++] - '0'), ++digits;
        if (digits == 0 || i >= v.size()) return std::nullopt;
        const char unit = char(std::toupper(static_cast<unsigned char>(v[i++])));
        if (unit == 'W' && !time) total += n * 7 * kDay;
        else if (unit == 'D' && !time) total += n * kDay;
        else if (unit == 'H' && time) total += n * 3600;
        else if (unit == 'M' && time) total += n * 60;
        else if (unit == 'S' && time) total += n;
        else return std::nullopt;
        any = true;
    }
    if (!any) return std::nullopt;
    return sign * total;
}

// Division rounded down instead of towards zero, for times before 1970: -60 seconds is day -1, and
// the minute becomes (-60 + 86400) / 60 = 1439 rather than a negative number.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The bounds and the duration are only collected here, since their lines may come in any order;
// Finish combines them once the event is complete.
struct Pending {
    std::optional<Bound> start, end;
    std::optional<long long> duration;
    IcalEvent event;
};

// Moves the event out of p, so p must not be used afterwards.
IcalEvent Finish(Pending& p) {
    IcalEvent e = std::move(p.event);
    std::optional<Bound> end = p.end;
    // DTEND wins over DURATION, and a DTEND that could not be read counts as missing. Without a
    // start as well, the end stays unset.
    if (!end && p.start) {
        if (p.duration) end = Bound{p.start->local + *p.duration, p.start->date};
        else if (p.start->date) end = Bound{p.start->local + kDay, true};
        else end = p.start;
    }
    const auto put = [](const std::optional<Bound>& b, double* day, double* minute) {
        if (!b) return;
        const long long d = FloorDiv(b->local, kDay);
        *day = double(d + kEpochDay);
        *minute = double((b->local - d * kDay) / 60);
    };
    put(p.start, &e.startDay, &e.startMinute);
    put(end, &e.endDay, &e.endMinute);
    // An all-day event on 5 March without DTEND gets an end at 0:00 on 6 March, which becomes
    // 23:59 on 5 March. An event that starts and ends at the same midnight is left alone.
    if (end && e.endMinute == 0 && e.endDay > e.startDay) {
        e.endDay -= 1;
        e.endMinute = 1439;
    }
    return e;
}

}  // namespace

double DayNumberOf(int year, int month, int day) { return double(DaysFromCivil(year, month, day) + kEpochDay); }

std::vector<IcalEvent> ReadIcal(std::string_view text, const ZoneMinutes& zoneMinutes) {
    // I1: the unfolded lines.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A continuation with no line before it has nothing to join and stands as a line of its
        // own.
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
        at = nl + 1;
    }
    std::vector<IcalEvent> events;
    std::string calendar;
    CalendarZone zone{zoneMinutes};
    std::vector<std::string> stack;  // open components, upper case
    std::optional<Pending> open;     // the VEVENT being read
    // The stack size with the open VEVENT on top. A larger stack means a nested component, and an
    // END at this size closes the event.
    size_t eventDepth = 0;
    for (const std::string& line : lines) {
        const std::optional<Property> p = Split(line);
        if (!p) continue;
        if (p->name == "BEGIN") {
            stack.push_back(Upper(p->value));
            // A VEVENT inside an open one does not start a second event; it is passed over like
            // other nested components.
            if (stack.back() == "VEVENT" && !open) {
                open.emplace();
                // The name is copied now, so a later X-WR-CALNAME affects only the events after
                // it.
                open->event.calendar = calendar;
                eventDepth = stack.size();
            }
            continue;
        }
        if (p->name == "END") {
            if (stack.empty()) continue;
            // An END is matched by depth; its name is not compared. The event has to be finished
            // before the stack is popped.
            if (open && stack.size() == eventDepth) {
                events.push_back(Finish(*open));
                open.reset();
            }
            stack.pop_back();
            continue;
        }
        if (!open) {
            if (p->name == "X-WR-CALNAME") calendar = Unescape(p->value);
            if (p->name == "X-WR-TIMEZONE") zone.offset = zone.SecondsOf(p->value);
            continue;
        }
        if (stack.size() != eventDepth) continue;  // a nested component's (I3)
        Pending& e = *open;
        // A repeated property replaces the earlier one, even when the later value cannot be read
        // and clears the bound.
        if (p->name == "DTSTART") {
            e.start = BoundOf(*p, zone);
        } else if (p->name == "DTEND") {
            e.end = BoundOf(*p, zone);
        } else if (p->name == "DURATION") {
            e.duration = DurationOf(p->value);
        } else if (p->name == "SUMMARY") {
            e.event.summary = Unescape(p->value);
        } else if (p->name == "DESCRIPTION") {
            e.event.description = Unescape(p->value);
        }
    }
    if (open) events.push_back(Finish(*open));
    return events;
}

}  // namespace tavrin::dashboard
