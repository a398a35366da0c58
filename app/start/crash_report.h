#pragma once
// The crash report that an uncaught script error leaves, and the texts of
// the error handling.
//
//  R1. The report is these lines, each ending in "\n":
//        "Fatal error"
//        "Date Time: " year/month/day hour:minute:second of the moment in
//          UTC, every part an unpadded whole number
//        "OS: " os name
//        "Not a browser" (desktop build) or "Browser"
//        "Version: " version
//        "Account: " user name - only outside the login room and when an
//          account row exists
//        "Room: " room name, then one empty line
//        the error's long message, its script, its stack trace (texts as the
//          runtime's `string` writes them; they may span several lines)
//        "UDID: " the device id text ("undefined" when there is none)
//        62 "-"
//  R2. Every password the session holds is blanked (removed) wherever it
//      appears in the report: the open account's and, in a teacher's
//      session, each student's (the student records' and those inside the
//      queued upload paths, "user(password)/file"). Each in its plain form,
//      its server-escaped form (server_text.h E1), its form inside a JSON
//      string as json_stringify writes it (data_file.h F1) and that form
//      escaped for a JSON string once and twice more, the server form inside
//      a JSON string and the JSON form escaped for the server, and its
//      percent-encoding (every byte but A-Z a-z 0-9 - . _ ~ as "%" and two
//      hex digits, upper or lower case), before the report is written or
//      sent: byte for byte (whatever stands before it, valid UTF-8 or not),
//      and again where a removal joins what stood around it into another
//      occurrence, until the report holds none of the forms. An empty
//      password blanks nothing.
//  R3. The date line reads the moment in UTC whatever the local zone, and
//      leaves the date functions' zone switch as it found it.
//  R4. A crash ends the program with exit status 1, also when storing the
//      report fails (no file slot, a write error, a second error in the
//      handler); such a failure is told on standard error.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

inline constexpr std::string_view kFatalCrashText =
    "Tavrin encountered a fatal crash. We will work on fixing this ASAP.";
inline constexpr std::string_view kSoftCrashText = "Tavrin encountered a soft crash. We will work on fixing this ASAP.";
inline constexpr std::string_view kCorruptPrefix = "The calendar data is corrupt: ";
inline constexpr std::string_view kCrashFile = "crash.txt";                 // every report, appended
inline constexpr std::string_view kCrashCurrentFile = "crash_current.txt";  // the last report, sent at next start

// R4.
inline constexpr int kCrashExitStatus = 1;

// What the handler knows at the moment of the error, as texts already
// converted with the runtime's `string` where R1 says so.
struct CrashFacts {
    double now = 0;  // date_current_datetime()
    std::string_view osName;
    bool notABrowser = true;
    std::string_view versionText;
    bool inLoginRoom = false;
    std::optional<std::string_view> accountName;  // set when accounts holds a row
    std::string_view roomName;
    std::string_view longMessage, script, stacktrace;
    std::string_view udid;
    std::vector<std::string_view> passwords;  // R2: every one the session holds
};

// R1 (with R2 and R3).
std::string CrashReport(const CrashFacts& facts);
// R1's second line without its "\n" (R3).
std::string CrashDateLine(double now);
// R2 on any text, for one password or several.
std::string BlankPassword(std::string_view text, std::string_view password);
std::string BlankPasswords(std::string_view text, std::span<const std::string_view> passwords);
// R2: the forms of a password that are blanked (none for an empty one).
std::vector<std::string> PasswordForms(std::string_view password);
// R4: the standard-error line for a failure while storing the report, and
// writing it there.
std::string CrashStoreFailure(std::string_view what);
void TellCrashStoreFailure(std::string_view what);

}  // namespace tavrin
