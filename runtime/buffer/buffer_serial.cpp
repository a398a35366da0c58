// Script values written to and read from buffers.
#include "runtime/buffer/buffer_serial.h"

#include "runtime/script/value/string.h"

// Moves numbers and texts between native types and a buffer by wrapping them as script values for
// the buffer's typed Write and Read. Reads go through ReadValue, which puts the position and
// alignment phase back when Read fails. ReadString adds its own check, because a cut-off text
// still counts as a successful Read.
bool BufferSerialStream::WriteU32(uint32_t v) { return WriteValue(eBuffer_U32, Int64RValue(v)); }
bool BufferSerialStream::WriteS32(int32_t v) { return WriteValue(eBuffer_S32, Int64RValue(v)); }
// Values from 2^63 up travel as negative int64 with the same bits, and ReadU64 casts them back.
bool BufferSerialStream::WriteU64(uint64_t v) { return WriteValue(eBuffer_U64, Int64RValue(int64_t(v))); }

bool BufferSerialStream::WriteF64(double v) {
    RValue r;
    r.val = v;
    r.flags = 0;
    r.kind = VALUE_REAL;
    return WriteValue(eBuffer_F64, r);
}

bool BufferSerialStream::WriteString(const char* text) { return m_pBuffer->Write(text) == BUFFER_OK; }

bool BufferSerialStream::ReadValue(eBuffer_Type type, RValue* v) {
    const uint32_t position = m_pBuffer->m_position, phase = m_pBuffer->m_alignPhase;
    // Callers pass an RValue they have not set, and decoding releases the old content first, so it
    // needs a valid kind.
    SetUndefined(v);
    if (m_pBuffer->Read(type, v) == BUFFER_OK) return true;
    FREE_RValue(v);
    m_pBuffer->m_position = position;
    m_pBuffer->m_alignPhase = phase;
    return false;
}

bool BufferSerialStream::ReadS32(int32_t* v) {
    RValue r;
    if (!ReadValue(eBuffer_S32, &r)) return false;
    *v = r.v32;
    return true;
}

bool BufferSerialStream::ReadF64(double* v) {
    RValue r;
    if (!ReadValue(eBuffer_F64, &r)) return false;
    *v = r.val;
    return true;
}

bool BufferSerialStream::ReadU64(uint64_t* v) {
    RValue r;
    if (!ReadValue(eBuffer_U64, &r)) return false;
    *v = uint64_t(r.v64);
    return true;
}

bool BufferSerialStream::ReadString(char** text) {
    const uint32_t position = m_pBuffer->m_position, phase = m_pBuffer->m_alignPhase;
    RValue r;
    if (!ReadValue(eBuffer_String, &r)) return false;
    // A text cut off by the end leaves the position one past the end.
    if (m_pBuffer->m_position > m_pBuffer->m_size) {
        // ReadValue saw a success and restored nothing, so the text and both fields are undone
        // here.
        FREE_RValue(&r);
        m_pBuffer->m_position = position;
        m_pBuffer->m_alignPhase = phase;
        return false;
    }
    *text = VXStrDup(RValueText(&r));
    FREE_RValue(&r);
    return true;
}

uint64_t BufferSerialStream::BytesRemaining() const {
    // Compared first, since the subtraction would wrap once the position is past the end.
    return m_pBuffer->m_position < m_pBuffer->m_size ? m_pBuffer->m_size - m_pBuffer->m_position : 0;
}
