// The crash report (crash_report.h R1-R4).
#include "app/start/crash_report.h"

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "app/records/data_file.h"
#include "app/records/server_text.h"
#include "runtime/stdlib/date_time.h"

namespace tavrin {

namespace {

// A date field as `string` writes a whole number.
std::string FieldText(double v) { return std::to_string(int64_t(v)); }

// Removes every byte-wise occurrence of the parts (none empty) until none is
// left: each byte goes to the output, and whenever the output ends in a part,
// that part leaves it again. What stays is always a prefix of an output that
// held no part, so none is ever left, also where a removal joins the bytes
// around it into a new one ("huhunter2nter2").
std::string RemoveEvery(std::string_view text, std::initializer_list<std::string_view> parts) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c);
        for (const std::string_view part : parts)
            if (out.ends_with(part)) {
                out.resize(out.size() - part.size());
                break;
            }
    }
    return out;
}

}  // namespace

std::string CrashDateLine(double now) {
    const uint8_t zone = g_bLocalTime;
    g_bLocalTime = 0;
    std::string line = "Date Time: ";
    line += FieldText(DateField(now, EDateField::Year)) + "/";
    line += FieldText(DateField(now, EDateField::Month)) + "/";
    line += FieldText(DateField(now, EDateField::Day)) + " ";
    line += FieldText(DateField(now, EDateField::Hour)) + ":";
    line += FieldText(DateField(now, EDateField::Minute)) + ":";
    line += FieldText(DateField(now, EDateField::Second));
    g_bLocalTime = zone;
    return line;
}

std::string BlankPassword(std::string_view text, std::string_view password) {
    if (password.empty()) return std::string(text);
    // Bytes, not characters: a malformed sequence before the password must
    // not hide it.
    // Escaped for the server, inside a JSON string, and inside a JSON string
    // that itself holds JSON text (a row written out with json_stringify).
    const std::string escaped = SafeForServer(password);
    const std::string json = JsonEscaped(password);
    const std::string jsonInJson = JsonEscaped(json);
    return RemoveEvery(text, {jsonInJson, escaped, json, password});
}

std::string CrashReport(const CrashFacts& f) {
    std::string r = "Fatal error\n";
    r += CrashDateLine(f.now) + "\n";
    r += "OS: ";
    r += f.osName;
    r += f.notABrowser ? "\nNot a browser\n" : "\nBrowser\n";
    r += "Version: ";
    r += f.versionText;
    r += "\n";
    if (!f.inLoginRoom && f.accountName) {
        r += "Account: ";
        r += *f.accountName;
        r += "\n";
    }
    r += "Room: ";
    r += f.roomName;
    r += "\n\n";
    for (const std::string_view part : {f.longMessage, f.script, f.stacktrace}) {
        r += part;
        r += "\n";
    }
    r += "UDID: ";
    r += f.udid;
    r += "\n";
    r += std::string(62, '-') + "\n";
    return BlankPassword(r, f.password);
}

std::string CrashStoreFailure(std::string_view what) {
    return "Tavrin could not store the crash report: " + std::string(what);
}

void TellCrashStoreFailure(std::string_view what) {
    const std::string line = CrashStoreFailure(what) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace tavrin
