// The iCal reader (ical_reader.h I1-I6) and the zone offsets it converts
// with: the system's compiled zone files, read once per zone and kept.
#include "app/dashboard/ical_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <map>

#include "app/records/time_zones.h"

namespace tavrin::dashboard {

namespace {

constexpr long long kDay = 86400;
// Days from 30 December 1899 to 1 January 1970.
constexpr long long kEpochDay = 25569;

long long DaysFromCivil(long long y, long long m, long long d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// --- Zone files -------------------------------------------------------------

struct Zone {
    std::vector<long long> times;    // transitions, UTC seconds
    std::vector<uint8_t> kinds;      // type index per transition
    std::vector<long long> offsets;  // per type, seconds east
};

uint32_t Be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}
long long Be64(const std::string& b, size_t at) {
    return static_cast<long long>(uint64_t(Be32(b, at)) << 32 | Be32(b, at + 4));
}

// The data block of a TZif file from `at` (8-byte times when wide).
std::optional<Zone> ParseBlock(const std::string& b, size_t at, bool wide, size_t* end) {
    if (b.size() < at + 44 || b.compare(at, 4, "TZif") != 0) return std::nullopt;
    const size_t isut = Be32(b, at + 20), isstd = Be32(b, at + 24), leap = Be32(b, at + 28);
    const size_t timecnt = Be32(b, at + 32), typecnt = Be32(b, at + 36), charcnt = Be32(b, at + 40);
    if (timecnt > 100000 || typecnt == 0 || typecnt > 256 || charcnt > 100000 || leap > 100000 || isut > 256 ||
        isstd > 256)
        return std::nullopt;
    const size_t tsize = wide ? 8 : 4;
    size_t p = at + 44;
    const size_t need = timecnt * tsize + timecnt + typecnt * 6 + charcnt + leap * (tsize + 4) + isstd + isut;
    if (b.size() < p + need) return std::nullopt;
    Zone z;
    for (size_t i = 0; i < timecnt; ++i, p += tsize)
        z.times.push_back(wide ? Be64(b, p) : static_cast<long long>(int32_t(Be32(b, p))));
    for (size_t i = 0; i < timecnt; ++i, ++p) z.kinds.push_back(uint8_t(b[p]));
    for (size_t i = 0; i < typecnt; ++i, p += 6) z.offsets.push_back(static_cast<long long>(int32_t(Be32(b, p))));
    for (uint8_t k : z.kinds)
        if (k >= typecnt) return std::nullopt;
    *end = p + charcnt + leap * (tsize + 4) + isstd + isut;
    return z;
}

std::optional<Zone> LoadZone(std::string_view tzid) {
    // A regular file of a zone's size only (a zone group is a folder).
    const std::string path = "/usr/share/zoneinfo/" + std::string(tzid);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string b;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size < (1 << 20)) {
        b.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < b.size()) {
            const ssize_t n = read(fd, b.data() + got, b.size() - got);
            if (n <= 0) break;
            got += size_t(n);
        }
        b.resize(got);
    }
    close(fd);
    size_t end = 0;
    std::optional<Zone> v1 = ParseBlock(b, 0, false, &end);
    if (!v1) return std::nullopt;
    if (b.size() > 4 && b[4] >= '2')
        if (std::optional<Zone> v2 = ParseBlock(b, end, true, &end)) return v2;
    return v1;
}

// A zone name that may be looked up under the zone folder: plain parts of
// letters, digits, "_", "+" and "-", none starting with "." or "-".
bool PlainZoneName(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    size_t partStart = 0;
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (i == partStart || name[partStart] == '-') return false;
            partStart = i + 1;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isalnum(c) || c == '_' || c == '+' || c == '-')) return false;
    }
    return true;
}

// --- Values -----------------------------------------------------------------

// A bound: local wall seconds since 1970 (as if UTC), and whether it was a
// date.
struct Bound {
    long long local = 0;
    bool date = false;
};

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

long long LocalOfUtc(long long utc) {
    const time_t t = static_cast<time_t>(utc);
    std::tm fields{};
    if (localtime_r(&t, &fields) == nullptr) return utc;
    return utc + static_cast<long long>(fields.tm_gmtoff);
}

