#pragma once
// MD5 message digest (RFC 1321), streaming: MD5Init, any number of MD5Update,
// then MD5Final, after which `digest` holds the 16 bytes in standard order.
// A context belongs to its caller; nothing here is shared.
#include <cstdint>

struct MD5_CTX {
    uint32_t i[2];             // message length in bits, low word first
    uint32_t buf[4];           // chaining words A, B, C, D
    unsigned char in[64];      // input block being filled
    unsigned char digest[16];  // set by MD5Final
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* data, unsigned int length);
void MD5Final(MD5_CTX* context);
