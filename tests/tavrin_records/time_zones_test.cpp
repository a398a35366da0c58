// The time-zone table: its size and offsets, exact matching, and its values
// against the tz database through Python's zoneinfo.
#include "app/records/time_zones.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/support/python_oracle.h"

namespace {

TEST(TimeZones, TableShape) {
    const auto rows = tavrin::TimeZoneRows();
    EXPECT_EQ(rows.size(), 597u);
    std::set<std::string_view> names;
    std::set<int> offsets;
    for (const tavrin::TimeZoneRow& row : rows) {
        names.insert(row.name);
        offsets.insert(row.minutes);
        // Every row is found through the index.
        EXPECT_EQ(tavrin::TimeZoneOffset(row.name), row.minutes) << row.name;
    }
    EXPECT_EQ(names.size(), 597u);
    EXPECT_EQ(offsets.size(), 38u);
    EXPECT_EQ(*offsets.begin(), -720);
    EXPECT_EQ(*offsets.rbegin(), 840);
}

TEST(TimeZones, Lookups) {
    const std::pair<std::string, double> cases[] = {
        {"UTC", 0},
        {"Etc/UTC", 0},
        {"GMT", 0},
        {"Zulu", 0},
        {"Factory", 0},
        {"Asia/Kathmandu", 345},
        {"Asia/Tehran", 210},
        {"Australia/Adelaide", 630},
        {"Australia/Lord_Howe", 660},
        {"Pacific/Chatham", 825},
        {"NZ-CHAT", 825},
        {"America/Adak", -540},
        {"Pacific/Kiritimati", 840},
        {"Etc/GMT+12", -720},
        {"Etc/GMT+5", -300},
        {"Etc/GMT-14", 840},
        {"America/New_York", -240},
        {"Europe/London", 60},
        {"America/St_Johns", -150},
        {"Pacific/Marquesas", -570},
        {"Africa/Casablanca", 0},
        {"Asia/Calcutta", 330},
        {"Asia/Kolkata", 330},
        {"Europe/Kiev", 180},
        {"Europe/Kyiv", 180},
        {"America/Godthab", -60},
        {"America/Nuuk", -60},
        {"Asia/Rangoon", 390},
        {"Asia/Yangon", 390},
        // Only exact names match.
        {"utc", 0},
        {"europe/london", 0},
        {"Europe/London ", 0},
        {" Europe/London", 0},
        {"Europe/Londo", 0},
        {"Europe/Londonx", 0},
        {std::string("Europe/London\0", 14), 0},
        {"", 0},
        {"Mars/Olympus_Mons", 0},
    };
    for (const auto& [name, minutes] : cases) EXPECT_EQ(tavrin::TimeZoneOffset(name), minutes) << "'" << name << "'";
}

TEST(TimeZones, AgreesWithTheTzDatabase) {
    // Zones without seasonal change hold their offset, the others their
    // summer (larger) one; the table holds the two Moroccan zones at 0 on
    // purpose, whatever the database says.
    std::string input;
    for (const tavrin::TimeZoneRow& row : tavrin::TimeZoneRows())
        input += std::string(row.name) + " " + std::to_string(row.minutes) + "\n";
    const std::string mismatches = kvtest::Python(R"(
import sys
from datetime import datetime, timezone
from zoneinfo import ZoneInfo
known = {'Africa/Casablanca', 'Africa/El_Aaiun'}
for line in sys.stdin:
    name, minutes = line.split()
    zone = ZoneInfo(name)
    offsets = {int(datetime(2025, m, 15, 12, tzinfo=timezone.utc).astimezone(zone).utcoffset().total_seconds()) // 60
               for m in (1, 7)}
    if name not in known and max(offsets) != int(minutes):
        print(name, minutes, sorted(offsets))
)",
                                                  input);
    EXPECT_EQ(mismatches, "");
}

}  // namespace
