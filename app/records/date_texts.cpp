// Date, clock time and duration texts (date_texts.h D1-D4).
#include "app/records/date_texts.h"

#include <cmath>
#include <cstdint>

#include "runtime/script/value/conversion.h"
#include "runtime/stdlib/date_time.h"

namespace tavrin {

namespace {

// The runtime's text of a real (D1).
std::string NumberText(double value) {
    RValue v;
    v.kind = VALUE_REAL;
    v.val = value;
    const VXValueText text(v);
    return std::string(text.c_str(), size_t(text.length()));
}

}  // namespace

std::string DateToText(double date) {
    return DateToText(date, [](int month) { return std::string(kMonthNames[size_t(month) - 1]); });
}

std::string DateToText(double date, const std::function<std::string(int month)>& monthName) {
    const double month = DateField(date, EDateField::Month);
    if (!(month >= 1 && month <= 12)) return "";
    const double day = DateField(date, EDateField::Day);
    std::string text = monthName(int(month));
    text += ' ';
    text += NumberText(day);
    return text;
}

std::string TimeToText(double minutes) {
    const double hours = std::floor(minutes / 60);
    std::string text = "12";
    if (!(minutes < 60)) {
        text = NumberText(std::fmod(hours, 12));
        if (text == "0") text = "12";
    }
    // Whole hours carry no minutes.
    const double rest = minutes - 60 * hours;
    if (rest != 0) {
        const std::string restText = NumberText(rest);
        text += restText.size() == 1 ? ":0" : ":";
        text += restText;
    }
    text += minutes < 720 ? "AM" : "PM";
    return text;
}

std::string DurationToText(double minutes) {
    // Whole minutes first, then whole hours, both truncated toward zero.
    const int64_t hours = RealToInt64(minutes) / 60;
    std::string hourText;
    if (hours == 1)
        hourText = "1 hour";
    else if (hours > 0)
        hourText = NumberText(double(hours)) + " hours";
    // The remainder keeps the sign of the duration and its fraction.
    const double rest = std::fmod(minutes, 60);
    std::string minuteText;
    if (rest == 1)
        minuteText = "1 minute";
    else if (rest > 0)
        minuteText = NumberText(rest) + " minutes";
    if (!hourText.empty() && !minuteText.empty()) hourText += " and ";
    return hourText + minuteText;
}

}  // namespace tavrin
