#pragma once
// Buffers for the fuzz targets: made from bytes and read whole directly
// through the buffer table, handed to the built-ins as their handles.
#include <cstring>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "tests/fuzz/fuzz_support.h"

namespace kvfuzz {

// The index a handle result names (a reference or a number), -1 for none.
inline int HandleIndex(const Value& handle) {
    if (handle.Kind() == VALUE_REF) return int32_t(uint32_t(handle.v.v64));
    if (handle.Kind() == VALUE_REAL) return int(handle.v.val);
    return -1;
}

inline Value BufferHandle(int index) {
    Value handle;
    handle.v.v64 = int64_t((uint64_t(BUFFER_REF_TAG) << 32) | uint32_t(index));
    handle.v.kind = VALUE_REF;
    return handle;
}

// A new grow buffer (alignment 1) holding the bytes as its used size.
inline Value BufferWith(const std::string& bytes) {
    const int index = CreateBuffer(int(bytes.size()), eBuffer_Format_Grow, 1);
    IBuffer* buffer = GetIBuffer(index);
    KV_FUZZ_CHECK(buffer != nullptr);
    if (!bytes.empty()) std::memcpy(buffer->m_pData, bytes.data(), bytes.size());
    buffer->m_usedSize = uint32_t(bytes.size());
    return BufferHandle(index);
}

// The used bytes of a live buffer.
inline std::string BufferBytes(const Value& handle) {
    IBuffer* buffer = GetIBuffer(HandleIndex(handle));
    KV_FUZZ_CHECK(buffer != nullptr);
    return buffer->m_pData != nullptr ? std::string(reinterpret_cast<const char*>(buffer->m_pData), buffer->m_usedSize)
                                      : std::string();
}

// Frees the buffer a handle names, when it names a live one.
inline void FreeBuffer(const Value& handle) {
    const int index = HandleIndex(handle);
    if (index >= 0 && GetIBuffer(index) != nullptr) FreeIBuffer(index);
}

}  // namespace kvfuzz
