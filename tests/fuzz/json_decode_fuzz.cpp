// JSON text into data-structure maps: json_decode (JSON_DecodeText) and the
// secure map form (JSONToDSMap / DSMapToJSON). A decoded map must encode to
// a text that decodes and encodes again; from there the text must stay the
// same (the first passes may change kinds: an integer that was a 64-bit
// marker reads back as a real, and a reference of a kind written without its
// argument, such as "@ref particle_emitter", reads back as undefined).
#include <functional>
#include <string>

#include "runtime/ds/ds_handles.h"
#include "runtime/json/json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// json_decode, then json_encode of the map made (destroyed after).
bool DecodeEncode(const char* text, std::string* out) {
    const int index = JSON_DecodeText(text);
    kvfuzz::Value written;
    JSON_EncodeMapText(index, false, &written.v);
    DS_DestroyMap(index);
    *out = written.Text();
    return true;
}

// The secure map form: false when the text does not parse.
bool SecureReadWrite(const char* text, std::string* out) {
    const int index = JSONToDSMap(text, -1);
    if (index < 0) return false;
    char* saved = nullptr;
    DSMapToJSON(index, &saved);
    KV_FUZZ_CHECK(saved != nullptr);
    *out = saved;
    VXFree(saved);
    DS_DestroyMap(index);
    return true;
}

void RoundTrip(const char* text, const std::function<bool(const char*, std::string*)>& readWrite) {
    std::string once, twice, first, second;
    if (!readWrite(text, &once)) return;
    const kvfuzz::ExactText onceText(once);
    KV_FUZZ_CHECK(readWrite(onceText.c_str(), &twice));
    const kvfuzz::ExactText twiceText(twice);
    KV_FUZZ_CHECK(readWrite(twiceText.c_str(), &first));
    const kvfuzz::ExactText firstText(first);
    KV_FUZZ_CHECK(readWrite(firstText.c_str(), &second));
    KV_FUZZ_CHECK_EQ(first, second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    const kvfuzz::ExactText text(std::string(reinterpret_cast<const char*>(data), size));
    RoundTrip(text.c_str(), DecodeEncode);
    RoundTrip(text.c_str(), SecureReadWrite);
    return 0;
}
