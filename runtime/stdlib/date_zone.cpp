// Arithmetic calendar fields and the per-thread cache of local offsets
// (date_zone.h Z1-Z3).
#include "runtime/stdlib/date_zone.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int64_t kDay = 86400;
// Moments further out are left to the library (Z1: the years stay well
// inside what it represents).
constexpr int64_t kCachedLimit = int64_t(1) << 40;
// An interval is searched at most this far either side of the moment asked
// for; the next moment beyond extends the table from there.
constexpr int64_t kSearchReach = 400 * kDay;

int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Moments [from, to) share one offset.
struct Span {
    int64_t from, to, offset;
};

// Moments are grouped in buckets of 2^22 seconds (48 days); a slot keeps,
// for the last bucket mapped to it, the first span that may hold its
// moments, so that most lookups skip the search.
constexpr int kBucketShift = 22;
constexpr size_t kSlots = 2048;
struct Slot {
    int64_t bucket;
    uint32_t span;
    uint32_t version;  // the table's version it was filled in
};

struct ZoneCache {
    bool cacheable = true;
    std::vector<Span> spans;  // sorted, apart
    size_t last = 0;          // index of the span that answered last
    uint32_t version = 1;     // changes whenever span indexes do
    std::vector<Slot> slots = std::vector<Slot>(kSlots, Slot{0, 0, 0});
};

thread_local ZoneCache t_zone;
// &t_zone once the thread has used it: reading a constant-initialised
// pointer skips the check-and-initialise call every access to t_zone makes.
constinit thread_local ZoneCache* t_zoneAt = nullptr;

ZoneCache& Zone() {
    ZoneCache* z = t_zoneAt;
    if (__builtin_expect(z == nullptr, 0)) t_zoneAt = z = &t_zone;
    return *z;
}

// Whether the zone comes from a file of the tz database, looked up as the
// library looks TZ up: unset or empty (the system's zone), a path, or a
// name under TZDIR. Anything else is a rule written in TZ itself, which can
// give an offset for less than a day (Z1).
bool ZoneFromFile() {
    const char* tz = std::getenv("TZ");
    if (tz != nullptr && *tz == ':') ++tz;
    if (tz == nullptr || *tz == '\0') return true;
    if (*tz == '/') return access(tz, R_OK) == 0;
    const char* dir = std::getenv("TZDIR");
    const std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo") + "/" + tz;
    return access(path.c_str(), R_OK) == 0;
}

bool LibraryOffset(int64_t t, int64_t* offset, tm* fields) {
    const time_t tt = time_t(t);
    if (localtime_r(&tt, fields) == nullptr) return false;
    *offset = fields->tm_gmtoff;
    return true;
}

int64_t OffsetAt(int64_t t, int64_t fallback) {
    tm f;
    int64_t offset;
    return LibraryOffset(t, &offset, &f) ? offset : fallback;
}

// The moment next to `same` (whose offset is `offset`) on the way to `other`
// (whose offset differs) where the offset differs, to the second; either
// way round.
int64_t NearestChange(int64_t same, int64_t other, int64_t offset) {
    while (other - same > 1 || same - other > 1) {
        const int64_t mid = same + (other - same) / 2;
        if (OffsetAt(mid, offset + 1) == offset)
            same = mid;
        else
            other = mid;
    }
    return other;
}

bool SameFields(const DateCivil& c, const tm& f) {
    return c.year == int64_t(f.tm_year) + 1900 && c.month0 == f.tm_mon && c.day == f.tm_mday && c.hour == f.tm_hour &&
           c.minute == f.tm_min && c.second == f.tm_sec && c.weekday == f.tm_wday && c.yearDay0 == f.tm_yday;
}

// Finds and stores the span of t (Z1), within the gap between stored spans.
const Span* Discover(ZoneCache& z, int64_t t) {
    tm f;
    int64_t offset;
    if (!LibraryOffset(t, &offset, &f)) return nullptr;
    DateCivil c;
    DateCivilOf(t + offset, &c);
    if (!SameFields(c, f)) {
        z.cacheable = false;  // Z3
        return nullptr;
    }
    auto next =
        std::upper_bound(z.spans.begin(), z.spans.end(), t, [](int64_t v, const Span& s) { return v < s.from; });
    const int64_t upper = std::min(next != z.spans.end() ? next->from : kCachedLimit, t + kSearchReach);
    const int64_t lower = std::max(next != z.spans.begin() ? std::prev(next)->to : -kCachedLimit, t - kSearchReach);

    // A moment that answers the same offset as t belongs to its span; the
    // probes stop at the neighbouring spans, or at the search's reach.
    int64_t to = upper;
    for (int64_t x = t; x < upper;) {
        const int64_t y = std::min(x + kDay, upper);
        if (OffsetAt(y, offset + 1) != offset) {
            to = NearestChange(x, y, offset);
            break;
        }
        x = y;
    }
    int64_t from = lower;
    for (int64_t x = t; x > lower;) {
        const int64_t y = std::max(x - kDay, lower);
        if (OffsetAt(y, offset + 1) != offset) {
            from = NearestChange(x, y, offset) + 1;
            break;
        }
        x = y;
    }
    const size_t at = size_t(next - z.spans.begin());
    z.spans.insert(next, Span{from, to, offset});
    z.last = at;
    ++z.version;
    return &z.spans[at];
}

}  // namespace

