// The account mirror's bodies and replies: every value escaped, server paths
// read back only as one plain file of a plain user folder, replies told
// apart by their prefixes, file lists with bad lines passed over, and the
// stamp of a file replaced with the rest kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/records/data_file.h"
#include "app/sync/sync_protocol.h"

namespace {

using namespace tavrin::sync;

TEST(SyncProtocol, EveryBodyValueIsEscapedAndTheKeyIsLeftToTheCaller) {
    // In the values "&", "=", "+" and "%" are each replaced, so none of them can begin another
    // field or be misread. Brackets, slashes, spaces, quotes and braces stay as they are.
    EXPECT_EQ(UploadBody("a&b(p=1)/x.info", "{\"t\":\"1+1=2 100%\"}", "7", "true"),
              "action=upload&url=aFqFtDq[SMX]b(pVpJqGq[GXRVDY]1)/x.info"
              "&text={\"t\":\"1XeQjUb[OKXZ]1VpJqGq[GXRVDY]2 100TjQkMb[WOULNPF]\"}&sync_id=7&first=true");
    EXPECT_EQ(ListBody("ann(a&b)"), "action=list&url=ann(aFqFtDq[SMX]b)");
    // A path with none of the replaced characters passes unchanged.
    EXPECT_EQ(DownloadBody("ann(pw)/c.events"), "action=download&url=ann(pw)/c.events");
}

TEST(SyncProtocol, ServerPathsBecomeOnlyAPlainFileOfAPlainFolder) {
    struct Case {
        const char* path;
        const char* user;  // nullptr: refused
        // Null together with user, and compared only for accepted paths.
        const char* file;
    };
    // The accepted passwords hold a "/" or brackets: a cut at the first "/" would leave "ann(p" as
    // the folder of "ann(p/w)/x.info". Refused are names that begin with a dot, an empty file or
    // user, a backslash, and a folder without its complete "(password)".
    const Case cases[] = {
        {"ann(pw)/calendar.events", "ann", "calendar.events"},
        {"ann(p/w)/x.info", "ann", "x.info"},  // a "/" in the password
        {"ann(p(w))/x.info", "ann", "x.info"},
        {"ann(pw)/../x.info", nullptr, nullptr},
        {"ann(pw)/.hidden", nullptr, nullptr},
        {"ann(pw)/", nullptr, nullptr},
        {"../ann(pw)/x.info", nullptr, nullptr},
        {".ann(pw)/x.info", nullptr, nullptr},
        {"(pw)/x.info", nullptr, nullptr},
        {"ann/x.info", nullptr, nullptr},
        {"ann(pw/x.info", nullptr, nullptr},
        {"x.info", nullptr, nullptr},
        {"a\\b(pw)/x.info", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto name = SplitServerPath(c.path);
        ASSERT_EQ(name.has_value(), c.user != nullptr) << c.path;
        // A refused path has null expectations, which must not reach the comparisons below.
        if (!name) continue;
        EXPECT_EQ(name->user, c.user) << c.path;
        EXPECT_EQ(name->file, c.file) << c.path;
    }
    // The opposite direction: user and password joined into the folder's name, a space kept as it
    // is.
    EXPECT_EQ(AccountFolderOf("ann", "p w"), "ann(p w)");
}

TEST(SyncProtocol, RepliesAreToldApartByTheirPrefix) {
    struct Case {
        const char* text;
        ReplyKind kind;
        const char* rest;
    };
    // "UPDATE:NONE" also begins with "UPDATE:", so the longer form has to win, or it would read as
    // an update with the rest "NONE". The colon keeps "LOGIN:" apart from "LOGIN_GOOGLE:". Case
    // counts, and an unknown reply gives an empty rest.
    const Case cases[] = {
        {"UPDATE:NONE", ReplyKind::kUpdateNone, ""},
        {"UPDATE:https://x/y", ReplyKind::kUpdate, "https://x/y"},
        {"LIBRARY:STATUS:TRUE", ReplyKind::kLibraryStatus, "TRUE"},
        {"LIBRARY:CONTENTS:rows", ReplyKind::kLibraryContents, "rows"},
        {"LIBRARY:DOWNLOAD:files", ReplyKind::kLibraryDownload, "files"},
        {"CALENDARS:list", ReplyKind::kCalendars, "list"},
        {"CREATE_STUDENT:OK", ReplyKind::kCreateStudent, "OK"},
        {"REMOVED:a(b)/c", ReplyKind::kRemoved, "a(b)/c"},
        {"DOWNLOAD:a(b)/c\ntext", ReplyKind::kDownload, "a(b)/c\ntext"},
        {"PASSWORD:ann pw", ReplyKind::kPassword, "ann pw"},
        {"LOGIN_GOOGLE:NO", ReplyKind::kLoginGoogle, "NO"},
        {"LOGIN:OK", ReplyKind::kLogin, "OK"},
        {"LOGIN:OK\nHi FqFtDq[SMX] welcome", ReplyKind::kLogin, "OK\nHi FqFtDq[SMX] welcome"},
        {"REGISTER:TAKEN", ReplyKind::kRegister, "TAKEN"},
        {"RECOVER:SENT", ReplyKind::kRecover, "SENT"},
        {"UPLOADED:a(b)/c", ReplyKind::kUploaded, "a(b)/c"},
        {"REFUSED:a(b)/c", ReplyKind::kRefused, "a(b)/c"},
        {"FILES:a(b)", ReplyKind::kFiles, "a(b)"},
        {"", ReplyKind::kUnknown, ""},
        {"KEY:WRONG", ReplyKind::kUnknown, ""},
        {"update:none", ReplyKind::kUnknown, ""},
        {"<html>500</html>", ReplyKind::kUnknown, ""},
    };
    for (const Case& c : cases) {
        const Reply r = ReadReply(c.text);
        // Compared as ints so that a failure prints plain numbers.
        EXPECT_EQ(int(r.kind), int(c.kind)) << c.text;
        // The rest is all that follows the prefix, later lines included, and nothing in it is
        // unescaped.
        EXPECT_EQ(r.rest, c.rest) << c.text;
    }
}

TEST(SyncProtocol, AFileListKeepsOnlyPlainNamesWithNumberStamps) {
    // The first line is the folder, each later one a name, a tab and a stamp. Of the eight entries
    // two remain: the others have a path part, a leading dot, no tab, an empty name, or a stamp
    // that is not wholly a number ("12x", "nan"). Reading goes on after a bad line, so prefs.info
    // is still found.
    const FileList list = ReadFileList(
        "ann(pw)\ncalendar.events\t2025123\n../up\t5\n.hidden\t5\nno-tab\nbad\t12x\n\t5\nprefs.info\t202510\n"
        "nan.info\tnan\n");
    EXPECT_EQ(list.folder, "ann(pw)");
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].name, "calendar.events");
    EXPECT_EQ(list.files[0].stamp, 2025123);
    EXPECT_EQ(list.files[1].name, "prefs.info");
    // A folder without any line after it is an empty list, not an error.
    EXPECT_EQ(ReadFileList("ann(pw)").files.size(), 0u);

