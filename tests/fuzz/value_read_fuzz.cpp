// Script values read from buffers: RValue::DeSerialise over a buffer's
// serial stream, and the typed buffer_read / buffer_peek of every type at
// the input's positions. A value that reads must serialise to bytes that
// read back and serialise to the same bytes.
#include <string>

#include "runtime/buffer/buffer_serial.h"
#include "tests/fuzz/buffer_fuzz_support.h"

namespace {

using kvfuzz::Value;

// Reads one serialised value from the start of the buffer; when it reads,
// its serialised bytes.
bool ReadValue(const Value& handle, Value* value, std::string* serialised) {
    IBuffer* buffer = GetIBuffer(kvfuzz::HandleIndex(handle));
    buffer->Seek(eBuffer_Start, 0);
    BufferSerialStream in(buffer);
    if (!value->v.DeSerialise(&in)) return false;
    Value out = kvfuzz::BufferWith("");
    BufferSerialStream stream(GetIBuffer(kvfuzz::HandleIndex(out)));
    KV_FUZZ_CHECK(value->v.Serialise(&stream));
    *serialised = kvfuzz::BufferBytes(out);
    kvfuzz::FreeBuffer(out);
    return true;
}

void Run(const uint8_t* data, size_t size) {
    kvfuzz::Input in(data, size);
    const std::string reads = in.Until('\n');  // types of the typed reads, one a byte
    const std::string bytes = in.Rest();

    Value buffer = kvfuzz::BufferWith(bytes);
    Value value;
    std::string first;
    if (ReadValue(buffer, &value, &first)) {
        Value copy = kvfuzz::BufferWith(first), again;
        std::string second;
        KV_FUZZ_CHECK(ReadValue(copy, &again, &second));
        KV_FUZZ_CHECK_EQ(first, second);
        kvfuzz::FreeBuffer(copy);
    }

    kvfuzz::Call("buffer_seek", {buffer, Value(0.0), Value(0.0)});
    for (size_t i = 0; i < reads.size() && i < 64; ++i) {
        const Value type(double(uint8_t(reads[i]) % 14));
        kvfuzz::Call("buffer_read", {buffer, type});
        kvfuzz::Call("buffer_peek", {buffer, Value(double(int8_t(reads[i]) + int(bytes.size() / 2))), type});
    }
    kvfuzz::FreeBuffer(buffer);
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
