// The account file's readers: any bytes give a kind of "teacher", "student"
// or none, and a row read from them agrees with that kind.
#include <optional>
#include <string>
#include <string_view>

#include "app/accounts/account_rows.h"
#include "app/records/data_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string kind = tavrin::accounts::KindOfAccountText(text);
    KV_FUZZ_CHECK(kind.empty() || kind == "teacher" || kind == "student");
    const tavrin::FileReader file(text);
    const std::optional<tavrin::FileListView> main = file.List("main");
    KV_FUZZ_CHECK(main || kind.empty());
    if (!main) return 0;
    if (const std::optional<tavrin::accounts::StoredAccount> a = tavrin::accounts::AccountOfMain(*main)) {
        KV_FUZZ_CHECK(!kind.empty());
        KV_FUZZ_CHECK(a->student == (kind == "student"));
    }
    return 0;
}
