// Errors that reach the user: the handler of script errors no script caught
// (it leaves the crash report in "crash.txt" and "crash_current.txt" and
// ends the program with status 1), the soft-crash log line, the message
// windows and debug lines of debug runs, and the resend of the last crash
// report at the next start.
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/code.h"
#include "app/settings/settings.h"
#include "app/start/crash_report.h"
#include "app/start/server_requests.h"
#include "app/sync/sync_protocol.h"
#include "runtime/script/value/string.h"

namespace {

std::string TextOf(const RValue& v) {
    const char* text = RValueText(&v);
    return text ? text : "";
}

bool IsArray(const RValue& v) { return (v.kind & KIND_MASK) == VALUE_ARRAY; }

// The students' passwords a session holds (crash_report.h R2): those of the
// student records, and those inside the queued upload paths.
void AddHeldPasswords(CInstance* self, CInstance* other, std::vector<std::string>& passwords) {
    KVL_WITH(double(assets::object::ob_student)) {
        const VXRValue password = KVL_SELF(password);
        if ((password.kind & KIND_MASK) == VALUE_STRING) passwords.push_back(TextOf(password));
    }
    KVL_WITH(double(assets::object::ob_persistent)) {
        const VXRValue queue = KVL_SELF(upload_array);
        for (int i = 0, n = IsArray(queue) ? queue.ArrayLength() : 0; i < n; ++i) {
            if ((queue[i].kind & KIND_MASK) != VALUE_STRING) continue;
            const std::string path = TextOf(queue[i]);
            if (const std::optional<std::string_view> p = tavrin::sync::ServerPathPassword(path))
                passwords.emplace_back(*p);
        }
    }
}

// `not_a_browser` as the start-up sets it (true in this desktop build); not
// set yet counts as the desktop build too.
bool NotABrowser(const VXRValue& flag) { return flag.IsUndefined() || bool(flag); }

// What storing one report file gave: `opened` the file_text_open_* result,
// `closed` file_text_close's (false: the text did not reach the file). A
// failure is told on standard error.
void TellStoreResult(std::string_view name, double opened, bool closed) {
    if (opened < 0)
        tavrin::TellCrashStoreFailure("cannot open " + std::string(name));
    else if (!closed)
        tavrin::TellCrashStoreFailure("cannot write " + std::string(name));
}

}  // namespace

// The top-level code of the error script file: installs the handler before
// the first room begins, so every event of the program is covered.
KVL_SCRIPT(sc_error) {
    KVL_ENTER_SCRIPT();
    KVL_CALL(exception_unhandled_handler, KVL_SCRIPT_INDEX(sc_error_unhandled));
    return result;
}

