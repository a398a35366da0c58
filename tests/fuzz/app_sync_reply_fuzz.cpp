// The server replies the account mirror reads, with any bytes: a reply is
// told apart by its prefix and its rest is what follows that prefix; a
// file list's files are plain names with finite stamps, and reading a
// server path gives plain user and file names or nothing; a download's path
// and text are the rest cut at its first line end; the stamp of any text is
// a number, and a text that takes a new stamp gives that stamp back and
// keeps every other list. A login reply's rest is its word, then, after a
// line end, a welcome text no longer than what followed it.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/accounts/login_rules.h"
#include "app/records/data_file.h"
#include "app/start/safe_path.h"
#include "app/sync/sync_protocol.h"
#include "tests/fuzz/fuzz_support.h"

using namespace tavrin::sync;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Reply reply = ReadReply(text);
    if (reply.kind == ReplyKind::kUnknown) {
        KV_FUZZ_CHECK(reply.rest.empty());
    } else {
        KV_FUZZ_CHECK(text.ends_with(reply.rest) && reply.rest.size() < text.size());
    }

    const tavrin::accounts::LoginAnswer login = tavrin::accounts::ReadLoginAnswer(text);
    KV_FUZZ_CHECK(text.starts_with(login.word) && login.word.find('\n') == std::string_view::npos);
    KV_FUZZ_CHECK(login.welcome.has_value() == (login.word.size() < text.size()));
    if (login.welcome) KV_FUZZ_CHECK(login.welcome->size() < text.size() - login.word.size());

    const FileList list = ReadFileList(text);
    KV_FUZZ_CHECK(list.folder.find('\n') == std::string::npos && text.starts_with(list.folder));
    for (const ListedFile& f : list.files) {
        KV_FUZZ_CHECK(tavrin::IsSafePathPart(f.name) && f.name.find('\t') == std::string::npos);
        KV_FUZZ_CHECK(std::isfinite(f.stamp));
    }

    if (const auto d = ReadDownload(text)) {
        KV_FUZZ_CHECK(d->serverPath.find('\n') == std::string::npos);
        KV_FUZZ_CHECK(d->serverPath.size() + 1 + d->text.size() == text.size());
    } else {
        KV_FUZZ_CHECK(text.find('\n') == std::string_view::npos);
    }

    if (const auto name = SplitServerPath(text)) {
        KV_FUZZ_CHECK(tavrin::IsSafePathPart(name->user) && tavrin::IsSafePathPart(name->file));
        KV_FUZZ_CHECK(name->user.find('(') == std::string::npos && text.starts_with(name->user + "("));
        KV_FUZZ_CHECK(text.ends_with(")/" + name->file));
    }

    const double stamp = StampOfText(text);
    KV_FUZZ_CHECK(stamp == stamp);
    if (const auto stamped = WithSyncStamp(text, 20261234)) {
        KV_FUZZ_CHECK(StampOfText(*stamped) == 20261234);
        const tavrin::FileReader before(text), after(*stamped);
        KV_FUZZ_CHECK(after.IsObject());
        for (const char* key : {"a", "e", "name", "order"}) {
            const auto a = before.List(key), b = after.List(key);
            KV_FUZZ_CHECK(a.has_value() == b.has_value());
            if (a) KV_FUZZ_CHECK(a->Size() == b->Size());
        }
    }
    return 0;
}
