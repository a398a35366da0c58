#include "app/smart_codes/bible_readings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "app/script_numbers.h"
#include "app/smart_codes/bible_reference.h"

namespace tavrin {

namespace {

// The runtime error that stops a fill (R5).
struct FillStop {
    std::string text;
};

[[noreturn]] __attribute__((format(printf, 1, 2))) void Stop(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    throw FillStop{text};
}

// A window end this far out (or not finite) names no verse any walk can
// reach: such a pass makes no reading, as a range pass past its end.
constexpr double kFarPosition = 9007199254740992.0;  // 2^53

class Filler {
public:
    Filler(std::span<const std::string_view> fields, double count, const BibleTable& table,
           std::vector<std::string>& list)
        : m_fields(fields), m_count(count), m_table(table), m_rows(double(table.rows.size())), m_list(list) {}

    void Run() {
        const std::string_view a = Field(5);
        if (a != "-1")
            Chapters();
        else if (Field(6) == "-1")
            Range();
        else
            Verses();
    }

private:
    std::string_view Field(int i) const {
        if (size_t(i) >= m_fields.size())
            Stop("index out of bounds request %d maximum size is %d", i, int(m_fields.size()));
        return m_fields[size_t(i)];
    }

    static double Real(std::string_view text) {
        const std::string s(text);
        const std::optional<double> d = TextToNumber(s);
        if (!d) Stop("unable to convert string \"%s\" to number", s.c_str());
        return *d;
    }

    const BibleRow& Row(double r) const {
        const int32_t i = RealToInt32(r);
        if (i < 0 || size_t(i) >= m_table.rows.size())
            Stop("index out of bounds request %d maximum size is %d", i, int(m_table.rows.size()));
        return m_table.rows[size_t(i)];
    }
    double Before(double r) const {
        const BibleRow& row = Row(r);
        return row.total - row.verses;
    }

    // The row of chapter `chapter` of `book`: the book's first row plus the
    // chapter minus 1. A book the table lacks meets the addition as undefined.
    double RowOf(std::string_view book, std::string_view chapter) const {
        const int* first = m_table.FindBook(book);
        const double c = Real(chapter);
        if (!first)
            Stop("invalid type for += lhs=undefined (type=%d), rhs=%s (type=%d)", int(VALUE_UNDEFINED),
                 NumberText(c).c_str(), int(VALUE_REAL));
        return *first + c - 1;
    }

    bool MorePasses(double i) const { return NumberLess(i, m_count); }

    void AppendVerses(double s, double fv, double end, double lv) {
        const BibleRow& first = Row(s);
        const std::string firstChapter = NumberText(first.chapter), firstVerse = NumberText(fv);
        const BibleRow& last = Row(end);
        const std::string lastChapter = NumberText(last.chapter), lastVerse = NumberText(lv);
        m_list.push_back(*BibleReference(first.book, std::string_view(firstChapter), std::string_view(firstVerse),
                                         last.book, std::string_view(lastChapter), std::string_view(lastVerse)));
    }

    // The reading's first verse from the window start w0 in row s; a start
    // after the row's last verse opens the next row (`wrap`: row 0 after the
    // last row).
    double FirstVerse(double& s, double w0, bool wrap) const {
        double fv = std::floor(w0 - Before(s)) + 1;
        if (NumberGreater(fv, Row(s).verses)) {
            s += 1;
            if (wrap && NumberEquals(s, m_rows)) s = 0;
            fv = 1;
        }
        return fv;
    }

    // The reading's last verse from the window end w1 in row e; an end before
    // verse 1 of e (when e is not s) closes at the last verse of the row before.
    double LastVerse(double s, double e, double w1, double& end) const {
        end = e;
        double lv = std::floor(w1 - Before(e));
        if (NumberLess(lv, 1) && !NumberEquals(e, s)) {
            end = NumberEquals(e, 0) ? m_rows - 1 : e - 1;
            lv = Row(end).verses;
        }
        return lv;
    }

