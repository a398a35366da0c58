// Base64 text: base64_decode into exact and short destinations, the
// base64_encode / base64_decode built-ins and buffer_base64_decode(_ext).
// The input's bytes encoded by our writer must decode back to themselves,
// and what a decoded buffer encodes to must decode to the same bytes.
#include <string>
#include <vector>

#include "runtime/io/base64.h"
#include "tests/fuzz/buffer_fuzz_support.h"

namespace {

// base64_decode of `text` into a block of exactly `capacity` bytes.
std::string Decode(const char* text, int capacity, bool terminate) {
    std::unique_ptr<uint8_t[]> block(new uint8_t[size_t(capacity) + 1]);  // +1: never a zero-size block
    const int stored = base64_decode(text, capacity, block.get(), terminate);
    KV_FUZZ_CHECK(stored >= 0 && stored <= capacity - (terminate && capacity > 0 ? 1 : 0));
    return std::string(reinterpret_cast<const char*>(block.get()), size_t(stored));
}

// buffer_base64_encode of a buffer's used bytes.
std::string BufferText(const kvfuzz::Value& buffer) {
    kvfuzz::Value text;
    const double used = double(kvfuzz::BufferBytes(buffer).size());
    kvfuzz::Call("buffer_base64_encode", {buffer, kvfuzz::Value(0.0), kvfuzz::Value(used)}, &text);
    return text.Text();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const kvfuzz::ExactText text(bytes);

    // Outside text into caller buffers.
    const int length = base64_decoded_length(text.c_str());
    KV_FUZZ_CHECK(length >= 0);
    const std::string full = Decode(text.c_str(), length, false);
    KV_FUZZ_CHECK_EQ(Decode(text.c_str(), length + 1, true), full);
    KV_FUZZ_CHECK_EQ(Decode(text.c_str(), length / 2, false), full.substr(0, size_t(length / 2)));

    // Our writer's text of the input bytes reads back as them.
    std::vector<char> encoded(size_t(base64_encoded_length(int64_t(size))) + 1);
    base64_encode(data, int(size), encoded.data(), int(encoded.size()));
    KV_FUZZ_CHECK_EQ(Decode(encoded.data(), int(size), false), bytes);

    // The built-ins.
    kvfuzz::Value decoded, again;
    kvfuzz::Call("base64_decode", {kvfuzz::Value(text.c_str())}, &decoded);
    kvfuzz::Call("base64_encode", {kvfuzz::Value(text.c_str())}, &again);
    kvfuzz::Value back;
    kvfuzz::Call("base64_decode", {again}, &back);
    KV_FUZZ_CHECK_EQ(back.Text(), std::string(text.c_str()));

    kvfuzz::Value buffer;
    if (kvfuzz::Call("buffer_base64_decode", {kvfuzz::Value(text.c_str())}, &buffer) &&
        kvfuzz::HandleIndex(buffer) >= 0) {
        const std::string first = BufferText(buffer);
        kvfuzz::Value copy;
        KV_FUZZ_CHECK(kvfuzz::Call("buffer_base64_decode", {kvfuzz::Value(first)}, &copy));
        KV_FUZZ_CHECK_EQ(kvfuzz::BufferBytes(copy), kvfuzz::BufferBytes(buffer));
        kvfuzz::Call("buffer_base64_decode_ext",
                     {buffer, kvfuzz::Value(text.c_str()), kvfuzz::Value(double(size % 7))});
        kvfuzz::FreeBuffer(copy);
        kvfuzz::FreeBuffer(buffer);
    }
    return 0;
}
