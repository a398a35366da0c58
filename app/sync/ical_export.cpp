// The public calendar feed's text (ical_export.h I1-I5).
#include "app/sync/ical_export.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

namespace tavrin::sync {

namespace {

constexpr size_t kLineOctets = 75;

bool Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilOf(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    if (m <= 2) ++y;
}

// Planner days of 0001-01-01 and 9999-12-31: the dates a DATE value holds.
constexpr double kFirstDay = -693593, kLastDay = 2958465;

bool MinuteOfDay(double minutes) { return minutes >= 0 && minutes < 1440; }

// A minute of the day (MinuteOfDay) as "THHMM00".
std::string Time(double minutes) {
    const int m = int(std::floor(minutes));
    char text[16];
    std::snprintf(text, sizeof(text), "T%02d%02d00", m / 60, m % 60);
    return text;
}

// 64-bit FNV-1a.
uint64_t Hash(std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

}  // namespace

std::string IcalText(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

std::string FoldedLine(std::string_view line) {
    std::string out;
    size_t limit = kLineOctets;  // the first line; later ones carry the blank
    while (line.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && Continuation(static_cast<unsigned char>(line[cut]))) --cut;
        if (cut == 0) cut = limit;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        limit = kLineOctets - 1;
    }
    out.append(line);
    out += "\r\n";
    return out;
}

std::string IcalDate(double day) {
    if (!(day >= kFirstDay && day < kLastDay + 1)) return "";
    long long y;
    unsigned m, d;
    CivilOf((long long)std::floor(day) - 25569, y, m, d);
    char text[48];
    std::snprintf(text, sizeof(text), "%04lld%02u%02u", y, m, d);
    return text;
}

std::string EventFields(const FeedEvent& e) {
    std::string text;
    text.reserve(4 * sizeof(double) + e.title.size() + e.description.size() + 1);
    for (const double v : {e.startDate, e.endDate, e.startTime, e.endTime})
        text.append(reinterpret_cast<const char*>(&v), sizeof v);
    text += e.title;
    text += '\0';
    text += e.description;
    return text;
}

std::string FeedText(std::string_view id, std::string_view name, const std::vector<FeedEvent>& events,
                     std::string_view stamp) {
    std::string out;
    const auto line = [&out](std::string_view text) { out += FoldedLine(text); };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Tavrin//Planner//EN");
    line("CALSCALE:GREGORIAN");
    line("X-WR-CALNAME:" + IcalText(name));
    std::unordered_map<uint64_t, unsigned> repeats;  // events of one identity so far
    for (const FeedEvent& e : events) {
        if (!(e.startDate >= 0) || !(e.endDate > 0) || !MinuteOfDay(e.startTime) || !MinuteOfDay(e.endTime)) continue;
        const double first = std::floor(e.startDate), last = std::max(first, std::floor(e.endDate));
        const bool allDay = e.startTime <= 0 && e.endTime >= 1439;
        const std::string from = IcalDate(first), to = IcalDate(allDay ? last + 1 : last);
        if (from.empty() || to.empty()) continue;
        const uint64_t hash = Hash(e.identity.empty() ? EventFields(e) : e.identity);
        char uid[40];
        std::snprintf(uid, sizeof(uid), "%016llx-%u-", (unsigned long long)hash, repeats[hash]++);
        line("BEGIN:VEVENT");
        line("UID:" + std::string(uid) + std::string(id) + "@tavrin");
        line("DTSTAMP:" + std::string(stamp));
        if (allDay) {
            line("DTSTART;VALUE=DATE:" + from);
            line("DTEND;VALUE=DATE:" + to);
        } else {
            const std::string start = from + Time(e.startTime);
            std::string end = to + Time(e.endTime);
            if (end < start) end = start;
            line("DTSTART:" + start);
            line("DTEND:" + end);
        }
        line("SUMMARY:" + IcalText(e.title));
        if (!e.description.empty()) line("DESCRIPTION:" + IcalText(e.description));
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

}  // namespace tavrin::sync
