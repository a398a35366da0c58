#pragma once
// What the fuzz targets share: the runtime started once per process as the
// tests start it (script errors throw, every built-in family registered, a
// scratch save area), built-in calls by name that catch script errors, and a
// check that aborts with a message so that libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/string.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/loaded_game.h"
#include "tests/support/save_and_game_folders.h"

// Two texts a property needs equal; both are printed when they differ.
#define KV_FUZZ_CHECK_EQ(a, b) kvfuzz::CheckEqual((a), (b), __FILE__, __LINE__, #a " == " #b)

// The fuzz entry of a target whose inputs make collected objects: the
// runtime started, run(data, size), then a collection once the input's
// values are gone (the native stack holds no roots).
#define KV_FUZZ_ENTRY_COLLECTING(run)                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { \
        kvfuzz::StartRuntime();                                               \
        run(data, size);                                                      \
        kvfuzz::Collect();                                                    \
        return 0;                                                             \
    }

namespace kvfuzz {

inline void CheckEqual(const std::string& a, const std::string& b, const char* file, int line, const char* what) {
    if (a == b) return;
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n  first:  %s\n  second: %s\n", file, line, what,
                 a.substr(0, 2000).c_str(), b.substr(0, 2000).c_str());
    std::abort();
}

// The scratch save area of this process ("" until StartRuntime); ends in "/".
inline std::string& SaveArea() {
    static std::string path;
    return path;
}

// Starts the runtime once: the runtime's services, an empty kvpack-written
// game loaded with the link steps (name tables, so script errors throw, and
// the global object with its container), every built-in family, a scratch
// save area and game folder (removed at exit), console output swallowed.
inline void StartRuntime() {
    static bool started = false;
    if (started) return;
    started = true;
    g_fInhibitDefaultOutput = true;
    g_pOutputFunc = [](const char*, size_t, bool) {};
    InstallRuntimeServices();
    g_fGarbageCollection = true;
    g_fDoGC = true;
    if (!kvtest::LoadLinkedGame()) {
        std::fprintf(stderr, "fuzz: the empty game did not load: %s\n", gamedata::g_GameData.loadError.c_str());
        std::abort();
    }
    std::atexit(kvtest::UnloadGame);
    InitKVLFunctions();
    // In memory where possible: the file targets write a file per input.
    static kvtest::SaveAndGameFolders folders;
    if (!folders.CreateFolders("kvfuzz", "/dev/shm") && !folders.CreateFolders("kvfuzz")) {
        std::fprintf(stderr, "fuzz: no scratch folder\n");
        std::abort();
    }
    SaveArea() = folders.save;
    std::atexit([] { folders.RemoveFolders(); });
}

// A complete collection: objects an input made and dropped are freed, so
// that the leak check sees only real leaks.
inline void Collect() { DoFullGC(); }

// A script value that releases itself.
struct Value {
    RValue v;
    Value() { SetUndefined(&v); }
    Value(double d) {
        v.val = d;
        v.flags = 0;
        v.kind = VALUE_REAL;
    }
    Value(const char* text) {
        SetUndefined(&v);
        VXCreateString(&v, text);
    }
    Value(const std::string& text) : Value(text.c_str()) {}
    Value(const Value& o) {
        SetUndefined(&v);
        COPY_RValue(&v, &o.v);
    }
    Value& operator=(const Value& o) {
        COPY_RValue(&v, &o.v);
        return *this;
    }
    ~Value() { FREE_RValue(&v); }

    uint32_t Kind() const { return v.kind & KIND_MASK; }
    std::string Text() const {
        const char* t = RValueText(&v);
        return t ? t : "";
    }
};

// Calls the registered built-in `name` (which must exist) with the
// arguments into *result; false when it raised a script error.
inline bool Call(const char* name, std::vector<Value> args, Value* result = nullptr) {
    int index = -1;
    if (!Code_Function_Find(name, &index)) {
        std::fprintf(stderr, "fuzz: no built-in %s\n", name);
        std::abort();
    }
    std::vector<RValue*> pointers;
    for (Value& a : args) pointers.push_back(&a.v);
    Value local;
    Value& out = result != nullptr ? *result : local;
    try {
        VXKVL_CallLegacyFunction(nullptr, nullptr, out.v, int(args.size()), index, pointers.data());
    } catch (const VXKVLException&) {
        return false;
    }
    return true;
}

// The index a built-in gave: an asset reference's, or a number's; -1 else.
inline int IndexOf(const Value& result) {
    if (result.Kind() == VALUE_REF) return int(int32_t(uint32_t(uint64_t(result.v.v64))));
    if (result.Kind() == VALUE_REAL) return int(result.v.val);
    return -1;
}

// A NUL-terminated copy in a block of exactly its size, so that the
// sanitizer sees a read past the terminator.
class ExactText {
public:
    explicit ExactText(const std::string& text) : m_bytes(new char[text.size() + 1]) {
        std::memcpy(m_bytes.get(), text.data(), text.size());
        m_bytes[text.size()] = '\0';
    }
    const char* c_str() const { return m_bytes.get(); }

private:
    std::unique_ptr<char[]> m_bytes;
};

// Reads the input front to back: a byte, a little-endian number, a text cut
// at a separator byte, or the rest. Past the end everything reads as zero
// or empty.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    // Bytes up to (not including) the next `separator`, which is skipped.
    std::string Until(char separator) {
        std::string out;
        while (m_at < m_size && char(m_data[m_at]) != separator) out += char(m_data[m_at++]);
        if (m_at < m_size) ++m_at;
        return out;
    }
    std::string Rest() {
        std::string out(reinterpret_cast<const char*>(m_data) + m_at, m_size - m_at);
        m_at = m_size;
        return out;
    }
    bool Empty() const { return m_at >= m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

}  // namespace kvfuzz
