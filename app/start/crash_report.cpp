// The crash report (crash_report.h R1-R4).
#include "app/start/crash_report.h"

#include <cstdint>
#include <cstdio>

#include "app/records/server_text.h"
#include "runtime/stdlib/date_time.h"
#include "runtime/stdlib/string_ops.h"

namespace tavrin {

namespace {

// A date field as `string` writes a whole number.
std::string FieldText(double v) { return std::to_string(int64_t(v)); }

std::string RemoveAll(std::string_view text, std::string_view part) {
    if (part.empty() || text.find(part) == std::string_view::npos) return std::string(text);
    CStringOut out;
    StringReplace(text, part, "", true, out);
    return std::string(out.View());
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
    // The escaped form first: it may hold the plain one's pieces.
    return RemoveAll(RemoveAll(text, SafeForServer(password)), password);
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
