// The crash report (crash_report.h R1-R4).
#include "app/start/crash_report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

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
std::string RemoveEvery(std::string_view text, const std::vector<std::string>& parts) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out.push_back(c);
        for (const std::string& part : parts)
            if (out.ends_with(part)) {
                out.resize(out.size() - part.size());
                break;
            }
    }
    return out;
}

// Every byte outside the unreserved ones as "%" and two hex digits.
std::string PercentEncoded(std::string_view text, const char* hex) {
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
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

std::vector<std::string> PasswordForms(std::string_view password) {
    if (password.empty()) return {};
    const std::string json = JsonEscaped(password);
    const std::string jsonInJson = JsonEscaped(json);
    const std::string escaped = SafeForServer(password);
    // Escaped for the server, inside a JSON string, inside a JSON string
    // that itself holds JSON text (a row written out with json_stringify),
    // once more so, and the two escapes one inside the other.
    std::vector<std::string> forms = {std::string(password),
                                      escaped,
                                      json,
                                      jsonInJson,
                                      JsonEscaped(jsonInJson),
                                      JsonEscaped(escaped),
                                      SafeForServer(json),
                                      PercentEncoded(password, "0123456789ABCDEF"),
                                      PercentEncoded(password, "0123456789abcdef")};
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

std::string BlankPasswords(std::string_view text, std::span<const std::string_view> passwords) {
    // Bytes, not characters: a malformed sequence before a password must
    // not hide it. The longest forms first, so that one holding another
    // goes whole.
    std::vector<std::string> parts;
    for (const std::string_view password : passwords)
        for (std::string& form : PasswordForms(password)) parts.push_back(std::move(form));
    if (parts.empty()) return std::string(text);
    std::stable_sort(parts.begin(), parts.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return RemoveEvery(text, parts);
}

std::string BlankPassword(std::string_view text, std::string_view password) {
    return BlankPasswords(text, std::span<const std::string_view>(&password, 1));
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
    return BlankPasswords(r, f.passwords);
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
