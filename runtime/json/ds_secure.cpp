// Secure map files (rules S1-S3 of ds_secure.h) and their four built-ins.
#include "runtime/json/ds_secure.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/buffer/buffer_table.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/sha1.h"
#include "runtime/ds/ds_functions.h"
#include "runtime/ds/ds_map.h"
#include "runtime/io/base64.h"
#include "runtime/io/file_layer.h"
#include "runtime/json/json.h"
#include "runtime/script/call/registry.h"

void (*g_pDeviceIdentifier)(char** out) = nullptr;
KV_SEAM_POINTER(g_pDeviceIdentifier);

namespace {

constexpr size_t kHeaderLength = 80;
// S2: the index of the character that picks the insertion point, and the
// two masks of the inserted number.
constexpr size_t kPickIndex = 7;
constexpr unsigned kOddMask = 0x3C, kEvenMask = 0xA9;

// The text of a device without an identifier, as the platform's gives it.
constexpr const char* kNoDeviceIdentifier = "NOT YET SUPPORTED";

std::string DeviceIdentifier() {
    // A process without the platform layer (the tools, the fuzz targets) has
    // no device of its own: its maps are those of a device without an
    // identifier, the same in every such process.
    if (g_pDeviceIdentifier == nullptr) return kNoDeviceIdentifier;
    char* text = nullptr;
    g_pDeviceIdentifier(&text);
    std::string id = text != nullptr ? text : "";
    VXFree(text);
    return id;
}

// SHA-1 of the text's bytes and one zero byte.
void Sha1WithZero(const std::string& text, uint32_t words[5]) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, text.c_str(), unsigned(text.size() + 1));
    SHA1Result(&c);
    std::memcpy(words, c.Message_Digest, sizeof(uint32_t) * 5);
}

}  // namespace

char* SecureMapHeader() {
    std::string id = DeviceIdentifier();
    if (id.empty()) id.push_back('0');
    const size_t length = id.size();
    const size_t p = static_cast<unsigned char>(id[kPickIndex % length]) % length;
    const unsigned k = static_cast<unsigned char>(id[p]) ^ ((p & 1) != 0 ? kOddMask : kEvenMask);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03u", k);
    const std::string d = digits;
    const std::string s = id.substr(0, p) + d + id.substr(p);
    uint32_t a[5], b[5];
    Sha1WithZero(s, a);
    Sha1WithZero(d, b);
    char* header = static_cast<char*>(KV_ALLOC(kHeaderLength + 1));
    for (int i = 0; i < 5; ++i) {
        std::snprintf(header + 16 * i, 9, "%08x", a[i]);
        std::snprintf(header + 16 * i + 8, 9, "%08x", b[i]);
    }
    return header;
}

bool SecureMapHeaderMatches(const char* text, size_t length) {
    if (text == nullptr || length < kHeaderLength) return false;
    char* header = SecureMapHeader();
    const bool same = std::memcmp(text, header, kHeaderLength) == 0;
    KV_FREE(header);
    return same;
}

std::string SecureMapText(int index) {
    char* json = nullptr;
    DSMapToJSON(index, &json);
    const char* body = json != nullptr ? json : "{ }";
    const int64_t bytes = int64_t(std::strlen(body)) + 1;  // the zero byte is encoded too
    std::string out;
    char* header = SecureMapHeader();
    out.assign(header, kHeaderLength);
    KV_FREE(header);
    if (bytes < INT32_MAX / 2) {
        const int64_t encoded = base64_encoded_length(bytes);
        std::vector<char> text(size_t(encoded) + 1);
        base64_encode(body, int(bytes), text.data(), int(text.size()));
        out.append(text.data(), size_t(encoded));
    }
    VXFree(json);
    return out;
}

int SecureMapLoad(const char* text, size_t length) {
    if (!SecureMapHeaderMatches(text, length)) return -1;
    // The body up to the end of the text (base64_decode stops at a zero
    // byte or any character outside the alphabet).
    std::string body(text + kHeaderLength, length - kHeaderLength);
    const int capacity = base64_decoded_length(body.c_str()) + 1;
    std::vector<char> json(size_t(capacity) + 1, '\0');
    base64_decode(body.c_str(), capacity, json.data(), true);
    return JSONToDSMap(json.data(), -1);
}

// ---------------------------------------------------------------------------
// Built-ins
// ---------------------------------------------------------------------------

namespace {

// The live map of args[0] (validated, under the lock), or -1.
int MapIndexArg(RValue* args) { return VXGetRef(args, 0, int(DS_TAG_MAP), themaps.used, themaps.Slots()); }

}  // namespace

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetReal(&result, 0);
    std::string text;
    {
        DS_AutoMutex lock;
        const int index = MapIndexArg(args);
        if (index < 0) return;
        text = SecureMapText(index);
    }
    // Failures of the file layer are not reported (the result stays 0).
    LoadSave::WriteFile(VXGetString(args, 1), text.data(), text.size());
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    std::string text;
    {
        DS_AutoMutex lock;
        const int index = MapIndexArg(args);
        if (index < 0) return;
        text = SecureMapText(index);
    }
    const int bufferIndex = VXGetInt32(args, 1);
    IBuffer* buffer = GetIBuffer(bufferIndex);
    if (buffer == nullptr) return VXError("Illegal Buffer Index %d", bufferIndex);
    RValue value;
    SetUndefined(&value);
    VXConstString(&value, text.c_str());  // borrowed: `text` outlives the write
    const int status = buffer->Write(eBuffer_Text, &value);
    FREE_RValue(&value);
    VXSetReal(&result, status);
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, DS_TAG_MAP, -1);
    size_t size = 0;
    char* data = LoadSave::ReadSaveFile(VXGetString(args, 0), &size);
    if (data == nullptr) return;
    const int index = SecureMapLoad(data, size);
    KV_FREE(data);
    VXSetRef(&result, DS_TAG_MAP, index);
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    VXSetRef(&result, DS_TAG_MAP, -1);
    IBuffer* buffer = GetIBuffer(VXGetRef(args, 0, int(BUFFER_REF_TAG), 0, nullptr, true));
    if (buffer == nullptr) return;
    // The header from the position (bytes past the end count as zero), and
    // only when it is this device's the rest up to the end of the buffer;
    // each read moves the position past what it took.
    std::string text(kHeaderLength, '\0');
    buffer->Read(text.data(), 1, kHeaderLength);
    if (!SecureMapHeaderMatches(text.data(), text.size())) return;
    const int64_t rest = int64_t(buffer->m_size) - int64_t(buffer->m_position);
    if (rest > 0) {
        text.resize(kHeaderLength + size_t(rest));
        text.resize(kHeaderLength + buffer->Read(text.data() + kHeaderLength, 1, size_t(rest)));
    }
    VXSetRef(&result, DS_TAG_MAP, SecureMapLoad(text.data(), text.size()));
}

void InitDsMapSecureFunctions() {
    Function_Add("ds_map_secure_save", F_DsMapSecureSave, 2, true);
    Function_Add("ds_map_secure_load", F_DsMapSecureLoad, 1, true);
    Function_Add("ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, true);
    Function_Add("ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, true);
}
