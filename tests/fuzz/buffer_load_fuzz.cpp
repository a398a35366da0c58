// Buffer files and zlib streams: the input is a file of the save area read
// by buffer_load, buffer_load_ext and buffer_load_partial, and a buffer
// inflated by buffer_decompress. What buffer_compress writes of the input
// must decompress to the input.
#include <fstream>
#include <string>

#include "tests/fuzz/buffer_fuzz_support.h"

using kvfuzz::BufferBytes;
using kvfuzz::BufferWith;
using kvfuzz::Call;
using kvfuzz::FreeBuffer;
using kvfuzz::HandleIndex;
using kvfuzz::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kvfuzz::StartRuntime();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream file(kvfuzz::SaveArea() + "in.buf", std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
    }
    const Value name("in.buf");
    Value loaded;
    if (Call("buffer_load", {name}, &loaded) && HandleIndex(loaded) >= 0) {
        Value inflated;
        if (Call("buffer_decompress", {loaded}, &inflated)) FreeBuffer(inflated);
        FreeBuffer(loaded);
    }
    const Value offset(double(size % 13)), count(double(size / 3));
    Value target = BufferWith("0123456789");
    Call("buffer_load_ext", {target, name, offset});
    Call("buffer_load_partial", {target, name, offset, count, Value(2.0)});
    FreeBuffer(target);

    // The input as a zlib stream, and our writer's stream of it.
    Value buffer = BufferWith(bytes);
    Value inflated;
    if (Call("buffer_decompress", {buffer}, &inflated)) FreeBuffer(inflated);
    Value compressed;
    KV_FUZZ_CHECK(Call("buffer_compress", {buffer, Value(0.0), Value(double(size))}, &compressed));
    if (size > 0) {
        KV_FUZZ_CHECK(HandleIndex(compressed) >= 0);
        Value back;
        KV_FUZZ_CHECK(Call("buffer_decompress", {compressed}, &back) && HandleIndex(back) >= 0);
        KV_FUZZ_CHECK_EQ(BufferBytes(back), bytes);
        FreeBuffer(back);
        FreeBuffer(compressed);
    }
    FreeBuffer(buffer);
    return 0;
}