void DateCivilOfAny(int64_t localSeconds, DateCivil* out) {
    const int64_t days = FloorDiv(localSeconds, kDay);
    const int64_t secs = localSeconds - days * kDay;
    // Days to year/month/day over 400-year eras counted from 1 March 0000;
    // from then on every quotient is of non-negative numbers.
    const int64_t shifted = days + 719468;
    const int64_t era = shifted >= 0 ? int64_t(uint64_t(shifted) / 146097) : FloorDiv(shifted, 146097);
    const uint32_t doe = uint32_t(shifted - era * 146097);
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);  // from 1 March
    const uint32_t mp = (5 * doy + 2) / 153;
    const int month0 = int(mp < 10 ? mp + 2 : mp - 10);
    out->year = int64_t(yoe) + era * 400 + (month0 <= 1 ? 1 : 0);
    out->month0 = month0;
    out->day = int(doy - (153 * mp + 2) / 5 + 1);
    const uint32_t daySeconds = uint32_t(secs);
    out->hour = int(daySeconds / 3600);
    out->minute = int(daySeconds / 60 % 60);
    out->second = int(daySeconds % 60);
    // 1 January 1970 (day 0) was a Thursday; shifted counts from a Wednesday.
    out->weekday = int(shifted >= 0 ? (uint64_t(shifted) + 3) % 7 : uint64_t(FloorDiv(days + 4, 7) * -7 + days + 4));
    // March-based day of year back to January: January and February follow
    // the 306 days of March-December of the year before. March-December lie
    // in civil year yoe + 400 eras, a leap year exactly when yoe is one.
    const bool leap = (yoe & 3) == 0 && (yoe % 100 != 0 || yoe == 0);
    out->yearDay0 = int(doy >= 306 ? doy - 306 : doy + 59 + (leap ? 1 : 0));
}

namespace {

// DateZoneOffset past the thread's last span and the bucket's slot: a
// search of the spans, discovering t's span when none holds it.
[[gnu::noinline]] bool SearchedOffset(ZoneCache& z, int64_t t, int64_t* offset) {
    const int64_t bucket = t >> kBucketShift;
    Slot& slot = z.slots[size_t(bucket) & (kSlots - 1)];
    const auto byStart = [](int64_t v, const Span& s) { return v < s.from; };
    auto next = std::upper_bound(z.spans.begin(), z.spans.end(), t, byStart);
    const Span* s = next != z.spans.begin() && t < std::prev(next)->to ? &*std::prev(next) : Discover(z, t);
    if (s == nullptr) return false;
    z.last = size_t(s - z.spans.data());
    // The slot starts at the span holding the bucket's first moment, or the
    // first one after it.
    const int64_t bucketStart = bucket * (int64_t(1) << kBucketShift);
    auto first = std::upper_bound(z.spans.begin(), z.spans.end(), bucketStart, byStart);
    if (first != z.spans.begin() && bucketStart < std::prev(first)->to) --first;
    slot = Slot{bucket, uint32_t(first - z.spans.begin()), z.version};
    *offset = s->offset;
    return true;
}

}  // namespace

bool DateZoneOffset(int64_t t, int64_t* offset) {
    if (t <= -kCachedLimit || t >= kCachedLimit) return false;
    ZoneCache& z = Zone();
    if (!z.cacheable) return false;
    if (z.last < z.spans.size()) {
        const Span& s = z.spans[z.last];
        if (t >= s.from && t < s.to) {
            *offset = s.offset;
            return true;
        }
    }
    const int64_t bucket = t >> kBucketShift;
    const Slot& slot = z.slots[size_t(bucket) & (kSlots - 1)];
    if (slot.bucket == bucket && slot.version == z.version) {
        // A bucket holds at most one change in most zones: t's span is the
        // slot's or the next, chosen without a branch on t.
        const size_t j = slot.span + (slot.span < z.spans.size() && t >= z.spans[slot.span].to ? 1 : 0);
        if (j < z.spans.size() && z.spans[j].from <= t && t < z.spans[j].to) {
            z.last = j;
            *offset = z.spans[j].offset;
            return true;
        }
        for (size_t i = slot.span; i < z.spans.size() && z.spans[i].from <= t; ++i) {
            if (t < z.spans[i].to) {
                z.last = i;
                *offset = z.spans[i].offset;
                return true;
            }
        }
    }
    return SearchedOffset(z, t, offset);
}

void DateZoneReset() {
    tzset();
    ZoneCache& z = Zone();
    z.cacheable = ZoneFromFile();
    z.spans.clear();
    z.last = 0;
    ++z.version;
}