// The handler: called by the runtime with the thrown value; its result is
// the program's exit status. Whatever fails in here is told on standard
// error, and the program still ends as a crash.
KVL_SCRIPT(sc_error_unhandled) {
    KVL_ENTER_SCRIPT();
    try {
        KVL_CALL_SCRIPT(sc_show_message, tavrin::kFatalCrashText.data());
        VXRValue info = KVL_CALL(os_get_info);
        VXRValue e = KVL_ARG(0);

        // The program's state as it is at the moment of the error: globals
        // the start-up has not set yet read as undefined.
        VXRValue osName = KVL_CALL(string, KVL_CALL(variable_global_get, "os_name"));
        VXRValue browserFlag = KVL_CALL(variable_global_get, "not_a_browser");
        VXRValue version = KVL_CALL(string, KVL_CALL(variable_global_get, "version"));
        VXRValue accounts = KVL_CALL(variable_global_get, "accounts");
        std::optional<std::string> accountName;
        std::vector<std::string> passwords;
        if (IsArray(accounts) && accounts.ArrayLength() > 0 && IsArray(accounts[0])) {
            VXRValue row = accounts[0];
            accountName = TextOf(KVL_CALL(string, row[3]));
            if ((row[4].kind & KIND_MASK) == VALUE_STRING) passwords.push_back(TextOf(row[4]));
        }
        AddHeldPasswords(self, other, passwords);
        VXRValue roomName = KVL_CALL(room_get_name, KVL_BUILTIN(room));

        VXRValue longMessage, script, stacktrace;
        if (KVL_CALL(is_struct, e)) {
            longMessage = KVL_CALL(string, KVL_CALL(variable_struct_get, e, "longMessage"));
            script = KVL_CALL(string, KVL_CALL(variable_struct_get, e, "script"));
            stacktrace = KVL_CALL(string, KVL_CALL(variable_struct_get, e, "stacktrace"));
        } else {
            // A thrown value that is no error struct: the value itself.
            // undefined: the text of the members it does not have.
            longMessage = KVL_CALL(string, e);
            script = KVL_CALL(string, VXRValue());
            stacktrace = script;
        }
        VXRValue udid = KVL_CALL(string, KVL_CALL(ds_map_find_value, info, "udid"));

        const std::string osText = TextOf(osName), versionText = TextOf(version), roomText = TextOf(roomName);
        const std::string longText = TextOf(longMessage), scriptText = TextOf(script);
        const std::string traceText = TextOf(stacktrace), udidText = TextOf(udid);
        tavrin::CrashFacts facts;
        facts.now = REAL_RValue_Ex(&static_cast<const RValue&>(KVL_CALL(date_current_datetime)));
        facts.osName = osText;
        facts.notABrowser = NotABrowser(browserFlag);
        facts.versionText = versionText;
        facts.inLoginRoom = KVL_BUILTIN(room) == assets::room::rm_login;
        if (accountName) facts.accountName = *accountName;
        facts.roomName = roomText;
        facts.longMessage = longText;
        facts.script = scriptText;
        facts.stacktrace = traceText;
        facts.udid = udidText;
        facts.passwords.assign(passwords.begin(), passwords.end());
        const std::string report = tavrin::CrashReport(facts);

        // Every report is appended to "crash.txt"; "crash_current.txt"
        // holds the last one, for the next start to send. Both are recorded
        // in the file index once it is loaded; before that, writing the
        // index file would replace the one on disk with these two names.
        const bool indexed = IsArray(KVL_CALL(variable_global_get, "list_of_files"));
        for (const bool append : {true, false}) {
            const char* name = append ? tavrin::kCrashFile.data() : tavrin::kCrashCurrentFile.data();
            VXRValue file = append      ? KVL_CALL(file_text_open_append, name)
                            : indexed   ? KVL_CALL_SCRIPT(sc_file_text_open_write, name)
                                        : KVL_CALL(file_text_open_write, name);
            const double opened = REAL_RValue_Ex(&static_cast<const RValue&>(file));
            bool closed = false;
            if (opened >= 0) {
                KVL_CALL(file_text_write_string, file, report.c_str());
                closed = bool(KVL_CALL(file_text_close, file));
                if (append && indexed) KVL_CALL_SCRIPT(sc_add_to_list_of_files, name);
            }
            TellStoreResult(name, opened, closed);
        }
    } catch (const VXKVLException& x) {
        tavrin::TellCrashStoreFailure(x.LongMessage());
    } catch (const std::exception& x) {
        tavrin::TellCrashStoreFailure(x.what());
    } catch (...) {
        tavrin::TellCrashStoreFailure("an unknown error");
    }
    KVL_RETURN(tavrin::kCrashExitStatus);
}

// The log line of a script that caught an error itself and goes on.
KVL_SCRIPT(sc_error_soft) {
    KVL_ENTER_SCRIPT();
    KVL_CALL(show_debug_message, tavrin::kSoftCrashText.data());
    return result;
}

// A message window of debug runs; nothing otherwise.
KVL_SCRIPT(sc_show_message) {
    KVL_ENTER_SCRIPT();
    if (KVL_BUILTIN(debug_mode)) KVL_CALL(show_message, KVL_ARG(0));
    return result;
}

// A debug-output line of debug runs; nothing otherwise.
KVL_SCRIPT(sc_show_debug_message) {
    KVL_ENTER_SCRIPT();
    if (KVL_BUILTIN(debug_mode)) KVL_CALL(show_debug_message, KVL_ARG(0));
    return result;
}

// The data-file loaders' message for a file that cannot be read.
KVL_SCRIPT(sc_corrupt) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_show_message, (std::string(tavrin::kCorruptPrefix) + TextOf(KVL_CALL(string, KVL_ARG(0)))).c_str());
    return result;
}

// At game start: the report the last crash left in "crash_current.txt" goes
// to the server's error endpoint, and the file is deleted once the request
// has started. Offline (no host set) the file is kept for a start that can
// send it.
KVL_SCRIPT(sc_send_crash_report) {
    KVL_ENTER_SCRIPT();
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    if (!NotABrowser(KVL_CALL(variable_global_get, "not_a_browser")) || !settings.Online()) return result;
    const std::string name(tavrin::kCrashCurrentFile);
    if (!KVL_CALL_SCRIPT(sc_file_exists, name.c_str())) return result;
    VXRValue file = KVL_CALL(file_text_open_read, name.c_str());
    if (REAL_RValue_Ex(&static_cast<const RValue&>(file)) < 0) return result;
    std::string text;
    while (!KVL_CALL(file_text_eof, file)) text += TextOf(KVL_CALL(file_text_readln, file));
    KVL_CALL(file_text_close, file);
    const std::string body = tavrin::KeyedBody(tavrin::CrashReportBody(text, ""), settings);
    const std::string address = tavrin::ServerAddress(settings, tavrin::kErrorEndpoint);
    VXRValue request = KVL_CALL(http_post_string, address.c_str(), body.c_str());
    if (REAL_RValue_Ex(&static_cast<const RValue&>(request)) >= 0) KVL_CALL_SCRIPT(sc_file_delete, name.c_str());
    return result;
}
