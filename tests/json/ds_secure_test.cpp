// Secure map files: the header against a Python SHA-1 oracle, the file
// size, save and load round trips through files and buffers, and refusal of
// other devices and edited headers.
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/file_support.h"
#include "runtime/io/file_layer.h"
#include "runtime/json/ds_secure.h"
#include "runtime/json/json.h"
#include "tests/support/ds_test_support.h"
#include "tests/support/loaded_game.h"
#include "tests/support/python_oracle.h"

using dstest::Call;
using dstest::Value;

namespace {

std::string g_device = "test-device-0123456789";

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteAll(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

using kvtest::Python;

class DsSecure : public dstest::DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        char tmpl[] = "/tmp/kvsecureXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        save = root + "/";
        setenv("KELVANE_SAVE_DIR", save.c_str(), 1);
        sysSetIdentifier("kvsecuretest");
        SetWorkingDirectory(nullptr);
        g_device = "test-device-0123456789";
        g_pDeviceIdentifier = [](char** out) { *out = VXStrDup(g_device.c_str()); };
    }
    void TearDown() override {
        g_pDeviceIdentifier = nullptr;
        unsetenv("KELVANE_SAVE_DIR");
        sysSetIdentifier(nullptr);
        FreeAllBuffers();
        DsTest::TearDown();
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // {"name": "Ann", "n": 3, "list": [1, "x"], "sub": {"a": 1}} with the
    // list and map marked as nested.
    static Value SampleMap() {
        Value m = Call("ds_map_create");
        Call("ds_map_add", {m, "name", "Ann"});
        Call("ds_map_add", {m, "n", 3});
        Value l = Call("ds_list_create");
        Call("ds_list_add", {l, 1, "x"});
        Call("ds_map_add_list", {m, "list", l});
        Value sub = Call("ds_map_create");
        Call("ds_map_add", {sub, "a", 1});
        Call("ds_map_add_map", {m, "sub", sub});
        return m;
    }
    static void ExpectSample(const Value& m) {
        ASSERT_GE(m.Index(), 0);
        EXPECT_EQ(Call("ds_map_find_value", {m, "name"}).Text(), "Ann");
        EXPECT_EQ(Call("ds_map_find_value", {m, "n"}).Real(), 3);
        EXPECT_EQ(Call("ds_map_is_list", {m, "list"}).Real(), 1);
        Value l = Call("ds_map_find_value", {m, "list"});
        EXPECT_EQ(Call("ds_list_find_value", {l, 1}).Text(), "x");
        Value sub = Call("ds_map_find_value", {m, "sub"});
        EXPECT_EQ(Call("ds_map_find_value", {sub, "a"}).Real(), 1);
    }

    std::string root, save;
};

TEST_F(DsSecure, Header_MatchesTheDerivation) {
    const std::string expected = Python(
        "import hashlib\n"
        "I=b\"" +
        g_device +
        "\"; L=len(I); p=I[7%L]%L; k=I[p]^(0x3C if p%2 else 0xA9)\n"
        "D=b\"%03d\"%k; S=I[:p]+D+I[p:]\n"
        "A=hashlib.sha1(S+b\"\\0\").hexdigest(); B=hashlib.sha1(D+b\"\\0\").hexdigest()\n"
        "print(\"\".join(A[8*i:8*i+8]+B[8*i:8*i+8] for i in range(5)))");
    char* header = SecureMapHeader();
    EXPECT_EQ(std::string(header), expected);
    EXPECT_EQ(std::string(header).size(), 80u);
    EXPECT_TRUE(SecureMapHeaderMatches(header, 80));
    EXPECT_FALSE(SecureMapHeaderMatches(header, 79));
    MemoryManager::Free(header);

    // Another device, and an empty identifier, give other headers.
    char* mine = SecureMapHeader();
    g_device = "another-device";
    char* other = SecureMapHeader();
    g_device = "";
    char* none = SecureMapHeader();
    EXPECT_NE(std::string(mine), std::string(other));
    EXPECT_EQ(std::string(none).size(), 80u);
    for (char* h : {mine, other, none}) MemoryManager::Free(h);
}

// Without the platform's identifier (the tools, the fuzz targets) the header
// is that of a device without one, whatever the machine.
TEST_F(DsSecure, Header_WithoutThePlatformIsThatOfNoIdentifier) {
    auto fake = g_pDeviceIdentifier;
    g_pDeviceIdentifier = nullptr;
    char* bare = SecureMapHeader();
    g_pDeviceIdentifier = fake;
    g_device = "NOT YET SUPPORTED";
    char* none = SecureMapHeader();
    EXPECT_EQ(std::string(bare), std::string(none));
    MemoryManager::Free(bare);
    MemoryManager::Free(none);
}

TEST_F(DsSecure, SaveLoad_FileRoundTrip) {
    Value m = SampleMap();
    EXPECT_EQ(Call("ds_map_secure_save", {m, "secure/s.dat"}).Real(), 0);
    const std::string file = ReadAll(save + "secure/s.dat");
    char* json = nullptr;
    DSMapToJSON(m.Index(), &json);
    const std::string text = json;
    VXFree(json);
    EXPECT_EQ(file.size(), 80 + 4 * ((text.size() + 1 + 2) / 3));
    char* header = SecureMapHeader();
    EXPECT_EQ(file.substr(0, 80), std::string(header));
    MemoryManager::Free(header);
    // The body is the base64 of the JSON text and its zero byte.
    WriteAll(root + "/body", file.substr(80));
    std::ofstream(root + "/json", std::ios::binary) << text << '\0';
    EXPECT_EQ(Python("import base64;print(base64.b64decode(open(\"" + root + "/body\").read()) == open(\"" + root +
                     "/json\",\"rb\").read())"),
              "True");

    Value loaded = Call("ds_map_secure_load", {"secure/s.dat"});
    EXPECT_EQ(loaded.Tag(), DS_TAG_MAP);
    EXPECT_NE(loaded.Index(), m.Index());
    ExpectSample(loaded);
    ExpectSample(m);  // the saved map is untouched

    Value empty = Call("ds_map_create");
    Call("ds_map_secure_save", {empty, "empty.dat"});
    Value back = Call("ds_map_secure_load", {"empty.dat"});
    ASSERT_GE(back.Index(), 0);
    EXPECT_EQ(Call("ds_map_size", {back}).Real(), 0);
}

TEST_F(DsSecure, Load_RefusesOtherDevicesAndEdits) {
    Value m = SampleMap();
    Call("ds_map_secure_save", {m, "s.dat"});
    const std::string file = ReadAll(save + "s.dat");
    for (size_t i : {size_t(0), size_t(7), size_t(40), size_t(79)}) {
        std::string edited = file;
        edited[i] = edited[i] == '0' ? '1' : '0';
        WriteAll(save + "edited.dat", edited);
        EXPECT_EQ(Call("ds_map_secure_load", {"edited.dat"}).Index(), -1) << i;
    }
    WriteAll(save + "short.dat", file.substr(0, 60));
    EXPECT_EQ(Call("ds_map_secure_load", {"short.dat"}).Index(), -1);
    EXPECT_EQ(Call("ds_map_secure_load", {"missing.dat"}).Index(), -1);
    // A body that is not a JSON text.
    WriteAll(save + "body.dat", file.substr(0, 80) + "!!!!");
    EXPECT_EQ(Call("ds_map_secure_load", {"body.dat"}).Index(), -1);
    g_device = "another-device";
    EXPECT_EQ(Call("ds_map_secure_load", {"s.dat"}).Index(), -1);
    g_device = "test-device-0123456789";
    ExpectSample(Call("ds_map_secure_load", {"s.dat"}));
}

TEST_F(DsSecure, Buffers_RoundTripAndMeetFiles) {
    Value m = SampleMap();
    const int b = CreateBuffer(16, eBuffer_Format_Grow, 1);
    EXPECT_EQ(Call("ds_map_secure_save_buffer", {m, b}).Real(), 0);
    IBuffer* buffer = GetIBuffer(b);
    const uint32_t written = buffer->m_position;
    buffer->Seek(eBuffer_Start, 0);
    ExpectSample(Call("ds_map_secure_load_buffer", {b}));
    EXPECT_GE(buffer->m_position, written);

    // Buffer bytes saved as a file load with the file form ...
    ASSERT_TRUE(buffer->Save("from_buffer.dat", 0, int(written)));
    ExpectSample(Call("ds_map_secure_load", {"from_buffer.dat"}));
    // ... and a file loaded into a buffer with the buffer form.
    Call("ds_map_secure_save", {m, "file.dat"});
    const int c = CreateBuffer(1, eBuffer_Format_Grow, 1);
    ASSERT_TRUE(GetIBuffer(c)->Load("file.dat", 0, -1, 0));
    ExpectSample(Call("ds_map_secure_load_buffer", {Value::Ref(0x8000001, c)}));

    // Another device's text: the load stops after reading the header.
    g_device = "another-device";
    buffer->Seek(eBuffer_Start, 0);
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {b}).Index(), -1);
    EXPECT_EQ(buffer->m_position, 80u);
    // A buffer shorter than a header is read to its end.
    const int tiny = CreateBuffer(10, eBuffer_Format_Fixed, 1);
    GetIBuffer(tiny)->Seek(eBuffer_Start, 4);
    EXPECT_EQ(Call("ds_map_secure_load_buffer", {tiny}).Index(), -1);
    EXPECT_EQ(GetIBuffer(tiny)->m_position, 10u);
    g_device = "test-device-0123456789";

    EXPECT_EQ(Call("ds_map_secure_load_buffer", {77}).Index(), -1);
    EXPECT_EQ(dstest::ErrorOf([&] { Call("ds_map_secure_save_buffer", {m, 77}); }), "Illegal Buffer Index 77");
}

}  // namespace
