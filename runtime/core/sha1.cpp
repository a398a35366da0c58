#include "runtime/core/sha1.h"

#include <bit>
#include <cstring>

namespace {

void ProcessBlock(SHA1Context* c) {
    uint32_t w[80];
    const unsigned char* b = c->Message_Block;
    for (int t = 0; t < 16; ++t)
        w[t] = uint32_t(b[4 * t]) << 24 | uint32_t(b[4 * t + 1]) << 16 | uint32_t(b[4 * t + 2]) << 8 | b[4 * t + 3];
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = c->Message_Digest[0], bb = c->Message_Digest[1], cc = c->Message_Digest[2];
    uint32_t d = c->Message_Digest[3], e = c->Message_Digest[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (bb & cc) | (~bb & d);
            k = 0x5A827999u;
        } else if (t < 40) {
            f = bb ^ cc ^ d;
            k = 0x6ED9EBA1u;
        } else if (t < 60) {
            f = (bb & cc) | (bb & d) | (cc & d);
            k = 0x8F1BBCDCu;
        } else {
            f = bb ^ cc ^ d;
            k = 0xCA62C1D6u;
        }
        uint32_t temp = std::rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = cc;
        cc = std::rotl(bb, 30);
        bb = a;
        a = temp;
    }
    c->Message_Digest[0] += a;
    c->Message_Digest[1] += bb;
    c->Message_Digest[2] += cc;
    c->Message_Digest[3] += d;
    c->Message_Digest[4] += e;
    c->Message_Block_Index = 0;
}

// Appends 0x80, zeros and the 64-bit big-endian bit length, processing one
// or two blocks.
void PadMessage(SHA1Context* c) {
    c->Message_Block[c->Message_Block_Index++] = 0x80;
    if (c->Message_Block_Index > 56) {
        std::memset(c->Message_Block + c->Message_Block_Index, 0, 64 - c->Message_Block_Index);
        ProcessBlock(c);
    }
    std::memset(c->Message_Block + c->Message_Block_Index, 0, 56 - c->Message_Block_Index);
    for (int k = 0; k < 4; ++k) {
        c->Message_Block[56 + k] = static_cast<unsigned char>(c->Length_High >> (24 - 8 * k));
        c->Message_Block[60 + k] = static_cast<unsigned char>(c->Length_Low >> (24 - 8 * k));
    }
    ProcessBlock(c);
}

}  // namespace

void SHA1Reset(SHA1Context* context) {
    std::memset(context, 0, sizeof(*context));
    context->Message_Digest[0] = 0x67452301u;
    context->Message_Digest[1] = 0xEFCDAB89u;
    context->Message_Digest[2] = 0x98BADCFEu;
    context->Message_Digest[3] = 0x10325476u;
    context->Message_Digest[4] = 0xC3D2E1F0u;
}

void SHA1Input(SHA1Context* context, const void* data, unsigned int length) {
    if (length == 0 || context->Corrupted) return;
    if (context->Computed) {
        context->Corrupted = 1;
        return;
    }
    // Bit length as a 64-bit count; wrapping past 2^64 - 1 bits corrupts.
    uint64_t bits = (uint64_t(context->Length_High) << 32) | context->Length_Low;
    uint64_t add = uint64_t(length) << 3;
    if (bits + add < bits) {
        context->Corrupted = 1;
        return;
    }
    bits += add;
    context->Length_Low = static_cast<uint32_t>(bits);
    context->Length_High = static_cast<uint32_t>(bits >> 32);

    auto p = static_cast<const unsigned char*>(data);
    while (length) {
        unsigned take = 64u - static_cast<unsigned>(context->Message_Block_Index);
        if (take > length) take = length;
        std::memcpy(context->Message_Block + context->Message_Block_Index, p, take);
        context->Message_Block_Index += static_cast<int32_t>(take);
        p += take;
        length -= take;
        if (context->Message_Block_Index == 64) ProcessBlock(context);
    }
}

int SHA1Result(SHA1Context* context) {
    if (context->Corrupted) return 0;
    if (!context->Computed) {
        PadMessage(context);
        std::memset(context->Message_Block, 0, sizeof(context->Message_Block));
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = 1;
    }
    return 1;
}

void SHA1Bytes(const SHA1Context* context, unsigned char out[20]) {
    for (int w = 0; w < 5; ++w)
        for (int k = 0; k < 4; ++k)
            out[4 * w + k] = static_cast<unsigned char>(context->Message_Digest[w] >> (24 - 8 * k));
}
