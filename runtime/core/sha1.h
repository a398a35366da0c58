#pragma once
// SHA-1 message digest (FIPS 180-1), streaming: SHA1Reset, any number of
// SHA1Input, then SHA1Result. A context belongs to its caller.
#include <cstdint>

struct SHA1Context {
    uint32_t Message_Digest[5];       // the digest words, most significant byte first when written out
    uint32_t Length_Low;              // message length in bits, low word
    uint32_t Length_High;             // message length in bits, high word
    unsigned char Message_Block[64];  // block being filled
    int32_t Message_Block_Index;      // bytes used in Message_Block
    int32_t Computed;                 // 1 once SHA1Result has padded and finished
    int32_t Corrupted;                // 1 after input following the result, or a length past 2^64 - 1 bits
};

void SHA1Reset(SHA1Context* context);
// Length 0 does nothing. Input after the result marks the context corrupted.
void SHA1Input(SHA1Context* context, const void* data, unsigned int length);
// 1 when Message_Digest holds the digest (the first call finishes it), 0 when corrupted.
int SHA1Result(SHA1Context* context);
// Writes the 20 digest bytes after a successful SHA1Result.
void SHA1Bytes(const SHA1Context* context, unsigned char out[20]);
