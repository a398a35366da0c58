#pragma once
// The runtime's hash functions in one include: CRC-32 (crc32.h), MD5 (md5.h),
// SHA-1 (sha1.h) and MurmurHash3, declared here.
#include <cstdint>

#include "runtime/core/crc32.h"
#include "runtime/core/md5.h"
#include "runtime/core/sha1.h"

// MurmurHash3, x86 32-bit variant, of `length` bytes (0 or less hashes nothing).
// CHashMap string keys use seed 0.
uint32_t murmurhash(const void* data, int length, uint32_t seed);