std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = char(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

struct Property {
    std::string name;                                         // upper case
    std::vector<std::pair<std::string, std::string>> params;  // names upper case
    std::string value;
    const std::string* Param(std::string_view n) const {
        for (const auto& p : params)
            if (p.first == n) return &p.second;
        return nullptr;
    }
};

// I1: a content line split into name, parameters and value.
std::optional<Property> Split(std::string_view line) {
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

// I4: a DTSTART or DTEND value.
std::optional<Bound> BoundOf(const Property& p) {
    const std::string& v = p.value;
    int y = 0, mo = 0, d = 0;
    if (!Digits(v, 0, 4, &y) || !Digits(v, 4, 2, &mo) || !Digits(v, 6, 2, &d) || mo < 1 || mo > 12 || d < 1 ||
        d > 31)
        return std::nullopt;
    const long long day = DaysFromCivil(y, mo, d);
    const std::string* kind = p.Param("VALUE");
    const bool date = (kind != nullptr && Upper(*kind) == "DATE") || v.size() == 8;
    if (date) return Bound{day * kDay, true};
    int hh = 0, mm = 0, ss = 0;
    if (v.size() < 13 || v[8] != 'T' || !Digits(v, 9, 2, &hh) || !Digits(v, 11, 2, &mm) || hh > 23 || mm > 59)
        return std::nullopt;
    if (!Digits(v, 13, 2, &ss)) ss = 0;
    const long long wall = day * kDay + hh * 3600LL + mm * 60LL;
    if (v.back() == 'Z' || v.back() == 'z') return Bound{LocalOfUtc(wall), false};
    if (const std::string* tzid = p.Param("TZID")) {
        // The wall time of the zone: its UTC moment found in two passes
        // over the offsets around it.
        std::optional<long long> off = ZoneOffsetAt(*tzid, wall);
        if (off) {
            long long utc = wall - *off;
            if (const std::optional<long long> again = ZoneOffsetAt(*tzid, utc)) utc = wall - *again;
            return Bound{LocalOfUtc(utc), false};
        }
    }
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

long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Pending {
    std::optional<Bound> start, end;
    std::optional<long long> duration;
    IcalEvent event;
};

IcalEvent Finish(Pending& p) {
    IcalEvent e = std::move(p.event);
    std::optional<Bound> end = p.end;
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
    if (end && e.endMinute == 0 && e.endDay > e.startDay) {
        e.endDay -= 1;
        e.endMinute = 1439;
    }
    return e;
}

}  // namespace

double DayNumberOf(int year, int month, int day) { return double(DaysFromCivil(year, month, day) + kEpochDay); }

std::optional<long long> ZoneOffsetAt(std::string_view tzid, long long utcSeconds) {
    // Zones are read on the main thread only; each file once.
    static std::map<std::string, std::optional<Zone>, std::less<>> zones;
    std::optional<Zone>* zone = nullptr;
    if (PlainZoneName(tzid)) {
        auto it = zones.find(tzid);
        if (it == zones.end()) {
            // A calendar names few zones; names past a few hundred are not kept.
            if (zones.size() >= 256) zones.clear();
            it = zones.emplace(std::string(tzid), LoadZone(tzid)).first;
        }
        zone = &it->second;
    }
    if (zone != nullptr && *zone) {
        const Zone& z = **zone;
        const auto after = std::upper_bound(z.times.begin(), z.times.end(), utcSeconds);
        if (after == z.times.begin()) return z.offsets.front();
        return z.offsets[z.kinds[size_t(after - z.times.begin() - 1)]];
    }
    for (const TimeZoneRow& row : TimeZoneRows())
        if (row.name == tzid) return static_cast<long long>(row.minutes) * 60;
    return std::nullopt;
}

std::vector<IcalEvent> ReadIcal(std::string_view text) {
    // I1: the unfolded lines.
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(at, nl - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !lines.empty())
            lines.back().append(line.substr(1));
        else
            lines.emplace_back(line);
        at = nl + 1;
    }
    std::vector<IcalEvent> events;
    std::string calendar;
    std::vector<std::string> stack;  // open components, upper case
    std::optional<Pending> open;     // the VEVENT being read
    size_t eventDepth = 0;
    for (const std::string& line : lines) {
        const std::optional<Property> p = Split(line);
        if (!p) continue;
        if (p->name == "BEGIN") {
            stack.push_back(Upper(p->value));
            if (stack.back() == "VEVENT" && !open) {
                open.emplace();
                open->event.calendar = calendar;
                eventDepth = stack.size();
            }
            continue;
        }
        if (p->name == "END") {
            if (stack.empty()) continue;
            if (open && stack.size() == eventDepth) {
                events.push_back(Finish(*open));
                open.reset();
            }
            stack.pop_back();
            continue;
        }
        if (!open) {
            if (p->name == "X-WR-CALNAME") calendar = Unescape(p->value);
            continue;
        }
        if (stack.size() != eventDepth) continue;  // a nested component's (I3)
        Pending& e = *open;
        if (p->name == "DTSTART") {
            e.start = BoundOf(*p);
        } else if (p->name == "DTEND") {
            e.end = BoundOf(*p);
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
