#pragma once
// The serial stream of script values over a buffer: RValue::Serialise and
// DeSerialise write and read through the buffer's typed operations, so every
// item is placed by the buffer's alignment rule.
#include "runtime/buffer/buffer.h"
#include "runtime/script/value/value.h"

class BufferSerialStream : public ISerialStream {
public:
    // The buffer stays the caller's and must outlive the stream.
    explicit BufferSerialStream(IBuffer* buffer) : m_pBuffer(buffer) {}

    bool WriteU32(uint32_t v) override;
    bool WriteS32(int32_t v) override;
    bool WriteF64(double v) override;
    bool WriteU64(uint64_t v) override;
    bool WriteString(const char* text) override;
    bool ReadS32(int32_t* v) override;
    bool ReadF64(double* v) override;
    bool ReadU64(uint64_t* v) override;
    // False (nothing read) when no zero byte is left before the buffer's end.
    bool ReadString(char** text) override;
    uint64_t BytesRemaining() const override;

private:
    bool WriteValue(eBuffer_Type type, RValue v) { return m_pBuffer->Write(type, &v) == BUFFER_OK; }
    // A typed read that leaves the position where it was when it fails.
    bool ReadValue(eBuffer_Type type, RValue* v);

    IBuffer* m_pBuffer;
};
