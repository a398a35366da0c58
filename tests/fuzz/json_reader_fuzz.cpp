// JSON reading against a plain walk of json-c's tree (tests/json/
// json_oracle.h): json_decode, the secure map form (a new map and into a
// live one) and json_parse (strict and lax, markers converted and kept) must
// make the same values, kinds, slots and errors for any bytes.
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tests/json/json_oracle.h"

namespace {

void Run(const uint8_t* data, size_t size) {
    // The readers take zero-terminated texts: the bytes up to the first zero
    // (in a buffer of the input's size, so reading past the end shows).
    const kvfuzz::ExactText exact(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<std::string> ours = jsonoracle::Readings(exact.c_str(), false);
    const std::vector<std::string> old = jsonoracle::Readings(exact.c_str(), true);
    for (size_t i = 0; i < ours.size(); ++i) KV_FUZZ_CHECK_EQ(ours[i], old[i]);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
