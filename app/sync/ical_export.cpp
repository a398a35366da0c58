// The public calendar feed's text (ical_export.h I1-I5).
#include "app/sync/ical_export.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::string Time(double minutes) {
    const int m = int(std::clamp(std::floor(minutes), 0.0, 1439.0));
    char text[16];
    std::snprintf(text, sizeof(text), "T%02d%02d00", m / 60, m % 60);
    return text;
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
    long long y;
    unsigned m, d;
    CivilOf((long long)std::floor(day) - 25569, y, m, d);
    char text[48];
    std::snprintf(text, sizeof(text), "%04lld%02u%02u", y, m, d);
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
    size_t n = 0;
    for (const FeedEvent& e : events) {
        if (!(e.startDate >= 0) || !(e.endDate > 0) || !std::isfinite(e.startDate) || !std::isfinite(e.endDate))
            continue;
        const double first = std::floor(e.startDate), last = std::max(first, std::floor(e.endDate));
        line("BEGIN:VEVENT");
        line("UID:" + std::to_string(n++) + "-" + std::string(id) + "@tavrin");
        line("DTSTAMP:" + std::string(stamp));
        if (e.startTime <= 0 && e.endTime >= 1439) {
            line("DTSTART;VALUE=DATE:" + IcalDate(first));
            line("DTEND;VALUE=DATE:" + IcalDate(last + 1));
        } else {
            const std::string start = IcalDate(first) + Time(e.startTime);
            std::string end = IcalDate(last) + Time(e.endTime);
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