    // Only the first line break separates path and text; the one before "more" belongs to the
    // text.
    const auto d = ReadDownload("ann(pw)/x.info\n{\"a\":[1]}\nmore");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->serverPath, "ann(pw)/x.info");
    EXPECT_EQ(d->text, "{\"a\":[1]}\nmore");
    // Without a line break there is no text part, so no download is given.
    EXPECT_FALSE(ReadDownload("ann(pw)/x.info"));
}

TEST(SyncProtocol, TheStampIsReplacedAndTheRestKept) {
    EXPECT_EQ(StampOfText(R"({"sync_time":[2024100.0],"a":[1.0]})"), 2024100);
    // No stamp is -1: for empty text, another kind of document, a value that is no list, a list
    // whose first element is no number, and JSON cut short.
    for (const char* none : {"", "[1]", R"({"sync_time":"x"})", R"({"sync_time":["x"]})", "{\"sync_time\":[20"})
        EXPECT_EQ(StampOfText(none), -1) << none;

    // The input mixes what a rewrite could lose: an escaped slash, a fraction, true and null, a
    // second element beside the stamp, and a nested object.
    const auto stamped = WithSyncStamp(R"({"a":["x\/y",1.5,true,null],"sync_time":[2024100.0,7.0],"b":{"0":[2.0]}})",
                                       202510);
    ASSERT_TRUE(stamped);
    EXPECT_EQ(stamped->find('\n'), std::string::npos);
    EXPECT_EQ(StampOfText(*stamped), 202510);
    // Only the first element changes, from 2024100.0 to 202510.0; the 7.0 after it stays.
    EXPECT_NE(stamped->find("\"sync_time\":[202510.0,7.0]"), std::string::npos) << *stamped;
    // The rest is compared by value through a reader, because the rewritten text may spell the
    // same value differently, as with "x\/y" and "x/y".
    const tavrin::FileReader back(*stamped);
    EXPECT_EQ(back.List("a")->Text(0).value_or(""), "x/y");
    EXPECT_EQ(back.List("a")->Number(1).value_or(0), 1.5);
    EXPECT_EQ(back.Object("b")->List("0")->Number(0).value_or(0), 2);
    // An empty list is enough to take a stamp and becomes [5.0].
    EXPECT_EQ(*WithSyncStamp(R"({"sync_time":[]})", 5), R"({"sync_time":[5.0]})");
    // A missing sync_time is not added, and one that is no list is not replaced: the caller gets
    // no text at all.
    for (const char* none : {"", "[1]", R"({"a":[1]})", R"({"sync_time":5})", "{\"sync_time\":[1"})
        EXPECT_FALSE(WithSyncStamp(none, 1)) << none;
}

}  // namespace
