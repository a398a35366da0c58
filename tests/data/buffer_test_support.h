#pragma once
// Shared helpers of the buffer, base64 and hash tests: self-releasing values,
// built-in calls by name, script-error capture, a scratch save area and game
// folder, and Python as an independent oracle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/data/file_layer.h"
#include "runtime/script/error.h"
#include "runtime/script/name_tables.h"
#include "runtime/script/registry.h"
#include "runtime/script/string.h"

namespace buftest {

// A script value that releases itself.
struct Value {
    RValue v;
    Value() { SetUndefined(&v); }
    Value(double d) { v.val = d; v.flags = 0; v.kind = VALUE_REAL; }
    Value(int i) : Value(static_cast<double>(i)) {}
    Value(const char* text) { SetUndefined(&v); VXCreateString(&v, text); }
    Value(const std::string& text) : Value(text.c_str()) {}
    static Value Raw(const RValue& r) { Value x; x.v = r; return x; }
    Value(const Value& o) { SetUndefined(&v); COPY_RValue(&v, &o.v); }
    Value& operator=(const Value& o) { COPY_RValue(&v, &o.v); return *this; }
    ~Value() { FREE_RValue(&v); }

    double Real() const { return v.val; }
    std::string Text() const { const char* t = RValueText(&v); return t ? t : "(not a string)"; }
    uint32_t Kind() const { return v.kind & KIND_MASK; }
    int32_t Index() const { return int32_t(uint32_t(v.v64)); }  // of a typed reference
};

inline Value Ref(uint32_t tag, int32_t index)
{
    RValue r;
    r.v64 = int64_t((uint64_t(tag) << 32) | uint32_t(index));
    r.flags = 0;
    r.kind = VALUE_REF;
    return Value::Raw(r);
}

// Calls a registered built-in by its script name.
inline Value Call(const char* name, std::vector<Value> args = {})
{
    int index = -1;
    EXPECT_TRUE(Code_Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (Value& a : args) pointers.push_back(&a.v);
    Value result;
    VXKVL_CallLegacyFunction(nullptr, nullptr, result.v, static_cast<int>(args.size()), index, pointers.data());
    return result;
}

// Message of the script error f raises, "" when none.
inline std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const VXKVLException& e) {
        return e.Message();
    }
    return "";
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f << bytes;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Standard output of `python3 -c code`, trailing newline removed.
inline std::string Python(const std::string& code)
{
    std::string command = "python3 -c '" + code + "'";
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, n);
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

inline std::string Hex(const unsigned char* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// A scratch folder per test with a save area (save/) and a game folder
// (game/, the bundle); the console text is captured. Script errors throw.
class ScratchFolders : public testing::Test {
protected:
    void SetUp() override
    {
        Code_Variable_Init(0, 0, 0);
        char tmpl[] = "/tmp/kvbuffertestXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        save = root + "/save/";
        game = root + "/game/";
        mkdir(save.c_str(), 0777);
        mkdir(game.c_str(), 0777);
        setenv("KELVANE_SAVE_DIR", save.c_str(), 1);
        sysSetIdentifier("kvbuffertest");  // forgets the cached folders
        sysSetGameFileName((game + "game.ios").c_str());
        SetWorkingDirectory(nullptr);
        console.clear();
        s_console = &console;
        g_pOutputFunc = [](const char* text) { *s_console += text; };
        g_fInhibitDefaultOutput = true;
    }

    void TearDown() override
    {
        g_pOutputFunc = nullptr;
        g_fInhibitDefaultOutput = false;
        unsetenv("KELVANE_SAVE_DIR");
        sysSetIdentifier(nullptr);
        sysSetGameFileName(nullptr);
        iDeleteDirectory(root.c_str());
        Code_Variable_Shutdown();
    }

    std::string root, save, game, console;
    static inline std::string* s_console = nullptr;
};

}  // namespace buftest
