// The public calendar feed's text: CRLF lines of at most 75 octets, folded
// without cutting a UTF-8 character and unfolded back to the content lines;
// text values escaped; all-day events with exclusive ends, timed ones as
// floating local times; removed and undated events left out. And two course
// files compared by the categories that differ.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/sync/course_compare.h"
#include "app/sync/ical_export.h"

namespace {

using namespace tavrin::sync;

// The content lines of a feed: each physical line checked, folds undone.
std::vector<std::string> ContentLines(const std::string& feed) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < feed.size()) {
        const size_t end = feed.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CRLF";
        if (end == std::string::npos) break;
        const std::string line = feed.substr(at, end - at);
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        if (!line.empty() && line[0] == ' ') {
            EXPECT_FALSE(lines.empty());
            EXPECT_NE(static_cast<unsigned char>(line[1]) & 0xC0, 0x80) << "a fold inside a character";
            if (!lines.empty()) lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        at = end + 2;
    }
    return lines;
}

TEST(IcalExport, LinesAreFoldedAt75OctetsAndUnfoldBack) {
    for (const size_t n : {0u, 1u, 74u, 75u, 76u, 149u, 150u, 400u}) {
        const std::string value(n, 'x');
        const std::string folded = FoldedLine("SUMMARY:" + value);
        EXPECT_EQ(ContentLines(folded), std::vector<std::string>{"SUMMARY:" + value}) << n;
    }
    // Two-, three- and four-octet characters across every fold position.
    for (const std::string ch : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\x85"})
        for (size_t pad = 0; pad < 5; ++pad) {
            std::string value(pad, 'a');
            for (int i = 0; i < 60; ++i) value += ch;
            EXPECT_EQ(ContentLines(FoldedLine("SUMMARY:" + value)), std::vector<std::string>{"SUMMARY:" + value});
        }
}

TEST(IcalExport, TextValuesAreEscaped) {
    EXPECT_EQ(IcalText("a,b;c\\d\ne\r\nf"), "a\\,b\\;c\\\\d\\ne\\nf");
    EXPECT_EQ(IcalText("plain: text"), "plain: text");
}

TEST(IcalExport, EventsAsAllDayOrFloatingTimes) {
    // 45658 is 2025-01-01; 45657 2024-12-31.
    EXPECT_EQ(IcalDate(45658), "20250101");
    EXPECT_EQ(IcalDate(45657), "20241231");
    EXPECT_EQ(IcalDate(45716), "20250228");
    EXPECT_EQ(IcalDate(45717), "20250301");
    EXPECT_EQ(IcalDate(0), "18991230");
    const std::vector<FeedEvent> events = {
        {45657, 45658, 0, 1439, "New Year, again", "two days; all"},
        {45658, 45658, 510, 585, "Latin", ""},
        {-1, -1, 0, 1439, "removed", ""},
        {45658, 0, 0, 1439, "no end", ""},
        {45660, 45659, 600, 540, "end first", ""},
    };
    const std::vector<std::string> lines = ContentLines(FeedText("QWxpY2U", "Alice; class", events, "20250101T120000Z"));
    const std::vector<std::string> expected = {
        "BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Tavrin//Planner//EN", "CALSCALE:GREGORIAN",
        "X-WR-CALNAME:Alice\\; class",
        "BEGIN:VEVENT", "UID:0-QWxpY2U@tavrin", "DTSTAMP:20250101T120000Z", "DTSTART;VALUE=DATE:20241231",
        "DTEND;VALUE=DATE:20250102", "SUMMARY:New Year\\, again", "DESCRIPTION:two days\\; all", "END:VEVENT",
        "BEGIN:VEVENT", "UID:1-QWxpY2U@tavrin", "DTSTAMP:20250101T120000Z", "DTSTART:20250101T083000",
        "DTEND:20250101T094500", "SUMMARY:Latin", "END:VEVENT",
        "BEGIN:VEVENT", "UID:2-QWxpY2U@tavrin", "DTSTAMP:20250101T120000Z", "DTSTART:20250103T100000",
        "DTEND:20250103T100000", "SUMMARY:end first", "END:VEVENT",
        "END:VCALENDAR"};
    EXPECT_EQ(lines, expected);
}

}  // namespace

// ---- Course files compared --------------------------------------------------------

namespace {

TEST(CourseCompare, CategoriesThatDifferAreNamedAndTheStampIsLeftOut) {
    const std::string base = R"({"sync_time":[20251.0],"share":[true],"content":{"0":["Read",1.0]},"main":["Latin"]})";
    struct Case {
        const char* other;
        const char* result;
    };
    const Case cases[] = {
        {R"({"main":["Latin"],"content":{"0":["Read",1.0]},"share":[true],"sync_time":[20269.0]})", ""},
        {R"({"sync_time":[1.0],"share":[true],"content":{"0":["Read",1.0]},"main":["Greek"]})",
         "Differences were found in the following categories: settings"},
        {R"({"sync_time":[1.0],"share":[false],"content":{"0":["Write",1.0]},"main":["Greek"]})",
         "Differences were found in the following categories: settings, sharing, assignments"},
        {R"({"share":[true],"content":{"0":["Read",1.0]},"main":["Latin"],"time":[5.0]})",
         "Differences were found in the following categories: time"},
        {R"({"share":[true],"main":["Latin"]})", "Differences were found in the following categories: assignments"},
        {"not json", "Differences are unknown:"},
        {"[1,2]", "Differences are unknown:"},
        {"", "Differences are unknown:"},
    };
    for (const Case& c : cases) EXPECT_EQ(tavrin::sync::CourseDifferences(base, c.other), c.result) << c.other;
}

}  // namespace