    void Chapters() {
        double s = RowOf(Field(1), Field(2));
        for (double i = 0; MorePasses(i); i += 1) {
            if (NumberAtLeast(s, m_rows)) s -= m_rows;
            const double a = Real(Field(5));
            double e = s + a - 1;
            if (NumberAtLeast(e, m_rows)) e -= m_rows;
            const BibleRow& first = Row(s);
            const std::string firstChapter = NumberText(first.chapter);
            const BibleRow& last = Row(e);
            const std::string lastChapter = NumberText(last.chapter);
            m_list.push_back(*BibleReference(first.book, std::string_view(firstChapter), -1.0, last.book,
                                             std::string_view(lastChapter), -1.0));
            s += a;
        }
    }

    // The end row of a verses-mode window: from s on, wrapping from the last
    // row to row 0 (the window end then moving back by the Bible's verses),
    // the first row whose running count reaches w1. False when w1 is too far
    // for any walk (kFarPosition).
    bool WrappingEndRow(double s, double& w1, double& e) const {
        const double all = m_table.rows.empty() ? 0 : m_table.rows.back().total;
        e = s;
        for (;;) {
            if (NumberEquals(e, m_rows)) {
                e = 0;
                w1 -= all;
                if (!(std::fabs(w1) < kFarPosition)) return false;
                // Whole turns past every row at once, leaving two or three;
                // exact, as every value involved is below 2^53.
                if (all > 0 && w1 > 3 * all) w1 -= (std::floor(w1 / all) - 2) * all;
            }
            if (NumberAtLeast(Row(e).total, w1)) return true;
            e += 1;
        }
    }

    void Verses() {
        double s = RowOf(Field(1), Field(2));
        if (NumberAtLeast(s, m_rows)) s -= m_rows;
        double w0 = Before(s);
        for (double i = 0; MorePasses(i); i += 1) {
            const double b = Real(Field(6));
            double w1 = w0 + b, e;
            if (!WrappingEndRow(s, w1, e)) {
                w0 = w1;
                continue;
            }
            const double fv = FirstVerse(s, w0, true);
            double end;
            const double lv = LastVerse(s, e, w1, end);
            AppendVerses(s, fv, end, lv);
            s = e;
            w0 = w1;
        }
    }

    void Range() {
        const double s0 = RowOf(Field(1), Field(2));
        const double e0 = RowOf(Field(3), Field(4));
        // The end row is read first: with both rows outside the table the
        // stop names the end row's index.
        const double endTotal = Row(e0).total;
        const double size = endTotal - Row(s0).total + Row(s0).verses;
        const double share = size / m_count;
        double s = s0, w0 = Before(s0);
        for (double i = 0; MorePasses(i); i += 1) {
            const double w1 = w0 + share;
            double e = s;
            bool found = false;
            for (; NumberAtLeast(e0, e); e += 1) {
                if (NumberAtLeast(Row(e).total, w1)) {
                    found = true;
                    break;
                }
            }
            if (found) {
                const double fv = FirstVerse(s, w0, false);
                double end;
                double lv = LastVerse(s, e, w1, end);
                // The last reading ends on the range's last verse, whatever
                // rounding the summed shares left.
                if (!MorePasses(i + 1) && NumberEquals(e, e0)) {
                    end = e0;
                    lv = Row(e0).verses;
                }
                AppendVerses(s, fv, end, lv);
                s = e;
            }
            w0 = w1;
        }
    }

    std::span<const std::string_view> m_fields;
    double m_count;
    const BibleTable& m_table;
    double m_rows;
    std::vector<std::string>& m_list;
};

}  // namespace

BibleListFill FillBibleList(std::span<const std::string_view> fields, double count, const BibleTable& table) {
    BibleListFill fill;
    std::string key;
    for (size_t i = 0; i < fields.size(); ++i) {
        key.append(fields[i]);
        if (i + 1 < fields.size()) key.push_back(',');
    }
    fill.list.push_back(std::move(key));
    try {
        Filler(fields, count, table, fill.list).Run();
    } catch (FillStop& stop) {
        fill.error = std::move(stop.text);
    }
    return fill;
}

}  // namespace tavrin
