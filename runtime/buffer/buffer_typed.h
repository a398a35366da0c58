#pragma once
// Plain-number typed writes and reads over a buffer (B3 alignment, B5
// little-endian), for the runtime's own binary records. A reader stops at the
// first value the buffer cannot give and says how many bytes are left, so a
// record's counts can be checked before anything is allocated for them.
#include <cstdint>

#include "runtime/buffer/buffer.h"

inline void BufferPutNumber(IBuffer* buffer, eBuffer_Type type, double v) {
    RValue r = RealRValue(v);
    buffer->Write(type, &r);
}
inline void BufferPutS32(IBuffer* b, int32_t v) { BufferPutNumber(b, eBuffer_S32, v); }
inline void BufferPutU32(IBuffer* b, uint32_t v) { BufferPutNumber(b, eBuffer_U32, v); }
inline void BufferPutF32(IBuffer* b, float v) { BufferPutNumber(b, eBuffer_F32, v); }
inline void BufferPutF64(IBuffer* b, double v) { BufferPutNumber(b, eBuffer_F64, v); }

class BufferTypedReader {
public:
    explicit BufferTypedReader(IBuffer* buffer) : m_pBuffer(buffer) {}
    bool S32(int32_t& out) {
        RValue r;
        if (!Read(eBuffer_S32, r)) return false;
        out = r.v32;
        return true;
    }
    bool U32(uint32_t& out) {
        RValue r;
        if (!Read(eBuffer_U32, r)) return false;
        out = uint32_t(r.v64);
        return true;
    }
    bool F32(float& out) {
        RValue r;
        if (!Read(eBuffer_F32, r)) return false;
        out = float(r.val);
        return true;
    }
    bool F64(double& out) {
        RValue r;
        if (!Read(eBuffer_F64, r)) return false;
        out = r.val;
        return true;
    }
    // Bytes between the position and the end of the buffer's capacity.
    uint64_t Remaining() const {
        return m_pBuffer->m_position < m_pBuffer->m_size ? m_pBuffer->m_size - m_pBuffer->m_position : 0;
    }
    // True when `count` items of at least `minBytes` each can still follow.
    bool Fits(int64_t count, uint64_t minBytes) const {
        return count >= 0 && uint64_t(count) <= Remaining() / (minBytes ? minBytes : 1);
    }
    IBuffer* Buffer() const { return m_pBuffer; }

private:
    bool Read(eBuffer_Type type, RValue& r) {
        r.kind = VALUE_REAL;
        r.flags = 0;
        r.val = 0;
        return m_pBuffer->Read(type, &r) == BUFFER_OK;
    }
    IBuffer* m_pBuffer;
};
