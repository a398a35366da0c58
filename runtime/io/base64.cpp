// Base64 encoding and decoding.
#include "runtime/io/base64.h"

#include <cstring>

#include "runtime/script/call/error.h"

const char base64_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// Value of each character code 0..122, -1 outside the alphabet; codes above
// 122 are outside as well.
struct DecodeTable {
    // 'z' has code 122, the highest in the alphabet, so 123 entries cover it.
    int8_t value[123];
    constexpr DecodeTable() : value() {
        for (int i = 0; i < 123; ++i) value[i] = -1;
        // Inverts the alphabet: 'A' gives 0, 'a' 26, '0' 52, '+' 62 and '/' 63. Everything else
        // keeps -1, since 0 is a real value.
        for (int i = 0; i < 64; ++i)
            value[int("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i])] = int8_t(i);
    }
};
constexpr DecodeTable kDecode;

// Takes an unsigned char so that bytes from 128 up compare as large codes and give -1 instead of a
// negative index.
inline int ValueOf(unsigned char c) { return c < 123 ? kDecode.value[c] : -1; }

}  // namespace

int64_t base64_encoded_length(int64_t length) { return length <= 0 ? 0 : 4 * ((length + 2) / 3); }

void base64_encode(const void* source, int length, char* destination, int destinationSize) {
    if (length < 0) length = 0;
    const int64_t encoded = base64_encoded_length(length);
    // The extra 1 is for the NUL: 4 bytes encode to 8 characters and need a destination of 9. A
    // null source is accepted only for length 0, which writes just the NUL.
    if (destination == nullptr || encoded + 1 > int64_t(destinationSize) || (source == nullptr && length > 0)) {
        VXError(
            "base64_encode:: error too small a buffer passed in to base64_encode, encoded size %d, buffer "
            "size %d\n",
            int(encoded), destinationSize);
        return;
    }
    const unsigned char* in = static_cast<const unsigned char*>(source);
    char* out = destination;
    int i = 0;
    // Three bytes make 24 bits, written as four 6-bit values from the top: "Hi!" is 0x486921,
    // giving 18, 6, 36, 33 and so "SGkh".
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *out++ = base64_chars[(v >> 18) & 63];
        *out++ = base64_chars[(v >> 12) & 63];
        *out++ = base64_chars[(v >> 6) & 63];
        *out++ = base64_chars[v & 63];
    }
    int left = length - i;
    // The missing bytes count as zero bits and '=' fills the group: "H" gives "SA==" and "Hi"
    // gives "SGk=".
    if (left > 0) {
        uint32_t v = uint32_t(in[i]) << 16;
        if (left == 2) v |= uint32_t(in[i + 1]) << 8;
        *out++ = base64_chars[(v >> 18) & 63];
        *out++ = base64_chars[(v >> 12) & 63];
        *out++ = left == 2 ? base64_chars[(v >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = 0;
}

int base64_decode(const char* text, int destinationSize, void* destination, bool terminate) {
    if (text == nullptr || destination == nullptr || destinationSize <= 0) return 0;
    unsigned char* out = static_cast<unsigned char*>(destination);
    // A destination of 1 with terminate leaves room for 0 bytes, so only the NUL is written.
    const int64_t room = terminate ? int64_t(destinationSize) - 1 : destinationSize;
    int64_t stored = 0;
    uint32_t group = 0;
    int inGroup = 0;
    // Bytes that do not fit are dropped while reading goes on. stored never exceeds room, which
    // keeps the final NUL inside the destination.
    auto emit = [&](unsigned char b) {
        if (stored < room) out[stored++] = b;
    };
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        int v = ValueOf(*p);
        if (v < 0) break;  // "=" and every other character outside the alphabet
        group = (group << 6) | uint32_t(v);
        if (++inGroup == 4) {
            emit(uint8_t(group >> 16));
            emit(uint8_t(group >> 8));
            emit(uint8_t(group));
            group = 0;
            inGroup = 0;
        }
    }
    // Two characters hold 12 bits, of which the low 4 are filler: "SA" is 0x480, giving 0x48.
    // Three hold 18 with 2 of filler. A single left-over character has only 6 bits and stores
    // nothing.
    if (inGroup == 2) {
        emit(uint8_t(group >> 4));
    } else if (inGroup == 3) {
        emit(uint8_t(group >> 10));
        emit(uint8_t(group >> 2));
    }
    if (terminate) out[stored] = 0;
    return int(stored);
}

int base64_decoded_length(const char* text) {
    if (text == nullptr) return 0;
    const int64_t length = int64_t(std::strlen(text));
    if (length == 0) return 0;
    // Index where the last group starts, whole or partial. For "SGkhSA==" it is 4: the group
    // before it counts 3 bytes, and the one valid character after the 'S' adds 1, giving 4.
    const int64_t lastGroup = 4 * ((length + 3) / 4) - 4;
    int64_t total = 3 * ((length - 1) / 4);
    int64_t valid = 0;
    for (int64_t i = lastGroup + 1; i < length && ValueOf(uint8_t(text[i])) >= 0; ++i) ++valid;
    total += valid;
    return total > INT32_MAX ? INT32_MAX : int(total);
}
