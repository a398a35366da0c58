#pragma once
// Helpers of the buffer, base64 and hash tests on top of the file-layer test
// support (values, built-in calls, error capture, scratch save area and game
// folder): typed references, hex text and Python as an independent oracle.
#include <cstdio>
#include <string>

#include "runtime/buffer/buffer_functions.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/memory_manager.h"
#include "runtime/run/builtin_registry_init.h"
#include "tests/support/file_test_support.h"
#include "tests/support/python_oracle.h"

namespace buftest {

using filetest::Call;
using filetest::ErrorOf;
using filetest::Exists;
using filetest::ReadAll;
using filetest::Value;
using filetest::WriteAll;
using kvtest::Python;

inline Value Ref(uint32_t tag, int32_t index) {
    Value x;
    x.v.v64 = int64_t((uint64_t(tag) << 32) | uint32_t(index));
    x.v.flags = 0;
    x.v.kind = VALUE_REF;
    return x;
}

// The index of a typed reference value.
inline int32_t IndexOf(const Value& x) { return int32_t(uint32_t(x.v.v64)); }

inline std::string Hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// A scratch save area (save/) and game folder (game/) per test, console text
// captured in `console`; script errors throw.
using ScratchFolders = filetest::FileTest;

// ScratchFolders with the buffer built-ins registered (once a program).
class BufferBuiltinsTest : public ScratchFolders {
protected:
    static void SetUpTestSuite() {
        ScratchFolders::SetUpTestSuite();
        static bool registered = false;
        if (!registered) InitBufferFunctions();
        registered = true;
    }
};

// Back to an empty buffer table, as at start-up.
inline void EmptyBufferTable() {
    FreeAllBuffers();
    KV_FREE(g_Buffers);
    g_Buffers = nullptr;
    g_BufferCount = 0;
}

}  // namespace buftest
